#pragma once
// The vocabulary of the in-process window system: window handles, window procedures, the message
// numbers the framework uses and the error codes of the window registry and the message loops.
//
// A "window" here is a message target: a record in the process-wide registry (CWindowRegistry)
// that belongs to one thread's message loop and has the procedure of its class. Hidden windows
// (timers, event bridges, the file dialog's signal window) are nothing more than that; windows that
// appear on screen add their platform part on top (CNativeWindowSystem).
//
// Messages and their parameters keep the numbers and encodings of the desktop system the framework
// was first written for, so that window procedures read them the way its code expects.
#include <cerrno>
#include <cstdint>

namespace tml {

// A window of the registry: a number that is never reused; 0 is no window.
using WindowHandle = uint64_t;

// A window of the window system that is not ours, such as the host's window the editor is
// embedded in: an X11 window id (XID); on the headless system the id of createHostWindow.
using NativeParentId = uint64_t;

// A rectangle of whole pixels: left, top, width and height.
struct WindowRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(int32_t px, int32_t py) const {
        return px >= x && py >= y && int64_t(px) < int64_t(x) + width && int64_t(py) < int64_t(y) + height;
    }
    bool operator==(const WindowRect&) const = default;
};

// The procedure of a window class: called on the window's thread, from its loop's pump, for every
// message posted to the window and every timer of it that expires.
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

namespace windowMessage {
// A top level of ours was moved by other than its procedure: the window manager moved it (the user
// dragged it or moved it from the keyboard), or it went with the host's window; lParam: the new
// screen position of its client area (pointParam).
constexpr uint32_t kMove = 0x0003;
// wParam: 1 when the top-level window becomes the active one, 0 when it stops being it.
constexpr uint32_t kActivate = 0x0006;
// The window took the keyboard focus; wParam: the window of ours that had it, or 0.
constexpr uint32_t kSetFocus = 0x0007;
// The window lost the keyboard focus; wParam: the window of ours that takes it, or 0.
constexpr uint32_t kKillFocus = 0x0008;
// Part of the window needs painting (CNativeWindowSystem::getUpdateRect); wParam 0, or a
// CPaintTarget* to paint into instead of the window.
constexpr uint32_t kPaint = 0x000F;
constexpr uint32_t kClose = 0x0010;
constexpr uint32_t kQuit = 0x0012;
constexpr uint32_t kEraseBackground = 0x0014;
// wParam: 1 when one of our top-level windows became active after none was, 0 when the last of
// them stopped being active. Sent to each of our top-level windows.
constexpr uint32_t kActivateApp = 0x001C;
// A command of the window's system menu; wParam kCloseCommand: the window manager asks the window
// to close.
constexpr uint32_t kSysCommand = 0x0112;
constexpr uintptr_t kCloseCommand = 0xF060;
// A timer of the window expired; wParam is the timer's identifier, lParam 0.
constexpr uint32_t kTimer = 0x0113;
// Pointer messages. wParam: the mouseKey flags after the event (extra buttons: the button in the
// high word); lParam: the client position (pointParam). The wheel carries the distance in the high
// word of wParam (kWheelDelta per notch, positive away from the user) and the screen position.
constexpr uint32_t kMouseMove = 0x0200;
constexpr uint32_t kLButtonDown = 0x0201;
constexpr uint32_t kLButtonUp = 0x0202;
constexpr uint32_t kLButtonDoubleClick = 0x0203;
constexpr uint32_t kRButtonDown = 0x0204;
constexpr uint32_t kRButtonUp = 0x0205;
constexpr uint32_t kRButtonDoubleClick = 0x0206;
constexpr uint32_t kMButtonDown = 0x0207;
constexpr uint32_t kMButtonUp = 0x0208;
constexpr uint32_t kMButtonDoubleClick = 0x0209;
constexpr uint32_t kMouseWheel = 0x020A;
constexpr uint32_t kXButtonDown = 0x020B;
constexpr uint32_t kXButtonUp = 0x020C;
constexpr uint32_t kXButtonDoubleClick = 0x020D;
// The pointer left the window after a leave request (CNativeWindowSystem::trackLeave).
constexpr uint32_t kMouseLeave = 0x02A3;
// The first number free for the messages of a window class of its own.
constexpr uint32_t kUser = 0x0400;

constexpr int32_t kWheelDelta = 120;
} // namespace windowMessage

// Flags of the buttons and keys held, in wParam of the pointer messages.
namespace mouseKey {
constexpr uint32_t kLeft = 0x0001;
constexpr uint32_t kRight = 0x0002;
constexpr uint32_t kShift = 0x0004;
constexpr uint32_t kControl = 0x0008;
constexpr uint32_t kMiddle = 0x0010;
constexpr uint32_t kXButton1 = 0x0020;
constexpr uint32_t kXButton2 = 0x0040;
} // namespace mouseKey

