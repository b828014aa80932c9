/*
 * Turns window-system messages into named events with integer arguments and runs them on the
 * renderer stored in the window's user data. uiWindowProc is the way in: it finds the renderer,
 * calls translateWindowMessage and disposes of the error that comes back. The switch there runs
 * the plain events directly and hands paint, button and key messages to helpers that build the
 * arguments first. What one message leaves for the next includes the renderer's mouse-tracked
 * flag, which pairs mouse moves with the leave message, while the focus switch is shared by the
 * whole process.
 */
#include "UI/CWindowProc.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorList.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/CNativeWindowSystem.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CKeyboardHook.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/UIKeyCode.h"

#include <atomic>
#include <cmath>

namespace tml {

namespace {

// Relaxed access is enough, since the flag stands alone and no other data is published through it.
std::atomic<bool> g_focusOnClick{true};

// Keys without a character of their own: (virtual key, key code), ended by a virtual key of 0 and
// searched from the start.
constexpr int32_t kWindowProcKeyTable[][2] = {
    {0x2D, uiKey::kInsert}, {0x2E, uiKey::kDelete},
    {0x24, uiKey::kHome},   {0x23, uiKey::kEnd},
    {0x21, uiKey::kPageUp}, {0x22, uiKey::kPageDown},
    {0x25, uiKey::kLeft},   {0x27, uiKey::kRight},
    {0x26, uiKey::kUp},     {0x28, uiKey::kDown},
    {0x12, uiKey::kAlt},    {0x11, uiKey::kCtrl},
    {0x10, uiKey::kShift},  {0, 0},
};

// The key code of a virtual key without text, or 0.
int32_t windowProcTableKey(uintptr_t virtualKey) {
    for (const auto& row : kWindowProcKeyTable) {
        if (row[0] == 0) break;
        if (uintptr_t(row[0]) == virtualKey) return row[1];
    }
    return 0;
}

// Runs the event on the renderer with this file's location on its error.
CErrorList* windowProcRun(CWindowRenderer* renderer, const char* event, CAttrMap& arguments) {
    if (CErrorList* error = renderer->runEvent(CString(event), arguments))
        return TML_PASS(error, CString::empty());
    return nullptr;
}

CErrorList* windowProcRun(CWindowRenderer* renderer, const char* event) {
    if (CErrorList* error = renderer->runEvent(CString(event))) return TML_PASS(error, CString::empty());
    return nullptr;
}

// The screen position of a client position of the window.
void windowProcScreenPoint(WindowHandle window, intptr_t lParam, int32_t& x, int32_t& y) {
    // A client point (10, 20) in a window whose corner is at (300, 200) becomes (310, 220). If the
    // rectangle cannot be read, the client position is passed on unshifted.
    x = pointParamX(lParam);
    y = pointParamY(lParam);
    WindowRect rect;
    if (CNativeWindowSystem::current().getWindowRect(window, rect)) {
        x += rect.x;
        y += rect.y;
    }
}

// The pointer message's button and modifier flags, as the arguments its view event reads.
void windowProcPointerFlags(CAttrMap& arguments, uintptr_t flags) {
    arguments.setInt("is-button-l", (flags & mouseKey::kLeft) ? 1 : 0);
    arguments.setInt("is-button-r", (flags & mouseKey::kRight) ? 1 : 0);
    // Alt is not taken from the message flags, so it is asked of the system now and shows the
    // state at handling time, not when the message was made.
    arguments.setInt("is-alt", CNativeWindowSystem::current().queryInputState().alt ? 1 : 0);
    arguments.setInt("is-ctrl", (flags & mouseKey::kControl) ? 1 : 0);
    arguments.setInt("is-shift", (flags & mouseKey::kShift) ? 1 : 0);
}

// Whether the keyboard focus going to that window goes to a helper window (a virtual keyboard):
// the window of the last focusing press is one, or the first registered window standing for it is.
bool windowProcFocusGoesToHelper(CWindowRenderer* renderer, uintptr_t focusWindow) {
    CWindowSharedData* shared = renderer->windowSharedData().resolve();
    if (!shared) return false;
    // Comes before the test for 0, so a last press on a helper window decides even when the
    // message names no window.
    if (CWindowRenderer* pressed = shared->getLastPressedWindow(); pressed && pressed->isHelperWindow())
        return true;
    if (focusWindow == 0) return false;
    for (int i = 0; i < shared->windowNames().count(); ++i) {
        auto* window = dynamic_cast<CWindowRenderer*>(shared->findObject(*shared->windowNames()[i]));
        // The first match settles it: a later helper window with the same owner window is not
        // considered. Names that lead to no renderer are passed over.
        if (window && window->ownerWindow() == focusWindow) return window->isHelperWindow();
    }
    return false;
}

CErrorList* windowProcPaint(WindowHandle window, uintptr_t wParam, CWindowRenderer* renderer) {
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    WindowRect update;
    // Nothing has been begun yet, so this return owes no endPaint.
    if (!system.getUpdateRect(window, update)) return nullptr;
    CPaintTarget target;
    bool began = false;
    if (wParam) {
        // wParam carries the address of the caller's paint target. It is copied, so the clipping
        // below leaves the caller's own target unchanged.
        target = *reinterpret_cast<const CPaintTarget*>(wParam);
    } else {
        if (!system.beginPaint(window, target)) return nullptr;
        began = true;
    }
    // Window pixels from (0, 0), nothing beyond the root view.
    double width = 0.0, height = 0.0;
    renderer->getRootSize(width, height);
    // The sum is made in 64 bits, so a clip with a huge width cannot overflow before the minimum
    // is taken. A clip at 700 of width 200 over a root 800 wide gives min(900, 800) = 800.
    const int32_t right =
        std::min<int64_t>(int64_t(target.clip.x) + target.clip.width, int64_t(roundHalfAway(width)));
    const int32_t bottom =
        std::min<int64_t>(int64_t(target.clip.y) + target.clip.height, int64_t(roundHalfAway(height)));
    target.originX = 0;
    target.originY = 0;
    // The right and bottom edges must be worked out before the left and top are raised to 0. A
    // clip at -20 of width 100 has its right edge at 80 and so keeps a width of 80; in the other
    // order it would come out as 100.
    target.clip.x = std::max(target.clip.x, 0);
    target.clip.y = std::max(target.clip.y, 0);
    // A clip that lies wholly outside the root view would give a negative size here; it becomes an
    // empty one.
    target.clip.width = std::max(right - target.clip.x, 0);
    target.clip.height = std::max(bottom - target.clip.y, 0);
    // Has to be in place before the event runs, as the arguments carry only the update rectangle
    // and not the target.
    renderer->setPaintDC(target);

    CAttrMap arguments;
    // These are the update rectangle as the system gave it; the limits of the root view are
    // applied only to the target's clip.
    arguments.setInt("x", update.x);
    arguments.setInt("y", update.y);
    arguments.setInt("width", update.width);
    arguments.setInt("height", update.height);
    CErrorList* error = windowProcRun(renderer, "paint", arguments);
    // The error is held back until here, so a paint begun above is also ended when the event
    // fails. A target lent by the caller is left for the caller to end.
    if (began) system.endPaint(window, target);
    return error;
}

CErrorList* windowProcButton(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                             CWindowRenderer* renderer) {
    using namespace windowMessage;
    const bool extra = message == kXButtonDown || message == kXButtonUp || message == kXButtonDoubleClick;
    // Defined as anything but a release, so that a double click counts as down. The window system
    // sends it in place of the second press, which would otherwise be lost.
    const bool down =
        !(message == kLButtonUp || message == kRButtonUp || message == kMButtonUp || message == kXButtonUp);
    const bool doubleClick = message == kLButtonDoubleClick || message == kRButtonDoubleClick ||
                             message == kMButtonDoubleClick || message == kXButtonDoubleClick;
    CAttrMap arguments;
    int32_t x = 0, y = 0;
    windowProcScreenPoint(window, lParam, x, y);
    arguments.setInt("x", x);
    arguments.setInt("y", y);
    // Only the low word holds the flags; for an extra button the high word says which button the
    // message is about.
    const uintptr_t flags = lowWord(wParam);
    if (extra) {
        arguments.setInt("button", 'X');
        arguments.setInt("is-ctrl", (flags & mouseKey::kControl) ? 1 : 0);
        arguments.setInt("is-shift", (flags & mouseKey::kShift) ? 1 : 0);
        arguments.setInt("is-xbutton1", (flags & mouseKey::kXButton2) ? 1 : 0);
        arguments.setInt("is-xbutton2", (flags & mouseKey::kXButton1) ? 1 : 0);
        // The flags above tell which extra buttons are held, this one which button changed. A
        // value that is neither of the two leaves "xbutton" unset.
        const uint16_t which = highWord(wParam);
        if (which == xButton::kFirst) arguments.setInt("xbutton", 2);
        if (which == xButton::kSecond) arguments.setInt("xbutton", 1);
    } else {
        int32_t button = 'L';
        // The range tests rely on the message numbers of a button being consecutive, from its
        // press to its double click. 'L' is what remains when neither range fits.
        if (message >= kRButtonDown && message <= kRButtonDoubleClick) button = 'R';
        if (message >= kMButtonDown && message <= kMButtonDoubleClick) button = 'M';
        arguments.setInt("button", button);
        windowProcPointerFlags(arguments, flags);
    }
    arguments.setInt("is-button-down", down ? 1 : 0);
    arguments.setInt("is-double-click", doubleClick ? 1 : 0);
    // The window of the message is the renderer's native window.
    if (down && !extra && isFocusOnClick()) CNativeWindowSystem::current().setFocus(window);
    return windowProcRun(renderer, extra ? "mouse-xbutton" : "mouse-button", arguments);
}

CErrorList* windowProcKey(uint32_t message, uintptr_t wParam, intptr_t lParam, CWindowRenderer* renderer) {
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    char16_t units[8];
    int count = system.translateKey(uint32_t(wParam), lParam, units);
    if (count < 0) return nullptr;
    // The table is asked only when the key gives no text, so text wins for a key that has both.
    // The code found then goes through the loop below as if it were a single unit of text.
    if (count == 0) {
        const int32_t code = windowProcTableKey(wParam);
        if (code == 0) return nullptr;
        units[0] = char16_t(code);
        count = 1;
    }
    // Read once before the loop, so all units of one key carry the same modifiers even if a
    // handler takes long.
    const InputState held = system.queryInputState();
    const char* event = message == WM_UI_KEYDOWN ? "key-press" : "key-release";
    for (int i = 0; i < count; ++i) {
        int32_t code = units[i];
        // These four tests must come before the Ctrl test, because Ctrl with a letter gives the
        // same small numbers. Ctrl+C arrives as 3 and becomes 67, 'C', while Ctrl+H arrives as 8
        // and is sent as Backspace.
        if (code == 8)
            code = uiKey::kBackspace;
        else if (code == 9)
            code = uiKey::kTab;
        else if (code == 13)
            code = uiKey::kEnter;
        else if (code == 27)
            code = uiKey::kEscape;
        else if (held.ctrl && code >= 1 && code <= 26)
            code += 64;
        CAttrMap arguments;
        arguments.setInt("is-alt", held.alt ? 1 : 0);
        arguments.setInt("is-ctrl", held.ctrl ? 1 : 0);
        arguments.setInt("is-shift", held.shift ? 1 : 0);
        arguments.setInt("keycode", code);
        TML_CHECK(windowProcRun(renderer, event, arguments));
    }
    return nullptr;
}

} // namespace

bool isFocusOnClick() {
    return g_focusOnClick.load(std::memory_order_relaxed);
}

void setFocusOnClick(bool focusOnClick) {
    g_focusOnClick.store(focusOnClick, std::memory_order_relaxed);
}

intptr_t uiWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Answered before the guard and the renderer lookup, as it needs neither.
    if (message == windowMessage::kEraseBackground) return 0;
    // Lives until the return, so it covers the event handlers that run inside the translation too.
    CFloatingPointGuard guard;
    auto* renderer = static_cast<CWindowRenderer*>(CWindowRegistry::userData(window));
    // Messages before the renderer is attached get the default answer.
    if (!renderer) return 0;
    intptr_t result = 0;
    // The error is owned here and goes no further: a window procedure can hand back only a number.
    if (CErrorList* error = translateWindowMessage(window, message, wParam, lParam, renderer, result))
        CErrorList::logAndDelete(error);
    return result;
}

