/*
 * Passes a new convolver from set-up to the block step through one pending place, replacing the
 * active one at takeOver. The lock covers only the pointer swaps; convolvers are deleted outside
 * it, so neither side waits for a deletion.
 */
#include "Audio/Processes/CFIRFilterState.h"

namespace tml {

CFIRFilterState::~CFIRFilterState() {
    delete pendingConvolver;
    delete activeConvolver;
}

void CFIRFilterState::handOver(CFIRConvolver* convolver) {
    CFIRConvolver* replaced = nullptr;
    {
        CCriticalSectionLock guard(lock);
        replaced = pendingConvolver;
        pendingConvolver = convolver;
        pending = true;
    }
    delete replaced;
}

CFIRConvolver* CFIRFilterState::takeOver() {
    CFIRConvolver* taken = nullptr;
    bool wasPending = false;
    {
        CCriticalSectionLock guard(lock);
        taken = pendingConvolver;
        wasPending = pending;
        pendingConvolver = nullptr;
        pending = false;
    }
    // The flag decides, not the pointer: a null convolver handed over still replaces the active
    // one.
    if (wasPending) {
        delete activeConvolver;
        activeConvolver = taken;
    }
    return activeConvolver;
}

} // namespace tml
