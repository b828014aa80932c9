// Where the layout pass puts children: docked and full children in their cells, the children on
// top of the content, rows of inline children, and the natural content size of a parent.
#include "UI/LayoutTestSupport.h"

#include "Core/Application.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tml;
using namespace tml::layouttest;

namespace {

using A = CViewArea;

// Sizes are in pixels; alignment and borders keep their defaults, which centre a child in its free
// space. Tests go on using returned references after adding more areas, so the tree must not move
// existing ones.
CViewArea& addSized(AreaTree& t, const std::string& name, const std::string& parent, int32_t placement,
                    double width, double height) {
    CViewArea& area = t.add(name, parent);
    area.setPlacement(placement);
    area.setWidth(width);
    area.setHeight(height);
    return area;
}

// The user-interface scale for the life of the object.
class PlacementScaleGuard {
public:
    // uiScale outlives a test, so a change would leak into later ones. The old value is saved in
    // the initializer list, before the body overwrites it.
    explicit PlacementScaleGuard(double scale) : m_saved(uiScale) { uiScale = scale; }
    // This also runs when a failed ASSERT returns from the test early, which a plain reset at the
    // test's end would miss.
    ~PlacementScaleGuard() { uiScale = m_saved; }

private:
    double m_saved;
};

} // namespace

TEST(ViewAreaPlacement, DockedAndFullChildrenKeepToTheirSideOrAlignInTheirCell) {
    // A child 50 x 20 with outer borders 2.5 left, 4 right, 1 top and 2.5 bottom (56.5 x 23.5 in
    // all) in a cell of 200 x 100. Positions are rounded once, at the end; a child docked to the
    // bottom or the right rounds its outer size first.
    struct Case {
        const char* name;
        int32_t placement;
        int32_t alignH;
        int32_t alignV;
        float x;
        float y;
    };
    // Across, the free space is 200 - 56.5 = 143.5: centred gives 71.75 + 2.5 = 74.25, so 74, and
    // right gives 146. Down, a bottom child rounds 23.5 to 24 first and lands on 100 - 24 + 1 =
    // 77, while a full child aligned to the bottom gets 77.5, rounded to 78.
    const Case cases[] = {
        {"top, left", A::placementTop, -1, 0, 3, 1},
        {"top, center", A::placementTop, 0, 0, 74, 1},
        {"top, right", A::placementTop, 1, 0, 146, 1},
        {"top ignores its vertical alignment", A::placementTop, 0, 1, 74, 1},
        {"bottom, center", A::placementBottom, 0, -1, 74, 77},
        {"full, left and top", A::placementFull, -1, -1, 3, 1},
        {"full, centred", A::placementFull, 0, 0, 74, 39},
        {"full, right and bottom", A::placementFull, 1, 1, 146, 78},
        {"right, center stays against the right edge", A::placementRight, 0, 0, 146, 39},
        {"left, right stays against the left edge", A::placementLeft, 1, 0, 3, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(200, 100);
        CViewArea& child = addSized(t, "child", "root", c.placement, 50, 20);
        child.setOuterBorderLeft(2.5);
        child.setOuterBorderRight(4);
        child.setOuterBorderTop(1);
        child.setOuterBorderBottom(2.5);
        child.setAlignmentH(c.alignH);
        child.setAlignmentV(c.alignV);
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.value("child", A::varX), c.x);
        EXPECT_EQ(t.value("child", A::varY), c.y);
    }
}

