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

} // namespace tml
