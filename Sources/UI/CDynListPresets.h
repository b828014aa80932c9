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
    // Release order: list bridge (detached from its store first), user banks, factory preset
    // names, registry name, interface-client reference, session preset names; then the item cache
    // and the object.
    ~CDynListPresets() override = default;

    // Binds "activate-preset" and "shared-banks-update".
    static void describe(CClassBinder<CDynListPresets>& binder);

    // CObject's init; then binds the interface-client reference to "interface-client", reporting a
    // missing client, and reads the five flags.
    [[nodiscard]] CErrorList* init() override;
    // CObject's initChilds; then listens to the registry named by "param-registry" (when the
    // interface client resolves), attaches the list bridge to the item "store-name" of the chosen
    // store and loads the user banks afresh; a loading error is logged.
    [[nodiscard]] CErrorList* initChilds() override;
    // Detaches the list bridge and stops listening to the registry, then CObject's deinit.
    [[nodiscard]] CErrorList* deinit() override;
    // "activate-preset" ("list-id", "index"): the chosen item's preset is activated on the audio
    // side (the session program, a factory preset or a user bank's preset); an item that names no
    // preset, or a list not listening to a registry, does nothing. Always succeeds.
    [[nodiscard]] virtual CErrorList* onActivatePreset(CAttrMap* arguments);
    // "shared-banks-update": the user banks read again from the store's copy; errors are logged.
    [[nodiscard]] virtual CErrorList* onSharedBanksUpdate();

    // Reads the user banks of the item "store-name" (afresh from the disk with refresh). An item
    // without data changes nothing; a readable item replaces the banks and sends the change notice;
    // an item that does not read (a count or a bank cut short or damaged) keeps the banks loaded
    // before and is returned as the error.
    [[nodiscard]] CErrorList* loadUserBanks(bool refresh);

    // With the bank list: the current program in list 1; -1 otherwise.
    int32_t getSelectedIndex(int32_t listId) override;
    // The root opens list 0; with the bank list, item i of list 0 opens list i + 1.
    int32_t getSubList(int32_t listId, int32_t index) override;
    // With the bank list: list 0 the banks ("Session Bank", "Factory ROM", the user banks), 1 (and
    // any negative id) the session presets, 2 the factory presets, k >= 3 user bank k - 3, and a
    // list past the user banks one unavailable item "Invalid list identifier k". Without it: list
    // 0 the first user bank. Names are shown without their registry id.
    void getListItems(int32_t listId, COwnedArray<CString>& items) override;

    // The registry listener's announcement; nothing to do.
    void onListen() override;
    // A registry update: the factory or the session names (with the current program) are copied
    // and the change notice is sent (its error logged).
    void onUpdateRegistry(bool isFactoryBank, const CString& registryId, const CArray<CString*>& presetNames,
                          int32_t currentIndex) override;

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
