// The class-tag table, the creator registry, describe functions and handler thunks.
#include "ObjectTestSupport.h"

#include "Core/CClassTagTable.h"
#include "Core/ObjectClass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <typeinfo>

using namespace tml;
using namespace tml::objecttest;

namespace {

std::vector<std::string> tagsOf(const CArray<const CClassTagEntry*>& rows) {
    std::vector<std::string> tags;
    for (const CClassTagEntry* row : rows) tags.push_back(row->tag);
    return tags;
}

// A chain with classes that do not declare themselves: TPlain between two declared classes, and
// TLeaf below the last one.
class TPlain : public TRecorder {};
class TBelowPlain : public TPlain {
    TML_OBJECT_CLASS(TBelowPlain)

public:
    CErrorList* onBelowZ(CAttrValue* value) { return record("below-z", value); }
    CErrorList* onW(CAttrValue* value) { return record("w", value); }
    static void describe(CClassBinder<TBelowPlain>& binder) {
        TML_BIND_ATTR(binder, "z", onBelowZ);
        TML_BIND_ATTR(binder, "w", onW);
    }
};
class TLeaf : public TBelowPlain {};

// Its describe function counts its runs and takes a while, so that look-ups beside it overlap.
std::atomic<int> g_slowDescribeRuns{0};
std::atomic<bool> g_slowDescribed{false};
class TSlowDescribed : public CObject {
    TML_OBJECT_CLASS(TSlowDescribed)

public:
    static void describe(CClassBinder<TSlowDescribed>&) {
        g_slowDescribeRuns.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_slowDescribed.store(true);
    }
};

const CClassTagEntry kSlowRows[] = {
    classRow<TSlowDescribed>("test:slow"),
    CClassTagTable::kEndRow,
};

class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { CClassRegistry::clear(); }
    void TearDown() override { CClassRegistry::clear(); }
};

} // namespace

TEST_F(ClassRegistryTest, TheLibraryTableIsSortedWithoutDuplicatesAndRegisters) {
    CArray<const CClassTagEntry*> rows;
    CClassTagTable::collect(rows);
    ASSERT_GT(rows.count(), 0);
    for (int i = 1; i < rows.count(); ++i) EXPECT_LT(std::strcmp(rows[i - 1]->tag, rows[i]->tag), 0);
    EXPECT_EQ(CClassTagTable::findDuplicate(rows), nullptr);

    ASSERT_EQ(CClassRegistry::registerAll(), nullptr);
    EXPECT_EQ(CClassRegistry::creatorCount(), rows.count());
    const CCreatorEntry* entry = CClassRegistry::find(CString("core:object"));
    ASSERT_NE(entry, nullptr);
    CObject* object = entry->creator(entry->description);
    EXPECT_EQ(typeid(*object), typeid(CObject));
    EXPECT_EQ(object->classDescription(), entry->description);
    delete object;
    EXPECT_EQ(CClassRegistry::find(CString("template")), nullptr);
    EXPECT_EQ(CClassRegistry::find(CString("content")), nullptr);
}

// A row is described when its tag is first looked up, once, and a look-up on another thread at the
// same time gets the entry only once the description is complete.
TEST_F(ClassRegistryTest, ARowIsDescribedOnceOnItsFirstLookUpWhicheverThreadsAsk) {
    g_slowDescribeRuns = 0;
    g_slowDescribed = false;
    CArray<const CClassTagEntry*> rows;
    CClassTagTable::appendRows(rows, kSlowRows);
    ASSERT_EQ(CClassRegistry::registerRows(rows), nullptr);
    EXPECT_EQ(g_slowDescribeRuns.load(), 0);

    std::atomic<int> waiting{2};
    const CCreatorEntry* entries[2] = {};
    bool described[2] = {};
    auto lookUp = [&](int i) {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        entries[i] = CClassRegistry::find(CString("test:slow"));
        described[i] = g_slowDescribed.load();
    };
    std::thread first(lookUp, 0);
    std::thread second(lookUp, 1);
    first.join();
    second.join();
    ASSERT_NE(entries[0], nullptr);
    EXPECT_EQ(entries[0], entries[1]);
    EXPECT_TRUE(described[0]);
    EXPECT_TRUE(described[1]);
    EXPECT_EQ(CClassRegistry::find(CString("test:slow")), entries[0]);
    EXPECT_EQ(g_slowDescribeRuns.load(), 1);
}

