#include "Core/CApplication.h"

#include "Core/CArray.h"
#include "Core/CClassRegistry.h"
#include "Core/CDataSet.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/Log.h"

namespace tml {

namespace {

CApplication* g_application = nullptr;
const CClassTagEntry* g_additionalRows = nullptr;

// The lifecycle of a root that gets no description: init, postInit, initChilds, up to the first
// failure.
[[nodiscard]] CErrorList* runLifecycle(CObject* root) {
    TML_CHECK(root->init());
    TML_CHECK(root->postInit());
    TML_CHECK(root->initChilds());
    return nullptr;
}

} // namespace

CApplication* CApplication::instance() {
    return g_application;
}

void CApplication::setInstance(CApplication* application) {
    g_application = application;
}

void CApplication::setAdditionalClassTags(const CClassTagEntry* rows) {
    g_additionalRows = rows;
}

CErrorList* CApplication::init() {
    logLine("Initializing application...");

    CArray<const CClassTagEntry*> rows;
    CClassTagTable::collect(rows);
    if (g_additionalRows) {
        CClassTagTable::appendRows(rows, g_additionalRows);
        CClassTagTable::sort(rows);
    }
    // A tag that stands twice ends the set-up here: no resource is known and no tree is built.
    TML_CHECK(CClassRegistry::registerRows(rows));

    CResourceMap::fillFromLinkedTable();

    if (CErrorList* error = initSharedObject(CString(kSharedDescription))) CErrorList::logAndDelete(error);
    return nullptr;
}

CErrorList* CApplication::initSharedObject(const CString& descriptionName) {
    if (CObject::sharedRoot())
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CApplication_initSharedObject Shared object already exists.");

    CObject* shared = new CObject();
    shared->initAsRoot();
    shared->setNotifyServer(nullptr);
    // Stored before anything is built into it, so that the objects built below are not read-only.
    CObject::setSharedRoot(shared);

    if (!descriptionName.isEmpty()) {
        // The skin's data sets are read when an editor first asks for them, not by every host that
        // loads the library.
        CDataSet::DeferredLoads deferred;
        TML_CHECK(shared->loadDescription(descriptionName, true));
    } else {
        TML_CHECK(runLifecycle(shared));
    }
    return nullptr;
}

CErrorList* CApplication::initRootObject(CObject*& root, const CString& descriptionName) {
    if (!CObject::sharedRoot())
        return TML_ERROR(CString::empty(), "@tmlstr_CApplication_initRootObject No shared object created.");

    CObject* object = new CObject();
    object->initAsRoot();
    // The server enters itself in the global server list; the root owns it from here on.
    object->setNotifyServer(new CNotifyServer());

    CErrorList* error =
        descriptionName.isEmpty() ? runLifecycle(object) : object->loadDescription(descriptionName, true);
    if (error) {
        error = TML_PASS(error, CString::empty());
        CObject::destroyTree(object);
        return error;
    }
    root = object;
    return nullptr;
}

void CApplication::releaseSharedObject() {
    CObject* shared = CObject::sharedRoot();
    if (!shared) return;
    // "shared::" paths still resolve while the tree's objects are deinitialised.
    CObject::destroyTree(shared);
    CObject::setSharedRoot(nullptr);
}

CApplication::~CApplication() {
    logLine("Finalizing application...");
    // The shared tree goes now, while the class descriptions, creators and notify servers that its
    // objects use still exist; they are released after it, with the library's static objects.
    releaseSharedObject();
    if (g_application == this) g_application = nullptr;
}

} // namespace tml
