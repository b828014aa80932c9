#pragma once
// What a preset window and a preset list share to follow the presets they show: the audio side's
// parameter registry whose preset names they list (listened to through the interface client) and
// the per-user store's item that holds the user's banks (followed through a bridge that is told of
// every write). Each owner keeps its own client reference, listener id and bridge; these functions
// connect and disconnect them the same way for every owner.
//
// User-interface thread only.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace tml {

class CApplicationData;
class CBridge;
class CObject;

class CPresetSourceLink {
public:
    // The per-user store of the user's banks: CGlobalData with globalData, else CLocalData.
    static CApplicationData& store(bool globalData);

    // Listens to the registry the owner's "param-registry" names, when it names one and the client
    // resolves (without a client the reference has reported what it missed and the owner stays
    // unlistened), keeping the listener's id in registryListenerId; then attaches the bridge to the
    // item the owner's "store-name" names, when it names one.
    static void connect(CObject& owner, CTarget<CAudioInterfaceClient*>& client,
                        CParamInterfaceRegistryListener* listener, int32_t& registryListenerId,
                        CBridge& bridge, bool globalData);

    // Detaches the bridge, then stops listening to the registry (when the client still resolves)
    // and sets registryListenerId back to -1.
    static void disconnect(CTarget<CAudioInterfaceClient*>& client, int32_t& registryListenerId,
                           CBridge& bridge);
};

} // namespace tml
