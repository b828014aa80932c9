// The native window system's common part on the headless backend: window records and rectangles,
// update regions and paints, surfaces and blits, pointer messages with their flags, double clicks,
// leave notifications, capture, focus and activation, the cursor, keys, the PNG capture and the
// injected faults.
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CSurface.h"
#include "Platform/CWindowRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <png.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tml;

namespace {

struct Message {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Message& m) {
    char text[96];
    std::snprintf(text, sizeof(text), "{0x%04x, 0x%lx, 0x%lx}", unsigned(m.message), (unsigned long)m.wParam,
                  (unsigned long)m.lParam);
    return out << text;
}

// The user data of a test window: what its procedure received, and what it paints.
struct Probe {
    std::vector<Message> messages;
    CSurface* paintWith = nullptr;
    int32_t paintX = 0;
    int32_t paintY = 0;
    WindowRect paintedClip;
    std::function<void(WindowHandle, uint32_t)> also;
};

intptr_t probeProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* probe = static_cast<Probe*>(CWindowRegistry::userData(window));
    if (!probe) return 0;
    probe->messages.push_back(Message{message, wParam, lParam});
    if (message == windowMessage::kPaint) {
        CNativeWindowSystem& system = CNativeWindowSystem::current();
        CPaintTarget target;
        if (system.beginPaint(window, target)) {
            probe->paintedClip = target.clip;
            if (probe->paintWith) probe->paintWith->blitTo(target, probe->paintX, probe->paintY);
            system.endPaint(window, target);
        }
    }
    if (probe->also) probe->also(window, message);
    return 0;
}

constexpr const char* kClicks = "Headless Test Clicks";
constexpr const char* kPlain = "Headless Test Plain";

// Each test has a headless loop at 1000 ms on its thread, a headless system installed and two
// classes: one with double clicks, repaints on resizing and the arrow, one with neither.
class HeadlessWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = CNativeWindowSystem::install(&system);
        ASSERT_EQ(system.registerClass(kClicks, &probeProc,
                                       classStyle::kDoubleClicks | classStyle::kHorizontalRedraw |
                                           classStyle::kVerticalRedraw,
                                       WindowCursor::Arrow),
                  0);
        ASSERT_EQ(system.registerClass(kPlain, &probeProc, 0, WindowCursor::Inherit), 0);
    }
    void TearDown() override {
        for (WindowHandle window : made) system.destroyWindow(window);
        CNativeWindowSystem::install(previous);
        EXPECT_EQ(CWindowRegistry::unregisterClass(kClicks), 0);
        EXPECT_EQ(CWindowRegistry::unregisterClass(kPlain), 0);
    }

    void pump() {
        system.processInput();
        loop.pump();
        system.sendPaints();
    }

    WindowHandle make(Probe& probe, NativeWindowKind kind, NativeParentId parent, WindowRect bounds,
                      const char* className = kClicks, bool show = true, WindowHandle owner = 0) {
        NativeWindowParams params;
        params.className = className;
        params.userData = &probe;
        params.kind = kind;
        params.parent = parent;
        params.owner = owner;
        params.bounds = bounds;
        params.title = "Probe";
        params.style = 0x44000000;
        params.exStyle = 0x80;
        WindowHandle window = 0;
        EXPECT_EQ(system.createWindow(window, params), 0);
        if (!window) return 0;
        made.push_back(window);
        if (show) system.showWindow(window, true, false);
        return window;
    }

    // The messages of one number the probe received, then forgets all it received.
    static std::vector<Message> take(Probe& probe, uint32_t only = 0) {
        std::vector<Message> out;
        for (const Message& m : probe.messages)
            if (!only || m.message == only) out.push_back(m);
        probe.messages.clear();
        return out;
    }

    CHeadlessMessageLoop loop{1000};
    CHeadlessWindowSystem system;
    CNativeWindowSystem* previous = nullptr;
    std::vector<WindowHandle> made;
};

// A surface of the size with pixel (x, y) = 0x00RRGGBB of (x + 1, y + 1, 0xA0).
CSurface* patternSurface(CNativeWindowSystem& system, int32_t width, int32_t height) {
    CSurface* surface = nullptr;
    EXPECT_EQ(system.createSurface(surface), 0);
    EXPECT_EQ(surface->allocate(width, height), 0);
    EXPECT_EQ(surface->attachImage(), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = surface->pixels() + y * surface->stride() + x * 4;
            p[0] = 0xA0;
            p[1] = uint8_t(y + 1);
            p[2] = uint8_t(x + 1);
            p[3] = 0;
        }
    return surface;
}

bool isPress(uint32_t message) {
    return message == windowMessage::kLButtonDown || message == windowMessage::kLButtonDoubleClick ||
           message == windowMessage::kRButtonDown || message == windowMessage::kRButtonDoubleClick;
}

uint32_t patternPixel(int32_t x, int32_t y) {
    return (uint32_t(x + 1) << 16) | (uint32_t(y + 1) << 8) | 0xA0;
}

} // namespace

