#pragma once
// The X11 cases' set-up: they need a display server (tools/test runs them under xvfb-run) and skip
// without DISPLAY. Each test has a message loop on its thread, the X11 window system installed, a
// class whose windows record their messages, and a stand-in host: a top-level window made by a
// connection of its own, as the host program's would be.
#include "Platform/CSurface.h"
#include "Platform/CWindowRegistry.h"
#include "Platform/X11/CX11MessageLoop.h"
#include "Platform/X11/CX11WindowSystem.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tml::x11test {

struct Message {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// The user data of a test window: its messages, and the surface it paints at (0, 0).
struct Probe {
    std::vector<Message> messages;
    // The text of each key message of the keyboard hook, read while it is handled.
    std::vector<std::u16string> keyTexts;
    CSurface* paintWith = nullptr;
    int paints = 0;

    int count(uint32_t message) const {
        int n = 0;
        for (const Message& m : messages) n += m.message == message;
        return n;
    }
    const Message* find(uint32_t message) const {
        for (const Message& m : messages)
            if (m.message == message) return &m;
        return nullptr;
    }
};

inline intptr_t probeProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* probe = static_cast<Probe*>(CWindowRegistry::userData(window));
    if (!probe) return 0;
    probe->messages.push_back(Message{message, wParam, lParam});
    if (message == 0x1401 || message == 0x1402) { // the keyboard hook's key down and up
        char16_t units[8];
        const int count = CNativeWindowSystem::current().translateKey(uint32_t(wParam), lParam, units);
        probe->keyTexts.emplace_back(units, count > 0 ? size_t(count) : 0);
    }
    if (message == windowMessage::kPaint) {
        CNativeWindowSystem& system = CNativeWindowSystem::current();
        CPaintTarget target;
        if (system.beginPaint(window, target)) {
            if (probe->paintWith) probe->paintWith->blitTo(target, 0, 0);
            system.endPaint(window, target);
            ++probe->paints;
        }
    }
    return 0;
}

constexpr const char* kProbeClass = "X11 Test Probe";

// A window's top left corner on the screen.
using Place = std::pair<int, int>;
inline Place rootPlace(Display* display, Window window) {
    int x = 0, y = 0;
    Window under = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &under);
    return {x, y};
}

