// Keys and the keyboard focus: the codes of Ctrl and Shift combinations, keys of a blocked window,
// the rules that move the focus (requests, presses, the loss of the native focus and its guard)
// and the keyboard hook that follows the focus window.
#include "UI/UIKeyCode.h"

#include "WindowInputTestSupport.h"

namespace tml::windowkeyfocustest {

using namespace windowinputtest;

class KeyFocusTest : public WindowInputTest {
protected:
    void SetUp() override {
        WindowInputTest::SetUp();
        field = addInput(main, "field", 10, 10, 100, 30, {{"is-focusable", "true"}});
        second = addInput(main, "second", 120, 10, 100, 30, {{"is-focusable", "true"}});
        plain = addInput(main, "plain", 230, 10, 100, 30);
        ASSERT_TRUE(field && second && plain);
        settle(main);
    }

    TInputView* field = nullptr;
    TInputView* second = nullptr;
    TInputView* plain = nullptr;
};

TEST_F(KeyFocusTest, CtrlAndShiftCombinationsBecomeEditingCommandsAndOtherCtrlKeysNothing) {
    ASSERT_EQ(changeFocus(mainWindow, field->fullName()), "");
    struct Case {
        int32_t code;
        bool ctrl, shift, alt;
        int32_t expected; // 0: nothing delivered
    };
    const Case cases[] = {
        {'C', true, false, false, uiKey::kCopy},
        {uiKey::kInsert, true, false, false, uiKey::kCopy},
        {uiKey::kInsert, false, true, false, uiKey::kPaste},
        {uiKey::kInsert, true, true, false, uiKey::kCopy},
        {'Z', true, true, false, uiKey::kRedo},
        {'z', true, false, false, uiKey::kUndo},
        {'Y', true, false, false, uiKey::kRedo},
        {'a', true, false, false, uiKey::kSelectAll},
        {'X', true, false, false, uiKey::kCut},
        {'V', true, false, false, uiKey::kPaste},
        {uiKey::kLeft, true, false, false, 0},
        {uiKey::kTab, true, false, false, 0},
        {uiKey::kBackspace, true, false, false, 0},
        {uiKey::kCtrl, true, false, false, 0},
        {uiKey::kShift, false, true, false, uiKey::kShift},
        {uiKey::kAlt, false, false, true, uiKey::kAlt},
        {'q', false, false, false, 'q'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.ctrl ? " ctrl" : "") + (c.shift ? " shift" : ""));
        for (const bool press : {true, false}) {
            journal.clear();
            ASSERT_EQ(key(mainWindow, c.code, c.ctrl, c.shift, c.alt, press), "");
            const std::string event = press ? "key-press" : "key-release";
            EXPECT_EQ(journalText(),
                      c.expected ? "field " + event + " keycode=" + std::to_string(c.expected) : "");
        }
    }

    // A key that a blocked window receives goes nowhere; the modal window's keys reach the focus
    // view wherever it lies.
    CView* modal = openInput(main, "input-dialog", "modal",
                             {{"width", "100"}, {"height", "60"}, {"is-modal-window", "true"}});
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(mainWindow->isBlocked());
    journal.clear();
    ASSERT_EQ(key(mainWindow, 'q', false, false), "");
    EXPECT_EQ(journalText(), "");
    ASSERT_EQ(key(window(modal), 'q', false, false), "");
    EXPECT_EQ(journalText(), "field key-press keycode=113");
}

