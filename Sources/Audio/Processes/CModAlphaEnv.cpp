#include "Audio/Processes/CModAlphaEnv.h"

namespace tml {

void CModAlphaEnv::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (CAudioModuleEntry* entry : moduleEntries)
        if (entry->module) static_cast<CModAlphaEnvModule*>(entry->module)->restart();
    resetFadesStep();
    resetListStep();
}

} // namespace tml
