// XOpenIM and XCloseIM of the test program's own, in front of libX11's: a definition in the program
// takes the place of the shared library's for every call of the program's code, and dlsym's
// RTLD_NEXT finds libX11's, which each of ours calls.
#include "X11InputMethodCalls.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

namespace {

std::atomic<bool> g_inputMethodsWatched{false};
std::atomic<int> g_inputMethodOpens{0};
std::atomic<int> g_inputMethodsOpened{0};
std::atomic<int> g_inputMethodCloses{0};
std::atomic<int> g_inputMethodCallsUnderWay{0};
std::atomic<int> g_inputMethodCallsAtOnce{0};
std::atomic<int> g_inputMethodCallsOverlapping{0};

// libX11's function of that name; a program without it stops here.
template <typename Function> Function libX11Function(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (!function) {
        std::fprintf(stderr, "X11InputMethodCalls: no %s after the test program's own\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(function);
}

// One call, counted as under way from before libX11's function is called until it has returned.
class WatchedInputMethodCall {
public:
    WatchedInputMethodCall() : m_watched(g_inputMethodsWatched) {
        if (!m_watched) return;
        const int underWay = ++g_inputMethodCallsUnderWay;
        if (underWay > 1) ++g_inputMethodCallsOverlapping;
        int most = g_inputMethodCallsAtOnce;
        while (underWay > most && !g_inputMethodCallsAtOnce.compare_exchange_weak(most, underWay)) {
        }
        // Long enough that a call on another thread comes while this one is under way, unless
        // something keeps them apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~WatchedInputMethodCall() {
        if (m_watched) --g_inputMethodCallsUnderWay;
    }
    WatchedInputMethodCall(const WatchedInputMethodCall&) = delete;
    WatchedInputMethodCall& operator=(const WatchedInputMethodCall&) = delete;

    bool watched() const { return m_watched; }

private:
    bool m_watched;
};

} // namespace

extern "C" XIM XOpenIM(Display* display, XrmDatabase database, char* resourceName, char* resourceClass) {
    static const auto real = libX11Function<XIM (*)(Display*, XrmDatabase, char*, char*)>("XOpenIM");
    const WatchedInputMethodCall call;
    const XIM inputMethod = real(display, database, resourceName, resourceClass);
    if (call.watched()) {
        ++g_inputMethodOpens;
        if (inputMethod) ++g_inputMethodsOpened;
    }
    return inputMethod;
}

extern "C" Status XCloseIM(XIM inputMethod) {
    static const auto real = libX11Function<Status (*)(XIM)>("XCloseIM");
    const WatchedInputMethodCall call;
    if (call.watched()) ++g_inputMethodCloses;
    return real(inputMethod);
}

namespace tml::x11test {

void watchInputMethodCalls() {
    g_inputMethodsWatched = false;
    g_inputMethodOpens = 0;
    g_inputMethodsOpened = 0;
    g_inputMethodCloses = 0;
    g_inputMethodCallsAtOnce = 0;
    g_inputMethodCallsOverlapping = 0;
    g_inputMethodsWatched = true;
}

InputMethodCalls watchedInputMethodCalls() {
    g_inputMethodsWatched = false;
    InputMethodCalls calls;
    calls.opens = g_inputMethodOpens;
    calls.opened = g_inputMethodsOpened;
    calls.closes = g_inputMethodCloses;
    calls.mostAtOnce = g_inputMethodCallsAtOnce;
    calls.overlapping = g_inputMethodCallsOverlapping;
    return calls;
}

} // namespace tml::x11test
