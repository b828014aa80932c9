/*
 * Turns a store notification into an event for the owning list, whose onSharedBanksUpdate then
 * reloads the user banks.
 */
#include "UI/CDynListPresetsListBridge.h"

#include "UI/CDynListPresets.h"

namespace tml {

CDynListPresetsListBridge::~CDynListPresetsListBridge() {
    detach();
}

void CDynListPresetsListBridge::onBridgeNotify(const CBridgeNotification*) {
    CDynListPresets* list = owner();
    CAttrMap arguments;
    list->runEventBridged(list->fullName(), CString("shared-banks-update"), arguments);
}

} // namespace tml
