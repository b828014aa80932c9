// The views' control events: the routing flags taken at init and the one that follows its attribute,
// the pointer events running the commands of their own names with or without the event's arguments,
// hover set by entering and unset by leaving and by disabling, and giving up the focus.
#include "UI/CViewBaseCtlEvents.h"

#include "ViewStateTestSupport.h"

using namespace tml;
using namespace tml::viewstatetest;

class ViewControlEventsTest : public ViewStateTest {};

TEST_F(ViewControlEventsTest, TheFlagsComeFromTheAttributesAndOnlyClickThroughFollowsItsAttribute) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "root", {{"is-root-view", "true"}});
    CView* plain = addView(root, "plain", {});
    EXPECT_FALSE(plain->isClickThrough || plain->isFocusable || plain->isIntercepting ||
                 plain->isInterceptingAllowChilds);
    CView* view = addView(root, "view",
                          {{"is-click-through", "true"},
                           {"is-focusable", "1"},
                           {"is-intercepting", "true"},
                           {"is-intercepting-allow-childs", "true"}});
    EXPECT_TRUE(view->isClickThrough && view->isFocusable && view->isIntercepting &&
                view->isInterceptingAllowChilds);

    ASSERT_EQ(view->setAttribute(CString("is-click-through"), CString("false"), true), nullptr);
    EXPECT_FALSE(view->isClickThrough);
    ASSERT_EQ(plain->setAttribute(CString("is-click-through"), CString("true"), true), nullptr);
    EXPECT_TRUE(plain->isClickThrough);
    // A text that is no boolean stores false.
    ASSERT_EQ(plain->setAttribute(CString("is-click-through"), CString("maybe"), true), nullptr);
    EXPECT_FALSE(plain->isClickThrough);
    ASSERT_EQ(view->setAttribute(CString("is-intercepting"), CString("false"), true), nullptr);
    EXPECT_TRUE(view->isIntercepting);
}

TEST_F(ViewControlEventsTest, PointerEventsRunTheirCommandsWithTheirArgumentsOrNone) {
    CObject* ui = makeTree();
    auto* probe = add<TProbe>(ui, "test:probe", "probe", {});
    CView* root = addView(ui, "root", {{"is-root-view", "true"}});
    CView* view = addView(root, "view", {});
    ASSERT_TRUE(probe && view);

    // (event, whether its commands see the event's arguments)
    const std::pair<const char*, bool> events[] = {
        {"mouse-press", true},     {"mouse-press-r", true}, {"mouse-release", true},
        {"mouse-release-r", true}, {"mouse-move", true},    {"mouse-cancel", false},
        {"mouse-cancel-r", false}, {"mouse-enter", false},  {"mouse-exit", false},
    };
    for (const auto& [event, forwards] : events)
        add(view, "ui:view-command", event,
            {{"on-event", event},
             {"run-event", "probe"},
             {"run-event-target", "^.^.probe"},
             {"run-event-forward-params", "is-shift"}});

    for (const auto& [event, forwards] : events) {
        SCOPED_TRACE(event);
        probe->calls.clear();
        CAttrMap arguments;
        arguments.setBool("is-shift", true);
        ASSERT_EQ(takeEntries(view->runEvent(CString(event), arguments)), std::vector<std::string>{});
        ASSERT_EQ(probe->calls.size(), 1u);
        EXPECT_EQ(probe->calls[0].texts.count("is-shift"), forwards ? 1u : 0u);
        if (forwards) {
            EXPECT_EQ(probe->calls[0].types["is-shift"], CAttrValue::kBool);
        }
    }
}

TEST_F(ViewControlEventsTest, EnteringSetsHoverAndLeavingOrDisablingUnsetsIt) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "root", {{"is-root-view", "true"}});
    CView* view = addView(root, "view", {{"mark", "base"}});
    add(view, "ui:view-state", "hover",
        {{"state-name", "hover"}, {"state-attrs", "mark"}, {"mark", "hovered"}});

    ASSERT_EQ(view->runEvent(CString("mouse-enter")), nullptr);
    EXPECT_EQ(active(view), "hover");
    EXPECT_EQ(attr(view, "mark"), "hovered");
    ASSERT_EQ(view->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_EQ(active(view), "");
    EXPECT_EQ(attr(view, "mark"), "base");

    // Each change of the disabled flag leaves the view; the second finds no hover to remove, but
    // applies all the same.
    ASSERT_EQ(view->runEvent(CString("mouse-enter")), nullptr);
    ASSERT_EQ(view->setDisabled(true), nullptr);
    EXPECT_EQ(active(view), "");
    EXPECT_EQ(attr(view, "mark"), "base");
    ASSERT_EQ(view->setAttribute(CString("mark"), CString("tampered"), true), nullptr);
    ASSERT_EQ(view->setDisabled(false), nullptr);
    EXPECT_EQ(attr(view, "mark"), "base");

    // A failing command of mouse-enter leaves hover as it was.
    add(view, "ui:view-command", "fails",
        {{"on-event", "mouse-enter"}, {"run-event", "no-such-event"}, {"run-event-target", "."}});
    const std::vector<std::string> entries = takeEntries(view->runEvent(CString("mouse-enter")));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Unknown event 'no-such-event'.");
    EXPECT_EQ(active(view), "");
}

TEST_F(ViewControlEventsTest, GivingUpTheFocusTellsTheWindowWhenThereIsOne) {
    CObject* ui = makeTree();
    CView* lonely = addView(ui, "lonely", {{"is-root-view", "true"}});
    auto* probe = add<TProbe>(ui, "test:probe", "probe", {});
    CView* root = addView(ui, "root", {{"is-root-view", "true"}, {"window", "ui.probe"}});
    CView* view = addView(root, "view", {});
    ASSERT_TRUE(lonely && probe && view);

    EXPECT_EQ(lonely->sendFocusLost(), nullptr);
    EXPECT_EQ(view->sendFocusLost(), nullptr);
    EXPECT_EQ(probe->focusLost, 1);
    EXPECT_EQ(probe->contentReady, 1);
    // A window without the event fails with its message and this view's location.
    ASSERT_EQ(root->setAttribute(CString("window"), CString("ui.lonely"), true), nullptr);
    const std::vector<std::string> entries = takeEntries(view->sendFocusLost());
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Unknown event 'focus-lost'.");
    EXPECT_EQ(entries.back().substr(0, 31), "Sources/UI/CViewBaseCtlEvents.c");
}
