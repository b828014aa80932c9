#pragma once
// Helpers of the input tests (pointer routing, keys and focus, hover and hints, popups and closing,
// stored positions): windows of the fixture Windows.xml with the framework's own renderer
// ("input-main", "input-dialog", "input-popup"), views that write what reaches them into one
// journal, a text view of the same kind, and the pointer and key events as the window procedure
// hands them to a renderer.
#include "UI/CKeyboardHook.h"
#include "UI/CTextView.h"

#include "WindowTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tml::windowinputtest {

using namespace windowlayertest;

// What reached the recording views, in order: "NAME EVENT" with the arguments that matter.
inline std::vector<std::string> journal;

inline std::string journalText() {
    std::string text;
    for (const std::string& line : journal) text += (text.empty() ? "" : " | ") + line;
    return text;
}

// The journal lines of the events given, in order.
inline std::string journalOf(std::initializer_list<const char*> events) {
    std::string text;
    for (const std::string& line : journal) {
        const std::string event = line.substr(line.find(' ') + 1);
        const std::string name = event.substr(0, event.find(' '));
        for (const char* wanted : events)
            if (name == wanted) text += (text.empty() ? "" : " | ") + line;
    }
    return text;
}

// The journal of one view class: every input event with its short name ("a mouse-press x=10
// y=20"), steered by attributes:
//   "hover-to"         on "mouse-enter", makes the view of that full name the hovered one
//   "focus-to"         on "focus", asks its window for the focus of the view of that full name
//   "fail-popup-closed" "popup-closed" fails
template <typename Base> class TJournalingView : public Base {
public:
    CErrorList* onMousePress(CAttrMap* arguments) override { return note("mouse-press", arguments, true); }
    CErrorList* onMousePressR(CAttrMap* arguments) override { return note("mouse-press-r", arguments, true); }
    CErrorList* onMouseRelease(CAttrMap* arguments) override {
        return note("mouse-release", arguments, true);
    }
    CErrorList* onMouseReleaseR(CAttrMap* arguments) override {
        return note("mouse-release-r", arguments, true);
    }
    CErrorList* onMouseXButtonPress(CAttrMap* arguments) override {
        return note("mouse-xbutton-press", arguments, true);
    }
    CErrorList* onMouseXButtonRelease(CAttrMap* arguments) override {
        return note("mouse-xbutton-release", arguments, true);
    }
    CErrorList* onMouseCancel() override { return note("mouse-cancel", nullptr, false); }
    CErrorList* onMouseCancelR() override { return note("mouse-cancel-r", nullptr, false); }
    CErrorList* onMouseMove(CAttrMap* arguments) override { return note("mouse-move", arguments, true); }
    CErrorList* onMouseWheel(CAttrMap* arguments) override { return note("mouse-wheel", arguments, true); }
    CErrorList* onMouseTopExit() override { return note("mouse-top-exit", nullptr, false); }
    CErrorList* onMouseExit() override { return note("mouse-exit", nullptr, false); }
    CErrorList* onMouseEnter() override {
        TML_CHECK(note("mouse-enter", nullptr, false));
        const CString& next = this->getAttrString(CString("hover-to"));
        if (next.isEmpty()) return nullptr;
        CWindowSharedData* shared = this->windowSharedData.resolve();
        return shared ? shared->setHoverView(dynamic_cast<CView*>(this->findObject(next))) : nullptr;
    }
    CErrorList* onBlur() override { return note("blur", nullptr, false); }
    CErrorList* onFocus(CAttrMap* arguments) override {
        TML_CHECK(note("focus", arguments, false));
        const CString& next = this->getAttrString(CString("focus-to"));
        if (next.isEmpty()) return nullptr;
        CObject* window = this->findObject(this->rootView->getAttrString(CString("window")));
        CAttrMap request;
        request.setFromText("key-focus-view", next);
        return window ? window->runEvent(CString("change-key-focus"), request) : nullptr;
    }
    CErrorList* onKeyPress(CAttrMap* arguments) override { return note("key-press", arguments, false); }
    CErrorList* onKeyRelease(CAttrMap* arguments) override { return note("key-release", arguments, false); }
    CErrorList* onPopupClosed() override {
        TML_CHECK(note("popup-closed", nullptr, false));
        if (this->getAttrBool(CString("fail-popup-closed")))
            return TML_ERROR(this->fullName(), "@tmlstr_Test_popupClosed Popup-closed of '%1' failed.",
                             this->fullName());
        return nullptr;
    }

protected:
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    CErrorList* note(const char* event, CAttrMap* arguments, bool position) {
        const std::string full = utf8(this->fullName());
        std::string line = full.substr(full.rfind('.') + 1) + " " + event;
        if (arguments) {
            if (position)
                line += " x=" + number(arguments->getReal(CString("x"))) +
                        " y=" + number(arguments->getReal(CString("y")));
            for (const char* key : {"delta", "xbutton", "is-tab", "keycode", "is-double-click"})
                if (arguments->findAttr(CString(key)))
                    line += std::string(" ") + key + "=" + utf8(arguments->getString(CString(key)));
        }
        journal.push_back(line);
        return nullptr;
    }
};

class TInputView : public TJournalingView<CView> {
    TML_OBJECT_CLASS(TInputView)
};

// A text view as the window layer sees one: it takes "auto-click" and asks its window to push the
// next one away when the pointer moves over it.
class TInputTextView : public TJournalingView<CTextView> {
    TML_OBJECT_CLASS(TInputTextView)

public:
    CErrorList* onMouseMove(CAttrMap* arguments) override {
        TML_CHECK(note("mouse-move", arguments, true));
        CObject* window = findObject(rootView->getAttrString(CString("window")));
        return window ? window->runEvent(CString("reset-auto-click")) : nullptr;
    }
    CErrorList* onAutoClick(CAttrMap* arguments) override { return note("auto-click", arguments, true); }
    static void describe(CClassBinder<TInputTextView>& binder) {
        TML_BIND_EVENT_ARGS(binder, "auto-click", onAutoClick);
    }
};

