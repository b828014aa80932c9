#pragma once
// The block calls of a process's two workers, made but left to the next process, which runs them
// in one loop with its own calls; or they run by themselves where that does not come (a mismatched
// block, the next block, a reset, an update, a disconnection, a deletion).
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstdint>

namespace tml {

// Module: a worker with blockLength, newBlockTask(), outputs[0].block, kernelContext and
// checkState().
template <typename Module> struct CLeftBlockCalls {
    CKOLMATask* calls[2] = {};
    Module* workers[2] = {};
    // The blocks the calls write.
    KOLMAHandle outputs[2] = {kKOLMANoHandle, kKOLMANoHandle};
    CKOLMAContext* context = nullptr;

    // Makes the two workers' calls for a block of blockSamples without running them.
    void take(Module* first, Module* second, int32_t blockSamples) {
        first->blockLength = blockSamples;
        second->blockLength = blockSamples;
        calls[0] = first->newBlockTask();
        calls[1] = second->newBlockTask();
        workers[0] = first;
        workers[1] = second;
        outputs[0] = first->outputs[0].block;
        outputs[1] = second->outputs[0].block;
        context = first->kernelContext;
    }
    // After the calls ran, in the next process's loop or by themselves.
    void checkStates() const {
        workers[0]->checkState();
        workers[1]->checkState();
    }
    // Runs the calls by themselves through the workers' pair routine.
    void runByThemselves(KOLMAPairRoutine pair) {
        context->runTaskPair(calls[0], calls[1], pair);
        checkStates();
    }
};

} // namespace tml
