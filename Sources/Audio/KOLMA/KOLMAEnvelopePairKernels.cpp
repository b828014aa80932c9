#include "Audio/KOLMA/KOLMAEnvelopePairKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/KOLMA/KOLMAEnvelopeSteps.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tml {

namespace {

// Two envelopes' running values and coefficients, one per lane; the steps mirror
// CKOLMAEnvelopeRun (KOLMAEnvelopeSteps.h) operation for operation.
struct EnvelopeLanes {
    typedef KOLMALanes2 V;
    V s[4], attackCoef[4], releaseCoef[4];
    V w1, w2, w3, norm, output;
    V attackOffset, attackSlope, releaseOffset, releaseSlope, minRate;

    KOLMA_LANES_INLINE explicit EnvelopeLanes(CKOLMAEnvState* const* e) {
        const CKOLMAEnvState &a = *e[0], &b = *e[1];
        for (int k = 0; k < 4; ++k) {
            s[k] = V{a.stage[k], b.stage[k]};
            attackCoef[k] = V{a.stageCoef[k][0], b.stageCoef[k][0]};
            releaseCoef[k] = V{a.stageCoef[k][1], b.stageCoef[k][1]};
        }
        w1 = V{a.stageWeight[0], b.stageWeight[0]};
        w2 = V{a.stageWeight[1], b.stageWeight[1]};
        w3 = V{a.stageWeight[2], b.stageWeight[2]};
        norm = V{a.weightNorm, b.weightNorm};
        output = V{a.output, b.output};
        attackOffset = V{a.attackRateOffset, b.attackRateOffset};
        attackSlope = V{a.attackRateSlope, b.attackRateSlope};
        releaseOffset = V{a.releaseRateOffset, b.releaseRateOffset};
        releaseSlope = V{a.releaseRateSlope, b.releaseRateSlope};
        minRate = V{a.minRate, b.minRate};
    }
    KOLMA_LANES_INLINE void store(CKOLMAEnvState* const* e) const {
        for (int l = 0; l < 2; ++l) {
            for (int k = 0; k < 4; ++k) e[l]->stage[k] = s[k][l];
            e[l]->output = output[l];
        }
    }

    // Stage k's new value for its input u. Rising: the attack law where u >= v, its rate from
    // v / (1e-15 + u), the release law's from u / v; falling: the attack law where u <= v, its
    // rate from u / (1e-15 + v), the release law's from v / u.
    template <bool Rising> KOLMA_LANES_INLINE V stage(int k, V u) const {
        const V v = s[k];
        const auto attack = Rising ? u >= v : u <= v;
        const V tiny = kolmaSplat<V>(1e-15);
        const V numerator = attack ? attackSlope * (Rising ? v : u) : releaseSlope * (Rising ? u : v);
        const V divisor = attack ? tiny + (Rising ? u : v) : (Rising ? v : u);
        V rate = numerator / divisor + (attack ? attackOffset : releaseOffset);
        rate = minRate < rate ? rate : minRate;
        return v + (u - v) * rate * (attack ? attackCoef[k] : releaseCoef[k]);
    }
    KOLMA_LANES_INLINE V blend() const { return (((w1 * s[0] + w2 * s[1]) + w3 * s[2]) + s[3]) * norm; }

