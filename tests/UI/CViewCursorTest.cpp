// Views' pointer operations: moving the pointer (rounded, refused for negative points, listeners
// told, the warp's move dropped on request), hiding and showing it once, the pointer in view
// coordinates with its tolerance, the native window, and views without a window or pointer state.
#include "CursorTestSupport.h"

#include <cmath>

using namespace tml;
using namespace tml::cursortest;

TEST_F(CursorTest, MovingThePointerRoundsItTellsTheListenersAndDropsTheWarpsMoveOnRequest) {
    std::vector<std::string> told;
    TPointerListener first(told, "first"), second(told, "second");
    hid().addListener(&first);
    hid().addListener(&second);
    hid().cursorPos = CPoint{7, 8};

    // A negative or undefined coordinate moves nothing and tells nobody.
    for (const CPoint& refused : {CPoint{-1, 5}, CPoint{5, -0.01}, CPoint{NAN, 1}}) {
        view->setCursorPos(refused, true);
        view->setLocalCursorPos(CPoint{refused.x - 140, refused.y - 80}, true);
    }
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(CWindowRenderer::skipNextMouseMove);
    EXPECT_TRUE(cursorLog().empty());
    EXPECT_EQ(hid().cursorPos.x, 7);
    EXPECT_EQ(system.pendingInputCount(), 0);

    view->setCursorPos(CPoint{10.5, 20.49}, true);
    EXPECT_EQ(cursorLog(), std::vector<std::string>{"warp 11 20"});
    EXPECT_EQ(told, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(CWindowRenderer::skipNextMouseMove);
    EXPECT_EQ(hid().cursorPos.x, 10.5);
    EXPECT_EQ(hid().currentPos.y, 20.49);
    // The window system reports the warp as one pointer move.
    EXPECT_EQ(system.pendingInputCount(), 1);

    // In view coordinates: the window's origin (read again) and the view's total rectangle.
    system.clearCursorLog();
    renderer->originX = 300;
    const int reads = renderer->originReads;
    view->setLocalCursorPos(CPoint{2.5, 0.5}, false);
    EXPECT_EQ(cursorLog(), std::vector<std::string>{"warp 343 81"}); // 342.5, 80.5 away from zero
    EXPECT_FALSE(CWindowRenderer::skipNextMouseMove);
    EXPECT_EQ(renderer->originReads, reads + 1);
    EXPECT_EQ(hid().cursorPos.x, 342.5);
}

TEST_F(CursorTest, TwoHidesHideOnceAndOneShowShowsAgain) {
    view->showCursor(false);
    view->showCursor(false);
    EXPECT_FALSE(hid().isCursorShown);
    view->showCursor(true);
    view->showCursor(true);
    EXPECT_TRUE(hid().isCursorShown);
    EXPECT_EQ(cursorLog(), (std::vector<std::string>{"hide", "show"}));
}

TEST_F(CursorTest, ThePointerInViewCoordinatesIsInsideWithinAHundredthOfAPixel) {
    // A view the window cuts: total (350, 250; 100 x 100), clip (350, 250; 50 x 50).
    CView* cut = addView(root, "cut", {});
    bindSharedData(cut);
    viewtest::place(cut, 350, 250, 100, 100);
    viewtest::layOut(root);
    ASSERT_EQ(cut->viewArea->clipRect(), (CRect{350, 250, 50, 50}));

    struct Case {
        CView* view;
        bool useClip;
        CPoint screen;
        CPoint local;
        bool inside;
    };
    const Case cases[] = {
        // The knob's total and clip rectangles are (40, 30; 100 x 50); the origin is (100, 50).
        {view, false, {240.005, 90}, {100.005, 10}, true},
        {view, false, {240.02, 90}, {100.02, 10}, false},
        {view, true, {139.995, 79.995}, {-0.005, -0.005}, true},
        {view, true, {139.98, 90}, {-0.02, 10}, false},
        {view, false, {150, 130.009}, {10, 50.009}, true},
        {cut, false, {510, 310}, {60, 10}, true},
        {cut, true, {510, 310}, {60, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.x) + ", " + std::to_string(c.screen.y));
        hid().cursorPos = c.screen;
        CPoint local;
        EXPECT_EQ(c.view->getLocalCursorPos(local, c.useClip), c.inside);
        EXPECT_NEAR(local.x, c.local.x, 1e-9);
        EXPECT_NEAR(local.y, c.local.y, 1e-9);
    }
    // The origin is read again each time.
    const int reads = renderer->originReads;
    renderer->originX = 0;
    hid().cursorPos = CPoint{45, 85};
    CPoint local;
    EXPECT_TRUE(view->getLocalCursorPos(local, false));
    EXPECT_EQ(local.x, 5);
    EXPECT_EQ(renderer->originReads, reads + 1);
    EXPECT_EQ(view->getWindowHandle(), WindowHandle(0x42));

    // A closed window: (-1, -1) and false, and no native window.
    renderer->close();
    EXPECT_FALSE(view->getLocalCursorPos(local, false));
    EXPECT_EQ(local.x, -1);
    EXPECT_EQ(local.y, -1);
    EXPECT_EQ(view->getWindowHandle(), WindowHandle(0));
}

TEST_F(CursorTest, WithoutWindowOrPointerStateNothingMovesAndNoWindowIsFound) {
    // The root view names an object that is no renderer.
    ASSERT_EQ(root->setAttribute(CString("window"), CString("ui.window-shared-data"), true), nullptr);
    CPoint local{5, 5};
    EXPECT_FALSE(view->getLocalCursorPos(local, false));
    EXPECT_EQ(local.x, -1);
    EXPECT_EQ(view->getWindowHandle(), WindowHandle(0));
    // A window that names nothing: the local move does nothing.
    ASSERT_EQ(root->setAttribute(CString("window"), CString("ui.nowhere"), true), nullptr);
    view->setLocalCursorPos(CPoint{1, 1}, true);
    EXPECT_TRUE(cursorLog().empty());

    // A view whose window shared data does not resolve has no pointer state: nothing moves or
    // hides, and the missing target is reported.
    ASSERT_EQ(root->setAttribute(CString("window"), CString("ui.window.window-renderer"), true), nullptr);
    CView* loose = addView(root, "loose", {});
    loose->windowSharedData.init(loose, CString("ui.no-shared-data"), CString(), nullptr, CString());
    loose->windowSharedData.setReportMissing(true);
    EXPECT_EQ(loose->getHIDInfo(), nullptr);
    EXPECT_TRUE(log.contains("NULL pointer usage detected!"));
    loose->setCursorPos(CPoint{10, 10}, true);
    loose->setLocalCursorPos(CPoint{10, 10}, true);
    loose->showCursor(false);
    EXPECT_TRUE(cursorLog().empty());
    EXPECT_FALSE(CWindowRenderer::skipNextMouseMove);
    EXPECT_FALSE(loose->getLocalCursorPos(local, false));
    EXPECT_EQ(local.y, -1);
    EXPECT_TRUE(hid().isCursorShown);
}
