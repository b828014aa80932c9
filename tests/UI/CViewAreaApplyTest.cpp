// Applying areas: the total and clip rectangles made from an area's variables, how ancestors cut
// the clip, and what a view is handed.
#include "Core/LogTestSupport.h"
#include "UI/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::layouttest;

namespace {

using A = CViewArea;

// Puts a top child at (x, y) of its parent's content box, width x height.
void placeAt(CViewArea& area, double x, double y, double width, double height) {
    // A top child is centred by default, so the left alignment is what turns the left outer border
    // into an exact x offset.
    area.setPlacement(A::placementTop);
    area.setAlignmentH(-1);
    area.setOuterBorderLeft(x);
    area.setOuterBorderTop(y);
    area.setWidth(width);
    area.setHeight(height);
}

// The same border on four sides shrinks the content box by twice its value each way: 200 x 100
// with a border of 10 leaves 180 x 80.
void setInnerBorders(CViewArea& area, double border) {
    for (auto set :
         {&A::setInnerBorderLeft, &A::setInnerBorderTop, &A::setInnerBorderRight, &A::setInnerBorderBottom})
        (area.*set)(border);
}

} // namespace

TEST(ViewAreaApply, TheRectanglesOfAnArea) {
    struct Case {
        const char* name;
        bool scrollable;
        std::function<void(CViewArea&)> setUp;
        CRect total;
        CRect clip;
    };
    const Case cases[] = {
        {"spread 2 on every side",
         false,
         [](CViewArea& a) {
             // Spread pushes the edges outwards: x is 10 - 2 = 8 and the width 100 + 2 + 2 = 104.
             // The clip grows with the total, since the window has room for it.
             placeAt(a, 10, 20, 100, 50);
             for (auto set : {&A::setSpreadLeft, &A::setSpreadTop, &A::setSpreadRight, &A::setSpreadBottom})
                 (a.*set)(2);
         },
         {8, 18, 104, 54},
         {8, 18, 104, 54}},
        {"no width: neither spread nor cut",
         false,
         [](CViewArea& a) {
             // The area starts at 500, right of the 400 wide window. A cut would pull the clip
             // back to the window's edge and the spread would give x 498; with a zero width
             // neither happens.
             placeAt(a, 500, 20, 0, 50);
             a.setSpreadLeft(2);
         },
         {500, 20, 0, 50},
         {500, 20, 0, 50}},
        {"a scrollable area shows part of its content",
         true,
         [](CViewArea& a) {
             // The scroller strip leaves a viewport of 200 - 10 = 190. The ratio is the visible
             // share, so the content is 190 / 0.5 = 380 wide, and the offset is a share of that:
             // 10 - 0.25 x 380 = -85. The total is the content, the clip the viewport.
             placeAt(a, 10, 20, 200, 100);
             a.setScrollerWidth(10);
             a.setRatioX(0.5);
             a.setOffsetX(0.25);
         },
         {-85, 20, 380, 100},
         {10, 20, 190, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(400, 300);
        c.setUp(t.add("a", "root", c.scrollable));
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.handler("a").total, c.total);
        EXPECT_EQ(t.handler("a").clip, c.clip);
    }
}

TEST(ViewAreaApply, AncestorsCutTheClipAsTheUnclipLevelSays) {
    // A parent at (50, 50), 200 x 100, with inner borders of 10: its content box is (60, 60;
    // 180 x 80). The child is placed in that box.
    struct Case {
        const char* name;
        bool scrollingParent;
        std::function<void(CViewArea&)> setUp;
        CRect total;
        CRect clip;
    };
    // Sticks out of the parent on every side but the right, and out of the window at the bottom.
    auto large = [](CViewArea& c) { placeAt(c, -100, -100, 400, 400); };
    // The large child runs from 60 - 100 = -40 to 360 on both axes, and at level 0 the content box
    // leaves 60 to 240 across. A child wholly past the box gets a zero width at the nearest edge,
    // 60 + 180 = 240, not a negative one.
    const Case cases[] = {
        {"right of the content box: no width, on its right edge",
         false,
         [](CViewArea& c) { placeAt(c, 250, 0, 20, 20); },
         {310, 60, 20, 20},
         {240, 60, 0, 20}},
        {"a docked child is cut by the content box",
         false,
         [](CViewArea& c) { placeAt(c, 0, 0, 200, 100); },
         {60, 60, 200, 100},
         {60, 60, 180, 80}},
        {"an overlay is cut by the whole parent",
         false,
         [](CViewArea& c) {
             // An overlay is placed from the parent's own corner, so the inner borders of 10
             // neither move nor cut it: it starts at 50, where a docked child starts at 60.
             c.setPlacement(A::placementOverlay);
             c.setWidth(200);
             c.setHeight(100);
         },
         {50, 50, 200, 100},
         {50, 50, 200, 100}},
        {"level 0", false, large, {-40, -40, 400, 400}, {60, 60, 180, 80}},
        {"level 1: over the parent but not out of the window",
         false,
         [&](CViewArea& c) {
             // Level 1 leaves out the parent's cut but keeps the window's: -40 to 360 becomes 0 to
             // 360 across and 0 to 300 down.
             large(c);
             c.setUnclipLevel(1);
         },
         {-40, -40, 400, 400},
         {0, 0, 360, 300}},
        {"level -2: the window only",
         false,
         [&](CViewArea& c) {
             large(c);
             c.setUnclipLevel(-2);
         },
         {-40, -40, 400, 400},
         {0, 0, 360, 300}},
        {"level -1 under a plain parent: nothing cuts",
         false,
         [&](CViewArea& c) {
             // With no scrolling ancestor, level -1 drops even the window's cut, so the clip
             // equals the total, negative origin included.
             large(c);
             c.setUnclipLevel(-1);
         },
         {-40, -40, 400, 400},
         {-40, -40, 400, 400}},
        {"level -1 under a scrolling parent: its viewport cuts",
         true,
         [&](CViewArea& c) {
             large(c);
             c.setUnclipLevel(-1);
         },
         {-40, -40, 400, 400},
         {60, 60, 180, 80}},
        {"a window overlay: the window only",
         false,
         [](CViewArea& c) {
             c.setPlacement(A::placementWindowOverlay);
             c.setWidth(500);
             c.setHeight(400);
         },
         {0, 0, 500, 400},
         {0, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(400, 300);
        CViewArea& parent = t.add("parent", "root", c.scrollingParent);
        placeAt(parent, 50, 50, 200, 100);
        setInnerBorders(parent, 10);
        c.setUp(t.add("child", "parent"));
        ASSERT_TRUE(t.layout());
        // The parent's own clip ignores its inner borders, so a child's 180 x 80 comes from the
        // content box and not from a smaller parent clip.
        EXPECT_EQ(t.handler("parent").clip, (CRect{50, 50, 200, 100}));
        EXPECT_EQ(t.handler("child").total, c.total);
        EXPECT_EQ(t.handler("child").clip, c.clip);
    }
}

TEST(ViewAreaApply, AViewIsHandedItsRectanglesWhenTheyChangeOrWhenForced) {
    AreaTree t(400, 300);
    CViewArea& a = t.add("a", "root");
    placeAt(a, 10, 20, 100, 50);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("a").updates, 1);

    // A change below the tolerance of the store is no change; the same unclip level forces one.
    a.setOuterBorderLeft(10.00005);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("a").updates, 1);
    // With the lists emptied here, the redraw check below proves that the forced update listed the
    // area, not the first layout.
    clearLists(t.store());
    a.setUnclipLevel(0);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("a").updates, 2);
    EXPECT_TRUE(isListed(t.store().redrawList(), &a));
    EXPECT_FALSE(a.isChanged());
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("a").updates, 2);
}

