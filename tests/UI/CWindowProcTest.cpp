// The window procedure of the editor windows: what the headless window system's messages become on
// the window's renderer (pointer, buttons, wheel and keys with their arguments, paints, focus,
// activation and closing).
#include "UI/CKeyboardHook.h"
#include "UI/UIKeyCode.h"

#include "WindowTestSupport.h"

#include <functional>

namespace tml::windowproctest {

using namespace windowlayertest;

// The main window of an editor embedded at (100, 50) in the host's window, 300 x 200.
class WindowProcTest : public WindowLayerTest {
protected:
    // The order matters: the host's window has to exist before its id is stored, and the id has to
    // be stored before the main window opens, or that window would not become a child of the host.
    void SetUp() override {
        WindowLayerTest::SetUp();
        host = system.createHostWindow(800, 600, 100, 50);
        ASSERT_EQ(
            ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
            nullptr);
        main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}});
        ASSERT_NE(main, nullptr);
        window = renderer(main);
        handle = window->nativeWindow();
        ASSERT_NE(handle, WindowHandle(0));
        // Works off the messages caused by the opening, so that a test sees only what it sends
        // itself.
        pumpEditor();
    }

    // The events other than paints that the renderer got from one injection and pump.
    std::vector<Event> eventsOf(const std::function<void()>& inject, TRecordingRenderer* of = nullptr) {
        // The main window's renderer unless another is named.
        TRecordingRenderer* target = of ? of : window;
        // Cleared before the injection, but not afterwards: the recorder keeps the events, paints
        // included, so a caller may go on to ask it with named() or names().
        target->events.clear();
        inject();
        pumpEditor();
        std::vector<Event> events;
        for (const Event& event : target->events)
            if (event.name != "paint") events.push_back(event);
        return events;
    }

    // The tests give positions in screen coordinates. Since the editor's corner is at (100, 50), a
    // point such as (120, 80) is the client position (20, 30).
    NativeParentId host = 0;
    CView* main = nullptr;
    TRecordingRenderer* window = nullptr;
    WindowHandle handle = 0;
};

