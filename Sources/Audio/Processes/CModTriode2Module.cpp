/*
 * Turns nine parameter values into a running triode stage and makes its kernel call for a block.
 * setup fills a template record, searches for its resting point, derives the output gain there and
 * copies the template into a kernel slot, which then holds the running values. The order matters:
 * the gain is linearised around the point just found, and carried values must follow the
 * initialising kernel. A block passes through newBlockTask, the kernel and then checkState, which
 * needs the finished run.
 */
#include "Audio/Processes/CModTriode2Module.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMASmoothing.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace tml {

namespace {

// Just enough complex arithmetic for the stage's response at one frequency.
struct Phasor {
    double re, im;
};
Phasor operator+(Phasor a, Phasor b) {
    return {a.re + b.re, a.im + b.im};
}
Phasor operator-(Phasor a, Phasor b) {
    return {a.re - b.re, a.im - b.im};
}
Phasor operator*(Phasor a, Phasor b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// Multiplies by the conjugate of b over its squared magnitude. A zero b gives NaN in both parts,
// which findMakeUpGain ends up answering with a gain of 1.
Phasor operator/(Phasor a, Phasor b) {
    const double n = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / n, (a.im * b.re - a.re * b.im) / n};
}
Phasor real(double v) {
    return {v, 0.0};
}

} // namespace

CModTriode2Module::~CModTriode2Module() {
    if (stateHandle != kKOLMANoHandle) stateContext->releaseSlot(stateHandle);
}

void CModTriode2Module::registerParams() {
    registerParamRecords(records, kKeyCount);
}

void CModTriode2Module::setup() {
    // The port is looked up again only when everything has changed. gainInput points to the place
    // that holds the block, so newBlockTask sees the current block without another lookup.
    if (allChanged) {
        CAudioBlock** found = nullptr;
        owner->findPortStreams(&found, inputs, 1, 1);
        gainInput = found;
    }
    double values[kKeyCount];
    for (int k = 0; k < kKeyCount; ++k) values[k] = getParamValue(records[k], kFallbacks[k]);
    state.isOutputInverted = values[1] >= 0.5 ? 1 : 0;
    state.supply = values[2];
    state.gridBias = values[3];
    state.cathodeFreq = values[4];
    state.cathodeGain = values[5];
    state.plateFreq = values[6];
    state.couplingFreq = values[7];

    // The coefficients the search needs; the kernel's initialiser derives the same ones again.
    const double fs = inputSampleRate;
    state.cathodeCoef = kolmaMatchedSmoothingCoef(state.cathodeFreq, fs);
    state.plateCoef = kolmaMatchedSmoothingCoef(state.plateFreq, fs);
    state.couplingCoef = kolmaOnePoleCoef(kKOLMATwoPi * state.couplingFreq / fs);
    // A coupling feedback past the limit would make the plate and coupling smoothers swing
    // without end; below 0 it would feed the coupling back positively.
    state.feedback =
        std::fmin(std::fmax(values[8], 0.0), kolmaTriodeFeedbackLimit(state.plateCoef, state.couplingCoef));
    // The factor 0.5 makes a full term come out as one half: with supply 200 the scale is 0.0025,
    // and 200 * 0.0025 = 0.5. findMakeUpGain doubles it back to 1.
    state.supplyScale = 0.5 / state.supply;
    state.gridScale = 0.5 / state.gridBias;
    state.meanSquareCoef = kolmaOnePoleCoef(kKOLMATwoPi * 3000.0 / fs);

    findRestingPoint();
    makeUpGain = findMakeUpGain(fs);
    state.outputGain = values[0] * makeUpGain;
    state.signedGain = state.isOutputInverted ? -state.outputGain : state.outputGain;

    if (stateHandle != kKOLMANoHandle) stateContext->releaseSlot(stateHandle);
    stateContext = kernelContext;
    stateHandle = kernelContext->acquireSlot(int32_t(sizeof(CKOLMATriodeState)));
    if (void* data = kernelContext->slotData(stateHandle)) std::memcpy(data, &state, sizeof state);
    emitKernel(kernelContext, KOLMA_triode2i, 0, fs, {stateHandle});
    auto* running = static_cast<CKOLMATriodeState*>(kernelContext->slotData(stateHandle));
    // The size test keeps a carried record of another layout from being read as this one. The
    // values are written after KOLMA_triode2i, which would otherwise put the stage back at its
    // resting point.
    if (running && carriedState && carriedSize == int32_t(sizeof(CKOLMATriodeState))) {
        const auto* carried = static_cast<const CKOLMATriodeState*>(carriedState);
        running->cathode = carried->cathode;
        running->plate = carried->plate;
        running->coupling = carried->coupling;
        running->outputMeanSquare = carried->outputMeanSquare;
        running->sag = carried->sag;
        // For the followers only the stage values and the output are carried; the rest of their
        // records stays as set up for the new rate.
        for (auto [to, from] : {std::pair{&running->levelEnv, &carried->levelEnv},
                                std::pair{&running->sagEnv, &carried->sagEnv}}) {
            std::memcpy(to->stage, from->stage, sizeof to->stage);
            to->output = from->output;
        }
    }
}