// A full child takes nothing away from its cell, so the two full children and the top child after
// them see the whole 200 x 100 and may overlap.
TEST(ViewAreaPlacement, FullChildrenShareTheirCellWithTheChildrenAfterThem) {
    AreaTree t(200, 100);
    CViewArea& first = addSized(t, "first", "root", A::placementFull, 50, 20);
    first.setAlignmentH(-1);
    first.setAlignmentV(-1);
    CViewArea& second = addSized(t, "second", "root", A::placementFull, 50, 20);
    second.setAlignmentH(1);
    second.setAlignmentV(1);
    CViewArea& top = addSized(t, "top", "root", A::placementTop, 0, 10);
    top.setWidthRatio(1);
    // The docked child before it did take space: 10 at the top. This one therefore starts at y 10,
    // centred at (200 - 30) / 2 = 85.
    addSized(t, "after", "root", A::placementTop, 30, 10);
    ASSERT_TRUE(t.layout());
    for (const char* name : {"first", "second", "top"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(t.value(name, A::varCellX), 0.0f);
        EXPECT_EQ(t.value(name, A::varCellY), 0.0f);
        EXPECT_EQ(t.value(name, A::varCellWidth), 200.0f);
        EXPECT_EQ(t.value(name, A::varCellHeight), 100.0f);
    }
    EXPECT_EQ(t.handler("first").total, (CRect{0, 0, 50, 20}));
    EXPECT_EQ(t.handler("second").total, (CRect{150, 80, 50, 20}));
    EXPECT_EQ(t.handler("top").total, (CRect{0, 0, 200, 10}));
    EXPECT_EQ(t.handler("after").total, (CRect{85, 10, 30, 10}));
}

TEST(ViewAreaPlacement, DockedChildrenInARunShareTheSizeTheFirstOfThemFound) {
    // Every child is 100 x 50 in pixels, in a window 300 wide; the last child's available width.
    struct Case {
        const char* name;
        std::vector<int32_t> placements;
        float availWidth;
    };
    // The first left child leaves 300 - 100 = 200. A second left child still reports the 300 its
    // run began with. A top or full child starts afresh with the 200, and a left child after the
    // full one goes on with that.
    const Case cases[] = {
        {"left, left: the first one's", {A::placementLeft, A::placementLeft}, 300},
        {"left, top: a new one, the orientation changed", {A::placementLeft, A::placementTop}, 200},
        {"left, full, left: the full child's", {A::placementLeft, A::placementFull, A::placementLeft}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(300, 100);
        std::string last;
        for (size_t i = 0; i < c.placements.size(); ++i) {
            last = "child" + std::to_string(i);
            addSized(t, last, "root", c.placements[i], 100, 50);
        }
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.value(last, A::varAvailWidth), c.availWidth);
    }
    // A different size kind also starts a new run.
    AreaTree t(300, 100);
    addSized(t, "first", "root", A::placementLeft, 100, 50);
    // A ratio after a pixel size refers to what is left: 0.5 x (300 - 100) = 100. Sharing the
    // first child's run would make it 150 wide.
    t.add("second", "root").setPlacement(A::placementLeft);
    t.area("second").setWidthRatio(0.5);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.value("second", A::varWidth), 100.0f);
}

TEST(ViewAreaPlacement, TheContentBoxStartsOnWholePixelsAtScalesAwayFromOne) {
    // The list scrolls a tenth of its content (100 / 0.3 high) away: its content starts at -33.3.
    struct Case {
        double scale;
        float top;
    };
    // Scales 0.1 away from one keep the fraction, while 1.25 and 0.8 round the start to -33. Both
    // sides of one are covered, for growing and for shrinking.
    for (const Case& c : {Case{1.0, -100.0f / 3}, Case{1.1, -100.0f / 3}, Case{0.9, -100.0f / 3},
                          Case{1.25, -33}, Case{0.8, -33}}) {
        SCOPED_TRACE(c.scale);
        // Declared before the tree, the guard covers both building and layout, and it resets the
        // scale at the end of each loop turn.
        PlacementScaleGuard scale(c.scale);
        AreaTree t(200, 100);
        CViewArea& list = t.add("list", "root", true);
        list.setPlacement(A::placementFull);
        list.setWidthRatio(1);
        list.setHeightRatio(1);
        list.setRatioY(0.3);
        list.setOffsetY(0.1);
        addSized(t, "overlay", "list", A::placementOverlay, 10, 10);
        addSized(t, "docked", "list", A::placementTop, 10, 10);
        ASSERT_TRUE(t.layout());
        // -100 / 3 has no exact float, hence the tolerance; 1e-4 is still far too small to let -33
        // pass for -33.33. The docked child is checked by its cell because its own position is
        // rounded.
        EXPECT_NEAR(t.value("overlay", A::varY), c.top, 1e-4);
        EXPECT_NEAR(t.value("docked", A::varCellY), c.top, 1e-4);
    }
}

