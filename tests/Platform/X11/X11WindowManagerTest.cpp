// The editor's top levels under a window manager (openbox, as desktops run it): they appear and
// follow a host's window that the host embeds in its plug-in window only after the editor opened,
// hide while the host hides or minimises that window and come back above it, at their place; a
// dialog the user moved with the window manager keeps that place beside the host's window; the
// dialogs stay above the host's top level when the host raises it; a minimise and restore of the
// host's window, which openbox animates, is no move of the user's, and the dialogs come back only
// once the host's window is back; a window opens where the editor places it, also while the
// pointer moves over the editor and the renderers read their windows' origins as openbox frames
// the new one.
#include "X11TestSupport.h"
#include "X11WindowLayerTestSupport.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tml::x11windowmanagertest {

using namespace tml::x11test;

// Where the window's top level (openbox's frame around it) lies in the root's stacking order,
// bottom first; -1 when it is not found.
int stackingIndex(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    Window top = window;
    for (;;) {
        Window parentRoot = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, top, &parentRoot, &parent, &children, &count)) return -1;
        if (children) XFree(children);
        if (parent == root) break;
        top = parent;
    }
    Window parentRoot = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    int index = -1;
    if (XQueryTree(display, root, &parentRoot, &parent, &children, &count))
        for (unsigned i = 0; i < count; ++i)
            if (children[i] == top) index = int(i);
    if (children) XFree(children);
    return index;
}

// A host's top level that asks to be placed where it is made.
Window makePlacedTopLevel(Display* display, int x, int y, unsigned width, unsigned height) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0x404040);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);
    return window;
}

// The suite's cases share one openbox, started for the first of them and ended after the last; each
// case destroys the windows it made, so none sees another's.
class X11ManagedTest : public X11Test {
protected:
    static void TearDownTestSuite() { manager.stop(); }
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: the X11 cases run under xvfb-run (tools/test)";
        TML_START_WINDOW_MANAGER(manager);
        X11Test::SetUp();
    }
    // The host moves its top level by dx, dy from where its client window is (openbox takes the
    // place asked for as its frame's); how far the client window moved on the screen, (0, 0) when
    // it did not move within the wait.
    Place moveHost(Window top, int dx, int dy) {
        const Place before = rootPlace(host, top);
        XMoveWindow(host, top, before.first + dx, before.second + dy);
        XFlush(host);
        if (!pumpUntil([&] { return rootPlace(host, top) != before; })) return Place(0, 0);
        const Place after = rootPlace(host, top);
        return Place(after.first - before.first, after.second - before.second);
    }
    inline static WindowManager manager;
};

// Ardour and Qtractor open the editor in a top level of their own, embed it in their plug-in window
// afterwards and show that window then. The editor's windows appear there, stay transient for the
// plug-in window, hide while the host withdraws it (openbox lets it go and drops its frame) and
// come back above it when it is shown again; minimised and restored (openbox animates its frame
// down and back), they hide meanwhile and come back where they were.
TEST_F(X11ManagedTest, TopLevelsFollowAHostWindowEmbeddedAfterTheEditorOpened) {
    const int screen = DefaultScreen(host);
    const Window top = makePlacedTopLevel(host, 200, 150, 500, 400);
    const Window socket = XCreateSimpleWindow(host, top, 0, 40, 500, 360, 0, 0, 0x202020);
    XMapWindow(host, socket);
    const Window plug = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 400, 300, 0, 0, 0);
    XSync(host, False);
    Probe main, dialog, popup;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 400, 300}, plug);
    pumpFor(20);
    XReparentWindow(host, plug, socket, 0, 0);
    XMapWindow(host, plug);
    XSync(host, False);
    pumpFor(20);
    ASSERT_TRUE(mapAndWait(host, top));
    ASSERT_TRUE(pumpUntil([&] { return viewable(host, plug); }));

    const Window d = system->xidOf(make(dialog, NativeWindowKind::Dialog, {300, 300, 120, 90}, plug, child));
    const Window p = system->xidOf(make(popup, NativeWindowKind::Popup, {450, 300, 60, 80}, plug, child));
    ASSERT_TRUE(pumpUntil([&] { return viewable(host, d) && viewable(host, p); }))
        << "the editor's windows appear in the embedded window";
    Window transient = 0;
    ASSERT_TRUE(XGetTransientForHint(host, d, &transient));
    EXPECT_EQ(transient, top);
    EXPECT_EQ(rootPlace(host, d), Place(300, 300));

    XWithdrawWindow(host, top, screen);
    EXPECT_TRUE(pumpUntil([&] { return !viewable(host, d) && !viewable(host, p); }))
        << "hidden with the plug-in window";
    ASSERT_TRUE(mapAndWait(host, top));
    EXPECT_TRUE(pumpUntil([&] { return viewable(host, top) && viewable(host, d) && viewable(host, p); }))
        << "back with the plug-in window";
    EXPECT_TRUE(pumpUntil([&] { return stackingIndex(host, d) > stackingIndex(host, top); }))
        << "above the plug-in window";

    XIconifyWindow(host, top, screen);
    EXPECT_TRUE(pumpUntil([&] { return !viewable(host, top) && !viewable(host, d) && !viewable(host, p); }))
        << "hidden while the plug-in window is minimised";
    ASSERT_TRUE(mapAndWait(host, top));
    EXPECT_TRUE(pumpUntil([&] {
        return viewable(host, d) && viewable(host, p) && rootPlace(host, d) == Place(300, 300) &&
               rootPlace(host, p) == Place(450, 300);
    })) << "back where they were, at "
        << rootPlace(host, d).first << ", " << rootPlace(host, d).second;

    for (auto it = made.rbegin(); it != made.rend(); ++it) system->destroyWindow(*it);
    made.clear();
    XDestroyWindow(host, top);
}

