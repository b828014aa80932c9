// State switches: the condition parser with its messages, the rounding of watched values, the
// watched UI parameters (shared per bridge, whatever path names it, following the switch's
// element), the states applied (later states win, the default state when none holds, nothing
// during building), state tags that replace the targets, and the description's two uses: a
// control-array item's button disabled while its side-chain mute is set, and a frame hidden while
// the host is offline.
#include "SwitchesTestSupport.h"

#include "UI/CView.h"

using namespace tml;
using namespace tml::switchestest;

namespace stateswitchtest {

// Adds helpers to the switch fixture: one makes a bare switch for parser and registration tests,
// one turns a parsed condition into text that can be compared, and two read the tree back.
// Attributes are looked up by path on each call, because a state tag may have replaced the object
// since the last one.
class StateSwitchTest : public SwitchesTestBase {
protected:
    // A switch made now below "ui", with no states.
    CStateSwitch* makeSwitch(const char* name,
                             std::initializer_list<std::pair<const char*, const char*>> attributes) {
        // A failed creation is reported but not fatal, since ASSERT macros only work in functions
        // that return void. The result may therefore be null, and callers check it.
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "ui:state-switch", name, attributes, &made), "");
        return dynamic_cast<CStateSwitch*>(made);
    }
    // The parse of text by sw: its message, or the groups as "a[offset]!{values}&...|...".
    static std::string parse(CStateSwitch* sw, const char* text) {
        // The parsed state is dropped on return, but the parse also adds watched parameters to the
        // switch, and those stay behind.
        CStateSwitchState state;
        const std::string message = takeMessage(sw->buildExpression(CString(text), state));
        if (!message.empty()) return message;
        std::string out;
        // Groups are alternatives joined by "|" and conditions inside a group are joined by "&".
        // For example " ui.bands-bridge [2] != 0  2 " comes out as "ui.bands-bridge[2]!{0 2}".
        for (int g = 0; g < state.groups.count(); ++g) {
            if (g) out += "|";
            const auto& conditions = state.groups[g]->conditions;
            for (int c = 0; c < conditions.count(); ++c) {
                const CStateSwitchCondition& k = *conditions[c];
                if (c) out += "&";
                out += utf8(k.operandName) + "[" + std::to_string(k.elementOffset) + "]" +
                       (k.negated ? "!" : "") + "{";
                for (int v = 0; v < k.values.count(); ++v) {
                    if (v) out += " ";
                    out += std::to_string(k.values[v]);
                }
                out += "}";
            }
        }
        return out;
    }
    // Counts the child objects the switch made for its conditions by their name prefix; rfind()
    // with position 0 matches only at the start. Tests compare it with uiParams() to see that the
    // children and the map agree.
    static int dynamicParams(CObject* sw) {
        int n = 0;
        for (int i = 0; i < sw->childCount(); ++i)
            if (utf8(sw->child(i)->getAttrString(CString("name"))).rfind("ui-param-dynamic", 0) == 0) ++n;
        return n;
    }
    // An object that can't be found reads as "missing", so a lost target shows up as a plain
    // mismatch instead of a null dereference.
    std::string attr(const char* path, const char* name) {
        CObject* object = ui->findObject(CString((std::string(".") + path).c_str()));
        return object ? utf8(object->getAttrString(CString(name))) : "missing";
    }
};

