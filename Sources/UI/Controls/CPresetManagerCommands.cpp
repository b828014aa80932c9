// CPresetManager: the bank and preset commands of the window's buttons and lists, and the file
// dialog's answers.
#include "Audio/CAudioParamRegistry.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/ObjectClass.h"
#include "UI/CFileDialog.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CPresetManager.h"

namespace tml {

namespace presetcommands {

// The text of paragraph i of the list; empty for none.
CString paragraphText(CTextView* list, int32_t i) {
    // A null list, a list without a wrapper and an index out of range all give an empty string, so
    // callers may pass -1 for "nothing selected" without a check of their own.
    if (!list || !list->textWrapper || i < 0 || i >= list->textWrapper->paragraphCount()) return CString();
    CTextParagraph* paragraph = list->textWrapper->getParagraph(i);
    return paragraph ? paragraph->text : CString();
}

// The registry id in front of a stored preset name.
CString registryOf(const CString& storedName) {
    // Both parts are filled by the split and the own name is dropped; the load commands compare
    // the remaining id with registryId to turn down files of another registry.
    CString registryId;
    CString ownName;
    CAudioParamRegistry::splitPresetName(storedName, registryId, ownName);
    return registryId;
}

// The file the dialog's answer names: "path" followed by "filename"; empty without a file name.
CString chosenFile(const CAttrMap* arguments) {
    // An empty result stands for "no file chosen", and each "perform-…" command returns without
    // doing anything when it gets one.
    if (!arguments) return CString();
    const CString& name = arguments->getString(CString("filename"));
    if (name.isEmpty()) return CString();
    // The two parts are joined without a separator, so "path" has to end with its own: "/a/" and
    // "b.cpf" give "/a/b.cpf".
    CString file(arguments->getString(CString("path")));
    file.append(name);
    return file;
}

// Takes over the error and deletes it, so it must not be used afterwards; null is accepted. The
// commands use it where a failure is recorded but not handed to their caller.
void logError(CErrorList* error, const CString& owner) {
    if (error) CErrorList::logAndDelete(TML_PASS(error, owner));
}

} // namespace presetcommands

int32_t CPresetManager::currentGroup() const {
    // In a preset request -1 stands for every group, so a window without a selector works on the
    // whole state.
    return groupSelector ? groupSelector->currentGroup : -1;
}

CErrorList* CPresetManager::openFileDialog(bool bank, bool save) {
    CFileDialogRequest request;
    request.mode = save ? 1 : 0;
    if (save) {
        // The suggested file name is the prefix followed by the selected row's text; with nothing
        // selected or no list it is the prefix alone.
        request.fileName = getAttrString(CString("filename-prefix"));
        CTextView* list = bank ? bankList : presetList;
        const int32_t selected = list && list->textWrapper ? list->textWrapper->selectedParagraph() : -1;
        request.fileName.append(presetcommands::paragraphText(list, selected));
    }
    if (bank)
        request.filters.findOrInsert(CString("cbf"))->value() = CString("Compressed bank files");
    else
        request.filters.findOrInsert(CString("cpf"))->value() = CString("Compressed preset files");
    // The dialog's answer comes back as this event, so the four names must match the events that
    // lead to the "perform-…" commands.
    request.resultEvent = CString(bank ? (save ? "on-bank-save" : "on-bank-load")
                                       : (save ? "on-preset-save" : "on-preset-load"));
    // Banks and presets have separate folder keys, while loading and saving the same kind share
    // one.
    request.folderKey = CString(bank ? "defpath-bank" : "defpath-preset");
    TML_CHECK_OWNER(CFileDialog::createDialog(this, request), fullName());
    return nullptr;
}

// ---- Banks ------------------------------------------------------------------------------------

CErrorList* CPresetManager::onBankAdd(CAttrMap* arguments) {
    // Without a bank list the window works on user bank 0 alone, so there is no place to add
    // another.
    if (!bankList) return nullptr;
    const CString name(getAttrString(CString("defbankname")));
    const bool insert = arguments && arguments->getBool(CString("is-insert"));
    int32_t index = userBanks.count();
    if (insert) {
        // Rows above the user banks are raised to the first user row, so inserting there puts the
        // bank at the front. With three banks, row 4 gives index 2, while row 0 becomes row 2 and
        // gives index 0.
        const int32_t row = selectedBankRow() > kFirstUserRow ? selectedBankRow() : kFirstUserRow;
        index = row - kFirstUserRow < userBanks.count() ? row - kFirstUserRow : userBanks.count();
    }
    auto* bank = new CAudioPresetBank();
    bank->name = name;
    // The array owns the bank from here on.
    userBanks.insert(index, bank);
    // A bank that was not stored is not there: nothing to select or to name.
    if (CErrorList* error = storeUserBanks()) {
        presetcommands::logError(error, fullName());
        return nullptr;
    }
    // The selection has to be set as well as the flag, because the next refresh opens the name
    // editor over whichever bank is selected then.
    selectAndReveal(bankList, index + kFirstUserRow);
    renameBankPending = true;
    return nullptr;
}

CErrorList* CPresetManager::onBankCanRename() {
    // The row is also below kFirstUserRow when nothing is selected (-1), so this one test covers
    // that case and the two fixed banks.
    if (!bankList || selectedBankRow() < kFirstUserRow) return nullptr;
    TML_CHECK_OWNER(bankList->openEditBox(-1, false), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onBankRename() {
    const int32_t row = selectedBankRow();
    if (!bankList || row < kFirstUserRow || row - kFirstUserRow >= userBanks.count()) return nullptr;
    // The new name is read from the list row itself, so the edited text must already be in the
    // paragraph when this command runs.
    userBanks[row - kFirstUserRow]->name = presetcommands::paragraphText(bankList, row);
    // If the store cannot be written, storeUserBanks puts the old banks back, which also undoes
    // the new name; the error is only logged.
    presetcommands::logError(storeUserBanks(), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onBankDelete() {
    const int32_t row = selectedBankRow();
    if (!bankList || row < kFirstUserRow || row - kFirstUserRow >= userBanks.count()) return nullptr;
    // The array owns its banks, so no pointer to this one may be kept. Row 3 removes userBanks[1].
    userBanks.removeAt(row - kFirstUserRow);
    presetcommands::logError(storeUserBanks(), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onBankLoad() {
    TML_CHECK_OWNER(openFileDialog(true, false), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onBankSave() {
    TML_CHECK_OWNER(openFileDialog(true, true), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPerformBankLoad(CAttrMap* arguments) {
    // The bank goes after the selected user bank, first for the session and factory rows.
    int32_t after = bankList ? selectedBankRow() - kFirstUserRow : 0;
    // The session row gives -2 and the factory row -1; both end as -1, which makes the insertion
    // index below 0.
    if (after < 0) after = -1;
    // Covers a selection beyond the last bank, and the window without a list when there are no
    // banks yet: 0 becomes -1 and the bank goes in first.
    if (after >= userBanks.count()) after = userBanks.count() - 1;
    const CString file = presetcommands::chosenFile(arguments);
    if (file.isEmpty()) return nullptr;

    // The file is read into a local bank, so userBanks stays untouched until the content has been
    // accepted.
    CAudioPresetBank loaded;
    bool usable = true;
    if (CErrorList* error = loaded.loadResource(file)) {
        // The error's details are dropped, because the user gets the same "error-bank-load" for an
        // unreadable file and for one of another registry.
        delete error;
        usable = false;
    }
    // Every preset must belong to this window's registry.
    for (int32_t i = 0; usable && i < loaded.count(); ++i)
        usable = presetcommands::registryOf(loaded.preset(i)->name) == registryId;
    if (!usable) {
        TML_CHECK_OWNER(runCommand(CString("error-bank-load"), nullptr), fullName());
        return nullptr;
    }
    // The local bank ends with this function, so the array gets a heap copy to own.
    auto* bank = new CAudioPresetBank();
    bank->copyFrom(loaded);
    userBanks.insert(after + 1, bank);
    if (CErrorList* error = storeUserBanks()) {
        presetcommands::logError(error, fullName());
        return nullptr;
    }
    // With row 3 selected and two banks, after is 1, the bank is inserted at index 2 and row 4 is
    // selected.
    if (bankList) selectAndReveal(bankList, after + 1 + kFirstUserRow);
    return nullptr;
}

CErrorList* CPresetManager::onPerformBankSave(CAttrMap* arguments) {
    const CString file = presetcommands::chosenFile(arguments);
    if (file.isEmpty()) return nullptr;
    const int32_t row = selectedBankRow();
    if (bankList && row >= 0 && row < kFirstUserRow) {
        // The audio side's banks are written when it reports them.
        CPresetRequest request;
        request.saveBankToFile = true;
        // The file name travels with the request, because the answer arrives later in onBankData,
        // when the dialog's arguments are gone.
        request.fileName = file;
        requestBank(request, row == kFactoryRow);
        return nullptr;
    }
    // A bank list with no selection gives -1 - 2 = -3, which the range check turns away.
    const int32_t index = bankList ? row - kFirstUserRow : 0;
    if (index < 0 || index >= userBanks.count()) return nullptr;
    CMemoryWriteBuffer buffer;
    presetcommands::logError(userBanks[index]->save(buffer), fullName());
    CMemoryBlock data;
    buffer.getData(data, true);
    // writeBankFile has already told the user about a failure through its own command, so here the
    // error is only logged.
    presetcommands::logError(writeBankFile(file, data), fullName());
    return nullptr;
}

// ---- Presets ----------------------------------------------------------------------------------

CErrorList* CPresetManager::onPresetActivate() {
    if (registryListenerId == -1) return nullptr;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    const int32_t i = selectedPreset();
    if (!client || i < 0) return nullptr;
    const int32_t row = selectedBankRow();
    // The three kinds of bank are activated differently: the session switches its current program,
    // the factory bank is addressed by index, and a user preset is sent whole because the audio
    // side does not hold the user banks.
    if (bankList && row == kSessionRow) {
        client->setCurrentProgram(registryListenerId, i);
    } else if (bankList && row == kFactoryRow) {
        client->activateFactoryPreset(registryListenerId, i);
    } else {
        const int32_t u = selectedUserBank();
        if (u >= 0 && u < userBanks.count() && i < userBanks[u]->count())
            client->activatePreset(registryListenerId, *userBanks[u]->preset(i), currentGroup());
    }
    return nullptr;
}

CErrorList* CPresetManager::requestStoredPreset(bool insert, bool replace) {
    // The registry id is the prefix of the names of presets made here, so nothing is requested
    // before the audio side has reported one.
    if (registryListenerId == -1 || registryId.isEmpty()) return nullptr;
    if (bankList && selectedBankRow() < kFirstUserRow) return nullptr;
    // Gives the first preset a bank to go into, which a window without a bank list could not
    // create otherwise. The new bank is not stored at this point.
    if (userBanks.isEmpty()) userBanks.addNew();
    const int32_t u = selectedUserBank();
    if (u < 0 || u >= userBanks.count()) return nullptr;
    CPresetRequest request;
    request.storeInBank = true;
    request.insertAtSelection = insert;
    request.replaceSelected = replace;
    // The bank is recorded for the same reason as the preset below: the selection may move before
    // the answer comes.
    request.bankIndex = u;
    // The preset a replace overwrites is the one selected now, whatever is selected when the
    // audio side answers.
    request.presetIndex = selectedPreset();
    // Index -1 asks for the current state, not a listed program. The bank is changed only when
    // onPresetData finds this request by its tag.
    requestPreset(request, false, -1, currentGroup());
    return nullptr;
}

CErrorList* CPresetManager::onPresetAdd(CAttrMap* arguments) {
    TML_CHECK_OWNER(requestStoredPreset(arguments && arguments->getBool(CString("is-insert")), false),
                    fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPresetReplace() {
    TML_CHECK_OWNER(requestStoredPreset(false, true), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPresetCanRename() {
    // Only the factory bank is refused; session presets can be renamed too, through the audio side
    // in onPresetRename.
    if (bankList && selectedBankRow() == kFactoryRow) return nullptr;
    TML_CHECK_OWNER(presetList->openEditBox(-1, false), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPresetRename() {
    const int32_t i = selectedPreset();
    if (i < 0) return nullptr;
    const CString text = presetcommands::paragraphText(presetList, i);
    const int32_t row = selectedBankRow();
    if (bankList && row == kSessionRow) {
        // The list changes when the audio side reports the new names.
        if (registryListenerId != -1)
            if (CAudioInterfaceClient* client = interfaceClient.resolve())
                client->renamePreset(registryListenerId, i, text);
        return nullptr;
    }
    const int32_t u = selectedUserBank();
    if (u < 0 || u >= userBanks.count() || i >= userBanks[u]->count()) return nullptr;
    CAudioPreset* preset = userBanks[u]->preset(i);
    // The registry id stays; a name stored without one gets none.
    CString name = presetcommands::registryOf(preset->name);
    // With the id "x" and the text "Pad" the stored name becomes "x:Pad"; without an id it is just
    // "Pad".
    if (!name.isEmpty()) name.append(":");
    name.append(text);
    preset->name = name;
    presetcommands::logError(storeUserBanks(), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPresetDelete() {
    // Session presets cannot be deleted here either; only user banks get past this test, or bank 0
    // in a window without a bank list.
    if (bankList && selectedBankRow() < kFirstUserRow) return nullptr;
    const int32_t u = selectedUserBank();
    const int32_t i = selectedPreset();
    if (u >= 0 && u < userBanks.count() && i >= 0 && i < userBanks[u]->count()) {
        userBanks[u]->presets.removeAt(i);
        presetcommands::logError(storeUserBanks(), fullName());
    }
    if (bankList) TML_CHECK_OWNER(bankList->validateSelectedParagraph(true), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPresetLoad() {
    TML_CHECK_OWNER(openFileDialog(false, false), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPresetSave() {
    TML_CHECK_OWNER(openFileDialog(false, true), fullName());
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetLoad(CAttrMap* arguments) {
    const CString file = presetcommands::chosenFile(arguments);
    if (file.isEmpty()) return nullptr;
    CAudioPreset loaded;
    bool usable = true;
    if (CErrorList* error = loaded.loadResource(file)) {
        delete error;
        usable = false;
    }
    // The preset's registry is known only from the id in its name, so a file whose name carries a
    // different id is refused like an unreadable one.
    if (!usable || !(presetcommands::registryOf(loaded.name) == registryId)) {
        TML_CHECK_OWNER(runCommand(CString("error-preset-load"), nullptr), fullName());
        return nullptr;
    }
    int32_t c = selectedPreset();
    // When the list shows its "no items" title or has no paragraphs, the selection names no
    // preset; -1 makes the insertion index below 0.
    if (presetList->isShowingNoItemsTitle || !presetList->textWrapper ||
        presetList->textWrapper->paragraphCount() == 0 || c < -1)
        c = -1;
    const int32_t row = selectedBankRow();
    // In the session bank the preset is applied, not inserted, and userBanks is left alone. A
    // false result from the client is reported to the user as "error-preset-type".
    if (bankList && row == kSessionRow) {
        if (registryListenerId == -1) return nullptr;
        CAudioInterfaceClient* client = interfaceClient.resolve();
        if (client && !client->activatePreset(registryListenerId, loaded, -1))
            TML_CHECK_OWNER(runCommand(CString("error-preset-type"), nullptr), fullName());
        return nullptr;
    }
    if (bankList && row == kFactoryRow) return nullptr;
    const int32_t u = selectedUserBank();
    if (u < 0 || u >= userBanks.count()) return nullptr;
    CAudioPresetBank* bank = userBanks[u];
    // Keeps the insertion index within the bank: with c = 4 and three presets, c becomes 2 and the
    // preset is appended at index 3.
    if (c + 1 > bank->count()) c = bank->count() - 1;
    auto* preset = new CAudioPreset();
    preset->copyFrom(loaded);
    bank->presets.insert(c + 1, preset);
    // On failure the user banks are read back from the store, so neither bank nor preset may be
    // used after this call.
    if (CErrorList* error = storeUserBanks()) {
        presetcommands::logError(error, fullName());
        return nullptr;
    }
    selectAndReveal(presetList, c + 1);
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetSave(CAttrMap* arguments) {
    const CString file = presetcommands::chosenFile(arguments);
    if (file.isEmpty()) return nullptr;
    const int32_t i = selectedPreset();
    if (i < 0) return nullptr;
    const int32_t row = selectedBankRow();
    if (bankList && row >= 0 && row < kFirstUserRow) {
        CPresetRequest request;
        request.savePresetToFile = true;
        request.fileName = file;
        // Group -1 asks for every group, so the file holds the whole preset whatever the group
        // selector shows; requestStoredPreset passes the current group instead.
        requestPreset(request, row == kFactoryRow, i, -1);
        return nullptr;
    }
    const int32_t u = selectedUserBank();
    if (u < 0 || u >= userBanks.count() || i >= userBanks[u]->count()) return nullptr;
    CMemoryWriteBuffer buffer;
    // A user preset is at hand, so it is serialized and written at once, without a request to the
    // audio side.
    presetcommands::logError(userBanks[u]->preset(i)->save(buffer), fullName());
    CMemoryBlock data;
    buffer.getData(data, true);
    presetcommands::logError(writePresetFile(file, data), fullName());
    return nullptr;
}

} // namespace tml
