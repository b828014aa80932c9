#pragma once
// A parameter registry (class tag "audio:param-registry"): gathers the run-time parameters whose
// full names begin with its hierarchy. Every preset operation works on one registry: taking its
// members' stored values into a preset, setting them from a preset's entries, or resetting them to
// their template or defaults. Three kinds:
//  - master ("is-master"): the plug-in's programs. A factory bank ("file", a bank resource), a
//    session bank whose presets are the host's programs, the current program, one undo history per
//    program and the A/B shadow preset;
//  - enumerated ("is-enumerated"): its members belong to no other registry; it may hold a list
//    bank, the first bank of the stored preset list "store-name"; a selector parameter (whose
//    definition names the registry) chooses the list preset its members take, per group or
//    ("is-element-enum") per element;
//  - plain: a piece of the state that the editor stores and reloads as its own preset.
//
// Every preset of a registry is named id + ":" + its own name; a preset of another id is refused.
// A member's relative name (its full name less the hierarchy prefix) keys the preset entries.
//
// Attributes, read by init: "hierarchy", "def-name-prefix", "def-name-remap" (blank-separated
// "match=replacement" pairs that turn a member's full name into its definition's path in the
// shared tree), "is-master", "is-enumerated", "is-element-enum", "id", "param-collector"
// (required), "preset-naming" (the undo titles' text), "param-undo" (the undo object, optional),
// "preset-name-param", "group-names-param", "file" (masters) and "store-name" (enumerated).
//
// Applying entries is all or nothing: every entry that would be loaded is read and checked against
// its member before the first member changes, so a damaged entry fails the whole application with
// its error and changes nothing; the changes of one application reach the collector as one batch.
// An entry whose name is no member creates the parameter only when a definition of that name
// exists: a stream from outside cannot make the collector grow without end.
//
// The registry and its members call into each other: it reads and writes their stored values,
// resets them to their template or defaults and sets their preset names (CAudioParam), and a
// selector parameter's change operation calls back into it (onSelectorChange, through
// CAudioParamRegistryHooks) to change the members that take the selected preset. Both steps belong
// to one preset operation, so neither side can hand them to a third class; CAudioParam.h says the
// same from the parameter's side.
//
// Locks (order in CAudioControlLock.h): every operation that changes something runs under the
// instance's control lock, taken first, so that the two orders in which the registry lock and a
// preset-name parameter's change meet (the registry naming the parameter, the name bridge naming
// the program) never run on two threads at once. Then the registry lock (banks, current program,
// undo histories, shadow preset, preset names), the undo object's lock, the map lock (the members
// and every walk over them), the pending lock (bindings the collector offers, also from the audio
// thread while it builds processes), each member's preset-name link lock and each member's lock.
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamRegistryHooks.h"
#include "Audio/CAudioParamRegistryNameBridge.h"
#include "Core/CArray.h"
#include "Core/CBridgeBase.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/COwnedArray.h"
#include "Core/CPosInputStream.h"
#include "Core/CStringPair.h"
#include "Platform/CCriticalSection.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioControlLock;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamLockScope;
class CAudioParamUndo;
class CAudioParamUndoData;
class CAudioParamUndoHistory;
class CAudioPreset;
class CAudioPresetBank;

class CAudioParamRegistry : public CObject, public CBridgeBase, public CAudioParamRegistryHooks {
    TML_OBJECT_CLASS(CAudioParamRegistry)

public:
    TML_POOL_OBJECT

    using Entries = CMap<CString, CMemoryBlock>;

    CAudioParamRegistry();
    ~CAudioParamRegistry() override;

    // ---- Life cycle ----------------------------------------------------------------------------

    // Reads the attributes and builds the banks. Fails with the object's error, "Invalid remapping
    // string '%1' defined." and the error of resolving "param-collector". A stored preset list that
    // does not read is logged and replaced by its embedded default (StoredPresetList.h), never an
    // error; a factory bank that does not read leaves it empty.
    CErrorList* init() override;
    // Attaches the name bridge to the preset-name parameter and registers with the collector.
    CErrorList* initChilds() override;
    // Unlinks the preset-name parameter from the members, detaches the name bridge, unregisters.
    CErrorList* deinit() override;

    // ---- Members (CAudioParamRegistryHooks) ------------------------------------------------------