// Returns the number of bytes written, or 0 with the buffer untouched when there is no state or
// capacity is too small.
int32_t CModTriode2Module::saveRunningState(void* buffer, int32_t capacity) const {
    const void* data = stateHandle != kKOLMANoHandle ? stateContext->slotData(stateHandle) : nullptr;
    if (!data || capacity < int32_t(sizeof(CKOLMATriodeState))) return 0;
    std::memcpy(buffer, data, sizeof(CKOLMATriodeState));
    return int32_t(sizeof(CKOLMATriodeState));
}

// The cost vanishes where the smoothers stand still: a = cathodeGain * current and b = c = current
// / (1 + feedback), so a feedback of 1 leaves b at half the current. The penalty outweighs small
// residues: a value of -0.01 alone adds 1.0.
double CModTriode2Module::computeCost(const double* point) const {
    const double a = point[0], b = point[1], c = point[2];
    const double current =
        kolmaTriodePlateTerm(state.supply, a, b, state.supplyScale) *
        kolmaTriodeGridTerm((state.gridBias - a) * state.gridScale, kolmaTriodeGridHalfLimit(state));
    const double a1 = a + state.cathodeCoef * (state.cathodeGain * current - a);
    const double b1 = b + state.plateCoef * ((current - b) - state.feedback * c);
    const double c1 = c + state.couplingCoef * (b - c);
    const double out = b1 - c1;
    const double negative = std::fmax(0.0, -a) + std::fmax(0.0, -b) + std::fmax(0.0, -c);
    return out * out + 100.0 * negative + (a1 - a) * (a1 - a) + (b1 - b) * (b1 - b) + (c1 - c) * (c1 - c);
}

void CModTriode2Module::findRestingPoint() {
    // The simplex starts at the origin and at 1 on each axis: (0,0,0), (1,0,0), (0,1,0), (0,0,1).
    // order holds pointers into vertices, and its first entry is read as the best point after the
    // search.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) vertices[i][j] = i == j + 1 ? 1.0 : 0.0;
        order[i] = vertices[i];
        costs[i] = computeCost(vertices[i]);
    }
    searchSteps = minimize(order, costs, kSearchTolerance);
    // A search over values that give no number anywhere starts the stage from zero.
    const bool found = std::isfinite(order[0][0]) && std::isfinite(order[0][1]) && std::isfinite(order[0][2]);
    state.cathodeStart = found ? order[0][0] : 0.0;
    state.plateStart = found ? order[0][1] : 0.0;
    state.couplingStart = found ? order[0][2] : 0.0;
}

