// View commands: the run-time templates, bindings, conditions, events run on targets with their
// arguments, state and attribute keys, resetting a shared attribute, bridged events, the failures of
// a run, and actions that take commands of the running list away.
#include "UI/CViewCommand.h"
#include "Core/CSharedAttribute.h"
#include "UI/CViewBaseState.h"

#include "ViewStateTestSupport.h"

using namespace tml;
using namespace tml::viewstatetest;

// Checks what view commands do when their event is run on the view that holds them. Each test
// builds a small object tree, puts commands below a view and fires them by event name through the
// view. The effects are then read from the calls a probe recorded, the view's active states, its
// attributes or the log. An empty list of entries stands for a run without error, while a failing
// run gives its message first and locations after it. Work that is deferred shows up after the
// event loop has been pumped.
class ViewCommandTest : public ViewStateTest {
protected:
    // The tree "ui" with a probe, a root view and the view "view" below it; commands go on view.
    void SetUp() override {
        ViewStateTest::SetUp();
        ui = makeTree();
        probe = add<TProbe>(ui, "test:probe", "probe", {});
        root = addView(ui, "root", {{"is-root-view", "true"}});
        view = addView(root, "view", {});
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use these
        // pointers without checking them again.
        ASSERT_TRUE(probe && root && view);
    }

    // Commands become children of "view" unless a parent is given, and creating one is enough to
    // bind it: no test calls addCommand to get a command to run.
    CViewCommand* command(const char* name, const Attributes& attributes, CObject* parent = nullptr) {
        return add<CViewCommand>(parent ? parent : view, "ui:view-command", name, attributes);
    }
    std::vector<std::string> run(const char* event, CAttrMap* arguments = nullptr) {
        return takeEntries(view->runCommand(CString(event), arguments));
    }

    CObject* ui = nullptr;
    TProbe* probe = nullptr;
    CView* root = nullptr;
    CView* view = nullptr;
};

TEST_F(ViewCommandTest, TheTemplatesFillWhatAnInstanceLeavesOutAndParametersGiveTypedArguments) {
    // Has to come before createChild, because the defaults checked below are expected from the
    // templates of this description.
    ASSERT_EQ(takeEntries(ui->loadDescription(CString("Test/UI/ViewStates.xml"), false)),
              std::vector<std::string>{});
    CAttrMap given;
    given.setFromText("on-event", CString("made"));
    given.setFromText("run-event", CString("probe"));
    given.setFromText("run-event-target", CString("ui.probe"));
    // The path names a child that is created further down, so it may point at nothing when the
    // command is made, as long as the child exists by the time the event runs.
    given.setFromText("run-event-params", CString(".run-event-params"));
    CViewCommand* made = nullptr;
    ASSERT_EQ(takeEntries(view->createChild(made, CString("ui:view-command"), CString("made"), true, nullptr,
                                            &given)),
              std::vector<std::string>{});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(attr(made, "run-event-target"), "ui.probe");
    // For these targets "." means the view that owns the command, so a command without explicit
    // targets acts on its own view.
    for (const char* key : {"state-target", "toggle-attr-target"}) EXPECT_EQ(attr(made, key), ".") << key;
    for (const char* key : {"condition-state-set", "set-state", "set-attr-target", "reset-shared-attr"})
        EXPECT_EQ(attr(made, key), "") << key;
    // The lookup comes first because getAttrBool alone could not tell a stored false from an
    // attribute that was never filled in.
    ASSERT_NE(made->findAttr(CString("is-run-event-bridged")), nullptr);
    EXPECT_EQ(made->findAttr(CString("is-run-event-bridged"))->type(), CAttrValue::kBool);
    EXPECT_FALSE(made->getAttrBool(CString("is-run-event-bridged")));
    EXPECT_EQ(made->ownerView, view);

    CObject* params = nullptr;
    ASSERT_EQ(made->createChild(params, CString("ui:run-event-params"), CString("run-event-params"), true,
                                nullptr, nullptr),
              nullptr);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(attr(params, "popup-tag"), "");
    // Both values are given as text, and the type is worked out for the argument: "-1" arrives as
    // an integer, while "1.5" is not turned into a number and stays text.
    for (const auto& [name, value] : {std::pair{"delta", "-1"}, std::pair{"label", "1.5"}}) {
        CAttrMap parameter;
        parameter.setFromText("attr", CString(name));
        parameter.setFromText("value", CString(value));
        CObject* child = nullptr;
        ASSERT_EQ(params->createChild(child, CString("ui:param"), CString(name), true, nullptr, &parameter),
                  nullptr);
        // The template is asked for as "ui:param", but the object it makes carries the tag
        // "ui:param-data", the one other tests give to the parameters they add directly.
        EXPECT_EQ(utf8(child->tag()), "ui:param-data");
    }

    ASSERT_EQ(run("made"), std::vector<std::string>{});
    ASSERT_EQ(probe->calls.size(), 1u);
    EXPECT_EQ(probe->calls[0].texts["delta"], "-1");
    EXPECT_EQ(probe->calls[0].types["delta"], CAttrValue::kInt);
    EXPECT_EQ(probe->calls[0].types["label"], CAttrValue::kText);
    // The container's "popup-tag" is still empty here, and an empty one adds no argument at all,
    // not even one with an empty text.
    EXPECT_EQ(probe->calls[0].texts.count("popup-tag"), 0u);

    // A "popup-tag" of the container is one more argument.
    ASSERT_EQ(params->setAttribute(CString("popup-tag"), CString("ui:menu"), true), nullptr);
    ASSERT_EQ(run("made"), std::vector<std::string>{});
    ASSERT_EQ(probe->calls.size(), 2u);
    EXPECT_EQ(probe->calls[1].texts["popup-tag"], "ui:menu");
}

