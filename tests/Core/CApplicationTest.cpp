// The application object: its set-up (class tags, resources, the shared tree), the shared root,
// the roots of the other trees and its finalisation.
#include "Core/CApplication.h"
#include "Core/CNotifyServer.h"
#include "Core/CResourceReader.h"

#include "ObjectTestSupport.h"

using namespace tml;
using namespace tml::objecttest;

namespace {

// Records, when it is destroyed, whether the class registry still knew its tag.
class TRegistryWitness : public TRecorder {
public:
    // Adds one entry per destroyed object, so the length of the list also tells how many there
    // were.
    ~TRegistryWitness() override {
        registryAtDeletion().push_back(CClassRegistry::find(CString("core:object")) != nullptr);
    }
    static std::vector<bool>& registryAtDeletion() {
        static std::vector<bool> seen;
        return seen;
    }
};

// The set-up registers this tag from its own table already, so adding this row makes it appear
// twice.
const CClassTagEntry kTwiceRegisteredRows[] = {
    classRow<CObject>("core:object"),
    CClassTagTable::kEndRow,
};

// Each test starts with an empty registry, no resources and no shared root, and looks for files
// that are not embedded in an empty folder; it ends the same way.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassRegistry::clear();
        CResourceMap::clear();
        // Checks that the test before left no shared root behind; initSharedObject would refuse to
        // make another.
        ASSERT_EQ(CObject::sharedRoot(), nullptr);
        CResourceReader::setFallbackFolder(CString(scratch.path().c_str()));
        setLogListener(&log);
        calls().clear();
    }
    void TearDown() override {
        // The order matters: the application goes first, while the listener and the registry its
        // finalisation uses are still there. The records are cleared last, because destroying the
        // objects adds to them. After a test that deleted the application itself, the pointer is
        // null and this does nothing.
        delete application;
        CApplication::releaseSharedObject();
        CApplication::setAdditionalClassTags(nullptr);
        setLogListener(nullptr);
        CResourceReader::setFallbackFolder(CString());
        CClassRegistry::clear();
        CResourceMap::clear();
        TRegistryWitness::registryAtDeletion().clear();
        calls().clear();
    }

    // Registers the recording test classes, as the set-up would register the table.
    void registerTestRows(const CClassTagEntry* rows) {
        CArray<const CClassTagEntry*> list;
        CClassTagTable::appendRows(list, rows);
        // The rows are sorted before they are registered, as for the real table.
        CClassTagTable::sort(list);
        // A failure here ends this helper but not the test that called it, which would go on with
        // an empty registry.
        ASSERT_EQ(CClassRegistry::registerRows(list), nullptr);
    }

    bool logged(const std::string& part) const {
        for (const std::string& line : log.lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    filetest::ScratchFolder scratch;
    RecordingListener log;
    // A plain pointer, so that a test can delete the application early and look at what its
    // finalisation did; that test must then set it to null.
    CApplication* application = new CApplication();
};

} // namespace

TEST_F(ApplicationTest, SetUpRegistersTheTagsAndResourcesAndLogsAMissingSharedDescription) {
    ASSERT_EQ(application->init(), nullptr);

    CArray<const CClassTagEntry*> rows;
    CClassTagTable::collect(rows);
    // Counts against the collected table, so the test needs no change when a class is added: each
    // row has to give one creator and one description.
    EXPECT_EQ(CClassRegistry::creatorCount(), rows.count());
    EXPECT_NE(CClassRegistry::find(CString("core:object")), nullptr);
    EXPECT_EQ(CClassRegistry::descriptionCount(), rows.count());
    // The resource table linked into this program.
    EXPECT_GT(CResourceMap::count(), 0);
    CResourceData data;
    EXPECT_TRUE(CResourceMap::find(CString("Test/Objects/Tree.xml"), data));

    // "SharedData.xml" is neither embedded nor a file: logged, and the shared root stays empty.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Initializing application...");
    EXPECT_TRUE(logged("Unable to open file") && logged("SharedData.xml"));
    ASSERT_NE(CObject::sharedRoot(), nullptr);
    // A missing description does not fail the set-up. The root exists without children, and it has
    // neither a notify server nor a listener id.
    EXPECT_EQ(CObject::sharedRoot()->childCount(), 0);
    EXPECT_EQ(CObject::sharedRoot()->notifyServer(), nullptr);
    EXPECT_EQ(CObject::sharedRoot()->listenerId(), -1);
}

TEST_F(ApplicationTest, ATagRegisteredTwiceFailsTheSetUpBeforeResourcesAndTheSharedTree) {
    CApplication::setAdditionalClassTags(kTwiceRegisteredRows);
    const std::vector<std::string> entries = takeEntries(application->init());
    // The first entry is the message; the other two give the places the error passed through,
    // innermost first. Their line numbers change with the sources, so only the beginnings are
    // compared.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Creator for 'core:object' has already been registered.");
    EXPECT_EQ(entries[1].rfind("Sources/Core/CClassRegistry.cpp( ", 0), 0u) << entries[1];
    EXPECT_EQ(entries[2].rfind("Sources/Core/CApplication.cpp( ", 0), 0u) << entries[2];
    // Neither resources nor a shared root exist, which shows that init returned at the failed
    // registration and did not carry on.
    EXPECT_EQ(CResourceMap::count(), 0);
    EXPECT_EQ(CObject::sharedRoot(), nullptr);
}

