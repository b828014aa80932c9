// The views' window conversations: closing, popups opened and closed by toggles, placed next to
// their view, popup results, the error popup and the wheel forwarded to the scroller.
#include "Core/Log.h"

#include "WindowEventsTestSupport.h"

using namespace tml;
using namespace tml::windowtest;

namespace viewwindowtest {

// Drives real view objects through window events and checks what they leave behind: the attributes
// of the popup that was opened, the name and open flag kept on the button, and the order of
// entries in the journal. Most tests start at the button through toggle(), look the result up with
// popup() and compare the journal after clearing it, so that only the step under test is recorded.
// Popup numbers come from a counter shared by the views and are not reused within a test, which is
// why the tests count along. Opening can also be put off: a request then waits in the opener until
// the old window has gone.
class ViewWindowEventsTest : public WindowEventsTest {
protected:
    // Runs "popup-toggle" on view with arguments given as texts.
    std::string toggle(CView* view, const std::vector<std::pair<const char*, const char*>>& arguments) {
        CAttrMap map;
        for (const auto& [key, text] : arguments) map.setFromText(key, CString(text));
        // An empty text means the event succeeded, not that a popup opened: the toggle gives ""
        // for opening, for closing and for having nothing to open. Callers therefore check the
        // counter, the journal or popup() as well.
        return takeMessage(view->runEvent(CString("popup-toggle"), map));
    }
    // The button's popup window (the root view of "popup-N"), or null.
    CObject* popup(int number) {
        CString path("ui.window.button.popup-");
        path.append(CString::fromInt(number));
        return ui->findObject(path);
    }
};

TEST_F(ViewWindowEventsTest, AToggleOpensAPopupAndTheNextOneClosesIt) {
    // Nothing to open.
    EXPECT_EQ(toggle(button, {{"popup-tag", ""}}), "");
    EXPECT_EQ(shared->popupCounter(), 0);
    EXPECT_TRUE(journal.empty());

    EXPECT_EQ(toggle(button, {{"popup-tag", "test-popup"}}), "");
    EXPECT_EQ(shared->popupCounter(), 1);
    ASSERT_NE(popup(1), nullptr);
    EXPECT_EQ(utf8(button->popupWindowName), "ui.window.button.popup-1.window-renderer");
    EXPECT_TRUE(button->isPopupOpen);

    journal.clear();
    // The same call closes this time because the button still holds the name of a window that
    // exists. The counter staying at 1 and the empty opener show that nothing new was opened or
    // queued.
    EXPECT_EQ(toggle(button, {{"popup-tag", "test-popup"}}), "");
    EXPECT_EQ(join(journal), "close-window ui.window.button.popup-1.window-renderer");
    EXPECT_TRUE(button->popupWindowName.isEmpty());
    EXPECT_FALSE(button->isPopupOpen);
    EXPECT_EQ(shared->popupCounter(), 1);
    EXPECT_EQ(opener->requestCount(), 0);

    // A popup that has gone meanwhile is forgotten, and the toggle opens the next one.
    CObject::destroyTree(popup(1));
    // The closing toggle above emptied the name, so it is put back by hand to point at a window
    // whose tree has just been destroyed.
    button->popupWindowName = CString("ui.window.button.popup-1.window-renderer");
    journal.clear();
    EXPECT_EQ(toggle(button, {{"popup-tag", "test-popup"}}), "");
    EXPECT_NE(popup(2), nullptr);
    EXPECT_EQ(utf8(button->popupWindowName), "ui.window.button.popup-2.window-renderer");
}

// The flag turns the second toggle from a plain close into close and reopen. The new popup cannot
// open at once: it is queued as popup-2, waiting for the window of popup-1, and the button keeps
// the old name in between.
TEST_F(ViewWindowEventsTest, AlwaysCreateReplacesThePopupOnceTheOldOneHasGone) {
    const std::vector<std::pair<const char*, const char*>> arguments = {
        {"popup-tag", "test-popup"}, {"is-popup-toggle-always-create", "1"}};
    ASSERT_EQ(toggle(button, arguments), "");
    ASSERT_NE(popup(1), nullptr);
    journal.clear();
    ASSERT_EQ(toggle(button, arguments), "");
    EXPECT_EQ(join(journal), "close-window ui.window.button.popup-1.window-renderer");
    ASSERT_EQ(opener->requestCount(), 1);
    EXPECT_EQ(utf8(opener->request(0)->name), "popup-2");
    EXPECT_EQ(utf8(opener->request(0)->waitFor), "ui.window.button.popup-1.window-renderer");
    // The old name stays until the new popup is announced.
    EXPECT_EQ(utf8(button->popupWindowName), "ui.window.button.popup-1.window-renderer");

    // Only now does the old popup go. The pump then lets the queued request run, which opens
    // popup-2, moves the button's name on to it and empties the opener's queue.
    popup(1)->releaseBridged();
    pump(67);
    EXPECT_EQ(popup(1), nullptr);
    EXPECT_NE(popup(2), nullptr);
    EXPECT_EQ(utf8(button->popupWindowName), "ui.window.button.popup-2.window-renderer");
    EXPECT_EQ(opener->requestCount(), 0);
}

TEST_F(ViewWindowEventsTest, APopupIsPlacedNextToItsView) {
    struct Case {
        const char* name;
        double scale;
        // The button's place in the 400 x 300 window, whose screen origin is (100, 50).
        double y, width;
        std::vector<std::pair<const char*, const char*>> arguments;
        double windowX, windowY;
        // Negative: none, and "compact".
        double constrainY;
        double popupWidth;
    };
    // Automatic places start from the button's lower left corner on the screen, and shifts are
    // multiplied by the scale. First case: x = 100 + 40 + 5 = 145, y = 50 + 30 + 30 + 2 = 112.
    // Third case: the shifts 2 and 4 become 3 and 6 at scale 1.5, giving 143 and 286. Same width
    // divides by the scale: 150 / 1.5 + 10 = 110. Manual coordinates count from the window's
    // origin instead: 100 + 15 and 50 + 30.
    const Case cases[] = {
        {"upper half", 1.0, 30, 150, {{"shift-x", "5"}, {"shift-y", "2"}}, 145, 112, -1, -1},
        {"centre exactly at half", 1.0, 135, 150, {}, 140, 215, -1, -1},
        {"lower half, scaled shifts", 1.5, 200, 150, {{"shift-x", "2"}, {"shift-y", "4"}}, 143, 286, 238, -1},
        {"same width", 1.5, 30, 150, {{"is-same-width", "true"}, {"width-modif", "10"}}, 140, 110, -1, 110},
        {"manual coordinates",
         1.5,
         200,
         150,
         {{"is-manual-coords", "1"}, {"shift-x", "10"}, {"shift-y", "20"}},
         115,
         80,
         -1,
         -1},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scale, place and layout have to be set before the toggle, since the popup's position is
        // worked out from them when it opens.
        uiScale = c.scale;
        viewtest::place(button, 40, c.y, c.width, 30);
        viewtest::layOut(window);
        std::vector<std::pair<const char*, const char*>> arguments = c.arguments;
        arguments.push_back({"popup-tag", "test-popup"});
        ASSERT_EQ(toggle(button, arguments), "");
        // Each case opens exactly one popup, so the number moves in step with the shared counter.
        CObject* opened = popup(++number);
        ASSERT_NE(opened, nullptr);
        EXPECT_DOUBLE_EQ(opened->getAttrReal(CString("window-x")), c.windowX);
        EXPECT_DOUBLE_EQ(opened->getAttrReal(CString("window-y")), c.windowY);
        // The limit is expected only when the button's centre lies below the window's middle and
        // the place is automatic. A centre at 135 + 15 = 150, exactly half of 300, still counts as
        // the upper half, and the manual case has none although its button is low.
        EXPECT_EQ(opened->hasAttr(CString("constrain-y")), c.constrainY >= 0);
        if (c.constrainY >= 0) {
            EXPECT_DOUBLE_EQ(opened->getAttrReal(CString("constrain-y")), c.constrainY);
        }
        if (c.popupWidth >= 0)
            EXPECT_DOUBLE_EQ(opened->getAttrReal(CString("popup-width")), c.popupWidth);
        else
            EXPECT_EQ(utf8(opened->getAttrString(CString("popup-width"))), "compact");
        // A popup left standing would make the next case's toggle close it instead of opening
        // another.
        CObject::destroyTree(opened);
    }
}

TEST_F(ViewWindowEventsTest, ThePopupGetsTheEventsArgumentsButNotThoseOfTheToggle) {
    // The switches are passed as "0" on purpose: they must be dropped because of their key, even
    // when they are off.
    ASSERT_EQ(toggle(button, {{"popup-tag", "test-popup"},
                              {"do-showerror", "0"},
                              {"is-manual-coords", "0"},
                              {"is-same-width", "0"},
                              {"shift-x", "1"},
                              {"shift-y", "1"},
                              {"tag", "t"},
                              {"width-modif", "3"},
                              {"title", "Choose"},
                              {"items", "a|b"}}),
              "");
    CObject* opened = popup(1);
    ASSERT_NE(opened, nullptr);
    for (const char* key :
         {"do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag", "width-modif"})
        EXPECT_FALSE(opened->hasAttr(CString(key))) << key;
    EXPECT_EQ(utf8(opened->getAttrString(CString("popup-tag"))), "test-popup");
    EXPECT_EQ(utf8(opened->getAttrString(CString("title"))), "Choose");
    EXPECT_EQ(utf8(opened->getAttrString(CString("items"))), "a|b");
    // The opener is not among the arguments; the toggle adds the path of the view it ran on.
    EXPECT_EQ(utf8(opened->getAttrString(CString("opener"))), "ui.window.button");
}

TEST_F(ViewWindowEventsTest, APopupResultGoesToItsTargetAndThePopupCloses) {
    ASSERT_EQ(toggle(button, {{"popup-tag", "test-popup"}}), "");
    CView* list = addView(popup(1), "list", {{"popup-result-target", "ui.window.button"}});
    ASSERT_NE(list, nullptr);
    // The list's own commands of the event run first.
    ASSERT_NE(add(list, "ui:view-command", "command",
                  {{"on-event", "popup-result"},
                   {"run-event", "mouse-wheel"},
                   {"run-event-target", "ui.window.button"},
                   {"run-event-forward-params", "delta"}}),
              nullptr);
    journal.clear();
    CAttrMap result;
    result.setInt("value", 7);
    result.setInt("delta", 3);
    ASSERT_EQ(takeMessage(list->runEvent(CString("popup-result"), result)), "");
    // The order matters here: the list's command runs first and forwards delta, then the target
    // gets the result with the list's path as its source, and last the close notices go to the
    // button's window and to the popup's own.
    EXPECT_EQ(join(journal), "mouse-wheel ui.window.button delta=3 | "
                             "popup-result ui.window.button source=ui.window.button.popup-1.list value=7 | "
                             "popup-close ui.window.window-renderer | "
                             "popup-close ui.window.button.popup-1.window-renderer");

    // A result that comes back to its sender stops there.
    journal.clear();
    log.lines.clear();
    // Naming the button as the source of a result it receives itself makes the loop. The event is
    // recorded once, no close notices follow, and the caller gets no error, only a line in the
    // log.
    result.setFromText("source", CString("ui.window.button"));
    ASSERT_EQ(takeMessage(button->runEvent(CString("popup-result"), result)), "");
    EXPECT_EQ(join(journal), "popup-result ui.window.button source=ui.window.button value=7");
    EXPECT_TRUE(log.contains("Infinite loop caused by popup-result-target // ui.window.button"));
}

TEST_F(ViewWindowEventsTest, CloseWindowAndTheCloseQuestionReachTheirWindowObjects) {
    ASSERT_EQ(takeMessage(button->runEvent(CString("close-window"))), "");
    // The event was sent to the button, but it is the renderer of the window containing it that is
    // asked to close.
    EXPECT_EQ(join(journal), "close-window ui.window.window-renderer");
    // A view without a window skips it.
    CView* bare = addView(ui, "bare", {{"is-root-view", "true"}});
    EXPECT_EQ(takeMessage(bare->runEvent(CString("close-window"))), "");

    // Only the queue id is given, without anything naming an object to answer to. The lookup then
    // runs with an empty name, and its failure comes back as the event's message.
    CAttrMap noCloser;
    noCloser.setInt("queue-id", 1);
    EXPECT_EQ(takeMessage(button->runEvent(CString("pre-close-window"), noCloser)),
              "Unable to find object '' ('')");
}

TEST_F(ViewWindowEventsTest, AnErrorIsShownInAPopupNextToTheView) {
    struct Case {
        const char* name;
        CErrorList* error;
        const char* title;
        bool allowCopy;
        bool logFile;
        // 0 only for a null list; a list without entries still counts as shown and opens a popup
        // with an empty message.
        int32_t result;
        // The popup's "title" (null: none), "title-message" and "is-copy-to-clipboard-hidden".
        const char* shownTitle;
        const char* message;
        int32_t copyHidden;
    };
    const filetest::ScratchFolder folder;
    const std::string logFile = folder / "error-popup.log";
    // Title and message are trimmed, and the message loses its part up to the tab:
    // "@tmlstr_Test_failed \tIt failed. " is shown as "It failed.". An empty title leaves the
    // attribute out altogether. With a log file set, the location entry is listed after the
    // message.
    const Case cases[] = {
        {"no list", nullptr, "Oops", true, false, 0, nullptr, nullptr, 0},
        {"a list without entries", new CErrorList(), "", true, false, 1, nullptr, "", 0},
        {"a message, a title, no copy", TML_ERROR(CString("ui.x"), "@tmlstr_Test_failed \tIt failed. "),
         "  Oops\r\n", false, false, 1, "Oops", "It failed.", 1},
        {"every entry with a log file", TML_ERROR(CString("ui.x"), "Broken."), "", true, true, 1, nullptr,
         "Broken.\r\n" __FILE__ "( 0 ) // ui.x", 0},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.logFile) setLogFilePath(logFile.c_str());
        EXPECT_EQ(button->showErrorMessage(c.error, CString(c.title), c.allowCopy), c.result);
        // Reset straight after the call, so that the path does not carry over into later cases or
        // tests.
        setLogFilePath(nullptr);
        // A null message marks the case that opens no popup. Skipping the rest also keeps the
        // number from running ahead of the counter.
        if (!c.message) {
            EXPECT_EQ(shared->popupCounter(), number);
            continue;
        }
        CObject* opened = popup(++number);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->sourceTemplate(), ui->ownTemplate(CString("test-error")));
        EXPECT_EQ(opened->hasAttr(CString("title")), c.shownTitle != nullptr);
        if (c.shownTitle) {
            EXPECT_EQ(utf8(opened->getAttrString(CString("title"))), c.shownTitle);
        }
        std::string message = utf8(opened->getAttrString(CString("title-message")));
        // The location entry carries the line it was made at.
        if (c.logFile) message = message.substr(0, message.find("( ")) + "( 0 ) // ui.x";
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(opened->getAttrInt(CString("is-copy-to-clipboard-hidden")), c.copyHidden);
        EXPECT_EQ(utf8(opened->getAttrString(CString("owner-window"))), "ui.window");
        // With this flag an error raised while the view has a popup open replaces that popup; a
        // plain toggle would only close it.
        EXPECT_EQ(opened->getAttrInt(CString("is-popup-toggle-always-create")), 1);
        EXPECT_FALSE(opened->hasAttr(CString("do-showerror")));
        CObject::destroyTree(opened);
    }

    // A view without an error template asks for nothing, and still counts the error as shown.
    EXPECT_EQ(window->showErrorMessage(TML_ERROR(CString(), "Lost."), CString(), true), 1);
    EXPECT_EQ(shared->popupCounter(), number);
}

