// Drag tracking: steps under limits, locks and Shift, the pointer hidden, put back and wrapped
// around the owner view (never in tablet mode), linked drags, and a drag destroyed while active.
#include "UI/CDragInfo.h"

#include "CursorTestSupport.h"

#include <functional>
#include <memory>

using namespace tml;
using namespace tml::cursortest;

namespace dragtest {

class DragTest : public CursorTest {
protected:
    void SetUp() override {
        CursorTest::SetUp();
        hid().currentPos = CPoint{200, 100};
        hid().cursorPos = hid().currentPos;
    }
    // The pointer moves by (dx, dy) and the drag measures it.
    void move(CDragInfo& drag, double dx, double dy, bool fine = false) {
        hid().currentPos.x += dx;
        hid().currentPos.y += dy;
        hid().cursorPos = hid().currentPos;
        drag.updateDrag(fine);
    }
    void setSetting(const char* name, const char* text) {
        ASSERT_EQ(takeMessage(settings->setAttribute(CString(name), CString(text), true)), "");
    }
};

} // namespace dragtest

using namespace dragtest;

TEST_F(DragTest, StepsFollowTheLimitsLocksAndShiftPrecision) {
    struct Step {
        double dx, dy;
        CPoint delta, position;
    };
    struct Scenario {
        const char* name;
        bool vertical;
        bool fine;
        std::function<void(CDragInfo&)> setUp;
        std::vector<Step> steps;
    };
    const Scenario scenarios[] = {
        // Past a limit the pointer must come back (total 55, then 45) before the position moves.
        {"overshoot range",
         false,
         false,
         [](CDragInfo& d) { d.setRange(-10, 50); },
         {{30, 0, {30, 0}, {30, 0}},
          {30, 0, {20, 0}, {50, 0}},
          {-5, 0, {0, 0}, {50, 0}},
          {-10, 0, {-10, 0}, {40, 0}}}},
        {"overshoot range, vertical",
         true,
         false,
         [](CDragInfo& d) { d.setRange(0, 20); },
         {{5, -4, {5, 0}, {5, 0}}, {0, 30, {0, 20}, {5, 20}}}},
        // Clamped limits keep the whole step in the delta.
        {"overlap limits",
         false,
         false,
         [](CDragInfo& d) {
             d.setOverlapLimits(CRect{0, 0, 100, 50}, CRect{10, 10, 20, 20});
         },
         {{85, 0, {85, 0}, {85, 0}}, {10, 50, {10, 50}, {90, 40}}, {-200, -100, {-200, -100}, {-30, -30}}}},
        {"y locked",
         false,
         false,
         [](CDragInfo& d) {
             d.isLockY = true;
             d.lockPos = CPoint{0, 7};
         },
         {{3, 4, {3, 0}, {3, 7}}, {-1, 9, {-1, 0}, {2, 7}}}},
        // Shift precision 0.5: 1 / (1.5 x sqrt(20/3)) of each step.
        {"fine", false, true, nullptr, {{10, 0, {2.581989, 0}, {2.581989, 0}}}},
    };
    setSetting("shift-key-precision", "0.5");
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        CDragInfo drag;
        ASSERT_EQ(drag.startDrag(view, nullptr, s.vertical, false, false), nullptr);
        if (s.setUp) s.setUp(drag);
        int n = 0;
        for (const Step& step : s.steps) {
            SCOPED_TRACE(n++);
            move(drag, step.dx, step.dy, s.fine);
            EXPECT_NEAR(drag.delta.x, step.delta.x, 1e-6);
            EXPECT_NEAR(drag.delta.y, step.delta.y, 1e-6);
            EXPECT_NEAR(drag.position.x, step.position.x, 1e-6);
            EXPECT_NEAR(drag.position.y, step.position.y, 1e-6);
        }
        drag.endDrag();
    }
    EXPECT_TRUE(cursorLog().empty());
}

TEST_F(DragTest, ALimitAtTheCurrentPositionStopsTheDragWhereItWent) {
    CDragInfo drag;
    ASSERT_EQ(drag.startDrag(view, nullptr, false, false, false), nullptr);
    drag.limitAtCurrentPosition(); // at 0: the minimum
    EXPECT_TRUE(drag.hasMinX);
    EXPECT_FALSE(drag.hasMaxX);
    EXPECT_EQ(drag.minX, 0);
    move(drag, 12, 0);
    drag.limitAtCurrentPosition();
    EXPECT_TRUE(drag.hasMaxX);
    EXPECT_FALSE(drag.hasMinX);
    EXPECT_EQ(drag.maxX, 12);
    EXPECT_FALSE(drag.isOvershootMode);
    move(drag, 5, 0);
    EXPECT_EQ(drag.position.x, 12);
    move(drag, -4, 0);
    EXPECT_EQ(drag.position.x, 8);

    // A new drag clears the limits.
    ASSERT_EQ(drag.startDrag(view, nullptr, true, false, false), nullptr);
    EXPECT_FALSE(drag.hasMaxX || drag.hasMinX || drag.hasMaxY || drag.hasMinY);
    move(drag, 0, -3);
    drag.limitAtCurrentPosition();
    EXPECT_TRUE(drag.hasMinY);
    EXPECT_EQ(drag.minY, -3);
}

