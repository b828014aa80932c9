#include "Audio/Processes/CModTriode2.h"

#include "Audio/Processes/RunModulesInPairs.h"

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
    runModulesInPairs<CModTriode2Module>(moduleList.data(), blockSamples, kolmaTriodeRunPair);
}

} // namespace tml
