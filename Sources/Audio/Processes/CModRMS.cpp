#include "Audio/Processes/CModRMS.h"

namespace tml {

void CModRMS::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (CAudioModuleEntry* entry : moduleEntries) static_cast<CModRMSModule*>(entry->module)->clearStates();
    resetFadesStep();
    resetListStep();
}

} // namespace tml