    const CString& registryName() const override { return m_objectName; }
    int32_t hierarchyPrefixLength() const override { return m_hierarchyPrefix.length(); }
    bool isEnumerated() const override { return m_isEnumerated; }
    // Takes a parameter whose full name is longer than the hierarchy prefix and begins with it; it
    // waits among the pending bindings until the next walk over the members.
    bool bindParam(const CString& fullName, CAudioParam* param) override;
    // Master: session preset 0 as values (storable and persistent members), then into the defaults.
    void applyInitialPreset() override;
    // Applies the list preset that the selector's new value chooses, or resets (see the class).
    void onSelectorChange(const CAudioParamChange& change, const CAudioParamChangeContext& context) override;

    // Takes the pending bindings into the parameter map (call with the map lock held).
    void flushPendingBindings();
    // Gives a member without a valid info the info of its definition; false when it has none.
    bool defineParam(CAudioParam* param, CAudioParamLockScope* scope,
                     const CAudioParamChangeContext& context);
    // The definition of a full name through the remap pairs, or null.
    const CAudioParamDef* findDefinition(const CString& fullName) const;

    // Loads the entries of a preset into the members: into their defaults, or as values (members
    // the entries do not name then return to their template). group -1: all groups; element -1:
    // whole groups. Persistent members load only with includePersistent. Checked whole first: an
    // entry that does not read for its member fails the call with its error before anything
    // changes. The changes go into the context's batch, or one batch of the call's own.
    CErrorList* applyPresetEntries(const Entries& entries, bool intoDefaults, bool includePersistent,
                                   const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                   bool resize);
    // The check of applyPresetEntries alone: the first entry that would not load, or null.
    CErrorList* checkPresetEntries(const Entries& entries, bool intoDefaults, bool includePersistent,
                                   const CAudioParamChangeContext& context, int32_t group);
    // Returns every storable member to its template for group, element and resize.
    void resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element, bool resize);

    // ---- Programs and defaults (master) ---------------------------------------------------------

    // The factory bank's preset count, 1 when it is empty; 0 for other registries.
    int32_t getPresetCount() const;
    // Waits for no lock: a host asks for it on its audio thread too.
    int32_t getCurrentPreset() const;
    CString getCurrentPresetName();
    CString getPresetName(int32_t index);
    // As getPresetName (a negative index: the current program's) on a thread that may not wait:
    // false, with nothing read, while another thread holds the registry lock.
    bool tryGetPresetName(int32_t index, CString& name);
    // The full names of the factory or the session bank, and the current program (-1 for the
    // factory bank and for other registries, whose list is empty).
    void getPresetNames(bool factory, COwnedArray<CString>& list, int32_t& current);
    // Switches programs: the left program keeps the members' state and the undo history, the new
    // one's entries and history come back. Invalid indices and the current one do nothing.
    void selectPreset(int32_t index, CObject* source);
    // Renames a program: the current one as an undo step "Program name change" (the preset-name
    // parameter follows), any other directly.
    void renamePreset(int32_t index, const CString& ownName, CObject* source);
    // Applies a factory preset as one undo step "ROM preset activate" and takes its name.
    void activateFactoryPreset(int32_t index);
    // "Master reset": every storable member and the preset-name parameter back to their defaults.
    void activateDefaultPreset();
    // Loads a preset stream into the defaults of the storable members it names.
    void setDefaultPreset(CPosInputStream& in);

    // ---- Preset names -----------------------------------------------------------------------------

    // Splits at the first ':': the id before it and the own name after it; without one, an empty id
    // and the whole text.
    static void splitPresetName(const CString& fullName, CString& registryId, CString& ownName);
    // Names the current program (master, nameProgram) and sets the preset-name parameter to the own
    // name (nameParam), as an undo step of its own when undoable and no record is given. The caller
    // holds the instance's control lock and then the registry lock.
    void setPresetName(const CString& fullName, bool undoable, bool nameProgram, bool nameParam,
                       CObject* source, CAudioParamUndoData* record, int32_t group);

    // ---- Preset and bank transfer -------------------------------------------------------------------

    // Applies a preset stream as one undo step. Fails, changing nothing, with the stream's error,
    // "Incompatible preset." for a preset of another id, and the error of an entry that does not
    // read for its member.
    CErrorList* activatePreset(CPosInputStream& in, bool includePersistent, int32_t group);
    // Master: replaces the first session presets by those of a bank stream and applies the current
    // one. A program given (0 or more, among the replaced ones) becomes the current one first, as
    // when the bank was saved: the program left behind keeps its state and undo history when the
    // bank does not replace it. Fails, changing nothing, with the stream's error, "Incompatible
    // bank." and the error of any entry of the replacing presets that does not read for its member.
    CErrorList* activateBank(CPosInputStream& in, bool includePersistent, int32_t program = -1);
    // Writes a preset stream: a factory preset, a session preset (the current one captured first)
    // or, in other registries, the members' state for a group (-1 all).
    CErrorList* acquirePreset(bool fromFactory, int32_t index, int32_t group, COutputStream& out);
    // Master: writes the factory bank or the session bank (the current program captured first);
    // currentProgram, when given, receives the session's current program as the bank was written
    // (-1 for the factory bank).
    CErrorList* acquireBank(bool fromFactory, COutputStream& out, int32_t* currentProgram = nullptr);
    // Captures the members' stored forms into preset (its entries replaced; with withName, a master
    // names it after the current program).
    void capturePreset(CAudioPreset& preset, bool withName, int32_t group);
    // Stores the current state and undo history as the A/B shadow.
    void updateShadowPreset();
    // Exchanges the current state and undo history with the shadow.
    void exchangeShadowPreset();

    // ---- State ------------------------------------------------------------------------------------------

    const CString& id() const { return m_id; }
    const CString& hierarchyPrefix() const { return m_hierarchyPrefix; }
    const CString& definitionPrefix() const { return m_defNamePrefix; }
    const COwnedArray<CStringPair>& defNameRemaps() const { return m_defNameRemaps; }
    bool isMaster() const { return m_isMaster; }
    bool isElementEnum() const { return m_isElementEnum; }
    const CString& presetNaming() const { return m_presetNaming; }
    CAudioParamCollector* collector() const { return m_collector; }
    CAudioParamUndo* paramUndo() const { return m_paramUndo; }
    CAudioParam* presetNameParam() const { return m_presetNameParam; }
    CAudioParam* groupNamesParam() const { return m_groupNamesParam; }
    // Never changed after init (masters; null otherwise). An embedded factory bank is the one every
    // instance shares (CFactoryBankCache).
    const CAudioPresetBank* factoryBank() const { return m_factoryBank; }
    // The session bank's presets, under the registry lock (masters; null otherwise). Until a program
    // first changes this is the shared factory bank itself (named as the factory's): the session
    // copies on write, so an instance holds presets of its own only once it needs them.
    const CAudioPresetBank* sessionBank() const { return m_sessionBank; }
    // Whether the session bank is still the shared factory bank (tests).
    bool sharesSessionBank() const { return m_sessionBank && !m_ownSessionBank; }
    // Writes the session bank stream as it stands, under the name "Session Bank", without capturing
    // the current program first (acquireBank does); the caller holds the registry lock.
    [[nodiscard]] CErrorList* saveSessionBank(COutputStream& out) const;
    const CAudioPreset* shadowPreset() const { return m_shadowPreset; }
    const CAudioParamUndoHistory* shadowUndoHistory() const { return m_shadowUndoHistory; }
    // The undo history kept for a session preset that is not current (null for none).
    const CAudioParamUndoHistory* presetUndoHistory(int32_t index) const;
    // Never changed after init (enumerated registries; may be null).
    const CAudioPresetBank* listBank() const { return m_listBank; }
    // The member of a relative name (the pending bindings moved in first), or null.
    CAudioParam* findMember(const CString& relativeName);
    int memberCount();

    // The registry lock. Callers from outside take the instance's control lock first.
    CCriticalSection lock;
    // Whether no thread holds the registry lock at this moment, and with locksFree also the map lock
    // and every member's lock: each tried and left at once, none waited for. A thread that may not
    // wait asks before a change that takes them.
    bool isFree();
    bool locksFree();
    // A renaming that the preset-name parameter asked for waits (renameFromPresetNameParam).
    bool hasPendingRename() const { return m_renamePending.load(std::memory_order_acquire); }
    // Makes the waiting renaming, if any. A thread that may not wait makes it only when the control
    // lock and the locks below it are free at once; else it waits for the next holder of the
    // control lock.
    void renameIfPending();

