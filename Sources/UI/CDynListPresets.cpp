/*
 * Gathers presets from two sources and serves them as numbered lists. Registry updates fill the
 * session and factory names through onUpdateRegistry, and stored data fills the user banks through
 * loadUserBanks; both end in notifyListUpdated, which drops the cached records and makes views
 * list again. getListItems turns that state into texts, and onActivatePreset maps a list id and
 * index back to a preset. The two must number lists and items alike, or a click activates a
 * different preset from the one shown.
 */
#include "UI/CDynListPresets.h"

#include "Audio/CAudioParamRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/ObjectClass.h"
#include "UI/CPresetSourceLink.h"
#include "UI/CTextWrapper.h"

namespace tml {

namespace {

// The lists with the bank list shown.
constexpr int32_t kBankList = 0;
constexpr int32_t kSessionList = 1;
constexpr int32_t kFactoryList = 2;
// User bank k is list k + 3, an offset used both when listing and when activating.
constexpr int32_t kFirstUserList = 3;

// The part of a stored preset name after its registry id (the whole name without one), as a new
// string.
CString* presetItemText(const CString& storedName) {
    CString registryId;
    auto* ownName = new CString();
    CAudioParamRegistry::splitPresetName(storedName, registryId, *ownName);
    return ownName;
}

// The copies are independent of the caller's strings. A null name becomes an empty text instead of
// being skipped, so later names keep their index, which is the program number sent on activation.
void copyNames(const CArray<CString*>& from, COwnedArray<CString>& to) {
    to.clear();
    for (const CString* name : from) to.add(name ? new CString(*name) : new CString());
}

} // namespace

void CDynListPresets::describe(CClassBinder<CDynListPresets>& binder) {
    TML_BIND_EVENT_ARGS(binder, "activate-preset", onActivatePreset);
    TML_BIND_EVENT(binder, "shared-banks-update", onSharedBanksUpdate);
}

CErrorList* CDynListPresets::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.setReportMissing(true);
    isCheckRoutingCompatibility = getAttrBool(CString("is-check-routing-compatibility"));
    isGlobalData = getAttrBool(CString("is-global-data"));
    isMidSide = getAttrBool(CString("is-mid-side"));
    isSidechain = getAttrBool(CString("is-sidechain"));
    isShowBanks = getAttrBool(CString("is-show-banks"));
    return nullptr;
}

CErrorList* CDynListPresets::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    // The bridge is attached before the first read, so a rewrite that follows the read is reported
    // and leads to another load. A load error is logged here and does not fail the object's start.
    CPresetSourceLink::connect(*this, interfaceClient, this, registryListenerId, listBridge, isGlobalData);
    if (CErrorList* error = loadUserBanks(true)) CErrorList::logAndDelete(error);
    return nullptr;
}

CErrorList* CDynListPresets::deinit() {
    // Disconnecting comes first because an error from the base deinit returns early, and the
    // connections would then remain.
    CPresetSourceLink::disconnect(interfaceClient, registryListenerId, listBridge);
    TML_CHECK_OWNER(CObject::deinit(), fullName());
    return nullptr;
}

CErrorList* CDynListPresets::loadUserBanks(bool refresh) {
    const CString& storeName = getAttrString(CString("store-name"));
    if (storeName.isEmpty()) return nullptr;
    CApplicationData& store = CPresetSourceLink::store(isGlobalData);
    CMemoryBlock data;
    store.readData(storeName, data, CApplicationData::kTypePresetList, refresh);
    if (data.size() == 0) return nullptr;

    // Read into a list of their own, so that a damaged item leaves the banks shown before.
    COwnedArray<CAudioPresetBank> banks;
    // Two readers run over the same bytes. The first takes only the leading count; the second
    // starts at the front again, so loadList gets the data with the count still in it. A count of
    // zero or less skips loadList and leaves banks empty, which then empties userBanks.
    CMemoryReader counter(data.data(), data.size());
    int32_t count = 0;
    TML_CHECK_OWNER(counter.readInt(count), fullName());
    if (count > 0) {
        CMemoryReader reader(data.data(), data.size());
        TML_CHECK_OWNER(CAudioPresetBank::loadList(reader, banks), fullName());
    }
    userBanks.clear();
    // Ownership moves bank by bank. Going from the last to the first and inserting at 0 keeps the
    // stored order: A, B, C arrive as C, then B C, then A B C.
    for (int32_t i = banks.count() - 1; i >= 0; --i) userBanks.insert(0, banks.detach(i));
    // Sent only once userBanks is complete, since listeners may list the banks again in response.
    TML_CHECK_OWNER(notifyListUpdated(), fullName());
    return nullptr;
}

CErrorList* CDynListPresets::onSharedBanksUpdate() {
    if (CErrorList* error = loadUserBanks(false)) CErrorList::logAndDelete(error);
    return nullptr;
}

