#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/Processes/RunModulesInPairs.h"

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
    runModulesInPairs<CModFilterIIRModule>(
        moduleList.data(), blockSamples,
        [](const CModFilterIIRModule* module) { return module->pairRoutine(); });
}

} // namespace tml
