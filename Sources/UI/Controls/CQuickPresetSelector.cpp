/*
 * Turns two stored preset lists into one choice for a button and sends the chosen preset to the
 * audio side. loadList fills a bank array and a name array for each list, and names and presets
 * share an index within the first bank. The popup path (getListItems, getItemArgs) and the
 * stepping path (selectNextItem) both reduce a choice to a list name plus an index, which
 * onPopupResult resolves and passes to the audio client. The title is not set by the choice
 * itself: it follows the title parameter through updateNamedParamState. The store is picked by a
 * flag read in init, so init must run before initChilds.
 */
#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/CAudioParamRegistry.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/ObjectClass.h"
#include "UI/CParamBridge.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"

namespace tml {

namespace quickpresetselector {

// These names travel in "selected-list". onPopupResult compares against the user name alone, so
// any other value, or a missing one, selects the stored list.
const char* const kPresetList = "preset-list";
const char* const kPresetListUser = "preset-list-user";

} // namespace quickpresetselector

void CQuickPresetSelector::describe(CClassBinder<CQuickPresetSelector>& binder) {
    TML_BIND_ATTR(binder, "forced-title", attrForcedTitle);
    TML_BIND_ATTR(binder, "forced-title-filter", attrForcedTitleFilter);
    TML_BIND_EVENT(binder, "shared-banks-update", onSharedBanksUpdate);
}

CErrorList* CQuickPresetSelector::init() {
    TML_CHECK_OWNER(CButton::init(), fullName());
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.setReportMissing(true);
    // The button's activity parameter is optional here.
    missingAllowed = true;
    titleParamId = registerUIParamName(CString(".ui-param-title"), true);
    isGlobalData = getAttrBool(CString("is-global-data"));
    return nullptr;
}

CErrorList* CQuickPresetSelector::initChilds() {
    TML_CHECK_OWNER(CButton::initChilds(), fullName());
    // Without a client the reference has logged what it missed; the selector stays unregistered.
    const CString& registry = getAttrString(CString("param-registry"));
    // registryListenerId stays -1 when no registry is named or the client does not resolve.
    // onPopupResult then sends nothing, while the lists below are still loaded and shown.
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->listenRegistry(registry, this, registryListenerId);
    const CString storeName = getAttrString(CString("store-name"));
    const CString userStoreName = getAttrString(CString("store-name-user"));
    // Attached before the lists are read, so that a rewrite falling between the two steps is still
    // reported.
    if (!storeName.isEmpty()) presetListBridge.attachItem(&store(), storeName);
    if (!userStoreName.isEmpty()) presetListUserBridge.attachItem(&store(), userStoreName);
    // A list that cannot be read is logged and does not stop the other list or the creation of the
    // button.
    if (CErrorList* error = loadList(storeName, false, true)) CErrorList::logAndDelete(error);
    if (CErrorList* error = loadList(userStoreName, true, true)) CErrorList::logAndDelete(error);
    return nullptr;
}

CErrorList* CQuickPresetSelector::deinit() {
    // The bridges go first, so that no rewrite of an item posts an event to a selector that is
    // being taken down.
    presetListBridge.detach();
    presetListUserBridge.detach();
    if (registryListenerId != -1) {
        if (CAudioInterfaceClient* client = interfaceClient.resolve())
            client->unlistenRegistry(registryListenerId);
        // Reset so that a repeated deinit does not unregister twice and onPopupResult sends
        // nothing afterwards.
        registryListenerId = -1;
    }
    TML_CHECK_OWNER(CButton::deinit(), fullName());
    return nullptr;
}

// Both the bridges and loadList go through here, so the item that is watched is the item that is
// read.
CApplicationData& CQuickPresetSelector::store() const {
    return isGlobalData ? static_cast<CApplicationData&>(CGlobalData::instance())
                        : static_cast<CApplicationData&>(CLocalData::instance());
}

void CQuickPresetSelector::onListen() {}

// ---- Lists ------------------------------------------------------------------------------------

CErrorList* CQuickPresetSelector::loadList(const CString& itemName, bool userList, bool reread) {
    if (itemName.isEmpty()) return nullptr;
    CMemoryBlock data;
    store().readData(itemName, data, CApplicationData::kTypePresetList, reread);
    // The old banks and names are still intact here; they are dropped once there is data to
    // replace them.
    if (data.size() == 0) return nullptr;
    COwnedArray<CAudioPresetBank>& banks = userList ? presetListUserBanks : presetListBanks;
    COwnedArray<CString>& names = userList ? presetListUserNames : presetListNames;
    banks.clear();
    CMemoryReader reader(data.data(), data.size());
    int32_t count = 0;
    // The data is a count followed by that many banks. Reading stops at the first bank that fails,
    // and a count of zero or less leaves the list empty.
    CErrorList* failure = reader.readInt(count);
    for (int32_t i = 0; i < count && !failure; ++i) failure = banks.addNew()->load(reader);
    // The names always follow the banks just read, so that a shown name activates its own preset.
    names.clear();
    // Later banks are kept in the array but offer no items. The registry id that splitPresetName
    // separates from the name is not used here.
    if (!banks.isEmpty()) {
        for (const CAudioPreset* preset : banks[0]->presets) {
            CString registryId;
            CString* name = names.addNew();
            CAudioParamRegistry::splitPresetName(preset->name, registryId, *name);
        }
    }
    CErrorList* notified = notifyEvent(CString("dynamic-list-updated"), false);
    // The list has already changed, so listeners were told before the error is returned. One error
    // can be returned, so one from the notification is logged instead.
    if (failure) {
        CErrorList::logAndDelete(notified);
        return TML_PASS(failure, fullName());
    }
    TML_CHECK_OWNER(notified, fullName());
    return nullptr;
}

void CQuickPresetSelector::getListItems(int32_t listId, COwnedArray<CString>& items) {
    if (listId != 0) return;
    // Names are shown as typed, whatever brackets they hold; the empty item between is a gap.
    for (const CString* name : presetListNames) items.add(CTextWrapper::plainText(*name));
    // The gap is added even when there are no stored names, because getItemArgs counts one item
    // for it whenever it leaves the stored range.
    if (presetListUserNames.isEmpty()) return;
    items.addNew();
    for (const CString* name : presetListUserNames) items.add(CTextWrapper::plainText(*name));
}

CErrorList* CQuickPresetSelector::getItemArgs(int32_t listId, int32_t index, CAttrMap& arguments) {
    arguments.clear();
    if (listId != 0 || index < 0) return nullptr;
    const int32_t stored = presetListNames.count();
    if (index < stored) {
        arguments.setFromText("selected-list", CString(quickpresetselector::kPresetList));
        arguments.setInt("selected-index", index);
    } else {
        arguments.setFromText("selected-list", CString(quickpresetselector::kPresetListUser));
        // One is taken off for the gap. With 3 stored names, item 3 is the gap and gives -1, which
        // onPopupResult rejects, and item 4 gives user preset 0.
        arguments.setInt("selected-index", index - stored - 1);
    }
    return nullptr;
}

CErrorList* CQuickPresetSelector::onSharedBanksUpdate() {
    // The event does not say which item was rewritten, so both lists are loaded again, without the
    // forced reread that initChilds asks for.
    if (CErrorList* error = loadList(getAttrString(CString("store-name")), false, false))
        CErrorList::logAndDelete(error);
    if (CErrorList* error = loadList(getAttrString(CString("store-name-user")), true, false))
        CErrorList::logAndDelete(error);
    return nullptr;
}

// ---- Choosing and stepping --------------------------------------------------------------------

CUIParam* CQuickPresetSelector::titleParam() {
    // The button's own "active" is its popup state; the handler's is the parameters' activity.
    if (!namedMode || !CUIParamUpdateHandler::active) return nullptr;
    CNamedParam* entry = namedParam(titleParamId);
    return entry ? entry->param : nullptr;
}

CErrorList* CQuickPresetSelector::onPopupResult(CAttrMap* arguments) {
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    TML_CHECK_OWNER(CButton::onPopupResult(&args), fullName());
    CUIParam* title = titleParam();
    if (!title)
        return TML_ERROR(fullName(),
                         "@tmlstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    // Everything the choice needs is in the arguments, so the popup and selectNextItem share this
    // method.
    const bool user = args.getString(CString("selected-list")) == quickpresetselector::kPresetListUser;
    const COwnedArray<CAudioPresetBank>& banks = user ? presetListUserBanks : presetListBanks;
    if (registryListenerId == -1 || banks.isEmpty()) return nullptr;
    const CAttrValue* indexValue = args.findAttr(CString("selected-index"));
    int32_t index = -1;
    // The index is checked against the bank as it is now, since the list may have been reloaded
    // after the popup was filled.
    if (!indexValue || !indexValue->readInt(index) || index < 0 || index >= banks[0]->count()) return nullptr;
    const CParamBridge* bridge = title->bridge();
    const int32_t group = title->isActive() && bridge && bridge->isSingleGroup() ? -1 : title->currentGroup;
    // A client that does not resolve has been reported by the reference; nothing is activated.
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        client->activatePreset(registryListenerId, *banks[0]->preset(index), group);
    return nullptr;
}

CErrorList* CQuickPresetSelector::selectNextItem(int32_t step, bool combineChanges) {
    // Stored and user names are joined without a gap, so an index here differs from a popup index:
    // with 3 stored names the first user preset is 3 here and 4 in the popup.
    COwnedArray<CString> names;
    for (const CString* name : presetListNames) names.add(*name);
    for (const CString* name : presetListUserNames) names.add(*name);
    const int32_t count = names.count();
    CUIParam* title = titleParam();
    if (!title)
        return TML_ERROR(fullName(),
                         "@tmlstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    CString text;
    title->formatValue(0, text, 0, -1, 0);

    int32_t base = 0;
    // The last position is kept while its name is still the one shown. This matters for duplicate
    // names: in A, B, A with position 2 reached, a search would fall back to the first A and
    // stepping would never get past it.
    if (currentIndex >= 0 && currentIndex < count && *names[currentIndex] == text) {
        base = currentIndex;
    } else if (count > 0) {
        currentIndex = 0;
        // The first preset with the shown name becomes the base. If none has it, the base stays 0
        // and a step of 1 leads to index 1.
        for (int32_t i = 0; i < count; ++i)
            if (*names[i] == text) {
                base = i;
                break;
            }
    }
    int32_t next = base + step;
    // Wrapping goes to the end of the list and not by remainder: with 5 names, -1 becomes 4, and
    // both 5 and 6 become 0.
    if (next < 0) next = count - 1;
    currentIndex = next < count ? next : 0;

    const int32_t stored = presetListNames.count();
    CAttrMap arguments;
    arguments.setInt("index", currentIndex);
    arguments.setInt("combine-changes", combineChanges ? 1 : 0);
    if (currentIndex < stored) {
        arguments.setFromText("selected-list", CString(quickpresetselector::kPresetList));
        arguments.setInt("selected-index", currentIndex);
    } else {
        arguments.setFromText("selected-list", CString(quickpresetselector::kPresetListUser));
        arguments.setInt("selected-index", currentIndex - stored);
    }
    // Run as an event, so a step takes the same route as a popup choice. With both lists empty
    // this still runs, and onPopupResult finds no bank and sends nothing.
    TML_CHECK_OWNER(runEvent(CString("popup-result"), arguments), fullName());
    return nullptr;
}

// ---- Title ------------------------------------------------------------------------------------

CErrorList* CQuickPresetSelector::updateTitle() {
    const CString forced = getAttrString(CString("forced-title"));
    const CString filter = getAttrString(CString("forced-title-filter"));
    CString title = forced;
    if (CUIParam* param = titleParam()) {
        // With forced title "Init" and filter "Default*", the text "Default 1" shows as "Init" and
        // "Bass" shows as itself. An empty forced title lets the text through whatever the filter
        // is.
        CString text;
        param->formatValue(0, text, 0, -1, 0);
        if (forced.isEmpty() || !text.matchWildcard(filter)) title = text;
    }
    // Taken as it is: a preset's name is never read as an attribute reference or a number.
    TML_CHECK_OWNER(setAttrText(CString("title"), title, true), fullName());
    return nullptr;
}

CErrorList* CQuickPresetSelector::updateNamedParamState(const CUIParamUpdate& update) {
    TML_CHECK_OWNER(CButton::updateNamedParamState(update), fullName());
    if (update.id == titleParamId) TML_CHECK_OWNER(updateTitle(), fullName());
    return nullptr;
}

// The value is not taken from the argument: updateTitle reads both attributes again, so a change
// of either one gives the same result.
CErrorList* CQuickPresetSelector::attrForcedTitle(CAttrValue*) {
    TML_CHECK_OWNER(updateTitle(), fullName());
    return nullptr;
}

CErrorList* CQuickPresetSelector::attrForcedTitleFilter(CAttrValue*) {
    TML_CHECK_OWNER(updateTitle(), fullName());
    return nullptr;
}

} // namespace tml
