// Pointer routing across the editor's windows: the capture while a button is held, the buttons'
// events, click-through, intercepting and decorative views, popups closed by a press outside and
// the drop-down release, disabled views, the wheel, the move a program's cursor move causes, the
// hit test's margin and stacking order, and the automatic click of text views.
#include "WindowInputTestSupport.h"

namespace tml::windowmousetest {

using namespace windowinputtest;

// Each test builds views under the main window, sends native pointer events through the support
// helpers and compares the journal, the ordered record of what the views received. The journal
// grows until it is cleared, so a test clears it just before the step it wants to see alone. The
// helpers return a message that is empty on success, which is why most calls are compared with "".
class MouseRoutingTest : public WindowInputTest {
protected:
    // A fresh pointer state: no button held, nothing pressed or captured, no focus.
    void resetPointer() {
        shared->setCapturedButton(CWindowSharedData::kNoButton);
        shared->setPressedView(nullptr);
        shared->setCaptureView(nullptr);
        // Dropping the focus can add a blur line of its own, so the journal is cleared after this
        // call and not before it. ASSERT_EQ leaves the enclosing function with a plain return, so
        // this helper has to return void.
        ASSERT_EQ(takeMessage(shared->setKeyFocus(nullptr, nullptr, false)), "");
        journal.clear();
    }
    // A dialog (input-dialog) opened from the main window at (x, y).
    CView* openDialog(const char* name, const char* x, const char* y,
                      std::vector<std::pair<const char*, const char*>> more = {}) {
        std::vector<std::pair<const char*, const char*>> attributes = {
            {"width", "200"}, {"height", "100"}, {"window-x", x}, {"window-y", y}};
        // The extra pairs follow the fixed size and position, so a test can add settings such as
        // inner-border without repeating the geometry. Position and size are passed as text
        // because attributes are strings here.
        attributes.insert(attributes.end(), more.begin(), more.end());
        return openInput(main, "input-dialog", name, attributes);
    }
};

TEST_F(MouseRoutingTest, AButtonHoldsTheCaptureAndOnlyItsOwnReleaseEndsIt) {
    TInputView* a = addInput(main, "a", 10, 10, 100, 50, {{"is-focusable", "true"}});
    TInputView* b = addInput(main, "b", 120, 10, 100, 50);
    ASSERT_TRUE(a && b);
    settle(main);
    // One native button event: the button's code, whether it goes down or up, and the view the
    // pointer is over at that moment. Releasing over 'b' after pressing over 'a' is how a case
    // leaves the pressed view.
    struct Step {
        int32_t code;
        bool down;
        char over; // 'a' or 'b'
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Passed with each step of the case. It is 1 for the extra button, whose events repeat it
        // as xbutton=1, and 0 for the other buttons.
        int32_t xbutton;
        // The button holding the capture after the first step.
        int32_t held;
        const char* expected;
        // Whether "a" holds the keyboard focus at the end. The left and right presses give it the
        // focus; the middle and extra buttons do not, although "a" is focusable.
        bool focused;
    };
    const Case cases[] = {
        {"a right press while the left is held does nothing, nor does its release",
         {{'L', true, 'a'}, {'R', true, 'a'}, {'R', false, 'a'}, {'L', false, 'a'}},
         0,
         'L',
         "a focus is-tab=0 | a mouse-press x=5 y=5 is-double-click=0 | a mouse-release x=5 y=5",
         true},
        {"the left released over another view cancels",
         {{'L', true, 'a'}, {'L', false, 'b'}},
         0,
         'L',
         "a focus is-tab=0 | a mouse-press x=5 y=5 is-double-click=0 | a mouse-cancel",
         true},
        {"the right released over another view cancels with -r",
         {{'R', true, 'a'}, {'R', false, 'b'}},
         0,
         'R',
         "a focus is-tab=0 | a mouse-press-r x=5 y=5 is-double-click=0 | a mouse-cancel-r",
         true},
        {"the middle button is a right one that never moves the focus",
         {{'M', true, 'a'}, {'M', false, 'a'}},
         0,
         'M',
         "a mouse-press-r x=5 y=5 is-double-click=0 | a mouse-release-r x=5 y=5",
         false},
        {"an extra button holds the capture as X and never moves the focus",
         {{'X', true, 'a'}, {'X', false, 'a'}},
         1,
         'X',
         "a mouse-xbutton-press x=5 y=5 xbutton=1 is-double-click=0 | a mouse-xbutton-release x=5 y=5 "
         "xbutton=1",
         false},
        {"a second press of the held button (its release lost) starts afresh",
         {{'L', true, 'a'}, {'L', true, 'a'}, {'L', false, 'a'}},
         0,
         'L',
         "a focus is-tab=0 | a mouse-press x=5 y=5 is-double-click=0 | a mouse-press x=5 y=5 "
         "is-double-click=0 | "
         "a mouse-release x=5 y=5",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the same two views, and "a" may still be focused from the case before.
        // Focusing a view that already has the focus sends nothing, so without this reset the
        // expected "a focus" line would be missing.
        resetPointer();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            ASSERT_EQ(button(mainWindow, at(step.over == 'a' ? a : b), step.code, step.down, c.xbutton), "");
            if (i == 0) {
                EXPECT_EQ(shared->capturedButton(), c.held);
                // The capture has two halves that must agree: the button recorded in the shared
                // data and the native capture held by the window. Both are checked here and again
                // after the last release.
                EXPECT_EQ(system.captureWindow(), mainWindow->nativeWindow());
            }
            // True just for the last case, where the left button goes down twice. In the first
            // case the second step is also a press, but of 'R' while 'L' is held, so the codes
            // differ and this check is skipped.
            if (i == 1 && step.down && step.code == c.steps[0].code) {
                EXPECT_EQ(shared->capturedButton(), c.held) << "taken again";
                EXPECT_EQ(system.captureWindow(), mainWindow->nativeWindow());
            }
        }
        EXPECT_EQ(journalText(), c.expected);
        // These hold whether the last release was over "a" or over "b": a cancelled press has to
        // give up the button, the native capture and the pressed view just as a completed one
        // does.
        EXPECT_EQ(shared->capturedButton(), CWindowSharedData::kNoButton);
        EXPECT_EQ(system.captureWindow(), WindowHandle(0));
        EXPECT_EQ(utf8(shared->pressedViewName()), "");
        EXPECT_EQ(utf8(shared->focusViewName()), c.focused ? "ui.main.a" : "");
    }
}

TEST_F(MouseRoutingTest, ClickThroughClimbsUnlessCapturedAndDecorativeViewsPassMovesUp) {
    // The box intercepts presses but lets its children be hit, so a press over "through" finds the
    // child first and reaches the box by climbing from it.
    TInputView* box = addInput(main, "box", 10, 10, 200, 100,
                               {{"is-intercepting", "true"}, {"is-intercepting-allow-childs", "true"}});
    TInputView* through = addInput(box, "through", 10, 10, 50, 30, {{"is-click-through", "true"}});
    TInputView* holder = addInput(main, "holder", 250, 10, 100, 100);
    // It lies at y 60 of the holder, away from "pointer", which covers y 10 to 40. The hit test
    // gets here through the redirect of "pointer" and not by position.
    TInputView* deco =
        addInput(holder, "deco", 0, 60, 50, 30, {{"is-decorative", "true"}, {"is-intercepting", "true"}});
    TInputView* pointer =
        addInput(holder, "pointer", 10, 10, 50, 30, {{"redirect-get-view-at", "ui.main.holder.deco"}});
    TInputView* other = addInput(main, "other", 10, 200, 50, 30);
    ASSERT_TRUE(box && through && holder && deco && pointer && other);
    settle(main);

    // The press climbs to the box, which captures; with the capture held (its release lost) a
    // press over the click-through child stays there.
    ASSERT_EQ(button(mainWindow, at(through), 'L', true), "");
    EXPECT_EQ(utf8(shared->captureViewName()), "ui.main.box");
    // No release came in between, so the box still holds the capture. This press is not passed up:
    // "through" gets it at its own 5,5, and the release after it too, while the box gets neither a
    // release nor a cancel.
    ASSERT_EQ(button(mainWindow, at(through), 'L', true), "");
    ASSERT_EQ(button(mainWindow, at(through), 'L', false), "");
    EXPECT_EQ(journalOf({"mouse-press", "mouse-release", "mouse-cancel"}),
              "box mouse-press x=15 y=15 is-double-click=0 | through mouse-press x=5 y=5 is-double-click=0 | "
              "through mouse-release x=5 y=5");
    EXPECT_EQ(utf8(shared->captureViewName()), "");

    // A move over a view that answers the decorative one goes to its parent; so does a move while
    // the decorative view holds the capture, wherever the pointer is.
    journal.clear();
    // The hit test answers "deco", and the move is handed to its parent. Position 5,5 in
    // "pointer", which is at 10,10 in the holder, gives 15,15.
    ASSERT_EQ(move(mainWindow, at(pointer)), "");
    EXPECT_EQ(journalOf({"mouse-move"}), "holder mouse-move x=15 y=15");
    // Being decorative redirects moves but not presses: "deco" itself is pressed and, as an
    // intercepting view, takes the capture.
    ASSERT_EQ(button(mainWindow, at(pointer), 'L', true), "");
    EXPECT_EQ(utf8(shared->captureViewName()), "ui.main.holder.deco");
    journal.clear();
    ASSERT_EQ(move(mainWindow, at(other)), "");
    // The coordinates are relative to the holder even far outside it. The pointer is at 15,205 and
    // the holder at 250,10, so x = 15 - 250 = -235 and y = 205 - 10 = 195.
    EXPECT_EQ(journalOf({"mouse-move"}), "holder mouse-move x=-235 y=195");
    ASSERT_EQ(button(mainWindow, at(other), 'L', false), "");
}

TEST_F(MouseRoutingTest, APressOutsideTheOpenPopupClosesItAndStillReachesItsView) {
    TInputView* combo = addInput(main, "combo", 10, 10, 100, 30);
    TInputView* b = addInput(main, "b", 120, 10, 100, 50);
    ASSERT_TRUE(combo && b);
    settle(main);
    // One round presses over another view, the other over empty space. In both the popup closes,
    // and the owner hears of it before the press is delivered.
    for (const bool overView : {true, false}) {
        SCOPED_TRACE(overView);
        CView* popup = openInput(combo, "input-popup", "list",
                                 {{"width", "100"},
                                  {"height", "100"},
                                  {"window-x", "600"},
                                  {"window-y", "100"},
                                  {"opener", "ui.main.combo"}});
        ASSERT_NE(popup, nullptr);
        CWindowRenderer* popupWindow = window(popup);
        EXPECT_EQ(shared->getPopupWindow(), popupWindow);
        EXPECT_EQ(utf8(shared->popupOwnerName()), "ui.main.combo");
        // Done after the popup has opened, so that whatever the opening wrote to the journal is
        // dropped. The popup and its owner stay recorded.
        resetPointer();
        // Nothing lies under (1000, 700): the press only closes the popup.
        const CPoint point = overView ? at(b) : CPoint{1000, 700};
        ASSERT_EQ(button(mainWindow, point, 'L', true), "");
        EXPECT_EQ(journalOf({"popup-closed", "mouse-press"}),
                  overView ? "combo popup-closed | b mouse-press x=5 y=5 is-double-click=0"
                           : "combo popup-closed");
        EXPECT_EQ(shared->getPopupWindow(), nullptr);
        EXPECT_EQ(utf8(shared->popupOwnerName()), "");
        // The native window goes during the press itself, while the renderer and the popup's view
        // tree live on until the editor is pumped. That is why popupWindow can still be asked
        // here, and not after pumpEditor.
        EXPECT_FALSE(popupWindow->isWindowCreated());
        ASSERT_EQ(button(mainWindow, point, 'L', false), "");
        pumpEditor(); // the popup's tree goes
        // The next round opens another "list" under the same combo, so the old tree must be gone
        // by then.
        EXPECT_EQ(find<CView>(combo, "list"), nullptr);
    }
}

TEST_F(MouseRoutingTest, ADropDownReleaseReachesTheItemAndBackOverTheOwnerDependsOnItsSetting) {
    TInputView* combo = addInput(main, "combo", 10, 10, 100, 30);
    ASSERT_NE(combo, nullptr);
    settle(main);
    // The release arrives at the popup's window although the press was on the owner. Over the item
    // it goes to the item under either setting, with no cancel for the combo. Over the owner it is
    // swallowed while the drop-down behaviour is on, and reaches the combo when that is disabled.
    struct Case {
        const char* disabled;
        bool overItem;
        const char* expected;
        bool stillOpen;
    };
    const Case cases[] = {
        {"false", true, "combo mouse-press x=5 y=5 is-double-click=0 | item mouse-release x=5 y=5", true},
        {"true", true, "combo mouse-press x=5 y=5 is-double-click=0 | item mouse-release x=5 y=5", true},
        {"false", false, "combo mouse-press x=5 y=5 is-double-click=0", true},
        {"true", false, "combo mouse-press x=5 y=5 is-double-click=0 | combo mouse-release x=5 y=5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disabled) + (c.overItem ? " item" : " owner"));
        ASSERT_EQ(takeMessage(combo->setAttribute(CString("is-drop-down-behavior-disabled"),
                                                  CString(c.disabled), true)),
                  "");
        resetPointer();
        // The owner's press opens the list.
        ASSERT_EQ(button(mainWindow, at(combo), 'L', true), "");
        CView* popup = openInput(combo, "input-popup", "list",
                                 {{"width", "100"},
                                  {"height", "100"},
                                  {"window-x", "600"},
                                  {"window-y", "100"},
                                  {"opener", "ui.main.combo"}});
        ASSERT_NE(popup, nullptr);
        TInputView* item = addInput(popup, "item", 10, 10, 80, 30);
        ASSERT_NE(item, nullptr);
        layOut(popup);
        CWindowRenderer* popupWindow = window(popup);
        ASSERT_EQ(move(popupWindow, at(item)), "");
        ASSERT_EQ(button(popupWindow, at(c.overItem ? static_cast<CView*>(item) : combo), 'L', false), "");
        EXPECT_EQ(journalOf({"mouse-press", "mouse-release", "mouse-cancel"}), c.expected);
        EXPECT_EQ(shared->getPopupWindow() == popupWindow, c.stillOpen);
        EXPECT_EQ(utf8(shared->pressedViewName()), "");
        CObject::destroyTree(popup);
        // The popup is still the recorded one in each case, so the record is cleared by hand once
        // its tree is destroyed; the next round then starts with no popup open.
        shared->setPopup(nullptr, nullptr);
    }
}

TEST_F(MouseRoutingTest, WithAPopupOpenTheHoverFollowsBeforeTheMoveOutsideItsOwnerAlsoWhenTheOwnerWent) {
    TInputView* combo = addInput(main, "combo", 10, 10, 100, 30);
    TInputView* gone = addInput(main, "gone", 10, 50, 100, 30);
    TInputView* b = addInput(main, "b", 120, 10, 100, 50);
    ASSERT_TRUE(combo && gone && b);
    settle(main);
    struct Case {
        const char* opener;
        CView* over;
        const char* expected;
    };
    // Over the owner the move comes first and the hover second; elsewhere the order is reversed. A
    // popup whose owner no longer exists behaves as if the pointer were outside the owner. That
    // case stands last because it destroys "gone" for good.
    const Case cases[] = {
        {"ui.main.combo", combo, "combo mouse-move x=5 y=5 | combo mouse-enter"},
        {"ui.main.combo", b, "b mouse-enter | b mouse-move x=5 y=5"},
        {"ui.main.gone", b, "b mouse-enter | b mouse-move x=5 y=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opener) + " " + utf8(c.over->fullName()));
        CView* popup = openInput(main, "input-popup", "list",
                                 {{"width", "100"},
                                  {"height", "100"},
                                  {"window-x", "600"},
                                  {"window-y", "100"},
                                  {"opener", c.opener}});
        ASSERT_NE(popup, nullptr);
        // The owner goes after the popup has opened, so the popup was opened with a live owner and
        // loses it while open.
        if (std::string(c.opener) == "ui.main.gone") CObject::destroyTree(gone);
        // Two cases in a row move over "b". Emptying the hover chain makes the second one send
        // mouse-enter again.
        ASSERT_EQ(takeMessage(shared->setHoverView(nullptr)), "");
        journal.clear();
        ASSERT_EQ(move(mainWindow, at(c.over)), "");
        EXPECT_EQ(journalOf({"mouse-enter", "mouse-move"}), c.expected);
        CObject::destroyTree(popup);
    }
}

TEST_F(MouseRoutingTest, APressOnADisabledViewSendsNothingYetIsRecordedAndTakesTheFocusAway) {
    TInputView* a = addInput(main, "a", 10, 10, 100, 50, {{"is-focusable", "true"}});
    TInputView* off =
        addInput(main, "off", 120, 10, 100, 50,
                 {{"is-focusable", "true"}, {"is-disabled", "true"}, {"is-intercepting", "true"}});
    ASSERT_TRUE(a && off);
    settle(main);
    // Gives "a" the focus, so that the press on the disabled view has a focus to take away.
    ASSERT_EQ(click(mainWindow, at(a)), "");
    journal.clear();
    ASSERT_EQ(button(mainWindow, at(off), 'L', true), "");
    EXPECT_EQ(journalText(), "a blur");
    EXPECT_EQ(utf8(shared->pressedViewName()), "ui.main.off");
    EXPECT_EQ(utf8(shared->captureViewName()), "ui.main.off");
    EXPECT_EQ(utf8(shared->focusViewName()), "");
    // Nobody holds the focus now, yet the window that was pressed is still recorded as the focus
    // window.
    EXPECT_EQ(utf8(shared->focusWindowName()), "ui.main.window-renderer");
    ASSERT_EQ(button(mainWindow, at(off), 'L', false), "");
    EXPECT_EQ(journalText(), "a blur");
    EXPECT_EQ(utf8(shared->pressedViewName()), "");
}

TEST_F(MouseRoutingTest, TheWheelStepsOnceAtTheViewUnderThePointerOrTheCapturingView) {
    TInputView* a = addInput(main, "a", 10, 10, 100, 50);
    TInputView* grab = addInput(main, "grab", 120, 10, 100, 50, {{"is-intercepting", "true"}});
    ASSERT_TRUE(a && grab);
    settle(main);
    // The notches are reduced to their direction: -3 arrives as one step of -1, and 2 as one step
    // of 1.
    ASSERT_EQ(move(mainWindow, at(a, 7, 8), -3), "");
    ASSERT_EQ(move(mainWindow, at(a, 7, 8), 2), "");
    EXPECT_EQ(journalOf({"mouse-wheel"}), "a mouse-wheel x=7 y=8 delta=-1 | a mouse-wheel x=7 y=8 delta=1");
    ASSERT_EQ(button(mainWindow, at(grab), 'L', true), "");
    journal.clear();
    ASSERT_EQ(move(mainWindow, at(a), 1), "");
    // The pointer is over "a", but "grab" holds the capture and gets the wheel in its own
    // coordinates: 15 - 120 = -105 across and 15 - 10 = 5 down.
    EXPECT_EQ(journalOf({"mouse-wheel"}), "grab mouse-wheel x=-105 y=5 delta=1");
    // The hover follows the wheel too: the capturing view stays hovered.
    EXPECT_EQ(utf8(*shared->hoverChain()[0]), "ui.main.grab");
}

TEST_F(MouseRoutingTest, TheMoveAProgramsCursorMoveCausesIsIgnoredOnce) {
    TInputView* a = addInput(main, "a", 10, 10, 100, 50);
    ASSERT_NE(a, nullptr);
    settle(main);
    a->setCursorPos(at(a, 20, 20), true);
    ASSERT_EQ(move(mainWindow, at(a, 20, 20)), "");
    EXPECT_EQ(journalOf({"mouse-move"}), "");
    // One pixel further on, the move is delivered again: the cursor move suppressed a single event
    // and not those that follow.
    ASSERT_EQ(move(mainWindow, at(a, 21, 20)), "");
    EXPECT_EQ(journalOf({"mouse-move"}), "a mouse-move x=21 y=20");
}

TEST_F(MouseRoutingTest, TheHitTestKeepsAMarginInsideTheInnerBorderAndTakesTheHighestWindow) {
    CView* framed = openDialog("framed", "600", "100", {{"inner-border", "5"}});
    ASSERT_NE(framed, nullptr);
    layOut(framed);
    // 200 x 100 at (600, 100), inner border 5: points 6 to 194 and 6 to 94 hit the root view.
    const std::pair<CPoint, bool> points[] = {
        {{605.5, 150}, false}, {{606, 150}, true}, {{794, 150}, true}, {{794.5, 150}, false},
        {{700, 105.5}, false}, {{700, 106}, true}, {{700, 194}, true}, {{700, 194.5}, false},
    };
    for (const auto& [point, hit] : points) {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        EXPECT_EQ(shared->getViewAt(point.x, point.y, false), hit ? framed : nullptr);
    }
    // The dialogs of the next part open at the same place, so this one has to go first.
    CObject::destroyTree(framed);

    // Two windows at the same place: the one above wins, whatever their registration order.
    CView* first = openDialog("first", "600", "100");
    CView* second = openDialog("second", "600", "100");
    ASSERT_TRUE(first && second);
    // The window opened last starts on top. Raising the first and then the second again changes
    // the stacking while the registration order stays as it was.
    EXPECT_EQ(shared->getViewAt(700, 150, false), second);
    system.raise(window(first)->nativeWindow());
    EXPECT_EQ(shared->getViewAt(700, 150, false), first);
    system.raise(window(second)->nativeWindow());
    EXPECT_EQ(shared->getViewAt(700, 150, false), second);
    // A blocked window is passed over.
    ASSERT_EQ(takeMessage(second->setAttrInt(CString("is-blocked"), 1, true)), "");
    EXPECT_EQ(shared->getViewAt(700, 150, false), first);
}

TEST_F(MouseRoutingTest, TextViewsUnderARestingPointerClickEveryTimeoutAndAMovePushesTheNextAway) {
    CView* dialog = openDialog("dialog", "600", "100", {{"auto-click-timeout", "2"}});
    ASSERT_NE(dialog, nullptr);
    auto* label = addInput<TInputTextView>(dialog, "label", 10, 10, 100, 30, {}, "test:input-text");
    TInputView* plain = addInput(dialog, "plain", 120, 10, 50, 30);
    ASSERT_TRUE(label && plain);
    settle(dialog);
    CWindowRenderer* dialogWindow = window(dialog);
    // Sets the clock, runs the timer event once and returns the auto-click lines gathered since
    // the journal was last cleared. An expected click is therefore followed by a clear, or the
    // next tick would report it again. It checks with EXPECT_EQ because ASSERT_EQ cannot be used
    // in a function that returns a value.
    auto tick = [&](double t) {
        setRenderClockForTesting(t);
        EXPECT_EQ(takeMessage(dialogWindow->runEvent(CString("auto-click-timer"))), "");
        return journalOf({"auto-click"});
    };
    // Written straight into the shared state, so the pointer rests on the label without a move
    // event, which would push the deadline.
    shared->hidInfo().cursorPos = at(label, 3, 4);
    EXPECT_EQ(tick(0.5), "") << "the first tick arms it";
    EXPECT_DOUBLE_EQ(dialogWindow->autoClickDeadline(), 2.5);
    EXPECT_EQ(tick(2.4), "");
    // The deadline itself counts as reached: 0.5 + 2 = 2.5 fires at 2.5 but not at 2.4. The click
    // then sets the next deadline to 2.5 + 2 = 4.5.
    EXPECT_EQ(tick(2.5), "label auto-click x=3 y=4");
    journal.clear();
    EXPECT_EQ(tick(4.4), "");
    EXPECT_EQ(tick(4.5), "label auto-click x=3 y=4");
    journal.clear();
    setRenderClockForTesting(5.0);
    // The click at 4.5 had set the deadline to 6.5. This move at 5.0 resets it to 5 + 2 = 7, even
    // though the pointer stays at the same point.
    ASSERT_EQ(move(dialogWindow, at(label, 3, 4)), "");
    EXPECT_EQ(tick(6.5), "") << "pushed to 7";
    EXPECT_EQ(tick(7.0), "label auto-click x=3 y=4");
    // Only text views are clicked.
    journal.clear();
    shared->hidInfo().cursorPos = at(plain);
    EXPECT_EQ(tick(9.0), "");
    // The tick at 9.0 was due and clicked nothing, yet the deadline still advanced by the timeout,
    // 9 + 2 = 11.
    EXPECT_DOUBLE_EQ(dialogWindow->autoClickDeadline(), 11.0);
}

} // namespace tml::windowmousetest
