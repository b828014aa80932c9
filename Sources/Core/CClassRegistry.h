#pragma once
// The creator registry: the process-wide creator map (class tag to creator and class
// description), the list of every description made at registration, and the plain class
// description used for roots and for objects of a tag that has no creator.
//
// The registry is empty until registerRows (the application's start-up, or a test) registers the
// class-tag table; clear empties it again (unload, tests). Registration runs on one thread before
// objects are created by tag; afterwards the registry is only read. A row's describe function runs
// when its tag is first looked up, so that the classes a process never makes (the editor's, in a
// host that opens no editor) cost no description.
#include "Core/CArray.h"
#include "Core/CClassDescription.h"
#include "Core/CClassTagTable.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <atomic>

namespace tml {

class CObject;

// The value of the creator map.
struct CCreatorEntry {
    CObject* (*creator)(CClassDescription* description) = nullptr;
    CClassDescription* description = nullptr;
    // The row's describe function until find has run it on description.
    mutable std::atomic<void (*)(CClassDescription*)> pendingDescribe{nullptr};
};

class CClassRegistry {
public:
    using Creator = CObject* (*)(CClassDescription* description);

    // Enters a tag; fails with "Creator for '%1' has already been registered." when the tag is in
    // the map already (the map is then unchanged).
    [[nodiscard]] static CErrorList* registerCreator(const CString& tag, Creator creator,
                                                     CClassDescription* description);
    // Binds the plain description's events, then registers the rows in their order: for each, a
    // new description (appended to the description list), to be filled by the row's describe
    // function when find first gives its entry, then registerCreator. The first error is returned
    // at once; later rows are not registered.
    [[nodiscard]] static CErrorList* registerRows(const CArray<const CClassTagEntry*>& rows);
    // registerRows over every row of the class-tag table (CClassTagTable::collect).
    [[nodiscard]] static CErrorList* registerAll();
    // Empties the creator map, deletes the descriptions last first and resets the plain
    // description. No object made by a creator may live on.
    static void clear();

    // The entry of a tag, or null; its description is complete (the first look-up of a registered
    // row describes it, whatever the thread, while look-ups beside it wait).
    static const CCreatorEntry* find(const CString& tag);
    static CClassDescription* plainDescription();
    static int creatorCount();
    static int descriptionCount();

private:
    struct State;
    static State& state();
};

} // namespace tml
