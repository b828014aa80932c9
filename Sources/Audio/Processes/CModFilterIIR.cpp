#include "Audio/Processes/CModFilterIIR.h"

namespace tml {

void CModFilterIIR::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (CAudioModuleEntry* entry : moduleEntries)
        static_cast<CModFilterIIRModule*>(entry->module)->restartStates();
    resetFadesStep();
    resetListStep();
}

void CModFilterIIR::runModules() {
    for (CAudioModule* const* entry = moduleList.data(); *entry; ++entry) {
        auto* first = static_cast<CModFilterIIRModule*>(*entry);
        first->blockLength = blockSamples;
        auto* second = static_cast<CModFilterIIRModule*>(entry[1]);
        const KOLMAPairRoutine pair = first->pairRoutine();
        if (!pair || !second || second->kernelContext != first->kernelContext ||
            second->pairRoutine() != pair) {
            first->run();
            continue;
        }
        second->blockLength = blockSamples;
        CKOLMATask* firstTask = first->newBlockTask();
        CKOLMATask* secondTask = second->newBlockTask();
        first->kernelContext->runTaskPair(firstTask, secondTask, pair);
        first->checkStates();
        second->checkStates();
        ++entry;
    }
}

} // namespace tml
