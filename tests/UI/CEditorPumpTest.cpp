// The editor pump: what the first attach of a thread makes and the last detach destroys, and the
// order of a pump's steps on the headless window system.
#include "UI/CEditorPump.h"

#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CWindowRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tml;

namespace {

// What stepProc saw, in the order the messages reached the window. It stands at namespace scope
// because a window procedure is a plain function without a test object, so a test clears it before
// each stretch it checks.
std::vector<std::string> g_steps;
// Loop and system share this counter and the next, so one attach that makes both adds 2.
int g_made = 0;
int g_destroyed = 0;

class TCountedLoop : public CMessageLoop {
public:
    TCountedLoop() { ++g_made; }
    ~TCountedLoop() override {
        close();
        ++g_destroyed;
    }
    uint64_t now() const override { return 0; }
};

class TCountedSystem : public CHeadlessWindowSystem {
public:
    TCountedSystem() { ++g_made; }
    ~TCountedSystem() override { ++g_destroyed; }
};

// Hands over two factories instead of two objects: nothing is made until attach calls them, so
// g_made shows whether it did. What they return is destroyed by the last detach.
CEditorPump::Backend countedBackend() {
    return CEditorPump::Backend{[]() -> CMessageLoop* { return new TCountedLoop; },
                                []() -> CNativeWindowSystem* { return new TCountedSystem; }};
}

intptr_t stepProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case windowMessage::kMouseMove:
        g_steps.push_back("input");
        break;
    case windowMessage::kUser:
        // Recorded before the nested pump, so steps that one wrongly ran would come after this
        // entry and break the expected list.
        g_steps.push_back("posted");
        // A pump inside a pump does nothing.
        if (CEditorPump::pump() != 0 || !CEditorPump::isPumping()) g_steps.push_back("nested pump ran");
        break;
    case windowMessage::kTimer:
        g_steps.push_back("timer");
        break;
    case windowMessage::kPaint:
        g_steps.push_back("paint");
        break;
    default:
        break;
    }
    return 0;
}

constexpr const char* kClass = "Editor Pump Test";

} // namespace

TEST(CEditorPump, TheFirstAttachMakesTheLoopAndTheSystemTheLastDetachDestroysThem) {
    // A new thread starts without a message loop, which the first attach needs in order to make
    // one. The installed window system is shared by the process, so the test also needs none left
    // over from earlier tests.
    std::thread editorThread([] {
        g_made = g_destroyed = 0;
        EXPECT_EQ(CMessageLoop::current(), nullptr);
        EXPECT_EQ(CNativeWindowSystem::installed(), nullptr);
        CEditorPump::attach(countedBackend());
        CEditorPump::attach(countedBackend()); // a second editor on the same thread
        // One loop and one system: the second attach raised the count but called no factory,
        // otherwise this would be 3 or 4.
        EXPECT_EQ(g_made, 2);
        EXPECT_EQ(CEditorPump::attachCount(), 2);
        EXPECT_NE(dynamic_cast<TCountedLoop*>(CMessageLoop::current()), nullptr);
        EXPECT_NE(dynamic_cast<TCountedSystem*>(CNativeWindowSystem::installed()), nullptr);
        // The count falls from 2 to 1, so the editor still attached keeps its loop and system.
        CEditorPump::detach();
        EXPECT_EQ(g_destroyed, 0);
        EXPECT_TRUE(CEditorPump::isAttached());
        CEditorPump::detach();
        EXPECT_EQ(g_destroyed, 2);
        EXPECT_FALSE(CEditorPump::isAttached());
        EXPECT_EQ(CMessageLoop::current(), nullptr);
        EXPECT_EQ(CNativeWindowSystem::installed(), nullptr);
        CEditorPump::detach(); // nothing left
        EXPECT_EQ(g_destroyed, 2);

        // A thread that has a loop, in a process with a system installed, keeps both.
        CHeadlessMessageLoop loop;
        CHeadlessWindowSystem system;
        // The loop became current by its construction; the system has to be installed by hand.
        CNativeWindowSystem::install(&system);
        g_made = 0;
        CEditorPump::attach(countedBackend());
        EXPECT_EQ(g_made, 0);
        EXPECT_EQ(CMessageLoop::current(), &loop);
        EXPECT_EQ(CNativeWindowSystem::installed(), &system);
        // Both objects live on this stack, so a detach that destroyed what it had not made would
        // delete them wrongly.
        CEditorPump::detach();
        EXPECT_EQ(CNativeWindowSystem::installed(), &system);
        // Uninstalled before the system goes out of scope, or the process would keep a pointer to
        // a dead object.
        CNativeWindowSystem::install(nullptr);
    });
    editorThread.join();
}

TEST(CEditorPump, APumpTakesTheInputThenTheLoopThenPaints) {
    CHeadlessMessageLoop loop;
    CHeadlessWindowSystem system;
    ASSERT_EQ(system.registerClass(kClass, &stepProc, 0, WindowCursor::Inherit), 0);
    CNativeWindowSystem* previous = CNativeWindowSystem::install(&system);
    NativeWindowParams params;
    params.className = kClass;
    params.bounds = {0, 0, 50, 50};
    WindowHandle window = 0;
    ASSERT_EQ(system.createWindow(window, params), 0);
    system.showWindow(window, true, false);
    g_steps.clear();
    // Showing the window leaves a paint due. It is taken here so that it does not mix with the
    // steps checked below.
    CEditorPump::pump(); // the first paint
    EXPECT_EQ(g_steps, std::vector<std::string>{"paint"});

    g_steps.clear();
    // The work is set up in another order than it is expected to run: the post and the timer come
    // before the pointer move, yet "input" has to be the first step. That shows the order comes
    // from the pump.
    ASSERT_EQ(CMessageLoop::post(window, windowMessage::kUser, 0, 0), 0);
    ASSERT_EQ(CMessageLoop::setTimer(window, 1, 10), 0);
    // Exactly the timer's interval, so it is due once in the next pump.
    loop.advance(10);
    system.movePointer(5, 5);
    system.invalidate(window, nullptr);
    // Four steps run but the result is 2, so the return value is not a count of all steps.
    EXPECT_EQ(CEditorPump::pump(), 2);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"input", "posted", "timer", "paint"}));

    // Without a system installed, only the loop runs.
    CNativeWindowSystem::install(nullptr);
    g_steps.clear();
    system.movePointer(6, 6);
    system.invalidate(window, nullptr);
    ASSERT_EQ(CMessageLoop::post(window, windowMessage::kUser, 0, 0), 0);
    // The timer is still set, but the clock has not moved since it fired, so "timer" is missing
    // here for that reason and not because the system is gone.
    CEditorPump::pump();
    EXPECT_EQ(g_steps, std::vector<std::string>{"posted"});

    // Puts back what was installed before this test; the window is then destroyed before its class
    // is unregistered.
    CNativeWindowSystem::install(previous);
    system.destroyWindow(window);
    EXPECT_EQ(CWindowRegistry::unregisterClass(kClass), 0);
}