TEST_F(ViewCommandTest, ACommandIsBoundOnceUnderTheEventItHadAtInitUntilItIsDetached) {
    CViewCommand* first = command("first", {{"on-event", "e"}});
    CViewCommand* second = command("second", {{"on-event", "e"}});
    // Lists the commands bound to an event in binding order. A missing entry and an empty list
    // give the same result here, so the checks that an entry is really gone look into
    // eventCommands directly.
    auto bound = [&](const char* event) {
        std::vector<CViewCommand*> commands;
        if (const auto* entry = view->eventCommands.find(CString(event)))
            for (CViewCommand* c : entry->value()) commands.push_back(c);
        return commands;
    };
    EXPECT_EQ(bound("e"), (std::vector<CViewCommand*>{first, second}));
    // Adding a command that is already bound must neither list it twice, which would run it twice
    // per event, nor move it behind the second one.
    view->addCommand(CString("e"), first);
    EXPECT_EQ(bound("e"), (std::vector<CViewCommand*>{first, second}));
    CObject::destroyTree(first);
    EXPECT_EQ(bound("e"), std::vector<CViewCommand*>{second});
    // Removing the last command removes the event's entry.
    view->removeCommand(CString("e"), second);
    EXPECT_EQ(view->eventCommands.find(CString("e")), nullptr);
    // The command was already unbound by hand, so its destruction has to cope with finding no
    // entry for its event.
    CObject::destroyTree(second);

    // A later change of "on-event" neither moves the binding nor keeps a destroyed command bound.
    CViewCommand* moved = command("moved", {{"on-event", "f"}});
    ASSERT_EQ(moved->setAttribute(CString("on-event"), CString("g"), true), nullptr);
    EXPECT_EQ(bound("f"), std::vector<CViewCommand*>{moved});
    EXPECT_TRUE(bound("g").empty());
    // The attribute now says "g" but the binding sits under "f". Unbinding by the current
    // attribute would miss it and leave a pointer to a destroyed command in the list.
    CObject::destroyTree(moved);
    EXPECT_TRUE(view->eventCommands.isEmpty());
}