CErrorList* translateWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                   CWindowRenderer* renderer, intptr_t& result) {
    using namespace windowMessage;
    switch (message) {
    case kActivate:
        return windowProcRun(renderer, lowWord(wParam) ? "activate-window" : "deactivate-window");
    case kKillFocus:
        // Returning without an event keeps the renderer from treating the switch to a virtual
        // keyboard as a loss of focus.
        if (windowProcFocusGoesToHelper(renderer, wParam)) return nullptr;
        return windowProcRun(renderer, "focus-lost");
    case kPaint:
        return windowProcPaint(window, wParam, renderer);
    case kMove:
        // Moved by the window manager or with the host's window: the renderer takes the new place
        // as the window's (and a window whose position is stored keeps it for the next opening).
        return windowProcRun(renderer, "update-window-origin");
    case kClose:
        return windowProcRun(renderer, "close-app");
    case kSysCommand:
        if (wParam != kCloseCommand) return nullptr;
        // Only a main window that stands alone closes the editor; any other window closes itself.
        if (renderer->isMainWindow() && !renderer->isEmbedded()) {
            // Sent as a message instead of running the event here, so that this close takes the
            // same way as any other close message and ends in "close-app".
            CWindowRegistry::send(window, kClose, 0, 0);
            return nullptr;
        }
        return windowProcRun(renderer, "close-window");
    case kActivateApp: {
        if (wParam != 0) return nullptr;
        CWindowSharedData* shared = renderer->windowSharedData().resolve();
        // The popup is taken from the shared data, so any window that shares it can close the
        // popup, not just the popup's own. The event runs on the popup's renderer, not on the one
        // that got the message.
        CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
        return popup ? windowProcRun(popup, "close-window") : nullptr;
    }
    case kMouseMove: {
        // The flag saves a new request at each move. It is cleared when the leave message comes,
        // so the first move after the pointer's return asks again.
        if (!renderer->isMouseTracked()) {
            renderer->setMouseTracked(true);
            CNativeWindowSystem::current().trackLeave(window);
        }
        CAttrMap arguments;
        int32_t x = 0, y = 0;
        windowProcScreenPoint(window, lParam, x, y);
        arguments.setInt("x", x);
        arguments.setInt("y", y);
        windowProcPointerFlags(arguments, lowWord(wParam));
        return windowProcRun(renderer, "mouse-move", arguments);
    }
    case kLButtonDown:
    case kLButtonUp:
    case kLButtonDoubleClick:
    case kRButtonDown:
    case kRButtonUp:
    case kRButtonDoubleClick:
    case kMButtonDown:
    case kMButtonUp:
    case kMButtonDoubleClick:
    case kXButtonDown:
    case kXButtonUp:
    case kXButtonDoubleClick:
        return windowProcButton(window, message, wParam, lParam, renderer);
    case kMouseWheel: {
        CAttrMap arguments;
        // The high word must be read as signed: 0xFF88 is -120 and gives -1, whereas unsigned it
        // would be 65416 and give 1. The size of the step is dropped.
        arguments.setInt("delta", int16_t(highWord(wParam)) > 0 ? 1 : -1);
        arguments.setInt("x", pointParamX(lParam));
        arguments.setInt("y", pointParamY(lParam));
        windowProcPointerFlags(arguments, lowWord(wParam));
        return windowProcRun(renderer, "mouse-wheel", arguments);
    }
    case kMouseLeave:
        // Cleared before the event, so that tracking starts again at the next move even when
        // "mouse-exit" fails.
        renderer->setMouseTracked(false);
        return windowProcRun(renderer, "mouse-exit");
    case WM_UI_KEYDOWN:
    case WM_UI_KEYUP:
        return windowProcKey(message, wParam, lParam, renderer);
    default:
        // The default processing answers 0.
        result = 0;
        return nullptr;
    }
}

} // namespace tml
