/*
 * Restarts and runs the workers of the RMS detector. runModules walks the outputs of the listed
 * modules in order and holds one task back until a partner with the same kernel context turns up.
 */
#include "Audio/Processes/CModRMS.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAMeterKernels.h"

namespace tml {

void CModRMS::reset() {
    resetBaseStep();
    resetNoticesStep();
    // An environment that keeps running values leaves the means untouched across a reset.
    if (!environment || !environment->keepsRunningValues)
        for (CAudioModuleEntry* entry : moduleEntries)
            static_cast<CModRMSModule*>(entry->module)->clearStates();
    resetFadesStep();
    resetListStep();
}

void CModRMS::runModules() {
    // A call waiting for a partner: its worker and output.
    CModRMSModule* waiting = nullptr;
    CKOLMATask* waitingTask = nullptr;
    int waitingOutput = 0;
    // The list ends with a null entry. With three outputs on one context, the first two run as a
    // pair and the third runs alone after the loop.
    for (CAudioModule* const* entry = moduleList.data(); *entry; ++entry) {
        auto* module = static_cast<CModRMSModule*>(*entry);
        module->blockLength = blockSamples;
        for (int k = 0; k < module->outputCount; ++k) {
            CKOLMATask* task = module->newBlockTask(k);
            if (waiting && waiting->kernelContext == module->kernelContext) {
                module->kernelContext->runTaskPair(waitingTask, task, kolmaRmsRunPair);
                waiting->checkState(waitingOutput);
                module->checkState(k);
                waiting = nullptr;
                continue;
            }
            // The contexts differ, so the held task runs by itself and the new one waits instead.
            if (waiting) {
                waiting->kernelContext->runTask(waitingTask);
                waiting->checkState(waitingOutput);
            }
            waiting = module, waitingTask = task, waitingOutput = k;
        }
    }
    if (waiting) {
        waiting->kernelContext->runTask(waitingTask);
        waiting->checkState(waitingOutput);
    }
}

} // namespace tml
