/*
 * Passes the preset-name parameter's notifications to the owning registry, while there is an
 * owner.
 */
#include "Audio/CAudioParamRegistryNameBridge.h"

#include "Audio/CAudioParamRegistry.h"

namespace tml {

void CAudioParamRegistryNameBridge::onBridgeNotify(const CBridgeNotification* notification) {
    if (CAudioParamRegistry* registry = owner()) registry->onPresetNameChanged(notification);
}

} // namespace tml