// A window manager's move of a top level, as a pager or a keyboard move asks for it
// (_NET_MOVERESIZE_WINDOW): openbox moves the frame and reports the new place.
void moveByWindowManager(Display* display, Window window, int x, int y) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    // Gravity: the window's own; x and y given; the request comes from a pager.
    event.xclient.data.l[0] = (1 << 8) | (1 << 9) | (2 << 12);
    event.xclient.data.l[1] = x;
    event.xclient.data.l[2] = y;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

// The host raises or activates its top level, as hosts do when the user asks for the plug-in's
// window again.
void activate(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

// A dialog the user moved with the window manager keeps that place beside the host's window: the
// host's window moves and the dialog moves by as much from there, and after the host's window is
// minimised and restored it comes back there.
TEST_F(X11ManagedTest, ADialogTheUserMovedKeepsItsPlaceWhenTheHostsWindowMovesAndComesBack) {
    const int screen = DefaultScreen(host);
    const Window top = makePlacedTopLevel(host, 200, 150, 500, 400);
    ASSERT_TRUE(mapAndWait(host, top));
    Probe main, dialog;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 400, 300}, top);
    const WindowHandle handle = make(dialog, NativeWindowKind::Dialog, {300, 300, 120, 90}, top, child);
    const Window d = system->xidOf(handle);
    ASSERT_TRUE(pumpUntil([&] { return viewable(host, d) && rootPlace(host, d) == Place(300, 300); }));

    moveByWindowManager(host, d, 600, 500);
    ASSERT_TRUE(pumpUntil([&] {
        WindowRect rect;
        return system->getWindowRect(handle, rect) && rect.x == 600 && rect.y == 500;
    })) << "moved by the window manager, at "
        << rootPlace(host, d).first << ", " << rootPlace(host, d).second;
    EXPECT_EQ(rootPlace(host, d), Place(600, 500));
    // Its procedure heard of the move.
    const Message* moved = dialog.find(windowMessage::kMove);
    EXPECT_NE(moved, nullptr);
    if (moved) {
        EXPECT_EQ(Place(pointParamX(moved->lParam), pointParamY(moved->lParam)), Place(600, 500));
    }

    // The host moves its top level (openbox moves the frame there, the client inside it).
    const Place shift = moveHost(top, 50, 20);
    ASSERT_NE(shift, Place(0, 0));
    const Place kept(600 + shift.first, 500 + shift.second);
    EXPECT_TRUE(pumpUntil([&] { return rootPlace(host, d) == kept; }))
        << "after the host's move by " << shift.first << ", " << shift.second << ", at "
        << rootPlace(host, d).first << ", " << rootPlace(host, d).second;

    XIconifyWindow(host, top, screen);
    EXPECT_TRUE(pumpUntil([&] { return !viewable(host, top) && !viewable(host, d); }));
    ASSERT_TRUE(mapAndWait(host, top));
    EXPECT_TRUE(pumpUntil([&] { return viewable(host, d) && rootPlace(host, d) == kept; }))
        << "back with the host's window at " << rootPlace(host, d).first << ", " << rootPlace(host, d).second;

    for (auto it = made.rbegin(); it != made.rend(); ++it) system->destroyWindow(*it);
    made.clear();
    XDestroyWindow(host, top);
}