TEST_F(StateSwitchTest, ConditionsParseIntoGroupsOrFailWithTheirMessages) {
    CStateSwitch* sw = makeSwitch("parser", {{"bridge", "ui.single-bridge"}});
    ASSERT_NE(sw, nullptr);
    // This switch has no default bridge, so a condition without an operand must fail on it, while
    // the same text on the other switch gets as far as parsing the value.
    CStateSwitch* bare = makeSwitch("bare", {});
    ASSERT_NE(bare, nullptr);
    struct Case {
        CStateSwitch* sw;
        const char* text;
        const char* result;
    };
    // Empty pieces between separators are skipped, so "||" acts as "|", but a list with no piece
    // at all is an error. A negation may stand on either side of "=", and "!=!1" negates once: the
    // two don't cancel. One "!" is taken before the values, so "!!1" is reported with the
    // remaining "!1". An offset that isn't a number reads as 0. With nothing after "=", as in
    // "a=", the "a" is taken as the value of the default bridge.
    const Case cases[] = {
        {sw, "ui.bands-bridge=1||ui.taps-bridge=2", "ui.bands-bridge[0]{1}|ui.taps-bridge[0]{2}"},
        {sw, "|", "Condition group list cannot be empty: '|'"},
        {sw, "ui.bands-bridge=1|&", "Condition list cannot be empty: '&'"},
        {sw, "ui.bands-bridge=!", "Value list cannot be empty: 'ui.bands-bridge=!'"},
        {sw, "ui.bands-bridge= ", "Value list cannot be empty: 'ui.bands-bridge= '"},
        {sw, "ui.bands-bridge=1 !2", "The '!' sign is only allowed before the list of values: '1 !2'"},
        {sw, "ui.bands-bridge=!!1", "The '!' sign is only allowed before the list of values: '!1'"},
        {sw, "ui.bands-bridge=1.5", "Invalid integer value '1.5'"},
        {sw, "ui.bands-bridge=0x10 #1F $ff -3", "ui.bands-bridge[0]{16 31 255 -3}"},
        {sw, "ui.bands-bridge[x]=1", "ui.bands-bridge[0]{1}"},
        {sw, " ui.bands-bridge [2] != 0  2 ", "ui.bands-bridge[2]!{0 2}"},
        {sw, "ui.bands-bridge!=!1", "ui.bands-bridge[0]!{1}"},
        {sw, "ui.bands-bridge!=1", "ui.bands-bridge[0]!{1}"},
        {sw, "ui.bands-bridge=!1", "ui.bands-bridge[0]!{1}"},
        {sw, "ui.bands-bridge=!1|ui.taps-bridge=2&1 2",
         "ui.bands-bridge[0]!{1}|ui.taps-bridge[0]{2}&ui.single-bridge[0]{1 2}"},
        {sw, "=1", "ui.single-bridge[0]{1}"},
        {sw, "a=1=2", "Invalid 'if' attribute syntax."},
        {sw, "==", "Invalid 'if' attribute syntax."},
        {sw, "a=", "Invalid integer value 'a'"},
        {bare, "a=", "Default bridge name is not set."},
        {sw, "ui.frame=1", "Incompatible type of object 'ui.frame' ('ui.frame')"},
        {sw, "ui.nothing=1", "Unable to find object 'ui.nothing' ('ui.nothing')"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.sw, c.text), c.result) << c.text;
}

TEST_F(StateSwitchTest, WatchedValuesRoundHalfAwayFromZeroAndReadZeroWithoutInfo) {
    CStateSwitch* sw = makeSwitch("rounding", {{"bridge", "ui.single-bridge"}});
    ASSERT_NE(sw, nullptr);
    // Parses the text anew on each call and evaluates it at once, so it sees the value set just
    // before. A bare number is compared with the switch's default bridge.
    auto holds = [&](const char* text) {
        CStateSwitchState state;
        EXPECT_EQ(takeMessage(sw->buildExpression(CString(text), state)), "") << text;
        return sw->stateHolds(state);
    };
    // The halves tell this rounding from others: rounding to even would turn 2.5 into 2, and
    // adding 0.5 before a floor would turn -0.5 into 0 instead of -1.
    const std::pair<double, int> cases[] = {{0.49, 0},  {0.5, 1}, {-0.5, -1},
                                            {-0.49, 0}, {2.5, 3}, {-2.5, -3}};
    for (const auto& [value, expected] : cases) {
        setParam("single-bridge", 0, 0, value);
        EXPECT_TRUE(holds(std::to_string(expected).c_str())) << value;
        // The negated condition must fail for the same value, so an evaluation that held for
        // everything would be caught.
        std::string negated = "!";
        negated += std::to_string(expected);
        EXPECT_FALSE(holds(negated.c_str())) << value;
    }
    // "idle-bridge" never gets a parameter description: it reads 0.
    EXPECT_TRUE(holds("ui.idle-bridge=0"));
    EXPECT_FALSE(holds("ui.idle-bridge!=0"));
}

TEST_F(StateSwitchTest, OneWatchedParameterPerBridgeFollowsTheSwitchsElement) {
    CStateSwitch* sw = makeSwitch("watcher", {{"bridge", "ui.sidechain-mute-bridge"}, {"element", "1"}});
    ASSERT_NE(sw, nullptr);
    CStateSwitchState state;
    // The same bridge by its full name, by the default, and by a path from the switch.
    ASSERT_EQ(
        takeMessage(sw->buildExpression(
            CString("ui.sidechain-mute-bridge=1|1&^sidechain-mute-bridge[1]!=0|ui.bands-bridge=10"), state)),
        "");
    // Four conditions name two different bridges, so two parameters are enough. The offset [1] in
    // the third condition doesn't make one of its own either.
    EXPECT_EQ(dynamicParams(sw), 2);
    ASSERT_EQ(sw->uiParams().count(), 2);
    // The parameters sit at the switch's element, 1, even for the condition with an offset of 1;
    // the offset doesn't move the watched parameter to element 2.
    for (auto* entry = sw->uiParams().begin().node(); entry; entry = entry->next())
        EXPECT_EQ(entry->value()->element(), 1) << utf8(entry->key());
    // The change must reach parameters that already exist, without the conditions being parsed
    // again.
    ASSERT_EQ(sw->setAttribute(CString("element"), CString("3"), true), nullptr);
    for (auto* entry = sw->uiParams().begin().node(); entry; entry = entry->next())
        EXPECT_EQ(entry->value()->element(), 3) << utf8(entry->key());
    // A UI parameter without a bridge written under a switch is not watched.
    CObject* simple = nullptr;
    EXPECT_EQ(create(sw, "ui:ui-param", "simple", {{"is-simple-attr", "true"}}, &simple), "");
    EXPECT_EQ(sw->uiParams().count(), 2);
}

