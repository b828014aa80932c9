#pragma once
// The preset manager window (class tag "ui:preset-manager"): a bank list ("Session Bank", "Factory
// ROM", then the user's banks) beside the presets of the selected bank, with the buttons that
// apply to them. Session and factory banks are held by the audio side: the manager listens to
// one parameter registry through the interface client, keeps the names it hears, and fetches
// presets and banks with tagged requests, answered as registry data. The user banks belong to the
// manager, in an 'alst' item of the per-user store ("store-name") that every window of every
// instance using the item shares. A write tells the list bridges on the item; each bridge posts
// "shared-banks-update" to its owner, and the owner reads the item again and updates its lists on
// its own thread. A window without a bank list (the routing and key filter windows) works on user
// bank 0.
//
// Attributes read by init: "interface-client", "group-selector" and the "is-…" switches (a routing
// check, data shared by every instance, the mid-side and side-chain kinds); by initChilds: the
// paths of the bank and preset lists and buttons ("…-path"), "param-registry" and "store-name";
// later: "defpresetname", "defbankname", "filename-prefix" and "stored-items" (the CStoredItems
// whose title and words the messages about the store item take). Events: "preset-set-default",
// "preset-update", "shared-banks-update", and the bank and preset commands below.
//
// User-interface thread only, except the list bridge's notification (see CSharedBanksListBridge).
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Controls/CPresetManagerListBridge.h"
#include "UI/Controls/CPresetRequest.h"
#include "UI/Controls/CWinDrag.h"

#include <cstdint>

namespace tml {

class CApplicationData;
class CParamGroupSelector;
class CStoredItems;
class CTextView;
template <typename T> class CClassBinder;

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
    TML_OBJECT_CLASS(CPresetManager)

public:
    // Bank list rows before the user banks.
    static constexpr int32_t kSessionRow = 0;
    static constexpr int32_t kFactoryRow = 1;
    static constexpr int32_t kFirstUserRow = 2;

    CPresetManager() = default;
    ~CPresetManager() override = default;

    static void describe(CClassBinder<CPresetManager>& binder);

    // CWinDrag's init; then the flags, the interface-client reference (a missing client reported)
    // and the optional group selector (a path to nothing is an error).
    [[nodiscard]] CErrorList* init() override;
    // The view's initChilds; then finds the lists (the preset list is required) and the buttons,
    // listens to the lists and the registry, attaches the list bridge, reads the user banks afresh
    // (an error is logged) and refreshes.
    [[nodiscard]] CErrorList* initChilds() override;
    // Detaches the list bridge and stops listening to the registry; then CObject's deinit.
    [[nodiscard]] CErrorList* deinit() override;

    // ---- Registry listener -------------------------------------------------------------------

    void onListen() override;
    // Copies the factory names, or the session names with the current program; then refreshes (an
    // error is logged). A program that became current (the first one listed included) takes the
    // session list's selection with it.
    void onUpdateRegistry(bool isFactoryBank, const CString& registryId, const CArray<CString*>& presetNames,
                          int32_t currentIndex) override;
    // Completes the pending request of the tag: a preset file, the default preset, or a preset
    // stored into a user bank. A tag without a request is ignored.
    void onPresetData(int32_t requestTag, CAudioPreset& preset) override;
    // Completes the pending request of the tag: a bank file.
    void onBankData(int32_t requestTag, CAudioPresetBank& bank) override;

    // ---- Event handlers ----------------------------------------------------------------------

    // "preset-set-default": a user bank's selected preset is written as "default-preset" at once;
    // the session's or the factory's is asked of the audio side and written when it arrives.
    [[nodiscard]] virtual CErrorList* onPresetSetDefault();
    // "preset-update": rebuilds both lists' texts, marks the current program, sets the buttons'
    // disabled states and opens a pending rename box.
    [[nodiscard]] virtual CErrorList* onPresetUpdate();
    // "shared-banks-update": reads the user banks from the store's copy of the item and refreshes;
    // errors are logged. A missing item keeps the banks; a damaged one keeps what was read.
    [[nodiscard]] virtual CErrorList* onSharedBanksUpdate();

