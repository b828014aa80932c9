// The X11 window system against a display server: an embedded child that shows what was blitted
// on both surface paths, pointer input from XTest in client coordinates, the properties of popups
// and dialogs, top levels that follow the host's window, the window manager's close request, typed
// keys and Escape, a host that destroys its window first, errors of connections on several threads,
// and a connection that breaks.
#include "X11InputMethodCalls.h"
#include "X11TestSupport.h"

#include "Platform/CSystemBackend.h"
#include "Platform/X11/CX11SystemBackend.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace tml;
using namespace tml::x11test;

namespace {

// A window property as longs (format 32) or bytes (format 8); empty when missing.
std::vector<long> longProperty(Display* display, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

std::string textProperty(Display* display, Window window, const char* name, const char* type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 256, False,
                           XInternAtom(display, type, False), &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return out;
}

// A surface with a pattern: pixel (x, y) is red x * 4, green y * 4, blue 0x5A.
std::unique_ptr<CSurface> pattern(CNativeWindowSystem& system, int32_t width, int32_t height) {
    CSurface* surface = nullptr;
    EXPECT_EQ(system.createSurface(surface), 0);
    EXPECT_EQ(surface->allocate(width, height), 0);
    EXPECT_EQ(surface->attachImage(), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = surface->pixels() + y * surface->stride() + x * 4;
            p[0] = 0x5A;
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t(x * 4);
            p[3] = 0;
        }
    return std::unique_ptr<CSurface>(surface);
}

// Starts a display server of the test's own: its display name and process, or "" when none starts.
std::string startOwnServer(pid_t& server) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "";
    server = fork();
    if (server < 0) return "";
    if (server == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
               "320x240x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    // The number and its newline may come in two writes; the server stops when the second fails.
    char number[16] = {};
    ssize_t got = 0;
    while (got < ssize_t(sizeof(number) - 1) && !std::strchr(number, '\n')) {
        const ssize_t more = read(pipeFds[0], number + got, sizeof(number) - 1 - size_t(got));
        if (more <= 0) break;
        got += more;
    }
    close(pipeFds[0]);
    if (got <= 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return "";
    }
    return ":" + std::string(number, strcspn(number, "\n"));
}

} // namespace

TEST_F(X11Test, AChildInTheHostsWindowShowsTheBlittedPatternOnBothSurfacePaths) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "heap");
        system->setSharedMemoryAllowed(shared);
        Probe probe;
        const WindowHandle child = make(probe, NativeWindowKind::Child, {10, 20, 64, 48}, hostTop);
        std::unique_ptr<CSurface> surface = pattern(*system, 64, 48);
        if (shared) {
            ASSERT_TRUE(system->canShareMemory()) << "Xvfb offers MIT-SHM";
        }
        EXPECT_EQ(surface->storage(), shared ? CSurface::Storage::SharedMemory : CSurface::Storage::Heap);
        probe.paintWith = surface.get();
        // The first paint comes when the server has mapped the window and exposed it.
        ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0 && probe.count(windowMessage::kPaint) > 0; }));
        // Exposures may follow the first paint.
        pumpFor(100);

        WindowRect rect;
        ASSERT_TRUE(system->getWindowRect(child, rect));
        EXPECT_EQ(rect, (WindowRect{hostX + 10, hostY + 20, 64, 48}));

        XImage* shown = XGetImage(host, system->xidOf(child), 0, 0, 64, 48, AllPlanes, ZPixmap);
        ASSERT_NE(shown, nullptr);
        int mismatches = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if ((XGetPixel(shown, x, y) & 0xFFFFFF) !=
                    ((unsigned long)(x * 4) << 16 | (unsigned long)(y * 4) << 8 | 0x5A))
                    ++mismatches;
        XDestroyImage(shown);
        EXPECT_EQ(mismatches, 0);
        system->destroyWindow(child);
        made.clear();
    }
}

TEST_F(X11Test, APaintSendsOnlyTheDamagedRectanglesOnBothSurfacePaths) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "heap");
        system->setSharedMemoryAllowed(shared);
        Probe probe;
        const WindowHandle child = make(probe, NativeWindowKind::Child, {10, 20, 64, 48}, hostTop);
        std::unique_ptr<CSurface> surface = pattern(*system, 64, 48);
        probe.paintWith = surface.get();
        ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0; }));
        pumpFor(100);
        // Every pixel of the surface changes, but only two small rectangles far apart are damaged.
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                std::memcpy(surface->pixels() + y * surface->stride() + x * 4, "\x10\x20\x30\x00", 4);
        const WindowRect damaged[] = {{2, 3, 5, 4}, {40, 30, 6, 7}};
        const uint64_t copies = system->copyCount(), pixels = system->copiedPixels();
        const uint64_t completions = system->completionsAsked();
        const int paints = probe.paints;
        for (const WindowRect& rect : damaged) system->invalidate(child, &rect);
        ASSERT_TRUE(pumpUntil([&] { return probe.paints > paints; }));
        EXPECT_EQ(system->copyCount() - copies, 2u);
        EXPECT_EQ(system->copiedPixels() - pixels, uint64_t(5 * 4 + 6 * 7));
        // One completion tells of both copies from shared memory: the server does them in order.
        EXPECT_EQ(system->completionsAsked() - completions, shared && system->canShareMemory() ? 1u : 0u);
        // The server has done every request of the system's connection before the host reads.
        XSync(system->display(), False);

        XImage* shown = XGetImage(host, system->xidOf(child), 0, 0, 64, 48, AllPlanes, ZPixmap);
        ASSERT_NE(shown, nullptr);
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = damaged[0].contains(x, y) || damaged[1].contains(x, y);
                const unsigned long want =
                    inside ? 0x302010ul : ((unsigned long)(x * 4) << 16 | (unsigned long)(y * 4) << 8 | 0x5A);
                wrong += (XGetPixel(shown, x, y) & 0xFFFFFF) != want;
            }
        XDestroyImage(shown);
        EXPECT_EQ(wrong, 0) << "the damaged rectangles show the new pixels, the rest the old ones";
        system->destroyWindow(child);
        made.clear();
    }
}

