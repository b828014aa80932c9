// View states: the names a text activates, when a change applies, definitions registered and
// removed, states set before the view's children are done, the merge of the active states'
// attributes and looks, and definitions that fail.
#include "UI/CViewBaseState.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"

#include "ViewStateTestSupport.h"

using namespace tml;
using namespace tml::viewstatetest;

class ViewStatesTest : public ViewStateTest {
protected:
    // A view under parent whose state "hover" sets "mark" to "hovered" (its own "mark" is "base").
    CView* addMarkedView(CObject* parent, const char* name) {
        CView* view = addView(parent, name, {{"mark", "base"}});
        add(view, "ui:view-state", "hover",
            {{"state-name", "hover"}, {"state-attrs", "mark"}, {"mark", "hovered"}});
        return view;
    }
};

TEST_F(ViewStatesTest, ANamesTextActivatesExactlyItsNamesAndEveryChangeApplies) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "root", {{"is-root-view", "true"}});
    CView* view = addMarkedView(root, "view");
    ASSERT_NE(view, nullptr);

    struct Step {
        const char* operation; // set, unset, toggle, or the events "set-state" and "unset-state"
        const char* text;      // null: the event without a "state" argument
        const char* active;
        bool applies;
    };
    const Step steps[] = {
        {"set", "", "", false},
        {"set-state", nullptr, "", false},
        {"set-state", "", "", false},
        // Blanks before, between and after the names make no names of their own.
        {"set", "  hover   pushed ", "hover pushed", true},
        // Unsetting a name that is not active still applies.
        {"unset", "active", "hover pushed", true},
        {"unset-state", "hover", "pushed", true},
        {"toggle", "hover", "hover pushed", true},
        {"toggle", "hover", "pushed", true},
        // Two names are never one active name: toggling them sets both every time.
        {"toggle", "a b", "a b pushed", true},
        {"toggle", "a b", "a b pushed", true},
        {"toggle", "", "a b pushed", false},
        {"set-state", "hover", "a b hover pushed", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " '" + (step.text ? step.text : "(none)") + "'");
        ASSERT_EQ(view->setAttribute(CString("mark"), CString("tampered"), true), nullptr);
        const CString text(step.text ? step.text : "");
        const std::string operation = step.operation;
        CErrorList* error = nullptr;
        if (operation == "set") {
            error = view->setStates(text, false);
        } else if (operation == "unset") {
            error = view->unsetStates(text, false);
        } else if (operation == "toggle") {
            error = view->toggleStates(text, false);
        } else {
            CAttrMap arguments;
            if (step.text) arguments.setFromText("state", text);
            error = view->runEvent(CString(step.operation), arguments);
        }
        EXPECT_EQ(takeEntries(error), std::vector<std::string>{});
        EXPECT_EQ(active(view), step.active);
        const bool hover = view->activeStates.find(CString("hover")) != nullptr;
        EXPECT_EQ(attr(view, "mark"), step.applies ? (hover ? "hovered" : "base") : "tampered");
    }
}

TEST_F(ViewStatesTest, OfTwoDefinitionsOfOneNameTheLaterIsUsedAndDetachingEitherRemovesTheName) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "root", {{"is-root-view", "true"}});
    for (int detached = 0; detached < 2; ++detached) {
        SCOPED_TRACE(detached);
        CView* view = addView(root, "view", {{"mark", "base"}});
        CObject* definitions[2] = {
            add(view, "ui:view-state", "first",
                {{"state-name", "x"}, {"state-attrs", "mark"}, {"mark", "first"}}),
            add(view, "ui:view-state", "second",
                {{"state-name", "x"}, {"state-attrs", "mark"}, {"mark", "second"}}),
        };
        ASSERT_EQ(view->setStates(CString("x"), false), nullptr);
        EXPECT_EQ(attr(view, "mark"), "second");

        CObject::destroyTree(definitions[detached]);
        EXPECT_EQ(view->stateDefs.find(CString("x")), nullptr);
        // The name stays active and now sets nothing: the view's own value comes back.
        ASSERT_EQ(view->setStates(CString("x"), false), nullptr);
        EXPECT_EQ(active(view), "x");
        EXPECT_EQ(attr(view, "mark"), "base");
        CObject::destroyTree(view);
    }
}

TEST_F(ViewStatesTest, StatesSetBeforeTheChildrenAreDoneApplyInInitChilds) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "root", {{"is-root-view", "true"}});
    CObject* object = nullptr;
    ASSERT_EQ(root->addChild(object, CString("ui:view"), CString("early"), false), nullptr);
    auto* view = dynamic_cast<CView*>(object);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setAttribute(CString("mark"), CString("base"), false), nullptr);
    ASSERT_EQ(takeEntries(view->init()), std::vector<std::string>{});
    ASSERT_EQ(takeEntries(view->postInit()), std::vector<std::string>{});
    add(view, "ui:view-state", "hover",
        {{"state-name", "hover"}, {"state-attrs", "mark"}, {"mark", "hovered"}});

    // Before initChilds a change only enters the active set, and applying does nothing.
    EXPECT_EQ(view->setStates(CString("hover"), false), nullptr);
    EXPECT_EQ(view->applyStates(true), nullptr);
    EXPECT_EQ(active(view), "hover");
    EXPECT_EQ(attr(view, "mark"), "base");

    EXPECT_EQ(takeEntries(view->initChilds()), std::vector<std::string>{});
    EXPECT_EQ(attr(view, "mark"), "hovered");
}

