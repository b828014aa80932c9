// Setting attributes: substitution, typed reads, handler queueing, maps of values and links.
#include "ObjectTestSupport.h"

using namespace tml;
using namespace tml::objecttest;

namespace {

using Names = std::vector<std::string>;

class AttrTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_EQ(root->setAttribute(CString("q"), CString("rq"), false), nullptr);
        p = add(root, "content", "p");
        o = add(p, "core:object", "o");
        set(p, "a", "pa");
        set(p, "x", "px");
        set(p, "path", "p");
        set(o, "a", "oa");
        set(o, "b", "ob");
        set(o, "k", "a");
        set(o, "xa", "XA");
        calls().clear();
    }

    void set(CObject* object, const char* name, const char* text) {
        ASSERT_EQ(object->setAttribute(CString(name), CString(text), true), nullptr) << name;
    }

    CObject* p = nullptr;
    CObject* o = nullptr;
};

} // namespace

TEST_F(AttrTest, BracesAreSubstitutedInnermostAndLastFirst) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{a}", "oa"},
        {"{x}", "px"}, // inherited from the parent
        {"{@x}", ""},  // own attributes only
        {"{@a}", "oa"},
        {"{missing}", ""},
        {"{missing?7}", "7"},
        {"{missing}tail", "tail"},
        {"{?1.0}", "1.0"}, // this attribute itself, inherited, else the alternative
        {"{a}{b}", "oaob"},
        {"{{k}}", "oa"}, // the inner pair first; its result forms the outer key
        {"{x{k}}", "XA"},
        {"a{b", "a{b"},
        {"{a}{b", "{a}{b"}, // no '}' after the last '{': nothing is substituted
        {"{a?x}y}", "oay}"},
        {"{/^ x}", "px"},
        {"{/^ q}", "rq"}, // the parent's or an ancestor's
        {"{@/^ q}", ""},  // the parent's own only
        {"{/^ a}", "pa"},
        {"{/^?false}", "false"},
        {"{/nowhere x?alt}", "alt"},
        {"{/{path} x}", "px"},
        {"{full-name}", "p.o"},
        {"{/shared::nothing x?none}", "none"},
    };
    // Each case sets an attribute of its own, so that "{?...}" finds nothing of an earlier case.
    int index = 0;
    for (const Case& c : cases) {
        CString name("r");
        name.append(CString::fromInt(index++));
        ASSERT_EQ(o->setAttribute(name, CString(c.text), false), nullptr) << c.text;
        EXPECT_EQ(utf8(o->getAttrString(name)), c.expected) << c.text;
    }
}

TEST_F(AttrTest, SubstitutedTextIsStoredWithTypeDetection) {
    set(o, "r", "{missing?7}");
    EXPECT_EQ(o->findAttr(CString("r"))->type(), CAttrValue::kInt);
    set(o, "r", "{missing}");
    EXPECT_TRUE(o->findAttr(CString("r"))->isEmpty());
    set(o, "r", "{/^?false}");
    EXPECT_EQ(o->findAttr(CString("r"))->type(), CAttrValue::kBool);
}

TEST_F(AttrTest, TextThatExpandsWithoutEndFailsInsteadOfSpinning) {
    // Each value alone is stored as it stands, but "{a}}" turns into "{{b}", then into "{a}}" again.
    set(o, "a", "{{b");
    set(o, "b", "a}}");
    ASSERT_EQ(attr(o, "a"), "{{b");
    ASSERT_EQ(attr(o, "b"), "a}}");
    EXPECT_EQ(message(o->setAttribute(CString("r"), CString("{a}}"), false)),
              "The references in attribute 'r' expand without end.");
    EXPECT_FALSE(o->hasAttr(CString("r")));
}

