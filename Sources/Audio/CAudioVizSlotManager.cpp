/*
 * Gives plug-in instances of one process a common set of export slots and their display names. A
 * collector joins to get the registry and an instance id, then claims slots by that id and queues
 * listener changes for whichever instance holds a slot. The creation lock covers the registry's
 * making and destruction, m_lock covers the names, and each slot is changed under its own locks.
 */
#include "Audio/CAudioVizSlotManager.h"

namespace tml {

namespace {

// The creation lock and the registry, made at the library's set-up and released at its unload.
struct SharedRegistry {
    CCriticalSection lock;
    CAudioVizSlotManager* manager = nullptr;
    ~SharedRegistry() { delete manager; }
};

SharedRegistry& sharedRegistry() {
    // A function-local static is made at the first call, which setUpProcessObject brings about
    // early.
    static SharedRegistry registry;
    return registry;
}

} // namespace

CAudioVizSlotManager::CAudioVizSlotManager() {
    // The value -1 means that no instance owns the name; join hands out ids from 1, so the two
    // cannot clash.
    for (int32_t& owner : m_nameOwners) owner = -1;
}

void CAudioVizSlotManager::setUpProcessObject() {
    sharedRegistry();
}

CAudioVizSlotManager* CAudioVizSlotManager::join(int32_t& instanceId) {
    SharedRegistry& registry = sharedRegistry();
    CCriticalSectionLock guard(registry.lock);
    if (!registry.manager) registry.manager = new CAudioVizSlotManager();
    // Counted under the creation lock, so two collectors that join at once get different ids.
    instanceId = ++registry.manager->m_instanceCounter;
    return registry.manager;
}

CAudioVizSlotManager* CAudioVizSlotManager::shared() {
    SharedRegistry& registry = sharedRegistry();
    CCriticalSectionLock guard(registry.lock);
    return registry.manager;
}

void CAudioVizSlotManager::destroyShared() {
    SharedRegistry& registry = sharedRegistry();
    CCriticalSectionLock guard(registry.lock);
    delete registry.manager;
    // The null keeps SharedRegistry's destructor from deleting the registry twice and lets a later
    // join make a new one, whose ids start again at 1.
    registry.manager = nullptr;
}

CAudioVizExportSlot* CAudioVizSlotManager::claimExportSlot(int32_t index, int32_t instanceId) {
    CAudioVizExportSlot* slot = exportSlot(index);
    if (!slot) return nullptr;
    // The test and the claim share one lock, so of two instances that ask at once just one gets
    // the slot.
    CCriticalSectionLock guard(slot->dataLock);
    if (!slot->isFree) return nullptr;
    slot->isFree = false;
    slot->holderInstance = instanceId;
    return slot;
}

void CAudioVizSlotManager::changeListener(CAudioVizExportSlot& slot, const CString& name, int32_t delta) {
    CCriticalSectionLock guard(slot.listenLock);
    if (!slot.listenDeltas) slot.listenDeltas = new CAudioVizExportSlot::NameCounts();
    auto* entry = slot.listenDeltas->findOrInsert(name);
    entry->value() += delta;
    // Opposite requests cancel out before the holder sees them: +1 and then -1 leaves no entry. A
    // sum below 0 is kept, since the listener being taken away may already have been applied.
    if (entry->value() == 0) slot.listenDeltas->erase(entry);
}

void CAudioVizSlotManager::listenExportSlot(int32_t index, const CString& name) {
    if (CAudioVizExportSlot* slot = exportSlot(index)) changeListener(*slot, name, +1);
}

void CAudioVizSlotManager::unlistenExportSlot(int32_t index, const CString& name) {
    if (CAudioVizExportSlot* slot = exportSlot(index)) changeListener(*slot, name, -1);
}

bool CAudioVizSlotManager::setExportSlotName(int32_t index, const CString& text, int32_t owner) {
    if (!isSlotIndex(index)) return false;
    CCriticalSectionLock guard(m_lock);
    // The owner changes even when the text does not; the revision and the result follow the text
    // alone.
    m_nameOwners[index] = owner;
    if (m_names[index] == text) return false;
    m_names[index] = text;
    ++m_namesRevision;
    return true;
}

bool CAudioVizSlotManager::setInstanceSlotNames(const CMap<int32_t, CString>& names, int32_t instanceId) {
    CCriticalSectionLock guard(m_lock);
    bool changed = false;
    // First pass: names of this instance that the map lacks are cleared and lose their owner.
    // Names of other instances stay.
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (m_nameOwners[i] != instanceId || names.find(i)) continue;
        m_nameOwners[i] = -1;
        m_names[i] = CString();
        changed = true;
    }
    for (auto* node : names) {
        const int32_t i = node->key();
        if (!isSlotIndex(i)) continue;
        // Skipped when both owner and text match, so taking over an equal text from another owner
        // also counts as a change.
        if (m_nameOwners[i] == instanceId && m_names[i] == node->value()) continue;
        m_nameOwners[i] = instanceId;
        m_names[i] = node->value();
        changed = true;
    }
    // One step for the whole call, however many names changed.
    if (changed) ++m_namesRevision;
    return changed;
}

CErrorList* CAudioVizSlotManager::writeExportSlotNames(COutputStream& out) {
    // Held over both passes, so that the count written first matches the entries that follow.
    CCriticalSectionLock guard(m_lock);
    int32_t count = 0;
    for (const CString& name : m_names)
        if (!name.isEmpty()) ++count;
    TML_CHECK(out.writeInt(count));
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (m_names[i].isEmpty()) continue;
        TML_CHECK(out.writeInt(i));
        TML_CHECK(out.writeString(m_names[i]));
    }
    return nullptr;
}

int32_t CAudioVizSlotManager::namesRevision() {
    CCriticalSectionLock guard(m_lock);
    return m_namesRevision;
}

CString CAudioVizSlotManager::exportSlotName(int32_t index) {
    if (!isSlotIndex(index)) return CString();
    CCriticalSectionLock guard(m_lock);
    return m_names[index];
}

int32_t CAudioVizSlotManager::exportSlotNameOwner(int32_t index) {
    if (!isSlotIndex(index)) return -1;
    CCriticalSectionLock guard(m_lock);
    return m_nameOwners[index];
}

} // namespace tml
