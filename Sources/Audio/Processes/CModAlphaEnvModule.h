#pragma once
// The worker of the compressor's envelope follower: it smooths its channel's gain signal through
// four cascaded one-pole stages with program-dependent attack and release, blends the stages by
// "punch" and optionally runs the feedback law. All sample work is one envelope kernel per block
// on the worker's envelope state, a CKOLMAEnvState in one kernel buffer slot.
//
// Keys (fallback when undefined): 0 "attack" (s, 0.01), 1 "release" (s, 0.25), 2 "attackmode"
// (rounded, 1), 3 "releasemode" (rounded, 1), 4 "inverse" (on from 0.5, off), 5 "minrate" (0.2),
// 6 "punch" (fraction, 1.0), 7 "feedback" (on from 0.5, off), 8 "makeup" (the linear make-up gain,
// part of what the output gain stage applies after the envelope, 1.0), 9 "outputgain" (the whole
// linear gain of that stage, make-up included, 1.0).
//
// The make-up gain is derived from the compressor's settings and reaches the output gain stage at
// once (within its short cross-fade), while the envelope takes its attack time to reach the gain
// of the new settings. When the make-up gain rises, the set-up therefore scales the running
// envelope down by the old make-up over the new one, so that the product of the two goes on from
// where it was and moves to its new value at the envelope's own pace instead of jumping up first.
// When the output stage's gain falls, the stage takes its cross-fade to bring it down, which a short
// release would outrun: for two cross-fade lengths the envelope then follows its input no higher
// than the envelope's gain at the change, and its stages start again from its output or that gain,
// whichever is lower, all alike.
//
// After a format change the detector's signal starts again: the filters of a new oversampling
// chain begin at rest, and a longer latency opens a gap in which the input is silent. Released
// there, the envelope would let the make-up gain through when the signal comes back, so it holds
// its gain as a fall of the output stage's gain does, for the gap and two cross-fade lengths.
//
// With inverse on and the worker's own channel present on input port 1 (looked up at each fresh
// set-up), stage 1 releases only while that second input is at least its value.
//
// After every block the worker checks its envelope; running values that are no longer numbers
// are restarted and counted in the environment's nonFiniteStates.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Process/CAudioModule.h"

namespace tml {

struct CKOLMATask;

class CModAlphaEnvModule : public CAudioModule {
public:
    static constexpr int kKeyCount = 10;
    enum Key {
        kAttack,
        kRelease,
        kAttackMode,
        kReleaseMode,
        kInverse,
        kMinRate,
        kPunch,
        kFeedback,
        kMakeup,
        kOutputGain
    };

    CModAlphaEnvModule() = default;
    // Releases the envelope state.
    ~CModAlphaEnvModule() override;

    void registerParams() override;
    // Fills a fresh state from every parameter. A fresh start (or the first set-up) looks the
    // second input up and starts the stages at their initial value; otherwise the running stages
    // and the last output carry over from the previous state, which is then released. After a format
    // change (a fresh start that carries running values) the second input is looked up again and
    // the stages go on from the carried envelope, with its make-up gain and held release.
    void setup() override;
    // The envelope state with the make-up gain, the output gain and the held release (RunningState).
    int32_t saveRunningState(void* buffer, int32_t capacity) const override;
    // One envelope kernel over the block into a new output block.
    void run() override;
    // Returns the stages and the last output to their initial value, keeping the coefficients, and
    // ends a held release.
    void restart();
    // The block step in two halves, for a process that runs two workers' calls together: the
    // envelope call of the block (its output slot taken and stored, a held release's clamped input
    // made), not yet run; then, once it ran, the check of the envelope state.
    CKOLMATask* newBlockTask();
    void checkState();

    CAudioModuleParam params[kKeyCount];
    // A CKOLMAEnvState in a slot of stateContext; -1 before the first set-up.
    KOLMAHandle state = kKOLMANoHandle;
    CKOLMAContext* stateContext = nullptr;
    const CKOLMAKernelDesc* envelopeKernel = nullptr;
    // Input port 1's channel slot for the worker's channel, or null.
    CAudioBlock** secondInput = nullptr;
    // The make-up gain that the running envelope was last set up for.
    double makeup = 1.0;
    // The output stage's gain (its magnitude) at the last set-up.
    double outputGain = 1.0;
    // Samples left in which the envelope's input is held at most at releaseCeiling.
    int32_t holdSamples = 0;
    double releaseCeiling = 1.0;
    // The input's latency at the last set-up, in seconds.
    double latencySeconds = 0.0;

    // What a worker goes on from after a format change.
    struct RunningState {
        CKOLMAEnvState envelope;
        double makeup;
        double outputGain;
        double releaseCeiling;
        double latencySeconds;
        int32_t holdSamples;
    };
};

} // namespace tml