TEST_F(X11Test, PointerInputArrivesInClientCoordinatesWithItsButtonsAndWheel) {
    Probe probe;
    const WindowHandle child = make(probe, NativeWindowKind::Child, {10, 20, 200, 100}, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0; }));
    probe.messages.clear();
    const int screen = DefaultScreen(host);
    XTestFakeMotionEvent(host, screen, hostX + 10 + 5, hostY + 20 + 7, CurrentTime);
    XTestFakeButtonEvent(host, 1, True, CurrentTime);
    XTestFakeButtonEvent(host, 1, False, CurrentTime);
    XTestFakeButtonEvent(host, 4, True, CurrentTime);
    XTestFakeButtonEvent(host, 4, False, CurrentTime);
    XTestFakeButtonEvent(host, 8, True, CurrentTime);
    XTestFakeButtonEvent(host, 8, False, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kXButtonUp) > 0; }));
    const Message* move = probe.find(windowMessage::kMouseMove);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(pointParamX(move->lParam), 5);
    EXPECT_EQ(pointParamY(move->lParam), 7);
    const Message* down = probe.find(windowMessage::kLButtonDown);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->wParam, mouseKey::kLeft);
    EXPECT_EQ(down->lParam, pointParam(5, 7));
    const Message* up = probe.find(windowMessage::kLButtonUp);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->wParam, 0u);
    const Message* wheel = probe.find(windowMessage::kMouseWheel);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(int16_t(highWord(wheel->wParam)), 120);
    EXPECT_EQ(wheel->lParam, pointParam(hostX + 15, hostY + 27));
    EXPECT_EQ(probe.count(windowMessage::kMouseWheel), 1); // the release of button 4 is no turn
    const Message* extra = probe.find(windowMessage::kXButtonDown);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(highWord(extra->wParam), xButton::kFirst);

    // Under a capture, a position left of the window is negative.
    system->setCapture(child);
    probe.messages.clear();
    XTestFakeMotionEvent(host, screen, hostX + 10 - 6, hostY + 20 + 3, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kMouseMove) > 0; }));
    EXPECT_EQ(pointParamX(probe.find(windowMessage::kMouseMove)->lParam), -6);
    system->releaseCapture();
}

// The pointer leaves our window when it moves out, when another client grabs it (the host's menus
// and drags do), and when our own capture ends with it outside; a capture of ours that starts and
// ends with it inside is no leave.
TEST_F(X11Test, ThePointerLeavesOnAMoveOutAForeignGrabAndTheEndOfACaptureOutside) {
    Probe probe;
    const WindowHandle child = make(probe, NativeWindowKind::Child, {10, 20, 200, 100}, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0; }));
    const int screen = DefaultScreen(host);
    const auto enter = [&] {
        XTestFakeMotionEvent(host, screen, hostX + 10 + 50, hostY + 20 + 50, CurrentTime);
        EXPECT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kMouseMove) > 0; }));
        system->trackLeave(child);
        probe.messages.clear();
    };

    enter();
    XTestFakeMotionEvent(host, screen, hostX + 300, hostY + 250, CurrentTime);
    EXPECT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kMouseLeave) == 1; }));

    enter();
    ASSERT_EQ(XGrabPointer(host, hostTop, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    XSync(host, False);
    EXPECT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kMouseLeave) == 1; }));
    XUngrabPointer(host, CurrentTime);
    XSync(host, False);
    pumpFor(30);

    enter();
    system->setCapture(child);
    pumpFor(30);
    system->releaseCapture();
    pumpFor(30);
    EXPECT_EQ(probe.count(windowMessage::kMouseLeave), 0);
    system->setCapture(child);
    pumpFor(30);
    system->trackLeave(child);
    XTestFakeMotionEvent(host, screen, hostX + 300, hostY + 250, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kMouseMove) > 0; }));
    system->trackLeave(child);
    probe.messages.clear();
    system->releaseCapture();
    EXPECT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kMouseLeave) == 1; }));
}

