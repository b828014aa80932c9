// The object tree: naming and instance numbers, the lifecycle order, destruction, read-only trees.
#include "ObjectTestSupport.h"

#include <functional>
#include <typeinfo>

using namespace tml;
using namespace tml::objecttest;

namespace {

using Names = std::vector<std::string>;

// Builds, changes and destroys small object trees and checks child names, call order and error
// results. Recording objects log their init, attribute, deinit and delete calls in one common
// list, so tests that build something first clear it before the step they examine. The names read
// here come in child order, which is the order of adding, not of instance numbers.
Names childNames(const CObject* parent) {
    Names names;
    for (int i = 0; i < parent->childCount(); ++i) names.push_back(nameOf(parent->child(i)));
    return names;
}

} // namespace

// A bare name, '#0' or an unreadable number asks for number 0, which is written without a suffix.
// A taken number is replaced by one past the highest given so far: after 'a#5' the first 'a' is
// still free, the second becomes 'a#6', and a repeated 'n#3' becomes 'n#4'.
TEST_F(ObjectTest, ChildrenAreNamedWithInstanceNumbers) {
    struct Case {
        Names given;
        Names expected;
    } cases[] = {
        {{"whatsnew", "whatsnew", "whatsnew", "whatsnew", "whatsnew"},
         {"whatsnew", "whatsnew#1", "whatsnew#2", "whatsnew#3", "whatsnew#4"}},
        {{"a#5", "a", "a"}, {"a#5", "a", "a#6"}},
        {{"x#0", "x#-1", "y#b", "y#b"}, {"x", "x#-1", "y", "y#1"}},
        {{"n#3", "n#3", "n#0x10"}, {"n#3", "n#4", "n#16"}},
    };
    for (const Case& c : cases) {
        CObject* parent = add(root, "content", "parent");
        for (const std::string& name : c.given) add(parent, "content", name.c_str());
        EXPECT_EQ(childNames(parent), c.expected);
        CObject::destroyTree(parent);
    }
}

TEST_F(ObjectTest, RemovedNumbersAreReusedOnlyWhenAskedFor) {
    CObject* x0 = add(root, "content", "x");
    CObject* x1 = add(root, "content", "x");
    add(root, "content", "x");
    CObject::destroyTree(x1);
    EXPECT_EQ(root->findChild(CString("x#1")), nullptr);
    // The counter only grows: the next automatic number is 3, while #1 may be asked for again.
    EXPECT_EQ(nameOf(add(root, "content", "x")), "x#3");
    EXPECT_EQ(nameOf(add(root, "content", "x#1")), "x#1");
    // Number 0 is free again, and a bare name takes it before the counter is used: 'x', not 'x#4'.
    CObject::destroyTree(x0);
    EXPECT_EQ(nameOf(add(root, "content", "x")), "x");
    EXPECT_EQ(childNames(root), (Names{"x#2", "x#3", "x#1", "x"}));
}

TEST_F(ObjectTest, FullNamesAndLinksOfNewChildren) {
    CObject* plugin = add(root, "content", "plugin");
    CObject* env = add(plugin, "core:object", "audio-env");
    EXPECT_EQ(utf8(plugin->fullName()), "plugin");
    EXPECT_EQ(utf8(env->fullName()), "plugin.audio-env");
    EXPECT_EQ(attr(env, "full-name"), "plugin.audio-env");
    EXPECT_EQ(env->parent(), plugin);
    EXPECT_EQ(env->root(), root);
    EXPECT_EQ(env->listenerId(), -1);
    EXPECT_EQ(utf8(env->tag()), "core:object");
    EXPECT_NE(dynamic_cast<TRecorder*>(env), nullptr);
    // Here the object stops at kChildsDone; objects of a loaded file get as far as kBuilt, as the
    // lifecycle test shows.
    EXPECT_EQ(env->initState(), CObject::kChildsDone);
    EXPECT_FALSE(env->isReadOnly());
}

TEST_F(ObjectTest, TagsWithoutCreatorMakePlainObjectsWithATraceLine) {
    RecordingListener listener;
    setLogListener(&listener);
    CObject* plugin = add(root, "content", "plugin");
    CObject* plain = add(plugin, "ui:unknown", "thing");
    add(plugin, "template", "t");
    // The listener is a local, so it has to be taken out before the test returns.
    setLogListener(nullptr);
    EXPECT_EQ(listener.lines, (Names{"Creating CObject \"thing\" (tag \"ui:unknown\") // plugin"}));
    // typeid compares the exact dynamic type, where a dynamic_cast would also accept a derived
    // class.
    EXPECT_EQ(typeid(*plain), typeid(CObject));
    EXPECT_EQ(plain->classDescription(), CClassRegistry::plainDescription());
    EXPECT_NE(plain->classDescription()->findEvent(CString("release-child-bridged")), nullptr);
}