    // Bank commands (CPresetManagerCommands.cpp). Only user banks are added, renamed or deleted;
    // every change is stored, and the store's notice rebuilds the lists. "bank-add" ("is-insert":
    // before the selected user bank, else last) opens the new bank's name for editing.
    [[nodiscard]] virtual CErrorList* onBankAdd(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onBankCanRename();
    [[nodiscard]] virtual CErrorList* onBankRename();
    [[nodiscard]] virtual CErrorList* onBankDelete();
    // "bank-load" and "bank-save" open the file dialog; its answers "on-bank-load" and
    // "on-bank-save" run "perform-bank-load" (a bank file of this registry becomes a user bank
    // after the selected one) and "perform-bank-save" (the selected bank into the file; the
    // session's and the factory's as the audio side reports them).
    [[nodiscard]] virtual CErrorList* onBankLoad();
    [[nodiscard]] virtual CErrorList* onBankSave();
    [[nodiscard]] virtual CErrorList* onPerformBankLoad(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPerformBankSave(CAttrMap* arguments);

    // Preset commands (CPresetManagerCommands.cpp). In the session bank they are messages to the
    // audio side; the factory bank is read-only; a user bank's presets change here and are stored.
    [[nodiscard]] virtual CErrorList* onPresetActivate();
    // "preset-add" ("is-insert") and "preset-replace" ask the audio side for the current state; the
    // answer is stored where the request recorded (a replace: the preset selected when asked).
    [[nodiscard]] virtual CErrorList* onPresetAdd(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPresetReplace();
    [[nodiscard]] virtual CErrorList* onPresetCanRename();
    [[nodiscard]] virtual CErrorList* onPresetRename();
    [[nodiscard]] virtual CErrorList* onPresetDelete();
    // "preset-load" and "preset-save" open the file dialog; "perform-preset-load" applies a preset
    // file of this registry to the session's program or inserts it after the selected user preset,
    // "perform-preset-save" writes the selected preset into the file.
    [[nodiscard]] virtual CErrorList* onPresetLoad();
    [[nodiscard]] virtual CErrorList* onPresetSave();
    [[nodiscard]] virtual CErrorList* onPerformPresetLoad(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPerformPresetSave(CAttrMap* arguments);

    // ---- Requests ----------------------------------------------------------------------------

    // Files the request under the next tag (the first is 0) and asks the audio side for a preset
    // (index -1: the current state; group -1: every group) or a bank. Without a registry nothing
    // is filed or sent and -1 is returned; otherwise the tag.
    int32_t requestPreset(const CPresetRequest& request, bool factory, int32_t index, int32_t group);
    int32_t requestBank(const CPresetRequest& request, bool factory);

    // ---- Storage -----------------------------------------------------------------------------

    // Writes the user banks as the item "store-name" ('alst'); nothing without a store name. When
    // the store cannot write its file, the banks go back to what the store holds, the lists are
    // rebuilt, "error-store" tells the user (arguments "title", "title-message") and an error is returned, so
    // that the caller selects nothing that was not stored.
    [[nodiscard]] CErrorList* storeUserBanks();
    // Reads the item "store-name" (afresh from its file with forced) into the user banks and
    // refreshes. An item without data keeps the banks; a damaged one leaves the banks read before
    // the damage, the partly read one included, and is returned as the error. A damaged file in the
    // user's folder is kept aside (CApplicationData::keepDamagedFile), what was read is stored in its
    // place and "error-store" says where the copy is; so does a file the store itself found
    // unreadable.
    [[nodiscard]] CErrorList* loadUserBanks(bool forced);
    // Appends the shown texts of user bank bankIndex's presets: the name without its registry id as
    // a plain text (CTextWrapper::plainText), "(n/a) " in front of it and the list's "[N/A]" in
    // front of all for a preset the routing cannot use when the check is on.
    void listBankPresets(int32_t bankIndex, COwnedArray<CString>& list) const;
    // Replace the file with data as one compressed 'aprs' (preset) or 'abnk' (bank) block; a
    // failure runs the view commands of "error-preset-save" or "error-bank-save" with
    // "title-message" naming the file and the cause, and their error is the result.
    [[nodiscard]] CErrorList* writePresetFile(const CString& fileName, const CMemoryBlock& data);
    [[nodiscard]] CErrorList* writeBankFile(const CString& fileName, const CMemoryBlock& data);

    // Selects paragraph n of the list, keeps it in view for the next second of the render clock
    // and has the list measured in the next layout pass.
    static void selectAndReveal(CTextView* list, int32_t n);

    // The user bank the selection names: the bank list's row - 2 (-1 for the session and factory
    // rows), 0 without a bank list.
    int32_t selectedUserBank() const;
    // The bank list's selected row; -1 without a bank list.
    int32_t selectedBankRow() const;
    // The preset list's selected paragraph; -1 for none.
    int32_t selectedPreset() const;

    // ---- Fields ------------------------------------------------------------------------------

    // Requests sent to the audio side and not yet answered, by tag.
    CMap<int32_t, CPresetRequest> pendingRequests;
    // Views of the window (not owned); null when absent.
    CTextView* bankList = nullptr;
    CView* bankAddButton = nullptr;
    CView* bankDeleteButton = nullptr;
    CView* bankLoadButton = nullptr;
    CView* bankSaveButton = nullptr;
    CView* presetAddButton = nullptr;
    CView* presetDeleteButton = nullptr;
    CView* presetReplaceButton = nullptr;
    CView* presetLoadButton = nullptr;
    CView* presetSaveButton = nullptr;
    CView* presetActivateButton = nullptr;
    CView* presetSetDefaultButton = nullptr;
    // The id of the registry subscription; -1 while the manager listens to none.
    int32_t registryListenerId = -1;
    // The session bank's current program from the last session update.
    int32_t currentProgram = -1;
    // The current program changed since the last refresh: the session list selects it.
    bool selectCurrentProgram = false;
    COwnedArray<CString> factoryPresetNames;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool checkRoutingCompatibility = false;
    bool globalData = false;
    bool midSide = false;
    bool sidechain = false;
    // The tag of the most recent request; -1 before the first.
    int32_t lastRequestTag = -1;
    // The next refresh opens the name editor over the selected bank or preset.
    bool renameBankPending = false;
    bool renamePresetPending = false;
    // "group-selector" (not owned); null without one.
    CParamGroupSelector* groupSelector = nullptr;
    // The registry id the audio side reports; the prefix of the names of presets made here.
    CString registryId;
    // The preset list (not owned); required.
    CTextView* presetList = nullptr;
    COwnedArray<CAudioPresetBank> userBanks;
    CPresetManagerListBridge listBridge{this};
    COwnedArray<CString> sessionPresetNames;

private:
    // CGlobalData with "is-global-data", else CLocalData.
    CApplicationData& store() const;
    int32_t fileRequest(const CPresetRequest& request);
    [[nodiscard]] CErrorList* writeBlockFile(const CString& fileName, const CMemoryBlock& data, uint32_t id,
                                             const char* errorCommand);
    // Appends the banks of an item's content to the user banks; the error of the first that breaks
    // off, which stays partly read.
    [[nodiscard]] CErrorList* readUserBanks(const CMemoryBlock& data);
    // The table of stored items "stored-items" names; null without one.
    const CStoredItems* storedItems() const;
    // Runs "error-store" with the text as "title-message" and the store item's title from the
    // table as "title".
    void reportStoreProblem(const CString& text);
    // Puts a preset that came back into its user bank (onPresetData with storeInBank).
    void storeReceivedPreset(const CPresetRequest& request, const CAudioPreset& preset);
    // The twins "preset-add" and "preset-replace".
    [[nodiscard]] CErrorList* requestStoredPreset(bool insert, bool replace);
    // Opens the file dialog for a bank or preset file.
    [[nodiscard]] CErrorList* openFileDialog(bool bank, bool save);
    // The current group of the group selector; -1 without one.
    int32_t currentGroup() const;
};

} // namespace tml
