// Typed child creation and typed lookup by attribute: the class check, what is left behind after a
// failure and the exact messages.
#include "CTargetTestSupport.h"

using namespace tml;
using namespace tml::targettest;

namespace {

using Names = std::vector<std::string>;

// A location entry of the object model's sources with that owner.
bool isObjectLocation(const std::string& entry, const std::string& owner) {
    // The suffix carries the closing " ) // " before the owner, so an entry ending in " ) // ui.h"
    // does not pass for the owner "ui". The size test must come before the compare, because
    // entry.size() - end.size() is unsigned and would wrap for a shorter entry.
    const std::string end = " ) // " + owner;
    return entry.rfind("Sources/Core/CObject", 0) == 0 && entry.size() > end.size() &&
           entry.compare(entry.size() - end.size(), end.size(), end) == 0;
}

// Adds run-time templates to the tree of TargetTest, so that creation can be tried by class tag as
// well as by template tag.
class TargetTypedTest : public TargetTest {
protected:
    void SetUp() override {
        TargetTest::SetUp();
        CResourceMap::fillFromLinkedTable();
        // Run-time templates of the shared root ("widget", "loose") are visible from every tree.
        RecordingListener quiet; // their base classes are not registered here: trace lines
        setLogListener(&quiet);
        ASSERT_EQ(message(shared->loadDescription(CString("Test/Objects/Templates.xml"), true)), "");
        setLogListener(nullptr);
        // Drops whatever loading the templates may have recorded, so that the tests compare only
        // their own calls.
        calls().clear();
    }
};

} // namespace

TEST_F(TargetTypedTest, CreationFailuresLeaveNothingBehindAndNameTagAndName) {
    // A non-null address that is only compared, never dereferenced. It tells "the output was not
    // touched" apart from "the output was set to null".
    TView* const sentinel = reinterpret_cast<TView*>(uintptr_t(0x10));
    RecordingListener quiet;
    setLogListener(&quiet);
    struct Case {
        const char* tag;
        bool templateRequired;
        const char* message;
        // False means the call failed before it wrote its output, as when the required template is
        // missing; true means it got as far as the class check and left null there.
        bool childWritten;
        Names calls;
    } cases[] = {
        {"test:view", true, "Run-time template 'test:view' does not exist.", false, {}},
        {"", true, "Run-time template '' does not exist.", false, {}},
        {"no-such-class",
         false,
         "Object of invalid class created (child tag 'no-such-class', child name 'n').",
         true,
         {}},
        {"loose", true, "Object of invalid class created (child tag 'loose', child name 'n').", true, {}},
        // The object is destroyed as any other: deinit runs, init never did.
        {"test:staged",
         false,
         "Object of invalid class created (child tag 'test:staged', child name 'n').",
         true,
         {"deinit n"}},
    };
    // Every case must bring the child count back to this value, including those that had already
    // made an object before the class check refused it.
    const int children = ui->childCount();
    for (const Case& c : cases) {
        TView* child = sentinel;
        const std::vector<std::string> entries = takeEntries(
            ui->createChild(child, CString(c.tag), CString("n"), c.templateRequired, nullptr, nullptr));
        // One message and one location; the location names the parent "ui", since the child never
        // became usable.
        ASSERT_EQ(entries.size(), 2u) << c.tag;
        EXPECT_EQ(entries[0], c.message) << c.tag;
        EXPECT_TRUE(isObjectLocation(entries[1], "ui")) << entries[1];
        EXPECT_EQ(child, c.childWritten ? nullptr : sentinel) << c.tag;
        EXPECT_EQ(ui->childCount(), children) << c.tag;
        EXPECT_EQ(ui->findChild(CString("n")), nullptr) << c.tag;
        // takeCalls also empties the record, so each case starts from nothing and "deinit n" can't
        // leak into a later one.
        EXPECT_EQ(takeCalls(), c.calls) << c.tag;
    }
}

