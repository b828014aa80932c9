// Editor windows on the display server: a dialog that the window manager asks to close runs
// "close-window" on its renderer, keys typed into the window with the keyboard focus reach the
// keyboard hook and its target as the hook's messages, and the pointer, the buttons, the wheel and
// the keys reach the window's renderer as its events with their arguments.
#include "X11TestSupport.h"

#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/ObjectClass.h"
#include "UI/CKeyboardHook.h"
#include "UI/CUIWindowClass.h"
#include "UI/CWindowRenderer.h"
#include "UI/UIKeyCode.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::x11test;

namespace {

// Runs real windows against an X server, feeds them input through the host display and checks what
// reaches the objects behind them. The fixture registers two recording renderer classes beside the
// core ones and builds a root object; two of the tests add a renderer to it by tag and hand that
// renderer to a window as its user data. A test then sends or fakes X events, pumps until the
// expected record appears, and compares it. The key hook test uses a probe window in place of a
// renderer. Clearing the records after setup matters, because exact counts and indexes are checked
// afterwards.
class TClosingRenderer : public CWindowRenderer {
    TML_OBJECT_CLASS(TClosingRenderer)

public:
    CErrorList* onCloseWindow() override {
        ++closes;
        return nullptr;
    }
    int closes = 0;
};

// Records the pointer and key events it gets, with their arguments as texts.
class TInputRenderer : public CWindowRenderer {
    TML_OBJECT_CLASS(TInputRenderer)

public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> args;
        // A missing argument gives "(none)", so the comparison fails with a readable text and an
        // absent argument differs from an empty one.
        std::string arg(const char* key) const {
            auto found = args.find(key);
            return found == args.end() ? "(none)" : found->second;
        }
    };
    CErrorList* onMouseMove(CAttrMap* arguments) override { return note("mouse-move", arguments); }
    CErrorList* onMouseButton(CAttrMap* arguments) override { return note("mouse-button", arguments); }
    CErrorList* onMouseXButton(CAttrMap* arguments) override { return note("mouse-xbutton", arguments); }
    CErrorList* onMouseWheel(CAttrMap* arguments) override { return note("mouse-wheel", arguments); }
    CErrorList* onKeyPress(CAttrMap* arguments) override { return note("key-press", arguments); }

    // The events of that name, oldest first.
    std::vector<Event> named(const char* name) const {
        // The events are copied, so a result stays usable after events is cleared or grows.
        std::vector<Event> found;
        for (const Event& event : events)
            if (event.name == name) found.push_back(event);
        return found;
    }
    std::vector<Event> events;

private:
    CErrorList* note(const char* name, CAttrMap* arguments) {
        Event event{name, {}};
        // Walks the map's linked entries and stores each key and value as UTF-8 text, which is why
        // the tests compare numbers with strings such as "1".
        for (auto* entry = arguments->begin().node(); entry; entry = entry->next())
            event.args[entry->key().toUTF8().chars8()] = entry->value().getString().toUTF8().chars8();
        events.push_back(event);
        return nullptr;
    }
};

const CClassTagEntry kRendererRows[] = {
    classRow<TClosingRenderer>("test:closing-renderer"),
    classRow<TInputRenderer>("test:input-renderer"),
    CClassTagTable::kEndRow,
};