TEST_F(X11Test, PopupsAndDialogsAreTopLevelsOfTheirKindAboveTheHostsTopLevel) {
    Probe main, popup, dialog;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    const WindowHandle p = make(popup, NativeWindowKind::Popup, {300, 300, 50, 80}, 0, child);
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, {500, 300, 120, 90}, 0, child);
    XSync(system->display(), False);
    const Window px = system->xidOf(p), dx = system->xidOf(d);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(host, px, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    ASSERT_TRUE(XGetWindowAttributes(host, dx, &attributes));
    EXPECT_FALSE(attributes.override_redirect);
    Window transient = 0;
    ASSERT_TRUE(XGetTransientForHint(host, px, &transient));
    EXPECT_EQ(transient, hostTop);
    ASSERT_TRUE(XGetTransientForHint(host, dx, &transient));
    EXPECT_EQ(transient, hostTop);

    const Atom popupMenu = XInternAtom(host, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    const Atom dialogType = XInternAtom(host, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    EXPECT_EQ(longProperty(host, px, "_NET_WM_WINDOW_TYPE", XA_ATOM), std::vector<long>{long(popupMenu)});
    EXPECT_EQ(longProperty(host, dx, "_NET_WM_WINDOW_TYPE", XA_ATOM), std::vector<long>{long(dialogType)});
    // No decorations: flags "decorations given", decorations 0.
    const std::vector<long> motif =
        longProperty(host, dx, "_MOTIF_WM_HINTS", XInternAtom(host, "_MOTIF_WM_HINTS", False));
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[0], 2);
    EXPECT_EQ(motif[2], 0);
    const Atom skip = XInternAtom(host, "_NET_WM_STATE_SKIP_TASKBAR", False);
    EXPECT_EQ(longProperty(host, dx, "_NET_WM_STATE", XA_ATOM), std::vector<long>{long(skip)});
    EXPECT_EQ(textProperty(host, dx, "_NET_WM_NAME", "UTF8_STRING"), "Orlan test \xC3\xA9");
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(host, dx, &protocols, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(host, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    // A popup shown with activation takes the focus.
    system->showWindow(p, false, false);
    system->showWindow(p, true, true);
    ASSERT_TRUE(pumpUntil([&] { return system->focusWindow() == p; }));
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host, &focus, &revert);
    EXPECT_EQ(focus, px);
    EXPECT_EQ(system->activeWindow(), p);

    // The stacking order: the popup and the dialog lie above the host's window and its child.
    std::vector<WindowHandle> below;
    system->windowsBelow(p, below);
    EXPECT_NE(std::find(below.begin(), below.end(), child), below.end());
    system->windowsBelow(child, below);
    EXPECT_EQ(std::find(below.begin(), below.end(), p), below.end());
}

// Where the root's child that holds a window lies in the stacking order, bottom first; -1 when
// it is not found.
int rootStackingIndex(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    int index = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        for (unsigned i = 0; i < count; ++i)
            if (children[i] == window) index = int(i);
    if (children) XFree(children);
    return index;
}

// The host raises its window above the editor's dialogs while another program's window lies above
// the host's: the dialogs go back just above the host's window, in their order, and the other
// program's window stays above them, also when the host's window moves afterwards.
TEST_F(X11Test, TheDialogsGoJustAboveTheHostsWindowWhenItIsRaisedAboveThem) {
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    const Window third =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 120, 90, 300, 200, 0, 0, 0x404040);
    ASSERT_TRUE(mapAndWait(other, third));
    Probe main, first, second;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    const Window dialogs[2] = {
        system->xidOf(make(first, NativeWindowKind::Dialog, {300, 300, 120, 90}, 0, child)),
        system->xidOf(make(second, NativeWindowKind::Dialog, {360, 320, 120, 90}, 0, child))};
    ASSERT_TRUE(
        pumpUntil([&] { return rootStackingIndex(host, dialogs[1]) > rootStackingIndex(host, third); }));
    const auto between = [&] {
        const int hostAt = rootStackingIndex(host, hostTop), thirdAt = rootStackingIndex(host, third);
        return hostAt < rootStackingIndex(host, dialogs[0]) &&
               rootStackingIndex(host, dialogs[0]) < rootStackingIndex(host, dialogs[1]) &&
               rootStackingIndex(host, dialogs[1]) < thirdAt;
    };
    const auto describe = [&] {
        return "the host's window at " + std::to_string(rootStackingIndex(host, hostTop)) +
               ", the dialogs at " + std::to_string(rootStackingIndex(host, dialogs[0])) + " and " +
               std::to_string(rootStackingIndex(host, dialogs[1])) + ", the other window at " +
               std::to_string(rootStackingIndex(host, third));
    };

    // The host raises its window, and the other program its own over it, before the editor pumps.
    XRaiseWindow(host, hostTop);
    XSync(host, False);
    XRaiseWindow(other, third);
    XSync(other, False);
    EXPECT_TRUE(pumpUntil(between)) << describe();
    pumpFor(50);
    EXPECT_TRUE(between()) << describe();

    XMoveWindow(host, hostTop, hostX + 30, hostY + 10);
    XSync(host, False);
    pumpFor(50);
    EXPECT_TRUE(between()) << describe();

    XDestroyWindow(other, third);
    XCloseDisplay(other);
}

// Under a window manager that frames the host's top level, our top levels are transient for the
// host's client window (the one with WM_STATE), not for the frame; they are unmapped while the
// host's top level is, whether or not the editor is closed, and mapped again with it, and a top
// level made meanwhile waits for it too.
TEST_F(X11Test, TopLevelsAreTransientForTheHostsClientWindowAndHideWhileItIsUnmapped) {
    // What a reparenting window manager does: a frame around the host's top level, WM_STATE on it.
    const Window frame = XCreateSimpleWindow(host, DefaultRootWindow(host), hostX, hostY, 420, 330, 0, 0, 0);
    XReparentWindow(host, hostTop, frame, 10, 20);
    const Atom wmState = XInternAtom(host, "WM_STATE", False);
    const long state[2] = {1, None};
    XChangeProperty(host, hostTop, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(host, frame);
    XMapWindow(host, hostTop);
    // The host embeds the editor in a window of its own inside the top level.
    const Window socket = XCreateSimpleWindow(host, hostTop, 5, 5, 200, 150, 0, 0, 0);
    XMapWindow(host, socket);
    XSync(host, False);

    Probe main, popup, dialog, later;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 100, 100}, socket);
    const WindowHandle p = make(popup, NativeWindowKind::Popup, {300, 300, 50, 80}, socket, child);
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, {500, 300, 120, 90}, socket, child);
    XSync(system->display(), False);
    for (const WindowHandle window : {p, d}) {
        Window transient = 0;
        ASSERT_TRUE(XGetTransientForHint(host, system->xidOf(window), &transient));
        EXPECT_EQ(transient, hostTop);
    }
    const auto viewable = [&](WindowHandle window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(host, system->xidOf(window), &attributes) &&
               attributes.map_state == IsViewable;
    };
    ASSERT_TRUE(pumpUntil([&] { return viewable(p) && viewable(d); }));

    // The host hides its top level (the window manager unmaps the frame too).
    XUnmapWindow(host, hostTop);
    XUnmapWindow(host, frame);
    ASSERT_TRUE(pumpUntil([&] { return !viewable(p) && !viewable(d); }));
    EXPECT_FALSE(system->isWindowShown(d));
    EXPECT_TRUE(system->isNativeWindow(d));
    const WindowHandle l = make(later, NativeWindowKind::Dialog, {100, 100, 60, 60}, socket, child);
    pumpFor(50);
    EXPECT_FALSE(viewable(l));

    const int paints = dialog.count(windowMessage::kPaint);
    XMapWindow(host, frame);
    XMapWindow(host, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return viewable(p) && viewable(d) && viewable(l); }));
    EXPECT_TRUE(system->isWindowShown(d));
    // Drawn again when they come back.
    EXPECT_TRUE(pumpUntil([&] { return dialog.count(windowMessage::kPaint) > paints; }));

    // A window hidden by its procedure stays hidden when the host's top level comes back.
    system->showWindow(l, false, false);
    XUnmapWindow(host, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return !viewable(d); }));
    XMapWindow(host, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return viewable(d); }));
    pumpFor(50);
    EXPECT_FALSE(viewable(l));

    for (WindowHandle window : {l, d, p, child}) {
        system->destroyWindow(window);
        made.erase(std::remove(made.begin(), made.end(), window), made.end());
    }
    XDestroyWindow(host, frame);
    hostTop = 0; // gone with the frame
}

