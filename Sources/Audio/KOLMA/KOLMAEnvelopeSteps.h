#pragma once
// The per-sample steps of the four-stage envelope, shared by the envelope kernels and the kernels
// that embed envelopes. A block loads the state into a CKOLMAEnvelopeRun, steps it sample by
// sample in registers and stores the running values back.
#include "Audio/KOLMA/KOLMACompressorKernels.h"

#include <cmath>

namespace tml {

struct CKOLMAEnvelopeRun {
    double s[4];
    double attackCoef[4];
    double releaseCoef[4];
    double w1, w2, w3, norm;
    double output;
    double attackOffset, attackSlope, releaseOffset, releaseSlope;
    double minRate;

    explicit CKOLMAEnvelopeRun(const CKOLMAEnvState& e) {
        for (int k = 0; k < 4; ++k) {
            s[k] = e.stage[k];
            attackCoef[k] = e.stageCoef[k][0];
            releaseCoef[k] = e.stageCoef[k][1];
        }
        w1 = e.stageWeight[0];
        w2 = e.stageWeight[1];
        w3 = e.stageWeight[2];
        norm = e.weightNorm;
        output = e.output;
        attackOffset = e.attackRateOffset;
        attackSlope = e.attackRateSlope;
        releaseOffset = e.releaseRateOffset;
        releaseSlope = e.releaseRateSlope;
        minRate = e.minRate;
    }
    void store(CKOLMAEnvState& e) const {
        for (int k = 0; k < 4; ++k) e.stage[k] = s[k];
        e.output = output;
    }

    double atLeastMinRate(double rate) const { return minRate < rate ? rate : minRate; }

    // Stage k of the cascade attacking on rises, for its input u; answers its new value.
    double rising(int k, double u) {
        const double v = s[k];
        double rate, coef;
        if (u >= v) {
            rate = attackSlope * v / (1e-15 + u) + attackOffset;
            coef = attackCoef[k];
        } else {
            rate = releaseSlope * u / v + releaseOffset;
            coef = releaseCoef[k];
        }
        s[k] = v + (u - v) * atLeastMinRate(rate) * coef;
        return s[k];
    }
    // Stage k of the cascade attacking on falls.
    double falling(int k, double u) {
        const double v = s[k];
        double rate, coef;
        if (u <= v) {
            rate = attackSlope * u / (1e-15 + v) + attackOffset;
            coef = attackCoef[k];
        } else {
            rate = releaseSlope * v / u + releaseOffset;
            coef = releaseCoef[k];
        }
        s[k] = v + (u - v) * atLeastMinRate(rate) * coef;
        return s[k];
    }
    // The blend of the four stages.
    double blend() const { return (((w1 * s[0] + w2 * s[1]) + w3 * s[2]) + s[3]) * norm; }

    // One sample of the rising cascade from the first stage's input; answers the blend (also
    // kept as output).
    double stepRising(double u) { return cascadeRising(*this, u); }
    double stepFalling(double u) { return cascadeFalling(*this, u); }
    // The falling cascade whose first stage releases only while the ceiling lies at or above it,
    // and otherwise holds.
    double stepFallingCeiling(double u, double ceiling) { return cascadeFallingCeiling(*this, u, ceiling); }

protected:
    // The cascades over the stage steps of Run: a run of other rate laws derives from this one,
    // hides rising and falling with its own and steps through these. Always inlined, so that a run
    // inside a routine of another instruction set takes that routine's set.
    template <typename Run> __attribute__((always_inline)) static double cascadeRising(Run& run, double u) {
        u = run.rising(0, u);
        u = run.rising(1, u);
        u = run.rising(2, u);
        run.rising(3, u);
        run.output = run.blend();
        return run.output;
    }
    template <typename Run> __attribute__((always_inline)) static double cascadeFalling(Run& run, double u) {
        u = run.falling(0, u);
        u = run.falling(1, u);
        u = run.falling(2, u);
        run.falling(3, u);
        run.output = run.blend();
        return run.output;
    }
    template <typename Run>
    __attribute__((always_inline)) static double cascadeFallingCeiling(Run& run, double u, double ceiling) {
        const double v = run.s[0];
        u = u <= v || ceiling >= v ? run.falling(0, u) : v;
        u = run.falling(1, u);
        u = run.falling(2, u);
        run.falling(3, u);
        run.output = run.blend();
        return run.output;
    }
};

// The divisor of the inverse envelopes' relative mode: the last output, kept from 0 (and from
// NaN) so that a state taken over from another variant cannot give an infinite or NaN input.
inline double kolmaInverseFeedbackDivisor(double output) {
    return std::fabs(output) >= 1e-15 ? output : 1e-15;
}

} // namespace tml