// The rows form one sequence: pointer position, pressed buttons, modifiers and click time carry
// over from one to the next. A row can't be moved or left out without looking at those after it;
// several begin by releasing the button the row before them pressed.
TEST_F(WindowProcTest, PointerAndKeyMessagesBecomeEventsWithScreenPositionsButtonsModifiersAndKeyCodes) {
    using Args = std::vector<std::pair<const char*, std::string>>;
    struct Case {
        const char* name;
        std::function<void()> inject;
        const char* event; // "" for none
        // Only the listed arguments are compared, and only on the last event of that name.
        Args args;
        // How many events of that name the whole injection gives. A row that releases one button
        // and presses another counts 2 when both are reported under the same name.
        int count = 1;
    };
    const std::string ctrl = "1";
    const Case cases[] = {
        {"move",
         [&] { system.movePointer(120, 80); },
         "mouse-move",
         {{"x", "120"}, {"y", "80"}, {"is-button-l", "0"}, {"is-shift", "0"}, {"is-alt", "0"}}},
        {"move with Shift and Alt",
         [&] {
             // The arguments are Shift, Ctrl and Alt in this order. They stay set until the
             // "Ctrl+A" row sets others.
             system.setModifiers(true, false, true);
             system.movePointer(121, 80);
         },
         "mouse-move",
         {{"is-shift", "1"}, {"is-alt", "1"}, {"is-ctrl", "0"}}},
        {"left press",
         [&] {
             // This move is reported as well, but under another name, so the count of
             // "mouse-button" stays at 1.
             system.movePointer(150, 100);
             system.press(MouseButton::Left);
         },
         "mouse-button",
         {{"button", "76"},
          {"is-button-down", "1"},
          {"is-double-click", "0"},
          {"is-button-l", "1"},
          {"x", "150"},
          {"y", "100"}}},
        {"left release",
         [&] { system.release(MouseButton::Left); },
         "mouse-button",
         {{"button", "76"}, {"is-button-down", "0"}, {"is-button-l", "0"}}},
        {"left double click",
         [&] { system.press(MouseButton::Left); },
         "mouse-button",
         {{"is-button-down", "1"}, {"is-double-click", "1"}}},
        {"right press",
         [&] {
             system.release(MouseButton::Left);
             // Lets a second pass after the double click, which came from pressing again right
             // after the release. The release in this row is the first of its two events.
             loop->advance(1000);
             system.press(MouseButton::Right);
         },
         "mouse-button",
         {{"button", "82"}, {"is-button-r", "1"}, {"is-button-l", "0"}},
         2},
        {"middle press",
         [&] {
             system.release(MouseButton::Right);
             system.press(MouseButton::Middle);
         },
         "mouse-button",
         {{"button", "77"}, {"is-button-down", "1"}},
         2},
        // The system's first extra button (X button 8) is the framework's second, and so on.
        {"first extra button",
         [&] {
             // The middle button's release is a "mouse-button" and not a "mouse-xbutton", so this
             // row counts 1. The next row releases an extra button and counts 2.
             system.release(MouseButton::Middle);
             system.press(MouseButton::X1);
         },
         "mouse-xbutton",
         {{"button", "88"},
          {"xbutton", "2"},
          {"is-xbutton2", "1"},
          {"is-xbutton1", "0"},
          {"is-button-down", "1"}}},
        {"second extra button",
         [&] {
             system.release(MouseButton::X1);
             system.press(MouseButton::X2);
         },
         "mouse-xbutton",
         {{"xbutton", "1"}, {"is-xbutton1", "1"}, {"is-xbutton2", "0"}},
         2},
        {"wheel away", [&] { system.wheel(1); }, "mouse-wheel", {{"delta", "1"}, {"x", "150"}, {"y", "100"}}},
        {"wheel by 0", [&] { system.wheel(0); }, "mouse-wheel", {{"delta", "-1"}}},
        {"wheel toward", [&] { system.wheel(-2); }, "mouse-wheel", {{"delta", "-1"}}},
        // Under a grab, a client position left of the window is a screen position left of it.
        {"grabbed move",
         [&] {
             system.release(MouseButton::X2);
             // Without the grab a pointer outside the window would not be reported to it. Screen x
             // = 95 is client x = 95 - 100 = -5; the event must turn that negative value back into
             // 95 and not into a large positive number.
             system.setCapture(handle);
             system.movePointer(95, 60);
         },
         "mouse-move",
         {{"x", "95"}, {"y", "60"}}},
        {"Ctrl+A",
         [&] {
             system.releaseCapture();
             // Ctrl turns the character of the A key into U+0001, yet the event reports 65, the
             // key's own code. Ctrl+H differs: with the character U+0008 it is reported as
             // Backspace.
             system.setModifiers(false, true, false);
             system.key(0x41, u"\x01", true);
         },
         "key-press",
         {{"keycode", "65"}, {"is-ctrl", "1"}, {"is-shift", "0"}}},
        {"Ctrl+H",
         [&] { system.key(0x48, u"\x08", true); },
         "key-press",
         {{"keycode", std::to_string(uiKey::kBackspace)}}},
        {"Ctrl alone",
         [&] { system.key(virtualKey::kControl, u"", true); },
         "key-press",
         {{"keycode", std::to_string(uiKey::kCtrl)}, {"is-ctrl", "1"}}},
        {"Escape",
         [&] {
             // Takes Ctrl off again; the keys that follow are sent without modifiers.
             system.setModifiers(false, false, false);
             system.key(virtualKey::kEscape, u"\x1b", true);
         },
         "key-press",
         {{"keycode", std::to_string(uiKey::kEscape)}, {"is-ctrl", "0"}}},
        // Whatever character the keyboard map gives Delete, it is the Delete key.
        {"Delete",
         [&] { system.key(virtualKey::kDelete, u"\x7f", true); },
         "key-press",
         {{"keycode", std::to_string(uiKey::kDelete)}}},
        {"Home",
         [&] { system.key(virtualKey::kHome, u"", true); },
         "key-press",
         {{"keycode", std::to_string(uiKey::kHome)}}},
        {"a released", [&] { system.key(0x41, u"a", false); }, "key-release", {{"keycode", "97"}}},
        {"F1", [&] { system.key(virtualKey::kF1, u"", true); }, "", {}},
        {"a dead key", [&] { system.key(0, u"", true, true); }, "", {}},
        {"a character beyond U+FFFF",
         [&] { system.key(0, u"\U0001F600", true); },
         "key-press",
         {{"keycode", "56832"}},
         2},
    };
    CKeyboardHook::install(handle);
    // Key messages go to the window with the focus, so the key rows depend on it. The left press
    // earlier in the table doesn't take it elsewhere, as it is on this same window.
    ASSERT_EQ(system.focusWindow(), handle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Event> events = eventsOf(c.inject);
        // A row without an event name demands that nothing but paints arrives. The text with
        // events[0] is built only when the check fails, and then there is at least one event.
        if (!*c.event) {
            EXPECT_TRUE(events.empty()) << events[0].name;
            continue;
        }
        // Asks the recorder and not the returned list; both come from the same injection.
        const std::vector<Event> named = window->named(c.event);
        EXPECT_EQ(int(named.size()), c.count);
        ASSERT_FALSE(named.empty());
        // The wheel rows show that only the direction is passed on: -2 becomes -1, and 0 counts as
        // toward the user. U+1F600 is split into D83D and DE00, in decimal 55357 and 56832, so the
        // last of its two events carries 56832.
        for (const auto& [key, value] : c.args) EXPECT_EQ(named.back().arg(key), value) << key;
    }
    // The character beyond U+FFFF came as two "key-press", its high surrogate first.
    EXPECT_EQ(window->named("key-press").front().arg("keycode"), "55357");
}