TEST_F(ViewCommandTest, ConditionsTestTheStateAndWaitForTheMorphs) {
    // Each command toggles an attribute of its own name on the view, so a value of 1 after the run
    // shows that it ran.
    command("if-set", {{"on-event", "check"}, {"condition-state-set", "ok"}, {"toggle-attr", "if-set"}});
    command("if-unset",
            {{"on-event", "check"}, {"condition-state-unset", "ok"}, {"toggle-attr", "if-unset"}});
    command("always", {{"on-event", "check"}, {"toggle-attr", "always"}});
    struct Case {
        bool okActive;
        bool visualMorphing;
        bool valueMorphing;
        const char* ran; // the commands that ran, in order
    };
    // The first two rows differ in the state alone. In the last two a morph is in progress, and
    // both conditional commands hold back even though one condition in each row is met; the
    // unconditional command runs regardless.
    const Case cases[] = {
        {true, false, false, "if-set always"},
        {false, false, false, "if-unset always"},
        {true, true, false, "always"},
        {false, false, true, "always"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ran);
        view->activeStates.clear();
        // For an inactive "ok" the map stays empty, so the unset condition is tested against a
        // state that has no entry.
        if (c.okActive) view->activeStates.findOrInsert(CString("ok"))->value() = true;
        view->isVisualMorphing = c.visualMorphing;
        view->isValueMorphing = c.valueMorphing;
        // Starting from 0 is what makes the toggle readable: without it, "always" would go from 1
        // back to 0 in the second row and look as if it had not run.
        for (const char* name : {"if-set", "if-unset", "always"})
            ASSERT_EQ(view->setAttrInt(CString(name), 0, true), nullptr);
        ASSERT_EQ(run("check"), std::vector<std::string>{});
        std::string ran;
        // The names are gathered in this fixed order, so the text shows which commands ran, not
        // the order in which they did.
        for (const char* name : {"if-set", "if-unset", "always"})
            if (view->getAttrInt(CString(name)) == 1) ran += (ran.empty() ? "" : " ") + std::string(name);
        EXPECT_EQ(ran, c.ran);
    }
    view->isVisualMorphing = false;
    view->isValueMorphing = false;
}

TEST_F(ViewCommandTest, AnEventRunsOnEachTargetWithAListOfItsOwn) {
    auto* other = add<TProbe>(ui, "test:probe", "other", {});
    // The target list has blanks at both ends and two in the middle, which must not count as empty
    // targets. Of the forwarded names, "is-shift" is in the run's arguments and "missing" is not,
    // and an absent one is left out without an error.
    CViewCommand* c = command("c", {{"on-event", "e"},
                                    {"run-event", "probe"},
                                    {"run-event-target", " ui.probe  ui.other "},
                                    {"run-event-forward-params", "is-shift missing"},
                                    {"set-state", "done"},
                                    {"state-target", "."}});
    CAttrMap arguments;
    arguments.setBool("is-shift", true);
    ASSERT_EQ(run("e", &arguments), std::vector<std::string>{});
    // The second target does not see what the first one's handler added to its list.
    ASSERT_EQ(probe->calls.size(), 1u);
    ASSERT_EQ(other->calls.size(), 1u);
    for (TProbe* target : {probe, other}) {
        EXPECT_EQ(target->calls[0].texts.count("touched"), 0u);
        EXPECT_EQ(target->calls[0].texts["is-shift"], "true");
        EXPECT_EQ(target->calls[0].texts.count("missing"), 0u);
    }
    EXPECT_EQ(active(view), "done");

    // Without a target nothing runs; a target that resolves to nothing is logged and the command's
    // other keys still run.
    ASSERT_EQ(c->setAttribute(CString("run-event-target"), CString(""), true), nullptr);
    ASSERT_EQ(run("e"), std::vector<std::string>{});
    EXPECT_EQ(probe->calls.size(), 1u);
    ASSERT_EQ(c->setAttribute(CString("run-event-target"), CString("ui.nowhere"), true), nullptr);
    // A new state name is needed to show that the command went on after the failed lookup, since
    // "done" is already active from the first run.
    ASSERT_EQ(c->setAttribute(CString("set-state"), CString("still"), true), nullptr);
    ASSERT_EQ(run("e"), std::vector<std::string>{});
    // The message names the event and the path of the view, not the path of the command.
    EXPECT_TRUE(log.contains("Target not found: 'ui.nowhere' (command e) // ui.root.view"));
    EXPECT_EQ(active(view), "done still");
}