TEST_F(HeadlessWindowSystemTest, ChildrenStandInTheirHostTopLevelsOnTheScreenAndAVanishedHostTakesNone) {
    const NativeParentId host = system.createHostWindow(800, 600, 100, 50);
    Probe child, dialog;
    const WindowHandle c = make(child, NativeWindowKind::Child, host, {10, 20, 300, 200});
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, 0, {400, 300, 200, 100}, kPlain);

    WindowRect rect;
    ASSERT_TRUE(system.getWindowRect(c, rect));
    EXPECT_EQ(rect, (WindowRect{110, 70, 300, 200}));
    ASSERT_TRUE(system.getWindowRect(d, rect));
    EXPECT_EQ(rect, (WindowRect{400, 300, 200, 100}));
    system.setWindowBounds(c, {5, 5, 310, 210}, true, true);
    ASSERT_TRUE(system.getWindowRect(c, rect));
    EXPECT_EQ(rect, (WindowRect{105, 55, 310, 210}));
    system.setWindowBounds(c, {0, 0, 320, 220}, false, true);
    ASSERT_TRUE(system.getWindowRect(c, rect));
    EXPECT_EQ(rect, (WindowRect{105, 55, 320, 220}));
    int32_t width = 0, height = 0;
    ASSERT_TRUE(system.getClientSize(c, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(system.frame(c)->width, 320);

    CHeadlessWindowSystem::WindowInfo info;
    ASSERT_TRUE(system.windowInfo(c, info));
    EXPECT_EQ(info.kind, NativeWindowKind::Child);
    EXPECT_EQ(info.parent, host);
    EXPECT_EQ(info.title, "Probe");
    EXPECT_EQ(info.style, 0x44000000u);
    EXPECT_EQ(info.exStyle, 0x80u);
    EXPECT_EQ(info.cursor, WindowCursor::Arrow);
    ASSERT_TRUE(system.windowInfo(d, info));
    EXPECT_EQ(info.cursor, WindowCursor::Inherit);

    system.getScreenRect(rect);
    EXPECT_EQ(rect, (WindowRect{0, 0, 1920, 1080}));
    system.getWorkArea(rect);
    EXPECT_EQ(rect, (WindowRect{0, 0, 1920, 1080}));
    system.setWorkArea({0, 30, 1920, 1050});
    system.getWorkArea(rect);
    EXPECT_EQ(rect, (WindowRect{0, 30, 1920, 1050}));

    // The host destroys its window: ours inside it is gone on screen, the registry's stays ours
    // to destroy, and a new child in the vanished host is refused with no window left.
    const int windows = CWindowRegistry::windowCount();
    system.destroyHostWindow(host);
    EXPECT_FALSE(system.isNativeWindow(c));
    EXPECT_FALSE(system.getWindowRect(c, rect));
    EXPECT_TRUE(CWindowRegistry::isWindow(c));
    Probe late;
    NativeWindowParams params;
    params.className = kClicks;
    params.userData = &late;
    params.kind = NativeWindowKind::Child;
    params.parent = host;
    params.bounds = {0, 0, 10, 10};
    WindowHandle refused = 1;
    EXPECT_EQ(system.createWindow(refused, params), windowError::kBadWindow);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(CWindowRegistry::windowCount(), windows);
}

TEST_F(HeadlessWindowSystemTest, AnUpdateRegionGivesOnePaintAtTheEndOfThePumpAndBlitsLandInTheFrame) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe probe;
    const WindowHandle w = make(probe, NativeWindowKind::Child, host, {0, 0, 16, 8}, kClicks, false);
    std::unique_ptr<CSurface> surface(patternSurface(system, 4, 3));
    probe.paintWith = surface.get();
    probe.paintX = 2;
    probe.paintY = 1;

    // Hidden: nothing is painted; shown, the whole window once, at the end of the pump.
    system.invalidate(w, nullptr);
    pump();
    EXPECT_TRUE(take(probe).empty());
    system.showWindow(w, true, false);
    // Posted messages of the same pump come first.
    CWindowRegistry::setUserData(w, nullptr);
    ASSERT_EQ(CMessageLoop::post(w, windowMessage::kUser, 0, 0), 0);
    CWindowRegistry::setUserData(w, &probe);
    pump();
    EXPECT_EQ(take(probe, 0).front().message, windowMessage::kUser);
    system.invalidate(w, nullptr);
    pump();
    EXPECT_EQ(take(probe), (std::vector<Message>{{windowMessage::kPaint, 0, 0}}));
    EXPECT_EQ(probe.paintedClip, (WindowRect{0, 0, 16, 8}));
    const CHeadlessWindowSystem::Frame* frame = system.frame(w);
    EXPECT_EQ(frame->pixel(2, 1) & 0xFFFFFF, patternPixel(0, 0));
    EXPECT_EQ(frame->pixel(5, 3) & 0xFFFFFF, patternPixel(3, 2));
    EXPECT_EQ(frame->pixel(1, 1), 0u);
    EXPECT_EQ(frame->pixel(6, 1), 0u);
    pump();
    EXPECT_TRUE(take(probe).empty());

    // Regions add up to their bounding rectangle, cut to the window; a blit changes only that.
    const WindowRect pixel{4, 2, 1, 1};
    system.invalidate(w, &pixel);
    WindowRect update;
    ASSERT_TRUE(system.getUpdateRect(w, update));
    EXPECT_EQ(update, (WindowRect{4, 2, 1, 1}));
    const WindowRect more{14, 6, 10, 10};
    system.invalidate(w, &more);
    ASSERT_TRUE(system.getUpdateRect(w, update));
    EXPECT_EQ(update, (WindowRect{4, 2, 12, 6}));
    std::unique_ptr<CSurface> big(patternSurface(system, 16, 8));
    probe.paintWith = big.get();
    probe.paintX = 0;
    probe.paintY = 0;
    pump();
    EXPECT_EQ(take(probe, windowMessage::kPaint).size(), 1u);
    EXPECT_EQ(probe.paintedClip, (WindowRect{4, 2, 12, 6}));
    EXPECT_EQ(frame->pixel(4, 2) & 0xFFFFFF, patternPixel(4, 2));
    EXPECT_EQ(frame->pixel(2, 1) & 0xFFFFFF, patternPixel(0, 0)); // outside the region: the old blit
    EXPECT_EQ(frame->pixel(15, 7) & 0xFFFFFF, patternPixel(15, 7));
    // Inside the bounding rectangle but in neither damaged rectangle: not copied.
    EXPECT_EQ(frame->pixel(10, 4), 0u);
    EXPECT_EQ(frame->pixel(5, 3) & 0xFFFFFF, patternPixel(3, 2));
    EXPECT_FALSE(system.getUpdateRect(w, update));

    // A resize repaints the whole window of a class that asks for it.
    system.setWindowBounds(w, {0, 0, 20, 8}, false, true);
    ASSERT_TRUE(system.getUpdateRect(w, update));
    EXPECT_EQ(update, (WindowRect{0, 0, 20, 8}));
}