// Our top levels move with the host's window: when the window manager moves its frame (which it
// tells the client top level with a synthetic ConfigureNotify) and when the host moves the window
// the editor is in within its top level.
TEST_F(X11Test, TopLevelsMoveWithTheHostsWindowByAsMuch) {
    const Window frame = XCreateSimpleWindow(host, DefaultRootWindow(host), hostX, hostY, 420, 330, 0, 0, 0);
    XReparentWindow(host, hostTop, frame, 10, 20);
    const Atom wmState = XInternAtom(host, "WM_STATE", False);
    const long state[2] = {1, None};
    XChangeProperty(host, hostTop, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(host, frame);
    XMapWindow(host, hostTop);
    const Window socket = XCreateSimpleWindow(host, hostTop, 5, 5, 200, 150, 0, 0, 0);
    XMapWindow(host, socket);
    XSync(host, False);

    Probe main, popup, dialog;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 100, 100}, socket);
    const WindowHandle p = make(popup, NativeWindowKind::Popup, {300, 300, 50, 80}, 0, child);
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, {500, 300, 120, 90}, 0, child);
    const auto rootPosition = [&](WindowHandle window) {
        int x = 0, y = 0;
        Window under = 0;
        XTranslateCoordinates(host, system->xidOf(window), DefaultRootWindow(host), 0, 0, &x, &y, &under);
        return std::pair(x, y);
    };
    using Place = std::pair<int, int>;
    ASSERT_TRUE(
        pumpUntil([&] { return rootPosition(p) == Place(300, 300) && rootPosition(d) == Place(500, 300); }));

    // The window manager moves the frame and tells the client where it is now.
    XMoveWindow(host, frame, hostX + 50, hostY + 40);
    XEvent notify{};
    notify.xconfigure.type = ConfigureNotify;
    notify.xconfigure.send_event = True;
    notify.xconfigure.event = hostTop;
    notify.xconfigure.window = hostTop;
    notify.xconfigure.x = hostX + 50 + 10;
    notify.xconfigure.y = hostY + 40 + 20;
    notify.xconfigure.width = 400;
    notify.xconfigure.height = 300;
    XSendEvent(host, hostTop, False, StructureNotifyMask, &notify);
    EXPECT_TRUE(pumpUntil([&] {
        return rootPosition(p) == Place(350, 340) && rootPosition(d) == Place(550, 340);
    })) << rootPosition(d).first
        << ", " << rootPosition(d).second;

    // The host moves the window the editor is in.
    XMoveWindow(host, socket, 25, 15);
    EXPECT_TRUE(pumpUntil([&] {
        return rootPosition(p) == Place(370, 350) && rootPosition(d) == Place(570, 350);
    })) << rootPosition(d).first
        << ", " << rootPosition(d).second;
    EXPECT_TRUE(system->isWindowShown(d));

    for (WindowHandle window : {d, p, child}) {
        system->destroyWindow(window);
        made.erase(std::remove(made.begin(), made.end(), window), made.end());
    }
    XDestroyWindow(host, frame);
    hostTop = 0; // gone with the frame
}