// Whenever the host raises or activates its top level the editor's dialogs stay above it: a plain
// raise, an activation, and a raise after the host unmapped and mapped its window at once (the
// window manager frames it anew on top, and our editor never sees it hidden).
TEST_F(X11ManagedTest, TheDialogsStayAboveTheHostsTopLevelWhenTheHostRaisesIt) {
    const Window top = makePlacedTopLevel(host, 200, 150, 500, 400);
    ASSERT_TRUE(mapAndWait(host, top));
    Probe main, probes[3];
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 400, 300}, top);
    std::vector<Window> dialogs;
    for (int i = 0; i < 3; ++i)
        dialogs.push_back(system->xidOf(
            make(probes[i], NativeWindowKind::Dialog, {300 + 60 * i, 300, 120, 90}, top, child)));
    const auto allAbove = [&] {
        for (Window d : dialogs)
            if (!viewable(host, d) || stackingIndex(host, d) <= stackingIndex(host, top)) return false;
        return true;
    };
    ASSERT_TRUE(pumpUntil(allAbove));

    struct Case {
        const char* what;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"raise", [&] { XRaiseWindow(host, top); }},
        {"activation", [&] { activate(host, top); }},
        {"unmapped and mapped at once, then raised",
         [&] {
             XUnmapWindow(host, top);
             XMapWindow(host, top);
             XSync(host, False);
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             XRaiseWindow(host, top);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.raise();
        XSync(host, False);
        // The host's raise lands, then ours: give the window manager time for both.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(pumpUntil(allAbove))
            << "the host's top level at " << stackingIndex(host, top) << ", the dialogs at "
            << stackingIndex(host, dialogs[0]) << ", " << stackingIndex(host, dialogs[1]) << ", "
            << stackingIndex(host, dialogs[2]);
        pumpFor(100);
        EXPECT_TRUE(allAbove());
    }

    for (auto it = made.rbegin(); it != made.rend(); ++it) system->destroyWindow(*it);
    made.clear();
    XDestroyWindow(host, top);
}