TEST_F(StateSwitchTest, StatesRegisterWithTheirChecks) {
    CStateSwitch* sw = makeSwitch("registrar", {});
    ASSERT_NE(sw, nullptr);
    struct Case {
        const char* attrs;
        const char* tag;
        const char* message;
    };
    // Reserved names are rejected anywhere in the list and also when a tag is given. A tag alone
    // is enough, and a list holding just a space counts as given, so it registers without a
    // message.
    const Case cases[] = {
        {"", "", "Both state-attrs and state-tag are empty in ui.registrar.data"},
        {"is-hidden if", "", "Reserved attribute name specified in state-attrs in ui.registrar.data"},
        {"full-name", "t", "Reserved attribute name specified in state-attrs in ui.registrar.data"},
        {" ", "", ""},
        {"", "t", ""},
    };
    for (const Case& c : cases) {
        CObject* data = nullptr;
        EXPECT_EQ(
            create(sw, "ui:state-data", "data", {{"state-attrs", c.attrs}, {"state-tag", c.tag}}, &data), "");
        EXPECT_EQ(takeMessage(sw->registerState(data)), c.message) << "'" << c.attrs << "'";
        // Removing the object lets each case create its data under the same name, which the
        // expected messages quote in full.
        CObject::destroyTree(data);
    }
}

TEST_F(StateSwitchTest, HoldingStatesApplyInOrderElseTheDefaultState) {
    auto* sw = find<CStateSwitch>("tag-switch");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->states().count(), 3);
    // Quality 2: no state holds, the default state applies; the panel stays as written.
    EXPECT_EQ(attr("panels.marks", "first"), "rest");
    EXPECT_EQ(attr("panels.marks", "second"), "none");
    EXPECT_EQ(attr("panels.panel", "kind"), "plain");
    // The default state was applied but has no tag, so the current tag is still empty.
    EXPECT_EQ(sw->currentTag(), CString());

    setParam("quality-bridge", 0, 0, 4);
    // Both states of 4 hold: the one registered later sets "second".
    EXPECT_EQ(attr("panels.marks", "first"), "fine");
    EXPECT_EQ(attr("panels.marks", "second"), "later");
    EXPECT_EQ(attr("panels.panel", "kind"), "fine");
    CObject* fine = ui->findObject(CString(".panels.panel"));
    // The same tag again replaces nothing.
    ASSERT_EQ(sw->applyStateTag(CString("panel-fine")), nullptr);
    EXPECT_EQ(ui->findObject(CString(".panels.panel")), fine);

    // The states of 4 no longer hold and the state of 1 sets only what it names. Nothing is rolled
    // back, so a value that must not outlast its state has to be set by the other states or by the
    // default one.
    setParam("quality-bridge", 0, 0, 1);
    EXPECT_EQ(attr("panels.panel", "kind"), "fast");
    // Attributes only the former states set keep their values.
    EXPECT_EQ(attr("panels.marks", "second"), "later");
    EXPECT_EQ(attr("panels.marks", "first"), "fine");

    // As with 2, no state holds at 3, so the default state writes "first" back to "rest".
    setParam("quality-bridge", 0, 0, 3);
    EXPECT_EQ(attr("panels.marks", "first"), "rest");
    // A state without a tag leaves the panel of the last tag.
    EXPECT_EQ(attr("panels.panel", "kind"), "fast");
    EXPECT_EQ(sw->currentTag(), CString("panel-fast"));
}