TEST_F(X11Test, ADialogThatTakesNoFocusTellsTheWindowManagerAndLeavesTheFocusAlone) {
    Probe main, popup, keys;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    // A popup holds the focus, as an open edit box does.
    const WindowHandle p = make(popup, NativeWindowKind::Popup, {300, 300, 50, 80}, 0, child, false);
    system->showWindow(p, true, true);
    ASSERT_TRUE(pumpUntil([&] { return system->focusWindow() == p; }));

    NativeWindowParams params;
    params.className = kProbeClass;
    params.userData = &keys;
    params.kind = NativeWindowKind::Dialog;
    params.owner = child;
    params.bounds = {300, 400, 200, 100};
    params.isNoFocus = true;
    WindowHandle d = 0;
    ASSERT_EQ(system->createWindow(d, params), 0);
    made.push_back(d);
    XSync(system->display(), False);
    XWMHints* hints = XGetWMHints(host, system->xidOf(d));
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input);
    XFree(hints);
    // Even shown with activation it never takes the focus.
    system->showWindow(d, true, true);
    ASSERT_TRUE(pumpUntil([&] { return system->isWindowShown(d); }));
    XSync(system->display(), False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host, &focus, &revert);
    EXPECT_EQ(focus, system->xidOf(p));
    EXPECT_EQ(system->focusWindow(), p);

    // An ordinary dialog states no input hint.
    Probe plain;
    const WindowHandle ordinary = make(plain, NativeWindowKind::Dialog, {10, 10, 50, 50}, 0, child, false);
    XSync(system->display(), False);
    hints = XGetWMHints(host, system->xidOf(ordinary));
    EXPECT_TRUE(!hints || !(hints->flags & InputHint));
    if (hints) XFree(hints);
}

