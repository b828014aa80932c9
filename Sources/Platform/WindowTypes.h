#pragma once
// The vocabulary of the in-process window system: window handles, window procedures, the message
// numbers the framework uses and the error codes of the window registry and the message loops.
//
// A "window" here is a message target: a record in the process-wide registry (CWindowRegistry)
// that belongs to one thread's message loop and has the procedure of its class. Hidden windows
// (timers, event bridges, the file dialog's signal window) are nothing more than that; windows that
// appear on screen add their platform part on top.
#include <cerrno>
#include <cstdint>

namespace tml {

// A window of the registry: a number that is never reused; 0 is no window.
using WindowHandle = uint64_t;

// The procedure of a window class: called on the window's thread, from its loop's pump, for every
// message posted to the window and every timer of it that expires.
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

namespace windowMessage {
constexpr uint32_t kClose = 0x0010;
constexpr uint32_t kQuit = 0x0012;
// A timer of the window expired; wParam is the timer's identifier, lParam 0.
constexpr uint32_t kTimer = 0x0113;
// The first number free for the messages of a window class of its own.
constexpr uint32_t kUser = 0x0400;
} // namespace windowMessage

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
} // namespace windowError

} // namespace tml
