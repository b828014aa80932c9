#pragma once
// The bridge of a preset list to the data item that holds the user's banks: notified on the
// writer's thread whenever the item is written, it posts "shared-banks-update" to its owner through
// the owner's event bridge, so that the list reloads the banks later on the user-interface thread.
#include "Core/CApplicationDataBridge.h"

namespace tml {

class CDynListPresets;

class CDynListPresetsListBridge : public CApplicationDataBridge<CDynListPresets> {
public:
    using CApplicationDataBridge<CDynListPresets>::CApplicationDataBridge;
    // Detached from its store first, so that no notification reaches it afterwards.
    ~CDynListPresetsListBridge() override;

    // Ignores the notification and posts "shared-banks-update" (sender: the owner's full name, no
    // arguments).
    void onBridgeNotify(const CBridgeNotification* notification) override;
};

} // namespace tml
