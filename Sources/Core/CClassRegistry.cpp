/*
 * Keeps the creator map in one process-wide state and fills class descriptions on demand.
 * registerAll passes the collected rows to registerRows, which gives each row an empty description
 * and parks its describe function in the map entry; the first find of the tag runs it. Entries
 * only point at descriptions, which the description list owns. The map itself has no lock, so
 * registration must be over before other threads call find.
 */
#include "Core/CClassRegistry.h"

#include "Core/CObject.h"
#include "Core/ObjectClass.h"

#include <mutex>

namespace tml {

struct CClassRegistry::State {
    // Serialises the describe functions that find runs (one may look another tag up).
    std::recursive_mutex describeLock;
    CClassDescription plainDescription;
    CMap<CString, CCreatorEntry> creators;
    COwnedArray<CClassDescription> descriptions;

    // The registries go in the reverse order of their set-up: the descriptions, the creator map,
    // then the plain description.
    ~State() {
        descriptions.clear();
        creators.clear();
    }
};

CClassRegistry::State& CClassRegistry::state() {
    static State s;
    return s;
}

CErrorList* CClassRegistry::registerCreator(const CString& tag, Creator creator,
                                            CClassDescription* description) {
    bool inserted = false;
    auto* node = state().creators.findOrInsert(tag, &inserted);
    if (!inserted)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CObject_registerCreator Creator for '%1' has already been registered.",
                         tag);
    node->value().creator = creator;
    node->value().description = description;
    return nullptr;
}

CErrorList* CClassRegistry::registerRows(const CArray<const CClassTagEntry*>& rows) {
    State& s = state();
    describeClass<CObject>(&s.plainDescription);
    for (const CClassTagEntry* row : rows) {
        if (!row || CClassTagTable::isEndRow(*row)) break;
        const CString tag(row->tag ? row->tag : "");
        CClassDescription* description = new CClassDescription();
        // The list owns the description before the tag is tried, so a rejected row leaks nothing:
        // two rows with one tag end with two descriptions and one creator.
        s.descriptions.add(description);
        // The error goes back as registerCreator made it: the caller adds its own location.
        if (CErrorList* error = registerCreator(tag, row->creator, description)) return error;
        s.creators.find(tag)->value().pendingDescribe.store(row->describe, std::memory_order_release);
    }
    return nullptr;
}

CErrorList* CClassRegistry::registerAll() {
    CArray<const CClassTagEntry*> rows;
    CClassTagTable::collect(rows);
    return registerRows(rows);
}

void CClassRegistry::clear() {
    State& s = state();
    s.descriptions.clear();
    s.creators.clear();
    // A member of the state, so it is emptied rather than deleted and pointers to it stay valid.
    s.plainDescription.attrMap().clear();
    s.plainDescription.eventMap().clear();
}

const CCreatorEntry* CClassRegistry::find(const CString& tag) {
    State& s = state();
    const auto* node = s.creators.find(tag);
    if (!node) return nullptr;
    const CCreatorEntry& entry = node->value();
    if (entry.pendingDescribe.load(std::memory_order_acquire)) {
        std::lock_guard<std::recursive_mutex> guard(s.describeLock);
        // Checked again under the lock, as another thread may have described the class while this
        // one waited.
        if (auto* describe = entry.pendingDescribe.load(std::memory_order_relaxed)) {
            describe(entry.description);
            // Cleared only after describe returns, so a thread that reads null without the lock
            // sees the filled description.
            entry.pendingDescribe.store(nullptr, std::memory_order_release);
        }
    }
    return &entry;
}

CClassDescription* CClassRegistry::plainDescription() {
    return &state().plainDescription;
}

int CClassRegistry::creatorCount() {
    return state().creators.count();
}

int CClassRegistry::descriptionCount() {
    return state().descriptions.count();
}

} // namespace tml
