// Editor windows on the display server: a dialog that the window manager asks to close runs
// "close-window" on its renderer, and keys typed into the window with the keyboard focus reach the
// keyboard hook and its target as the hook's messages.
#include "X11TestSupport.h"

#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/ObjectClass.h"
#include "UI/CKeyboardHook.h"
#include "UI/CUIWindowClass.h"
#include "UI/CWindowRenderer.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tml;
using namespace tml::x11test;

namespace {

class TClosingRenderer : public CWindowRenderer {
    TML_OBJECT_CLASS(TClosingRenderer)

public:
    CErrorList* onCloseWindow() override {
        ++closes;
        return nullptr;
    }
    int closes = 0;
};

const CClassTagEntry kRendererRows[] = {
    classRow<TClosingRenderer>("test:closing-renderer"),
    CClassTagTable::kEndRow,
};

class X11EditorWindowTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, kRendererRows);
        CClassTagTable::sort(rows);
        ASSERT_EQ(CClassRegistry::registerRows(rows), nullptr);
        ASSERT_EQ(CUIWindowClass::init(CString("X11 Test ")), nullptr);
        root = new CObject();
        root->initAsRoot();
    }
    void TearDown() override {
        if (root) {
            for (WindowHandle window : made) system->destroyWindow(window);
            made.clear();
            CObject::destroyTree(root);
            CUIWindowClass::release();
            CClassRegistry::clear();
        }
        X11Test::TearDown();
    }

    CObject* root = nullptr;
};

} // namespace

TEST_F(X11EditorWindowTest, AWindowManagersCloseRequestRunsCloseWindowOnTheDialogsRenderer) {
    // Only the renderer's bindings take part: it is made without its life cycle.
    CObject* object = nullptr;
    ASSERT_EQ(root->addChild(object, CString("test:closing-renderer"), CString("window-renderer"), false),
              nullptr);
    auto* renderer = dynamic_cast<TClosingRenderer*>(object);
    ASSERT_NE(renderer, nullptr);
    NativeWindowParams params;
    params.className = CUIWindowClass::registryName();
    params.userData = renderer;
    params.kind = NativeWindowKind::Dialog;
    params.bounds = {200, 200, 120, 80};
    WindowHandle dialog = 0;
    ASSERT_EQ(system->createWindow(dialog, params), 0);
    made.push_back(dialog);
    system->showWindow(dialog, true, false);
    XSync(system->display(), False);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = system->xidOf(dialog);
    event.xclient.message_type = XInternAtom(host, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(host, "WM_DELETE_WINDOW", False));
    XSendEvent(host, system->xidOf(dialog), False, NoEventMask, &event);
    ASSERT_TRUE(pumpUntil([&] { return renderer->closes > 0; }));
    EXPECT_EQ(renderer->closes, 1);
    EXPECT_TRUE(system->isNativeWindow(dialog));
}

TEST_F(X11EditorWindowTest, ATypedKeyReachesTheHooksTargetWithItsVirtualKeyAndText) {
    Probe probe;
    const WindowHandle child = make(probe, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0; }));
    CKeyboardHook::install(child);
    ASSERT_TRUE(CKeyboardHook::isInstalled());
    ASSERT_TRUE(pumpUntil([&] { return system->focusWindow() == child; }));
    probe.messages.clear();
    probe.keyTexts.clear();
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_b), True, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_b), False, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_Escape), False, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return probe.count(WM_UI_KEYUP) >= 2; }));
    ASSERT_EQ(probe.count(WM_UI_KEYDOWN), 2);
    const Message* down = probe.find(WM_UI_KEYDOWN);
    EXPECT_EQ(down->wParam, virtualKey::kLetterA + 1);
    EXPECT_FALSE(keyData::isReleased(down->lParam));
    ASSERT_GE(probe.keyTexts.size(), 3u);
    EXPECT_EQ(probe.keyTexts[0], u"b");
    EXPECT_EQ(probe.keyTexts[2], u"\x1b");
    CKeyboardHook::remove(child);
    EXPECT_FALSE(CKeyboardHook::isInstalled());
}