TEST_F(HeadlessWindowSystemTest, TheUpdateRegionKeepsDisjointRectanglesThatCoverEveryDamagedPixel) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe probe;
    const WindowHandle w = make(probe, NativeWindowKind::Child, host, {0, 0, 200, 100}, kClicks, false);
    struct Case {
        const char* what;
        std::vector<WindowRect> added;
        int rects; // kept apart in the paint target (0: the clip alone)
    };
    std::vector<WindowRect> row;
    for (int i = 0; i < CPaintTarget::kMaxRects + 3; ++i) row.push_back({i * 15, 10, 5, 5});
    const Case cases[] = {
        {"one", {{10, 10, 5, 5}}, 0},
        {"apart", {{10, 10, 5, 5}, {100, 50, 8, 8}}, 2},
        {"overlapping ones merge", {{10, 10, 10, 10}, {15, 15, 10, 10}, {100, 50, 8, 8}}, 2},
        {"a merge that reaches a third", {{0, 0, 10, 10}, {30, 0, 10, 10}, {5, 0, 30, 5}}, 0},
        {"inside another", {{10, 10, 50, 50}, {20, 20, 5, 5}, {150, 80, 4, 4}}, 2},
        {"more than the target keeps", row, CPaintTarget::kMaxRects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const WindowRect& rect : c.added) system.invalidate(w, &rect);
        CPaintTarget target;
        ASSERT_TRUE(system.beginPaint(w, target));
        EXPECT_EQ(target.rectCount, c.rects);
        // Every damaged pixel is sent exactly once.
        std::vector<int> sent(200 * 100, 0);
        target.forEachPart(WindowRect{0, 0, 200, 100}, [&](const WindowRect& part) {
            for (int y = part.y; y < part.y + part.height; ++y)
                for (int x = part.x; x < part.x + part.width; ++x) ++sent[size_t(y * 200 + x)];
        });
        int missed = 0, twice = 0;
        for (const WindowRect& rect : c.added)
            for (int y = rect.y; y < rect.y + rect.height; ++y)
                for (int x = rect.x; x < rect.x + rect.width; ++x) missed += sent[size_t(y * 200 + x)] == 0;
        for (int n : sent) twice += n > 1;
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(twice, 0);
        system.endPaint(w, target);
    }
}

TEST_F(HeadlessWindowSystemTest, PointerMessagesCarryClientPositionsTheFlagsAfterTheEventAndTheirButton) {
    const NativeParentId host = system.createHostWindow(800, 600, 100, 100);
    Probe probe;
    const WindowHandle w = make(probe, NativeWindowKind::Child, host, {0, 0, 200, 100}, kPlain);
    pump();
    take(probe);

    const uintptr_t L = mouseKey::kLeft, R = mouseKey::kRight, S = mouseKey::kShift, C = mouseKey::kControl;
    struct Step {
        std::function<void()> inject;
        Message expected;
    };
    const intptr_t at = pointParam(50, 30);
    const std::vector<Step> steps = {
        {[&] { system.movePointer(150, 130); }, {windowMessage::kMouseMove, 0, at}},
        {[&] {
             system.setModifiers(true, true, false);
             system.press(MouseButton::Left);
         },
         {windowMessage::kLButtonDown, L | S | C, at}},
        {[&] { system.press(MouseButton::Right); }, {windowMessage::kRButtonDown, L | R | S | C, at}},
        {[&] { system.release(MouseButton::Left); }, {windowMessage::kLButtonUp, R | S | C, at}},
        {[&] {
             system.setModifiers(false, false, false);
             system.release(MouseButton::Right);
         },
         {windowMessage::kRButtonUp, 0, at}},
        {[&] { system.press(MouseButton::Middle); }, {windowMessage::kMButtonDown, mouseKey::kMiddle, at}},
        {[&] { system.release(MouseButton::Middle); }, {windowMessage::kMButtonUp, 0, at}},
        // The wheel: 120 a notch in the high word, the screen position.
        {[&] { system.wheel(1); }, {windowMessage::kMouseWheel, wordParam(0, 120), pointParam(150, 130)}},
        {[&] { system.wheel(-1); },
         {windowMessage::kMouseWheel, wordParam(0, uint16_t(-120)), pointParam(150, 130)}},
        // The extra buttons: their number in the high word, their flag while held.
        {[&] { system.press(MouseButton::X1); },
         {windowMessage::kXButtonDown, wordParam(mouseKey::kXButton1, xButton::kFirst), at}},
        {[&] { system.release(MouseButton::X1); },
         {windowMessage::kXButtonUp, wordParam(0, xButton::kFirst), at}},
        {[&] { system.press(MouseButton::X2); },
         {windowMessage::kXButtonDown, wordParam(mouseKey::kXButton2, xButton::kSecond), at}},
        {[&] { system.release(MouseButton::X2); },
         {windowMessage::kXButtonUp, wordParam(0, xButton::kSecond), at}},
        // Moves within one pump arrive as one.
        {[&] {
             system.movePointer(160, 140);
             system.movePointer(170, 150);
         },
         {windowMessage::kMouseMove, 0, pointParam(70, 50)}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].inject();
        pump();
        EXPECT_EQ(take(probe), (std::vector<Message>{steps[i].expected})) << "step " << i;
    }
    EXPECT_EQ(int16_t(highWord(wordParam(0, uint16_t(-120)))), -120);

    // Outside every window of ours nothing arrives, until the window holds the capture: then
    // everything goes to it, left of and above it in negative client positions.
    system.movePointer(90, 95);
    system.press(MouseButton::Left);
    pump();
    EXPECT_TRUE(take(probe).empty());
    system.setCapture(w);
    system.movePointer(91, 95);
    system.release(MouseButton::Left);
    pump();
    EXPECT_EQ(take(probe), (std::vector<Message>{{windowMessage::kMouseMove, 0, pointParam(-9, -5)},
                                                 {windowMessage::kLButtonUp, 0, pointParam(-9, -5)}}));
    EXPECT_EQ(pointParamX(pointParam(-9, -5)), -9);
    EXPECT_EQ(pointParamY(pointParam(-9, -5)), -5);
    system.releaseCapture();
    EXPECT_EQ(system.captureWindow(), 0u);
}

