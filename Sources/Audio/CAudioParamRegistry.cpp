/*
 * Groups the audio parameters whose full names share a prefix and moves whole sets of values
 * between them and stored presets. Parameters arrive through bindParam, wait in a pending list and
 * enter the name map when a method holding the map lock flushes them. A master registry keeps a
 * bank of programs that starts as the factory bank and is copied at the first write; an enumerated
 * one applies presets of a stored list as a selector value changes. Loading runs through
 * applyPresetEntries and saving through capturePreset. Where several locks are held, they come in
 * the order control, registry, map, parameter. init must run before initChilds, which needs the
 * collector that init finds.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBroadcast.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeQueue.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLockScope.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamUndoHistory.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CFactoryBankCache.h"
#include "Audio/StoredPresetList.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CPoolAllocator.h"
#include "Core/CResourceMap.h"

#include <cmath>

namespace tml {

namespace {

// The list preset a selector value chooses: the value rounded half away from zero, or -1 for a
// value that is not a number or lies beyond the 32-bit range.
int64_t selectedIndex(double value) {
    // Tested first because NaN would slip through both range comparisons below and reach the
    // integer cast.
    if (!std::isfinite(value)) return -1;
    // 2.5 gives floor(3.0) = 3 and -2.5 gives -floor(3.0) = -3. A value of -0.4 gives -floor(0.9),
    // which is 0, so it still chooses the first preset, while -0.5 gives -1 and chooses none.
    const double rounded = value >= 0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
    // The range is compared as double, before the cast, so the cast only sees values that the
    // integer type can hold.
    if (rounded < double(INT32_MIN) || rounded > double(INT32_MAX)) return -1;
    return int64_t(rounded);
}

// Whether text begins with prefix, unit by unit.
bool beginsWith(const CString& text, const CString& prefix) {
    // Keeps unitAt within text in the loop below. An empty prefix passes and matches any text,
    // which the pair made from "def-name-prefix" in init depends on.
    if (text.length() < prefix.length()) return false;
    for (int i = 0; i < prefix.length(); ++i)
        if (text.unitAt(i) != prefix.unitAt(i)) return false;
    return true;
}

CString joined(const CString& a, const CString& b) {
    CString out = a;
    out.append(b);
    return out;
}

// Ends the life of an error where the caller has no way to return it. Null is accepted, so the
// result of a call can be handed over directly.
void logDropped(CErrorList* error) {
    if (error) CErrorList::logAndDelete(error);
}

} // namespace

CAudioParamRegistry::CAudioParamRegistry() : m_nameBridge(this) {}

CAudioParamRegistry::~CAudioParamRegistry() {
    // No listener reaches a registry that is going.
    closeBridges();
    m_nameBridge.detach();
    // deinit clears m_registered, so a registry that was shut down in order is not removed from
    // the collector a second time.
    if (m_registered && m_collector) m_collector->removeRegistry(this);
    delete m_listBank;
    delete m_pendingBindings;
    for (int i = m_presetUndoHistories.count() - 1; i >= 0; --i) delete m_presetUndoHistories[i];
    m_presetUndoHistories.setCount(0);
    m_params.clear();
    delete m_shadowUndoHistory;
    delete m_shadowPreset;
    dropBanks();
    m_defNameRemaps.clear();
}

// ---- Life cycle ------------------------------------------------------------------------------------

CErrorList* CAudioParamRegistry::init() {
    // Lists and banks are emptied before they are filled below, so running init again does not add
    // to what an earlier run left.
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_objectName = getAttrString(CString("name"));

    // The dot is part of the prefix: "Osc" becomes "Osc.", so "Osc.Gain" belongs to this registry
    // and "Oscillator.Gain" does not.
    m_hierarchyPrefix = getAttrString(CString("hierarchy"));
    m_hierarchyPrefix.append(".");

    m_defNameRemaps.clear();
    const CString& defPrefix = getAttrString(CString("def-name-prefix"));
    m_defNamePrefix = defPrefix;
    if (!defPrefix.isEmpty()) {
        CStringPair* pair = m_defNameRemaps.addNew();
        // pair->first stays empty, so this pair matches any full name, and findDefinition tries it
        // ahead of the remaps read below.
        pair->second = defPrefix;
        // Only the length of this string, dot included, is used later: capturePreset hands it to
        // saveStoredValues. Without the attribute the length is 0.
        m_defNamePrefix.append(".");
    }
    const CString& remap = getAttrString(CString("def-name-remap"));
    if (!remap.isEmpty()) {
        COwnedArray<CString> pieces;
        remap.split(pieces, ' ', true);
        COwnedArray<CString> parts;
        for (const CString* piece : pieces) {
            piece->split(parts, '=', true);
            // Each piece must be one "from=to" pair; "a=b=c" splits into three parts and fails
            // init. The message quotes the whole attribute rather than the bad piece.
            if (parts.count() != 2)
                return TML_ERROR(
                    fullName(),
                    "@tmlstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' "
                    "defined.",
                    remap);
            // A pair "Osc1=Osc" makes findDefinition look for "Osc.Gain" when asked for
            // "Osc1.Gain", so several groups can share one set of definitions.
            CStringPair* pair = m_defNameRemaps.addNew();
            pair->first = *parts[0];
            pair->second = *parts[1];
        }
    }

    m_isMaster = getAttrBool(CString("is-master"));
    m_isEnumerated = getAttrBool(CString("is-enumerated"));
    m_isElementEnum = getAttrBool(CString("is-element-enum"));
    m_id = getAttrString(CString("id"));
    // The getParam calls below dereference m_collector, so an error here has to end init at once.
    TML_CHECK_OWNER(findObjectByAttr(m_collector, CString("param-collector"), true), fullName());
    m_presetNaming = getAttrString(CString("preset-naming"));

    // The collector's lock comes before the registry lock: the parameters first.
    const CString& presetNameParam = getAttrString(CString("preset-name-param"));
    CAudioParam* presetNameMember =
        presetNameParam.isEmpty() ? nullptr : m_collector->getParam(presetNameParam);
    const CString& groupNamesParam = getAttrString(CString("group-names-param"));
    CAudioParam* groupNamesMember =
        groupNamesParam.isEmpty() ? nullptr : m_collector->getParam(groupNamesParam);

    CCriticalSectionLock guard(lock);
    m_currentPreset = 0;
    m_paramUndo = nullptr;
    const CString& undoPath = getAttrString(CString("param-undo"));
    // An object of another type gives null, just like a missing attribute. The registry then works
    // without undo: makeUndoRecord returns null and the history swaps are skipped.
    if (!undoPath.isEmpty()) m_paramUndo = dynamic_cast<CAudioParamUndo*>(findObject(undoPath));
    m_presetNameParam = presetNameMember;
    m_groupNamesParam = groupNamesMember;

    if (m_isMaster) {
        dropBanks();
        const CString& file = getAttrString(CString("file"));
        if (!file.isEmpty()) {
            CErrorList* error = nullptr;
            CResourceData embedded;
            if (CResourceMap::find(file, embedded)) {
                // Read once per process and shared; the session starts as that bank and copies on write.
                m_factoryBank = CFactoryBankCache::acquire(embedded, error);
                // dropBanks reads this flag to choose between releasing the cached bank and
                // deleting an own one. It is set only when the cache returned a bank, so a failed
                // acquire is not followed by a release.
                m_sharedFactoryBank = m_factoryBank != nullptr;
            } else {
                auto* own = new CAudioPresetBank();
                error = own->loadResource(file);
                own->name = "Factory ROM";
                // Stored even when loading failed, so that the dropBanks call below frees the
                // partly read bank.
                m_factoryBank = own;
            }
            // No partly read factory bank remains.
            if (error) {
                delete error;
                dropBanks();
            }
        }
        // An empty bank stands in for a missing or unreadable one. The master methods dereference
        // both bank pointers without a test and rely on this.
        if (!m_factoryBank) {
            auto* empty = new CAudioPresetBank();
            empty->name = "Factory ROM";
            m_factoryBank = empty;
        }
        m_sessionBank = m_factoryBank;
        // At least one program must exist, because m_currentPreset is 0 and is used as an index.
        // ownSessionBank copies first, so the factory bank stays empty. The name takes the
        // "id:name" form that splitPresetName takes apart.
        if (m_sessionBank->count() == 0)
            ownSessionBank().addPreset()->name = joined(m_id, CString(":Default"));

        // The list runs parallel to the session bank, with one slot per program. Surplus histories
        // are freed from the end and new slots start as null, which means that no history is
        // parked there.
        while (m_presetUndoHistories.count() > m_sessionBank->count()) {
            const int last = m_presetUndoHistories.count() - 1;
            delete m_presetUndoHistories[last];
            m_presetUndoHistories.setCount(last);
        }
        while (m_presetUndoHistories.count() < m_sessionBank->count()) m_presetUndoHistories.add(nullptr);

        CMemoryBlock stored;
        CLocalData::instance().readData(CString("default-preset"), stored, CApplicationData::kTypePreset,
                                        false);
        // An empty block means that no default preset is stored, and the first program stays as
        // the bank has it.
        if (stored.size() > 0) {
            CAudioPreset preset;
            CMemoryReader reader(stored.data(), stored.size());
            if (CErrorList* error = preset.load(reader)) {
                // A default preset that does not read is kept beside itself for the user, whom the
                // editor tells; the factory's first preset stays the default.
                CErrorList::logAndDelete(TML_PASS(error, fullName()));
                CLocalData::instance().keepDamagedFileAndReport(CString("default-preset"),
                                                                CApplicationData::Damage::kUnreadable);
            } else if (!preset.sameAs(*m_sessionBank->preset(0))) {
                // Reached only when the stored default differs from the first program; an equal
                // one would cost a private copy of the whole bank for nothing.
                ownSessionBank().preset(0)->copyFrom(preset);
            }
        }
    } else if (m_isEnumerated) {
        const CString& storeName = getAttrString(CString("store-name"));
        // Frees the list of an earlier init. onSelectorChange does nothing as long as m_listBank
        // is null.
        delete m_listBank;
        m_listBank = storedpresetlist::readFirstBank(storeName);
    }
    return nullptr;
}

CErrorList* CAudioParamRegistry::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    if (m_presetNameParam)
        m_nameBridge.attach(m_collector, int64_t(reinterpret_cast<intptr_t>(m_presetNameParam)));
    // The flag keeps a repeated call from adding the registry twice, and tells deinit and the
    // destructor whether there is something to remove.
    if (!m_registered) {
        m_collector->addRegistry(this);
        m_registered = true;
    }
    return nullptr;
}

CErrorList* CAudioParamRegistry::deinit() {
    if (m_presetNameParam) {
        // The same kind of registry for which bindParam adds name links; a master or enumerated
        // one has none to take back.
        if (!m_isMaster && !m_isEnumerated) {
            CCriticalSectionLock map(m_paramMapLock);
            // Bindings that still wait already have their links, so they must be in the map before
            // the walk or their links would stay behind.
            flushPendingBindings();
            for (auto* node : m_params) {
                CAudioParam* member = node->value();
                if (member == m_presetNameParam) continue;
                CCriticalSectionLock links(member->presetNameLinkLock);
                const int index = member->presetNameLinks.indexOf(m_presetNameParam);
                if (index >= 0) member->presetNameLinks.removeAt(index);
            }
        }
        m_nameBridge.detach();
    }
    if (m_registered && m_collector) {
        m_collector->removeRegistry(this);
        m_registered = false;
    }
    return CObject::deinit();
}

// Null until init has found the collector; onPresetNameChanged and renameIfPending test for that
// before they use it.
CAudioControlLock* CAudioParamRegistry::controlLock() const {
    return m_collector ? &m_collector->controlLock : nullptr;
}

// ---- Members ---------------------------------------------------------------------------------------

bool CAudioParamRegistry::bindParam(const CString& fullName, CAudioParam* param) {
    // At least one unit must follow the prefix: with the prefix "Osc." the name "Osc." itself is
    // refused, since its relative name would be empty.
    if (fullName.length() <= m_hierarchyPrefix.length() || !beginsWith(fullName, m_hierarchyPrefix))
        return false;
    {
        // Only the pending lock is taken, so a binding does not wait for the map lock, and one
        // made during a walk over m_params cannot alter the map under that walk.
        CCriticalSectionLock guard(m_pendingLock);
        if (!m_pendingBindings) m_pendingBindings = new CArray<PendingBinding>();
        // The address of the name is kept, not a copy, so the string must outlive the wait until
        // flushPendingBindings has read it.
        m_pendingBindings->add(PendingBinding{param, &fullName});
    }
    if (!m_isMaster && !m_isEnumerated && m_presetNameParam && param != m_presetNameParam) {
        CCriticalSectionLock links(param->presetNameLinkLock);
        // A parameter may be offered more than once; the search keeps its list free of duplicates,
        // and deinit removes just one link.
        if (param->presetNameLinks.indexOf(m_presetNameParam) < 0)
            param->presetNameLinks.add(m_presetNameParam);
    }
    return true;
}

// The caller must hold m_paramMapLock, since this writes to m_params, and must not be in the
// middle of a walk over the map.
void CAudioParamRegistry::flushPendingBindings() {
    CArray<PendingBinding>* taken;
    {
        CCriticalSectionLock guard(m_pendingLock);
        // The list is taken whole and replaced by null, so the pending lock is already free again
        // while the map is filled. A later binding starts a new list.
        taken = m_pendingBindings;
        m_pendingBindings = nullptr;
    }
    if (!taken) return;
    const int cut = m_hierarchyPrefix.length();
    // Runs from the newest binding to the oldest. If one name was bound twice, the older binding
    // is written last and remains: with two entries, index 1 is stored first and then replaced by
    // index 0.
    for (int i = taken->count() - 1; i >= 0; --i) {
        const PendingBinding& binding = (*taken)[i];
        // The map is keyed by the name without the prefix: for "Osc.Gain" and the prefix "Osc.",
        // cut is 4 and the key is "Gain". Preset entries use the same keys.
        const CString relative =
            binding.fullName->length() > cut ? binding.fullName->mid(cut, -1) : CString();
        m_params.findOrInsert(relative)->value() = binding.param;
    }
    delete taken;
}

CAudioParam* CAudioParamRegistry::findMember(const CString& relativeName) {
    CCriticalSectionLock map(m_paramMapLock);
    // Without the flush, a parameter bound a moment ago would be reported as unknown.
    flushPendingBindings();
    auto* node = m_params.find(relativeName);
    return node ? node->value() : nullptr;
}

int CAudioParamRegistry::memberCount() {
    CCriticalSectionLock map(m_paramMapLock);
    flushPendingBindings();
    return m_params.count();
}

// Tries the remap pairs in order and returns the first definition found. A pair that matches but
// leads to no definition does not end the search. Null means that no pair led to one.
const CAudioParamDef* CAudioParamRegistry::findDefinition(const CString& fullName) const {
    CObject* shared = CObject::sharedRoot();
    if (!shared) return nullptr;
    for (const CStringPair* pair : m_defNameRemaps) {
        if (!beginsWith(fullName, pair->first)) continue;
        const CString path = joined(pair->second, fullName.mid(pair->first.length(), -1));
        // Only the definition's own name: a path that reaches it another way (an indexed name
        // "x#1", a parent step) would make a parameter of a name no definition has.
        const auto* definition = dynamic_cast<const CAudioParamDef*>(shared->findObject(path));
        if (definition && definition->fullName() == path) return definition;
    }
    return nullptr;
}

bool CAudioParamRegistry::defineParam(CAudioParam* param, CAudioParamLockScope* scope,
                                      const CAudioParamChangeContext& context) {
    {
        // A parameter that already has its definition needs no more than this short lock. The lock
        // is dropped before setInfo is called.
        CCriticalSectionLock guard(param->lock);
        if (param->info.valid) return true;
    }
    const CAudioParamDef* definition = findDefinition(*param->name);
    // False means that no definition knows the name; the parameter is left untouched and callers
    // skip it.
    if (!definition) return false;
    param->setInfo(definition->info(), scope, context);
    return true;
}

bool CAudioParamRegistry::loads(CAudioParam* param, bool includePersistent, CAudioParamLockScope* scope,
                                const CAudioParamChangeContext& context) {
    // Asking whether a member loads also installs its definition when it has none yet, so this
    // test can change the parameter.
    if (!defineParam(param, scope, context)) return false;
    CCriticalSectionLock guard(param->lock);
    // Storable members always load, persistent ones only on request. capturePreset saves both
    // kinds, so it is the loading side that decides whether stored persistent values are used.
    return param->info.isStorable || (includePersistent && param->info.isPersistent);
}

void CAudioParamRegistry::createDefinedMembers(const Entries& entries) {
    // Names are gathered under the map lock and the parameters made after it is released. New ones
    // come back through bindParam as pending bindings, which is why both callers flush again right
    // after this call.
    COwnedArray<CString> missing;
    {
        CCriticalSectionLock map(m_paramMapLock);
        flushPendingBindings();
        // A name that no definition knows makes no parameter: parameters are never removed, and the
        // entries may come from outside.
        for (auto* node : entries) {
            if (m_params.find(node->key())) continue;
            CString full = joined(m_hierarchyPrefix, node->key());
            if (findDefinition(full)) missing.add(new CString(std::move(full)));
        }
    }
    // Without the map lock: the collector's lock comes first, and the collector offers each new
    // parameter to the registries (once it has started).
    for (const CString* full : missing) m_collector->getParam(*full);
}

// The caller holds the map lock and has flushed the pending bindings. Entries without a member,
// and members that would not load, are skipped and do not count as errors. The first bad entry
// ends the check.
CErrorList* CAudioParamRegistry::checkEntriesLocked(const Entries& entries, bool intoDefaults,
                                                    bool includePersistent,
                                                    const CAudioParamChangeContext& context, int32_t group) {
    // Defining a member installs its definition (queued on its own, outside any batch); it is no
    // change of the preset and happens at the member's first use anyway.
    CAudioParamChangeContext defining;
    // Undo data is not carried over, so an undo step of the caller does not record the installing
    // of a definition.
    defining.deliverNow = context.deliverNow;
    defining.time = context.time;
    for (auto* node : entries) {
        auto* found = m_params.find(node->key());
        CAudioParam* member = found ? found->value() : nullptr;
        if (!member || !loads(member, includePersistent, nullptr, defining)) continue;
        if (CErrorList* error = member->checkStoredValues(node->value(), intoDefaults, group))
            return CErrorList::add(error, __FILE__, __LINE__, fullName(),
                                   "@tmlstr_CAudioParamRegistry_applyPresetEntries_EntryError The stored "
                                   "values of '%1' cannot be loaded.",
                                   node->key());
    }
    return nullptr;
}

// The check alone, without loading a value. activatePreset and activateBank call it so that they
// can refuse bad data before they touch names, programs or undo histories.
CErrorList* CAudioParamRegistry::checkPresetEntries(const Entries& entries, bool intoDefaults,
                                                    bool includePersistent,
                                                    const CAudioParamChangeContext& context, int32_t group) {
    // With immediate delivery the guard is given no lock; otherwise the control lock is taken
    // first, ahead of the map lock.
    CAudioControlLockGuard control(context.deliverNow ? nullptr : controlLock());
    createDefinedMembers(entries);
    CCriticalSectionLock map(m_paramMapLock);
    flushPendingBindings();
    TML_CHECK(checkEntriesLocked(entries, intoDefaults, includePersistent, context, group));
    return nullptr;
}

// Works in three passes: plain values from the entries, templates for plain members that the
// entries lack, then derived values from the entries. With intoDefaults the middle pass is left
// out. An error from the check means that no value was loaded; an error from a later load leaves
// the members before it changed.
CErrorList* CAudioParamRegistry::applyPresetEntries(const Entries& entries, bool intoDefaults,
                                                    bool includePersistent,
                                                    const CAudioParamChangeContext& context, int32_t group,
                                                    int32_t element, bool resize) {
    CAudioControlLockGuard control(context.deliverNow ? nullptr : controlLock());
    createDefinedMembers(entries);
    CCriticalSectionLock map(m_paramMapLock);
    flushPendingBindings();

    // Every entry is checked before the first member changes.
    TML_CHECK(checkEntriesLocked(entries, intoDefaults, includePersistent, context, group));

    CAudioParamChangeQueue ownBatch;
    CAudioParamChangeContext inner = context;
    // Changes are gathered in a local batch unless the caller brought one, which the caller then
    // submits, or asked for immediate delivery.
    const bool ownsBatch = !context.batch && !context.deliverNow;
    if (ownsBatch) inner.batch = &ownBatch;

    // A value that a parameter filter derives is applied after everything it is derived from, so
    // a stored one is what remains; one the entries lack keeps what its filters compute from the
    // values just applied instead of returning to its template.
    CMap<CAudioParam*, bool> applied;
    CErrorList* failure = nullptr;
    const auto applyEntries = [&](bool derived) {
        for (auto* node : entries) {
            auto* found = m_params.find(node->key());
            if (!found) continue;
            CAudioParam* member = found->value();
            // The mark keeps the template pass below from undoing a value that was loaded from the
            // entries.
            applied.findOrInsert(member)->value() = true;
            if (member->isDerived() != derived) continue;
            CAudioParamLockScope scope(nullptr, controlLock(), inner.deliverNow);
            if (loads(member, includePersistent, &scope, inner))
                failure = member->loadStoredValues(node->value(), &scope, intoDefaults, inner, group, element,
                                                   resize);
            // Released before the failure is looked at, so a failed load ends its scope the same
            // way as a good one.
            scope.release();
            if (failure) return;
        }
    };
    applyEntries(false);
    // When defaults are loaded, members that the entries do not name keep the defaults they have;
    // only a load of values resets the rest.
    if (!failure && !intoDefaults) {
        for (auto* node : m_params) {
            CAudioParam* member = node->value();
            if (applied.find(member) || member->isDerived()) continue;
            CAudioParamLockScope scope(nullptr, controlLock(), inner.deliverNow);
            if (loads(member, includePersistent, &scope, inner))
                member->resetToTemplate(group, element, resize, &scope, inner);
            scope.release();
        }
    }
    if (!failure) applyEntries(true);
    // The batch goes whole: what changed before a failure reaches the audio side as well.
    if (ownsBatch) m_collector->submitChanges(ownBatch);
    // Parameters bound during the passes had to wait, because the map was being walked; now they
    // can enter it.
    flushPendingBindings();
    if (failure) return TML_PASS(failure, fullName());
    return nullptr;
}

// The counterpart of applyPresetEntries for the case that no preset is chosen: plain members
// return to their templates in one batch. Members that are persistent but not storable keep their
// values, since loads is asked without them.
void CAudioParamRegistry::resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                      bool resize) {
    CAudioControlLockGuard control(context.deliverNow ? nullptr : controlLock());
    CCriticalSectionLock map(m_paramMapLock);
    flushPendingBindings();
    CAudioParamChangeQueue ownBatch;
    CAudioParamChangeContext inner = context;
    const bool ownsBatch = !context.batch && !context.deliverNow;
    if (ownsBatch) inner.batch = &ownBatch;
    // A derived value follows the resets of its sources.
    for (auto* node : m_params) {
        CAudioParam* member = node->value();
        if (member->isDerived()) continue;
        CAudioParamLockScope scope(nullptr, controlLock(), inner.deliverNow);
        if (loads(member, false, &scope, inner))
            member->resetToTemplate(group, element, resize, &scope, inner);
        scope.release();
    }
    if (ownsBatch) m_collector->submitChanges(ownBatch);
    flushPendingBindings();
}

// Turns a change of the selector parameter into preset loads. In plain mode element 0 chooses one
// preset for the changed group; in element mode each changed element chooses the preset for the
// element of the same number. A value outside the list resets the members instead.
void CAudioParamRegistry::onSelectorChange(const CAudioParamChange& change,
                                           const CAudioParamChangeContext& context) {
    if (!m_listBank) return;
    // Only batch, delivery and time are taken over. The caller's undo data is left out, so the
    // values that follow from the selector are not recorded beside it.
    CAudioParamChangeContext inner;
    inner.batch = context.batch;
    inner.deliverNow = context.deliverNow;
    inner.time = context.time;
    const int32_t presets = m_listBank->count();
    auto valid = [presets](int64_t index) { return index >= 0 && index < presets; };
    // The distance between the first values of two elements; a format without an element size
    // counts as 1, so that elements do not all read the same value.
    const int32_t size = change.format.elementSize > 0 ? change.format.elementSize : 1;

    if (!m_isElementEnum) {
        // In plain mode only element 0 selects, so a change that starts further on has no effect.
        if (change.firstElement > 0) return;
        if (change.elementCount <= 0 || !change.values) {
            resetParams(inner, change.group, -1, false);
            return;
        }
        // A value of 1.6 becomes index 2 and needs a list of at least three presets; with two
        // presets it is invalid and leads to the reset.
        const int64_t index = selectedIndex(change.values[0]);
        if (valid(index))
            logDropped(applyPresetEntries(m_listBank->preset(int(index))->entries, false, false, inner,
                                          change.group, -1, false));
        else
            resetParams(inner, change.group, -1, false);
        return;
    }

    if (change.elementCount <= 0 || !change.values) {
        // Without values, only a resizing change that starts at element 0 resets the group. Other
        // changes of this kind leave the members alone.
        if (change.resize && change.firstElement == 0) resetParams(inner, change.group, -1, false);
        return;
    }
    for (int32_t i = 0; i < change.elementCount; ++i) {
        const int32_t element = change.firstElement + i;
        // Only the last element carries the resize. For a change of elements 2 to 4, elements 2
        // and 3 are applied without it and element 4 with it.
        const bool resize = change.resize && i == change.elementCount - 1;
        // Only the first value of an element selects: with a size of 3, element i = 2 is read from
        // values[6].
        const int64_t index = selectedIndex(change.values[size_t(i) * size_t(size)]);
        if (valid(index))
            logDropped(applyPresetEntries(m_listBank->preset(int(index))->entries, false, false, inner,
                                          change.group, element, resize));
        else
            resetParams(inner, change.group, element, resize);
    }
}

// ---- Programs and defaults ----------------------------------------------------------------------------

int32_t CAudioParamRegistry::getPresetCount() const {
    if (!m_isMaster || !m_factoryBank) return 0;
    // An empty factory bank still counts as one preset, matching the default program that init
    // adds to the session bank.
    return m_factoryBank->count() > 0 ? m_factoryBank->count() : 1;
}

int32_t CAudioParamRegistry::getCurrentPreset() const {
    // Read atomically and without the registry lock, so this call does not wait for a preset that
    // is being loaded.
    return m_isMaster ? m_currentPreset.load(std::memory_order_acquire) : 0;
}

CString CAudioParamRegistry::getCurrentPresetName() {
    CCriticalSectionLock guard(lock);
    return presetNameLocked(m_currentPreset);
}

CString CAudioParamRegistry::getPresetName(int32_t index) {
    CCriticalSectionLock guard(lock);
    return presetNameLocked(index);
}

// For callers that must not wait: if another thread holds the registry lock, it returns false and
// leaves name as it was. A negative index asks for the current program.
bool CAudioParamRegistry::tryGetPresetName(int32_t index, CString& name) {
    if (!lock.tryEnter()) return false;
    name = presetNameLocked(index < 0 ? int32_t(m_currentPreset) : index);
    lock.leave();
    return true;
}

CString CAudioParamRegistry::presetNameLocked(int32_t index) const {
    // An index out of range or a registry without programs gives an empty name, so callers need no
    // check of their own.
    if (!m_isMaster || !m_sessionBank || index < 0 || index >= m_sessionBank->count()) return CString();
    return m_sessionBank->preset(index)->name;
}

void CAudioParamRegistry::getPresetNames(bool factory, COwnedArray<CString>& list, int32_t& current) {
    if (!m_isMaster || !m_sessionBank) {
        list.clear();
        current = -1;
        return;
    }
    auto fill = [&list](const CAudioPresetBank& bank) {
        list.setCount(bank.count());
        for (int i = 0; i < bank.count(); ++i) *list[i] = bank.preset(i)->name;
    };
    // The factory bank is read without the registry lock, because changes go to the session's own
    // copy. No factory preset counts as current, hence -1.
    if (factory) {
        current = -1;
        fill(*m_factoryBank);
        return;
    }
    CCriticalSectionLock guard(lock);
    current = m_currentPreset;
    fill(*m_sessionBank);
}

// The caller holds the control lock and the registry lock, and index must lie within the session
// bank, since it is not checked here.
void CAudioParamRegistry::applySessionPreset(int32_t index, bool includePersistent) {
    // A copy: the application may rename the current program through the name bridge.
    CAudioPreset preset;
    preset.copyFrom(*m_sessionBank->preset(index));
    logDropped(applyPresetEntries(preset.entries, false, includePersistent, CAudioParamChangeContext(), -1,
                                  -1, false));
}

void CAudioParamRegistry::selectPreset(int32_t index, CObject* source) {
    if (!m_isMaster) return;
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    if (index < 0 || index == m_currentPreset || index >= m_sessionBank->count()) return;
    // Must come before m_currentPreset changes: it saves the live values into the program being
    // left, which it finds through that index.
    captureCurrentProgram();
    if (m_paramUndo) {
        CCriticalSectionLock undo(m_paramUndo->lock);
        // On a switch from 0 to 2 the live history is parked in slot 0, the one from slot 2
        // becomes live, and slot 2 is emptied. Each history thus keeps a single owner.
        delete m_presetUndoHistories[m_currentPreset];
        m_presetUndoHistories[m_currentPreset] = m_paramUndo->currentHistory;
        m_paramUndo->currentHistory = m_presetUndoHistories[index];
        m_presetUndoHistories[index] = nullptr;
        m_paramUndo->onUndoHistoryChanged();
    }
    // Set before the preset is applied, because noteAppliedState below finds the name of the
    // program through this index.
    m_currentPreset = index;
    applySessionPreset(index, false);
    noteAppliedState();
    if (m_presetNameParam) {
        CString registryId;
        CString ownName;
        splitPresetName(m_sessionBank->preset(index)->name, registryId, ownName);
        // Passing this as the source lets onPresetNameChanged recognise the change as the
        // registry's own and not rename the program again.
        m_presetNameParam->setStringValue(0, 0, ownName, this, nullptr, nullptr);
    }
    notifyRegistryListeners(source);
}

void CAudioParamRegistry::renamePreset(int32_t index, const CString& ownName, CObject* source) {
    if (!m_isMaster) return;
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    CString full = m_id;
    full.append(":");
    full.append(ownName);
    // The current program's name is also shown by the preset-name parameter, so it goes through
    // setPresetName and can be undone. Another program is renamed in the bank only, without an
    // undo step.
    if (index == m_currentPreset) {
        setPresetName(full, true, true, true, source, nullptr, 0);
    } else if (index >= 0 && index < m_sessionBank->count()) {
        nameProgram(index, full);
        notifyRegistryListeners(source);
    }
}

// Loads a factory preset into the current program. The program index stays the same; only the
// values and the name change.
void CAudioParamRegistry::activateFactoryPreset(int32_t index) {
    if (!m_isMaster || index < 0 || index >= m_factoryBank->count()) return;
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    const CAudioPreset& preset = *m_factoryBank->preset(index);
    CAudioParamUndoData* record = makeUndoRecord(CString("ROM preset activate"));
    CAudioParamChangeContext context;
    context.undoData = record;
    if (CErrorList* error = applyPresetEntries(preset.entries, false, false, context, -1, -1, false)) {
        // Nothing changed: neither the name nor an undo step.
        CErrorList::logAndDelete(error);
        delete record;
        return;
    }
    // The name goes into the same record as the values, so one undo step takes back both.
    setPresetName(preset.name, false, true, true, this, record, 0);
    if (record) m_paramUndo->submitUndoData(record, false);
}

// Returns defined, storable members to their defaults as one batch and one undo step. Members that
// have no definition yet are passed over rather than defined here, and those that are only
// persistent keep their values.
void CAudioParamRegistry::activateDefaultPreset() {
    if (!m_isMaster) return;
    CAudioControlLockGuard control(controlLock());
    // The registry lock before the map lock, as everywhere else: the preset-name parameter's reset
    // comes back through the name bridge, which takes it too.
    CCriticalSectionLock guard(lock);
    CAudioParamUndoData* record = makeUndoRecord(CString("Master reset"));
    {
        CCriticalSectionLock map(m_paramMapLock);
        CAudioParamChangeQueue batch;
        CAudioParamChangeContext context;
        context.undoData = record;
        context.batch = &batch;
        for (auto* node : m_params) {
            CAudioParam* member = node->value();
            bool resets;
            {
                CCriticalSectionLock param(member->lock);
                resets = member->info.valid && member->info.isStorable;
            }
            // A derived value follows the resets of its sources.
            if (!resets || member->isDerived()) continue;
            CAudioParamLockScope scope(nullptr, controlLock(), false);
            member->resetToDefault(-1, -1, &scope, context, false);
            scope.release();
        }
        // This parameter is looked up by its own path in init and may lie outside the registry's
        // prefix, so the walk above need not have met it.
        if (m_presetNameParam) m_presetNameParam->resetToDefault(-1, -1, nullptr, context, false);
        m_collector->submitChanges(batch);
    }
    if (record) m_paramUndo->submitUndoData(record, false);
}

void CAudioParamRegistry::setDefaultPreset(CPosInputStream& in) {
    if (!m_isMaster) return;
    CAudioPreset preset;
    // Read before any lock is taken; a stream that cannot be read changes nothing.
    if (CErrorList* error = preset.load(in)) {
        delete error;
        return;
    }
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    // Loads the entries as defaults, which the members return to in activateDefaultPreset. The
    // current values are not what this load is aimed at.
    logDropped(applyPresetEntries(preset.entries, true, false, CAudioParamChangeContext(), -1, -1, false));
}

// Applies program 0 twice: first as values, persistent ones included, then as defaults without
// them. A later master reset therefore leads back to this program. The closing note lets
// captureCurrentProgram see whether anything changed since.
void CAudioParamRegistry::applyInitialPreset() {
    if (!m_isMaster) return;
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    CAudioPreset preset;
    preset.copyFrom(*m_sessionBank->preset(0));
    logDropped(applyPresetEntries(preset.entries, false, true, CAudioParamChangeContext(), -1, -1, false));
    logDropped(applyPresetEntries(preset.entries, true, false, CAudioParamChangeContext(), -1, -1, false));
    noteAppliedState();
}

// ---- Preset names ----------------------------------------------------------------------------------

void CAudioParamRegistry::splitPresetName(const CString& fullName, CString& registryId, CString& ownName) {
    // Splits at the first colon only: "Syn:Lead:2" gives the id "Syn" and the name "Lead:2", and
    // "Syn:" gives an empty name. Text without a colon becomes the name, with an empty id.
    for (int i = 0; i < fullName.length(); ++i) {
        if (fullName.unitAt(i) != ':') continue;
        registryId = fullName.mid(0, i);
        ownName = i + 1 < fullName.length() ? fullName.mid(i + 1, -1) : CString();
        return;
    }
    registryId = CString();
    ownName = fullName;
}

// Writes the full "id:name" text to the current program and only the part after the colon to the
// preset-name parameter, each if its flag asks for it. A record that is passed in collects the
// change and is submitted by the caller; undoable without a record makes a step of its own.
void CAudioParamRegistry::setPresetName(const CString& fullName, bool undoable, bool nameProgram,
                                        bool nameParam, CObject* source, CAudioParamUndoData* record,
                                        int32_t group) {
    if (m_isMaster && nameProgram && m_sessionBank) {
        // The flag has the same name as the method and hides it, so this-> is needed for the call.
        this->nameProgram(m_currentPreset, fullName);
        notifyRegistryListeners(source);
    }
    if (!nameParam || !m_presetNameParam) return;
    CString registryId;
    CString ownName;
    splitPresetName(fullName, registryId, ownName);
    if (undoable && !record) {
        if (CAudioParamUndoData* own = makeUndoRecord(CString("Program name change"))) {
            m_presetNameParam->setStringValue(group, 0, ownName, this, own, nullptr);
            m_paramUndo->submitUndoData(own, false);
        } else {
            m_presetNameParam->setStringValue(group, 0, ownName, this, nullptr, nullptr);
        }
        return;
    }
    m_presetNameParam->setStringValue(group, 0, ownName, this, record, nullptr);
}

void CAudioParamRegistry::onPresetNameChanged(const CBridgeNotification* notification) {
    const auto* broadcast = static_cast<const CAudioParamBroadcast*>(notification);
    // Changes that the registry made itself are dropped, or a selected program would be renamed by
    // its own name update. Only group 0 holds the name of the program.
    if (broadcast->source == this || !m_presetNameParam || !broadcast->change ||
        broadcast->change->group != 0 || !broadcast->scope)
        return;
    // Only on the control side: the audio side never takes the registry lock.
    CAudioControlLock* control = controlLock();
    if (!control || !control->isHeld()) return;
    // The broadcast runs under the collector's bridge lock, which comes after the registry lock:
    // the renaming waits, as host notices do, until the control lock has been left.
    broadcast->scope->defer(&m_nameBridge, 0, 0.0, true);
}

// The flag is set before the attempt, so if the locks cannot be had now, the request stays and a
// later renameIfPending carries it out.
void CAudioParamRegistry::renameFromPresetNameParam() {
    if (!m_presetNameParam) return;
    m_renamePending.store(true, std::memory_order_release);
    renameIfPending();
}

void CAudioParamRegistry::renameIfPending() {
    if (!m_presetNameParam || !hasPendingRename()) return;
    CAudioControlLock* control = controlLock();
    // Inside a heap-free scope this thread must not block, so locks are only tried there;
    // elsewhere it may wait for them.
    const bool mayWait = !CPoolAllocator::inHeapFreeScope();
    // Gives up with the flag still set, which leaves the rename for the next call.
    if (control && !mayWait && !control->tryEnter()) return;
    if (control && mayWait) control->enter();
    if (mayWait || locksFree()) {
        // Cleared before the text is read: a name change that comes in afterwards sets it again
        // and is not lost.
        m_renamePending.store(false, std::memory_order_release);
        CString text;
        bool valid;
        {
            // The parameter lock is released again before the registry lock is taken, which keeps
            // the order of registry before parameter.
            CCriticalSectionLock param(m_presetNameParam->lock);
            valid = m_presetNameParam->info.valid;
            if (valid) text = m_presetNameParam->getStringValue(0, 0);
        }
        if (valid) {
            CString full = m_id;
            full.append(":");
            full.append(text);
            CCriticalSectionLock guard(lock);
            // The text came from the parameter, so it is written to the program only and not back
            // to the parameter.
            setPresetName(full, false, true, false, this, nullptr, 0);
        }
    }
    if (control) control->leave();
}

bool CAudioParamRegistry::isFree() {
    if (!lock.tryEnter()) return false;
    lock.leave();
    return true;
}

// Tries the registry lock, the map lock and then the lock of each member in the map, and gives
// each back. The answer holds for the moment of the test, and no lock is kept on return.
bool CAudioParamRegistry::locksFree() {
    if (!lock.tryEnter()) return false;
    bool free = m_paramMapLock.tryEnter();
    if (free) {
        for (auto* node : m_params) {
            CCriticalSection& member = node->value()->lock;
            if (!member.tryEnter()) {
                free = false;
                break;
            }
            member.leave();
        }
        m_paramMapLock.leave();
    }
    lock.leave();
    return free;
}

void CAudioParamRegistry::notifyRegistryListeners(CObject* source) {
    CBridgeNotification notification;
    notification.source = source;
    notification.key = 0;
    notifyBridges(&notification);
}

// Returns null when no undo object is set, which callers test before they submit. The caller owns
// the record until it passes it to submitUndoData or deletes it.
CAudioParamUndoData* CAudioParamRegistry::makeUndoRecord(const CString& title) const {
    return m_paramUndo ? new CAudioParamUndoData(title, false, -1) : nullptr;
}

// ---- Preset and bank transfer ------------------------------------------------------------------------

CString CAudioParamRegistry::activationTitle(int32_t group) {
    // Group numbers are shown counting from 1: with the naming "Part", group 1 and no group-names
    // parameter the title is "Part activate (2)". A negative group gives just "Part activate".
    CString title = m_presetNaming;
    if (group < 0) {
        title.append(" activate");
        return title;
    }
    const CString groupName =
        m_groupNamesParam ? m_groupNamesParam->getStringValue(0, group) : CString::fromInt(group + 1);
    title.append(" activate (");
    title.append(groupName);
    title.append(")");
    return title;
}

// Replaces the entries of preset with the live values of the defined members that are storable or
// persistent. The name changes only for a master registry asked for it. With a group of 0 or more
// only that group is saved.
void CAudioParamRegistry::capturePreset(CAudioPreset& preset, bool withName, int32_t group) {
    CAudioControlLockGuard control(controlLock());
    preset.clearEntries();
    if (withName && m_isMaster && m_sessionBank) {
        CCriticalSectionLock guard(lock);
        preset.name = m_sessionBank->preset(m_currentPreset)->name;
    }
    CCriticalSectionLock map(m_paramMapLock);
    flushPendingBindings();
    const int32_t cut = m_defNamePrefix.length();
    for (auto* node : m_params) {
        CAudioParam* member = node->value();
        bool captured;
        {
            CCriticalSectionLock param(member->lock);
            captured = member->info.valid && (member->info.isStorable || member->info.isPersistent);
            // A member without elements in the requested group gets no entry, rather than an empty
            // one.
            if (captured && group >= 0)
                captured = member->values.isDefined() && member->values.elementCount(group) > 0;
        }
        if (!captured) continue;
        member->saveStoredValues(preset.entries.findOrInsert(node->key())->value(), nullptr, group, cut);
    }
}

// Gives write access to the session's programs and makes the private copy on first use. Every
// write to a program must go through here, because m_sessionBank may still be the factory bank,
// which can be shared across the process.
CAudioPresetBank& CAudioParamRegistry::ownSessionBank() {
    if (!m_ownSessionBank) {
        m_ownSessionBank = new CAudioPresetBank();
        m_ownSessionBank->copyFrom(*m_sessionBank);
        m_ownSessionBank->name = "Session Bank";
        m_sessionBank = m_ownSessionBank;
        // The noted state serves only to keep a shared bank shared; captureCurrentProgram does not
        // look at it once the copy exists.
        m_appliedState.clear();
    }
    return *m_ownSessionBank;
}

// Saves the live values into the current program but avoids copying a shared bank without need. It
// stays shared if the values equal the stored program or the state noted right after that program
// was applied.
void CAudioParamRegistry::captureCurrentProgram() {
    if (m_ownSessionBank) {
        capturePreset(*m_ownSessionBank->preset(m_currentPreset), false, -1);
        return;
    }
    const CAudioPreset& stored = *m_sessionBank->preset(m_currentPreset);
    CAudioPreset captured;
    // Both comparisons below take in the whole preset, so the name has to match for a difference
    // to mean changed values.
    captured.name = stored.name;
    capturePreset(captured, false, -1);
    if (captured.sameAs(stored)) return;
    // The state that applying the stored program made, untouched since: the program stays shared.
    if (m_appliedState.size() > 0) {
        // A stored program may lack entries that a capture contains, so the two can differ though
        // nothing was touched. The saved bytes are therefore compared with those from
        // noteAppliedState. If saving fails, the program is treated as changed.
        CMemoryWriteBuffer out;
        if (CErrorList* error = captured.save(out)) {
            delete error;
        } else {
            CMemoryBlock state;
            out.getData(state, true);
            if (state == m_appliedState) return;
        }
    }
    ownSessionBank().preset(m_currentPreset)->entries = captured.entries;
}

// Call it right after a program was applied, before other changes. An empty m_appliedState means
// that nothing is noted, which is also the result when saving fails.
void CAudioParamRegistry::noteAppliedState() {
    m_appliedState.clear();
    if (m_ownSessionBank) return;
    CAudioPreset captured;
    captured.name = m_sessionBank->preset(m_currentPreset)->name;
    capturePreset(captured, false, -1);
    CMemoryWriteBuffer out;
    if (CErrorList* error = captured.save(out)) {
        delete error;
        return;
    }
    out.getData(m_appliedState, true);
}

// Saves the current program and then copies its persistent values into the other programs, so that
// the bank carries the same persistent values throughout.
void CAudioParamRegistry::captureSessionBank() {
    captureCurrentProgram();
    CCriticalSectionLock map(m_paramMapLock);
    for (auto* node : m_params) {
        CAudioParam* member = node->value();
        {
            CCriticalSectionLock param(member->lock);
            if (!member->info.valid || !member->info.isPersistent) continue;
        }
        const auto* entry = m_sessionBank->preset(m_currentPreset)->entries.find(node->key());
        if (!entry) continue;
        for (int i = 0; i < m_sessionBank->count(); ++i) {
            if (i == m_currentPreset) continue;
            const auto* other = m_sessionBank->preset(i)->entries.find(node->key());
            // Programs that already hold the value are skipped, which keeps a shared bank from
            // being copied without a difference.
            if (other && other->value() == entry->value()) continue;
            // entry stays valid when the copy is made: the shared bank it lies in stays.
            ownSessionBank().preset(i)->entries.findOrInsert(node->key())->value() = entry->value();
        }
    }
}

void CAudioParamRegistry::nameProgram(int32_t index, const CString& fullName) {
    // Comparing first keeps the bank shared when the name stays the same. The index must be valid.
    if (m_sessionBank->preset(index)->name != fullName) ownSessionBank().preset(index)->name = fullName;
}

// m_sessionBank is only an alias of one of the other two banks and is not deleted itself. A cached
// factory bank goes back to the cache, an own one is deleted.
void CAudioParamRegistry::dropBanks() {
    delete m_ownSessionBank;
    m_ownSessionBank = nullptr;
    m_sessionBank = nullptr;
    if (m_sharedFactoryBank)
        CFactoryBankCache::release(m_factoryBank);
    else
        delete m_factoryBank;
    m_factoryBank = nullptr;
    m_sharedFactoryBank = false;
}

// Writes a bank name, the number of presets and then the presets. The name is "Session Bank" even
// while the session still uses the factory bank. Without a session bank nothing is written.
CErrorList* CAudioParamRegistry::saveSessionBank(COutputStream& out) const {
    if (!m_sessionBank) return nullptr;
    TML_CHECK_OWNER(out.writeString(CString("Session Bank")), fullName());
    TML_CHECK_OWNER(out.writeInt(m_sessionBank->count()), fullName());
    for (const CAudioPreset* preset : m_sessionBank->presets) TML_CHECK_OWNER(preset->save(out), fullName());
    return nullptr;
}

// Saves one preset from one of three places: the factory bank, a program of the session, where -1
// means the current one, or the live values of a registry that is not a master. Only the last case
// uses group, and it ignores index.
CErrorList* CAudioParamRegistry::acquirePreset(bool fromFactory, int32_t index, int32_t group,
                                               COutputStream& out) {
    auto indexError = [this](int32_t index) {
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 "
                         "specified.",
                         CString::fromInt(index));
    };
    if (m_isMaster && fromFactory) {
        if (index < 0 || index >= m_factoryBank->count()) return indexError(index);
        TML_CHECK_OWNER(m_factoryBank->preset(index)->save(out), fullName());
        return nullptr;
    }
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    if (m_isMaster) {
        if (index == -1) index = m_currentPreset;
        if (index < 0 || index >= m_sessionBank->count()) return indexError(index);
        // The stored copy of the current program lags behind the live values, so it is brought up
        // to date first.
        if (index == m_currentPreset) captureCurrentProgram();
        TML_CHECK_OWNER(m_sessionBank->preset(index)->save(out), fullName());
        return nullptr;
    }
    CAudioPreset preset;
    capturePreset(preset, true, group);
    TML_CHECK_OWNER(preset.save(out), fullName());
    return nullptr;
}

CErrorList* CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& out, int32_t* currentProgram) {
    // Remains -1 on an error and for the factory bank, which has no current program.
    if (currentProgram) *currentProgram = -1;
    if (!m_isMaster)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamRegistry_acquirePreset_NonMasterRegistry Acquiring bank in a "
                         "non-master registry is an error.");
    if (fromFactory) {
        TML_CHECK_OWNER(m_factoryBank->save(out), fullName());
        return nullptr;
    }
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    // Done before the program index and the presets are written, so that both describe the same
    // state.
    captureSessionBank();
    if (currentProgram) *currentProgram = m_currentPreset;
    return saveSessionBank(out);
}

CErrorList* CAudioParamRegistry::activatePreset(CPosInputStream& in, bool includePersistent, int32_t group) {
    CAudioPreset preset;
    TML_CHECK_OWNER(preset.load(in), fullName());
    CString registryId;
    CString ownName;
    splitPresetName(preset.name, registryId, ownName);
    // Only presets of this registry are accepted: "Syn:Lead" fits the id "Syn", and a name without
    // a colon fits only an empty id.
    if (registryId != m_id)
        return TML_ERROR(
            fullName(), "@tmlstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");

    CAudioControlLockGuard control(controlLock());
    CAudioParamUndoData* record = nullptr;
    {
        CCriticalSectionLock guard(lock);
        // Checked whole before anything changes: a damaged entry fails the activation.
        if (CErrorList* error = checkPresetEntries(preset.entries, false, includePersistent,
                                                   CAudioParamChangeContext(), group)) {
            return TML_PASS(error, fullName());
        }
        // Made after the check has passed, so a refused preset leaves no record to free.
        record = m_paramUndo ? new CAudioParamUndoData(activationTitle(group), false, -1) : nullptr;
        CAudioParamChangeContext context;
        context.undoData = record;
        logDropped(applyPresetEntries(preset.entries, false, includePersistent, context, group, -1, false));
        // A negative group has no slot in the preset-name parameter, so the name goes to group 0.
        setPresetName(preset.name, false, true, true, this, record, group < 0 ? 0 : group);
    }
    // Submitted when the registry lock has been left, but still under the control lock.
    if (record) m_paramUndo->submitUndoData(record, false);
    return nullptr;
}

// Replaces as many programs as bank and session have in common. program becomes current only if it
// is among those replaced; otherwise the current index stays.
CErrorList* CAudioParamRegistry::activateBank(CPosInputStream& in, bool includePersistent, int32_t program) {
    if (!m_isMaster)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating a bank in a "
                         "non-master registry is an error.");
    CAudioPresetBank bank;
    TML_CHECK_OWNER(bank.load(in), fullName());

    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    // A bank of 10 presets replaces the first 10 of 128 programs and leaves the rest; presets
    // beyond the session's count are ignored.
    const int32_t count = bank.count() < m_sessionBank->count() ? bank.count() : m_sessionBank->count();
    for (int32_t i = 0; i < count; ++i) {
        CString registryId;
        CString ownName;
        splitPresetName(bank.preset(i)->name, registryId, ownName);
        if (registryId != m_id)
            return TML_ERROR(fullName(),
                             "@tmlstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    }
    // Every preset that replaces a program is checked before anything changes: a damaged entry
    // of any of them fails the whole activation.
    for (int32_t i = 0; i < count; ++i)
        if (CErrorList* error = checkPresetEntries(bank.preset(i)->entries, false, includePersistent,
                                                   CAudioParamChangeContext(), -1))
            return TML_PASS(error, fullName());

    if (program >= 0 && program < count && program != m_currentPreset) {
        // A program the bank leaves alone keeps what it holds, as a switch of programs does.
        if (m_currentPreset >= count) {
            captureCurrentProgram();
            if (m_paramUndo) {
                CCriticalSectionLock undo(m_paramUndo->lock);
                delete m_presetUndoHistories[m_currentPreset];
                m_presetUndoHistories[m_currentPreset] = m_paramUndo->currentHistory;
                // The slot owns this history now. The current program will be a replaced one, so
                // the delete further down would otherwise free the parked history.
                m_paramUndo->currentHistory = nullptr;
            }
        }
        m_currentPreset = program;
    }
    for (int32_t i = 0; i < count; ++i) {
        ownSessionBank().preset(i)->copyFrom(*bank.preset(i));
        // Steps recorded for the old contents of a program do not fit the new ones.
        delete m_presetUndoHistories[i];
        m_presetUndoHistories[i] = nullptr;
    }
    // m_currentPreset is always below the session's count, so this asks whether the current
    // program was among the replaced ones. If not, the live values stay and only the listeners are
    // told.
    if (m_currentPreset < bank.count()) {
        if (m_paramUndo) {
            CCriticalSectionLock undo(m_paramUndo->lock);
            delete m_paramUndo->currentHistory;
            m_paramUndo->currentHistory = nullptr;
            m_paramUndo->onUndoHistoryChanged();
        }
        applySessionPreset(m_currentPreset, includePersistent);
        setPresetName(m_sessionBank->preset(m_currentPreset)->name, false, true, true, this, nullptr, 0);
    } else {
        notifyRegistryListeners(this);
    }
    return nullptr;
}

// The caller holds the control lock and the registry lock. The undo history is cloned, because the
// live one goes on changing after this call.
void CAudioParamRegistry::storeShadowLocked() {
    if (!m_shadowPreset) m_shadowPreset = new CAudioPreset();
    capturePreset(*m_shadowPreset, true, -1);
    if (!m_paramUndo) return;
    CCriticalSectionLock undo(m_paramUndo->lock);
    delete m_shadowUndoHistory;
    m_shadowUndoHistory = m_paramUndo->currentHistory ? m_paramUndo->currentHistory->clone() : nullptr;
}

void CAudioParamRegistry::updateShadowPreset() {
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    storeShadowLocked();
}

// Swaps the live state with the shadow: values, name and undo history. The first call finds no
// shadow and stores the current state as one, so the values stay the same.
void CAudioParamRegistry::exchangeShadowPreset() {
    CAudioControlLockGuard control(controlLock());
    CCriticalSectionLock guard(lock);
    if (!m_shadowPreset) storeShadowLocked();
    auto* current = new CAudioPreset();
    // Captured before the shadow is applied, since that overwrites the live values; it becomes the
    // new shadow at the end.
    capturePreset(*current, true, -1);
    logDropped(
        applyPresetEntries(m_shadowPreset->entries, false, false, CAudioParamChangeContext(), -1, -1, false));
    setPresetName(m_shadowPreset->name, false, true, true, this, nullptr, 0);
    if (m_paramUndo) {
        CCriticalSectionLock undo(m_paramUndo->lock);
        CAudioParamUndoHistory* history = m_paramUndo->currentHistory;
        // The two pointers trade places without a copy, so each history still has one owner.
        m_paramUndo->currentHistory = m_shadowUndoHistory;
        m_shadowUndoHistory = history;
        m_paramUndo->onUndoHistoryChanged();
    }
    delete m_shadowPreset;
    m_shadowPreset = current;
}

// Returns the history parked for a program, still owned by the registry, or null if there is none
// or the index is out of range. selectPreset empties the slot of the program it switches to, as
// that history is then the live one.
const CAudioParamUndoHistory* CAudioParamRegistry::presetUndoHistory(int32_t index) const {
    return index >= 0 && index < m_presetUndoHistories.count() ? m_presetUndoHistories[index] : nullptr;
}

} // namespace tml
