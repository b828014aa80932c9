// What a UI parameter reports to its handler: the bridge's "param-change" filtered by group, the
// group selector's "group-change" with its index read as a whole number, a new element or bridge,
// and the reports held during an interaction and released as runs of elements.
#include "UI/UIParamTestSupport.h"

#include <algorithm>
#include <functional>

using namespace tml;
using namespace tml::uiparamtest;

namespace uiparambindingtest {

class UIParamBindingTest : public UIParamTestBase {
protected:
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        CObject* made = nullptr;
        ASSERT_EQ(create(ui, "test:ui-param-handler", "binding", {}, &made), "");
        handler = dynamic_cast<TUIParamHandler*>(made);
        ASSERT_NE(handler, nullptr);
    }
    // A UI parameter below the handler, made now; its build's reports are dropped.
    CUIParam* make(const char* name, std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CObject* made = nullptr;
        EXPECT_EQ(create(handler, "ui:ui-param", name, attributes, &made), "");
        handler->take();
        return dynamic_cast<CUIParam*>(made);
    }
    static std::string paramChange(CUIParam* p, int32_t group, int32_t first, int32_t count, bool replacing) {
        CAttrMap arguments;
        arguments.setInt("group", group);
        arguments.setInt("element-offset", first);
        arguments.setInt("element-count", count);
        arguments.setInt("is-replacing", replacing ? 1 : 0);
        return takeMessage(p->runEvent(CString("param-change"), arguments));
    }
    static std::string groupChange(CUIParam* p, const char* index) {
        CAttrMap arguments;
        if (index) arguments.setString("index", CString(index));
        return takeMessage(p->runEvent(CString("group-change"), arguments));
    }

    TUIParamHandler* handler = nullptr;
};

TEST_F(UIParamBindingTest, ABuiltParameterReportsEverythingAndAnnouncesItself) {
    CObject* made = nullptr;
    ASSERT_EQ(create(ui, "test:event-counter", "ready", {}, &made), "");
    auto* ready = dynamic_cast<TestEventCounter*>(made);
    ready->listenObject(CString("ui.binding.fresh"), CString("ui-param-ready"), CString("count"));
    ASSERT_EQ(create(handler, "ui:ui-param", "fresh", {{"bridge", "ui.bands-bridge"}}, &made), "");
    EXPECT_EQ(handler->take(),
              (std::vector<std::string>{"register fresh", "activated fresh", "update fresh 0 0"}));
    EXPECT_EQ(ready->count, 1);

    // An ordinary view is no update handler.
    CObject* view = nullptr;
    ASSERT_EQ(create(find<CObject>("scroller"), "ui:view", "plain-view", {}, &view), "");
    EXPECT_EQ(create(view, "ui:ui-param", "stray", {{"bridge", "ui.bands-bridge"}}, &made),
              "Parent object does not support ui-param.");
}

TEST_F(UIParamBindingTest, ChangesOfAnotherGroupReachOnlyParametersThatFollowEveryGroup) {
    struct Case {
        const char* name;
        CUIParam* param;
        int32_t group;
        bool replacing;
        std::vector<std::string> reports;
    };
    CUIParam* plain = make("p", {{"bridge", "ui.bands-bridge"}});
    CUIParam* anyGroup = make("any", {{"bridge", "ui.bands-bridge"}, {"is-update-on-any-group", "true"}});
    CUIParam* single = make("single", {{"bridge", "ui.single-bridge"}});
    for (CUIParam* p : {plain, anyGroup, single}) p->currentGroup = 1;
    const Case cases[] = {
        {"another group", plain, 2, false, {}},
        {"the current group", plain, 1, false, {"update p 4 3"}},
        {"every group", plain, 9999, false, {"update p 4 3"}},
        {"replacing", plain, 1, true, {"update p 4 0"}},
        {"update on any group", anyGroup, 2, false, {"update any 4 3"}},
        {"a single-group parameter", single, 2, false, {"update single 4 3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paramChange(c.param, c.group, 4, 3, c.replacing), "") << c.name;
        EXPECT_EQ(handler->take(), c.reports) << c.name;
    }

    // A change the audio side reports comes through the bridge: group 2 passes by the parameter
    // on group 1, group 1 reaches it.
    CParamBridge* bands = bridge("bands-bridge");
    CUIParamValue value;
    value[0] = 70.0;
    bands->setValue(2, 0, value);
    EXPECT_EQ(handler->take(), std::vector<std::string>{"update any 0 1"});
    bands->setValue(1, 2, value);
    std::vector<std::string> reports = handler->take();
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{"update any 2 1", "update p 2 1"}));
}