TEST_F(HeadlessWindowSystemTest, ASecondPressIsADoubleClickOnlyForTheSameButtonWindowTimeAndPlace) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe clicks, plain, other;
    make(clicks, NativeWindowKind::Child, host, {0, 0, 100, 100}, kClicks);
    make(plain, NativeWindowKind::Child, host, {200, 0, 100, 100}, kPlain);
    make(other, NativeWindowKind::Child, host, {400, 0, 100, 100}, kClicks);
    struct Case {
        const char* name;
        int32_t firstX;
        int32_t secondX;
        uint64_t delayMs;
        MouseButton first;
        MouseButton second;
        uint32_t expected;
    };
    const MouseButton L = MouseButton::Left, R = MouseButton::Right;
    const Case cases[] = {
        {"within 499 ms", 10, 10, 499, L, L, windowMessage::kLButtonDoubleClick},
        {"at 500 ms", 10, 10, 500, L, L, windowMessage::kLButtonDoubleClick},
        {"at 501 ms", 10, 10, 501, L, L, windowMessage::kLButtonDown},
        {"2 px away", 10, 12, 100, L, L, windowMessage::kLButtonDoubleClick},
        {"3 px away", 10, 13, 100, L, L, windowMessage::kLButtonDown},
        {"another button", 10, 10, 100, L, R, windowMessage::kRButtonDown},
        {"the right button twice", 10, 10, 100, R, R, windowMessage::kRButtonDoubleClick},
        {"a class without double clicks", 210, 210, 100, L, L, windowMessage::kLButtonDown},
        {"another window", 95, 405, 100, L, L, windowMessage::kLButtonDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Far apart in time from the case before.
        loop.advance(10000);
        system.movePointer(c.firstX, 50);
        system.press(c.first);
        system.release(c.first);
        pump();
        loop.advance(c.delayMs);
        system.movePointer(c.secondX, 50);
        system.press(c.second);
        system.release(c.second);
        pump();
        std::vector<Message> presses;
        for (Probe* probe : {&clicks, &plain, &other})
            for (const Message& m : take(*probe))
                if (isPress(m.message)) presses.push_back(m);
        ASSERT_EQ(presses.size(), 2u);
        EXPECT_EQ(presses[1].message, c.expected);
    }

    // A third press starts over: it is a press, and a fourth one a double click again.
    std::vector<uint32_t> kinds;
    loop.advance(10000);
    system.movePointer(10, 10);
    for (int i = 0; i < 4; ++i) {
        system.press(MouseButton::Left);
        system.release(MouseButton::Left);
        pump();
        loop.advance(100);
        for (const Message& m : take(clicks))
            if (isPress(m.message)) kinds.push_back(m.message);
    }
    EXPECT_EQ(kinds,
              (std::vector<uint32_t>{windowMessage::kLButtonDown, windowMessage::kLButtonDoubleClick,
                                     windowMessage::kLButtonDown, windowMessage::kLButtonDoubleClick}));
}

TEST_F(HeadlessWindowSystemTest, ALeaveRequestGivesOneLeaveWhenThePointerNextLeaves) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe child, dialog;
    const WindowHandle c = make(child, NativeWindowKind::Child, host, {0, 0, 100, 100});
    make(dialog, NativeWindowKind::Dialog, 0, {50, 0, 100, 100});
    auto leaves = [&] { return take(child, windowMessage::kMouseLeave).size(); };

    system.movePointer(10, 10);
    pump();
    system.trackLeave(c);
    EXPECT_TRUE(system.isLeaveTracked(c));
    system.movePointer(20, 10); // still inside
    pump();
    EXPECT_EQ(leaves(), 0u);
    system.movePointer(60, 10); // into the dialog above it
    pump();
    EXPECT_EQ(leaves(), 1u);
    EXPECT_FALSE(system.isLeaveTracked(c));
    // Without a new request, leaving again tells nothing.
    system.movePointer(10, 10);
    pump();
    system.movePointer(500, 500);
    pump();
    EXPECT_EQ(leaves(), 0u);
    system.movePointer(10, 10);
    pump();
    system.trackLeave(c);
    system.trackLeave(c);
    system.movePointer(500, 500);
    pump();
    EXPECT_EQ(leaves(), 1u);
}

TEST_F(HeadlessWindowSystemTest, FocusMessagesNameTheOtherWindowAndActivationFollowsOurTopLevels) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe child, dialog, popup;
    const WindowHandle c = make(child, NativeWindowKind::Child, host, {0, 0, 100, 100});
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, 0, {200, 0, 100, 100});
    const WindowHandle p = make(popup, NativeWindowKind::Popup, 0, {400, 0, 100, 100}, kClicks, false);
    pump();
    take(child), take(dialog), take(popup);
    const uint32_t kill = windowMessage::kKillFocus, set = windowMessage::kSetFocus;
    const uint32_t activate = windowMessage::kActivate, app = windowMessage::kActivateApp;

    // Into the embedded window: no activation of its own, the application becomes active.
    system.setFocus(c);
    EXPECT_EQ(take(child), (std::vector<Message>{{set, 0, 0}}));
    EXPECT_EQ(take(dialog), (std::vector<Message>{{app, 1, 0}}));
    EXPECT_EQ(take(popup), (std::vector<Message>{{app, 1, 0}}));
    EXPECT_EQ(system.activeWindow(), 0u);

    system.setFocus(d);
    EXPECT_EQ(take(child), (std::vector<Message>{{kill, uintptr_t(d), 0}}));
    EXPECT_EQ(take(dialog), (std::vector<Message>{{set, uintptr_t(c), 0}, {activate, 1, 0}}));
    EXPECT_TRUE(take(popup).empty());

    // Shown with activation, the popup takes the focus.
    system.showWindow(p, true, true);
    CHeadlessWindowSystem::WindowInfo info;
    ASSERT_TRUE(system.windowInfo(p, info));
    EXPECT_TRUE(info.activatedOnShow);
    EXPECT_EQ(take(dialog), (std::vector<Message>{{kill, uintptr_t(p), 0}, {activate, 0, 0}}));
    EXPECT_EQ(take(popup), (std::vector<Message>{{set, uintptr_t(d), 0}, {activate, 1, 0}}));
    EXPECT_EQ(system.focusWindow(), p);
    EXPECT_EQ(system.activeWindow(), p);

    // Another program takes the focus, and gives it back to the popup.
    system.activateApp(false);
    pump();
    take(child);
    EXPECT_EQ(
        take(popup, 0),
        (std::vector<Message>{{kill, 0, 0}, {activate, 0, 0}, {app, 0, 0}, {windowMessage::kPaint, 0, 0}}));
    EXPECT_EQ(take(dialog), (std::vector<Message>{{app, 0, 0}}));
    EXPECT_EQ(system.focusWindow(), 0u);
    system.activateApp(true);
    pump();
    EXPECT_EQ(take(popup), (std::vector<Message>{{set, 0, 0}, {activate, 1, 0}, {app, 1, 0}}));
    EXPECT_EQ(system.focusWindow(), p);
}