TEST_F(X11Test, TheWindowManagersCloseRequestReachesTheDialogAsTheCloseCommand) {
    Probe dialog;
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, {500, 300, 120, 90});
    XSync(system->display(), False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = system->xidOf(d);
    event.xclient.message_type = XInternAtom(host, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(host, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(host, system->xidOf(d), False, NoEventMask, &event);
    ASSERT_TRUE(pumpUntil([&] { return dialog.count(windowMessage::kSysCommand) > 0; }));
    EXPECT_EQ(dialog.find(windowMessage::kSysCommand)->wParam, windowMessage::kCloseCommand);
    EXPECT_TRUE(system->isNativeWindow(d)); // closing is the procedure's business
}

// Escape closes the top level with the focus at each press. The press that closed one goes up
// where the focus went next, another program's window: the next press is no automatic repeat of
// it, and closes the next window.
TEST_F(X11Test, EscapeClosesTheFocusedTopLevelAtEachPressThoughItsReleaseWentElsewhere) {
    Probe main;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    const KeyCode escape = XKeysymToKeycode(host, XK_Escape);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Probe dialog;
        const WindowHandle d =
            make(dialog, NativeWindowKind::Dialog, {300, 300, 120, 90}, hostTop, child, false);
        system->showWindow(d, true, true);
        ASSERT_TRUE(pumpUntil([&] { return system->focusWindow() == d; }));
        XTestFakeKeyEvent(host, escape, True, CurrentTime);
        EXPECT_TRUE(pumpUntil([&] { return dialog.count(windowMessage::kSysCommand) == 1; }));
        // Its procedure closes it; the host's window takes the focus, and the key goes up there.
        system->destroyWindow(d);
        made.pop_back();
        XSetInputFocus(host, hostTop, RevertToParent, CurrentTime);
        XSync(host, False);
        XTestFakeKeyEvent(host, escape, False, CurrentTime);
        XSync(host, False);
        pumpFor(20);
    }
}

TEST_F(X11Test, TypedKeysReachTheHookWithTheirVirtualKeyAndText) {
    Probe probe;
    const WindowHandle child = make(probe, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0; }));
    struct Seen {
        uintptr_t virtualKey;
        intptr_t keyData;
        std::u16string text;
    };
    static std::vector<Seen> seen;
    seen.clear();
    const uintptr_t hook = system->installKeyboardHook(
        [](int32_t, uintptr_t virtualKey, intptr_t keyData) -> intptr_t {
            char16_t units[8];
            const int count =
                CNativeWindowSystem::current().translateKey(uint32_t(virtualKey), keyData, units);
            seen.push_back(Seen{virtualKey, keyData, std::u16string(units, count > 0 ? size_t(count) : 0)});
            return 1;
        },
        child);
    ASSERT_NE(hook, 0u);
    ASSERT_TRUE(pumpUntil([&] { return system->focusWindow() == child; }));
    auto type = [&](KeySym keysym, bool down) {
        XTestFakeKeyEvent(host, XKeysymToKeycode(host, keysym), down, CurrentTime);
    };
    type(XK_a, true);
    type(XK_a, false);
    type(XK_Shift_L, true);
    type(XK_a, true);
    type(XK_a, false);
    type(XK_Shift_L, false);
    type(XK_Control_L, true);
    type(XK_a, true);
    type(XK_a, false);
    type(XK_Control_L, false);
    type(XK_Delete, true);
    type(XK_Delete, false);
    type(XK_F1, true);
    type(XK_F1, false);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 14; }));
    ASSERT_EQ(seen.size(), 14u);
    const unsigned scan = XKeysymToKeycode(host, XK_a) - 8;
    EXPECT_EQ(seen[0].virtualKey, virtualKey::kLetterA);
    EXPECT_EQ(seen[0].keyData, keyData::make(scan, false, false, false));
    EXPECT_EQ(seen[0].text, u"a");
    EXPECT_EQ(seen[1].keyData, keyData::make(scan, false, false, true));
    EXPECT_EQ(seen[2].virtualKey, virtualKey::kShift);
    EXPECT_EQ(seen[2].text, u"");
    EXPECT_EQ(seen[3].virtualKey, virtualKey::kLetterA);
    EXPECT_EQ(seen[3].text, u"A");
    EXPECT_EQ(seen[6].virtualKey, virtualKey::kControl);
    EXPECT_EQ(seen[7].text, std::u16string(1, char16_t(1))); // Ctrl+A's control character
    EXPECT_EQ(seen[10].virtualKey, virtualKey::kDelete);
    EXPECT_EQ(seen[10].text, u"");
    EXPECT_EQ(seen[12].virtualKey, virtualKey::kF1);
    system->removeKeyboardHook(hook, child);
}

TEST_F(X11Test, AHostThatDestroysItsWindowFirstEndsNothingAndANewChildThereIsRefused) {
    std::vector<std::string> lines;
    static std::vector<std::string>* logged = &lines;
    CNativeWindowSystem::setLogSink([](const char* line) { logged->push_back(line); });
    Probe first, second;
    const WindowHandle a = make(first, NativeWindowKind::Child, {0, 0, 100, 100}, hostTop);
    const WindowHandle b = make(second, NativeWindowKind::Child, {0, 0, 50, 50}, hostTop);
    XSync(system->display(), False);
    XDestroyWindow(host, hostTop);
    const Window gone = hostTop;
    hostTop = 0;
    XSync(host, False);

    // Heard of before ours is destroyed: nothing goes to the server, nothing is reported.
    ASSERT_TRUE(pumpUntil([&] { return !system->isNativeWindow(a); }));
    EXPECT_EQ(system->destroyWindow(a), 0);
    XSync(system->display(), False);
    EXPECT_TRUE(lines.empty());
    // Not heard of yet: the server's error is logged and nothing else happens.
    EXPECT_EQ(system->destroyWindow(b), 0);
    made.clear();
    XSync(system->display(), False);
    EXPECT_FALSE(CWindowRegistry::isWindow(a));
    EXPECT_FALSE(CWindowRegistry::isWindow(b));

    const int windows = CWindowRegistry::windowCount();
    Probe late;
    NativeWindowParams params;
    params.className = kProbeClass;
    params.userData = &late;
    params.kind = NativeWindowKind::Child;
    params.parent = gone;
    params.bounds = {0, 0, 10, 10};
    WindowHandle refused = 0;
    EXPECT_EQ(system->createWindow(refused, params), windowError::kBadWindow);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(CWindowRegistry::windowCount(), windows);
    CNativeWindowSystem::setLogSink(nullptr);
    EXPECT_FALSE(system->isConnectionLost());
}