    template <bool Rising> KOLMA_LANES_INLINE V step(V u) {
        for (int k = 0; k < 4; ++k) u = s[k] = stage<Rising>(k, u);
        output = blend();
        return output;
    }
    // The falling cascade whose first stage releases only while the ceiling lies at or above it.
    KOLMA_LANES_INLINE V stepCeiling(V u, V ceiling) {
        const V v = s[0];
        const V moved = stage<false>(0, u);
        u = s[0] = ((u <= v) | (ceiling >= v)) ? moved : v;
        for (int k = 1; k < 4; ++k) u = s[k] = stage<false>(k, u);
        output = blend();
        return output;
    }
    // The inverse relative law's bound on the new blend (limitRelativeBlend in the kernels).
    KOLMA_LANES_INLINE void limitBlend(V previous, V in) {
        const V zero = kolmaSplat<V>(0.0);
        const V settled = in > zero ? kolmaSqrt(in) : zero;
        const V bound = settled > previous ? settled : previous;
        const auto over = output > bound;
        for (V& stage : s) stage = (over & (stage > bound)) ? bound : stage;
        output = over ? bound : output;
    }
};

// The inverse envelopes' feedback divisor (kolmaInverseFeedbackDivisor) per lane.
KOLMA_LANES_INLINE KOLMALanes2 feedbackDivisor(KOLMALanes2 output) {
    const KOLMALanes2 tiny = kolmaSplat<KOLMALanes2>(1e-15), negativeTiny = kolmaSplat<KOLMALanes2>(-1e-15);
    return ((output >= tiny) | (output <= negativeTiny)) ? output : tiny;
}

enum class EnvKind { rising, falling, fallingCeiling };

// Steps the relative-law envelopes of calls a and b in the two lanes.
template <EnvKind Kind> void envelopeLanes(CKOLMATask* a, CKOLMATask* b) {
    typedef KOLMALanes2 V;
    CKOLMATask* const tasks[2] = {a, b};
    CKOLMAEnvState* states[2];
    double* out[2];
    const double* in[2];
    const double* ceiling[2] = {nullptr, nullptr};
    for (int l = 0; l < 2; ++l) {
        states[l] = static_cast<CKOLMAEnvState*>(tasks[l]->data[1]);
        out[l] = tasks[l]->operand(0);
        in[l] = tasks[l]->operand(2);
        if constexpr (Kind == EnvKind::fallingCeiling) ceiling[l] = tasks[l]->operand(3);
    }
    EnvelopeLanes run(states);
    const int32_t n = a->samples;
    for (int32_t i = 0; i < n; ++i) {
        const V x{in[0][i], in[1][i]};
        const V previous = run.output;
        V y;
        if constexpr (Kind == EnvKind::rising) {
            y = previous * run.step<true>(x / (kolmaSplat<V>(1e-15) + previous));
        } else {
            const V divisor = feedbackDivisor(previous);
            if constexpr (Kind == EnvKind::falling)
                run.step<false>(x / divisor);
            else
                run.stepCeiling(x / divisor, V{ceiling[0][i], ceiling[1][i]} / divisor);
            run.limitBlend(previous, x);
            y = previous * run.output;
        }
        out[0][i] = y[0];
        out[1][i] = y[1];
    }
    run.store(states);
}

// ---- One envelope under the program-dependent laws ----------------------------------------------

// The stage steps of CKOLMAEnvelopeRun for laws whose rate slope is 1 and offset 0 (both laws in
// the program-dependent mode): the rate is the quotient alone. 1 * x is x and x + 0 is x for every
// x but -0, whose sum is +0; with a least rate at or above 0 the least rate replaces either zero in
// both forms, so the steps give the reference form's bits with two operations fewer per stage.
struct EnvelopeRunProgram : CKOLMAEnvelopeRun {
    using CKOLMAEnvelopeRun::CKOLMAEnvelopeRun;

    double rising(int k, double u) {
        const double v = s[k];
        double rate, coef;
        if (u >= v) {
            rate = v / (1e-15 + u);
            coef = attackCoef[k];
        } else {
            rate = u / v;
            coef = releaseCoef[k];
        }
        s[k] = v + (u - v) * atLeastMinRate(rate) * coef;
        return s[k];
    }
    double falling(int k, double u) {
        const double v = s[k];
        double rate, coef;
        if (u <= v) {
            rate = u / (1e-15 + v);
            coef = attackCoef[k];
        } else {
            rate = v / u;
            coef = releaseCoef[k];
        }
        s[k] = v + (u - v) * atLeastMinRate(rate) * coef;
        return s[k];
    }
    double stepRising(double u) { return cascadeRising(*this, u); }
    double stepFalling(double u) { return cascadeFalling(*this, u); }
    double stepFallingCeiling(double u, double ceiling) { return cascadeFallingCeiling(*this, u, ceiling); }
    // The inverse relative law's bound on the new blend (limitRelativeBlend in the kernels).
    void limitBlend(double previous, double in) {
        const double settled = in > 0.0 ? std::sqrt(in) : 0.0;
        const double bound = settled > previous ? settled : previous;
        if (!(output > bound)) return;
        for (double& stage : s)
            if (stage > bound) stage = bound;
        output = bound;
    }
};

bool lawsAreProgramDependent(const CKOLMAEnvState& e) {
    return e.attackRateSlope == 1.0 && e.attackRateOffset == 0.0 && e.releaseRateSlope == 1.0 &&
           e.releaseRateOffset == 0.0 && e.minRate >= 0.0;
}

// The loops of envRising, envFalling and envFallingCeiling on the shorter steps.
template <EnvKind Kind> bool envelopeProgram(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return true;
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[1]);
    if (!lawsAreProgramDependent(e)) return false;
    double* out = task->operand(0);
    const double* in = task->operand(2);
    const double* ceiling = Kind == EnvKind::fallingCeiling ? task->operand(3) : nullptr;
    EnvelopeRunProgram run(e);
    if (!e.isRelative) {
        for (int32_t i = 0; i < n; ++i) {
            if constexpr (Kind == EnvKind::rising)
                out[i] = run.stepRising(in[i]);
            else if constexpr (Kind == EnvKind::falling)
                out[i] = run.stepFalling(in[i]);
            else
                out[i] = run.stepFallingCeiling(in[i], ceiling[i]);
        }
    } else if constexpr (Kind == EnvKind::rising) {
        for (int32_t i = 0; i < n; ++i) {
            const double previous = run.output;
            out[i] = previous * run.stepRising(in[i] / (1e-15 + previous));
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const double previous = run.output;
            const double divisor = kolmaInverseFeedbackDivisor(previous);
            if constexpr (Kind == EnvKind::falling)
                run.stepFalling(in[i] / divisor);
            else
                run.stepFallingCeiling(in[i] / divisor, ceiling[i] / divisor);
            run.limitBlend(previous, in[i]);
            out[i] = previous * run.output;
        }
    }
    run.store(e);
    return true;
}

