/*
 * Frees what a module entry holds, giving the fade slots back to their kernel contexts before
 * either module is deleted.
 */
#include "Audio/Process/CAudioModuleEntry.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioModule.h"

namespace tml {

CAudioModuleEntry::~CAudioModuleEntry() {
    releaseFadeSlots();
    delete prevModule;
    delete module;
}

void CAudioModuleEntry::releaseFadeSlots() {
    for (int i = fadeSlots.count() - 1; i >= 0; --i) {
        const CAudioModuleFadeSlot& slot = fadeSlots[i];
        // A record without a handle or context has nothing to give back.
        if (slot.handle != kKOLMANoHandle && slot.context) slot.context->releaseSlot(slot.handle);
    }
    fadeSlots.clear();
}

} // namespace tml
