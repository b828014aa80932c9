#include "Audio/CAudioParamRegistryNameBridge.h"

#include "Audio/CAudioParamRegistry.h"

namespace tml {

void CAudioParamRegistryNameBridge::onBridgeNotify(const CBridgeNotification* notification) {
    if (CAudioParamRegistry* registry = owner()) registry->onPresetNameChanged(notification);
}

void CAudioParamRegistryNameBridge::automateParam(int32_t, double) {
    if (CAudioParamRegistry* registry = owner()) registry->renameFromPresetNameParam();
}

} // namespace tml