// For editors made on other threads: each opens and closes a connection of its own (none is kept)
// and makes its clipboard the process's while it exists; the fixture's comes back after.
class EditorsOfTheirOwn {
public:
    EditorsOfTheirOwn() : m_backend(CSystemBackend::install(nullptr)) {
        CSystemBackend::install(m_backend);
        CX11WindowSystem::releaseKeptConnection();
        CX11WindowSystem::setConnectionsKept(false);
    }
    ~EditorsOfTheirOwn() {
        CSystemBackend::install(m_backend);
        CX11WindowSystem::setConnectionsKept(true);
    }
    EditorsOfTheirOwn(const EditorsOfTheirOwn&) = delete;
    EditorsOfTheirOwn& operator=(const EditorsOfTheirOwn&) = delete;

private:
    CSystemBackend* m_backend;
};

// Xlib's error handlers are the process's, run on the thread whose connection failed. The errors
// of another thread's connection (a host's own) reach the handler that was there before ours while
// editors on two more threads open and close their connections, and that handler is the one left
// once they are all closed.
TEST_F(X11Test, AnotherThreadsErrorsMeetEditorsOpeningAndClosingOnOtherThreads) {
    ASSERT_FALSE(system->isDisplayOpen());
    const EditorsOfTheirOwn editorsOfTheirOwn;
    static std::atomic<int> foreignErrors{0};
    foreignErrors = 0;
    const XErrorHandler counting = [](Display*, XErrorEvent*) -> int {
        ++foreignErrors;
        return 0;
    };
    const XErrorHandler before = XSetErrorHandler(counting);

    std::atomic<bool> done{false};
    std::thread failing([&] {
        Display* display = openTestDisplay();
        if (!display) return;
        // A window that does not exist: each request is an error of this connection.
        const Window missing = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(display, missing);
        while (!done) {
            XWindowAttributes attributes;
            XGetWindowAttributes(display, missing, &attributes);
        }
        XCloseDisplay(display);
    });
    std::vector<std::thread> editors;
    for (int i = 0; i < 2; ++i)
        editors.emplace_back([] {
            for (int k = 0; k < 60; ++k) {
                CX11WindowSystem editor;
                EXPECT_TRUE(editor.openDisplay());
            }
        });
    for (std::thread& editor : editors) editor.join();
    done = true;
    failing.join();

    EXPECT_EQ(XSetErrorHandler(before), counting) << "ours is gone with the last connection";
    EXPECT_GT(foreignErrors.load(), 0);
}

// Xlib keeps every input method of the process in one list of its own, with no lock of its own: editors
// on several threads that open and close their connections at the same moment must not meet in it
// (a lost entry leaks, a list grown by two threads at once corrupts the heap). libX11 is not
// instrumented, so the sanitizers would see such a meeting only when it happened to break something;
// the program's own XOpenIM and XCloseIM (X11InputMethodCalls.h) see every call, and make each last
// long enough that calls which nothing keeps apart meet.
TEST_F(X11Test, EditorsOpeningTogetherOnManyThreadsEachOpenAndCloseTheirInputMethod) {
    ASSERT_FALSE(system->isDisplayOpen());
    const EditorsOfTheirOwn editorsOfTheirOwn;
    watchInputMethodCalls();
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> opened{0};
    std::vector<std::thread> editors;
    for (int i = 0; i < kThreads; ++i)
        editors.emplace_back([&] {
            --waiting;
            while (waiting > 0) std::this_thread::yield();
            for (int k = 0; k < kRounds; ++k) {
                CX11WindowSystem editor;
                if (editor.openDisplay()) ++opened;
            }
        });
    for (std::thread& editor : editors) editor.join();
    const InputMethodCalls calls = watchedInputMethodCalls();
    EXPECT_EQ(opened.load(), kThreads * kRounds);
    // Each editor opened its input method through the program's functions and closed what it got.
    EXPECT_EQ(calls.opens, kThreads * kRounds);
    EXPECT_EQ(calls.closes, calls.opened);
    EXPECT_EQ(calls.mostAtOnce, 1) << "input methods opened or closed on several threads at once: "
                                   << calls.overlapping << " of " << calls.opens + calls.closes
                                   << " calls began while another was under way";
}

