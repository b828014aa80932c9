/*
 * Picks a store, and ties an owner to its registry and stored item or releases it from them. No
 * state is kept here: the caller's client, id and bridge are changed in place, so disconnect needs
 * the same ones that connect was given.
 */
#include "UI/CPresetSourceLink.h"

#include "Core/CApplicationData.h"
#include "Core/CBridge.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CObject.h"

namespace tml {

CApplicationData& CPresetSourceLink::store(bool globalData) {
    return globalData ? static_cast<CApplicationData&>(CGlobalData::instance())
                      : static_cast<CApplicationData&>(CLocalData::instance());
}

void CPresetSourceLink::connect(CObject& owner, CTarget<CAudioInterfaceClient*>& client,
                                CParamInterfaceRegistryListener* listener, int32_t& registryListenerId,
                                CBridge& bridge, bool globalData) {
    const CString& registry = owner.getAttrString(CString("param-registry"));
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* resolved = client.resolve())
            resolved->listenRegistry(registry, listener, registryListenerId);
    const CString& storeName = owner.getAttrString(CString("store-name"));
    // Independent of the registry step above: an owner with no registry or client still follows
    // its store item.
    if (!storeName.isEmpty()) bridge.attach(&store(globalData), CApplicationData::itemKeySource(storeName));
}

void CPresetSourceLink::disconnect(CTarget<CAudioInterfaceClient*>& client, int32_t& registryListenerId,
                                   CBridge& bridge) {
    bridge.detach();
    if (registryListenerId != -1) {
        if (CAudioInterfaceClient* resolved = client.resolve())
            resolved->unlistenRegistry(registryListenerId);
        // Cleared even if the client no longer resolves, so a repeated disconnect does not
        // unlisten a stale id.
        registryListenerId = -1;
    }
}

} // namespace tml