private:
    friend class CAudioParamRegistryNameBridge;

    struct PendingBinding {
        CAudioParam* param;
        const CString* fullName;
    };

    // The name bridge's work: a change of the preset-name parameter renames the current program,
    // once the control lock of the change has been left (renameFromPresetNameParam).
    void onPresetNameChanged(const CBridgeNotification* notification);
    void renameFromPresetNameParam();
    // The full name of a session program, empty for an index outside the bank; the registry lock is
    // held.
    CString presetNameLocked(int32_t index) const;
    // The registry notification (null key) to the listeners of the registry's bridge base.
    void notifyRegistryListeners(CObject* source);
    // The control lock of the instance (null before init).
    CAudioControlLock* controlLock() const;
    // A new undo record of that title when there is an undo object, else null.
    CAudioParamUndoData* makeUndoRecord(const CString& title) const;
    // The undo title of a preset activation for group (-1 all).
    CString activationTitle(int32_t group);
    // Checks the entries that load into members, each member defined first; the map lock is held.
    CErrorList* checkEntriesLocked(const Entries& entries, bool intoDefaults, bool includePersistent,
                                   const CAudioParamChangeContext& context, int32_t group);
    // Makes the parameters of the entries that are no members but whose names a definition knows
    // (the collector offers them to the registries); takes the map lock only to find them.
    void createDefinedMembers(const Entries& entries);
    // Whether a member loads: defined, and storable or (with includePersistent) persistent.
    bool loads(CAudioParam* param, bool includePersistent, CAudioParamLockScope* scope,
               const CAudioParamChangeContext& context);
    // Applies a preset of the session bank (copied first) as values; errors are logged.
    void applySessionPreset(int32_t index, bool includePersistent);
    // The session bank as a bank of this instance's own, copied from the shared one on the first
    // call (registry lock held): every change of a session preset goes through it.
    CAudioPresetBank& ownSessionBank();
    // Captures the members into the current program (named as it is). While the session is shared,
    // a capture that equals the stored program, or the state that applying it made, leaves it
    // shared: applying either gives the same values (registry lock held).
    void captureCurrentProgram();
    // While the session is shared: the captured state right after the current program was applied
    // (registry lock held). A capture that gives these bytes again changed nothing of the program.
    void noteAppliedState();
    // captureCurrentProgram, and every persistent member's entry also into every other program, the
    // same way (registry lock held).
    void captureSessionBank();
    // Names a program; a name that does not change leaves the session shared (registry lock held).
    void nameProgram(int32_t index, const CString& fullName);
    // Gives the factory bank back (to the cache when it is shared) and the session bank with it.
    void dropBanks();
    // The shadow takes the current state and the undo object's history (registry lock held).
    void storeShadowLocked();

    CString m_objectName;
    CString m_hierarchyPrefix;
    CString m_defNamePrefix;
    COwnedArray<CStringPair> m_defNameRemaps;
    bool m_isEnumerated = false;
    bool m_isElementEnum = false;
    bool m_isMaster = false;
    CString m_id;
    CAudioParamCollector* m_collector = nullptr;
    CString m_presetNaming;
    CAudioParamUndo* m_paramUndo = nullptr;
    // The factory bank: shared (from CFactoryBankCache) or, read from a file, the instance's own.
    const CAudioPresetBank* m_factoryBank = nullptr;
    bool m_sharedFactoryBank = false;
    // The session bank that reads see: the shared factory bank, or m_ownSessionBank once made.
    const CAudioPresetBank* m_sessionBank = nullptr;
    CAudioPresetBank* m_ownSessionBank = nullptr;
    // The bytes of noteAppliedState; empty once the session is the instance's own.
    CMemoryBlock m_appliedState;
    CAudioPreset* m_shadowPreset = nullptr;
    CAudioParamUndoHistory* m_shadowUndoHistory = nullptr;
    // Written under the registry lock; read also without it (getCurrentPreset).
    std::atomic<int32_t> m_currentPreset{0};
    CAudioParam* m_presetNameParam = nullptr;
    CAudioParam* m_groupNamesParam = nullptr;
    CAudioParamRegistryNameBridge m_nameBridge;
    CCriticalSection m_paramMapLock;
    std::atomic<bool> m_renamePending{false};
    CMap<CString, CAudioParam*> m_params;
    CArray<CAudioParamUndoHistory*> m_presetUndoHistories;
    CCriticalSection m_pendingLock;
    // Absent until the first binding; each flush takes the whole array away.
    CArray<PendingBinding>* m_pendingBindings = nullptr;
    CAudioPresetBank* m_listBank = nullptr;
    bool m_registered = false;
};

} // namespace tml