// openbox minimises the host's dialogs with its window and animates the window's frame down and
// back, folded to its title bar. None of that is the user's move: the dialog hears of no move but
// those with the host's window, comes back only once the host's window is back, never shown
// elsewhere meanwhile, and keeps its place beside it, as the host's move after each restore shows.
TEST_F(X11ManagedTest, AMinimiseAndRestoreOfTheHostsWindowIsNoMoveOfTheUsers) {
    const int screen = DefaultScreen(host);
    const Window top = makePlacedTopLevel(host, 200, 150, 500, 400);
    ASSERT_TRUE(mapAndWait(host, top));
    Probe main, dialog;
    const WindowHandle child = make(main, NativeWindowKind::Child, {0, 0, 400, 300}, top);
    const Window d = system->xidOf(make(dialog, NativeWindowKind::Dialog, {300, 300, 120, 90}, top, child));
    ASSERT_TRUE(pumpUntil([&] { return viewable(host, d) && rootPlace(host, d) == Place(300, 300); }));

    Place kept(300, 300);
    std::vector<Place> followed;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Place hostPlace = rootPlace(host, top);
        XIconifyWindow(host, top, screen);
        XFlush(host);
        ASSERT_TRUE(pumpUntil([&] { return !viewable(host, d); })) << "hidden with the host's window";
        pumpFor(300); // the frame's way down
        XMapWindow(host, top);
        XFlush(host);
        // Sampled while openbox brings the frame back, until the host's window is at its place
        // again: whenever the dialog is shown, it is at its place.
        std::vector<Place> elsewhere;
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
        bool back = false;
        while (!back && std::chrono::steady_clock::now() < end) {
            XSync(host, False);
            pump();
            if (viewable(host, d)) {
                const Place at = rootPlace(host, d);
                if (at != kept) elsewhere.push_back(at);
                back = at == kept && viewable(host, top) && rootPlace(host, top) == hostPlace;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(back) << "the host's window at " << rootPlace(host, top).first << ", "
                          << rootPlace(host, top).second << ", the dialog at " << rootPlace(host, d).first
                          << ", " << rootPlace(host, d).second;
        EXPECT_TRUE(elsewhere.empty())
            << "shown at " << elsewhere.front().first << ", " << elsewhere.front().second;
        pumpFor(100);
        const Place moved = moveHost(top, 30, 10);
        ASSERT_NE(moved, Place(0, 0));
        kept = Place(kept.first + moved.first, kept.second + moved.second);
        followed.push_back(kept);
        EXPECT_TRUE(pumpUntil([&] { return rootPlace(host, d) == kept; }))
            << "at " << rootPlace(host, d).first << ", " << rootPlace(host, d).second;
    }
    // The dialog's procedure heard of its moves with the host's window, and of nothing else.
    std::vector<Place> moves;
    for (const Message& m : dialog.messages)
        if (m.message == windowMessage::kMove)
            moves.emplace_back(pointParamX(m.lParam), pointParamY(m.lParam));
    EXPECT_EQ(moves, followed);

    for (auto it = made.rbegin(); it != made.rend(); ++it) system->destroyWindow(*it);
    made.clear();
    XDestroyWindow(host, top);
}

using namespace tml::x11windowlayertest;

// Its cases share one openbox, as X11ManagedTest's do.
class X11ManagedWindowLayerTest : public X11WindowLayerTest {
protected:
    static void TearDownTestSuite() { manager.stop(); }
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: the X11 cases run under xvfb-run (tools/test)";
        TML_START_WINDOW_MANAGER(manager);
        X11WindowLayerTest::SetUp();
    }
    inline static WindowManager manager;
};

// openbox frames a new top level at the screen's top left corner and moves the frame into place
// afterwards. Every pointer move over the editor reads the origin of each of its windows, and a
// read in between put the window in that corner. Opened over and over while the pointer moves, a
// dialog is where it was placed every time, on the screen and for its renderer.
TEST_F(X11ManagedWindowLayerTest, ADialogOpensWhereItIsPlacedWhileThePointerMovesOverTheEditor) {
    CView* main = openWindow(ui, "input-main", "main", {{"width", "300"}, {"height", "200"}});
    ASSERT_NE(main, nullptr);
    auto* mainRenderer = find<CWindowRenderer>(main, "window-renderer");
    ASSERT_TRUE(mainRenderer && mainRenderer->isWindowCreated());
    ASSERT_TRUE(pumpUntil([&] { return viewable(hostDisplay, x11->xidOf(mainRenderer->nativeWindow())); }));
    const Place over = rootPlace(hostDisplay, x11->xidOf(mainRenderer->nativeWindow()));
    const int screen = DefaultScreen(hostDisplay);

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "dialog" + std::to_string(round);
        CView* dialog =
            openWindow(main, "input-dialog", name.c_str(),
                       {{"width", "120"}, {"height", "80"}, {"window-x", "640"}, {"window-y", "420"}});
        ASSERT_NE(dialog, nullptr);
        auto* renderer = find<CWindowRenderer>(dialog, "window-renderer");
        ASSERT_TRUE(renderer && renderer->isWindowCreated());
        const Window xid = x11->xidOf(renderer->nativeWindow());
        // The pointer moves over the editor while openbox frames the dialog, and a while after.
        int settled = 0;
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
        for (int step = 0; settled < 30 && std::chrono::steady_clock::now() < end; ++step) {
            XTestFakeMotionEvent(hostDisplay, screen, over.first + 20 + step % 40, over.second + 20,
                                 CurrentTime);
            XSync(hostDisplay, False);
            pumpX11();
            if (viewable(hostDisplay, xid)) ++settled;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(viewable(hostDisplay, xid));
        EXPECT_EQ(rootPlace(hostDisplay, xid), Place(640, 420));
        EXPECT_EQ(renderer->actualX(), 640.0);
        EXPECT_EQ(renderer->actualY(), 420.0);
        CObject::destroyTree(dialog);
    }
}

} // namespace tml::x11windowmanagertest
