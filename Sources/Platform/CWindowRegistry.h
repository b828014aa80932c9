#pragma once
// The process-wide register of window classes and windows. A class is a name with a window
// procedure; registering a name that is already registered fails with windowError::kClassExists,
// which the start-up treats as success (another copy of the library in the same process made it),
// so that only the copy that registered a class unregisters it.
//
// A window is made from a class on the calling thread and belongs to that thread's message loop
// (CMessageLoop::current()): messages posted to it from any thread and its timers are delivered by
// that loop's pump, on that thread. A window is destroyed on its own thread; messages still queued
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
    static int registerClass(const std::string& name, WindowProc procedure);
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