// ---- One envelope under the plain program-dependent laws, with fused steps ------------------------

// The stage steps of EnvelopeRunProgram rearranged for a shorter chain from one sample's stage value
// to the next, within rounding of the reference form's (about 1e-16 relative per step). The
// coefficient joins the quotient (the least rate times the coefficient is the least product), the
// attack law of the rising cascade and the release law of the falling one divide the coefficient by
// the input (off the chain through the stage value) and multiply by the stage value, and the new
// value is one fused multiply-add. The processor's division has the latency of a reciprocal
// estimate with its refining step, so the quotients stay divisions.
//
// These steps run where they cannot meet what the reference form's order decides: the plain law,
// a least rate from 0 to 1, inputs and running values all finite and not negative. Every stage then
// moves by at most its coefficient (below 1) of the way to its input and stays between the inputs
// and its start; other calls take the exact steps.
struct EnvelopeRunFused : EnvelopeRunProgram {
    double attackLeast[4], releaseLeast[4];

    KOLMA_LANES_INLINE explicit EnvelopeRunFused(const CKOLMAEnvState& e) : EnvelopeRunProgram(e) {
        for (int k = 0; k < 4; ++k) {
            attackLeast[k] = minRate * attackCoef[k];
            releaseLeast[k] = minRate * releaseCoef[k];
        }
    }
    KOLMA_LANES_INLINE double moved(int k, double u, double v, double product) {
        s[k] = __builtin_fma(u - v, product, v);
        return s[k];
    }
    KOLMA_LANES_INLINE double rising(int k, double u) {
        const double v = s[k];
        if (u >= v) {
            const double q = v * (attackCoef[k] / (1e-15 + u));
            return moved(k, u, v, attackLeast[k] < q ? q : attackLeast[k]);
        }
        const double q = (u * releaseCoef[k]) / v;
        return moved(k, u, v, releaseLeast[k] < q ? q : releaseLeast[k]);
    }
    KOLMA_LANES_INLINE double falling(int k, double u) {
        const double v = s[k];
        if (u <= v) {
            const double q = (u * attackCoef[k]) / (1e-15 + v);
            return moved(k, u, v, attackLeast[k] < q ? q : attackLeast[k]);
        }
        const double q = v * (releaseCoef[k] / u);
        return moved(k, u, v, releaseLeast[k] < q ? q : releaseLeast[k]);
    }
    // The cascades of CKOLMAEnvelopeRun over the fused stage steps.
    KOLMA_LANES_INLINE double stepRising(double u) { return cascadeRising(*this, u); }
    KOLMA_LANES_INLINE double stepFalling(double u) { return cascadeFalling(*this, u); }
    KOLMA_LANES_INLINE double stepFallingCeiling(double u, double ceiling) {
        return cascadeFallingCeiling(*this, u, ceiling);
    }
};