TEST(ViewAreaApply, AreasThatClipByTheWindowFollowItsNewSize) {
    // The window is applied after the areas that depend on its size, since the store queues the
    // owners of dependants first; its new clip is what cuts theirs.
    struct Case {
        const char* name;
        std::function<void(CViewArea&)> setUp;
    };
    const Case cases[] = {
        {"window overlay", [](CViewArea& a) { a.setPlacement(A::placementWindowOverlay); }},
        {"unclip level -2",
         [](CViewArea& a) {
             a.setPlacement(A::placementFull);
             a.setUnclipLevel(-2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(400, 300);
        CViewArea& a = t.add("a", "root");
        c.setUp(a);
        a.setWidthRatio(1);
        a.setHeightRatio(1);
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.handler("a").clip, (CRect{0, 0, 400, 300}));
        // The area's width ratio of 1 makes it grow with the root. A clip still cut by the old
        // window would stay 400 wide while the total is 500.
        t.root().setWidth(500);
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.handler("a").total, (CRect{0, 0, 500, 300}));
        EXPECT_EQ(t.handler("a").clip, (CRect{0, 0, 500, 300}));
    }
}

TEST(ViewAreaApply, ADebugViewLogsWhatItIsHanded) {
    struct Case {
        const char* name;
        bool debug;
        double x;
        std::vector<std::string> lines;
    };
    // The left spread makes x 10 - 0.25 = 9.75 and the width 100.25. At x -2 the right edge is
    // -2.25 + 100.25 = 98, so the clip runs from 0 to 98. A clip equal to the total is logged as
    // "no".
    const Case cases[] = {
        {"clip as total",
         true,
         10,
         {"handleViewAreaUpdate \"ui.main.knob\" Total=(9.75 20.00; 100.25 x 50.00) Clip=no"}},
        {"clip cut",
         true,
         -2,
         {"handleViewAreaUpdate \"ui.main.knob\" Total=(-2.25 20.00; 100.25 x 50.00) Clip=(0.00 20.00; 98.00 "
          "x 50.00)"}},
        {"not debugging", false, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(400, 300);
        CViewArea& a = t.add("a", "root");
        placeAt(a, c.x, 20, 100, 50);
        a.setSpreadLeft(0.25);
        t.handler("a").isDebug = c.debug;
        t.handler("a").debugName = CString("ui.main.knob");
        // The recorder has to exist before the pass runs. Whole lists are compared, so an extra
        // line fails a case too, and the last case requires silence.
        logtest::LogRecorder log;
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(log.lines(), c.lines);
    }
}