TEST_F(TargetTypedTest, ALaterFailureLeavesTheChildAttachedAndReturned) {
    TStaged* child = nullptr;
    CAttrMap attributes;
    // TStaged::init reads this with getAttrBool after it has recorded "init s", so the call shows
    // up although init fails.
    attributes.setFromText("fail-init", CString("true"));
    const std::vector<std::string> entries = takeEntries(
        ui->createChild(child, CString("test:staged"), CString("s"), false, nullptr, &attributes));
    // Only the first and the last entry are fixed here; how many locations lie between them is
    // left open.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Init of 'ui.s' failed.");
    EXPECT_TRUE(isObjectLocation(entries.back(), "ui")) << entries.back();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ui->findChild(CString("s")), child);
    EXPECT_EQ(child->initState(), CObject::kInitDone); // postInit and initChilds did not run
    // No "deinit s" follows: unlike a child of the wrong class, one whose init fails is not
    // destroyed and remains the parent's.
    EXPECT_EQ(takeCalls(), Names{"init s"});

    // The same class, created as a CObject and as itself, with its whole lifecycle.
    CObject* object = nullptr;
    EXPECT_EQ(message(ui->createChild(object, CString("test:staged"), CString("t"), false, nullptr, nullptr)),
              "");
    EXPECT_EQ(object->initState(), CObject::kChildsDone);
    // The template "widget" exists but does not yield a TView, so the typed call fails. The same
    // name "w" is then used again for the untyped call, which succeeds.
    TView* view = nullptr;
    EXPECT_EQ(message(ui->createChild(view, CString("widget"), CString("w"), true, nullptr, nullptr)),
              "Object of invalid class created (child tag 'widget', child name 'w').");
    // Without this reset the parent check below could pass on the old pointer, because "t" is a
    // child of "ui" too.
    object = nullptr;
    EXPECT_EQ(message(ui->createChild(object, CString("widget"), CString("w"), true, nullptr, nullptr)), "");
    EXPECT_EQ(object->parent(), ui);
}

TEST_F(TargetTypedTest, LookupByAttributeChecksTheClassAndNamesAttributeTextAndFullName) {
    // Its name is the text of the integer attribute set below, so the lookup succeeds only if the
    // number 7 is turned into "7" and used as a path from the root.
    TView* seven = add<TView>(root, "test:view", "7");
    // Paths are read from the holder "ui.h": "^.a" goes up to "ui" and down to "ui.a", ".missing"
    // becomes "ui.h.missing", and "ui.plain" is taken from the root.
    ASSERT_EQ(holder->setAttribute(CString("good"), CString("^.a"), true), nullptr);
    ASSERT_EQ(holder->setAttribute(CString("gone"), CString(".missing"), true), nullptr);
    ASSERT_EQ(holder->setAttribute(CString("wrong"), CString("ui.plain"), true), nullptr);
    ASSERT_EQ(holder->setAttrInt(CString("number"), 7, true), nullptr);
    // A real view that none of the attributes below refers to, so finding it in the result means
    // the call wrote nothing.
    TView* const sentinel = b;
    struct Case {
        const char* attribute;
        // Decides only whether an absent attribute is an error. A name that leads nowhere or to
        // the wrong class fails even when this is false, as "gone" and "wrong" show.
        bool required;
        const char* message;
        TView* result;
    } cases[] = {
        {"good", true, "", a},
        {"number", true, "", seven},
        {"none", false, "", nullptr},
        {"none", true, "Object name attribute 'none' cannot be empty.", nullptr},
        {"gone", false, "Name attribute 'gone' refers to a non-existent object '.missing' ('ui.h.missing')",
         sentinel},
        {"wrong", false,
         "Name attribute 'wrong' refers to object 'ui.plain' ('ui.plain') of incompatible type.", nullptr},
    };
    // The output differs by outcome: an absent attribute and a wrong class give null, while a
    // missing object leaves the caller's pointer as it was.
    for (const Case& c : cases) {
        TView* result = sentinel;
        const std::vector<std::string> entries =
            takeEntries(holder->findObjectByAttr(result, CString(c.attribute), c.required));
        EXPECT_EQ(entries.empty() ? std::string() : entries[0], c.message) << c.attribute;
        if (!entries.empty()) {
            EXPECT_TRUE(isObjectLocation(entries.back(), "ui.h")) << entries.back();
        }
        EXPECT_EQ(result, c.result) << c.attribute;
    }
    // The integer's text form was made once and stays cached in the value.
    EXPECT_TRUE(holder->findAttr(CString("number"))->hasForm(CAttrValue::kText));
    // Looking up an absent attribute must not create it as a side effect.
    EXPECT_FALSE(holder->hasAttr(CString("none")));
}