TEST_F(AttrTest, TheWorkOfOneExpansionIsBounded) {
    // "{{p}}" produces the m units of p as a key, which names nothing: the text stays short and
    // the steps few, while every copy makes the expansion produce m units more.
    const int m = 100000;
    const int k = int(CObject::kMaxSubstitutionWork / m);
    ASSERT_LT(2 * (k + 1), CObject::kMaxSubstitutionSteps);
    ASSERT_EQ(p->setAttribute(CString("p"), CString(std::string(size_t(m), 'u').c_str()), true), nullptr);
    auto copies = [](const char* part, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += part;
        return CString(text.c_str());
    };
    ASSERT_EQ(o->setAttribute(CString("within"), copies("{{p}}", k), false), nullptr);
    EXPECT_EQ(attr(o, "within"), "");
    EXPECT_EQ(message(o->setAttribute(CString("beyond"), copies("{{p}}", k + 1), false)),
              "The references in attribute 'beyond' expand without end.");
    EXPECT_FALSE(o->hasAttr(CString("beyond")));

    // Within the bounds, long texts and many references expand in full.
    ASSERT_EQ(o->setAttribute(CString("long"), copies("{p}", 10), false), nullptr);
    EXPECT_EQ(o->getAttrString(CString("long")).length(), 10 * m);
    ASSERT_EQ(o->setAttribute(CString("many"), copies("<{a}>", CObject::kMaxSubstitutionSteps), false),
              nullptr);
    EXPECT_EQ(attr(o, "many").substr(0, 8), "<oa><oa>");
    EXPECT_EQ(o->getAttrString(CString("many")).length(), 4 * CObject::kMaxSubstitutionSteps);
    EXPECT_EQ(
        message(o->setAttribute(CString("more"), copies("{a}", CObject::kMaxSubstitutionSteps + 1), false)),
        "The references in attribute 'more' expand without end.");
}

TEST_F(AttrTest, ANameThatRefersToItselfFailsTheDescriptionEarly) {
    // A 256-unit name holding "{name}" grows by 250 units at each step, until the step bound.
    std::vector<std::string> errors =
        takeEntries(p->loadDescription(CString("Test/Objects/Expanding.xml"), true));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "The references in attribute 'x' expand without end.");
    // The failed child was destroyed again; o is p's only child.
    ASSERT_EQ(p->childCount(), 1);
    EXPECT_EQ(p->child(0), o);
}

TEST_F(AttrTest, TypedReadsConvertThroughTheValue) {
    set(o, "t", "true");
    set(o, "h", "0x1F");
    set(o, "c", "1,5");
    ASSERT_EQ(o->setAttrReal(CString("f"), 0.7, false), nullptr);
    int marker = 0;
    ASSERT_EQ(o->setAttrPointer(CString("ptr"), &marker), nullptr);

    EXPECT_TRUE(o->getAttrBool(CString("t")));
    EXPECT_EQ(o->getAttrInt(CString("t")), 1);
    EXPECT_EQ(o->getAttrReal(CString("t")), 0.0);
    EXPECT_EQ(attr(o, "t"), "true");
    EXPECT_EQ(o->getAttrInt(CString("h")), 31);
    EXPECT_EQ(attr(o, "h"), "31");
    EXPECT_EQ(o->getAttrReal(CString("c")), 1.5);
    EXPECT_FALSE(o->getAttrBool(CString("f")));
    EXPECT_EQ(o->getAttrInt(CString("f")), 1);
    EXPECT_EQ(attr(o, "f"), "0.7000");
    EXPECT_EQ(o->getAttrPointer(CString("ptr")), &marker);
    EXPECT_EQ(attr(o, "ptr"), "");
    EXPECT_EQ(o->getAttrPointer(CString("t")), nullptr);

    EXPECT_FALSE(o->getAttrBool(CString("none")));
    EXPECT_EQ(o->getAttrInt(CString("none")), 0);
    EXPECT_EQ(o->getAttrReal(CString("none")), 0.0);
    EXPECT_EQ(&o->getAttrString(CString("none")), &CString::empty());
    EXPECT_FALSE(o->hasAttr(CString("none")));
}

TEST_F(AttrTest, TypedValuesKeepTheirTypeUnlessBracesExpand) {
    CAttrValue digits;
    digits.setText(CString("42"));
    ASSERT_EQ(o->setAttrValue(CString("d"), digits, false), nullptr);
    EXPECT_EQ(o->findAttr(CString("d"))->type(), CAttrValue::kText);

    set(o, "n", "12");
    CAttrValue braces;
    braces.setText(CString("{n}3"));
    ASSERT_EQ(o->setAttrValue(CString("e"), braces, false), nullptr);
    EXPECT_EQ(o->findAttr(CString("e"))->type(), CAttrValue::kInt);
    EXPECT_EQ(o->getAttrInt(CString("e")), 123);

    CAttrValue real;
    real.setReal(2.5);
    ASSERT_EQ(o->setAttrValue(CString("g"), real, false), nullptr);
    CAttrValue* g = o->findAttr(CString("g"));
    EXPECT_EQ(g->type(), CAttrValue::kReal);
    EXPECT_FALSE(g->hasForm(CAttrValue::kText));
}

