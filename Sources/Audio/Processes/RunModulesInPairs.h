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
template <typename Module>
void runModulesInPairs(CAudioModule* const* moduleList, int32_t blockSamples, KOLMAPairRoutine pair) {
    for (CAudioModule* const* entry = moduleList; *entry; ++entry) {
        auto* first = static_cast<Module*>(*entry);
        first->blockLength = blockSamples;
        auto* second = static_cast<Module*>(entry[1]);
        if (!second || second->kernelContext != first->kernelContext) {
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

} // namespace tml
