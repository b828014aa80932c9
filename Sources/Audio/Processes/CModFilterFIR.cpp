/*
 * After the base reset, marks each worker's active convolver as reset, skipping workers that have
 * no filter state or convolver.
 */
#include "Audio/Processes/CModFilterFIR.h"

namespace tml {

void CModFilterFIR::reset() {
    CAudioProcessTerminalBase::reset();
    for (CAudioModuleEntry* entry : moduleEntries) {
        CFIRFilterState* state = static_cast<CModFilterFIRModule*>(entry->module)->filterState;
        if (state && state->activeConvolver) state->activeConvolver->markReset();
    }
}

} // namespace tml
