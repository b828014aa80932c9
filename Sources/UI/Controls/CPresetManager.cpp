/*
 * Keeps a bank list, a preset list and their buttons in step with the audio side's presets and
 * with the user banks in the store. initChilds finds the views, connects to the registry and loads
 * the banks. Session and factory presets are fetched by request: a tag is filed in
 * pendingRequests, and the answer in onPresetData or onBankData looks up what it was for. User
 * banks live in userBanks and are written by storeUserBanks. Changes on either side lead to
 * onPresetUpdate, which rebuilds both lists and the button states from the current selection.
 */
#include "UI/Controls/CPresetManager.h"

#include "Audio/CAudioParamRegistry.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/ObjectClass.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CPresetSourceLink.h"
#include "UI/CStoredItems.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/RenderClock.h"

namespace tml {

namespace presetmanager {

// The shown text of a stored preset name: the part after the registry id and its colon.
CString* namePart(const CString& storedName) {
    // The registry id is split off and dropped. The caller owns the returned string and has to
    // delete it.
    CString registryId;
    auto* ownName = new CString();
    CAudioParamRegistry::splitPresetName(storedName, registryId, *ownName);
    return ownName;
}

void copyNames(const CArray<CString*>& from, COwnedArray<CString>& to) {
    // A null name becomes an empty string instead of being left out, so row numbers still match
    // the registry's indexes and readers of the copied list can dereference each entry.
    to.clear();
    for (const CString* name : from) to.add(name ? new CString(*name) : new CString());
}

CErrorList* setButtonDisabled(CView* button, bool disabled) {
    // A button the layout does not have is null here and counts as success.
    return button ? button->setDisabled(disabled) : nullptr;
}

} // namespace presetmanager

void CPresetManager::describe(CClassBinder<CPresetManager>& binder) {
    // These names are also the targets of the listenObject calls in init and initChilds, so a name
    // changed here has to change there too.
    TML_BIND_EVENT(binder, "preset-set-default", onPresetSetDefault);
    TML_BIND_EVENT(binder, "preset-update", onPresetUpdate);
    TML_BIND_EVENT(binder, "shared-banks-update", onSharedBanksUpdate);
    TML_BIND_EVENT_ARGS(binder, "bank-add", onBankAdd);
    TML_BIND_EVENT(binder, "bank-can-rename", onBankCanRename);
    TML_BIND_EVENT(binder, "bank-rename", onBankRename);
    TML_BIND_EVENT(binder, "bank-delete", onBankDelete);
    TML_BIND_EVENT(binder, "bank-load", onBankLoad);
    TML_BIND_EVENT(binder, "bank-save", onBankSave);
    TML_BIND_EVENT_ARGS(binder, "perform-bank-load", onPerformBankLoad);
    TML_BIND_EVENT_ARGS(binder, "perform-bank-save", onPerformBankSave);
    TML_BIND_EVENT(binder, "preset-activate", onPresetActivate);
    TML_BIND_EVENT_ARGS(binder, "preset-add", onPresetAdd);
    TML_BIND_EVENT(binder, "preset-replace", onPresetReplace);
    TML_BIND_EVENT(binder, "preset-can-rename", onPresetCanRename);
    TML_BIND_EVENT(binder, "preset-rename", onPresetRename);
    TML_BIND_EVENT(binder, "preset-delete", onPresetDelete);
    TML_BIND_EVENT(binder, "preset-load", onPresetLoad);
    TML_BIND_EVENT(binder, "preset-save", onPresetSave);
    TML_BIND_EVENT_ARGS(binder, "perform-preset-load", onPerformPresetLoad);
    TML_BIND_EVENT_ARGS(binder, "perform-preset-save", onPerformPresetSave);
}

CErrorList* CPresetManager::init() {
    TML_CHECK_OWNER(CWinDrag::init(), fullName());
    // Used by listBankPresets, which marks presets that do not fit the window's mid-side and
    // sidechain setting.
    checkRoutingCompatibility = getAttrBool(CString("is-check-routing-compatibility"));
    midSide = getAttrBool(CString("is-mid-side"));
    sidechain = getAttrBool(CString("is-sidechain"));
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.setReportMissing(true);
    TML_CHECK_OWNER(findObjectByAttr(groupSelector, CString("group-selector"), false), fullName());
    globalData = getAttrBool(CString("is-global-data"));
    // The file dialog's answers come back as events of this window's own.
    const struct {
        const char* event;
        const char* handler;
    } answers[] = {{"on-bank-load", "perform-bank-load"},
                   {"on-bank-save", "perform-bank-save"},
                   {"on-preset-load", "perform-preset-load"},
                   {"on-preset-save", "perform-preset-save"}};
    // For example, "on-bank-load" raised on this window runs "perform-bank-load", which is bound
    // to onPerformBankLoad.
    for (const auto& answer : answers)
        listenObject(fullName(), CString(answer.event), CString(answer.handler));
    return nullptr;
}

CErrorList* CPresetManager::initChilds() {
    TML_CHECK_OWNER(CWinDrag::initChilds(), fullName());
    const auto findBelow = [this](const CString& path) -> CObject* {
        // The leading dot makes the path relative to this window: "left.banks" is looked up as
        // ".left.banks".
        CString relative(".");
        relative.append(path);
        return findObject(relative);
    };
    // The bank list is optional. Without it the window works on user bank 0 alone, as
    // selectedUserBank and onPresetUpdate show.
    bankList = dynamic_cast<CTextView*>(findBelow(getAttrString(CString("bank-list-path"))));
    presetList = dynamic_cast<CTextView*>(findBelow(getAttrString(CString("preset-list-path"))));
    // The preset list is the one view the window cannot do without, so its absence stops the
    // initialisation.
    if (!presetList)
        return TML_ERROR(fullName(),
                         "@tmlstr_CPresetManager_initChilds_NoPresetList No preset list view found.");

    // A new selection in either list refreshes; a name edited in a list renames; a double click
    // on a preset activates it.
    if (bankList) {
        listenObject(bankList->fullName(), CString("selected-paragraph-changed"), CString("preset-update"));
        listenObject(bankList->fullName(), CString("paragraph-text-changed"), CString("bank-rename"));
    }
    listenObject(presetList->fullName(), CString("selected-paragraph-changed"), CString("preset-update"));
    listenObject(presetList->fullName(), CString("paragraph-text-changed"), CString("preset-rename"));
    listenObject(presetList->fullName(), CString("paragraph-dbl-clicked"), CString("preset-activate"));

    // Joins the group's path and the button's name: "tools" and "add" give ".tools.add". A button
    // that is not found, or is no view, stays null and is skipped when states are set.
    const auto findButton = [&](const char* pathAttr, const char* name) {
        CString path(".");
        path.append(getAttrString(CString(pathAttr)));
        path.append(".");
        path.append(name);
        return dynamic_cast<CView*>(findObject(path));
    };
    bankAddButton = findButton("bank-buttons-path", "add");
    bankDeleteButton = findButton("bank-buttons-path", "delete");
    bankLoadButton = findButton("bank-buttons-path", "load");
    bankSaveButton = findButton("bank-buttons-path", "save");
    presetAddButton = findButton("preset-buttons-path", "add");
    presetDeleteButton = findButton("preset-buttons-path", "delete");
    presetReplaceButton = findButton("preset-buttons-path", "replace");
    presetLoadButton = findButton("preset-buttons-path", "load");
    presetSaveButton = findButton("preset-buttons-path", "save");
    presetActivateButton = findButton("preset-buttons-path", "activate");
    presetSetDefaultButton = findButton("preset-buttons-path", "set-default");

    // Connected after the lists and buttons are found, because a registry update runs
    // onPresetUpdate, which works on them.
    CPresetSourceLink::connect(*this, interfaceClient, this, registryListenerId, listBridge, globalData);
    // Damaged banks are logged and do not keep the window from opening.
    if (CErrorList* error = loadUserBanks(true)) CErrorList::logAndDelete(TML_PASS(error, fullName()));
    // Needed even after a load: loadUserBanks returns without a refresh when there is no store
    // name or no stored data, and when the data is damaged.
    TML_CHECK_OWNER(onPresetUpdate(), fullName());
    return nullptr;
}

CErrorList* CPresetManager::deinit() {
    // The registry link is cut before the base class takes the window apart, since the registry's
    // calls work on the window's lists.
    CPresetSourceLink::disconnect(interfaceClient, registryListenerId, listBridge);
    TML_CHECK_OWNER(CWinDrag::deinit(), fullName());
    return nullptr;
}

CApplicationData& CPresetManager::store() const {
    return CPresetSourceLink::store(globalData);
}

// ---- Registry listener ----------------------------------------------------------------------------

void CPresetManager::onListen() {}

void CPresetManager::onUpdateRegistry(bool isFactoryBank, const CString& id,
                                      const CArray<CString*>& presetNames, int32_t currentIndex) {
    // Kept as the prefix for names of presets added later in storeReceivedPreset.
    registryId = id;
    if (isFactoryBank) {
        presetmanager::copyNames(presetNames, factoryPresetNames);
    } else {
        presetmanager::copyNames(presetNames, sessionPresetNames);
        // Compared before the new index is stored. An update that repeats program 3 leaves the
        // user's selection alone, while a change from 3 to 4 asks for it to move. The flag waits
        // until a refresh shows the session bank. A factory update does not touch the current
        // program.
        if (currentIndex != currentProgram) selectCurrentProgram = true;
        currentProgram = currentIndex;
    }
    if (CErrorList* error = onPresetUpdate()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

void CPresetManager::onPresetData(int32_t requestTag, CAudioPreset& preset) {
    auto* node = pendingRequests.find(requestTag);
    // An answer whose tag is not on file, for instance one already handled, is ignored.
    if (!node) return;
    // Copied out first, because erasing the node ends the life of the request it holds.
    const CPresetRequest request = node->value();
    pendingRequests.erase(node);

    // Storing in a bank takes precedence: such a request is neither written to a file nor made the
    // default.
    if (request.storeInBank) {
        storeReceivedPreset(request, preset);
        return;
    }
    CMemoryWriteBuffer buffer;
    if (CErrorList* error = preset.save(buffer)) CErrorList::logAndDelete(TML_PASS(error, fullName()));
    CMemoryBlock data;
    buffer.getData(data, true);
    if (request.savePresetToFile) {
        if (CErrorList* error = writePresetFile(request.fileName, data)) CErrorList::logAndDelete(error);
    } else if (request.setAsDefault) {
        store().writeData(CString("default-preset"), data, this, CApplicationData::kTypePreset);
    }
}

void CPresetManager::storeReceivedPreset(const CPresetRequest& request, const CAudioPreset& preset) {
    // The bank index dates from the request, and the banks may have been reloaded or reduced while
    // the answer was on its way.
    if (request.bankIndex < 0 || request.bankIndex >= userBanks.count()) return;
    CAudioPresetBank* bank = userBanks[request.bankIndex];
    const int32_t n = bank->count();
    // A replace goes to the preset chosen when it was asked for; an insert to the selection now.
    const int32_t s = request.replaceSelected ? request.presetIndex : selectedPreset();
    // With 5 presets and row 2 selected, an insert takes position 2 and moves the old preset 2 to
    // 3, a replace takes 2, and a plain add takes 5. An insert without a valid selection is also
    // added at the end.
    int32_t p = -1;
    CString name;
    if (request.insertAtSelection && s >= 0 && s < n) {
        p = s;
    } else if (request.replaceSelected) {
        if (s < 0 || s >= n) return;
        p = s;
        name = bank->preset(p)->name;
        // A replace keeps the old preset's name; an entry without one is left as it is.
        if (name.isEmpty()) return;
    } else {
        p = n;
    }
    if (!request.replaceSelected) {
        // With the registry id "comp" and the default name "New" the stored name is "comp:New";
        // the lists show the part after the colon.
        name = registryId;
        name.append(":");
        name.append(getAttrString(CString("defpresetname")));
        bank->presets.insert(p, new CAudioPreset());
    }
    // Fetched after the insert, so for an added preset this is the new empty one and not the one
    // that held the position before.
    CAudioPreset* target = bank->preset(p);
    target->copyFrom(preset);
    // Set after the copy, so that the name chosen above stands whatever the received preset was
    // called.
    target->name = name;
    // On failure storeUserBanks has rebuilt userBanks from the store, so bank and target must not
    // be used after this point.
    if (CErrorList* error = storeUserBanks()) {
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
        return;
    }
    if (presetList) selectAndReveal(presetList, p);
    // A new preset still has its default name; the next onPresetUpdate opens the edit box for it.
    if (!request.replaceSelected) renamePresetPending = true;
}

void CPresetManager::onBankData(int32_t requestTag, CAudioPresetBank& bank) {
    auto* node = pendingRequests.find(requestTag);
    if (!node) return;
    const CPresetRequest request = node->value();
    pendingRequests.erase(node);
    // Tested after the erase, so the tag is used up even when there is nothing to write.
    if (!request.saveBankToFile) return;
    CMemoryWriteBuffer buffer;
    if (CErrorList* error = bank.save(buffer)) CErrorList::logAndDelete(TML_PASS(error, fullName()));
    CMemoryBlock data;
    buffer.getData(data, true);
    if (CErrorList* error = writeBankFile(request.fileName, data)) CErrorList::logAndDelete(error);
}

// ---- Requests ---------------------------------------------------------------------------------

int32_t CPresetManager::fileRequest(const CPresetRequest& request) {
    // Answers are addressed to the listener id, so without one nothing is filed and -1 tells the
    // caller not to send.
    if (registryListenerId == -1) return -1;
    // Counted up before use, so each request has its own tag. The entry is filed before the caller
    // sends, and an answer that comes at once already finds it.
    const int32_t tag = ++lastRequestTag;
    pendingRequests.findOrInsert(tag)->value() = request;
    return tag;
}

int32_t CPresetManager::requestPreset(const CPresetRequest& request, bool factory, int32_t index,
                                      int32_t group) {
    CAudioInterfaceClient* client = interfaceClient.resolve();
    // Checked before filing, so that no entry is left waiting for a request that was not sent.
    if (!client) return -1;
    const int32_t tag = fileRequest(request);
    if (tag >= 0) client->requestPreset(registryListenerId, tag, factory, index, group);
    return tag;
}

int32_t CPresetManager::requestBank(const CPresetRequest& request, bool factory) {
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client) return -1;
    // Same order as in requestPreset: file first, then send; -1 means that nothing was sent.
    const int32_t tag = fileRequest(request);
    if (tag >= 0) client->requestBank(registryListenerId, tag, factory);
    return tag;
}

// ---- Selection --------------------------------------------------------------------------------

int32_t CPresetManager::selectedBankRow() const {
    return bankList && bankList->textWrapper ? bankList->textWrapper->selectedParagraph() : -1;
}

int32_t CPresetManager::selectedUserBank() const {
    // Without a bank list there is just the one bank, number 0. With a list, the first user row is
    // bank 0 and the next is bank 1; the session and factory rows and an empty selection give -1.
    if (!bankList) return 0;
    const int32_t row = selectedBankRow();
    return row >= kFirstUserRow ? row - kFirstUserRow : -1;
}

int32_t CPresetManager::selectedPreset() const {
    return presetList && presetList->textWrapper ? presetList->textWrapper->selectedParagraph() : -1;
}

void CPresetManager::selectAndReveal(CTextView* list, int32_t n) {
    // Callers can pass a list that is null or has no text wrapper yet; then nothing is selected.
    if (!list || !list->textWrapper) return;
    list->textWrapper->setSelectedParagraph(n);
    list->refreshHighlightCells();
    list->keepSelectionVisibleUntil = renderClock() + 1.0;
    // Queues the list's area for a new measuring pass, during which the selection is still marked
    // to be kept visible.
    if (list->viewArea) list->viewArea->store()->addToMeasureList(list->viewArea);
}

// ---- Storage ----------------------------------------------------------------------------------

CErrorList* CPresetManager::storeUserBanks() {
    const CString& storeName = getAttrString(CString("store-name"));
    // A window without a store name keeps its banks in memory only, and that counts as success.
    if (storeName.isEmpty()) return nullptr;
    CMemoryWriteBuffer buffer;
    TML_CHECK_OWNER(CAudioPresetBank::saveList(buffer, userBanks), fullName());
    CMemoryBlock data;
    buffer.getData(data, true);
    if (store().writeData(storeName, data, this, CApplicationData::kTypePresetList)) return nullptr;

    // Nothing reached the disk: the window shows the banks as they are stored, not a change that
    // is gone with the next start, and tells the user.
    CMemoryBlock previous;
    store().readData(storeName, previous, CApplicationData::kTypePresetList, false);
    // readUserBanks appends, so the unsaved banks have to go first.
    userBanks.clear();
    if (CErrorList* error = readUserBanks(previous)) CErrorList::logAndDelete(error);
    // A rename waiting for a new bank or preset is dropped, since that item went with the undone
    // change.
    renameBankPending = false;
    renamePresetPending = false;
    if (CErrorList* error = onPresetUpdate()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
    CString folder(store().userFolder());
    folder.append(storeName);
    CString text;
    CErrorList::takeText(
        TML_ERROR(fullName(),
                  "@tmlstr_CPresetManager_storeUserBanks_WriteError The change to %1 could not "
                  "be saved to '%2': it is undone, and what was saved before stays.",
                  CStoredItems::whatOf(storedItems(), storeName), folder),
        text, false);
    reportStoreProblem(text);
    // The error is returned although the user has been told, so that callers stop working with
    // pointers into the replaced banks.
    return TML_ERROR(fullName(),
                     "@tmlstr_CPresetManager_storeUserBanks_NotStored The user banks '%1' were not "
                     "stored.",
                     storeName);
}

CErrorList* CPresetManager::readUserBanks(const CMemoryBlock& data) {
    CMemoryReader reader(data.data(), data.size());
    // The data is a count followed by that many banks. If it says 3 and breaks off inside the
    // second, userBanks holds the first bank and whatever the second had loaded, and the error is
    // returned.
    int32_t count = 0;
    TML_CHECK_OWNER(reader.readInt(count), fullName());
    // Each bank is read where it will stay, so that a damaged item keeps what came before the
    // damage; a count larger than the data ends at the first bank that breaks off.
    for (int32_t i = 0; i < count; ++i) TML_CHECK_OWNER(userBanks.addNew()->load(reader), fullName());
    return nullptr;
}

const CStoredItems* CPresetManager::storedItems() const {
    return dynamic_cast<const CStoredItems*>(findObject(getAttrString(CString("stored-items"))));
}

void CPresetManager::reportStoreProblem(const CString& text) {
    const CString& storeName = getAttrString(CString("store-name"));
    CAttrMap arguments;
    const CString title = CStoredItems::titleOf(storedItems(), storeName);
    // The title is passed on only when there is one.
    if (!title.isEmpty()) arguments.setLiteralText("title", title);
    arguments.setLiteralText("title-message", text.trim());
    // This is already the path for reporting an error, so a command that fails is only logged.
    if (CErrorList* error = runCommand(CString("error-store"), &arguments))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

CErrorList* CPresetManager::loadUserBanks(bool forced) {
    const CString& storeName = getAttrString(CString("store-name"));
    if (storeName.isEmpty()) return nullptr;
    CMemoryBlock data;
    store().readData(storeName, data, CApplicationData::kTypePresetList, forced);
    // A file the store could not read at all has been moved aside by it (this read or an earlier
    // one of another list): the user learns where it is.
    CString keptAs;
    // Asked before the test for empty data, because a file that could not be read may leave
    // nothing to load and the report would be lost.
    if (store().takeDamageReport(storeName, keptAs))
        reportStoreProblem(CStoredItems::damageText(storedItems(), storeName, keptAs,
                                                    CApplicationData::Damage::kUnreadable));
    // No data leaves the banks in memory as they are.
    if (data.size() == 0) return nullptr;
    userBanks.clear();
    if (CErrorList* damage = readUserBanks(data)) {
        // The content breaks off: what could be read is shown and saved in its place, the file
        // itself is kept beside it.
        if (store().keepDamagedFile(storeName, keptAs)) {
            reportStoreProblem(CStoredItems::damageText(storedItems(), storeName, keptAs,
                                                        CApplicationData::Damage::kPartlyRead));
            if (CErrorList* error = storeUserBanks()) CErrorList::logAndDelete(error);
        }
        // Returned even after the rewrite, without a refresh of its own; initChilds logs it and
        // then refreshes.
        return damage;
    }
    TML_CHECK_OWNER(onPresetUpdate(), fullName());
    return nullptr;
}

void CPresetManager::listBankPresets(int32_t bankIndex, COwnedArray<CString>& list) const {
    // Also covers a window without user banks, where bank 0 is asked for and does not exist.
    if (bankIndex < 0 || bankIndex >= userBanks.count()) return;
    for (const CAudioPreset* preset : userBanks[bankIndex]->presets) {
        CString* own = presetmanager::namePart(preset->name);
        // An unusable preset is marked rather than left out, so that row n is still preset n in
        // the bank.
        const bool unusable = checkRoutingCompatibility && !preset->isCompatible(midSide, sidechain);
        CString shown(unusable ? "(n/a) " : "");
        shown.append(*own);
        delete own;
        // The name is shown as typed, behind the list's own marker of an unusable preset.
        CString* text = new CString(unusable ? kUnavailableMarker : "");
        // The marker stays outside plainText, which turns the rest into literal text. An unusable
        // "Warm" becomes the marker followed by the plain form of "(n/a) Warm".
        text->append(CTextWrapper::plainText(shown));
        list.add(text);
    }
}

CErrorList* CPresetManager::writePresetFile(const CString& fileName, const CMemoryBlock& data) {
    return writeBlockFile(fileName, data, CAudioPreset::kBlockId, "error-preset-save");
}

CErrorList* CPresetManager::writeBankFile(const CString& fileName, const CMemoryBlock& data) {
    return writeBlockFile(fileName, data, CAudioPresetBank::kBlockId, "error-bank-save");
}

CErrorList* CPresetManager::writeBlockFile(const CString& fileName, const CMemoryBlock& data, uint32_t id,
                                           const char* errorCommand) {
    // The file is replaced as a whole: a failure leaves the one that was there untouched.
    CMemoryWriteBuffer buffer;
    // The block id tells preset files from bank files. Compression and the file write share one
    // failure path below.
    CErrorList* failure = buffer.writeCompressedData(data, id);
    if (!failure) {
        CMemoryBlock bytes;
        buffer.getData(bytes, true);
        failure = CFileWriter::replaceFile(fileName, bytes.data(), bytes.size());
    }
    if (!failure) return nullptr;
    // The window's commands tell the user, with the file and the cause from the failure's text.
    CString reason;
    CErrorList::takeText(failure, reason, false);
    CErrorList* message = TML_ERROR(
        fullName(), "@tmlstr_CPresetManager_writeBlockFile_Error File write error. %1", reason.trim());
    CString text;
    CErrorList::takeText(message, text, false);
    CAttrMap arguments;
    arguments.setLiteralText("title-message", text.trim());
    TML_CHECK_OWNER(runCommand(CString(errorCommand), &arguments), fullName());
    // A failed write has been shown to the user by now and is not returned, so nullptr here does
    // not mean that the file was written. An error comes back only when the command itself fails.
    return nullptr;
}

// ---- Default preset ---------------------------------------------------------------------------

CErrorList* CPresetManager::onPresetSetDefault() {
    const int32_t s = selectedPreset();
    if (s < 0) return nullptr;
    int32_t bank = 0;
    if (bankList) {
        const int32_t row = selectedBankRow();
        // Session and factory presets are held on the audio side, so they are requested and
        // onPresetData writes the default when the answer arrives. User presets are at hand and
        // are written below at once.
        if (row < kFirstUserRow) {
            CPresetRequest request;
            request.setAsDefault = true;
            requestPreset(request, row == kFactoryRow, s, -1);
            return nullptr;
        }
        bank = row - kFirstUserRow;
    }
    // Covers a window without user banks and a selection beyond the bank's end.
    if (bank >= userBanks.count() || s >= userBanks[bank]->count()) return nullptr;
    CMemoryWriteBuffer buffer;
    if (CErrorList* error = userBanks[bank]->preset(s)->save(buffer))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
    CMemoryBlock data;
    buffer.getData(data, true);
    // The same store entry and type as in onPresetData, so either way replaces the earlier
    // default.
    store().writeData(CString("default-preset"), data, this, CApplicationData::kTypePreset);
    return nullptr;
}

// ---- Refresh ----------------------------------------------------------------------------------

CErrorList* CPresetManager::onSharedBanksUpdate() {
    const CString& storeName = getAttrString(CString("store-name"));
    if (storeName.isEmpty()) return nullptr;
    CMemoryBlock data;
    store().readData(storeName, data, CApplicationData::kTypePresetList, false);
    if (data.size() == 0) return nullptr;
    // The stored banks replace the ones in memory; nothing is merged.
    userBanks.clear();
    // Damage is only logged here. Keeping the damaged file and rewriting the readable part is done
    // in loadUserBanks.
    if (CErrorList* error = readUserBanks(data)) {
        CErrorList::logAndDelete(error);
        return nullptr;
    }
    if (CErrorList* error = onPresetUpdate()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
    return nullptr;
}

CErrorList* CPresetManager::onPresetUpdate() {
    // With no list to fill yet, the pending rename and selection flags stay set for a later
    // refresh.
    if (!presetList || !presetList->textWrapper) return nullptr;
    CValueList* presetValues = presetList->textSourceValueList.resolve();
    if (!presetValues) return nullptr;
    // Cleared first and set again only when the session bank is shown, so the mark of the current
    // program does not carry over to another bank's rows.
    presetList->textWrapper->setActiveParagraph(-1);

    COwnedArray<CString> texts;
    bool markCurrent = false;
    CValueList* bankValues = bankList ? bankList->textSourceValueList.resolve() : nullptr;
    if (bankValues && bankList->textWrapper) {
        COwnedArray<CString> banks;
        // The order is fixed: session, factory, then the user banks. Row tests against kFactoryRow
        // and kFirstUserRow rely on it throughout the class.
        banks.add(CString("Session Bank"));
        banks.add(CString("Factory ROM"));
        // Names are shown as typed, whatever brackets they hold.
        for (const CAudioPresetBank* bank : userBanks) banks.add(CTextWrapper::plainText(bank->name));
        TML_CHECK_OWNER(bankValues->setValues(banks), fullName());
        // The selection is brought into range for the new rows before it is read below; a bank may
        // have gone since the last refresh.
        TML_CHECK_OWNER(bankList->validateSelectedParagraph(false), fullName());
        bankList->refreshHighlightCells();
        const int32_t row = selectedBankRow();
        if (row >= kFirstUserRow) {
            listBankPresets(row - kFirstUserRow, texts);
        } else if (registryListenerId != -1) {
            // Filled by onUpdateRegistry through copyNames, so the entries are not null. Without a
            // listener the list stays empty.
            const COwnedArray<CString>& names = row == kFactoryRow ? factoryPresetNames : sessionPresetNames;
            for (const CString* name : names) {
                CString* own = presetmanager::namePart(*name);
                texts.add(CTextWrapper::plainText(*own));
                delete own;
            }
            markCurrent = row != kFactoryRow;
        }
    } else {
        listBankPresets(0, texts);
    }
    TML_CHECK_OWNER(presetValues->setValues(texts), fullName());
    TML_CHECK_OWNER(presetList->validateSelectedParagraph(false), fullName());
    if (markCurrent) {
        presetList->textWrapper->setActiveParagraph(currentProgram);
        // The selection goes where the host, a reload or the user put the current program.
        if (selectCurrentProgram && currentProgram >= 0 &&
            currentProgram < presetList->textWrapper->paragraphCount())
            presetList->textWrapper->setSelectedParagraph(currentProgram);
        // Cleared even if the program was out of range, so that one change moves the selection
        // once at most and later refreshes respect the user's choice.
        selectCurrentProgram = false;
    }
    // The selection bar follows a selection the clamping moved.
    presetList->refreshHighlightCells();

    const int32_t row = selectedBankRow();
    // Without a bank list the single bank shown is a user bank, so the editing buttons follow its
    // rules.
    const bool user = !bankValues || row >= kFirstUserRow;
    const bool factory = bankValues && row == kFactoryRow;
    presetList->textWrapper->updateLayout();
    // The title shown for an empty list is not a preset, so it must not enable the preset buttons.
    const bool preset = !presetList->isShowingNoItemsTitle && presetList->textWrapper->paragraphCount() > 0 &&
                        presetList->textWrapper->selectedParagraph() != -1;
    // On the session row with a preset selected, add, delete and replace are off while load, save,
    // activate and set-default are on. The factory row also turns preset load off. In a user bank,
    // load and add work even with nothing selected.
    const struct {
        CView* button;
        bool disabled;
    } states[] = {
        {bankAddButton, false},
        {bankDeleteButton, !user},
        {bankLoadButton, false},
        {bankSaveButton, false},
        {presetAddButton, !user},
        {presetDeleteButton, !(user && preset)},
        {presetReplaceButton, !(user && preset)},
        {presetLoadButton, !user && (factory || !preset)},
        {presetSaveButton, !preset},
        {presetActivateButton, !preset},
        {presetSetDefaultButton, !preset},
    };
    for (const auto& state : states)
        TML_CHECK_OWNER(presetmanager::setButtonDisabled(state.button, state.disabled), fullName());

    if (renameBankPending) {
        // Cleared before the edit box opens, so that a refresh set off by opening it, or one after
        // an error, does not open it again.
        renameBankPending = false;
        if (bankList) TML_CHECK_OWNER(bankList->openEditBox(-1, true), fullName());
    }
    if (renamePresetPending) {
        renamePresetPending = false;
        // Comes last, when the rows and the selection are final.
        TML_CHECK_OWNER(presetList->openEditBox(-1, true), fullName());
    }
    return nullptr;
}

} // namespace tml