TEST_F(DragTest, TheHiddenPointerComesBackAtTheStartAndWrapsAroundTheView) {
    CDragInfo drag;
    ASSERT_EQ(drag.startDrag(view, nullptr, false, true, true), nullptr);
    EXPECT_EQ(hid().listeners().count(), 1);
    move(drag, 5, 0);
    move(drag, 5, 0);
    EXPECT_EQ(cursorLog(), std::vector<std::string>{"hide"});
    EXPECT_DOUBLE_EQ(drag.getDistanceFromStart(), 10);

    // The view's clip rectangle lies at (140, 80; 100 x 50) on the screen. Inside: left alone.
    drag.wrapCursor(false);
    EXPECT_EQ(cursorLog().size(), 1u);
    // 3 pixels left of it: to its right edge; the next step measures from there.
    hid().currentPos = CPoint{137, 100};
    drag.updateDrag(false);
    drag.wrapCursor(false);
    EXPECT_EQ(cursorLog().back(), "warp 240 100");
    EXPECT_TRUE(CWindowRenderer::skipNextMouseMove);
    EXPECT_EQ(drag.lastCursorPos.x, 240);
    hid().currentPos = CPoint{238, 100};
    drag.updateDrag(false);
    EXPECT_EQ(drag.delta.x, -2);
    // Below it: to its top edge.
    hid().currentPos = CPoint{238, 131};
    drag.updateDrag(false);
    drag.wrapCursor(false);
    EXPECT_EQ(cursorLog().back(), "warp 238 80");
    drag.wrapCursor(true);
    EXPECT_EQ(cursorLog().back(), "warp 200 100");

    // Centred on a part of the view, which becomes the start.
    drag.centerCursorOn(CRect{10, 10, 20, 30});
    EXPECT_EQ(cursorLog().back(), "warp 160 105");
    EXPECT_EQ(drag.startPos.x, 160);
    EXPECT_EQ(drag.startPos.y, 105);

    system.clearCursorLog();
    drag.endDrag();
    EXPECT_EQ(cursorLog(), (std::vector<std::string>{"warp 160 105", "show"}));
    EXPECT_EQ(hid().listeners().count(), 0);
    EXPECT_FALSE(drag.isActive);
    EXPECT_EQ(drag.position.x, 0);
    // Inactive: nothing more.
    drag.endDrag();
    drag.wrapCursor(true);
    move(drag, 5, 5);
    EXPECT_EQ(cursorLog().size(), 2u);
}

TEST_F(DragTest, InTabletModeThePointerIsNeverHiddenMovedOrWrapped) {
    setSetting("tablet-mode", "true");
    CDragInfo drag;
    ASSERT_EQ(drag.startDrag(view, nullptr, false, true, true), nullptr);
    move(drag, -70, 0);
    EXPECT_EQ(drag.position.x, -70);
    drag.wrapCursor(false);
    drag.wrapCursor(true);
    drag.centerCursorOn(CRect{0, 0, 10, 10});
    drag.endDrag();
    EXPECT_TRUE(cursorLog().empty());
    EXPECT_TRUE(hid().isCursorShown);
    EXPECT_EQ(hid().listeners().count(), 0);
}

TEST_F(DragTest, WithoutTheSettingsShiftDoesNotScaleAndThePointerIsHidden) {
    CObject::destroyTree(settings);
    settings = nullptr;
    CDragInfo drag;
    ASSERT_EQ(drag.startDrag(view, nullptr, false, true, false), nullptr);
    move(drag, 10, 0, true);
    EXPECT_EQ(drag.delta.x, 10);
    EXPECT_EQ(cursorLog(), std::vector<std::string>{"hide"});
    EXPECT_TRUE(log.contains("Target object not found: ui.global-settings"));
}

TEST_F(DragTest, ALinkedDragFollowsTheFirstAndAProgramMoveRestartsTheMeasurement) {
    setSetting("shift-key-precision", "1");
    CDragInfo first, second;
    ASSERT_EQ(first.startDrag(view, nullptr, false, false, false), nullptr);
    move(first, 1, 1);
    ASSERT_EQ(second.startDrag(view, &first, false, false, false), nullptr);
    EXPECT_EQ(second.startPos.x, 200);
    move(first, 6, -2);
    second.updateDrag(true); // the first's step, not scaled again
    EXPECT_EQ(second.delta.x, 6);
    EXPECT_EQ(second.delta.y, -2);
    EXPECT_EQ(second.lastCursorPos.x, 207);
    EXPECT_EQ(second.position.x, 6);

    // The program moves the pointer: every active drag measures its next step from its start.
    EXPECT_EQ(hid().listeners().count(), 2);
    view->setCursorPos(CPoint{500, 400}, true);
    EXPECT_EQ(first.lastCursorPos.x, 200);
    first.updateDrag(false);
    EXPECT_EQ(first.delta.x, 300);
    EXPECT_EQ(first.delta.y, 300);
    second.endDrag();
    EXPECT_EQ(hid().listeners().count(), 1);
    EXPECT_EQ(hid().listeners()[0], &first);
}

TEST_F(DragTest, ADragDestroyedWhileActiveLeavesTheListenersAndRestoresThePointer) {
    auto drag = std::make_unique<CDragInfo>();
    ASSERT_EQ(drag->startDrag(view, nullptr, true, true, true), nullptr);
    // Started twice: registered once.
    ASSERT_EQ(drag->startDrag(view, nullptr, true, true, true), nullptr);
    EXPECT_EQ(hid().listeners().count(), 1);
    move(*drag, 0, 25);
    drag.reset();
    EXPECT_EQ(hid().listeners().count(), 0);
    EXPECT_EQ(cursorLog(), (std::vector<std::string>{"hide", "warp 200 100", "show"}));
    EXPECT_TRUE(hid().isCursorShown);
}