TEST_F(KeyFocusTest, TheFocusMovesByRequestPressAndLossAndTheHookFollowsItsWindow) {
    // A request: focus with is-tab, the hook on the window.
    ASSERT_EQ(changeFocus(mainWindow, field->fullName()), "");
    ASSERT_EQ(changeFocus(mainWindow, second->fullName(), true), "");
    EXPECT_EQ(journalText(), "field focus is-tab=0 | field blur | second focus is-tab=1");
    EXPECT_EQ(CKeyboardHook::targetWindow(), mainWindow->nativeWindow());
    EXPECT_TRUE(CKeyboardHook::isInstalled());
    // The same view again: nothing.
    journal.clear();
    ASSERT_EQ(changeFocus(mainWindow, second->fullName(), true), "");
    EXPECT_EQ(journalText(), "");
    // A view that cannot take it: the old one is blurred and nobody holds it; the hook goes.
    ASSERT_EQ(changeFocus(mainWindow, plain->fullName()), "");
    EXPECT_EQ(journalText(), "second blur");
    EXPECT_EQ(utf8(shared->focusViewName()), "");
    EXPECT_EQ(CKeyboardHook::targetWindow(), WindowHandle(0));
    EXPECT_FALSE(CKeyboardHook::isInstalled());

    // A "focus" handler that asks for another view changes nothing.
    TInputView* jumper =
        addInput(main, "jumper", 10, 50, 100, 30, {{"is-focusable", "true"}, {"focus-to", "ui.main.field"}});
    ASSERT_NE(jumper, nullptr);
    settle(main);
    ASSERT_EQ(changeFocus(mainWindow, jumper->fullName()), "");
    EXPECT_EQ(journalText(), "jumper focus is-tab=0");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.jumper");

    // The native focus lost: kept within the guard time a text view set, dropped after it.
    setRenderClockForTesting(10.0);
    mainWindow->setFocusLostGuardTime(10.2);
    journal.clear();
    ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("focus-lost"))), "");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.jumper");
    setRenderClockForTesting(10.3);
    ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("focus-lost"))), "");
    EXPECT_EQ(journalText(), "jumper blur");
    EXPECT_EQ(utf8(shared->focusViewName()), "");
    EXPECT_FALSE(CKeyboardHook::isInstalled());

    // The hook follows the focus into another window; once that window has closed, the next
    // change blurs nobody.
    CView* dialog = openInput(main, "input-dialog", "dialog", {{"width", "200"}, {"height", "100"}});
    ASSERT_NE(dialog, nullptr);
    TInputView* edit = addInput(dialog, "edit", 10, 10, 100, 30, {{"is-focusable", "true"}});
    ASSERT_NE(edit, nullptr);
    settle(dialog);
    ASSERT_EQ(changeFocus(window(dialog), edit->fullName()), "");
    EXPECT_EQ(CKeyboardHook::targetWindow(), window(dialog)->nativeWindow());
    CObject::destroyTree(dialog);
    journal.clear();
    ASSERT_EQ(changeFocus(mainWindow, field->fullName()), "");
    EXPECT_EQ(journalText(), "field focus is-tab=0");
    EXPECT_EQ(CKeyboardHook::targetWindow(), mainWindow->nativeWindow());
}

TEST_F(KeyFocusTest, ARightPressOnATextViewAndAPressInAHelperWindowLeaveTheFocus) {
    auto* text = addInput<TInputTextView>(main, "text", 10, 60, 100, 30, {{"is-focusable", "true"}},
                                          "test:input-text");
    ASSERT_NE(text, nullptr);
    settle(main);
    ASSERT_EQ(changeFocus(mainWindow, field->fullName()), "");
    ASSERT_EQ(click(mainWindow, at(text), 'R'), "");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.field") << "a right press on a text view";
    ASSERT_EQ(click(mainWindow, at(second), 'R'), "");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.second") << "a right press elsewhere";
    ASSERT_EQ(click(mainWindow, at(text)), "");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.text") << "a left press on a text view";

    CView* keyboard = openInput(main, "input-dialog", "keyboard",
                                {{"width", "200"},
                                 {"height", "100"},
                                 {"window-x", "600"},
                                 {"window-y", "100"},
                                 {"is-helper-window", "true"}});
    ASSERT_NE(keyboard, nullptr);
    TInputView* keyView = addInput(keyboard, "key", 10, 10, 50, 30, {{"is-focusable", "true"}});
    ASSERT_NE(keyView, nullptr);
    settle(keyboard);
    ASSERT_EQ(click(window(keyboard), at(keyView)), "");
    EXPECT_EQ(journalOf({"mouse-press", "focus", "blur"}), "key mouse-press x=5 y=5 is-double-click=0");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.text");
    EXPECT_EQ(shared->getLastPressedWindow(), window(keyboard));
}

} // namespace tml::windowkeyfocustest