inline const CClassTagEntry* inputRows() {
    static const CClassTagEntry rows[] = {
        classRow<TInputTextView>("test:input-text"),
        classRow<TInputView>("test:input-view"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The main window "main" (400 x 300) embedded in a host window at (100, 50) with its status view
// "window-status"; views are added with addInput and laid out with settle.
class WindowInputTest : public WindowLayerTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows(), inputRows()};
    }
    void SetUp() override {
        WindowLayerTest::SetUp();
        journal.clear();
        CWindowRenderer::skipNextMouseMove = false;
        host = system.createHostWindow(800, 600, 100, 50);
        ASSERT_EQ(
            ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
            nullptr);
        main = openInput(ui, "input-main", "main", {{"width", "400"}, {"height", "300"}});
        ASSERT_NE(main, nullptr);
        mainWindow = window(main);
        ASSERT_TRUE(mainWindow && mainWindow->isWindowCreated());
        status = addView(main, "window-status", {});
        ASSERT_NE(status, nullptr);
    }
    void TearDown() override {
        CKeyboardHook::release();
        CWindowRenderer::skipNextMouseMove = false;
        journal.clear();
        WindowLayerTest::TearDown();
    }

    CView* openInput(CObject* parent, const char* tag, const char* name,
                     const std::vector<std::pair<const char*, const char*>>& attributes,
                     const std::vector<std::string>& expectedErrors = {}) {
        return openWindow(parent, tag, name, attributes, expectedErrors);
    }
    static CWindowRenderer* window(CView* root) {
        return root ? find<CWindowRenderer>(root, "window-renderer") : nullptr;
    }
    // A recording view (or text view) at (x, y) under parent.
    template <typename T = TInputView>
    T* addInput(CView* parent, const char* name, double x, double y, double width, double height,
                std::vector<std::pair<const char*, const char*>> attributes = {},
                const char* tag = "test:input-view") {
        T* view = addView<T>(parent, name, attributes, tag);
        if (view) place(view, x, y, width, height);
        return view;
    }
    // Lays the window out and forgets what that reported.
    void settle(CView* root) {
        layOut(root);
        journal.clear();
    }
    // The screen point at (dx, dy) inside a view.
    CPoint at(CView* view, double dx = 5, double dy = 5) {
        CWindowRenderer* renderer = shared->windowOf(view);
        EXPECT_NE(renderer, nullptr);
        const CRect& total = view->viewArea->totalRect();
        return CPoint{renderer->actualX() + total.x + dx, renderer->actualY() + total.y + dy};
    }

    // Pointer events as the window procedure makes them, run on a renderer.
    std::string button(CWindowRenderer* renderer, CPoint point, int32_t code, bool down,
                       int32_t xbutton = 0) {
        CAttrMap arguments;
        arguments.setInt("x", int32_t(point.x));
        arguments.setInt("y", int32_t(point.y));
        arguments.setInt("button", code);
        arguments.setInt("is-button-down", down ? 1 : 0);
        arguments.setInt("is-double-click", 0);
        arguments.setInt("is-alt", 0);
        arguments.setInt("is-ctrl", 0);
        arguments.setInt("is-shift", 0);
        if (xbutton) {
            arguments.setInt("xbutton", xbutton);
            arguments.setInt("is-xbutton1", xbutton == 1 ? 1 : 0);
            arguments.setInt("is-xbutton2", xbutton == 2 ? 1 : 0);
        }
        return takeMessage(
            renderer->runEvent(CString(xbutton ? "mouse-xbutton" : "mouse-button"), arguments));
    }
    std::string move(CWindowRenderer* renderer, CPoint point, int32_t delta = 0) {
        CAttrMap arguments;
        arguments.setInt("x", int32_t(point.x));
        arguments.setInt("y", int32_t(point.y));
        arguments.setInt("is-button-l", 0);
        arguments.setInt("is-button-r", 0);
        arguments.setInt("is-alt", 0);
        arguments.setInt("is-ctrl", 0);
        arguments.setInt("is-shift", 0);
        if (delta) arguments.setInt("delta", delta);
        return takeMessage(renderer->runEvent(CString(delta ? "mouse-wheel" : "mouse-move"), arguments));
    }
    std::string click(CWindowRenderer* renderer, CPoint point, int32_t code = 'L') {
        std::string errors = button(renderer, point, code, true);
        errors += button(renderer, point, code, false);
        return errors;
    }
    std::string key(CWindowRenderer* renderer, int32_t code, bool ctrl, bool shift, bool alt = false,
                    bool press = true) {
        CAttrMap arguments;
        arguments.setInt("keycode", code);
        arguments.setInt("is-ctrl", ctrl ? 1 : 0);
        arguments.setInt("is-shift", shift ? 1 : 0);
        arguments.setInt("is-alt", alt ? 1 : 0);
        return takeMessage(renderer->runEvent(CString(press ? "key-press" : "key-release"), arguments));
    }
    std::string changeFocus(CWindowRenderer* renderer, const CString& view, bool isTab = false) {
        CAttrMap arguments;
        arguments.setFromText("key-focus-view", view);
        arguments.setInt("is-tab", isTab ? 1 : 0);
        return takeMessage(renderer->runEvent(CString("change-key-focus"), arguments));
    }

    NativeParentId host = 0;
    CView* main = nullptr;
    CWindowRenderer* mainWindow = nullptr;
    CView* status = nullptr;
};

} // namespace tml::windowinputtest