// A parent's postInit comes before the init of its first child and its initChilds after the last
// child's, so of the two only initChilds can count on the children being built.
TEST_F(ObjectTest, LifecycleRunsAttributesInitPostInitChildrenInitChilds) {
    load("Test/Objects/Tree.xml");
    // Queued handlers run in postInit, newest first; children are built completely in order.
    EXPECT_EQ(calls(),
              (Names{"init a", "z a=3", "y a=2", "x a=1", "postInit a", "init b", "x b=1b", "postInit b",
                     "initChilds b", "init c", "y c=3", "postInit c", "initChilds c", "initChilds a"}));
    EXPECT_EQ(at("a")->initState(), CObject::kBuilt);
    EXPECT_EQ(at("a.b")->initState(), CObject::kBuilt);
    EXPECT_EQ(root->initState(), CObject::kBuilt);
}

TEST_F(ObjectTest, DestroyingATreeDeinitsParentsFirstAndDeletesChildrenLastFirst) {
    load("Test/Objects/Tree.xml");
    calls().clear();
    CObject* a = at("a");
    CObject::destroyTree(a);
    // Each object's deinit runs while its children still exist, and its delete comes after theirs;
    // c is gone entirely before b's turn.
    EXPECT_EQ(calls(), (Names{"deinit a", "deinit c", "delete c", "deinit b", "delete b", "delete a"}));
    EXPECT_EQ(at("a"), nullptr);
    EXPECT_EQ(childNames(root), (Names{"data"}));
}

TEST_F(ObjectTest, AttributesSetTwiceBeforePostInitRunTheirHandlerOnceWithTheLastValue) {
    CObject* object = nullptr;
    // The false leaves the object unbuilt, so the test can set attributes first and make the init
    // calls itself.
    ASSERT_EQ(root->addChild(object, CString("core:object"), CString("o"), false), nullptr);
    EXPECT_EQ(object->setAttribute(CString("x"), CString("1"), false), nullptr);
    EXPECT_EQ(object->setAttribute(CString("y"), CString("2"), false), nullptr);
    EXPECT_EQ(object->setAttribute(CString("x"), CString("3"), false), nullptr);
    // No handler runs for this one; its value is kept and must not stay queued after postInit.
    EXPECT_EQ(object->setAttribute(CString("unbound"), CString("4"), false), nullptr);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(object->init(), nullptr);
    ASSERT_EQ(object->postInit(), nullptr);
    // x keeps its first place in the queue: y was queued after it and runs first.
    EXPECT_EQ(calls(), (Names{"init o", "y o=2", "x o=3", "postInit o"}));
    EXPECT_FALSE(object->findAttr(CString("unbound"))->isQueued());
}

TEST_F(ObjectTest, AFailingQueuedHandlerStopsPostInitAndLeavesNoValueQueued) {
    CObject* object = nullptr;
    ASSERT_EQ(root->addChild(object, CString("core:object"), CString("o"), false), nullptr);
    ASSERT_EQ(object->setAttribute(CString("x"), CString("1"), false), nullptr);
    ASSERT_EQ(object->setAttribute(CString("fail"), CString("true"), false), nullptr);
    std::vector<std::string> errors = takeEntries(object->postInit());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Handler of 'o' failed.");
    EXPECT_EQ(object->initState(), CObject::kConstructed);
    // x, queued before the failing attribute, did not run; a later set queues it again.
    EXPECT_FALSE(object->findAttr(CString("x"))->isQueued());
    // The failed attribute is off the queue too, so the second postInit runs only x and succeeds.
    // init was not called in this test, so the list holds no 'init o'.
    ASSERT_EQ(object->setAttribute(CString("x"), CString("2"), false), nullptr);
    ASSERT_EQ(object->postInit(), nullptr);
    EXPECT_EQ(calls(), (Names{"x o=2", "postInit o"}));
}

TEST_F(ObjectTest, TreesBuiltWithoutASharedRootBecomeReadOnly) {
    // The object is built while no shared root is set; putting the root back afterwards does not
    // make it writable again.
    CObject::setSharedRoot(nullptr);
    CObject* object = add(root, "core:object", "o");
    CObject::setSharedRoot(shared);
    ASSERT_TRUE(object->isReadOnly());

    // An address that is only compared, never dereferenced: it shows that a refused addChild
    // leaves its output alone.
    CObject* child = reinterpret_cast<CObject*>(1);
    EXPECT_EQ(message(object->addChild(child, CString("content"), CString("c"), false)),
              "Error adding child to read-only object.");
    EXPECT_EQ(child, reinterpret_cast<CObject*>(1));
    calls().clear();
    // Setting an attribute on a read-only object stores nothing and runs no handler, yet returns
    // no error, unlike addChild. A null result therefore doesn't prove that the value was set.
    EXPECT_EQ(object->setAttribute(CString("x"), CString("5"), true), nullptr);
    EXPECT_EQ(object->setAttrInt(CString("x"), 5, true), nullptr);
    EXPECT_FALSE(object->hasAttr(CString("x")));
    EXPECT_TRUE(calls().empty());
}

