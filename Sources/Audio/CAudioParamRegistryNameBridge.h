#pragma once
// The registry's ear on its preset-name parameter: attached to the collector's bridge base under
// that parameter, it hears every change of it and renames the registry's current program to the
// registry id, ":" and the parameter's new text (group 0 only). Changes the registry made itself
// (origin the registry) do not come back.
#include "Core/COwnedBridge.h"

namespace tml {

class CAudioParamRegistry;

class CAudioParamRegistryNameBridge : public COwnedBridge<CAudioParamRegistry> {
public:
    explicit CAudioParamRegistryNameBridge(CAudioParamRegistry* owner) : COwnedBridge(owner) {}
    ~CAudioParamRegistryNameBridge() override { detach(); }

    // The CAudioParamBroadcast of a change of the preset-name parameter. Acts only on the control
    // side (the thread holds the instance's control lock), so that the registry lock is never taken
    // by a change of the audio side.
    void onBridgeNotify(const CBridgeNotification* notification) override;
};

} // namespace tml
