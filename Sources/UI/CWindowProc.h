#pragma once
// The window procedure of the editor windows (the UI window class, CUIWindowClass) and the
// translation of their messages into events of the window's renderer (CWindowRenderer), which a
// window finds in its user data.
//
// Arguments of the events are integers:
//   "x", "y"                 the pointer in screen pixels (client position plus the window's screen
//                            origin; the wheel message carries screen pixels already); for "paint"
//                            the update rectangle's left and top in window pixels, with "width"
//                            and "height"
//   "button"                 'L', 'R', 'M' (76, 82, 77) or 'X' (88) for an extra button
//   "is-button-down"         1 for a press or a double click, 0 for a release
//   "is-double-click"        1 for a double click
//   "is-button-l", "-r"      the left or right button held (message flags)
//   "is-ctrl", "is-shift"    from the message flags (pointer) or the keyboard (keys)
//   "is-alt"                 from the keyboard
//   "is-xbutton1", "-2"      the second and first extra button held (the framework counts them the
//                            other way round from the window system), and "xbutton" 2 for the
//                            system's first extra button, 1 for its second
//   "delta"                  the wheel's direction: 1 away from the user, -1 otherwise (0 too)
//   "keycode"                a UTF-16 unit of the key's text, or a code of UIKeyCode.h
#include "Platform/WindowTypes.h"

#include <cstdint>

namespace tml {

class CErrorList;
class CWindowRenderer;

// The background is never erased: the renderer paints every pixel. Runs under the floating-point
// guard, hands every message of a window with a renderer to translateWindowMessage, logs and drops
// its error, and answers its result (0 for every message it handles); a window without a renderer
// gets 0.
intptr_t uiWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One message of the renderer's window as an event of the renderer; result is left alone for the
// messages handled here (the caller sets it to 0) and set for the others. Messages and events:
//   activate                 "activate-window" or "deactivate-window"
//   kill focus               "focus-lost", unless the focus goes to a helper window (a virtual
//                            keyboard): the window of the last focusing press is one, or the
//                            first registered window whose owner window takes the focus is one
//   paint                    nothing without an update rectangle; else "paint" into the paint
//                            target of wParam, or into a paint begun and ended here, clipped to
//                            the root view's size
//   close                    "close-app"; the window is never destroyed here
//   close command            a window manager's close: the close message for a main window that
//                            stands alone, "close-window" for any other window
//   activate app             losing it closes the open popup ("close-window" on its renderer)
//   mouse move               "mouse-move"; asks once for a leave notification until it comes
//   buttons                  "mouse-button" or "mouse-xbutton"; a press of the left, right or
//                            middle button first gives the window the keyboard focus while
//                            isFocusOnClick holds
//   wheel                    "mouse-wheel"
//   mouse leave              "mouse-exit"
//   WM_UI_KEYDOWN, _KEYUP    "key-press" or "key-release" for each UTF-16 unit of the key's text
//                            (a key without text: its code from the key table, else nothing; a
//                            dead key: nothing); 8, 9, 13 and 27 become the codes of Backspace,
//                            Tab, Enter and Escape, and with Ctrl held 1 to 26 become the letters
//                            65 to 90
// An event's error is returned with this file's location; the units after a failed key event are
// not sent.
[[nodiscard]] CErrorList* translateWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                                                 intptr_t lParam, CWindowRenderer* renderer,
                                                 intptr_t& result);

// Whether a press of the left, right or middle button gives the window the keyboard focus: true
// when the library loads; the VST adaptor sets it from its host. One switch for the process.
bool isFocusOnClick();
void setFocusOnClick(bool focusOnClick);

} // namespace tml
