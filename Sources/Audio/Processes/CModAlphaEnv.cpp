/*
 * Resets the workers' envelopes as one step of the process's reset, and runs each block's workers
 * in pairs.
 */
#include "Audio/Processes/CModAlphaEnv.h"

#include "Audio/KOLMA/KOLMAEnvelopePairKernels.h"
#include "Audio/Processes/RunModulesInPairs.h"

namespace tml {

void CModAlphaEnv::reset() {
    resetBaseStep();
    resetNoticesStep();
    // Envelopes restart unless an environment is set that keeps running values; entries without a
    // worker are skipped.
    if (!environment || !environment->keepsRunningValues)
        for (CAudioModuleEntry* entry : moduleEntries)
            if (entry->module) static_cast<CModAlphaEnvModule*>(entry->module)->restart();
    resetFadesStep();
    resetListStep();
}

void CModAlphaEnv::runModules() {
    runModulesInPairs<CModAlphaEnvModule>(moduleList.data(), blockSamples, kolmaEnvelopeRunPair);
}

} // namespace tml