TEST_F(ObjectTest, ReleaseChildBridgedDestroysTheSenderOnly) {
    CObject* parent = add(root, "content", "p");
    add(parent, "core:object", "kid");
    calls().clear();
    CAttrMap arguments;
    // The sender is given by its full name; the handler works on the object passed to it, here the
    // sender's parent.
    arguments.setString("sender", CString("p.kid"));
    const CEventBinding* binding = parent->classDescription()->findEvent(CString("release-child-bridged"));
    ASSERT_NE(binding, nullptr);
    ASSERT_EQ(binding->flag, 1);
    EXPECT_EQ(binding->alternateHandler(parent, &arguments), nullptr);
    EXPECT_EQ(calls(), (Names{"deinit kid", "delete kid"}));
    // A sender that names the handling object itself (or nothing) leaves the tree alone.
    arguments.setString("sender", CString("p"));
    EXPECT_EQ(binding->alternateHandler(parent, &arguments), nullptr);
    EXPECT_EQ(at("p"), parent);
}

TEST_F(ObjectTest, FindEventBridgeWithoutABridgeObjectIsNull) {
    CObject* object = add(add(root, "content", "p"), "content", "q");
    // The starting value has to survive a search that finds no bridge.
    int32_t threadId = 7;
    CObjectEventBridge* bridge = nullptr;
    EXPECT_EQ(object->findEventBridge(threadId, bridge), nullptr);
    EXPECT_EQ(threadId, 7);
}

// A child's entry under its parent keeps the name it was added with, even when its name attribute
// changes. Removal has to go by the entry: looking for 'other' would miss 'solo' and leave it
// pointing to a deleted object. Each row makes the two names differ in its own way.
TEST_F(ObjectTest, RemovingAChildWhoseNameAttributeNoLongerNamesItsEntry) {
    load("Test/Objects/Templates.xml");
    CObject* source = add(root, "content", "source");
    ASSERT_EQ(source->setAttribute(CString("label"), CString("linked"), true), nullptr);
    struct Case {
        const char* how;
        // Called inside the loop, so each child is made on its row's turn, beside the twins and
        // while 'solo' is free.
        std::function<CObject*()> make;
        const char* nameAttribute;
    } cases[] = {
        {"set",
         [&] {
             CObject* child = add(root, "content", "solo");
             EXPECT_EQ(child->setAttribute(CString("name"), CString("other"), true), nullptr);
             return child;
         },
         "other"},
        // The template's content names the instance's "name" attribute.
        {"template",
         [&] {
             CObject* child = nullptr;
             EXPECT_EQ(message(root->createChild(child, CString("renaming"), CString("solo"), true, nullptr,
                                                 nullptr)),
                       "");
             return child;
         },
         "inner-name"},
        // "name" follows another object's attribute, also after the link was made.
        {"link",
         [&] {
             CObject* child = add(root, "content", "solo");
             EXPECT_EQ(child->setAttribute(CString("name"), CString("{*/source label}"), true), nullptr);
             // The link is live: the name is 'linked' at first and 'moved' after this call.
             EXPECT_EQ(source->setAttribute(CString("label"), CString("moved"), true), nullptr);
             return child;
         },
         "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CObject* twin = add(root, "content", "twin");
        CObject* twin1 = add(root, "content", "twin");
        CObject* child = c.make();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(attr(child, "name"), c.nameAttribute);
        EXPECT_EQ(root->findChild(CString("solo")), child);
        CObject::destroyTree(child);
        EXPECT_EQ(root->findChild(CString("solo")), nullptr);
        // The number is free again; the other entries stay.
        CObject* again = add(root, "content", "solo");
        // With the old entry left behind, the new child would be 'solo#1'.
        EXPECT_EQ(nameOf(again), "solo");

        // A renamed child that shares its base name with a sibling leaves the sibling's entry.
        ASSERT_EQ(twin1->setAttribute(CString("name"), CString("renamed"), true), nullptr);
        CObject::destroyTree(twin1);
        EXPECT_EQ(root->findChild(CString("twin")), twin);
        EXPECT_EQ(root->findChild(CString("twin#1")), nullptr);
        CObject::destroyTree(twin);
        // Frees the name for the next row, whose child must be plain 'solo' again.
        CObject::destroyTree(again);
        EXPECT_EQ(root->findChild(CString("twin")), nullptr);
    }
}
