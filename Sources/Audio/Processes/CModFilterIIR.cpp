/*
 * Runs the IIR workers of a process and, where the half-band kernels allow it, merges two workers'
 * calls with a neighbouring process's loop. Calls may be deferred to a decimator (left, leftTo) or
 * accepted from an interpolator (waitingFeeder). Either link is a pointer on both sides, and the
 * two must be cleared together. runModules tries the joined forms first and otherwise runs the
 * workers in pairs. Deferred calls refer to live workers and slots, so reset, update, disconnect
 * and the destructor complete them first.
 */
#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/RunModulesInPairs.h"

namespace tml {

bool CModFilterIIR::referenceCalls = false;

CModFilterIIR::~CModFilterIIR() {
    runAllLeftCalls();
}

void CModFilterIIR::runAllLeftCalls() {
    if (waitingFeeder) waitingFeeder->runLeftCalls();
    runLeftCalls();
}

void CModFilterIIR::reset() {
    runAllLeftCalls();
    resetBaseStep();
    resetNoticesStep();
    for (CAudioModuleEntry* entry : moduleEntries)
        static_cast<CModFilterIIRModule*>(entry->module)->restartStates();
    resetFadesStep();
    resetListStep();
}

void CModFilterIIR::update() {
    runAllLeftCalls();
    CAudioProcessTerminal<CModFilterIIRModule>::update();
}

void CModFilterIIR::disconnect() {
    runAllLeftCalls();
    CAudioProcessTerminal<CModFilterIIRModule>::disconnect();
}

void CModFilterIIR::runLeftCalls() {
    if (!leftTo) return;
    // leaveCallsToDecimator took the calls only after finding the same routine on both workers, so
    // the first one's serves for both. Clearing both pointers afterwards keeps the calls from
    // running twice.
    left.runByThemselves(left.workers[0]->pairRoutine());
    leftTo->waitingFeeder = nullptr;
    leftTo = nullptr;
}

bool CModFilterIIR::leaveCallsToDecimator() {
    CAudioModule* const* list = moduleList.data();
    // The order matters: list[1] is read only when list[0] is set and list[2] only when both are,
    // so a null-terminated list is never read past its end.
    if (referenceCalls || !kolmaHalfbandJoinsDecimation() || !list[0] || !list[1] || list[2] ||
        !fadingEntries.isEmpty() || blockSamples <= 0 || blockSamples % 2 != 0)
        return false;
    auto* first = static_cast<CModFilterIIRModule*>(list[0]);
    auto* second = static_cast<CModFilterIIRModule*>(list[1]);
    // pairRoutine also returns biquad routines; the comparison with kolmaHalfbandPairRoutine rules
    // those out. A non-null pair also proves that states[0] exists.
    const KOLMAPairRoutine pair = first->pairRoutine();
    if (first->kernelContext != second->kernelContext || !pair || second->pairRoutine() != pair ||
        kolmaHalfbandPairRoutine(first->states[0].processKernel) != pair)
        return false;
    // The output slots stay unfilled until the decimator runs the calls, so no other link or
    // delegate may read them.
    if (links.count() != 1 || !outputDelegates.isEmpty() || links[0].sourcePort != 0 ||
        links[0].targetPort != 0)
        return false;
    auto* next = dynamic_cast<CModDecimator*>(links[0].target);
    if (!next || next->waitingFeeder || !next->pads.isEmpty()) return false;
    left.take(first, second, blockSamples);
    leftTo = next;
    next->waitingFeeder = this;
    return true;
}

bool CModFilterIIR::takesInterpolatorCalls() const {
    if (waitingFeeder || referenceCalls || moduleList.count() != 2) return false;
    CAudioModule* const* list = moduleList.data();
    const auto* first = static_cast<const CModFilterIIRModule*>(list[0]);
    const auto* second = static_cast<const CModFilterIIRModule*>(list[1]);
    const KOLMAPairRoutine pair = first->pairRoutine();
    return pair && second->pairRoutine() == pair &&
           kolmaHalfbandPairRoutine(first->states[0].processKernel) == pair;
}

bool CModFilterIIR::runWithFeeder() {
    CModInterpolator* feeder = waitingFeeder;
    CAudioModule* const* list = moduleList.data();
    // Zero-stuffing doubles the length, so 64 samples left by the interpolator match a block of
    // 128 here.
    bool matches = list[0] && list[1] && !list[2] && fadingEntries.isEmpty() &&
                   feeder->leftCalls[0]->samples * 2 == blockSamples;
    KOLMAPairRoutine pair = nullptr;
    for (int c = 0; c < 2 && matches; ++c) {
        const auto* worker = static_cast<const CModFilterIIRModule*>(list[c]);
        const KOLMAPairRoutine own = worker->pairRoutine();
        matches = worker->kernelContext == feeder->leftContext && own && (c == 0 || own == pair) &&
                  kolmaHalfbandPairRoutine(worker->states[0].processKernel) == own &&
                  worker->inputBlock(0) == feeder->leftOutputs[c];
        pair = own;
    }
    if (!matches) {
        // The interpolator's outputs are this block's inputs and must be filled before the workers
        // run in the ordinary way.
        feeder->runLeftCalls();
        return false;
    }
    auto* first = static_cast<CModFilterIIRModule*>(list[0]);
    auto* second = static_cast<CModFilterIIRModule*>(list[1]);
    // newBlockTask sizes its output slot and its task from blockLength, so this has to be set
    // first.
    first->blockLength = blockSamples;
    second->blockLength = blockSamples;
    CKOLMATask* const own[2] = {first->newBlockTask(), second->newBlockTask()};
    kolmaHalfbandRunInterpolated(feeder->leftContext, feeder->leftCalls, own);
    feeder->leftTo = nullptr;
    waitingFeeder = nullptr;
    ++joinedBlocks;
    // The joined loop bypasses the workers' run, which would otherwise make this check.
    first->checkState();
    second->checkState();
    return true;
}

void CModFilterIIR::runModules() {
    // A block of this process's own left before (a block split by a change) runs first.
    runLeftCalls();
    // A block joined with its interpolator is finished here and is not also left to the decimator.
    if (waitingFeeder && runWithFeeder()) return;
    if (leaveCallsToDecimator()) return;
    runModulesInPairs<CModFilterIIRModule>(
        moduleList.data(), blockSamples,
        [](const CModFilterIIRModule* module) { return module->pairRoutine(); });
}

} // namespace tml