TEST_F(ViewStatesTest, TheActiveStatesMergeInNameOrderOverTheBaseValues) {
    CObject* ui = loadStates();
    struct Case {
        const char* view;
        const char* states;
        const char* key;
        const char* colorState;
        const char* imageSetRange;
        std::vector<std::pair<const char*, const char*>> attributes;
    };
    const Case cases[] = {
        {"states.button", "active hover", "active hover", "ActiveHover", "Active", {{"mark", "hovered"}}},
        {"states.button", "active pushed", "active pushed", "Active", "Pushed", {{"inner-border", "2"}}},
        // A state without a definition changes the key only.
        {"states.button", "hover unknown", "hover unknown", "Hover", "", {{"mark", "hovered"}}},
        // No state: every governed attribute back to the view's own value.
        {"states.button", "", "", "", "", {{"mark", "base"}, {"inner-border", "0"}}},
        {"states.alarm", "error", "error", "Error", "", {}},
        {"states.alarm", "error hover", "error hover", "Hover", "", {}},
        // An attribute the view does not have takes the definition's value, and the empty text
        // when the state goes; an empty name in the list sets nothing. Definitions that govern no
        // look request none.
        {"states.plain", "tagged", "", "", "", {{"badge", "new"}}},
        {"states.plain", "gap", "", "", "", {{"badge", "gap"}, {"title", "Gap"}}},
        {"states.plain", "", "", "", "", {{"badge", ""}, {"title", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " '" + c.states + "'");
        auto* view = find(ui, c.view);
        ASSERT_NE(view, nullptr);
        const CString previous(active(view).c_str());
        ASSERT_EQ(takeEntries(view->unsetStates(previous, true)), std::vector<std::string>{});
        ASSERT_EQ(takeEntries(view->setStates(CString(c.states), true)), std::vector<std::string>{});
        EXPECT_EQ(utf8(view->nextVisual.key), c.key);
        EXPECT_EQ(utf8(view->nextVisual.colorState), c.colorState);
        EXPECT_EQ(utf8(view->nextVisual.imageSetRange), c.imageSetRange);
        for (const auto& [name, value] : c.attributes) {
            EXPECT_TRUE(view->hasAttr(CString(name))) << name;
            EXPECT_EQ(attr(view, name), value) << name;
        }
        EXPECT_FALSE(view->hasAttr(CString(""))) << "an empty name is no attribute";
    }
}

TEST_F(ViewStatesTest, DefinitionsAndCommandsThatCannotBeRegisteredFailTheirCreation) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "root", {{"is-root-view", "true"}});
    CObject* holder = add(ui, "core:object", "holder", {});
    struct Case {
        CObject* parent;
        const char* tag;
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* message; // %1: the new object's full name
    };
    const Case cases[] = {
        {holder,
         "ui:view-state",
         {{"state-name", "x"}, {"state-attrs", "mark"}},
         "Parent object is not a view."},
        {holder, "ui:view-command", {{"on-event", "mouse-press"}}, "Parent object is not a view."},
        {root, "ui:view-state", {{"state-attrs", "mark"}}, "State name is empty."},
        {root, "ui:view-state", {{"state-name", "empty"}}, "The state-attrs attribute is empty in %1"},
        {root,
         "ui:view-state",
         {{"state-name", "reserved"}, {"state-attrs", "mark duration"}},
         "Reserved attribute name specified in state-attrs in %1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CAttrMap attributes;
        for (const auto& [key, text] : c.attributes) attributes.setFromText(key, CString(text));
        CObject* child = nullptr;
        const std::string name = "bad" + std::to_string(n++);
        const std::vector<std::string> entries = takeEntries(
            c.parent->createChild(child, CString(c.tag), CString(name.c_str()), false, nullptr, &attributes));
        ASSERT_FALSE(entries.empty());
        ASSERT_NE(child, nullptr);
        std::string message = c.message;
        if (const size_t at = message.find("%1"); at != std::string::npos)
            message.replace(at, 2, utf8(child->fullName()));
        EXPECT_EQ(entries[0], message);
    }

    // A definition whose list fails stays registered: every apply with its state active fails the
    // same way, and the change of the active set stays.
    const std::vector<std::string> entries = takeEntries(root->setStates(CString("reserved"), false));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Reserved attribute name specified in state-attrs in ui.root.bad4");
    EXPECT_EQ(active(root), "reserved");
}
