#include "Audio/KOLMA/KOLMATriodeKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAEnvelopeSteps.h"
#include "Audio/KOLMA/KOLMASmoothing.h"

#include <cmath>

namespace tml {

namespace {

void setFollower(CKOLMAEnvState& e, double attack, double release, bool inverted, double sampleRate) {
    e.attackTime = attack;
    e.releaseTime = release;
    e.minRate = 0.1;
    e.punch = 1.0;
    e.isRelative = 0;
    e.isInverted = inverted;
    kolmaEnvelopeDerive(e, sampleRate);
}

void restart(CKOLMATriodeState& s) {
    s.cathode = s.cathodeStart;
    s.plate = s.plateStart;
    s.coupling = s.couplingStart;
    s.outputMeanSquare = 0.0;
    kolmaEnvelopeRestart(s.levelEnv);
    kolmaEnvelopeRestart(s.sagEnv);
    s.sag = 0.0;
}

void triodeInit(CKOLMATask* task) {
    auto& s = *static_cast<CKOLMATriodeState*>(task->data[0]);
    const double fs = task->constant;
    s.cathodeCoef = kolmaMatchedSmoothingCoef(s.cathodeFreq, fs);
    s.plateCoef = kolmaMatchedSmoothingCoef(s.plateFreq, fs);
    s.couplingCoef = kolmaOnePoleCoef(kKOLMATwoPi * s.couplingFreq / fs);
    s.meanSquareCoef = kolmaOnePoleCoef(kKOLMATwoPi * 3000.0 / fs);
    s.supplyScale = 0.5 / s.supply;
    s.gridScale = 0.5 / s.gridBias;
    s.signedGain = s.isOutputInverted ? -s.outputGain : s.outputGain;
    setFollower(s.levelEnv, 0.005, 0.2, false, fs);
    setFollower(s.sagEnv, 0.002, 0.05, true, fs);
    restart(s);
}

void triodeClear(CKOLMATask* task) {
    restart(*static_cast<CKOLMATriodeState*>(task->data[0]));
}

void triodePlain(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMATriodeState*>(task->data[1]);
    const double* in = task->operand(2);
    const double v = s.supply, b = s.gridBias, supplyScale = s.supplyScale, gridScale = s.gridScale;
    const double pc = s.plateCoef, kc = s.cathodeCoef, cc = s.couplingCoef;
    const double feedback = s.feedback, cathodeGain = s.cathodeGain, gain = s.signedGain;
    const double gridLimit = kolmaTriodeGridHalfLimit(s);
    double k = s.cathode, p = s.plate, c = s.coupling;
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i];
        const double d = kolmaTriodePlateTerm(v, k, p, supplyScale);
        const double current = d * kolmaTriodeGridTerm(((b + x) - k) * gridScale, gridLimit);
        const double p1 = ((current - p) - feedback * c) * pc + p;
        const double k1 = (cathodeGain * current - k) * kc + k;
        const double c1 = (p - c) * cc + c;
        out[i] = (p1 - c1) * gain;
        p = p1, k = k1, c = c1;
    }
    s.cathode = k, s.plate = p, s.coupling = c;
}

void triodeSag(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMATriodeState*>(task->data[1]);
    const double* in = task->operand(2);
    const double* control = task->operand(3);
    const double v = s.supply, b = s.gridBias, supplyScale = s.supplyScale, gridScale = s.gridScale;
    const double pc = s.plateCoef, kc = s.cathodeCoef, cc = s.couplingCoef, mc = s.meanSquareCoef;
    const double feedback = s.feedback, cathodeGain = s.cathodeGain, gain = s.signedGain;
    const double gridLimit = kolmaTriodeGridHalfLimit(s);
    double k = s.cathode, p = s.plate, c = s.coupling, m = s.outputMeanSquare, sag = s.sag;
    CKOLMAEnvelopeRun level(s.levelEnv);
    CKOLMAEnvelopeRun supply(s.sagEnv);
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i];
        const double u = control[i];
        // The supply sags with the gain reduction; a gain above 1 reduces nothing and leaves it at 1.
        double raw = 1.0 - ((1.0 - u) * 190.0 * sag) / v;
        if (!(raw >= 0.01))
            raw = 0.01;
        else if (raw > 1.0)
            raw = 1.0;
        const double factor = supply.stepFalling(raw);

        const double d = kolmaTriodePlateTerm(v, k, p, supplyScale);
        const double current = d * kolmaTriodeGridTerm(((x * u - k) + b) * gridScale, gridLimit) * factor;
        const double p1 = ((current - p) - feedback * c) * pc + p;
        const double k1 = (cathodeGain * current - k) * kc + k;
        const double c1 = (p - c) * cc + c;
        const double l = p1 - c1;
        p = p1, k = k1, c = c1;

        m = (l * l - m) * mc + m;
        const double root = std::sqrt(m);
        sag = level.stepRising(std::sqrt(root * std::sqrt(root)));
        out[i] = l * gain;
    }
    s.cathode = k, s.plate = p, s.coupling = c, s.outputMeanSquare = m, s.sag = sag;
    level.store(s.levelEnv);
    supply.store(s.sagEnv);
}

} // namespace

bool kolmaTriodeStateIsFinite(const CKOLMATriodeState& s) {
    const double running[] = {s.cathode, s.plate, s.coupling, s.outputMeanSquare, s.sag};
    for (double v : running)
        if (!std::isfinite(v)) return false;
    return kolmaEnvelopeStateIsFinite(s.levelEnv) && kolmaEnvelopeStateIsFinite(s.sagEnv);
}

const CKOLMAKernelDesc KOLMA_triode2{triodePlain, 3, 0x3, "KOLMA_triode2"};
const CKOLMAKernelDesc KOLMA_triode2b{triodeSag, 4, 0x3, "KOLMA_triode2b"};
const CKOLMAKernelDesc KOLMA_triode2i{triodeInit, 1, 0x1, "KOLMA_triode2i"};
const CKOLMAKernelDesc KOLMA_triode2c{triodeClear, 1, 0x1, "KOLMA_triode2c"};

} // namespace tml