TEST_F(HeadlessWindowSystemTest, TheCursorLogRecordsHidingShowingAndWarpsAndAWarpArrivesAsAMove) {
    const NativeParentId host = system.createHostWindow(800, 600, 100, 100);
    Probe probe;
    make(probe, NativeWindowKind::Child, host, {0, 0, 200, 100});
    pump();
    take(probe);
    system.showCursor(false);
    system.showCursor(false);
    EXPECT_FALSE(system.isCursorShown());
    system.setCursorPos(150, 130);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(system.cursorPos(x, y));
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 130);
    system.showCursor(true);
    EXPECT_EQ(system.cursorLog(), (std::vector<std::string>{"hide", "warp 150 130", "show"}));
    pump();
    EXPECT_EQ(take(probe), (std::vector<Message>{{windowMessage::kMouseMove, 0, pointParam(50, 30)}}));
}

TEST_F(HeadlessWindowSystemTest, KeysReachTheHookOfTheFocusWithTheirDataAndTextWhileDelivered) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe probe;
    const WindowHandle w = make(probe, NativeWindowKind::Child, host, {0, 0, 100, 100});
    struct Seen {
        uintptr_t virtualKey;
        intptr_t keyData;
        int count;
        std::u16string text;
        bool ctrl;
    };
    static std::vector<Seen> seen;
    static intptr_t answer = 1;
    seen.clear();
    auto hook = [](int32_t code, uintptr_t virtualKey, intptr_t keyData) -> intptr_t {
        CNativeWindowSystem& system = CNativeWindowSystem::current();
        char16_t units[8] = {};
        const int count = system.translateKey(uint32_t(virtualKey), keyData, units);
        seen.push_back(Seen{virtualKey, keyData, count, std::u16string(units, count > 0 ? size_t(count) : 0),
                            system.queryInputState().ctrl});
        return answer;
    };

    // No hook: a key the host offers is left to it.
    EXPECT_FALSE(system.deliverKey(virtualKey::kLetterA, keyData::make(0, false, false, false), u"a"));
    const uintptr_t handle = system.installKeyboardHook(hook, w);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(system.focusWindow(), w);

    system.key(virtualKey::kLetterA, u"a", true);
    system.key(virtualKey::kLetterA, u"a", true);
    system.key(virtualKey::kLetterA, u"a", false);
    system.key(0xDE, u"", true, true);              // a dead key
    system.key(virtualKey::kDelete, u"\x7f", true); // Delete gives no text
    system.key(0, u"\U0001F600", true);             // a character beyond 16 bits
    pump();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].keyData, intptr_t(1));
    EXPECT_EQ(seen[0].text, u"a");
    EXPECT_EQ(seen[1].keyData, intptr_t(1 | keyData::kRepeated));
    EXPECT_EQ(seen[2].keyData, intptr_t(1 | keyData::kReleased));
    EXPECT_EQ(seen[3].count, -1);
    EXPECT_EQ(seen[4].count, 0);
    EXPECT_EQ(seen[5].count, 2);
    EXPECT_EQ(seen[5].text, u"\U0001F600");

    // The host's keys come with their modifiers, which the input state tells while they last.
    seen.clear();
    InputState ctrl;
    ctrl.ctrl = true;
    EXPECT_TRUE(
        system.deliverKey(virtualKey::kLetterA, keyData::make(0, false, false, false), u"\x01", &ctrl));
    answer = 0;
    EXPECT_FALSE(system.deliverKey(virtualKey::kLetterA, keyData::make(0, false, false, false), u"a"));
    answer = 1;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].ctrl);
    EXPECT_FALSE(seen[1].ctrl);
    EXPECT_FALSE(system.queryInputState().ctrl);
    char16_t units[8];
    EXPECT_EQ(system.translateKey(virtualKey::kLetterA, 1, units), 0); // no key being delivered

    // Removing the hook hands the focus back to the host; keys then reach no hook.
    system.removeKeyboardHook(handle, w);
    EXPECT_FALSE(system.isKeyboardHookInstalled());
    EXPECT_EQ(system.focusWindow(), 0u);
    seen.clear();
    system.setFocus(w);
    system.key(virtualKey::kLetterA, u"a", true);
    pump();
    EXPECT_TRUE(seen.empty());
}