class X11EditorWindowTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        // An assertion or a skip in the base SetUp returns only from that function, so it has to
        // be checked here; root then stays null and TearDown leaves out its own cleanup.
        if (IsSkipped() || HasFatalFailure()) return;
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, kRendererRows);
        // Sorting waits until both tables are appended, so that one order covers the core rows and
        // the test's rows.
        CClassTagTable::sort(rows);
        ASSERT_EQ(CClassRegistry::registerRows(rows), nullptr);
        ASSERT_EQ(CUIWindowClass::init(CString("X11 Test ")), nullptr);
        root = new CObject();
        root->initAsRoot();
    }
    void TearDown() override {
        if (root) {
            // Windows go first, since they carry a renderer of the tree as user data; the tree
            // goes next, and the window class and the class registry follow once nothing made from
            // them is left.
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
    // The cast confirms that the tag produced the test's own class and not just some renderer.
    auto* renderer = dynamic_cast<TClosingRenderer*>(object);
    ASSERT_NE(renderer, nullptr);
    NativeWindowParams params;
    params.className = CUIWindowClass::registryName();
    // This pointer ties the window to the renderer, which must therefore outlive the window.
    params.userData = renderer;
    params.kind = NativeWindowKind::Dialog;
    params.bounds = {200, 200, 120, 80};
    WindowHandle dialog = 0;
    ASSERT_EQ(system->createWindow(dialog, params), 0);
    made.push_back(dialog);
    system->showWindow(dialog, true, false);
    // The server has to have handled the creation of the window before the message sent over host
    // names it.
    XSync(system->display(), False);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = system->xidOf(dialog);
    event.xclient.message_type = XInternAtom(host, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib carry the data as longs, so the protocol atom belongs in data.l[0].
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(host, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever that client has selected.
    XSendEvent(host, system->xidOf(dialog), False, NoEventMask, &event);
    ASSERT_TRUE(pumpUntil([&] { return renderer->closes > 0; }));
    EXPECT_EQ(renderer->closes, 1);
    // The request only runs the event: this renderer's handler destroys nothing, so the window
    // must still exist.
    EXPECT_TRUE(system->isNativeWindow(dialog));
}

TEST_F(X11EditorWindowTest, ATypedKeyReachesTheHooksTargetWithItsVirtualKeyAndText) {
    Probe probe;
    const WindowHandle child = make(probe, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0; }));
    CKeyboardHook::install(child);
    ASSERT_TRUE(CKeyboardHook::isInstalled());
    // Faked keys go to whichever window has the focus, so none may be sent before the child has
    // it.
    ASSERT_TRUE(pumpUntil([&] { return system->focusWindow() == child; }));
    probe.messages.clear();
    probe.keyTexts.clear();
    // XTest takes key codes, so each keysym is first looked up in the server's keyboard mapping;
    // press and release are separate events.
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_b), True, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_b), False, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_Escape), False, CurrentTime);
    // The release of Escape is the last event sent, so two releases mean that both presses have
    // arrived as well.
    ASSERT_TRUE(pumpUntil([&] { return probe.count(WM_UI_KEYUP) >= 2; }));
    ASSERT_EQ(probe.count(WM_UI_KEYDOWN), 2);
    const Message* down = probe.find(WM_UI_KEYDOWN);
    EXPECT_EQ(down->wParam, virtualKey::kLetterA + 1);
    EXPECT_FALSE(keyData::isReleased(down->lParam));
    // Index 0 is the press of b and index 2 the press of Escape, which leaves index 1 to the
    // release of b.
    ASSERT_GE(probe.keyTexts.size(), 3u);
    EXPECT_EQ(probe.keyTexts[0], u"b");
    EXPECT_EQ(probe.keyTexts[2], u"\x1b");
    CKeyboardHook::remove(child);
    EXPECT_FALSE(CKeyboardHook::isInstalled());
}

