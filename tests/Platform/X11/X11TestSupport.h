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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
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

// How long a case waits for what it expects to happen: long enough for a loaded machine under the
// sanitizers. Each wait ends as soon as its condition holds, so a passing case never sits it out; a
// case that shows that something does not happen settles for a short, fixed while instead
// (pumpFor).
inline constexpr std::chrono::seconds kLongestWait{30};

// A connection to the display named by DISPLAY, or null.
inline Display* openTestDisplay() {
    // A server whose last client left resets and takes no connection for a moment.
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    Display* display = XOpenDisplay(nullptr);
    while (!display && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        display = XOpenDisplay(nullptr);
    }
    return display;
}

// Maps a window and waits for the server's MapNotify, at most kLongestWait. A window manager maps a
// top level once it has framed it; openbox may drop a request that comes while it starts, so the
// request is made again after each interval given.
inline bool mapAndWait(Display* display, Window window,
                       std::chrono::milliseconds interval = std::chrono::seconds(1)) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask);
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    auto again = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= again) {
            XMapWindow(display, window);
            again = now + interval;
        }
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, MapNotify, &event)) return true;
        if (now > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// openbox on the test's display, for the cases that need a window manager as desktops run one:
// started with the configuration of fixtures/openbox-rc.xml (replacing one that was left running)
// and ended by stop() or with the object. A suite whose cases share one keeps it in a static member,
// starts it in each case's set-up (only the first start runs openbox) and stops it after its last
// case.
class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    ~WindowManager() { stop(); }

    enum class Start { Managing, NotInstalled, Failed };
    // Starts openbox and waits until it has announced itself as the screen's window manager and maps
    // the windows asked for. Once started, the answer of that start, unless openbox has exited since.
    Start start() {
        if (m_started) {
            if (*m_started == Start::Managing && !isRunning()) {
                m_why = "openbox exited after it started";
                m_started = Start::Failed;
            }
            return *m_started;
        }
        m_started = launch();
        return *m_started;
    }
    // Why the start failed.
    const std::string& why() const { return m_why; }

    // Ends openbox (it lets every window go) and waits until the screen has no window manager; the
    // next start() runs it again.
    void stop() {
        m_started.reset();
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            const auto end = std::chrono::steady_clock::now() + kLongestWait;
            bool killed = false;
            while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (!killed && std::chrono::steady_clock::now() > end) {
                    kill(m_pid, SIGKILL);
                    killed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_pid = 0;
        }
        if (!m_display) return;
        const Atom selection = XInternAtom(m_display, "WM_S0", False);
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
        while (XGetSelectionOwner(m_display, selection) != None && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        XCloseDisplay(m_display);
        m_display = nullptr;
    }

private:
    Start launch() {
        m_display = openTestDisplay();
        if (!m_display) {
            m_why = "cannot open the display";
            return Start::Failed;
        }
        // A window manager left running by a case before is replaced, and until then it is the one
        // that announces itself: the new one's announcement names another window.
        const Window before = supportingWindow();
        m_pid = fork();
        if (m_pid < 0) {
            m_pid = 0;
            m_why = "cannot fork";
            return Start::Failed;
        }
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
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
        for (;;) {
            const Window announced = supportingWindow();
            if (announced != None && announced != before) break;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return Start::NotInstalled;
                m_why = "openbox exited while it started";
                return Start::Failed;
            }
            if (std::chrono::steady_clock::now() > end) {
                m_why = "openbox did not announce itself as the window manager within " +
                        std::to_string(kLongestWait.count()) + " s";
                return Start::Failed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!isMapping()) {
            m_why = "openbox mapped no window within " + std::to_string(kLongestWait.count()) + " s";
            return Start::Failed;
        }
        return Start::Managing;
    }

    bool isRunning() {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) != 0) m_pid = 0;
        return m_pid > 0;
    }

    // The window that the screen's window manager names as its own (EWMH: _NET_SUPPORTING_WM_CHECK
    // on the root names a child window of the window manager's, which names itself the same way), or
    // None while no window manager has announced itself. A name left by one that has gone names a
    // window that no longer exists: that read fails, and its error is taken here.
    Window supportingWindow() {
        const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
        const auto named = [&](Window window) -> Window {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            Window name = None;
            if (XGetWindowProperty(m_display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                   &after, &data) == Success &&
                type == XA_WINDOW && format == 32 && count == 1)
                name = Window(*reinterpret_cast<unsigned long*>(data));
            if (data) XFree(data);
            return name;
        };
        XSync(m_display, False);
        const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const Window announced = named(DefaultRootWindow(m_display));
        const bool confirmed = announced != None && named(announced) == announced;
        XSync(m_display, False);
        XSetErrorHandler(before);
        return confirmed ? announced : None;
    }

    // Whether openbox maps a window asked for. It announces itself before it has finished starting
    // and drops the requests that come until then, so this shows it has: a probe window is asked
    // again every 50 ms until it is mapped.
    bool isMapping() {
        const Window probe =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const bool mapped = mapAndWait(m_display, probe, std::chrono::milliseconds(50));
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
        return mapped;
    }

    Display* m_display = nullptr;
    pid_t m_pid = 0;
    std::optional<Start> m_started;
    std::string m_why;
};

// Starts the window manager for a case (or finds it started for the suite): skips the case without
// openbox, fails it when openbox did not come up.
#define TML_START_WINDOW_MANAGER(manager)                                                                    \
    do {                                                                                                     \
        const ::tml::x11test::WindowManager::Start started = (manager).start();                              \
        if (started == ::tml::x11test::WindowManager::Start::NotInstalled)                                   \
            GTEST_SKIP() << "no openbox: tools/bootstrap installs it";                                       \
        ASSERT_EQ(started, ::tml::x11test::WindowManager::Start::Managing) << (manager).why();               \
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
    // Pumps until the condition holds, at most kLongestWait; its last answer.
    bool pumpUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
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
