#pragma once
// The plug-in control's bridge to the per-product data item "default-preset": notified on the
// writer's thread (under the store's lock) whenever the item is written, it only posts
// "default-preset-update" to its owner through the owner's event bridge, so that the control reads
// the item and sends it later, on the user-interface thread.
#include "Core/CApplicationDataBridge.h"

namespace tml {

class CPluginControl;

class CPluginControlDefPresetBridge : public CApplicationDataBridge<CPluginControl> {
public:
    using CApplicationDataBridge<CPluginControl>::CApplicationDataBridge;
    // Detached from its store first, so that no notification reaches it afterwards.
    ~CPluginControlDefPresetBridge() override;

    void onBridgeNotify(const CBridgeNotification* notification) override;
};

} // namespace tml