CErrorList* CDynListPresets::onActivatePreset(CAttrMap* arguments) {
    if (registryListenerId == -1 || !arguments) return nullptr;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client) return nullptr;
    const int32_t listId = arguments->getInt(CString("list-id"));
    const int32_t index = arguments->getInt(CString("index"));
    // Stays -1 for an id that names no user bank, such as the bank list itself, and the range
    // check below then rejects it.
    int32_t bank = -1;
    if (isShowBanks) {
        if (listId == kSessionList) {
            client->setCurrentProgram(registryListenerId, index);
            return nullptr;
        }
        if (listId == kFactoryList) {
            client->activateFactoryPreset(registryListenerId, index);
            return nullptr;
        }
        // List 3 gives bank 0 and list 5 gives bank 2.
        if (listId >= kFirstUserList) bank = listId - kFirstUserList;
    } else {
        // Without the bank list there is just the first user bank, so the list id is not
        // consulted.
        bank = 0;
    }
    if (bank < 0 || bank >= userBanks.count()) return nullptr;
    const CAudioPresetBank* chosen = userBanks[bank];
    if (index < 0 || index >= chosen->count()) return nullptr;
    client->activatePreset(registryListenerId, *chosen->preset(index), -1);
    return nullptr;
}

int32_t CDynListPresets::getSelectedIndex(int32_t listId) {
    return isShowBanks && listId == kSessionList ? currentProgram : -1;
}

int32_t CDynListPresets::getSubList(int32_t listId, int32_t index) {
    if (listId == kRootList) return 0;
    // Follows the order in which getListItems appends the banks: item 0 opens the session list 1,
    // item 1 the factory list 2, and item 2, the first user bank, list 3.
    if (isShowBanks && listId == kBankList) return index + 1;
    return -1;
}

void CDynListPresets::getListItems(int32_t listId, COwnedArray<CString>& items) {
    int32_t bank = -1;
    if (!isShowBanks) {
        if (listId != 0) return;
        bank = 0;
    } else if (listId == kBankList) {
        // These two fixed entries must stay first and in this order, because getSubList derives
        // the list id from the item's position.
        items.add(CString("Session Bank"));
        items.add(CString("Factory ROM"));
        // Names are shown as typed, whatever brackets they hold.
        for (const CAudioPresetBank* userBank : userBanks) items.add(CTextWrapper::plainText(userBank->name));
        return;
    } else if (listId < kFirstUserList) {
        // The session list also answers for negative ids.
        if (registryListenerId == -1) return;
        const COwnedArray<CString>& names = listId == kFactoryList ? factoryPresetNames : sessionPresetNames;
        for (const CString* name : names) {
            // This intermediate string belongs to the loop and is deleted after use; the array
            // keeps what plainText returns.
            CString* text = presetItemText(*name);
            items.add(CTextWrapper::plainText(*text));
            delete text;
        }
        return;
    } else {
        bank = listId - kFirstUserList;
        if (bank >= userBanks.count()) {
            CString* text = new CString("Invalid list identifier ");
            text->append(CString::fromInt(listId));
            items.add(text);
            // The text is already in the array, so its index is count() - 1.
            recordItem(listId, items.count() - 1).isUnavailable = true;
            return;
        }
    }
    // Reached with too few banks only when the bank list is hidden and no user bank is loaded; the
    // list is then empty.
    if (bank >= userBanks.count()) return;
    for (const CAudioPreset* preset : userBanks[bank]->presets) {
        CString* text = presetItemText(preset->name);
        // Incompatible presets stay in the list, so the indices still match the bank's presets
        // when one is activated. The "(n/a) " prefix is only for display; isItemUnavailable reads
        // the recorded flag.
        if (isCheckRoutingCompatibility && !preset->isCompatible(isMidSide, isSidechain)) {
            auto* marked = new CString("(n/a) ");
            marked->append(*text);
            delete text;
            text = marked;
            // Recorded before the text is added, so count() is already the index the item will
            // get.
            recordItem(listId, items.count()).isUnavailable = true;
        }
        items.add(CTextWrapper::plainText(*text));
        delete text;
    }
}

void CDynListPresets::onListen() {}

void CDynListPresets::onUpdateRegistry(bool isFactoryBank, const CString&,
                                       const CArray<CString*>& presetNames, int32_t currentIndex) {
    if (isFactoryBank) {
        copyNames(presetNames, factoryPresetNames);
    } else {
        copyNames(presetNames, sessionPresetNames);
        // Only a session update carries the current program over. It is set before the notice
        // below, so a listener that asks getSelectedIndex gets the value belonging to the new
        // names.
        currentProgram = currentIndex;
    }
    if (CErrorList* error = notifyListUpdated()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

} // namespace tml
