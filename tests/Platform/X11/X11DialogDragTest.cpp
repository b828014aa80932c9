// A dialog dragged with the pointer on the display server, as a user drags it by its title: quick
// steps that leave the dialog before it has moved, slow steps of a pixel, up, down and sideways,
// while the editor is pumped at a host's pace, without a window manager and under openbox. The
// dialog ends where the pointer's movement on the screen since the press puts it.
#include "X11WindowLayerTestSupport.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace tml::x11dialogdragtest {

using namespace tml::x11windowlayertest;
using x11test::Place;
using x11test::rootPlace;
using x11test::viewable;

// The parameter: whether openbox manages the display.
class X11DialogDragTest : public X11WindowLayerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: the X11 cases run under xvfb-run (tools/test)";
        if (GetParam()) TML_START_WINDOW_MANAGER(manager);
        X11WindowLayerTest::SetUp();
    }
    void TearDown() override {
        X11WindowLayerTest::TearDown();
        manager.stop();
    }

    x11test::WindowManager manager;
};

TEST_P(X11DialogDragTest, ADialogEndsWhereThePointersMovementOnTheScreenPutsIt) {
    CView* main = openWindow(ui, "input-main", "main", {{"width", "300"}, {"height", "200"}});
    ASSERT_NE(main, nullptr);
    CView* dialog =
        openWindow(main, "drag-dialog", "dialog",
                   {{"width", "240"}, {"height", "160"}, {"window-x", "600"}, {"window-y", "450"}});
    ASSERT_NE(dialog, nullptr);
    auto* renderer = find<CWindowRenderer>(dialog, "window-renderer");
    ASSERT_TRUE(renderer && renderer->isWindowCreated());
    const Window xid = x11->xidOf(renderer->nativeWindow());
    ASSERT_TRUE(pumpUntil([&] {
        return viewable(hostDisplay, xid) && rootPlace(hostDisplay, xid) == Place(600, 450);
    })) << "at "
        << rootPlace(hostDisplay, xid).first << ", " << rootPlace(hostDisplay, xid).second;

    struct Drag {
        const char* what;
        int dx, dy;
        int steps;
        // Between two steps of the pointer; the host pumps the editor every 30 ms.
        int stepMs;
    };
    const Drag drags[] = {
        {"quick, up and to the right", 60, -60, 6, 5},
        {"quick, up", 0, -60, 6, 5},
        {"quick, down", 0, 60, 6, 5},
        {"quick, left", -90, 0, 9, 5},
        {"slow, up", 0, -40, 40, 8},
        {"slow, down", 0, 80, 80, 8},
        {"slow, right and down", 40, 40, 40, 8},
        {"slow, left", -40, 0, 40, 8},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.what);
        const Place start = rootPlace(hostDisplay, xid);
        // On the dialog's title line.
        const int pressX = start.first + 100, pressY = start.second + 10;
        movePointer(pressX, pressY);
        pumpX11();
        button(true);
        auto lastPump = std::chrono::steady_clock::now();
        for (int step = 1; step <= drag.steps; ++step) {
            movePointer(pressX + drag.dx * step / drag.steps, pressY + drag.dy * step / drag.steps);
            std::this_thread::sleep_for(std::chrono::milliseconds(drag.stepMs));
            if (std::chrono::steady_clock::now() - lastPump >= std::chrono::milliseconds(30)) {
                pumpX11();
                lastPump = std::chrono::steady_clock::now();
            }
        }
        button(false);
        const Place expected(start.first + drag.dx, start.second + drag.dy);
        EXPECT_TRUE(pumpUntil([&] {
            return rootPlace(hostDisplay, xid) == expected && renderer->actualX() == expected.first &&
                   renderer->actualY() == expected.second;
        })) << "moved by "
            << rootPlace(hostDisplay, xid).first - start.first << ", "
            << rootPlace(hostDisplay, xid).second - start.second;
    }
    // Let go there, it stays.
    const Place last = rootPlace(hostDisplay, xid);
    for (int i = 0; i < 50; ++i) {
        XSync(hostDisplay, False);
        pumpX11();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(rootPlace(hostDisplay, xid), last);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAWindowManager, X11DialogDragTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "UnderOpenbox" : "Bare");
                         });

} // namespace tml::x11dialogdragtest
