#include "Audio/Processes/CModAlphaEnv.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAEnvelopePairKernels.h"

namespace tml {

void CModAlphaEnv::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (CAudioModuleEntry* entry : moduleEntries)
        if (entry->module) static_cast<CModAlphaEnvModule*>(entry->module)->restart();
    resetFadesStep();
    resetListStep();
}

void CModAlphaEnv::runModules() {
    for (CAudioModule* const* entry = moduleList.data(); *entry; ++entry) {
        auto* first = static_cast<CModAlphaEnvModule*>(*entry);
        first->blockLength = blockSamples;
        auto* second = static_cast<CModAlphaEnvModule*>(entry[1]);
        if (!second || second->kernelContext != first->kernelContext) {
            first->run();
            continue;
        }
        second->blockLength = blockSamples;
        CKOLMATask* firstTask = first->newBlockTask();
        CKOLMATask* secondTask = second->newBlockTask();
        first->kernelContext->runTaskPair(firstTask, secondTask, kolmaEnvelopeRunPair);
        first->checkState();
        second->checkState();
        ++entry;
    }
}

} // namespace tml
