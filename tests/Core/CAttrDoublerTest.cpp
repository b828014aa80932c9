/*
 * Exercises an object that copies its "value" attribute to a chosen attribute of several target
 * objects. The fixture builds a small tree of recorder objects, and addDoubler creates a doubler
 * in it from attribute texts and returns the error message. Recorders log each run of their "x"
 * handler as an entry such as "x a=5", so the shared log shows which targets were set, in what
 * order and with what text. Creating objects can add to that log too, so a test clears it before
 * the step it wants to observe.
 */
#include "Core/CAttrDoubler.h"

#include "ObjectTestSupport.h"

using namespace tml;
using namespace tml::objecttest;

namespace {

// The object tests' classes ("core:object" makes recorders whose handler of "x" is recorded) and
// the doubler.
class AttrDoublerTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // The list passed to the registry holds pointers to these rows, so they are static and
        // outlive this function.
        static const CClassTagEntry rows[] = {
            classRow<CAttrDoubler>("core:attr-doubler"),
            CClassTagTable::kEndRow,
        };
        CArray<const CClassTagEntry*> list;
        CClassTagTable::appendRows(list, rows);
        ASSERT_EQ(CClassRegistry::registerRows(list), nullptr);
        a = add(root, "core:object", "a");
        b = add(root, "core:object", "b");
        group = add(root, "core:object", "group");
        // Drops whatever the set-up itself logged, so tests begin with an empty log.
        calls().clear();
    }

    // A doubler below parent; the error message of its creation, empty on success.
    std::string addDoubler(CAttrDoubler*& doubler, CObject* parent,
                           const std::vector<std::pair<const char*, const char*>>& attributes) {
        CAttrMap map;
        // Values go in as text and get their type from it, so "5" arrives as an integer.
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        // The doubler pointer is filled through the reference even when creation reports an error,
        // and a caller can then still inspect the object.
        return message(parent->createChild(doubler, CString("core:attr-doubler"), CString("doubler"), false,
                                           nullptr, &map));
    }

    CObject* a = nullptr;
    CObject* b = nullptr;
    CObject* group = nullptr;
};