TEST_F(ApplicationTest, TheSharedTreeIsBuiltOnceAndWritable) {
    // The test calls initSharedObject without init, so it has to supply the resources and class
    // tags that init would have set up.
    CResourceMap::fillFromLinkedTable();
    registerTestRows(testRows());
    ASSERT_EQ(application->initSharedObject(CString("Test/Objects/Tree.xml")), nullptr);
    CObject* shared = CObject::sharedRoot();
    ASSERT_NE(shared, nullptr);
    CObject* a = shared->findObject(CString("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isReadOnly());
    EXPECT_EQ(shared->findObject(CString("shared::a.b")), a->child(0));
    const int children = shared->childCount();

    EXPECT_EQ(message(application->initSharedObject(CString("Test/Objects/Tree.xml"))),
              "Shared object already exists.");
    // The refusal comes before the description is looked at: an empty name, which succeeds while
    // there is no shared root, gets the same message.
    EXPECT_EQ(message(application->initSharedObject(CString())), "Shared object already exists.");
    EXPECT_EQ(CObject::sharedRoot(), shared);
    EXPECT_EQ(shared->childCount(), children);
}

TEST_F(ApplicationTest, ASharedDescriptionThatFailsLeavesThePartTreeStored) {
    const std::vector<std::string> entries =
        takeEntries(application->initSharedObject(CString("Missing.xml")));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_NE(entries[0].find("Missing.xml"), std::string::npos);
    EXPECT_EQ(entries.back().rfind("Sources/Core/CApplication.cpp( ", 0), 0u) << entries.back();
    // The root is stored even though building it failed, so it still has to be released; TearDown
    // does that. A failed initRootObject, in contrast, leaves nothing behind.
    ASSERT_NE(CObject::sharedRoot(), nullptr);
    EXPECT_EQ(CObject::sharedRoot()->childCount(), 0);
}

TEST_F(ApplicationTest, RootsGetTheirOwnNotifyServer) {
    CObject* root = nullptr;
    // Other trees need the shared root first, even when they have no description. The caller's
    // pointer stays null after the refusal.
    EXPECT_EQ(message(application->initRootObject(root, CString())), "No shared object created.");
    EXPECT_EQ(root, nullptr);

    ASSERT_EQ(application->initSharedObject(CString()), nullptr);
    EXPECT_EQ(CObject::sharedRoot()->initState(), CObject::kChildsDone);

    // The count covers the whole process, so the test compares with the value found here instead
    // of assuming zero.
    const int servers = CNotifyServer::serverCount();
    CObject* first = nullptr;
    CObject* second = nullptr;
    ASSERT_EQ(application->initRootObject(first, CString()), nullptr);
    ASSERT_EQ(application->initRootObject(second, CString()), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->initState(), CObject::kChildsDone);
    EXPECT_EQ(first->root(), first);
    ASSERT_NE(first->notifyServer(), nullptr);
    ASSERT_NE(second->notifyServer(), nullptr);
    EXPECT_NE(first->notifyServer(), second->notifyServer());
    EXPECT_EQ(second->getNotifyServerId(), first->getNotifyServerId() + 1);
    EXPECT_EQ(CNotifyServer::serverCount(), servers + 2);

    // A description that fails: the new root and its server are gone, the reference unchanged.
    CObject* kept = first;
    const std::vector<std::string> entries =
        takeEntries(application->initRootObject(kept, CString("Missing.xml")));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back().rfind("Sources/Core/CApplication.cpp( ", 0), 0u) << entries.back();
    EXPECT_EQ(kept, first);
    EXPECT_EQ(CNotifyServer::serverCount(), servers + 2);

    // These roots belong to the caller, not to the application, and have to be destroyed here.
    // Their servers go with them, which brings the count back to where it began.
    CObject::destroyTree(second);
    CObject::destroyTree(first);
    EXPECT_EQ(CNotifyServer::serverCount(), servers);
}

TEST_F(ApplicationTest, RootsAreBuiltFromTheirDescription) {
    CResourceMap::fillFromLinkedTable();
    registerTestRows(testRows());
    ASSERT_EQ(application->initSharedObject(CString()), nullptr);
    CObject* root = nullptr;
    ASSERT_EQ(application->initRootObject(root, CString("Test/Objects/Tree.xml")), nullptr);
    ASSERT_NE(root, nullptr);
    CObject* b = root->findObject(CString("a.b"));
    ASSERT_NE(b, nullptr);
    // An object below the root uses the root's server but has a listener id of its own, so it can
    // be addressed separately.
    EXPECT_EQ(b->notifyServer(), root->notifyServer());
    EXPECT_NE(b->listenerId(), root->listenerId());
    CObject::destroyTree(root);
}

TEST_F(ApplicationTest, FinalisingDestroysTheSharedTreeWhileTheRegistryStillExists) {
    CResourceMap::fillFromLinkedTable();
    // Static, so the rows are still there when TearDown clears the registry. The witness takes the
    // place of the plain class under this tag, so the objects built from the description record
    // their end.
    static const CClassTagEntry rows[] = {
        classRow<TRegistryWitness>("core:object"),
        CClassTagTable::kEndRow,
    };
    registerTestRows(rows);
    ASSERT_EQ(application->initSharedObject(CString("Test/Objects/Tree.xml")), nullptr);
    // Building the tree has left records of its own; without them the lists below show the
    // finalisation alone.
    calls().clear();
    log.lines.clear();

    delete application;
    // Keeps TearDown from deleting the application a second time.
    application = nullptr;
    EXPECT_EQ(CObject::sharedRoot(), nullptr);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Finalizing application...");
    // The three recording objects of the tree, children before their parent.
    EXPECT_EQ(calls(), (std::vector<std::string>{"deinit a", "deinit c", "delete c", "deinit b", "delete b",
                                                 "delete a"}));
    // One true per object: the tag could still be looked up at each of the three deletions.
    // Clearing the registry before the shared tree would turn them to false.
    EXPECT_EQ(TRegistryWitness::registryAtDeletion(), std::vector<bool>(3, true));
}