// The extra buttons, as the high word of wParam of the extra-button messages names them.
namespace xButton {
constexpr uint16_t kFirst = 1;
constexpr uint16_t kSecond = 2;
} // namespace xButton

// Packing of message parameters: two signed 16-bit values in the low 32 bits of lParam (x low),
// and 16-bit words of wParam.
inline intptr_t pointParam(int32_t x, int32_t y) {
    return intptr_t(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
inline int32_t pointParamX(intptr_t lParam) {
    return int16_t(uint16_t(uint64_t(lParam) & 0xFFFF));
}
inline int32_t pointParamY(intptr_t lParam) {
    return int16_t(uint16_t((uint64_t(lParam) >> 16) & 0xFFFF));
}
inline uintptr_t wordParam(uint16_t low, uint16_t high) {
    return uintptr_t(low) | (uintptr_t(high) << 16);
}
inline uint16_t lowWord(uintptr_t wParam) {
    return uint16_t(wParam & 0xFFFF);
}
inline uint16_t highWord(uintptr_t wParam) {
    return uint16_t((wParam >> 16) & 0xFFFF);
}

// Styles of a window class.
namespace classStyle {
constexpr uint32_t kVerticalRedraw = 0x0001;   // the whole window is repainted when its height changes
constexpr uint32_t kHorizontalRedraw = 0x0002; // ... when its width changes
constexpr uint32_t kDoubleClicks = 0x0008;     // a second press soon after the first is a double click
} // namespace classStyle

// The pointer shape a window class gives its windows: its parent's, or the arrow.
enum class WindowCursor : uint8_t { Inherit, Arrow };

// Virtual-key codes of the keys the framework tells apart; every other key has code 0 and is known
// by the text it types.
namespace virtualKey {
constexpr uint32_t kBack = 0x08;
constexpr uint32_t kTab = 0x09;
constexpr uint32_t kReturn = 0x0D;
constexpr uint32_t kShift = 0x10;
constexpr uint32_t kControl = 0x11;
constexpr uint32_t kAlt = 0x12;
constexpr uint32_t kEscape = 0x1B;
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kPageUp = 0x21;
constexpr uint32_t kPageDown = 0x22;
constexpr uint32_t kEnd = 0x23;
constexpr uint32_t kHome = 0x24;
constexpr uint32_t kLeft = 0x25;
constexpr uint32_t kUp = 0x26;
constexpr uint32_t kRight = 0x27;
constexpr uint32_t kDown = 0x28;
constexpr uint32_t kInsert = 0x2D;
constexpr uint32_t kDelete = 0x2E;
constexpr uint32_t kDigit0 = 0x30;  // to 0x39
constexpr uint32_t kLetterA = 0x41; // to 0x5A
constexpr uint32_t kF1 = 0x70;      // to kF12 0x7B
constexpr uint32_t kF12 = 0x7B;
} // namespace virtualKey

// The keystroke data that comes with a key: repeat count 1 in the low word, the scan code in bits
// 16 to 23, Alt held in bit 29, an automatic repeat in bit 30 and a release in bit 31.
namespace keyData {
constexpr uint32_t kAltDown = 1u << 29;
constexpr uint32_t kRepeated = 1u << 30;
constexpr uint32_t kReleased = 1u << 31;
inline intptr_t make(uint32_t scanCode, bool alt, bool repeated, bool released) {
    return intptr_t(1u | ((scanCode & 0xFF) << 16) | (alt ? kAltDown : 0) | (repeated ? kRepeated : 0) |
                    (released ? kReleased : 0));
}
inline bool isReleased(intptr_t data) {
    return (uint32_t(data) & kReleased) != 0;
}
} // namespace keyData

// Error codes of the registry and the loops, in the system's errno numbering.
namespace windowError {
constexpr int kClassExists = EEXIST;     // a class of that name is already registered
constexpr int kNoSuchClass = ENOENT;     // no class of that name is registered
constexpr int kClassHasWindows = EBUSY;  // a class cannot be unregistered while windows of it exist
constexpr int kInvalidWindow = EBADF;    // no such window (never made, or destroyed)
constexpr int kNoMessageLoop = ENXIO;    // the thread has no message loop, or the window's loop is gone
constexpr int kQueueFull = EAGAIN;       // the loop holds the most posted messages it takes
constexpr int kWrongThread = EPERM;      // only the window's own thread may do that
constexpr int kInvalidArgument = EINVAL; // an empty class name or a null procedure
constexpr int kNoDisplay = ENODEV;       // no display server to show windows on
constexpr int kOutOfMemory = ENOMEM;     // pixel memory could not be had
// The display server's own error codes pass through as they are; the one callers meet is that of a
// parent window that no longer exists (the host destroyed its window first).
constexpr int kBadWindow = 3;
} // namespace windowError

} // namespace tml