TEST_F(X11EditorWindowTest, PointerButtonsWheelAndKeysReachTheRendererWithScreenPositionsAndKeyCodes) {
    // Only the window procedure's translation takes part: the renderer is made without its life cycle.
    CObject* object = nullptr;
    ASSERT_EQ(root->addChild(object, CString("test:input-renderer"), CString("window-renderer"), false),
              nullptr);
    auto* renderer = dynamic_cast<TInputRenderer*>(object);
    ASSERT_NE(renderer, nullptr);
    NativeWindowParams params;
    params.className = CUIWindowClass::registryName();
    params.userData = renderer;
    params.kind = NativeWindowKind::Child;
    params.parent = hostTop;
    params.bounds = {10, 20, 200, 100};
    WindowHandle child = 0;
    ASSERT_EQ(system->createWindow(child, params), 0);
    made.push_back(child);
    system->showWindow(child, true, false);
    ASSERT_TRUE(pumpUntil([&] { return system->isWindowShown(child); }));
    // Lets events caused by showing the window arrive, so that the clear below removes them and
    // the counts hold only faked input.
    pumpFor(50);
    renderer->events.clear();

    const int screen = DefaultScreen(host);
    // The child's offset in its parent plus a point inside it: the renderer must report hostX + 15
    // and hostY + 27, where window coordinates would be 5 and 7.
    const int x = hostX + 10 + 5;
    const int y = hostY + 20 + 7;
    XTestFakeMotionEvent(host, screen, x, y, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return !renderer->named("mouse-move").empty(); }));
    const TInputRenderer::Event move = renderer->named("mouse-move").back();
    EXPECT_EQ(move.arg("x"), std::to_string(x));
    EXPECT_EQ(move.arg("y"), std::to_string(y));

    // In X the wheel is a pair of buttons, 4 for up and 5 for down, while 8 and 9 are the extra
    // side buttons.
    XTestFakeButtonEvent(host, 1, True, CurrentTime);
    XTestFakeButtonEvent(host, 1, False, CurrentTime);
    XTestFakeButtonEvent(host, 4, True, CurrentTime);
    XTestFakeButtonEvent(host, 4, False, CurrentTime);
    XTestFakeButtonEvent(host, 5, True, CurrentTime);
    XTestFakeButtonEvent(host, 5, False, CurrentTime);
    XTestFakeButtonEvent(host, 8, True, CurrentTime);
    XTestFakeButtonEvent(host, 8, False, CurrentTime);
    XTestFakeButtonEvent(host, 9, True, CurrentTime);
    XTestFakeButtonEvent(host, 9, False, CurrentTime);
    // Buttons 8 and 9 come last and give a press and a release each, so four of these events mean
    // the earlier input is in too.
    ASSERT_TRUE(pumpUntil([&] { return renderer->named("mouse-xbutton").size() >= 4; }));
    const std::vector<TInputRenderer::Event> buttons = renderer->named("mouse-button");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].arg("button"), "76");
    EXPECT_EQ(buttons[0].arg("is-button-down"), "1");
    EXPECT_EQ(buttons[0].arg("is-button-l"), "1");
    EXPECT_EQ(buttons[0].arg("x"), std::to_string(x));
    EXPECT_EQ(buttons[1].arg("is-button-down"), "0");
    EXPECT_EQ(system->focusWindow(), child) << "the press took the keyboard focus";
    const std::vector<TInputRenderer::Event> wheel = renderer->named("mouse-wheel");
    // Four faked wheel events give two records, because only the press of a wheel button counts as
    // a step.
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[0].arg("delta"), "1");
    EXPECT_EQ(wheel[1].arg("delta"), "-1");
    EXPECT_EQ(wheel[0].arg("x"), std::to_string(x));
    const std::vector<TInputRenderer::Event> extra = renderer->named("mouse-xbutton");
    EXPECT_EQ(extra[0].arg("button"), "88");
    // The numbering crosses over: X button 8 is extra button 2 and X button 9 is extra button 1.
    // Entries 0 and 1 belong to button 8, entries 2 and 3 to button 9.
    EXPECT_EQ(extra[0].arg("xbutton"), "2") << "X button 8";
    EXPECT_EQ(extra[0].arg("is-xbutton2"), "1");
    EXPECT_EQ(extra[2].arg("xbutton"), "1") << "X button 9";
    EXPECT_EQ(extra[2].arg("is-xbutton1"), "1");

    CKeyboardHook::install(child);
    ASSERT_TRUE(pumpUntil([&] { return system->focusWindow() == child; }));
    renderer->events.clear();
    const KeyCode control = XKeysymToKeycode(host, XK_Control_L);
    // Control is held around the whole stroke of a and released before Escape, so is-ctrl must be
    // 1 for a and 0 for Escape.
    XTestFakeKeyEvent(host, control, True, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_a), True, CurrentTime);
    XTestFakeKeyEvent(host, XKeysymToKeycode(host, XK_a), False, CurrentTime);
    XTestFakeKeyEvent(host, control, False, CurrentTime);
    for (const KeySym key : {XK_Escape, XK_Delete}) {
        XTestFakeKeyEvent(host, XKeysymToKeycode(host, key), True, CurrentTime);
        XTestFakeKeyEvent(host, XKeysymToKeycode(host, key), False, CurrentTime);
    }
    ASSERT_TRUE(pumpUntil([&] { return renderer->named("key-press").size() >= 4; }));
    const std::vector<TInputRenderer::Event> keys = renderer->named("key-press");
    // Eight key events were faked, but releases give no key-press, which leaves Control, a, Escape
    // and Delete in that order.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].arg("keycode"), std::to_string(uiKey::kCtrl)) << "Ctrl alone";
    EXPECT_EQ(keys[1].arg("keycode"), "65") << "Ctrl+A";
    EXPECT_EQ(keys[1].arg("is-ctrl"), "1");
    EXPECT_EQ(keys[2].arg("keycode"), std::to_string(uiKey::kEscape));
    EXPECT_EQ(keys[2].arg("is-ctrl"), "0");
    EXPECT_EQ(keys[3].arg("keycode"), std::to_string(uiKey::kDelete));
    CKeyboardHook::remove(child);
}
