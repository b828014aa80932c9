#pragma once
// The preset lists (class tag "ui:dynlist-presets"): the plug-in's presets offered to the editor as
// dynamic lists, the session bank and the factory bank from the audio side's parameter registry,
// which it listens to as a registry listener through the interface client, and the user's banks
// from a data item of the application data store, whose rewrites its list bridge reports.
//
// Attributes read by init: "interface-client" (the CAudioInterfaceClient, reported when missing)
// and the flags "is-check-routing-compatibility", "is-global-data", "is-mid-side", "is-sidechain"
// and "is-show-banks". Events handled: "activate-preset" ("list-id", "index") and
// "shared-banks-update". The object can be deleted through any of its faces.
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListPresetsListBridge.h"

#include <cstdint>

namespace tml {

template <typename T> class CClassBinder;

class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
    TML_OBJECT_CLASS(CDynListPresets)

public:
    TML_POOL_OBJECT

    CDynListPresets() = default;
    // Releases, in this order: the list bridge (detached from its store), the user banks, the
    // factory preset names, the registry name, the interface-client reference, the session preset
    // names; then the item cache and the object.
    ~CDynListPresets() override = default;

    // Binds "activate-preset" and "shared-banks-update".
    static void describe(CClassBinder<CDynListPresets>& binder);

    // CObject's init; then binds the interface-client reference to "interface-client", reporting a
    // missing client, and reads the five flags.
    [[nodiscard]] CErrorList* init() override;
    // "activate-preset" and "shared-banks-update": succeed without doing anything for now.
    [[nodiscard]] virtual CErrorList* onActivatePreset(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onSharedBanksUpdate();

    // Lists nothing for now: the banks are not listed yet.
    void getListItems(int32_t listId, COwnedArray<CString>& items) override;

    // The registry listener's announcement; nothing to do.
    void onListen() override;

    // The id listenRegistry gave out; -1 while the registry is not listened to.
    int32_t registryListenerId = -1;
    // The session bank's current program; -1 until the registry tells it.
    int32_t currentProgram = -1;
    // The names of the session bank's presets (the registry's programs).
    COwnedArray<CString> sessionPresetNames;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    bool isShowBanks = false;
    // The text the registry sends with its state.
    CString registryName;
    COwnedArray<CString> factoryPresetNames;
    // The user's banks read from the data store, in stored order.
    COwnedArray<CAudioPresetBank> userBanks;
    // Attached to the data item of the user's banks while the list follows it.
    CDynListPresetsListBridge listBridge{this};
};

} // namespace tml