double CModTriode2Module::findMakeUpGain(double sampleRate) const {
    // The stage linearised at its resting point (A, B, C), with no grid input and full supply:
    // the current changes by dI = ia dA + ib dB + gm dx, and the three smoothers give, at
    // z = e^(jw),
    //   A = ka g1 dI / (z - 1 + ka)
    //   B = kp (dI - g3 C) / (z - 1 + kp),  C = kc B / (z - 1 + kc)
    //   y = z (B - C)    (the output is the new B minus the new C).
    const double a = state.cathodeStart, b = state.plateStart;
    // The plate term's input, limited to 0 to 1. With supply 200, a = 2 and b = 60, half is 138 *
    // 0.0025 = 0.345 and d is 0.69.
    const double half = ((state.supply - a) - b) * state.supplyScale;
    const double d = half > 0.0 && half < 0.5 ? half + half : (half > 0.0 ? 1.0 : 0.0);
    const double plate = kolmaTriodePlateTerm(state.supply, a, b, state.supplyScale);
    const double halfDrive = (state.gridBias - a) * state.gridScale;
    const double halfLimit = kolmaTriodeGridHalfLimit(state);
    // Outside its limits the drive no longer follows the input, so g = 0 makes the slope gm zero
    // as well.
    const double g = halfDrive > 0.0 && halfDrive < halfLimit ? halfDrive + halfDrive : 0.0;
    const double grid = g * std::sqrt(g);
    // dI/dx, and the plate term's slope 3 (1 - d)^2 times dd/dA = dd/dB = -2 supplyScale.
    const double gm = plate * 1.5 * std::sqrt(g) * 2.0 * state.gridScale;
    const double platePart =
        d > 0.0 && d < 1.0 ? grid * 3.0 * (1.0 - d) * (1.0 - d) * -2.0 * state.supplyScale : 0.0;
    // A rise of the cathode lowers the grid drive as much as an equal input raises it, hence the
    // -gm; b acts through the plate term alone.
    const double ia = platePart - gm, ib = platePart;

    const double w = kKOLMATwoPi * kMakeUpFrequency / sampleRate;
    const Phasor z{std::cos(w), std::sin(w)};
    const Phasor one = real(1.0);
    const double ka = state.cathodeCoef, kp = state.plateCoef, kc = state.couplingCoef;
    const Phasor cathode = real(ka * state.cathodeGain) / (z - one + real(ka));
    // B per unit of current, with C = kc B / (z - 1 + kc) put into the equation for B, which
    // closes the feedback loop.
    const Phasor plateLoop =
        real(kp) / ((z - one + real(kp)) + real(kp * state.feedback * kc) / (z - one + real(kc)));
    // Solves dI = gm + ia A + ib B for an input of 1, as A and B are themselves proportional to
    // dI.
    const Phasor current = real(gm) / (one - real(ia) * cathode - real(ib) * plateLoop);
    // B - C equals B (z - 1) / (z - 1 + kc), so the coupling acts as a high-pass.
    const Phasor response = z * plateLoop * (z - one) / (z - one + real(kc)) * current;
    const double magnitude = std::hypot(response.re, response.im);
    // NaN is tested first because it would fail the next comparison and be returned. That
    // comparison also catches a magnitude of 0 before the division: 0.01 or less gives 100, while
    // 0.2 gives 5.
    if (std::isnan(magnitude)) return 1.0;
    if (magnitude * kMaxMakeUpGain <= 1.0) return kMaxMakeUpGain;
    return 1.0 / magnitude;
}

void CModTriode2Module::restart() {
    if (stateHandle != kKOLMANoHandle) emitKernel(stateContext, KOLMA_triode2c, 0, 0.0, {stateHandle});
}

// blockLength must be set beforehand. The output slot is stored in outputs[0] before the call
// runs, so a following stage can already refer to it.
CKOLMATask* CModTriode2Module::newBlockTask() {
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    outputs[0].block = out;
    // An absent port, an empty place or a block without a handle all select the kernel without
    // gain, which takes three operands instead of four.
    const KOLMAHandle gain = gainInput && *gainInput ? (*gainInput)->handle : kKOLMANoHandle;
    CKOLMATask* task = kernelContext->newTask(gain != kKOLMANoHandle ? &KOLMA_triode2b : &KOLMA_triode2);
    task->samples = blockLength;
    task->setOperand(0, out);
    task->setOperand(1, stateHandle);
    task->setOperand(2, inputBlock(0));
    if (gain != kKOLMANoHandle) task->setOperand(3, gain);
    return task;
}

void CModTriode2Module::checkState() {
    if (stateHandle == kKOLMANoHandle) return;
    const auto* running = static_cast<const CKOLMATriodeState*>(stateContext->slotData(stateHandle));
    // The restart repairs the state for the next block; the block already computed is left as it
    // is.
    if (running && !kolmaTriodeStateIsFinite(*running)) {
        restart();
        owner->counters().countNonFiniteState();
    }
}

void CModTriode2Module::run() {
    kernelContext->runTask(newBlockTask());
    checkState();
}

} // namespace tml
