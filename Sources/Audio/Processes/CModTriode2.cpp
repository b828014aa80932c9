#include "Audio/Processes/CModTriode2.h"

#include "Audio/KOLMA/CKOLMAContext.h"

namespace tml {

void CModTriode2::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (int i = 0; i < moduleEntries.count(); ++i)
        if (auto* module = static_cast<CModTriode2Module*>(moduleEntries[i]->module)) module->restart();
    resetFadesStep();
    resetListStep();
}

void CModTriode2::runModules() {
    for (CAudioModule* const* entry = moduleList.data(); *entry; ++entry) {
        auto* first = static_cast<CModTriode2Module*>(*entry);
        first->blockLength = blockSamples;
        auto* second = static_cast<CModTriode2Module*>(entry[1]);
        if (!second || second->kernelContext != first->kernelContext) {
            first->run();
            continue;
        }
        second->blockLength = blockSamples;
        CKOLMATask* firstTask = first->newBlockTask();
        CKOLMATask* secondTask = second->newBlockTask();
        first->kernelContext->runTaskPair(firstTask, secondTask, kolmaTriodeRunPair);
        first->checkState();
        second->checkState();
        ++entry;
    }
}

} // namespace tml
