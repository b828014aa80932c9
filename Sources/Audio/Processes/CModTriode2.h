#pragma once
// The triode stage process: the terminal frame over CModTriode2Module. Its reset puts every
// current worker's stage back at its resting point. Its block runs the workers two at a time
// (the channels of a group, or a fading worker beside its successor), so that both stages share
// the lanes of the kernels' faster forms.
//
// Stacked stages (a stack's layers feed one another) run in one loop where the kernels' form does
// that (kolmaTriodeStacksInOneLoop): a stage of two sagging workers whose only target is the next
// triode stage, with no fade running, makes its block's calls and leaves them to that stage, which
// runs them with its own (kolmaTriodeRunStacked). Nothing else reads the calls' output meanwhile;
// whatever comes first of the next stage's block, this stage's next block, a reset, an update, a
// disconnection or the deletion of either stage runs the left calls by themselves.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CLeftBlockCalls.h"
#include "Audio/Processes/CModTriode2Module.h"

namespace tml {

class CModTriode2 : public CAudioProcessTerminal<CModTriode2Module> {
public:
    // Runs the calls left to the next stage, and those the stage before left to this one.
    ~CModTriode2() override;
    void reset() override;
    void update() override;
    void disconnect() override;

    // Runs and completes the calls of this stage's block left to the next stage, if any.
    void runLeftCalls();
    // The stage whose block calls wait for this one's, or null.
    CModTriode2* feeder() const { return waitingFeeder; }

protected:
    void runModules() override;

private:
    // The triode stage that is this one's only target, on its input port 0, or null.
    CModTriode2* nextStage() const;
    // Leaves this block's calls to the next stage; false when they are to run now.
    bool leaveCallsToNextStage();
    // Runs the feeder's left calls with this stage's in one loop; false when they do not match
    // this block (the feeder's calls then ran by themselves).
    bool runWithFeeder();

    CLeftBlockCalls<CModTriode2Module> left;
    // The stage the calls are left to, and the one that left calls to this stage.
    CModTriode2* leftTo = nullptr;
    CModTriode2* waitingFeeder = nullptr;
};

} // namespace tml
