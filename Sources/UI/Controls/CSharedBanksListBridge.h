#pragma once
// The bridge of a preset window or selector to the data item that holds the user's banks: notified
// on the writer's thread whenever the item is written, it posts "shared-banks-update" to its owner
// through the owner's event bridge, so that the owner reloads the banks later on its own
// user-interface thread. The owner is a CObject with a handler of that event.
#include "Core/CApplicationDataBridge.h"
#include "Core/CAttrMap.h"

namespace tml {

template <typename T> class CSharedBanksListBridge : public CApplicationDataBridge<T> {
public:
    using CApplicationDataBridge<T>::CApplicationDataBridge;
    // Detached from its store first, so that no notification reaches it afterwards.
    ~CSharedBanksListBridge() override { this->detach(); }

    // Ignores the notification and posts "shared-banks-update" (sender: the owner's full name, no
    // arguments).
    void onBridgeNotify(const CBridgeNotification*) override {
        T* owner = this->owner();
        CAttrMap arguments;
        owner->runEventBridged(owner->fullName(), CString("shared-banks-update"), arguments);
    }
};

} // namespace tml