TEST(ViewAreaPlacement, ScrollBarsSitAgainstTheirAreaWhateverItsBorders) {
    AreaTree t(200, 100);
    CViewArea& list = t.add("list", "root", true);
    list.setPlacement(A::placementFull);
    list.setWidthRatio(1);
    list.setHeightRatio(1);
    list.setScrollerWidth(10);
    list.setScrollerHeight(12);
    for (auto set :
         {&A::setInnerBorderLeft, &A::setInnerBorderTop, &A::setInnerBorderRight, &A::setInnerBorderBottom})
        (list.*set)(5);
    t.add("h", "list").setPlacement(A::placementScrollerH);
    // A ratio of 1 is taken from the viewport here, 200 - 10 = 190, not from the list's full
    // width, so the bar stops where the corner begins.
    t.area("h").setWidthRatio(1);
    t.area("h").setHeight(12);
    t.add("v", "list").setPlacement(A::placementScrollerV);
    t.area("v").setWidth(10);
    t.area("v").setHeightRatio(1);
    addSized(t, "corner", "list", A::placementScrollerP, 10, 12);
    ASSERT_TRUE(t.layout());
    // The list's viewport is 190 x 88; the bars draw in the strips it keeps for them.
    EXPECT_EQ(t.handler("list").clip, (CRect{0, 0, 190, 88}));
    const struct {
        const char* name;
        CRect rect;
    } expected[] = {{"h", {0, 88, 190, 12}}, {"v", {190, 0, 10, 88}}, {"corner", {190, 88, 10, 12}}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(t.handler(e.name).total, e.rect);
        // The bars lie wholly outside the list's own clip. If that clip cut them like ordinary
        // children, nothing of them would be left to draw.
        EXPECT_EQ(t.handler(e.name).clip, e.rect);
    }
    EXPECT_EQ(t.value("v", A::varAvailHeight), 88.0f);
}

TEST(ViewAreaPlacement, AMatchChildFollowsItsMatchAreaWhileItExists) {
    AreaTree t(200, 100);
    CViewArea& target = addSized(t, "target", "root", A::placementTop, 80, 30);
    target.setAlignmentH(1);
    CViewArea& follower = t.add("follower", "root");
    follower.setPlacement(A::placementMatch);
    // The follower gets no size of its own: it takes over the target's rectangle, x 200 - 80 = 120
    // included. Its cell is still the parent's full width of 200.
    follower.setMatchArea(&target);
    // With no match area there is nothing to follow, so the x set by hand has to survive the pass.
    t.add("loose", "root").setPlacement(A::placementMatch);
    t.set("loose", A::varX, 7);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("follower").total, (CRect{120, 0, 80, 30}));
    EXPECT_EQ(t.value("follower", A::varCellWidth), 200.0f);
    EXPECT_EQ(t.value("loose", A::varX), 7.0f);

    // The right-aligned target moves to 200 - 90 = 110, and the follower has to catch up within
    // the same pass.
    target.setWidth(90);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("follower").total, (CRect{110, 0, 90, 30}));

    // An area of another tree cannot be followed; one that goes away is forgotten.
    AreaTree other(10, 10);
    t.area("loose").setMatchArea(&other.root());
    EXPECT_EQ(t.area("loose").matchArea(), nullptr);
    // The target reference must not be used from here on. The follower has to drop its link, since
    // the pass below still lays it out.
    t.remove("target");
    EXPECT_EQ(follower.matchArea(), nullptr);
    ASSERT_TRUE(t.layout());
}

