// An edit box and its on-screen keyboard on the display server: the keyboard is a window of its own
// that never takes the focus, so a click on one of its keys types into the box and leaves the box
// open, its read-out focused and the X focus with the editor's window.
#include "X11WindowLayerTestSupport.h"

#include "Other/CParamInterfaceClassTags.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/RenderClock.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/UIKeyCode.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tml::x11textkeyboardtest {

using namespace tml::x11windowlayertest;

// The window layer's fixture with the X11 window system installed before any window is made, the
// editor's main window "main" embedded in a host window of a connection of its own, the editing
// tests' edit box and the keyboards of TextViewKeyboards.xml, and the test fonts as "ui.font-test".
class X11TextKeyboardTest : public X11WindowLayerTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows(), CParamInterfaceClassTags::rows()};
    }
    void SetUp() override {
        X11WindowLayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto* fonts = add<CFontObject>(ui, "font", "font-test", {});
        ASSERT_NE(fonts, nullptr);
        fonts->setFont(CFontObject::kRegular, textmodeltest::makeTestFont(textmodeltest::kRegularAdvance));
        fonts->setFont(CFontObject::kBold, textmodeltest::makeTestFont(textmodeltest::kBoldAdvance));
        for (const char* fixture : {"Test/UI/TextViewEdit.xml", "Test/UI/TextViewKeyboards.xml"})
            ASSERT_EQ(takeEntries(ui->loadDescription(CString(fixture), false)), std::vector<std::string>{})
                << fixture;
        ASSERT_EQ(
            takeMessage(settings->setAttribute(CString("show-virtual-keyboard"), CString("true"), true)), "");
        setRenderClockForTesting(1.0);
        main = openWindow(ui, "input-main", "main", {{"width", "300"}, {"height", "200"}});
        ASSERT_NE(main, nullptr);
        renderer = find<CWindowRenderer>(main, "window-renderer");
        ASSERT_TRUE(renderer && renderer->isWindowCreated());
    }
    void TearDown() override {
        setRenderClockForTesting(0.0);
        X11WindowLayerTest::TearDown();
    }
    // A left click of the pointer at (dx, dy) inside a view of a window.
    void click(CWindowRenderer* window, CView* view, double dx, double dy) {
        const CRect& total = view->viewArea->totalRect();
        XTestFakeMotionEvent(hostDisplay, DefaultScreen(hostDisplay), int(window->actualX() + total.x + dx),
                             int(window->actualY() + total.y + dy), CurrentTime);
        XTestFakeButtonEvent(hostDisplay, 1, True, CurrentTime);
        XTestFakeButtonEvent(hostDisplay, 1, False, CurrentTime);
        XSync(hostDisplay, False);
    }
    std::string focusName() {
        CView* view = shared->getFocusView();
        return view ? utf8(view->fullName()) : "";
    }

    CView* main = nullptr;
    CWindowRenderer* renderer = nullptr;
};

TEST_F(X11TextKeyboardTest, AClickOnTheKeyboardTypesIntoTheEditBoxAndKeepsItOpen) {
    auto* list = addView<CTextView>(main, "names",
                                    {{"font-name", "ui.font-test"},
                                     {"is-read-only", "true"},
                                     {"is-paragraph-selectable", "true"},
                                     {"editbox-placement", "overlay"},
                                     {"editbox-readout-placement", "full"},
                                     {"editbox-popup-tag", "ui:editbox-popup"}},
                                    "ui:textview");
    ASSERT_NE(list, nullptr);
    place(list, 10, 10, 150, 60);
    layOut(main);
    list->textWrapper->clearParagraphs();
    for (const char* text : {"First", "Second"}) list->textWrapper->addParagraph(CString(text));
    ASSERT_TRUE(list->textWrapper->setSelectedParagraph(1));
    layOut(main);
    ASSERT_TRUE(pumpUntil([&] { return x11->isWindowShown(renderer->nativeWindow()); }));
    // A click in the editor gives its window the X focus.
    click(renderer, main, 280, 190);
    ASSERT_TRUE(pumpUntil([&] { return x11->focusWindow() == renderer->nativeWindow(); }));

    // The box over "Second", its read-out focused, and the read-out's keyboard shown below it.
    ASSERT_EQ(takeMessage(list->openEditBox(1, false)), "");
    layOut(main);
    auto* readout =
        dynamic_cast<CTextView*>(ui->findObject(CString((utf8(list->editBoxName) + ".readout").c_str())));
    ASSERT_NE(readout, nullptr);
    layOut(main);
    ASSERT_FALSE(readout->popupWindowName.isEmpty());
    auto* keys = dynamic_cast<CWindowRenderer*>(readout->findObject(readout->popupWindowName));
    ASSERT_NE(keys, nullptr);
    auto* keyboard = dynamic_cast<CView*>(keys->parent());
    ASSERT_NE(keyboard, nullptr);
    layOut(keyboard);
    ASSERT_TRUE(pumpUntil([&] { return x11->isWindowShown(keys->nativeWindow()); }));
    // The caret at the end of the text, as a user would put it.
    CAttrMap end;
    end.setInt("keycode", uiKey::kEnd);
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("key-press"), end)), "");
    const CString box = list->editBoxName;
    const CString readoutName = readout->fullName();
    const CString keyboardName = keyboard->fullName();
    ASSERT_EQ(focusName(), utf8(readoutName));

    // Past the guard that keeps the focus while a keyboard opens: a focus loss would end the edit.
    setRenderClockForTesting(5.0);
    auto* key = dynamic_cast<CView*>(keyboard->findObject(CString(".main.alpha.q")));
    ASSERT_NE(key, nullptr);
    click(keys, key, 13, 12);
    ASSERT_TRUE(pumpUntil([&] {
        return ui->findObject(readoutName) == readout &&
               utf8(readout->textWrapper->getParagraph(0)->text) == "SecondQ";
    })) << "typed: "
        << (ui->findObject(readoutName) ? utf8(readout->textWrapper->getParagraph(0)->text) : "");
    // Whatever the server still sends changes nothing: the box, its focus and its keyboard stay.
    for (int i = 0; i < 50; ++i) {
        XSync(hostDisplay, False);
        pumpX11();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(list->editBoxName, box);
    EXPECT_EQ(focusName(), utf8(readoutName));
    EXPECT_EQ(ui->findObject(keyboardName), keyboard);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(hostDisplay, &focus, &revert);
    EXPECT_EQ(focus, x11->xidOf(renderer->nativeWindow()));
    EXPECT_EQ(x11->focusWindow(), renderer->nativeWindow());
}

} // namespace tml::x11textkeyboardtest