TEST_F(AttrDoublerTest, TargetsAreTheBlankSeparatedPathsAndReceiveTheValueInOrder) {
    CAttrDoubler* doubler = nullptr;
    // The leading, doubled and trailing blanks must not produce empty paths. "^" names the
    // doubler's parent, here group, while b and a are found although they sit beside group and not
    // in it.
    ASSERT_EQ(addDoubler(doubler, group, {{"target", " b  a ^ "}, {"attr", "x"}, {"value", "5"}}), "");
    ASSERT_EQ(doubler->targetCount(), 3);
    EXPECT_EQ(utf8(doubler->targetPath(0)), "b");
    EXPECT_EQ(utf8(doubler->targetPath(1)), "a");
    EXPECT_EQ(utf8(doubler->targetPath(2)), "^");
    // The value given at creation is copied once the targets are known.
    EXPECT_EQ(calls(), (std::vector<std::string>{"x b=5", "x a=5", "x group=5"}));

    // The copy goes through text and is typed again on every target.
    struct Case {
        const char* what;
        std::function<CErrorList*()> set;
        CAttrValue::Type type;
        std::string text;
    };
    // Type detection on the target decides the outcome: 0.25 is written as "0.2500", which is no
    // integer form and therefore stays text, whereas "12" becomes an integer and "true" a boolean.
    const Case cases[] = {
        {"integer", [&] { return doubler->setAttrInt(CString("value"), 7, true); }, CAttrValue::kInt, "7"},
        {"real", [&] { return doubler->setAttrReal(CString("value"), 0.25, true); }, CAttrValue::kText,
         "0.2500"},
        {"text of a number", [&] { return doubler->setAttribute(CString("value"), CString("12"), true); },
         CAttrValue::kInt, "12"},
        {"boolean", [&] { return doubler->setAttribute(CString("value"), CString("true"), true); },
         CAttrValue::kBool, "true"},
        {"text", [&] { return doubler->setAttribute(CString("value"), CString("wide"), true); },
         CAttrValue::kText, "wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls().clear();
        ASSERT_EQ(message(c.set()), "");
        EXPECT_EQ(calls(), (std::vector<std::string>{"x b=" + c.text, "x a=" + c.text, "x group=" + c.text}));
        for (CObject* target : {a, b, group}) EXPECT_EQ(target->findAttr(CString("x"))->type(), c.type);
    }
    // The last case left a word in "x", which does not convert to a number, so the read falls back
    // to 0.
    EXPECT_DOUBLE_EQ(b->getAttrReal(CString("x")), 0.0); // "wide"
}

TEST_F(AttrDoublerTest, ALinkedValueIsFedOnToEveryTarget) {
    CObject* source = add(root, "core:object", "view");
    // Set before the doubler exists, so that its linked value already has something to deliver at
    // creation.
    ASSERT_EQ(message(source->setAttrReal(CString("width"), 80.0, true)), "");
    CAttrDoubler* doubler = nullptr;
    // From the doubler, the first "^" leads to view and the second to root, where a and b are. The
    // braces link "value" to the width of view.
    ASSERT_EQ(addDoubler(doubler, source, {{"target", "^^a ^^b"}, {"attr", "x"}, {"value", "{*view width}"}}),
              "");
    EXPECT_EQ(attr(a, "x"), "80.0000");
    calls().clear();
    // Only the source is touched; the link changes the doubler's value, and that change runs the
    // copy.
    ASSERT_EQ(message(source->setAttrReal(CString("width"), 120.5, true)), "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"x a=120.5000", "x b=120.5000"}));
    // The target holds the text "120.5000", which still reads as the number.
    EXPECT_DOUBLE_EQ(b->getAttrReal(CString("x")), 120.5);
}

TEST_F(AttrDoublerTest, ATargetDestroyedBeforeTheDoublerIsPassedOver) {
    CObject* source = add(root, "core:object", "view");
    CAttrDoubler* doubler = nullptr;
    ASSERT_EQ(addDoubler(doubler, root, {{"target", "a b"}, {"attr", "x"}, {"value", "{*view width}"}}), "");
    CObject::destroyTree(b);
    // The object is gone, so the fixture must not keep a pointer to it.
    b = nullptr;
    calls().clear();
    ASSERT_EQ(message(source->setAttrInt(CString("width"), 3, true)), "");
    // The missing target causes neither an error nor an early stop: a still gets its value.
    EXPECT_EQ(calls(), std::vector<std::string>{"x a=3"});

    // An object made later under the same path is a target again.
    b = add(root, "core:object", "b");
    // The new b is a different object, so the copy below can reach it only if the doubler goes by
    // path and not by the object it found at creation.
    calls().clear();
    ASSERT_EQ(message(source->setAttrInt(CString("width"), 4, true)), "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"x a=4", "x b=4"}));
}

TEST_F(AttrDoublerTest, BadTargetListsFailAndTheDoublerThenCopiesNothing) {
    struct Case {
        const char* target; // null: missing
        std::string error;
    };
    // One unknown path rejects the whole list: in the third case a and b exist, yet the target
    // count is 0.
    const Case cases[] = {
        {nullptr, "No target objects specified."},
        {"   ", "No target objects specified."},
        {"a missing b", "Target object 'missing' not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "(missing)");
        std::vector<std::pair<const char*, const char*>> attributes = {{"attr", "x"}};
        // A null leaves the attribute out altogether, which differs from giving a blank text but
        // ends in the same error.
        if (c.target) attributes.push_back({"target", c.target});
        CAttrDoubler* doubler = nullptr;
        EXPECT_EQ(addDoubler(doubler, root, attributes), c.error);
        // Creation failed but the object exists, so setting its value must work as a plain
        // attribute change without copies.
        ASSERT_NE(doubler, nullptr);
        EXPECT_EQ(doubler->targetCount(), 0);
        calls().clear();
        EXPECT_EQ(message(doubler->setAttrInt(CString("value"), 1, true)), "");
        EXPECT_TRUE(calls().empty());
        // Removes the failed doubler so that the next case starts from the same tree.
        CObject::destroyTree(doubler);
    }

    // Without "attr" nothing is set and nothing fails.
    CAttrDoubler* doubler = nullptr;
    ASSERT_EQ(addDoubler(doubler, root, {{"target", "a"}}), "");
    calls().clear();
    EXPECT_EQ(message(doubler->setAttrInt(CString("value"), 1, true)), "");
    EXPECT_TRUE(calls().empty());
    // A missing name must not be taken as an attribute whose name is empty.
    EXPECT_FALSE(a->hasAttr(CString("")));
}

TEST_F(AttrDoublerTest, ATargetsHandlerErrorStopsTheCopy) {
    CAttrDoubler* doubler = nullptr;
    ASSERT_EQ(addDoubler(doubler, root, {{"target", "a b group"}, {"attr", "x"}}), "");
    ASSERT_EQ(message(doubler->setAttribute(CString("attr"), CString("fail"), true)), "");
    // "attr" is read once, at init: the doubler still sets "x".
    calls().clear();
    ASSERT_EQ(message(doubler->setAttrInt(CString("value"), 2, true)), "");
    // One recorded "x" call for each of the three targets; a switch to "fail" would have left the
    // log empty.
    EXPECT_EQ(calls().size(), 3u);

    CAttrDoubler* failing = nullptr;
    // No "value" is given, so nothing is copied at creation and the failure comes only from the
    // set below.
    ASSERT_EQ(addDoubler(failing, root, {{"target", "a b group"}, {"attr", "fail"}}), "");
    // The handler accepts "false" and fails on "true". This earlier value serves as a marker: it
    // would turn to "true" if the copy went past a.
    ASSERT_EQ(message(b->setAttribute(CString("fail"), CString("false"), true)), "");
    std::vector<std::string> entries =
        takeEntries(failing->setAttribute(CString("value"), CString("true"), true));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Handler of 'a' failed.");
    // The attribute is stored although its handler failed; the error stops the remaining targets
    // but does not undo this one.
    EXPECT_EQ(attr(a, "fail"), "true");
    EXPECT_EQ(attr(b, "fail"), "false"); // not reached
    EXPECT_FALSE(group->hasAttr(CString("fail")));
}

} // namespace