TEST_F(ClassRegistryTest, ATagThatStandsTwiceFailsAtItsSecondRow) {
    static const CClassTagEntry table[] = {
        classRow<CObject>("test:c"),   classRow<CObject>("test:b"), classRow<CObject>("test:a"),
        classRow<TRecorder>("test:b"), CClassTagTable::kEndRow,
    };
    CArray<const CClassTagEntry*> rows;
    CClassTagTable::appendRows(rows, table);
    CClassTagTable::sort(rows);
    // Sorting is stable: the second "test:b" row stays behind the first.
    EXPECT_EQ(tagsOf(rows), (std::vector<std::string>{"test:a", "test:b", "test:b", "test:c"}));
    EXPECT_EQ(rows[2], &table[3]);
    EXPECT_STREQ(CClassTagTable::findDuplicate(rows), "test:b");

    std::vector<std::string> errors = takeEntries(CClassRegistry::registerRows(rows));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Creator for 'test:b' has already been registered.");
    // The first row of the tag stays registered; rows after the duplicate are not.
    const CCreatorEntry* b = CClassRegistry::find(CString("test:b"));
    ASSERT_NE(b, nullptr);
    AttrHandler handler = nullptr;
    EXPECT_FALSE(b->description->findAttrHandler(CString("x"), handler));
    EXPECT_EQ(CClassRegistry::find(CString("test:c")), nullptr);
    EXPECT_EQ(CClassRegistry::creatorCount(), 2);
    EXPECT_EQ(CClassRegistry::descriptionCount(), 3);
}

TEST_F(ClassRegistryTest, DescriptionsBindReleaseChildBridgedAndDerivedClassesRebind) {
    static const CClassTagEntry table[] = {
        classRow<CObject>("test:data"),   classRow<TDerived>("test:derived"),
        classRow<CObject>("test:object"), classRow<TRecorder>("test:recorder"),
        CClassTagTable::kEndRow,
    };
    CArray<const CClassTagEntry*> rows;
    CClassTagTable::appendRows(rows, table);
    ASSERT_EQ(CClassRegistry::registerRows(rows), nullptr);

    // Every description, the plain one included, handles "release-child-bridged".
    for (const char* tag : {"test:data", "test:derived", "test:object", "test:recorder"}) {
        const CEventBinding* binding =
            CClassRegistry::find(CString(tag))->description->findEvent(CString("release-child-bridged"));
        ASSERT_NE(binding, nullptr) << tag;
        EXPECT_EQ(binding->flag, 1);
        EXPECT_EQ(binding->handler, nullptr);
        EXPECT_NE(binding->alternateHandler, nullptr);
    }
    EXPECT_NE(CClassRegistry::plainDescription()->findEvent(CString("release-child-bridged")), nullptr);
    // Two tags with one creator: the same class, one description per row.
    EXPECT_NE(CClassRegistry::find(CString("test:data"))->description,
              CClassRegistry::find(CString("test:object"))->description);

    // The derived class's "x" replaces the base binding; "y" stays the base's.
    CObject* root = new CObject();
    root->initAsRoot();
    CObject::setSharedRoot(root);
    CObject* derived = nullptr;
    ASSERT_EQ(root->addChild(derived, CString("test:derived"), CString("d"), false), nullptr);
    calls().clear();
    EXPECT_EQ(derived->setAttribute(CString("x"), CString("1"), true), nullptr);
    EXPECT_EQ(derived->setAttribute(CString("y"), CString("2"), true), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"derived-x d=1", "y d=2"}));
    calls().clear();
    CObject::setSharedRoot(nullptr);
    CObject::destroyTree(root);
}

TEST_F(ClassRegistryTest, ARowDescribesItsClassWithEveryDeclaredClassAbove) {
    CClassDescription description;
    describeClass<TLeaf>(&description);
    // CObject's, TRecorder's (across TPlain) and TBelowPlain's, whose "z" replaces TRecorder's.
    std::vector<std::string> names;
    for (auto* node = description.attrMap().begin().node(); node; node = node->next())
        names.push_back(utf8(node->key()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fail", "w", "x", "y", "z"}));
    EXPECT_NE(description.findEvent(CString("release-child-bridged")), nullptr);

    TLeaf leaf;
    leaf.setClassDescription(&description);
    CAttrValue value;
    value.setText(CString("1"));
    calls().clear();
    for (const char* name : {"x", "z", "w"}) {
        AttrHandler handler = nullptr;
        ASSERT_TRUE(description.findAttrHandler(CString(name), handler)) << name;
        EXPECT_EQ(handler(&leaf, &value), nullptr);
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"x =1", "below-z =1", "w =1"}));
    calls().clear();
}

TEST_F(ClassRegistryTest, HandlerThunksAddOneLocationWithoutOwnerOnFailure) {
    CClassDescription description;
    describeClass<TRecorder>(&description);
    AttrHandler fail = nullptr;
    ASSERT_TRUE(description.findAttrHandler(CString("fail"), fail));

    TRecorder object;
    CAttrValue value;
    value.setBool(false);
    EXPECT_EQ(fail(&object, &value), nullptr);

    value.setBool(true);
    // The operation's own error has the message and one location; the thunk adds one more.
    std::vector<std::string> errors = takeEntries(fail(&object, &value));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[2].find(" // "), std::string::npos);
    EXPECT_NE(errors[2].find("ObjectTestSupport.h( "), std::string::npos);
}
