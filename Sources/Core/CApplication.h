#pragma once
// The application object: it exists once per process, from the start-up to the unload. Its set-up
// registers every class tag, makes the embedded resources reachable by name and builds the shared
// object tree from "SharedData.xml", the root that every plug-in instance reaches through
// "shared::" paths. It then makes the roots of the instances' and editors' trees, each with its own
// notify server.
//
// The object has no fields: the state it manages is process-wide (the class registry, the resource
// map, the shared root, the global server list). Finalising it destroys the shared tree, while the
// class descriptions, creators and servers that the tree's objects use still exist; the registries
// and the resource map themselves are released later with the library's static objects.
#include "Core/CClassTagTable.h"
#include "Core/CErrorList.h"
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

namespace tml {

class CObject;

class CApplication {
public:
    TML_POOL_OBJECT

    // The compiled description of the shared tree.
    static constexpr const char* kSharedDescription = "SharedData.xml";

    CApplication() = default;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;
    // Logs "Finalizing application..." and destroys the shared tree.
    ~CApplication();

    // The set-up, run once by the start-up right after the object is made: registers the class-tag
    // table (a tag that stands twice fails, and nothing else runs), fills the resource map and loads
    // the shared tree. A shared description that cannot be loaded is logged; the set-up still
    // succeeds, with an empty or partial shared tree.
    [[nodiscard]] CErrorList* init();
    // Creates the shared root (no notify server) and loads the named description into it; an empty
    // name runs the root's own lifecycle instead. The root is stored before anything is loaded, and
    // stays stored, partly built, after a failure. Fails when a shared root exists already. The
    // skin's data sets that the description names are read when they are first asked for
    // (CDataSet::DeferredLoads).
    [[nodiscard]] CErrorList* initSharedObject(const CString& descriptionName);
    // Creates a root with a notify server of its own and loads the named description into it (an
    // empty name runs the root's lifecycle instead). On success root is the new object, owned by
    // the caller; on failure the new root is destroyed and root is unchanged. Fails when there is
    // no shared root.
    [[nodiscard]] CErrorList* initRootObject(CObject*& root, const CString& descriptionName);

    // The process-wide application object: set by the start-up, null before it, after a failed
    // set-up and after the finalisation at unload.
    static CApplication* instance();
    static void setInstance(CApplication* application);

    // Destroys the shared tree, when there is one, and clears the shared root.
    static void releaseSharedObject();

    // Rows that the set-up registers together with the class-tag table (null: none), for tests
    // that need a class of their own or a tag that stands twice.
    static void setAdditionalClassTags(const CClassTagEntry* rows);
};

} // namespace tml