TEST(ViewAreaPlacement, AHiddenChildGetsNoFormulasAndKeepsItsValues) {
    AreaTree t(200, 100);
    CViewArea& first = addSized(t, "first", "root", A::placementTop, 200, 10);
    CViewArea& second = addSized(t, "second", "root", A::placementTop, 200, 20);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("second").total, (CRect{0, 10, 200, 20}));

    // Hiding it lets the pass drop its formulas; what moves later does not move it.
    second.setVisible(false);
    ASSERT_TRUE(t.layout());
    // With formulas in place, the second child would now move down to y 30. It stays at 10 because
    // the pass before this one removed them.
    first.setHeight(30);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.value("second", A::varY), 10.0f);
    EXPECT_EQ(t.value("second", A::varCellY), 10.0f);
    EXPECT_EQ(t.store().codeCount(second.varIndex(A::varY)), 0);
    EXPECT_EQ(t.store().codeCount(second.varIndex(A::varCellY)), 0);
    // It hands over empty rectangles and keeps its last clip.
    EXPECT_EQ(t.handler("second").total, CRect());
    EXPECT_EQ(t.handler("second").clip, CRect());
    EXPECT_EQ(second.totalRect(), CRect());
    EXPECT_EQ(second.clipRect(), (CRect{0, 10, 200, 20}));
    EXPECT_EQ(t.value("root", A::varChildCount), 1.0f);

    // Showing the child brings its formulas back, so it catches up with the height the first one
    // got in the meantime.
    second.setVisible(true);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.handler("second").total, (CRect{0, 30, 200, 20}));
}