TEST_F(WindowProcTest, ALeaveNotificationIsAskedForOncePerVisitAndEachLeaveEndsIt) {
    const std::vector<Event> visit = eventsOf([&] {
        system.movePointer(120, 80);
        system.press(MouseButton::Right); // a press between the moves keeps them apart
        system.movePointer(130, 90);
        system.release(MouseButton::Right);
        // Left of and above the editor's corner at (100, 50), but still within reach of the
        // headless pointer.
        system.movePointer(10, 10); // outside
    });
    // The leave has ended the tracking, so a new request is needed before another leave can be
    // reported.
    ASSERT_FALSE(window->isMouseTracked());
    int exits = 0;
    // Two moves inside the window and one leave must give a single exit; a request made at each
    // move could report more.
    for (const Event& event : visit) exits += event.name == "mouse-exit";
    EXPECT_EQ(exits, 1);
    // The next visit asks again.
    EXPECT_EQ(eventsOf([&] { system.movePointer(120, 80); }).size(), 1u);
    // The renderer's own flag and the window system's record have to agree. If the flag stayed set
    // after a leave, the next visit would not ask and its exit would be lost.
    EXPECT_TRUE(window->isMouseTracked());
    EXPECT_TRUE(system.isLeaveTracked(handle));
    const std::vector<Event> left = eventsOf([&] { system.movePointer(10, 10); });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "mouse-exit");
}

TEST_F(WindowProcTest, APressTakesTheKeyboardFocusUnlessTheHostSaysOtherwiseAndExtraButtonsNever) {
    struct Case {
        MouseButton button;
        bool focusOnClick;
        // True only for the left, right and middle buttons while focusing on click is allowed. The
        // extra buttons leave the focus alone even then.
        bool takesFocus;
    };
    const Case cases[] = {
        {MouseButton::Left, true, true},     {MouseButton::Right, true, true},
        {MouseButton::Middle, true, true},   {MouseButton::X1, true, false},
        {MouseButton::X2, true, false},      {MouseButton::Left, false, false},
        {MouseButton::Middle, false, false},
    };
    system.movePointer(150, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button) * 10 + c.focusOnClick);
        // Takes the focus away before each press. Otherwise a window that still had it from the
        // previous row would look as if the press had given it.
        system.activateApp(false);
        pumpEditor(1000);
        ASSERT_EQ(system.focusWindow(), WindowHandle(0));
        setFocusOnClick(c.focusOnClick);
        system.press(c.button);
        system.release(c.button);
        pumpEditor();
        EXPECT_EQ(system.focusWindow() == handle, c.takesFocus);
    }
}

TEST_F(WindowProcTest, APaintCopiesTheUpdateRectangleOnlyWhenThereIsOneIntoTheGivenTargetOrABegunPaint) {
    TFillView* background = addFill(main, "background", 0, 0, 300, 200, "336699");
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(takeMessage(window->render()), "");
    // Paints the pending update, which leaves the update region empty for the check that follows.
    pumpEditor();
    const CHeadlessWindowSystem::Frame* frame = system.frame(handle);
    ASSERT_NE(frame, nullptr);
    // The mask drops the top byte and leaves the colour. (299, 199) is the last pixel of the 300 x
    // 200 window, so the fill has reached the far corner.
    EXPECT_EQ(frame->pixel(299, 199) & 0xFFFFFF, 0x336699u);

    // Nothing to update: no paint.
    window->events.clear();
    // Sent directly, past the queue, with no target and nothing to update.
    CWindowRegistry::send(handle, windowMessage::kPaint, 0, 0);
    EXPECT_TRUE(window->events.empty());

    // A target given with the message is painted into; the update region stays for a paint of
    // the window itself.
    NativeWindowParams params;
    params.className = CUIWindowClass::registryName();
    params.bounds = {0, 0, 300, 200};
    WindowHandle capture = 0;
    ASSERT_EQ(system.createWindow(capture, params), 0);
    sectorWindows.adopt(capture);
    const WindowRect dirty{10, 20, 30, 40};
    // No pump follows before the message is sent, since an ordinary paint would use up the update
    // region first.
    system.invalidate(handle, &dirty);
    CPaintTarget target{capture, 7, 7, WindowRect{0, 0, 300, 200}};
    // The address of the target travels in the message's first parameter. This is valid because
    // send returns only after the message is handled, while target is still in scope.
    CWindowRegistry::send(handle, windowMessage::kPaint, reinterpret_cast<uintptr_t>(&target), 0);
    ASSERT_EQ(window->events.size(), 1u);
    const Event& paint = window->events[0];
    EXPECT_EQ(paint.arg("x") + " " + paint.arg("y") + " " + paint.arg("width") + " " + paint.arg("height"),
              "10 20 30 40");
    // The point (3, 3) lies before the 7, 7 given in the target, so those values must not shift
    // what is painted.
    EXPECT_EQ(system.frame(capture)->pixel(3, 3) & 0xFFFFFF, 0x336699u) << "at the window's own origin";
    WindowRect update;
    // A paint begun by the window itself would have emptied the region. Here it has to be
    // unchanged, so the window is still repainted on the screen later.
    EXPECT_TRUE(system.getUpdateRect(handle, update));
    EXPECT_EQ(update, dirty);
}

