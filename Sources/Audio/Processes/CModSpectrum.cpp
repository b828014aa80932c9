/*
 * Runs the frame's reset steps in a fixed order, rebuilding the modules' analyses between the
 * notices and the fades.
 */
#include "Audio/Processes/CModSpectrum.h"

namespace tml {

void CModSpectrum::reset() {
    resetBaseStep();
    resetNoticesStep();
    for (CAudioModuleEntry* entry : moduleEntries)
        static_cast<CModSpectrumModule*>(entry->module)->resetAnalysis();
    resetFadesStep();
    resetListStep();
}

} // namespace tml
