#pragma once
// The IIR filter module's process ("audio:modFilterIIR"): the terminal frame over
// CModFilterIIRModule, with a reset that restarts every current worker's filter from silence, and
// a block step that runs neighbouring workers of one half-band or biquad stage each (the channels
// of an oversampling filter or of a band) through the kernel's pair routine: the same bits as one
// after the other.
//
// A half-band filter before a decimator runs in one loop with it where the kernels' form does that
// (kolmaHalfbandJoinsDecimation): a process of two workers of one half-band stage whose only
// target is a decimator, with no fade running, makes its block's calls and leaves them to the
// decimator, which runs them with its own (kolmaHalfbandRunDecimating) and keeps only the outputs
// it needs. Nothing else reads the calls' output meanwhile; whatever comes first of the
// decimator's block, this process's next block, a reset, an update, a disconnection or the
// deletion of either process runs the left calls by themselves. Likewise a zero-stuffing
// interpolator whose only target is this process may leave its calls to it (CModInterpolator).
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CLeftBlockCalls.h"
#include "Audio/Processes/CModFilterIIRModule.h"

namespace tml {

class CModDecimator;
class CModInterpolator;

class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule> {
public:
    CModFilterIIR() = default;
    // Runs the calls an interpolator left to this process and those it left to the decimator.
    ~CModFilterIIR() override;

    // The frame's reset with the stage states of every entry's current worker initialised again
    // between dropping the notices and ending the fades (old workers are left as they are).
    void reset() override;
    void update() override;
    void disconnect() override;
    void runModules() override;

    // Runs and completes the calls of this process's block left to the decimator, if any.
    void runLeftCalls();
    // Whether an interpolator may leave its calls to this process: two workers of one half-band
    // stage each (which never hand their input on), no interpolator's calls waiting yet.
    bool takesInterpolatorCalls() const;

    // Set by tests: every process runs its block's calls by itself, the reference the joined loop
    // is compared with.
    static bool referenceCalls;

    // The calls left to the decimator, and the decimator.
    CLeftBlockCalls<CModFilterIIRModule> left;
    CModDecimator* leftTo = nullptr;
    // The interpolator whose block calls wait for this process's, or null.
    CModInterpolator* waitingFeeder = nullptr;
    // The blocks filtered in one loop with their interpolator's calls.
    int64_t joinedBlocks = 0;

private:
    // Leaves this block's calls to the decimator that is this process's only target; false when
    // they are to run now.
    bool leaveCallsToDecimator();
    // Runs the interpolator's left calls with this block's in one loop; false when they do not
    // match this block (the interpolator's calls then ran by themselves).
    bool runWithFeeder();
    // Runs the calls left to this process and those it left to the decimator.
    void runAllLeftCalls();
};

} // namespace tml