TEST_F(ViewCommandTest, StateAndAttributeKeysActOnTheirTargets) {
    CView* other = addView(root, "other", {});
    // One command carries all the state and attribute keys, each group with its own target, so an
    // action that used the wrong target would show up on another object.
    command("c", {{"on-event", "e"},
                  {"set-state", "a b"},
                  {"unset-state", "gone"},
                  {"toggle-state", "t"},
                  {"state-target", "ui.root.other"},
                  {"set-attr", "title"},
                  {"set-attr-target", "ui.probe"},
                  {"set-attr-value", "Hello"},
                  {"toggle-attr", "is-active"},
                  {"toggle-attr-target", "ui.nowhere"}});
    // "gone" has to be active beforehand, or its absence after the run would prove nothing about
    // "unset-state".
    ASSERT_EQ(other->setStates(CString("gone"), false), nullptr);
    ASSERT_EQ(run("e"), std::vector<std::string>{});
    EXPECT_EQ(active(other), "a b t");
    EXPECT_EQ(active(view), "");
    EXPECT_EQ(attr(probe, "title"), "Hello");
    EXPECT_FALSE(view->hasAttr(CString("title")));
    // A missing attribute counts as false and toggles to the integer 1; a target that resolves to
    // nothing is the view itself.
    ASSERT_NE(view->findAttr(CString("is-active")), nullptr);
    EXPECT_EQ(view->findAttr(CString("is-active"))->type(), CAttrValue::kInt);
    EXPECT_EQ(view->getAttrInt(CString("is-active")), 1);
    ASSERT_EQ(run("e"), std::vector<std::string>{});
    // On the second run "a b" is set again without duplicates, while "t" is toggled off.
    EXPECT_EQ(active(other), "a b");
    EXPECT_EQ(view->getAttrInt(CString("is-active")), 0);

    // A state target that is no view is passed over.
    command("d", {{"on-event", "f"}, {"set-state", "x"}, {"state-target", "ui.probe"}});
    ASSERT_EQ(run("f"), std::vector<std::string>{});
}

TEST_F(ViewCommandTest, ResettingASharedAttributeStoresItsDefaultText) {
    auto* shared = add<CSharedAttribute>(ui, "core:shared-attribute", "scale",
                                         {{"attribute", "scale"},
                                          {"scale", ""},
                                          {"def-value", "0.8"},
                                          {"data-name", "view-command-test-scale"}});
    // Has the same kind of attributes as the shared one but is a plain object. The reset goes by
    // the object's class, so "scale" stays "1" and does not become "0.3".
    CObject* lookalike = add(ui, "core:object", "lookalike", {{"def-value", "0.3"}, {"scale", "1"}});
    ASSERT_TRUE(shared && lookalike);
    ASSERT_EQ(shared->storeValue(CString("1.25")), nullptr);
    loop->pump();
    // Makes sure the value has left its default of 0.8, otherwise the reset below could pass
    // without doing anything.
    ASSERT_EQ(attr(shared, "scale"), "1.25");

    command("reset", {{"on-event", "reset"}, {"reset-shared-attr", "ui.scale"}});
    command("not-shared", {{"on-event", "other"}, {"reset-shared-attr", "ui.lookalike"}});
    ASSERT_EQ(run("reset"), std::vector<std::string>{});
    loop->pump();
    EXPECT_EQ(attr(shared, "scale"), "0.8");
    ASSERT_EQ(run("other"), std::vector<std::string>{});
    EXPECT_EQ(attr(lookalike, "scale"), "1");
}

