/*
 * Resets the process by the separate reset steps, emptying the workers' delay lines between the
 * notices step and the fades step.
 */
#include "Audio/Processes/CModLatencyUniformer.h"

#include "Audio/Process/CModUtilDelay.h"

namespace tml {

void CModLatencyUniformer::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (int i = 0; i < moduleEntries.count(); ++i) {
        auto* module = static_cast<CModLatencyUniformerModule*>(moduleEntries[i]->module);
        if (module && module->delayLine) module->delayLine->reset();
    }
    resetFadesStep();
    resetListStep();
}

} // namespace tml
