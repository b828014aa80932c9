#pragma once
// The quick preset selector (class tag "ui:quick-preset-selector"): a button that shows the name of
// a registry's current preset (its UI parameter ".ui-param-title") and switches presets with a
// single gesture: a press opens a popup list of the selector's items (its CDynList face); the
// wheel and the extra mouse buttons move one preset on or back. It offers the first
// bank of two stored preset lists, 'alst' items of the per-user store: "store-name" (list
// "preset-list": the product's presets, from the item's embedded default until the user has a
// file) and "store-name-user" (list "preset-list-user": the user's, written by the preset
// manager). When both hold presets an empty line separates them. A chosen preset goes to the audio
// side whole ("activate-preset"); the title then follows the registry's name parameter.
//
// Attributes: "interface-client", "is-global-data" (init); "param-registry", "store-name",
// "store-name-user" (initChilds); "forced-title" and "forced-title-filter" (the title shows
// forced-title while the parameter's text matches the wildcard filter, or always without the
// parameter). Events: the button's, "popup-result" and "shared-banks-update".
//
// User-interface thread only, except the list bridges' notifications (see CSharedBanksListBridge).
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/CDynList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CQuickPresetSelectorListBridge.h"

#include <cstdint>

namespace tml {

class CApplicationData;
class CUIParam;
template <typename T> class CClassBinder;

class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
    TML_OBJECT_CLASS(CQuickPresetSelector)

public:
    CQuickPresetSelector() = default;
    ~CQuickPresetSelector() override = default;

    // The button's description, then "forced-title", "forced-title-filter" and
    // "shared-banks-update".
    static void describe(CClassBinder<CQuickPresetSelector>& binder);

    // The button's init; then the interface-client reference (a missing client reported), missing
    // named parameters allowed, ".ui-param-title" declared as required, and "is-global-data".
    [[nodiscard]] CErrorList* init() override;
    // The view's initChilds; then registers with "param-registry" (when the client resolves),
    // attaches the two bridges and reads both lists afresh (errors logged).
    [[nodiscard]] CErrorList* initChilds() override;
    // Detaches both bridges and unregisters; then CObject's deinit.
    [[nodiscard]] CErrorList* deinit() override;

    // The view's popup result (commands, target, closing the popup); then activates the preset that
    // "selected-list" and "selected-index" name. "No 'title' parameter." without the title
    // parameter; an index outside the first bank, an empty list or no registry send nothing.
    [[nodiscard]] CErrorList* onPopupResult(CAttrMap* arguments) override;
    // Steps through the stored and the user presets (no separator) from the one whose name the
    // title shows, wrapping at both ends, and runs "popup-result" for the preset reached.
    [[nodiscard]] CErrorList* selectNextItem(int32_t step, bool combineChanges) override;
    // The button's update; then the title when it is the title parameter that changed.
    [[nodiscard]] CErrorList* updateNamedParamState(const CUIParamUpdate& update) override;

    [[nodiscard]] virtual CErrorList* onSharedBanksUpdate();
    [[nodiscard]] virtual CErrorList* attrForcedTitle(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrForcedTitleFilter(CAttrValue* value);

    // ---- The item list (list 0) -------------------------------------------------------------

    // The stored names, then (with user presets) an empty separator and the user names.
    void getListItems(int32_t listId, COwnedArray<CString>& items) override;
    // "selected-list" and "selected-index" of an item (the separator gives "preset-list-user", -1).
    [[nodiscard]] CErrorList* getItemArgs(int32_t listId, int32_t index, CAttrMap& arguments) override;

    // The registry listener's reports: nothing to do (the subscription only names the selector).
    void onListen() override;

    // Reads a stored list: its banks replaced, its names rebuilt from the first bank read (none:
    // no names) and "dynamic-list-updated" sent, also when the data breaks off, whose error is then
    // returned. An empty item name or an item without data changes nothing.
    [[nodiscard]] CErrorList* loadList(const CString& itemName, bool userList, bool reread);
    // The title: the title parameter's text, or "forced-title" when that text matches
    // "forced-title-filter" or there is no title parameter.
    [[nodiscard]] CErrorList* updateTitle();
    // The title parameter when the handler is named, active and has it; else null.
    CUIParam* titleParam();

    int32_t registryListenerId = -1;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isGlobalData = false;
    COwnedArray<CString> presetListNames;
    COwnedArray<CString> presetListUserNames;
    COwnedArray<CAudioPresetBank> presetListBanks;
    COwnedArray<CAudioPresetBank> presetListUserBanks;
    CQuickPresetSelectorListBridge presetListBridge{this};
    CQuickPresetSelectorListBridge presetListUserBridge{this};
    int32_t titleParamId = -1;
    // The stepping position last reached; -1 before the first step.
    int32_t currentIndex = -1;

private:
    CApplicationData& store() const;
};

} // namespace tml
