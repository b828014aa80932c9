#pragma once
// The worker of the triode stage, one per channel. Its grid gets the signal multiplied by the
// compressor's gain (input port 1); the plate current goes with the 3/2 power of the drive, capped
// by the supply; and the supply sags as the gain reduction and the output level rise.
//
// Keys: 0 outgain (linear), 1 outinv (on from 0.5), 2 power P, 3 gbias G, 4 freq1 (cathode, Hz),
// 5 gain1 (cathode gain, linear), 6 freq2 (anode, Hz), 7 freq3 (intersection, Hz), 8 gain3
// (intersection feedback, linear). Each set-up finds the stage's resting point with the simplex
// minimiser, writes a fresh kernel copy of the stage record and starts it there with
// KOLMA_triode2i; the block step runs KOLMA_triode2b with the gain signal, or KOLMA_triode2 when
// the worker has none.
//
// The output gain is outgain times a make-up gain that brings the stage's small-signal gain at
// 1 kHz, found from the model linearised at the resting point, to 1: a stage at the shipped bias
// and supply would otherwise lose about 15 dB, and its level would follow every change of bias,
// supply or cathode. outgain trims the level on top of it. The intersection feedback is kept
// within kolmaTriodeFeedbackLimit.
//
// After every block the worker checks its kernel state; running values that are no longer numbers
// are put back at the resting point and counted in the environment's nonFiniteStates.
#include "Audio/KOLMA/KOLMATriodeKernels.h"
#include "Audio/Process/CAudioModule.h"
#include "Audio/Processes/CCostOptimizer.h"

namespace tml {

class CModTriode2Module : public CAudioModule, public CCostOptimizer<CModTriode2Module, 3> {
public:
    static constexpr int kKeyCount = 9;
    // The parameters' values when their storage holds none, in key order.
    static constexpr double kFallbacks[kKeyCount] = {1.0, 0.0, 200.0, 7.0, 1000.0, 1.0, 22000.0, 5.1, 1.0};
    static constexpr double kSearchTolerance = 1e-8;
    // The frequency at which the make-up gain sets the stage's gain to 1, and its largest value
    // (for a stage that lies cut off at its resting point).
    static constexpr double kMakeUpFrequency = 1000.0;
    static constexpr double kMaxMakeUpGain = 100.0;

    CModTriode2Module() = default;
    // Releases the kernel copy of the stage record.
    ~CModTriode2Module() override;

    void registerParams() override;
    // After a format change the stage, started at its resting point for the new rate, goes on from
    // the carried stage's running values: its smoothers, its output's mean square and its level and
    // sag followers.
    void setup() override;
    void run() override;
    // The kernel copy of the stage record.
    int32_t saveRunningState(void* buffer, int32_t capacity) const override;

    // The cost of a candidate resting point (A, B, C): the squared output and state changes of one
    // step of the model with no grid input and full supply, plus a penalty on negative states.
    double computeCost(const double* point) const;

    // Puts the kernel copy back at its resting point (the process's reset).
    void restart();
    // The block step in two halves, for a process that runs two workers' calls together: the
    // call of the block (its output slot taken and stored), not yet run; then, once it ran, the
    // check of the kernel state.
    CKOLMATask* newBlockTask();
    void checkState();

    CAudioModuleParam records[kKeyCount];
    // The slot of input port 1 with this worker's channel (else the last of its group), or null.
    CAudioBlock** gainInput = nullptr;
    // The module's template of the kernel state.
    CKOLMATriodeState state = {};
    CKOLMAContext* stateContext = nullptr;
    KOLMAHandle stateHandle = kKOLMANoHandle;
    // Steps the last resting-point search took.
    int searchSteps = 0;
    // The make-up gain of the last set-up.
    double makeUpGain = 1.0;

private:
    void findRestingPoint();
    // 1 / |H| of the stage's small-signal response H at kMakeUpFrequency around the resting point,
    // at most kMaxMakeUpGain; 1 when it is no number.
    double findMakeUpGain(double sampleRate) const;
};

} // namespace tml