TEST_F(StateSwitchTest, TagsSkipTargetsThatAreMissingOrHoldTheSwitch) {
    auto* sw = find<CStateSwitch>("tag-switch");
    ASSERT_NE(sw, nullptr);
    // An unknown template fails and leaves the target in place.
    CObject* panel = ui->findObject(CString(".panels.panel"));
    // The template has to be looked up before the target is removed; in the other order a wrong
    // name would leave a hole in the tree.
    EXPECT_EQ(takeMessage(sw->applyStateTag(CString("no-such-panel"))),
              "Run-time template 'no-such-panel' does not exist.");
    EXPECT_EQ(ui->findObject(CString(".panels.panel")), panel);

    // A switch whose target is its own parent keeps it.
    CObject* holder = nullptr;
    ASSERT_EQ(create(ui->findObject(CString(".panels")), "content", "holder", {}, &holder), "");
    CObject* inner = nullptr;
    // The target list names the switch's parent and an object that doesn't exist. Replacing the
    // parent would destroy the switch while it is still applying the tag. Both targets are passed
    // over without an error, and the tag still becomes the current one.
    ASSERT_EQ(create(holder, "ui:state-switch", "inner", {{"target", "^ ui.panels.gone"}}, &inner), "");
    auto* innerSwitch = dynamic_cast<CStateSwitch*>(inner);
    ASSERT_NE(innerSwitch, nullptr);
    ASSERT_EQ(innerSwitch->applyStateTag(CString("panel-fast")), nullptr);
    EXPECT_EQ(ui->findObject(CString(".panels.holder")), holder);
    EXPECT_EQ(innerSwitch->currentTag(), CString("panel-fast"));
}

TEST_F(StateSwitchTest, ReportsDuringBuildingDoNothingUntilTheForcedRun) {
    CStateSwitch* sw = nullptr;
    CObject* made = nullptr;
    // The building steps are called one by one instead of through create(), so that the switch can
    // be tested between them.
    ASSERT_EQ(ui->addChild(made, CString("ui:state-switch"), CString("late"), false), nullptr);
    sw = dynamic_cast<CStateSwitch*>(made);
    ASSERT_NE(sw, nullptr);
    ASSERT_EQ(sw->init(), nullptr);
    ASSERT_EQ(sw->postInit(), nullptr);
    CObject* data = nullptr;
    // The state has no "if", so it needs no parameter value to apply. What holds it back below is
    // only that the switch is still being built.
    ASSERT_EQ(create(sw, "ui:state-data", "data",
                     {{"state-target", "ui.panels.marks"}, {"state-attrs", "second"}, {"second", "built"}},
                     &data),
              "");
    ASSERT_EQ(sw->registerState(data), nullptr);
    // Neither a direct update nor a parameter report may touch the target before initChilds(),
    // whose forced run then applies the state. Otherwise states could be applied while some of
    // them, or their targets, are not yet in place.
    ASSERT_EQ(sw->updateStates(false), nullptr);
    EXPECT_EQ(attr("panels.marks", "second"), "none");
    ASSERT_EQ(sw->updateParamState(nullptr, 0, 0), nullptr);
    EXPECT_EQ(attr("panels.marks", "second"), "none");
    ASSERT_EQ(sw->initChilds(), nullptr);
    EXPECT_EQ(attr("panels.marks", "second"), "built");
}

TEST_F(StateSwitchTest, TheItemsButtonIsDisabledWhileItsMuteIsSet) {
    auto* button = find<CView>("item.button");
    auto* sw = find<CStateSwitch>("item.mute-switch");
    ASSERT_TRUE(button && sw);
    // The item's switch watches a single parameter, at the item's own element 1.
    ASSERT_EQ(sw->uiParams().count(), 1);
    CUIParam* watched = sw->uiParams().begin()->value();
    EXPECT_EQ(watched->element(), 1);
    EXPECT_FALSE(button->isDisabled);
    // Another element, or the other group, changes nothing.
    setParam("sidechain-mute-bridge", 0, 2, 1);
    EXPECT_FALSE(button->isDisabled);
    setParam("sidechain-mute-bridge", 1, 1, 1);
    EXPECT_FALSE(button->isDisabled);
    setParam("sidechain-mute-bridge", 0, 1, 1);
    EXPECT_TRUE(button->isDisabled);
    setParam("sidechain-mute-bridge", 0, 1, 0);
    EXPECT_FALSE(button->isDisabled);
}

TEST_F(StateSwitchTest, TheFrameIsHiddenWhileTheHostIsOffline) {
    auto* frame = find<CView>("frame");
    ASSERT_NE(frame, nullptr);
    // The expected values are: hidden at bridge value 0, shown at 1, and hidden again on the
    // return to 0, so the change must work both ways.
    EXPECT_TRUE(frame->getAttrBool(CString("is-hidden")));
    setParam("host-offline-bridge", 0, 0, 1);
    EXPECT_FALSE(frame->getAttrBool(CString("is-hidden")));
    setParam("host-offline-bridge", 0, 0, 0);
    EXPECT_TRUE(frame->getAttrBool(CString("is-hidden")));
}

} // namespace stateswitchtest