TEST_F(ViewCommandTest, ABridgedEventRunsWhenTheLoopIsPumped) {
    // The bridged event is the view's own "set-state". Its target "." is the view, whereas
    // ".params" is looked up below the command itself.
    CViewCommand* c = command("c", {{"on-event", "e"},
                                    {"run-event", "set-state"},
                                    {"run-event-target", "."},
                                    {"run-event-params", ".params"},
                                    {"is-run-event-bridged", "true"}});
    add(add(c, "core:object", "params", {}), "ui:param-data", "state", {{"attr", "state"}, {"value", "lit"}});
    ASSERT_EQ(run("e"), std::vector<std::string>{});
    // The run has already succeeded, but the event is only waiting at this point; pumping the loop
    // delivers it with its argument.
    EXPECT_EQ(active(view), "");
    loop->pump();
    EXPECT_EQ(active(view), "lit");
}

TEST_F(ViewCommandTest, AParameterOfAnotherTagEndsTheRunWithItsError) {
    CViewCommand* c = command("c", {{"on-event", "e"},
                                    {"run-event", "probe"},
                                    {"run-event-target", "ui.probe"},
                                    {"run-event-params", ".params"},
                                    {"set-state", "after"}});
    // A second command on the same event shows that the error stops the whole list and not just
    // the command that failed.
    command("later", {{"on-event", "e"}, {"toggle-attr", "later"}});
    CObject* params = add(c, "core:object", "params", {});
    // A valid parameter stands before the stray one, yet the probe gets no call: the arguments
    // must be complete before the event is run.
    add(params, "ui:param-data", "ok", {{"attr", "a"}, {"value", "1"}});
    add(params, "core:object", "stray", {});
    const std::vector<std::string> entries = run("e");
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Unexpected tag 'core:object', expected <param>.");
    EXPECT_NE(entries[1].find(" // ui.root.view"), std::string::npos);
    EXPECT_TRUE(probe->calls.empty());
    EXPECT_EQ(active(view), "");
    EXPECT_FALSE(view->hasAttr(CString("later")));
}

// Actions that take commands of the running list away: the loop runs what is still bound, once,
// and a command whose own action destroyed it does nothing more.
TEST_F(ViewCommandTest, ActionsThatDestroyCommandsOfTheRunningListLeaveTheRestToRun) {
    CObject* fixture = makeTree();
    ASSERT_EQ(takeEntries(fixture->loadDescription(CString("Test/UI/ViewStates.xml"), false)),
              std::vector<std::string>{});
    struct Case {
        const char* view;
        const char* active;
        // Read from a toggled attribute, so 1 means a single run; a command run twice would be
        // back at 0.
        int toggles; // how often the last command of "destroys-middle" ran
    };
    const Case cases[] = {
        {"commands.destroys-next", "a-ran", 0},
        {"commands.destroys-itself", "", 0},
        {"commands.destroys-middle", "a-ran", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        CView* target = find(fixture, c.view);
        ASSERT_NE(target, nullptr);
        CAttrMap arguments;
        EXPECT_EQ(takeEntries(target->runCommand(CString("mouse-release"), &arguments)),
                  std::vector<std::string>{});
        EXPECT_EQ(active(target), c.active);
        EXPECT_EQ(target->getAttrInt(CString("c-runs")), c.toggles);
        EXPECT_EQ(target->findChild(CString("b")), nullptr);
        if (std::string(c.view) == "commands.destroys-itself") {
            // The view's last command for this event removed itself during the run, and the entry
            // must be gone afterwards even though the run was working through that very list.
            EXPECT_EQ(target->eventCommands.find(CString("mouse-release")), nullptr);
        }
    }
}