inline bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A connection to the display named by DISPLAY, or null.
inline Display* openTestDisplay() {
    // A server whose last client left resets and takes no connection for a moment.
    Display* display = nullptr;
    for (int i = 0; i < 200 && !display; ++i) {
        display = XOpenDisplay(nullptr);
        if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return display;
}

// Maps a window and waits for the server's MapNotify, at most five seconds. A window manager maps a
// top level once it has framed it; openbox may drop a request that comes while it starts, so the
// request is made again each second.
inline bool mapAndWait(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask);
    for (int attempt = 0; attempt < 5; ++attempt) {
        XMapWindow(display, window);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            XEvent event;
            if (XCheckTypedWindowEvent(display, window, MapNotify, &event)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return false;
}

// openbox on the test's display, for the cases that need a window manager as desktops run one:
// started with the configuration of fixtures/openbox-rc.xml (replacing one a case before left) and
// ended with the case.
class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    ~WindowManager() { stop(); }

    enum class Start { Managing, NotInstalled, Failed };
    // Starts openbox and waits until it owns the screen's window manager selection.
    Start start() {
        m_display = openTestDisplay();
        if (!m_display) return Start::Failed;
        const Atom selection = XInternAtom(m_display, "WM_S0", False);
        m_pid = fork();
        if (m_pid < 0) return Start::Failed;
        if (m_pid == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            execlp("openbox", "openbox", "--replace", "--sm-disable", "--config-file",
                   TML_X11_FIXTURES "/openbox-rc.xml", static_cast<char*>(nullptr));
            _exit(127);
        }
        bool owned = false;
        for (int i = 0; i < 500 && !owned; ++i) {
            owned = XGetSelectionOwner(m_display, selection) != None;
            int status = 0;
            if (!owned && waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? Start::NotInstalled : Start::Failed;
            }
            if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return owned && isMapping() ? Start::Managing : Start::Failed;
    }
    // Ends openbox (it lets every window go) and waits until the screen has no window manager.
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int waited = 0;
            while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (++waited == 500) kill(m_pid, SIGKILL);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_pid = 0;
        }
        if (!m_display) return;
        const Atom selection = XInternAtom(m_display, "WM_S0", False);
        for (int i = 0; i < 200 && XGetSelectionOwner(m_display, selection) != None; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        XCloseDisplay(m_display);
        m_display = nullptr;
    }

private:
    // Whether openbox maps a window asked for: it drops the requests that come while it starts, so
    // a probe window is asked again until it is mapped.
    bool isMapping() {
        const Window probe =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(m_display, probe, StructureNotifyMask);
        bool mapped = false;
        for (int attempt = 0; attempt < 50 && !mapped; ++attempt) {
            XMapWindow(m_display, probe);
            XSync(m_display, False);
            for (int wait = 0; wait < 20 && !mapped; ++wait) {
                XEvent event;
                while (!mapped && XCheckTypedWindowEvent(m_display, probe, MapNotify, &event)) mapped = true;
                if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
        return mapped;
    }

    Display* m_display = nullptr;
    pid_t m_pid = 0;
};

// Starts the window manager for a case: skips it without openbox, fails it when openbox does not
// come up.
#define TML_START_WINDOW_MANAGER(manager)                                                                    \
    do {                                                                                                     \
        const ::tml::x11test::WindowManager::Start started = (manager).start();                              \
        if (started == ::tml::x11test::WindowManager::Start::NotInstalled)                                   \
            GTEST_SKIP() << "no openbox: tools/bootstrap installs it";                                       \
        ASSERT_EQ(started, ::tml::x11test::WindowManager::Start::Managing) << "openbox did not start";       \
    } while (false)

class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: the X11 cases run under xvfb-run (tools/test)";
        host = openTestDisplay();
        ASSERT_NE(host, nullptr) << "cannot open the display " << std::getenv("DISPLAY");
        loop = std::make_unique<CX11MessageLoop>();
        system = std::make_unique<CX11WindowSystem>();
        previous = CNativeWindowSystem::install(system.get());
        ASSERT_EQ(
            system->registerClass(kProbeClass, &probeProc, classStyle::kDoubleClicks, WindowCursor::Arrow),
            0);
        hostTop = XCreateSimpleWindow(host, DefaultRootWindow(host), hostX, hostY, 400, 300, 0, 0, 0x808080);
        XSelectInput(host, hostTop, StructureNotifyMask);
        ASSERT_TRUE(mapAndWait(host, hostTop));
    }
    void TearDown() override {
        if (!host) return;
        for (WindowHandle window : made) system->destroyWindow(window);
        CNativeWindowSystem::install(previous);
        system.reset();
        loop.reset();
        CWindowRegistry::unregisterClass(kProbeClass);
        if (hostTop) XDestroyWindow(host, hostTop);
        XCloseDisplay(host);
    }

    void pump() {
        system->processInput();
        loop->pump();
        system->sendPaints();
    }
    // Pumps until the condition holds, at most two seconds; its last answer.
    bool pumpUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            XSync(host, False);
            pump();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Pumps for a while, for what the server may still send.
    void pumpFor(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            XSync(host, False);
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    WindowHandle make(Probe& probe, NativeWindowKind kind, WindowRect bounds, NativeParentId parent = 0,
                      WindowHandle owner = 0, bool show = true) {
        NativeWindowParams params;
        params.className = kProbeClass;
        params.userData = &probe;
        params.kind = kind;
        params.parent = parent;
        params.owner = owner;
        params.bounds = bounds;
        params.title = "Orlan test \xC3\xA9";
        WindowHandle window = 0;
        EXPECT_EQ(system->createWindow(window, params), 0);
        if (!window) return 0;
        made.push_back(window);
        if (show) system->showWindow(window, true, false);
        return window;
    }

    Display* host = nullptr;
    Window hostTop = 0;
    const int hostX = 40;
    const int hostY = 30;
    std::unique_ptr<CX11MessageLoop> loop;
    std::unique_ptr<CX11WindowSystem> system;
    CNativeWindowSystem* previous = nullptr;
    std::vector<WindowHandle> made;
};

} // namespace tml::x11test