TEST_F(ViewWindowEventsTest, TheWheelGoesToTheVerticalScrollersBar) {
    CAttrMap wheel;
    wheel.setInt("delta", 120);
    wheel.setInt("x", 5);
    // Not scrollable: nothing.
    EXPECT_EQ(takeMessage(button->forwardMouseWheel(&wheel)), "");
    EXPECT_TRUE(journal.empty());

    // The bar is found by structure: a scrollable view, its child "scroller-v" and the "bar"
    // inside that. The bar is a test view that can be told to fail.
    CView* text = addView(window, "text", {{"is-scrollable", "true"}});
    CView* scroller = addView(text, "scroller-v", {});
    TWindowView* bar = addView<TWindowView>(scroller, "bar", {}, "test:window-view");
    ASSERT_TRUE(text && scroller && bar);
    journal.clear();
    EXPECT_EQ(takeMessage(text->forwardMouseWheel(&wheel)), "");
    EXPECT_EQ(join(journal), "mouse-wheel ui.window.text.scroller-v.bar delta=120");
    // Makes the bar refuse the next wheel event, to show that its error reaches the caller of
    // forwardMouseWheel unchanged.
    ASSERT_EQ(takeMessage(bar->setAttribute(CString("fail-wheel"), CString("true"), true)), "");
    EXPECT_EQ(takeMessage(text->forwardMouseWheel(&wheel)),
              "Wheel of 'ui.window.text.scroller-v.bar' failed.");
}

} // namespace viewwindowtest