TEST_F(AttrTest, ImmediateSetsRunHandlersAtOnceOthersQueueThem) {
    ASSERT_EQ(o->setAttrInt(CString("x"), 5, true), nullptr);
    EXPECT_EQ(calls(), (Names{"x o=5"}));
    calls().clear();

    ASSERT_EQ(o->setAttrInt(CString("x"), 6, false), nullptr);
    ASSERT_EQ(o->setAttrReal(CString("y"), 0.5, false), nullptr);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(o->postInit(), nullptr);
    EXPECT_EQ(calls(), (Names{"y o=0.5000", "x o=6", "postInit o"}));

    // Empty names and read-only objects are ignored without error.
    EXPECT_EQ(o->setAttribute(CString(), CString("1"), true), nullptr);
    EXPECT_EQ(o->setAttrInt(CString(), 1, true), nullptr);
    EXPECT_FALSE(o->hasAttr(CString()));
}

TEST_F(AttrTest, SettingAMapQueuesAndFlushesNewestFirst) {
    CAttrMap values;
    values.setFromText("x", CString("1"));
    values.setFromText("y", CString("2"));
    ASSERT_EQ(o->setAttributes(values, false), nullptr);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(o->setAttributes(values, true), nullptr);
    // Queued by the first call already; the flush runs y (queued last) first, once each.
    EXPECT_EQ(calls(), (Names{"y o=2", "x o=1"}));
}

TEST_F(AttrTest, SettingAMapStopsAtTheFirstError) {
    // d.fail follows o.y: a true y fails in d's handler, which runs at once.
    CObject* d = add(p, "core:object", "d");
    set(d, "fail", "{*/p.o y}");
    calls().clear();

    CAttrMap values;
    values.setFromText("x", CString("1"));
    values.setFromText("y", CString("true"));
    values.setFromText("z", CString("3"));
    EXPECT_EQ(message(o->setAttributes(values, true)), "Handler of 'p.d' failed.");
    EXPECT_EQ(attr(o, "x"), "1");
    EXPECT_EQ(attr(o, "y"), "true");
    EXPECT_FALSE(o->hasAttr(CString("z")));
    EXPECT_TRUE(calls().empty()); // x stays queued, not run
    EXPECT_TRUE(o->findAttr(CString("x"))->isQueued());
}

TEST_F(AttrTest, LinkedAttributesFollowTheirSource) {
    CObject* d = add(p, "core:object", "d");
    set(d, "x", "{*/^ a}"); // follows the parent's a
    set(d, "y", "{*o b}");  // a child name, searched upwards: p's child o
    set(d, "z", "{*/p.o scheme}");
    EXPECT_EQ(attr(d, "x"), "pa");
    EXPECT_EQ(attr(d, "y"), "ob");
    EXPECT_EQ(attr(d, "z"), "");
    calls().clear();

    set(p, "a", "changed");
    set(o, "b", "7");
    set(o, "scheme", "dark");
    set(o, "a", "unlinked"); // o's a is not followed by anything
    EXPECT_EQ(attr(d, "x"), "changed");
    EXPECT_EQ(d->getAttrInt(CString("y")), 7);
    EXPECT_EQ(attr(d, "z"), "dark");
    // The destination's handlers run at once as each change arrives.
    EXPECT_EQ(calls(), (Names{"x d=changed", "y d=7", "z d=dark"}));
}