TEST_F(WindowProcTest, FocusActivationAndCloseMessagesBecomeTheWindowsEvents) {
    CView* helper = openWindow(main, "test-dialog", "keyboard",
                               {{"width", "60"}, {"height", "40"}, {"is-helper-window", "true"}});
    CView* dialog = openWindow(main, "test-dialog", "dialog", {{"width", "60"}, {"height", "40"}});
    ASSERT_TRUE(helper && dialog);
    TRecordingRenderer* keyboard = renderer(helper);
    TRecordingRenderer* other = renderer(dialog);
    ASSERT_TRUE(keyboard->isHelperWindow());

    // Gives the focus to one window, forgets what that caused, then moves the focus on and counts
    // the losses the first window hears of. No pump is needed, as the focus messages arrive within
    // setFocus.
    auto focus = [&](TRecordingRenderer* from, TRecordingRenderer* to) {
        system.setFocus(from->nativeWindow());
        from->events.clear();
        system.setFocus(to->nativeWindow());
        return from->named("focus-lost").size();
    };
    EXPECT_EQ(focus(window, keyboard), 0u) << "to a helper window";
    // The exception depends on who receives the focus: leaving a helper window for an ordinary one
    // is a loss like others.
    EXPECT_EQ(focus(keyboard, window), 1u);
    EXPECT_EQ(focus(window, other), 1u);
    // While the last focusing press went to a helper window, no window loses the focus.
    shared->setLastPressedWindow(keyboard);
    EXPECT_EQ(focus(window, other), 0u);
    // Must be taken back, because the activation check below expects a "focus-lost".
    shared->setLastPressedWindow(nullptr);

    // Activation of the top levels.
    system.setFocus(handle);
    other->events.clear();
    system.setFocus(other->nativeWindow());
    system.setFocus(handle);
    EXPECT_EQ(other->names(),
              (std::vector<std::string>{"activate-window", "focus-lost", "deactivate-window"}));

    // Losing the application closes the open popup (each top level hears of the loss: the popup is
    // the only one left).
    CObject::destroyTree(helper);
    CObject::destroyTree(dialog);
    CView* popup =
        openWindow(main, "test-popup", "popup-1", {{"width", "60"}, {"height", "40"}, {"opener", "ui.main"}});
    ASSERT_NE(popup, nullptr);
    TRecordingRenderer* list = renderer(popup);
    ASSERT_EQ(shared->getPopupWindow(), list);
    // The application's loss is recorded on the popup's renderer, not on the main window's, so it
    // is passed as the second argument.
    eventsOf([&] { system.activateApp(false); }, list);
    // Exactly one request to close. The popup is only told and not destroyed by the message, so
    // its renderer can be used for the return of the application too.
    EXPECT_EQ(list->named("close-window").size(), 1u);
    eventsOf([&] { system.activateApp(true); }, list);
    EXPECT_EQ(list->names(), std::vector<std::string>{"activate-window"}) << "coming back closes nothing";

    // The close message and a window manager's close: closing is the renderer's business.
    window->events.clear();
    CWindowRegistry::send(handle, windowMessage::kClose, 0, 0);
    CWindowRegistry::send(handle, windowMessage::kSysCommand, windowMessage::kCloseCommand, 0);
    // The two messages differ in their effect: the plain close message becomes "close-app", the
    // system command "close-window".
    EXPECT_EQ(window->names(), (std::vector<std::string>{"close-app", "close-window"}));
    // The window procedure must not let the system destroy the window by itself; the handle
    // remains valid until the renderer acts.
    EXPECT_TRUE(system.isNativeWindow(handle));
}

} // namespace tml::windowproctest