// The top levels opened from the windows in a host's window hide while the host hides it, without
// losing their own shown state, and come back with it; those of another host, and a window its
// procedure hid meanwhile, stay as they are. A top level opened from one of them follows too.
TEST_F(HeadlessWindowSystemTest, TopLevelsOfAHostsWindowHideAndComeBackWithIt) {
    const NativeParentId host = system.createHostWindow(800, 600);
    const NativeParentId other = system.createHostWindow(200, 200, 900, 0);
    Probe inHost, inOther, dialog, confirm, hidden, foreign;
    const WindowHandle child = make(inHost, NativeWindowKind::Child, host, {0, 0, 100, 100});
    const WindowHandle otherChild = make(inOther, NativeWindowKind::Child, other, {0, 0, 100, 100});
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, host, {100, 100, 50, 50});
    const WindowHandle h = make(hidden, NativeWindowKind::Dialog, host, {200, 100, 50, 50});
    const WindowHandle f = make(foreign, NativeWindowKind::Dialog, other, {300, 100, 50, 50});
    NativeWindowParams params;
    params.className = kClicks;
    params.userData = &confirm;
    params.kind = NativeWindowKind::Dialog;
    params.owner = d;
    params.bounds = {120, 120, 40, 40};
    WindowHandle c = 0;
    ASSERT_EQ(system.createWindow(c, params), 0);
    made.push_back(c);
    system.showWindow(c, true, true);
    pump();
    EXPECT_EQ(system.hostOf(c), host);
    EXPECT_EQ(system.hostOf(otherChild), other);
    ASSERT_EQ(system.focusWindow(), c);
    const auto shown = [&](WindowHandle window) {
        CHeadlessWindowSystem::WindowInfo info;
        return system.windowInfo(window, info) && info.shown && system.isWindowShown(window);
    };

    system.showHostWindow(host, false);
    pump();
    for (const WindowHandle window : {d, h, c}) EXPECT_FALSE(shown(window));
    EXPECT_TRUE(shown(f));
    EXPECT_TRUE(shown(child)); // a Child goes with its host's window on the display
    EXPECT_EQ(system.focusWindow(), 0u);
    // Opened, hidden or shown by its procedure while the host's window is hidden.
    system.showWindow(h, false, false);
    Probe later;
    const WindowHandle l = make(later, NativeWindowKind::Dialog, host, {10, 10, 20, 20});
    EXPECT_FALSE(shown(l));
    take(dialog);

    system.showHostWindow(host, true);
    pump();
    for (const WindowHandle window : {d, c, l}) EXPECT_TRUE(shown(window));
    EXPECT_FALSE(shown(h));
    // Painted again.
    EXPECT_EQ(take(dialog, windowMessage::kPaint).size(), 1u);
    // A second report of the same state changes nothing.
    system.showHostWindow(host, true);
    pump();
    EXPECT_TRUE(shown(d));
}

// The top levels opened from a window in the host's window, and those opened from them, move by as
// much as the host's window moves, as far as the work area lets them, and come back to their places
// beside it with it; those of another host's window and those standing alone stay where they are.
TEST_F(HeadlessWindowSystemTest, TopLevelsOfAHostsWindowMoveWithItInsideTheWorkArea) {
    const NativeParentId host = system.createHostWindow(800, 600, 100, 50);
    const NativeParentId other = system.createHostWindow(200, 200, 1000, 0);
    Probe inHost, dialog, popup, confirm, foreign, alone;
    const WindowHandle child = make(inHost, NativeWindowKind::Child, host, {10, 10, 100, 100});
    const auto opened = [&](Probe& probe, NativeWindowKind kind, WindowHandle owner, WindowRect bounds) {
        NativeWindowParams params;
        params.className = kClicks;
        params.userData = &probe;
        params.kind = kind;
        params.owner = owner;
        params.bounds = bounds;
        WindowHandle window = 0;
        EXPECT_EQ(system.createWindow(window, params), 0);
        made.push_back(window);
        system.showWindow(window, true, false);
        return window;
    };
    const WindowHandle d = opened(dialog, NativeWindowKind::Dialog, child, {300, 200, 120, 90});
    const WindowHandle p = opened(popup, NativeWindowKind::Popup, child, {150, 400, 50, 80});
    const WindowHandle c = opened(confirm, NativeWindowKind::Dialog, d, {320, 220, 40, 40});
    const WindowHandle f = make(foreign, NativeWindowKind::Dialog, other, {1000, 300, 50, 50});
    const WindowHandle a = make(alone, NativeWindowKind::Dialog, 0, {600, 600, 50, 50});
    pump();
    const auto at = [&](WindowHandle window) {
        WindowRect rect;
        EXPECT_TRUE(system.getWindowRect(window, rect));
        return std::pair(rect.x, rect.y);
    };
    using Place = std::pair<int32_t, int32_t>;
    struct Step {
        int32_t hostX, hostY;
        Place child, dialog, popup, confirm;
    };
    const Step steps[] = {
        {160, 20, {170, 30}, {360, 170}, {210, 370}, {380, 190}},
        // Past the work area's right edge: a dialog pushed back by it would lie over the host's
        // window, so it goes beside that window where there is room (left of it, nearer than below
        // it); the popup stops at the edge.
        {1000, 20, {1010, 30}, {880, 170}, {1050, 370}, {960, 190}},
        // Back and up past the top: each stays beside the host's window or at the edges it meets
        // until its own place beside the host's window is inside the work area again; then it is
        // there.
        {900, -300, {910, -290}, {780, 0}, {950, 50}, {860, 0}},
        {900, -200, {910, -190}, {780, 0}, {950, 150}, {860, 0}},
        {160, 20, {170, 30}, {360, 170}, {210, 370}, {380, 190}},
    };
    system.setWorkArea({0, 0, 1200, 1000});
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "host at " << step.hostX << ", " << step.hostY);
        const Place before = at(d);
        system.moveHostWindow(host, step.hostX, step.hostY);
        EXPECT_EQ(at(d), before); // reported at the next pump
        pump();
        EXPECT_EQ(at(child), step.child);
        EXPECT_EQ(at(d), step.dialog);
        EXPECT_EQ(at(p), step.popup);
        EXPECT_EQ(at(c), step.confirm);
        EXPECT_EQ(at(f), Place(1000, 300));
        EXPECT_EQ(at(a), Place(600, 600));
        EXPECT_TRUE(system.isWindowShown(d));
    }
}

