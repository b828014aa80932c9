/*
 * Lets a triode stage postpone its kernel calls so that the stage it feeds can run both sets in
 * one loop. The tie consists of two pointers that must change together, leftTo on the feeding
 * stage and waitingFeeder on its target. A block settles this stage's older calls, then tries to
 * join a waiting feeder, then to leave its own calls, and otherwise runs its workers in pairs.
 * Reset, update, disconnection and deletion run postponed calls before they change anything.
 */
#include "Audio/Processes/CModTriode2.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Processes/RunModulesInPairs.h"

namespace tml {

CModTriode2::~CModTriode2() {
    // Running the feeder's calls also clears its leftTo, so neither neighbour keeps a pointer to
    // this stage.
    if (waitingFeeder) waitingFeeder->runLeftCalls();
    runLeftCalls();
}

void CModTriode2::reset() {
    if (waitingFeeder) waitingFeeder->runLeftCalls();
    runLeftCalls();
    resetBaseStep();
    resetNoticesStep();
    if (!environment || !environment->keepsRunningValues)
        for (int i = 0; i < moduleEntries.count(); ++i)
            if (auto* module = static_cast<CModTriode2Module*>(moduleEntries[i]->module)) module->restart();
    resetFadesStep();
    resetListStep();
}

void CModTriode2::update() {
    if (waitingFeeder) waitingFeeder->runLeftCalls();
    runLeftCalls();
    CAudioProcessTerminal<CModTriode2Module>::update();
}

void CModTriode2::disconnect() {
    if (waitingFeeder) waitingFeeder->runLeftCalls();
    runLeftCalls();
    CAudioProcessTerminal<CModTriode2Module>::disconnect();
}

// Does nothing when no calls are left, so callers need no check. Both ends of the tie are cleared,
// or the target would take the same calls again.
void CModTriode2::runLeftCalls() {
    if (!leftTo) return;
    left.runByThemselves(kolmaTriodeRunPair);
    leftTo->waitingFeeder = nullptr;
    leftTo = nullptr;
}

CModTriode2* CModTriode2::nextStage() const {
    // A second link or an output delegate would be another reader of an output that stays unfilled
    // until the next stage runs.
    if (links.count() != 1 || !outputDelegates.isEmpty()) return nullptr;
    const CAudioProcessLink& link = links[0];
    if (link.sourcePort != 0 || link.targetPort != 0) return nullptr;
    return dynamic_cast<CModTriode2*>(link.target);
}

bool CModTriode2::leaveCallsToNextStage() {
    CAudioModule* const* list = moduleList.data();
    if (!kolmaTriodeStacksInOneLoop() || !list[0] || !list[1] || list[2] || !fadingEntries.isEmpty())
        return false;
    auto* first = static_cast<CModTriode2Module*>(list[0]);
    auto* second = static_cast<CModTriode2Module*>(list[1]);
    if (first->kernelContext != second->kernelContext) return false;
    for (const CModTriode2Module* worker : {first, second})
        if (!worker->gainInput || !*worker->gainInput) return false;
    CModTriode2* next = nextStage();
    // waitingFeeder has room for one stage, and a stage linked to itself would wait for itself.
    if (!next || next == this || next->waitingFeeder) return false;
    left.take(first, second, blockSamples);
    leftTo = next;
    next->waitingFeeder = this;
    return true;
}

bool CModTriode2::runWithFeeder() {
    CModTriode2* feeder = waitingFeeder;
    CAudioModule* const* list = moduleList.data();
    bool matches = list[0] && list[1] && !list[2] && feeder->left.calls[0]->samples == blockSamples;
    for (int c = 0; c < 2 && matches; ++c) {
        const auto* worker = static_cast<const CModTriode2Module*>(list[c]);
        // Worker c must read the very block that the feeder's call c writes.
        matches = worker->kernelContext == feeder->left.context &&
                  worker->inputBlock(0) == feeder->left.outputs[c] &&
                  !(worker->gainInput && *worker->gainInput);
    }
    if (!matches) {
        feeder->runLeftCalls();
        return false;
    }
    auto* first = static_cast<CModTriode2Module*>(list[0]);
    auto* second = static_cast<CModTriode2Module*>(list[1]);
    // newBlockTask sizes the output slot and the call from blockLength, so the lengths are set
    // first.
    first->blockLength = blockSamples;
    second->blockLength = blockSamples;
    CKOLMATask* const own[2] = {first->newBlockTask(), second->newBlockTask()};
    kolmaTriodeRunStacked(feeder->left.context, feeder->left.calls, own);
    feeder->left.checkStates();
    // The feeder's calls have already run here; undoing the tie through runLeftCalls would run
    // them twice.
    feeder->leftTo = nullptr;
    waitingFeeder = nullptr;
    first->checkState();
    second->checkState();
    return true;
}

void CModTriode2::runModules() {
    // A block of this stage's own left before (a block split by a change) runs first.
    runLeftCalls();
    // After a mismatch the feeder's output is complete, and this stage may still leave its own
    // block to the next.
    if (waitingFeeder && runWithFeeder()) return;
    if (leaveCallsToNextStage()) return;
    runModulesInPairs<CModTriode2Module>(moduleList.data(), blockSamples, kolmaTriodeRunPair);
}

} // namespace tml