TEST_F(X11Test, ABrokenConnectionLeavesTheProcessRunningAndTheSystemQuiet) {
    // A display server of this test's own, which it then kills.
    pid_t server = 0;
    const std::string name = startOwnServer(server);
    if (name.empty()) GTEST_SKIP() << "no Xvfb to start";
    const std::string saved = std::getenv("DISPLAY");
    setenv("DISPLAY", name.c_str(), 1);

    {
        CX11WindowSystem broken;
        CNativeWindowSystem::install(&broken);
        ASSERT_TRUE(broken.openDisplay()) << name;
        Probe probe;
        NativeWindowParams params;
        params.className = kProbeClass;
        params.userData = &probe;
        params.bounds = {0, 0, 10, 10};
        WindowHandle window = 0;
        ASSERT_EQ(broken.createWindow(window, params), 0);
        ASSERT_TRUE(broken.systemBackend().setClipboardText("copied before"));
        // The server goes away as it does when it is shut down: our connection breaks.
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        for (int i = 0; i < 3; ++i) {
            broken.processInput();
            broken.setCursorPos(1, 1);
            broken.flush();
        }
        WindowRect rect;
        broken.getWindowRect(window, rect);
        EXPECT_TRUE(broken.isConnectionLost());
        WindowHandle refused = 0;
        EXPECT_EQ(broken.createWindow(refused, params), windowError::kNoDisplay);
        EXPECT_EQ(broken.destroyWindow(window), 0);
        // Nothing is on a clipboard nobody can reach.
        std::string text;
        EXPECT_FALSE(broken.systemBackend().getClipboardText(text));
        EXPECT_FALSE(broken.systemBackend().setClipboardText("copied after"));
        CNativeWindowSystem::install(system.get());
    }
    setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(X11Test, ALaterSystemTakesOverTheConnectionAndTheSpareSegmentsOfTheOneBefore) {
    Probe probe;
    const WindowHandle child = make(probe, NativeWindowKind::Child, {0, 0, 64, 48}, hostTop);
    std::unique_ptr<CSurface> surface = pattern(*system, 64, 48);
    ASSERT_EQ(surface->storage(), CSurface::Storage::SharedMemory);
    Display* first = system->display();
    surface.reset();
    EXPECT_EQ(system->spareSegmentCount(), 1) << "a released surface's segment stays attached";
    system->destroyWindow(child);
    made.clear();
    CNativeWindowSystem::install(previous);
    system.reset();
    EXPECT_TRUE(CX11WindowSystem::isConnectionKept());

    system = std::make_unique<CX11WindowSystem>();
    previous = CNativeWindowSystem::install(system.get());
    Probe again;
    const WindowHandle later = make(again, NativeWindowKind::Child, {10, 20, 60, 40}, hostTop);
    EXPECT_EQ(system->display(), first);
    EXPECT_FALSE(CX11WindowSystem::isConnectionKept());
    // A surface far smaller than the spare does not take it; one of nearly its size does.
    std::unique_ptr<CSurface> small = pattern(*system, 8, 8);
    EXPECT_EQ(system->spareSegmentCount(), 1);
    surface = pattern(*system, 60, 40);
    EXPECT_EQ(surface->storage(), CSurface::Storage::SharedMemory);
    EXPECT_EQ(system->spareSegmentCount(), 0);
    again.paintWith = surface.get();
    ASSERT_TRUE(pumpUntil([&] { return again.paints > 0; }));
    pumpFor(50);
    XSync(system->display(), False);
    XImage* shown = XGetImage(host, system->xidOf(later), 0, 0, 60, 40, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            wrong += (XGetPixel(shown, x, y) & 0xFFFFFF) !=
                     ((unsigned long)(x * 4) << 16 | (unsigned long)(y * 4) << 8 | 0x5A);
    XDestroyImage(shown);
    EXPECT_EQ(wrong, 0) << "the reused segment shows the new surface's pixels";

    // Not kept when asked so, and released on request.
    again.paintWith = nullptr;
    surface.reset();
    small.reset();
    system->destroyWindow(later);
    made.clear();
    CNativeWindowSystem::install(previous);
    CX11WindowSystem::setConnectionsKept(false);
    system.reset();
    CX11WindowSystem::setConnectionsKept(true);
    EXPECT_FALSE(CX11WindowSystem::isConnectionKept());
    system = std::make_unique<CX11WindowSystem>();
    previous = CNativeWindowSystem::install(system.get());
    ASSERT_TRUE(system->openDisplay());
    CNativeWindowSystem::install(previous);
    system.reset();
    EXPECT_TRUE(CX11WindowSystem::isConnectionKept());
    CX11WindowSystem::releaseKeptConnection();
    EXPECT_FALSE(CX11WindowSystem::isConnectionKept());
    system = std::make_unique<CX11WindowSystem>();
    previous = CNativeWindowSystem::install(system.get());
}

TEST_F(X11Test, AKeptConnectionWhoseServerWentAwayIsClosedAndReplaced) {
    pid_t server = 0;
    const std::string name = startOwnServer(server);
    if (name.empty()) GTEST_SKIP() << "no Xvfb to start";
    const std::string saved = std::getenv("DISPLAY");
    setenv("DISPLAY", name.c_str(), 1);
    CNativeWindowSystem::install(previous);
    {
        CX11WindowSystem first;
        ASSERT_TRUE(first.openDisplay()) << name;
    }
    EXPECT_TRUE(CX11WindowSystem::isConnectionKept());
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    {
        // The kept connection is found broken and closed; no server answers a new one.
        CX11WindowSystem second;
        EXPECT_FALSE(second.openDisplay());
        EXPECT_FALSE(CX11WindowSystem::isConnectionKept());
    }
    // Back on the test's display: a fresh connection.
    setenv("DISPLAY", saved.c_str(), 1);
    {
        CX11WindowSystem third;
        EXPECT_TRUE(third.openDisplay());
        EXPECT_FALSE(third.isConnectionLost());
    }
    CNativeWindowSystem::install(system.get());
}
