/*
 * Turns a store notification into an event with empty arguments; the notification itself is
 * ignored because the owner rereads the item.
 */
#include "UI/CPluginControlDefPresetBridge.h"

#include "UI/CPluginControl.h"

namespace tml {

CPluginControlDefPresetBridge::~CPluginControlDefPresetBridge() {
    detach();
}

void CPluginControlDefPresetBridge::onBridgeNotify(const CBridgeNotification*) {
    CAttrMap arguments;
    owner()->runEventBridged(CString(), CString("default-preset-update"), arguments);
}

} // namespace tml