// Where the editor places a top level: where it is wanted when all of it lies in the work area;
// pushed back by the work area's edge, a dialog goes beside the host's window as the window manager
// frames it (its title bar above it), else beside the editor's own window, else stays where the
// edge holds it; a popup, and a dialog the user drops (insideWorkArea), only move inside.
TEST_F(HeadlessWindowSystemTest,
       ADialogPushedBackByTheWorkAreaOrOpenedFromOneClearOfTheHostsFramedWindowGoesBesideIt) {
    system.setWorkArea({0, 0, 1000, 800});
    // A host's window with a 40-pixel title bar, and one that its frame and tools make nearly as
    // tall as the work area, each with the editor filling it.
    const NativeParentId small = system.createHostWindow(600, 300, 200, 450);
    system.setHostFrameExtents(small, 2, 40, 2, 4);
    const NativeParentId tall = system.createHostWindow(700, 300, 150, 450);
    system.setHostFrameExtents(tall, 50, 200, 50, 4);
    Probe first, second, clear, over;
    const WindowHandle editor = make(first, NativeWindowKind::Child, small, {0, 0, 600, 300});
    make(second, NativeWindowKind::Child, tall, {0, 0, 700, 300});
    // Dialogs of the small host's editor: one the editor put clear of its framed window, above it,
    // and one over the editor.
    const WindowHandle clearOfHost =
        make(clear, NativeWindowKind::Dialog, 0, {300, 100, 300, 200}, kClicks, true, editor);
    const WindowHandle overEditor =
        make(over, NativeWindowKind::Dialog, 0, {300, 500, 300, 200}, kClicks, true, editor);
    struct Case {
        const char* what;
        NativeWindowKind kind;
        NativeParentId host;
        WindowRect wanted;
        WindowRect placed;
        // The window of ours it is opened from.
        WindowHandle owner = 0;
    };
    const Case cases[] = {
        {"fits where wanted, over the editor",
         NativeWindowKind::Dialog,
         small,
         {300, 500, 200, 150},
         {300, 500, 200, 150}},
        {"pushed up onto the title bar: above it",
         NativeWindowKind::Dialog,
         small,
         {300, 700, 200, 150},
         {300, 260, 200, 150}},
        {"a popup stays where the edge holds it",
         NativeWindowKind::Popup,
         small,
         {300, 700, 200, 150},
         {300, 650, 200, 150}},
        {"no room beside the framed window: above the editor",
         NativeWindowKind::Dialog,
         tall,
         {300, 600, 250, 300},
         {300, 150, 250, 300}},
        {"no room at all: where the edge holds it",
         NativeWindowKind::Dialog,
         tall,
         {300, 600, 250, 500},
         {300, 300, 250, 500}},
        {"opened from a dialog clear of the framed window, over its title bar: above it",
         NativeWindowKind::Dialog,
         small,
         {350, 280, 200, 150},
         {350, 260, 200, 150},
         clearOfHost},
        {"opened from a dialog clear of the framed window, clear of it too: where wanted",
         NativeWindowKind::Dialog,
         small,
         {350, 200, 200, 150},
         {350, 200, 200, 150},
         clearOfHost},
        {"opened from a dialog over the editor: where wanted",
         NativeWindowKind::Dialog,
         small,
         {350, 550, 200, 150},
         {350, 550, 200, 150},
         overEditor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowRect placed = system.keptInWorkArea(c.kind, c.host, c.wanted, c.owner);
        EXPECT_EQ(placed, c.placed) << placed.x << ", " << placed.y;
        EXPECT_EQ(system.insideWorkArea(c.wanted),
                  (WindowRect{c.wanted.x, std::min(c.wanted.y, 800 - c.wanted.height), c.wanted.width,
                              c.wanted.height}));
    }
}

// Escape that no hook takes asks the top level with the focus to close, as the window manager's
// close does, when it was opened from another window; a top level standing alone and a key the
// hook takes are left alone.
TEST_F(HeadlessWindowSystemTest, EscapeOnAnOpenedTopLevelAsksItToClose) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe dialog, alone;
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, host, {100, 100, 50, 50});
    const WindowHandle a = make(alone, NativeWindowKind::Dialog, 0, {300, 100, 50, 50});
    const auto closeRequests = [](Probe& probe) {
        int count = 0;
        for (const Message& m : take(probe))
            count += m.message == windowMessage::kSysCommand && m.wParam == windowMessage::kCloseCommand;
        return count;
    };
    system.setFocus(d);
    system.key(virtualKey::kEscape, u"\x1b", true);
    system.key(virtualKey::kEscape, u"\x1b", true); // held: a repeat asks nothing more
    system.key(virtualKey::kEscape, u"\x1b", false);
    pump();
    EXPECT_EQ(closeRequests(dialog), 1);
    system.setFocus(a);
    system.key(virtualKey::kEscape, u"\x1b", true);
    system.key(virtualKey::kEscape, u"\x1b", false);
    pump();
    EXPECT_EQ(closeRequests(alone), 0);
    // With a hook that takes the key, the key is the hook's.
    const uintptr_t hook =
        system.installKeyboardHook([](int32_t, uintptr_t, intptr_t) -> intptr_t { return 1; }, d);
    ASSERT_NE(hook, 0u);
    system.key(virtualKey::kEscape, u"\x1b", true);
    pump();
    EXPECT_EQ(closeRequests(dialog), 0);
    system.removeKeyboardHook(hook, d);
}

