/*
 * Resets the meter: base state and notices first, then each module's statistics, then fades and
 * list.
 */
#include "Audio/Processes/CModMeter.h"

namespace tml {

void CModMeter::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (CAudioModuleEntry* entry : moduleEntries) static_cast<CModMeterModule*>(entry->module)->resetStats();
    resetFadesStep();
    resetListStep();
}

} // namespace tml
