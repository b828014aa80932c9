#pragma once
// The block step of a process whose workers have a two-lane kernel: neighbouring workers of one
// kernel context run their block calls together through the pair routine (the same bits as two
// calls), a worker without such a neighbour runs alone.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/Process/CAudioModule.h"

#include <cstdint>

namespace tml {

// Module: a worker with run(), newBlockTask() and checkState(); moduleList ends with a null.
// pairOf(module) gives the pair routine of a worker's kernel, or null where it has none; two
// neighbours pair when they share a kernel context and a routine.
template <typename Module, typename PairOf>
void runModulesInPairs(CAudioModule* const* moduleList, int32_t blockSamples, PairOf pairOf) {
    for (CAudioModule* const* entry = moduleList; *entry; ++entry) {
        auto* first = static_cast<Module*>(*entry);
        first->blockLength = blockSamples;
        auto* second = static_cast<Module*>(entry[1]);
        const KOLMAPairRoutine pair = pairOf(first);
        if (!pair || !second || second->kernelContext != first->kernelContext || pairOf(second) != pair) {
            first->run();
            continue;
        }
        second->blockLength = blockSamples;
        CKOLMATask* firstTask = first->newBlockTask();
        CKOLMATask* secondTask = second->newBlockTask();
        first->kernelContext->runTaskPair(firstTask, secondTask, pair);
        first->checkState();
        second->checkState();
        ++entry;
    }
}

// Every worker of the process runs the one kernel whose pair routine is pair.
template <typename Module>
void runModulesInPairs(CAudioModule* const* moduleList, int32_t blockSamples, KOLMAPairRoutine pair) {
    runModulesInPairs<Module>(moduleList, blockSamples, [pair](const Module*) { return pair; });
}

} // namespace tml