// Whether every value is a number from 0 to infinity, excluded (NaN fails every comparison).
KOLMA_LANES_INLINE bool envFiniteNotNegative(double value) {
    return value >= 0.0 && value <= 1.7976931348623157e308;
}
bool envValuesFiniteNotNegative(const double* values, int32_t n) {
    bool all = true;
    for (int32_t i = 0; i < n; ++i) all &= envFiniteNotNegative(values[i]);
    return all;
}

template <EnvKind Kind> KOLMA_TARGET_AVX2_FMA bool envelopeFused(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return true;
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[1]);
    if (e.isRelative || !lawsAreProgramDependent(e) || !(e.minRate <= 1.0)) return false;
    bool inDomain = envFiniteNotNegative(e.output);
    for (double stage : e.stage) inDomain &= envFiniteNotNegative(stage);
    const double* in = task->operand(2);
    if (!inDomain || !envValuesFiniteNotNegative(in, n)) return false;
    double* out = task->operand(0);
    const double* ceiling = Kind == EnvKind::fallingCeiling ? task->operand(3) : nullptr;
    EnvelopeRunFused run(e);
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (Kind == EnvKind::rising)
            out[i] = run.stepRising(in[i]);
        else if constexpr (Kind == EnvKind::falling)
            out[i] = run.stepFalling(in[i]);
        else
            out[i] = run.stepFallingCeiling(in[i], ceiling[i]);
    }
    run.store(e);
    return true;
}

// Whether two byte ranges share no byte.
bool envRangesDisjoint(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x + aBytes <= y || y + bBytes <= x;
}

// Whether two calls may run in lanes: the same count, and nothing one call writes (its output and
// state) is anything the other reads or writes.
bool envPairIsLaneSafe(const CKOLMATask* a, const CKOLMATask* b, int operands) {
    if (a->samples != b->samples) return false;
    const size_t samples = size_t(a->samples) * sizeof(double);
    const auto bytes = [&](int operand) { return operand == 1 ? sizeof(CKOLMAEnvState) : samples; };
    for (int written : {0, 1})
        for (int k = 0; k < operands; ++k)
            if (!envRangesDisjoint(a->data[written], bytes(written), b->data[k], bytes(k)) ||
                !envRangesDisjoint(b->data[written], bytes(written), a->data[k], bytes(k)))
                return false;
    return true;
}

} // namespace

bool kolmaEnvelopeRisingProgram(CKOLMATask* task) {
    return envelopeProgram<EnvKind::rising>(task);
}
bool kolmaEnvelopeFallingProgram(CKOLMATask* task) {
    return envelopeProgram<EnvKind::falling>(task);
}
bool kolmaEnvelopeFallingCeilingProgram(CKOLMATask* task) {
    return envelopeProgram<EnvKind::fallingCeiling>(task);
}

bool kolmaEnvelopeRisingFused(CKOLMATask* task) {
    return kolmaHasFusedMultiplyAdd() && envelopeFused<EnvKind::rising>(task);
}
bool kolmaEnvelopeFallingFused(CKOLMATask* task) {
    return kolmaHasFusedMultiplyAdd() && envelopeFused<EnvKind::falling>(task);
}
bool kolmaEnvelopeFallingCeilingFused(CKOLMATask* task) {
    return kolmaHasFusedMultiplyAdd() && envelopeFused<EnvKind::fallingCeiling>(task);
}

void kolmaEnvelopeRunPair(CKOLMATask* first, CKOLMATask* second) {
    const CKOLMAKernelDesc* kernel = first->desc;
    const bool envelope =
        kernel == &KOLMA_alphaenv || kernel == &KOLMA_alphaenvinv || kernel == &KOLMA_alphaenvinv2;
    const auto isRelative = [](const CKOLMATask* task) {
        return static_cast<const CKOLMAEnvState*>(task->data[1])->isRelative != 0;
    };
    if (kolmaSelectedKernelForm() != KOLMAKernelForm::reference && envelope && kernel == second->desc &&
        first->samples > 0 && envPairIsLaneSafe(first, second, kernel->operandCount) && isRelative(first) &&
        isRelative(second)) {
        if (kernel == &KOLMA_alphaenv)
            envelopeLanes<EnvKind::rising>(first, second);
        else if (kernel == &KOLMA_alphaenvinv)
            envelopeLanes<EnvKind::falling>(first, second);
        else
            envelopeLanes<EnvKind::fallingCeiling>(first, second);
        return;
    }
    first->desc->routine(first);
    second->desc->routine(second);
}

} // namespace tml