TEST_F(HeadlessWindowSystemTest, WindowsBelowFollowTheStackingOrderOfTopLevelsAndHosts) {
    const NativeParentId first = system.createHostWindow(100, 100);
    Probe dialog, child, popup;
    const WindowHandle d = make(dialog, NativeWindowKind::Dialog, 0, {0, 0, 10, 10});
    const NativeParentId second = system.createHostWindow(100, 100);
    const WindowHandle c = make(child, NativeWindowKind::Child, second, {0, 0, 10, 10});
    const WindowHandle p = make(popup, NativeWindowKind::Popup, 0, {0, 0, 10, 10});
    (void)first;
    std::vector<WindowHandle> below;
    system.windowsBelow(p, below);
    EXPECT_EQ(below, (std::vector<WindowHandle>{c, d}));
    system.windowsBelow(c, below);
    EXPECT_EQ(below, (std::vector<WindowHandle>{d}));
    system.raise(d);
    system.windowsBelow(d, below);
    EXPECT_EQ(below, (std::vector<WindowHandle>{p, c}));
    system.windowsBelow(c, below);
    EXPECT_TRUE(below.empty());
    // The pointer finds the window on top.
    system.movePointer(5, 5);
    pump();
    take(child), take(popup);
    EXPECT_EQ(take(dialog, windowMessage::kMouseMove).size(), 1u);
}

TEST_F(HeadlessWindowSystemTest, ACaptureDecodesToTheFrameItWasTakenFrom) {
    const NativeParentId host = system.createHostWindow(800, 600);
    Probe probe;
    const WindowHandle w = make(probe, NativeWindowKind::Child, host, {0, 0, 37, 11});
    std::unique_ptr<CSurface> surface(patternSurface(system, 37, 11));
    probe.paintWith = surface.get();
    pump();
    const std::string path = ::testing::TempDir() + "headless-capture-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(system.capturePng(w, path));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    ASSERT_EQ(image.width, 37u);
    ASSERT_EQ(image.height, 11u);
    const CHeadlessWindowSystem::Frame* frame = system.frame(w);
    int mismatches = 0;
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            const uint8_t* p = rgb.data() + (y * 37 + x) * 3;
            const uint32_t decoded = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            if (decoded != (frame->pixel(x, y) & 0xFFFFFF)) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    std::remove(path.c_str());
    EXPECT_FALSE(system.capturePng(0, path));
}

TEST_F(HeadlessWindowSystemTest, AnInjectedFaultFailsOneCallOfItsStep) {
    Probe probe;
    NativeWindowParams params;
    params.className = kPlain;
    params.userData = &probe;
    params.bounds = {0, 0, 10, 10};
    const int windows = CWindowRegistry::windowCount();
    system.injectFault(CHeadlessWindowSystem::Fault::CreateWindow, 1400);
    WindowHandle window = 0;
    EXPECT_EQ(system.createWindow(window, params), 1400);
    EXPECT_EQ(CWindowRegistry::windowCount(), windows);
    EXPECT_EQ(system.createWindow(window, params), 0);
    made.push_back(window);

    system.injectFault(CHeadlessWindowSystem::Fault::Allocate, windowError::kOutOfMemory, 1);
    CSurface* surface = nullptr;
    ASSERT_EQ(system.createSurface(surface), 0);
    EXPECT_EQ(surface->allocate(8, 8), 0);
    EXPECT_EQ(surface->allocate(8, 8), windowError::kOutOfMemory);
    EXPECT_EQ(surface->pixels(), nullptr);
    EXPECT_EQ(surface->width(), 0);
    // Sizes beyond what a surface takes, and empty ones, are refused before any memory is asked for.
    EXPECT_EQ(surface->allocate(1 << 15, 1 << 14), windowError::kOutOfMemory);
    EXPECT_EQ(surface->allocate(INT32_MAX, INT32_MAX), windowError::kOutOfMemory);
    EXPECT_EQ(surface->allocate(0, 5), windowError::kInvalidArgument);
    EXPECT_EQ(surface->allocate(-3, 5), windowError::kInvalidArgument);
    EXPECT_EQ(surface->storage(), CSurface::Storage::None);
    delete surface;
    EXPECT_EQ(system.surfaceCount(), 0);

    system.injectFault(CHeadlessWindowSystem::Fault::RegisterClass, 87);
    EXPECT_EQ(system.registerClass("Headless Test Refused", &probeProc, 0, WindowCursor::Inherit), 87);
    EXPECT_FALSE(CWindowRegistry::isClassRegistered("Headless Test Refused"));
    system.injectFault(CHeadlessWindowSystem::Fault::InstallHook, 5);
    EXPECT_EQ(system.installKeyboardHook([](int32_t, uintptr_t, intptr_t) -> intptr_t { return 1; }, window),
              0u);
    EXPECT_FALSE(system.isKeyboardHookInstalled());
}

TEST_F(HeadlessWindowSystemTest, ASurfaceKeepsItsPixelsWhenItsSystemGoesFirst) {
    auto other = std::make_unique<CHeadlessWindowSystem>();
    CSurface* surface = patternSurface(*other, 3, 2);
    const uint8_t* pixels = surface->pixels();
    other.reset();
    EXPECT_EQ(surface->system(), nullptr);
    EXPECT_EQ(surface->pixels(), pixels);
    EXPECT_EQ(surface->pixels()[2], 1);
    surface->blitTo(CPaintTarget{}, 0, 0); // nothing to copy to
    delete surface;
}

TEST_F(HeadlessWindowSystemTest, SendCallsTheProcedureAtOnceOnTheWindowsThreadOnly) {
    Probe probe;
    const WindowHandle w = make(probe, NativeWindowKind::Dialog, 0, {0, 0, 10, 10});
    pump();
    take(probe);
    int error = -1;
    EXPECT_EQ(CWindowRegistry::send(w, windowMessage::kUser, 7, 8, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(take(probe), (std::vector<Message>{{windowMessage::kUser, 7, 8}}));
    std::thread other([&] { CWindowRegistry::send(w, windowMessage::kUser, 0, 0, &error); });
    other.join();
    EXPECT_EQ(error, windowError::kWrongThread);
    CWindowRegistry::send(12345678, windowMessage::kUser, 0, 0, &error);
    EXPECT_EQ(error, windowError::kInvalidWindow);
    EXPECT_TRUE(take(probe).empty());

    // The quit message reaches no window; the loop records it once.
    system.postQuit(3);
    system.postQuit(4);
    EXPECT_FALSE(loop.quitPosted());
    pump();
    int code = 0;
    EXPECT_TRUE(loop.quitPosted(&code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(take(probe).empty());
}