TEST_F(UIParamBindingTest, HeldReportsAreReleasedAsRunsOrAsOneChangeOfEverything) {
    CUIParam* p = make("p", {{"bridge", "ui.bands-bridge"}});
    CUIParam* text = make("text", {{"is-simple-attr", "true"}});
    EXPECT_TRUE(text->isActive()); // a simple attribute's first check reports its activation
    handler->take();

    // Releasing without holding, and after a hold that saw nothing, sends nothing.
    EXPECT_EQ(takeMessage(p->releaseHeldUpdates()), "");
    p->holdUpdates();
    EXPECT_EQ(takeMessage(p->releaseHeldUpdates()), "");
    EXPECT_EQ(handler->take(), std::vector<std::string>{});

    p->holdUpdates();
    EXPECT_EQ(paramChange(p, 0, 7, 2, false), "");
    EXPECT_EQ(paramChange(p, 0, 2, 2, false), "");
    EXPECT_EQ(paramChange(p, 0, 1, 1, false), "");
    EXPECT_EQ(paramChange(p, 0, 8, 1, false), "");
    p->holdUpdates(); // holding already: the set is kept
    EXPECT_EQ(handler->take(), std::vector<std::string>{});
    EXPECT_EQ(takeMessage(p->releaseHeldUpdates()), "");
    EXPECT_EQ(handler->take(), (std::vector<std::string>{"update p 1 3", "update p 7 2"}));

    // Whatever held with them, a new group, a replacing change or a new value text is released as
    // one change of everything.
    struct Case {
        const char* name;
        CUIParam* param;
        std::function<void()> act;
        std::vector<std::string> released;
    };
    const Case cases[] = {
        {"group", p, [&] { EXPECT_EQ(groupChange(p, "2"), ""); }, {"update p 0 0"}},
        {"replacing", p, [&] { EXPECT_EQ(paramChange(p, 2, 1, 3, true), ""); }, {"update p 0 0"}},
        {"value text",
         text,
         [&] {
             ASSERT_EQ(text->setAttribute(CString("shared-attribute-value"), CString("0.5"), true), nullptr);
         },
         {"update text 0 0"}},
    };
    for (const Case& c : cases) {
        c.param->holdUpdates();
        EXPECT_EQ(paramChange(c.param, c.param->currentGroup, 5, 1, false), "") << c.name;
        c.act();
        EXPECT_EQ(handler->take(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(takeMessage(c.param->releaseHeldUpdates()), "") << c.name;
        EXPECT_EQ(handler->take(), c.released) << c.name;
    }
}

TEST_F(UIParamBindingTest, AGroupIndexIsAWholeNumberAndOnlyANewGroupIsReported) {
    struct Case {
        const char* index;
        int32_t group;
    };
    CUIParam* p = make("p", {{"bridge", "ui.bands-bridge"}});
    for (const Case& c : {Case{"2", 2}, Case{"0x2", 2}, Case{"#2", 2}, Case{"$2", 2}, Case{"-1", -1},
                          Case{"2a", -1}, Case{"", -1}, Case{nullptr, -1}, Case{"0X1f", 31}}) {
        p->currentGroup = 5;
        handler->take();
        EXPECT_EQ(groupChange(p, c.index), "");
        EXPECT_EQ(p->currentGroup, c.group) << (c.index ? c.index : "(none)");
        EXPECT_EQ(handler->take(), std::vector<std::string>{"update p 0 0"});
    }
    // The same index again: nothing.
    EXPECT_EQ(groupChange(p, "31"), "");
    EXPECT_EQ(handler->take(), std::vector<std::string>{});
}

TEST_F(UIParamBindingTest, ANewElementOrBridgeIsReportedAndTheOldBridgeIsNoLongerHeard) {
    CUIParam* p = make("p", {{"bridge", "ui.bands-bridge"}, {"element", "2"}});
    ASSERT_EQ(p->setAttribute(CString("element"), CString("2"), true), nullptr);
    EXPECT_EQ(handler->take(), std::vector<std::string>{});
    ASSERT_EQ(p->setAttribute(CString("element"), CString("3"), true), nullptr);
    EXPECT_EQ(p->element(), 3);
    EXPECT_EQ(handler->take(), std::vector<std::string>{"update p 0 0"});

    // To a bridge without info: inactive; then the changes of the new bridge are heard, not the
    // old one's.
    ASSERT_EQ(p->setAttribute(CString("bridge"), CString("ui.idle-bridge"), true), nullptr);
    EXPECT_EQ(handler->take(), (std::vector<std::string>{"deactivated p", "update p 0 0"}));
    ASSERT_EQ(p->setAttribute(CString("bridge"), CString("ui.taps-bridge"), true), nullptr);
    EXPECT_EQ(p->bridge(), bridge("taps-bridge"));
    EXPECT_EQ(handler->take(), (std::vector<std::string>{"activated p", "update p 0 0"}));
    CUIParamValue value;
    bridge("bands-bridge")->setValue(0, 0, value);
    bridge("taps-bridge")->setValue(0, 1, value);
    EXPECT_EQ(handler->take(), std::vector<std::string>{"update p 1 1"});

    // A path to nothing fails and leaves no bridge.
    EXPECT_NE(takeMessage(p->setAttribute(CString("bridge"), CString("ui.nothing"), true)), "");
    EXPECT_EQ(p->bridge(), nullptr);
}

} // namespace uiparambindingtest
