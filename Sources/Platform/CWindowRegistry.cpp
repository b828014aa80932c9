/*
 * Keeps classes by name and windows by handle in one State behind one mutex. createWindow copies
 * the class's procedure, style and cursor into the window's record, so later lookups need the
 * handle alone, and counts the window in its class; destroyWindow takes it off that count, which
 * is what lets unregisterClass go ahead. Methods ending in Locked expect the caller to hold the
 * mutex. It is not recursive, so send releases it before it calls a window procedure.
 */
#include "Platform/CWindowRegistry.h"

#include "Platform/CFloatingPointGuard.h"
#include "Platform/CMessageLoop.h"

#include <map>
#include <unistd.h>
#include <unordered_map>

namespace tml {

namespace {

struct WindowClass {
    WindowProc procedure = nullptr;
    uint32_t style = 0;
    WindowCursor cursor = WindowCursor::Inherit;
    // Live windows of the class; unregisterClass refuses while it is above 0.
    int windows = 0;
};

} // namespace

struct CWindowRegistry::State {
    std::mutex lock;
    std::map<std::string, WindowClass> classes;
    std::unordered_map<WindowHandle, Window> windows;
    // The last handle given out; it only grows, so the first is 1 and 0 can mean no window.
    WindowHandle lastHandle = 0;
};

namespace {

// The state that state() made, for releaseAtUnload.
void* g_madeState = nullptr;

} // namespace

CWindowRegistry::State& CWindowRegistry::state() {
    // Not destroyed with the static objects: static objects of the library (window class records)
    // unregister their classes at unload, whatever the order in which the static objects go. An
    // unloaded library frees it last (releaseAtUnload).
    static State& s = *static_cast<State*>(g_madeState = new State);
    return s;
}

void CWindowRegistry::releaseAtUnload() {
    // Cast back to State, since deleting through void* would not destroy the maps. When state()
    // never ran, the pointer is null and nothing happens.
    delete static_cast<State*>(g_madeState);
    g_madeState = nullptr;
}

std::mutex& CWindowRegistry::lock() {
    return state().lock;
}

// The pointer is good only while the lock is held: another thread's destroyWindow may erase the
// record right after.
CWindowRegistry::Window* CWindowRegistry::findLocked(WindowHandle window) {
    auto& windows = state().windows;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

// The records stay, so the handles remain windows; with loop null, destroyWindow accepts them from
// any thread.
void CWindowRegistry::orphanLocked(const CMessageLoop* loop) {
    for (auto& entry : state().windows)
        if (entry.second.loop == loop) entry.second.loop = nullptr;
}

int CWindowRegistry::registerClass(const std::string& name, WindowProc procedure, uint32_t style,
                                   WindowCursor cursor) {
    if (name.empty() || !procedure) return windowError::kInvalidArgument;
    auto& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    // An existing entry is left as it was, so a second registration cannot change the procedure of
    // the first.
    auto [it, inserted] = r.classes.try_emplace(name);
    if (!inserted) return windowError::kClassExists;
    it->second.procedure = procedure;
    it->second.style = style;
    it->second.cursor = cursor;
    return 0;
}

int CWindowRegistry::unregisterClass(const std::string& name) {
    auto& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.classes.find(name);
    if (it == r.classes.end()) return windowError::kNoSuchClass;
    if (it->second.windows > 0) return windowError::kClassHasWindows;
    r.classes.erase(it);
    return 0;
}

bool CWindowRegistry::isClassRegistered(const std::string& name) {
    auto& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.classes.count(name) != 0;
}

// The class is checked before the loop, so with neither the error is kNoSuchClass. A failure
// returns before a handle is used up or the class's count rises.
WindowHandle CWindowRegistry::createWindow(const std::string& className, void* userData, int* error) {
    auto& r = state();
    CMessageLoop* loop = CMessageLoop::current();
    std::lock_guard<std::mutex> guard(r.lock);
    auto cls = r.classes.find(className);
    int code = 0;
    if (cls == r.classes.end())
        code = windowError::kNoSuchClass;
    else if (!loop)
        code = windowError::kNoMessageLoop;
    if (code) {
        if (error) *error = code;
        return 0;
    }
    const WindowHandle handle = ++r.lastHandle;
    Window& window = r.windows[handle];
    window.procedure = cls->second.procedure;
    window.userData = userData;
    window.loop = loop;
    window.thread = gettid();
    window.style = cls->second.style;
    window.cursor = cls->second.cursor;
    window.className = className;
    ++cls->second.windows;
    if (error) *error = 0;
    return handle;
}

int CWindowRegistry::destroyWindow(WindowHandle window) {
    auto& r = state();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.windows.find(window);
    if (it == r.windows.end()) return windowError::kInvalidWindow;
    // Copied out because the erase below ends the record, and forgetWindow still needs the loop.
    CMessageLoop* loop = it->second.loop;
    if (loop && it->second.thread != gettid()) return windowError::kWrongThread;
    auto cls = r.classes.find(it->second.className);
    if (cls != r.classes.end()) --cls->second.windows;
    r.windows.erase(it);
    // Queued messages stay in the loop and are dropped at delivery; timers go now.
    if (loop) loop->forgetWindow(window);
    return 0;
}

bool CWindowRegistry::isWindow(WindowHandle window) {
    std::lock_guard<std::mutex> guard(lock());
    return findLocked(window) != nullptr;
}

void* CWindowRegistry::userData(WindowHandle window) {
    std::lock_guard<std::mutex> guard(lock());
    const Window* w = findLocked(window);
    return w ? w->userData : nullptr;
}

int CWindowRegistry::setUserData(WindowHandle window, void* userData) {
    std::lock_guard<std::mutex> guard(lock());
    Window* w = findLocked(window);
    if (!w) return windowError::kInvalidWindow;
    w->userData = userData;
    return 0;
}

pid_t CWindowRegistry::windowThread(WindowHandle window) {
    std::lock_guard<std::mutex> guard(lock());
    const Window* w = findLocked(window);
    return w ? w->thread : 0;
}

uint32_t CWindowRegistry::classStyle(WindowHandle window) {
    std::lock_guard<std::mutex> guard(lock());
    const Window* w = findLocked(window);
    return w ? w->style : 0;
}

WindowCursor CWindowRegistry::classCursor(WindowHandle window) {
    std::lock_guard<std::mutex> guard(lock());
    const Window* w = findLocked(window);
    return w ? w->cursor : WindowCursor::Inherit;
}

intptr_t CWindowRegistry::send(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                               int* error) {
    // Copied under the lock and called after it is released: the procedure may itself call the
    // registry, for instance to destroy its window, and would deadlock on a held mutex.
    WindowProc procedure;
    {
        std::lock_guard<std::mutex> guard(lock());
        const Window* w = findLocked(window);
        int code = 0;
        if (!w)
            code = windowError::kInvalidWindow;
        else if (w->thread != gettid())
            code = windowError::kWrongThread;
        // Also written on success, since a returned 0 may be the procedure's own result.
        if (error) *error = code;
        if (code) return 0;
        procedure = w->procedure;
    }
    CFloatingPointGuard guard;
    return procedure(window, message, wParam, lParam);
}

int CWindowRegistry::windowCount() {
    std::lock_guard<std::mutex> guard(lock());
    return int(state().windows.size());
}

} // namespace tml
