/*
 * Passes a write of the item on as an "update" event without its content; the destructor detaches
 * while this class's onBridgeNotify is still in force.
 */
#include "Core/CSharedAttributeBridge.h"

#include "Core/CAttrMap.h"
#include "Core/CSharedAttribute.h"

namespace tml {

CSharedAttributeBridge::~CSharedAttributeBridge() {
    detach();
}

void CSharedAttributeBridge::onBridgeNotify(const CBridgeNotification* notification) {
    (void)notification;
    CSharedAttribute* shared = owner();
    CAttrMap arguments;
    shared->runEventBridged(shared->fullName(), CString("update"), arguments);
}

} // namespace tml
