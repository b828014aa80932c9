#pragma once
// The process-wide register of window classes and windows. A class is a name with a window
// procedure; registering a name that is already registered fails with windowError::kClassExists,
// which the start-up treats as success (another copy of the library in the same process made it),
// so that only the copy that registered a class unregisters it.
//
// A class also carries a style (classStyle flags) and the pointer shape of its windows, which the
// native window system reads for the windows it shows.
//
// A window is made from a class on the calling thread and belongs to that thread's message loop
// (CMessageLoop::current()): messages posted to it from any thread and its timers are delivered by
// that loop's pump, on that thread; messages sent to it (send) are handled at once, by a call of
// its procedure on its own thread. A window is destroyed on its own thread; messages still queued
// for it are dropped. Handles are never reused, so a late post to a destroyed window fails and
// never reaches another one.
#include "Platform/WindowTypes.h"

#include <mutex>
#include <string>
#include <sys/types.h>

namespace tml {

class CMessageLoop;

class CWindowRegistry {
public:
    CWindowRegistry() = delete;

    // 0, or kClassExists, kInvalidArgument.
    static int registerClass(const std::string& name, WindowProc procedure, uint32_t style = 0,
                             WindowCursor cursor = WindowCursor::Inherit);
    // 0, or kNoSuchClass, kClassHasWindows.
    static int unregisterClass(const std::string& name);
    static bool isClassRegistered(const std::string& name);

    // Makes a window of the class on the calling thread's loop, with the given user data. The
    // handle, or 0 with the reason in *error (kNoSuchClass, kNoMessageLoop).
    static WindowHandle createWindow(const std::string& className, void* userData, int* error = nullptr);
    // 0, or kInvalidWindow, kWrongThread (another thread's window whose loop still runs). The
    // window's timers go with it.
    static int destroyWindow(WindowHandle window);
    static bool isWindow(WindowHandle window);
    // The user data of a window; null for a handle that is no window.
    static void* userData(WindowHandle window);
    static int setUserData(WindowHandle window, void* userData);
    // The thread that made the window; 0 for a handle that is no window.
    static pid_t windowThread(WindowHandle window);
    static int windowCount();
    // The style and pointer shape of the window's class; 0 and None for a handle that is no window.
    static uint32_t classStyle(WindowHandle window);
    static WindowCursor classCursor(WindowHandle window);

    // Calls the window's procedure with the message at once and gives its result; the caller must
    // be on the window's thread. 0 with *error set (kInvalidWindow, kWrongThread) when it cannot.
    // The call runs under the floating-point guard, as a delivery from the loop does.
    static intptr_t send(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                         int* error = nullptr);

    // Frees the registry's state. Only a library that is being unloaded calls it, after every
    // static object that uses the registry has been released; the registry is not used afterwards.
    static void releaseAtUnload();

private:
    friend class CMessageLoop;

    struct Window {
        WindowProc procedure = nullptr;
        void* userData = nullptr;
        CMessageLoop* loop = nullptr; // null once the loop is gone
        pid_t thread = 0;
        uint32_t style = 0;
        WindowCursor cursor = WindowCursor::Inherit;
        std::string className;
    };

    struct State;
    static State& state();

    // The registry's lock; a loop's own lock is taken only inside it.
    static std::mutex& lock();
    // With the lock held: the window's record, or null.
    static Window* findLocked(WindowHandle window);
    // With the lock held: the windows of a loop that goes away lose it.
    static void orphanLocked(const CMessageLoop* loop);
};

} // namespace tml
