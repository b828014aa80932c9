#pragma once
// The window layer's fixture on the display server: the X11 window system installed in place of the
// headless one before any window is made, and a mapped host window (400 x 300 at kHostX, kHostY) of
// a connection of its own, named as the editor's parent window. Without DISPLAY a case is skipped.
#include "UI/WindowTestSupport.h"

#include "X11TestSupport.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace tml::x11windowlayertest {

using namespace tml::windowlayertest;

class X11WindowLayerTest : public WindowLayerTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: the X11 cases run under xvfb-run (tools/test)";
        WindowLayerTest::SetUp();
        if (HasFatalFailure()) return;
        CWindowRenderer::skipNextMouseMove = false;
        x11 = std::make_unique<CX11WindowSystem>();
        headless = CNativeWindowSystem::install(x11.get());
        hostDisplay = x11test::openTestDisplay();
        ASSERT_NE(hostDisplay, nullptr);
        hostTop = XCreateSimpleWindow(hostDisplay, DefaultRootWindow(hostDisplay), kHostX, kHostY, 400, 300,
                                      0, 0, 0x808080);
        XSelectInput(hostDisplay, hostTop, StructureNotifyMask);
        ASSERT_TRUE(x11test::mapAndWait(hostDisplay, hostTop));
        ASSERT_EQ(
            ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(hostTop))),
            nullptr);
    }
    void TearDown() override {
        // A skipped case set nothing up.
        if (!std::getenv("DISPLAY")) return;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) CObject::destroyTree(*it);
        roots.clear();
        if (x11) {
            CNativeWindowSystem::install(headless);
            x11.reset();
        }
        if (hostDisplay) {
            if (hostTop) XDestroyWindow(hostDisplay, hostTop);
            XCloseDisplay(hostDisplay);
        }
        CWindowRenderer::skipNextMouseMove = false;
        WindowLayerTest::TearDown();
    }

    void pumpX11() {
        x11->processInput();
        loop->pump();
        x11->sendPaints();
    }
    // Pumps until the condition holds, at most x11test::kLongestWait; its last answer.
    bool pumpUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + x11test::kLongestWait;
        for (;;) {
            XSync(hostDisplay, False);
            pumpX11();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The pointer moved to a place on the screen, and the left button pressed or let go, as the
    // user's hand does it (XTest, on the host's connection).
    void movePointer(int x, int y) {
        XTestFakeMotionEvent(hostDisplay, DefaultScreen(hostDisplay), x, y, CurrentTime);
        XSync(hostDisplay, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(hostDisplay, 1, down ? True : False, CurrentTime);
        XSync(hostDisplay, False);
    }

    static constexpr int kHostX = 40;
    static constexpr int kHostY = 30;
    std::unique_ptr<CX11WindowSystem> x11;
    CNativeWindowSystem* headless = nullptr;
    Display* hostDisplay = nullptr;
    Window hostTop = 0;
};

} // namespace tml::x11windowlayertest