TEST(ViewAreaPlacement, InlineRowsKeepToTheirAlignmentAlongTheFlow) {
    // Children 30, 40 and 50 along the flow with outer borders 2 before and 3 after (a row of 135)
    // in a content box 200 long that starts at 10.
    struct Case {
        const char* name;
        bool vertical;
        int32_t alignment;
        bool hiddenBetween;
        std::vector<float> starts;
    };
    // With borders the children take 35, 45 and 55. On the left they start at 10 + 2 = 12, 12 + 35
    // = 47 and 47 + 45 = 92. Right alignment adds the free 200 - 135 = 65. Centring adds 32.5, and
    // 44.5, 79.5 and 124.5 round up.
    const Case cases[] = {
        {"left", false, -1, false, {12, 47, 92}},
        {"center", false, 0, false, {45, 80, 125}},
        {"right", false, 1, false, {77, 112, 157}},
        {"center, a hidden child between is skipped", false, 0, true, {45, 80, 125}},
        {"a column, centred", true, 0, false, {45, 80, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The long side is 220 so that the two inner borders of 10 leave the 200; a column swaps
        // the sides.
        AreaTree t(c.vertical ? 100 : 220, c.vertical ? 220 : 100);
        CViewArea& root = t.root();
        if (c.vertical) {
            root.setInlineVertical(true);
            root.setInlineAlignmentV(c.alignment);
            root.setInnerBorderTop(10);
            root.setInnerBorderBottom(10);
        } else {
            root.setInlineAlignmentH(c.alignment);
            root.setInnerBorderLeft(10);
            root.setInnerBorderRight(10);
        }
        const char* names[] = {"a", "b", "c"};
        const double sizes[] = {30, 40, 50};
        for (int i = 0; i < 3; ++i) {
            // The hidden child goes in between a and b. If its 99 counted, the row would be longer
            // than 135.
            if (i == 1 && c.hiddenBetween)
                addSized(t, "hidden", "root", A::placementInline, 99, 99).setVisible(false);
            CViewArea& child = addSized(t, names[i], "root", A::placementInline, c.vertical ? 10 : sizes[i],
                                        c.vertical ? sizes[i] : 10);
            (child.*(c.vertical ? &A::setOuterBorderTop : &A::setOuterBorderLeft))(2);
            (child.*(c.vertical ? &A::setOuterBorderBottom : &A::setOuterBorderRight))(3);
        }
        ASSERT_TRUE(t.layout());
        ASSERT_EQ(root.inlineRowCount(), 1);
        EXPECT_EQ(*root.inlineRow(0).lengthValue, 135.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(t.value(names[i], c.vertical ? A::varY : A::varX), c.starts[i]) << names[i];
    }
}

TEST(ViewAreaPlacement, TheBlockOfRowsAndEachChildInItsRowKeepToTheirAlignmentAcross) {
    // Rows 20 and 30 thick in a box 100 high.
    for (const auto& [alignment, top] : {std::pair{-1, 0.0f}, {0, 25.0f}, {1, 50.0f}}) {
        // The rows are 50 thick together, which leaves 50 of the box: all of it below them, half
        // on each side, or all above.
        SCOPED_TRACE(alignment);
        AreaTree t(200, 100);
        t.root().setInlineAlignmentV(alignment);
        addSized(t, "first", "root", A::placementInline, 10, 20);
        // Both children would fit side by side, so the flag is what makes the second row.
        addSized(t, "second", "root", A::placementInline, 10, 30).setNewInlineRow(true);
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.value("first", A::varY), top);
        EXPECT_EQ(t.value("second", A::varY), top + 20);
    }
    // A child 10 high in a row 24 thick.
    for (const auto& [alignment, offset] : {std::pair{-1, 0.0f}, {0, 7.0f}, {1, 14.0f}}) {
        SCOPED_TRACE(alignment);
        AreaTree t(200, 100);
        // With the block at the top the row starts at y 0, so the short child's y is its offset in
        // the row; centred, that is (24 - 10) / 2 = 7. Its x is 100 because the row, 20 long, is
        // centred from 90.
        t.root().setInlineAlignmentV(-1);
        addSized(t, "tall", "root", A::placementInline, 10, 24);
        addSized(t, "short", "root", A::placementInline, 10, 10).setAlignmentV(alignment);
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.value("short", A::varY), offset);
        EXPECT_EQ(t.value("short", A::varX), 100.0f);
    }
}

TEST(ViewAreaPlacement, InlineChildrenBreakIntoRowsOnlyWhereTheyAskForIt) {
    struct Child {
        int32_t placement;
        bool visible;
        bool newRow;
    };
    const Child inl{A::placementInline, true, false};
    const Child inlNew{A::placementInline, true, true};
    const Child hiddenNew{A::placementInline, false, true};
    const Child topNew{A::placementTop, true, true};
    struct Case {
        const char* name;
        std::vector<Child> children;
        // The first and last child index of each row, counted over all children, hidden and docked
        // ones included.
        std::vector<std::pair<int, int>> rows;
    };
    // Two children of 150 exceed the window's 200 and still share a row: width alone breaks
    // nothing. The hidden child's flag carries over to the next visible one, index 2, and index 1
    // belongs to no row.
    const Case cases[] = {
        {"two wide children share one row", {inl, inl}, {{0, 1}}},
        {"a new row at the first child changes nothing", {inlNew, inl}, {{0, 1}}},
        {"a new row", {inl, inlNew, inl}, {{0, 0}, {1, 2}}},
        {"a hidden child's new row starts at the next visible one",
         {inl, hiddenNew, inl, inl},
         {{0, 0}, {2, 3}}},
        {"a docked child in between belongs to the row; its flag is ignored", {inl, topNew, inl}, {{0, 2}}},
        {"no inline children, no rows", {{A::placementTop, true, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(200, 100);
        for (size_t i = 0; i < c.children.size(); ++i) {
            CViewArea& child =
                addSized(t, "child" + std::to_string(i), "root", c.children[i].placement, 150, 10);
            child.setVisible(c.children[i].visible);
            child.setNewInlineRow(c.children[i].newRow);
        }
        ASSERT_TRUE(t.layout());
        std::vector<std::pair<int, int>> rows;
        for (int i = 0; i < t.root().inlineRowCount(); ++i)
            rows.emplace_back(t.root().inlineRow(i).first, t.root().inlineRow(i).last);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(ViewAreaPlacement, CompactSizesAddUpSideBySideAndTakeTheLargestStacked) {
    struct Case {
        const char* name;
        std::function<void(AreaTree&)> children;
        float width;
        float height;
    };
    const Case cases[] = {
        {"no children", [](AreaTree&) {}, 0, 0},
        {"only an overlay", [](AreaTree& t) { addSized(t, "o", "p", A::placementOverlay, 50, 30); }, 0, 0},
        {"left then top: the last docked child adds up too",
         [](AreaTree& t) {
             // A left child puts what follows beside it, even a top child: 50 + 80 = 130 wide, and
             // the larger of 20 and 10 high.
             addSized(t, "l", "p", A::placementLeft, 50, 20);
             addSized(t, "t", "p", A::placementTop, 80, 10);
         },
         130, 20},
        {"top then left",
         [](AreaTree& t) {
             // The same children in the other order are stacked, because the first one decides: 10
             // + 20 = 30 high and the larger of 80 and 50 wide.
             addSized(t, "t", "p", A::placementTop, 80, 10);
             addSized(t, "l", "p", A::placementLeft, 50, 20);
         },
         80, 30},
        {"rows: the longest, their thicknesses added; a docked child beside them",
         [](AreaTree& t) {
             // The rows are 30 + 40 = 70 and 50 long, 10 + 2 = 12 and 20 thick. With the left
             // child beside them that makes 70 + 15 = 85 wide and 12 + 20 = 32 high.
             addSized(t, "a", "p", A::placementInline, 30, 10);
             addSized(t, "b", "p", A::placementInline, 40, 10).setOuterBorderTop(2);
             addSized(t, "c", "p", A::placementInline, 50, 20).setNewInlineRow(true);
             addSized(t, "l", "p", A::placementLeft, 15, 5);
         },
         85, 32},
        {"a full-compact child gives its content size",
         [](AreaTree& t) {
             CViewArea& child = t.add("f", "p");
             child.setPlacement(A::placementLeft);
             // The child's content width is set by hand, and its inner borders come on top: 40 + 3
             // + 3 = 46.
             child.setCompactWidth(40);
             child.setInnerBorderLeft(3);
             child.setInnerBorderRight(3);
             child.setWidthFullCompact();
             child.setHeight(10);
         },
         46, 10},
        {"a stacked child sized by a share gives nothing",
         [](AreaTree& t) {
             // A balanced width is a share of what the parent has, so it says nothing about the
             // parent's natural width. The height is in pixels and still counts: 10 + 20 = 30.
             t.add("t", "p").setPlacement(A::placementTop);
             t.area("t").setWidthBalanced();
             t.area("t").setHeight(10);
             addSized(t, "l", "p", A::placementLeft, 50, 20);
         },
         50, 30},
        {"hidden children give nothing",
         [](AreaTree& t) {
             addSized(t, "l", "p", A::placementLeft, 50, 20);
             addSized(t, "h", "p", A::placementLeft, 70, 90).setVisible(false);
         },
         50, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(400, 300);
        CViewArea& p = t.add("p", "root");
        // The parent fills the window whatever its children are, so its compact size is checked
        // apart from its real size of 400 x 300.
        p.setPlacement(A::placementFull);
        p.setWidthRatio(1);
        p.setHeightRatio(1);
        c.children(t);
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.value("p", A::varCompactWidth), c.width);
        EXPECT_EQ(t.value("p", A::varCompactHeight), c.height);
    }
}

TEST(ViewAreaPlacement, AnExplicitCompactWidthSurvivesRebuilds) {
    AreaTree t(400, 300);
    CViewArea& p = t.add("p", "root");
    p.setPlacement(A::placementFull);
    // A width set by hand wins over the one the child would give, 50 at first and 70 later.
    p.setCompactWidth(40);
    p.setWidthCompact();
    CViewArea& child = addSized(t, "child", "p", A::placementLeft, 50, 20);
    ASSERT_TRUE(t.layout());
    child.setWidth(70);
    // Changing the inline alignment makes the pass rebuild the parent's formulas, which is where
    // the child's 70 could replace the 40. The compact height was not set by hand and still comes
    // from the child.
    p.setInlineAlignmentH(1);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.value("p", A::varCompactWidth), 40.0f);
    EXPECT_EQ(t.value("p", A::varWidth), 40.0f);
    EXPECT_EQ(t.value("p", A::varCompactHeight), 20.0f);
}