// A text from outside (a name) reaches every object that links to it or takes it by reference as it
// is: its braces are no references, and no number or boolean is read from it; a description's own
// braces around it still expand, and an ordinary set makes the attribute ordinary again.
TEST_F(AttrTest, ALiteralTextTravelsAsItIs) {
    const char* const name = "} { {a} {/^ x} 0x1F";
    CObject* early = add(p, "core:object", "early");
    set(early, "shown", "{*/p.o name}"); // linked before the name is set
    ASSERT_EQ(o->setAttrText(CString("name"), CString(name), true), nullptr);
    CObject* late = add(p, "core:object", "late");
    set(late, "shown", "{*/p.o name}"); // linked after: takes the value as it stands
    set(late, "own", "{/p.o name}");
    set(late, "framed", "<{/p.o name}> {a}");
    EXPECT_EQ(attr(o, "name"), name);
    EXPECT_EQ(o->findAttr(CString("name"))->type(), CAttrValue::kText);
    for (const char* copy : {"shown", "own"}) {
        EXPECT_EQ(attr(late, copy), name) << copy;
        EXPECT_TRUE(late->findAttr(CString(copy))->isLiteral()) << copy;
    }
    EXPECT_EQ(attr(early, "shown"), name);
    EXPECT_EQ(attr(late, "framed"), std::string("<") + name + "> pa");

    // A number-like name stays text through the link.
    ASSERT_EQ(o->setAttrText(CString("name"), CString("007"), true), nullptr);
    EXPECT_EQ(late->findAttr(CString("shown"))->type(), CAttrValue::kText);
    EXPECT_EQ(attr(late, "shown"), "007");

    // A description's text set through the same link is expanded as before.
    set(o, "name", "{a}");
    EXPECT_EQ(attr(late, "shown"), "oa");
    EXPECT_FALSE(late->findAttr(CString("shown"))->isLiteral());
    CAttrValue typed;
    typed.setLiteralText(CString("{b}"));
    typed.setText(CString("{b}"));
    ASSERT_EQ(late->setAttrValue(CString("plain"), typed, true), nullptr);
    EXPECT_EQ(attr(late, "plain"), "");
}

TEST_F(AttrTest, ReferencesThatLinkNothing) {
    struct Case {
        const char* text;
    } cases[] = {{"{*^ a}"}, {"{*obj}"}, {"{*/. a}"}, {"{*/nowhere a}"}, {"{* }"}};
    for (const Case& c : cases) {
        set(o, "r", c.text);
        EXPECT_EQ(attr(o, "r"), "") << c.text;
    }
    set(o, "a", "self");
    set(p, "a", "parent");
    EXPECT_EQ(attr(o, "r"), "");
}

TEST_F(AttrTest, AFailingImmediateHandlerIsNotForwarded) {
    CObject* d = add(p, "content", "d");
    set(d, "r", "{*/p.o fail}");
    set(o, "fail", "0");
    ASSERT_EQ(attr(d, "r"), "0");
    EXPECT_EQ(message(o->setAttrInt(CString("fail"), 1, true)), "Handler of 'p.o' failed.");
    EXPECT_EQ(attr(d, "r"), "0");
}

TEST_F(AttrTest, ACycleOfLinksStopsWithAnError) {
    CObject* a = add(root, "core:object", "ca");
    CObject* b = add(root, "core:object", "cb");
    set(a, "x", "{*/cb y}");
    // The set that closes the cycle goes round it at once.
    EXPECT_EQ(message(b->setAttribute(CString("y"), CString("{*/ca x}"), true)),
              "Attribute 'y' of object 'cb' follows itself through a cycle of attribute links.");
    calls().clear();
    const std::vector<std::string> errors = takeEntries(a->setAttribute(CString("x"), CString("5"), false));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Attribute 'x' of object 'ca' follows itself through a cycle of attribute links.");
    // The change went round once: b took it, and a's handler ran when it came back.
    EXPECT_EQ(b->getAttrInt(CString("y")), 5);
    EXPECT_EQ(calls(), (Names{"y cb=5", "x ca=5"}));
}

TEST_F(AttrTest, DestroyingEitherEndRemovesTheLink) {
    CObject* d = add(p, "core:object", "d");
    CObject* e = add(p, "core:object", "e");
    set(d, "x", "{*/^ a}");
    set(e, "x", "{*/p.d y}");
    CObject::destroyTree(d);
    calls().clear();
    // p no longer forwards to d, and e's link from d is gone without a trace.
    set(p, "a", "after");
    EXPECT_TRUE(calls().empty());
    CObject::destroyTree(e);
}
