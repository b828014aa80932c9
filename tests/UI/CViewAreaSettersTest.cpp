// The setters of layout areas: size rules as formulas that follow their sources, constants with
// their clamps, and the placement settings with the lists they put areas on.
#include "Core/LogTestSupport.h"
#include "UI/LayoutTestSupport.h"

#include "UI/CViewArea.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::layouttest;

namespace {

// A root, a plain parent under it with a plain and a scrollable child, and a scrollable parent
// with a plain child. Members go in reverse order, children first.
struct Tree {
    // Every area below is given this handler's address, so it is declared first and destroyed
    // last. The same order puts each parent before the areas that point to it.
    RecordingUpdateHandler handler;
    CViewArea root{&handler, nullptr, false};
    CViewArea parent{&handler, &root, false};
    CViewArea scrollParent{&handler, &root, true};
    CViewArea child{&handler, &parent, false};
    CViewArea scrollable{&handler, &parent, true};
    CViewArea scrolled{&handler, &scrollParent, false};
    // Variables live in one store shared through the root, so a value set for one area can feed a
    // formula of another.
    CLayoutExprStore& store() { return *root.store(); }
    // What the layout pass sets.
    void set(CViewArea& area, int var, double value) { store().setConstant(area.varIndex(var), value); }
};

} // namespace

// Each row arranges a tree, names one variable of one area and gives the value its formula must
// yield. Inputs the layout pass would provide are written with Tree::set, so no layout has to run.
TEST(CViewAreaSetters, SizeRules) {
    using A = CViewArea;
    // The setters run in the order written in each row. Some rows set a limit or an input after
    // the size on purpose, to show that a formula follows its sources and is not evaluated once.
    const struct {
        const char* name;
        std::function<void(Tree&)> setUp;
        // A pointer to member, because the tree it applies to is created later, in the loop.
        CViewArea Tree::*area;
        int var;
        float expected;
        int kind; // of the size variable, -1 when not a size rule
    } cases[] = {
        {"pixels limited by a maximum below the minimum",
         [](Tree& t) {
             t.child.setMinWidth(120);
             t.child.setMaxWidth(80);
             // The minimum is applied first and the maximum last: 100 is raised to 120, then cut
             // to 80. The other order would end at 120.
             t.child.setWidth(100);
         },
         &Tree::child, A::varWidth, 80.0f, A::sizePixels},
        {"negative pixels: 0 raised to the minimum, limited by the maximum",
         [](Tree& t) {
             t.child.setMinWidth(120);
             t.child.setMaxWidth(80);
             // A negative size counts as 0 before the limits apply: -3 becomes 0, then 120, then
             // 80.
             t.child.setWidth(-3);
         },
         &Tree::child, A::varWidth, 80.0f, A::sizePixels},
        {"negative pixels raised to the minimum",
         [](Tree& t) {
             t.child.setMinHeight(30);
             // With no maximum set, the large default does not interfere: -3 becomes 0 and is
             // raised to 30.
             t.child.setHeight(-3);
         },
         &Tree::child, A::varHeight, 30.0f, A::sizePixels},
        {"pixels rounded half away from zero", [](Tree& t) { t.child.setWidth(100.5); }, &Tree::child,
         A::varWidth, 101.0f, A::sizePixels},
        {"a limit set later still applies",
         [](Tree& t) {
             t.child.setHeight(100);
             // The limit comes after the size, so the height must be worked out again from 100
             // down to 70.
             t.child.setMaxHeight(70);
         },
         &Tree::child, A::varHeight, 70.0f, A::sizePixels},
        {"ratio 0.5 of 301, not rounded",
         [](Tree& t) {
             t.set(t.child, A::varAvailWidth, 301);
             // 301 * 0.5 stays 150.5; pixel sizes, in contrast, are rounded to whole numbers.
             t.child.setWidthRatio(0.5);
         },
         &Tree::child, A::varWidth, 150.5f, A::sizeRatio},
        {"ratio 1.5 behaves as 1",
         [](Tree& t) {
             t.set(t.child, A::varAvailWidth, 301);
             // The ratio is capped at 1, so the result is the full 301 and not 451.5.
             t.child.setWidthRatio(1.5);
         },
         &Tree::child, A::varWidth, 301.0f, A::sizeRatio},
        {"height ratio less the top and bottom outer borders",
         [](Tree& t) {
             t.set(t.child, A::varAvailHeight, 200);
             t.child.setOuterBorderTop(3);
             t.child.setOuterBorderBottom(4);
             // The left border is a decoy: a height formula that picked up a horizontal border
             // would miss the expected value by 50.
             t.child.setOuterBorderLeft(50);
             // The borders come off after the ratio is applied: 200 * 0.25 = 50, less 3 and 4
             // gives 43.
             t.child.setHeightRatio(0.25);
         },
         &Tree::child, A::varHeight, 43.0f, A::sizeRatio},
        {"balanced among three placed children",
         [](Tree& t) {
             t.set(t.parent, A::varChildCount, 3);
             t.set(t.child, A::varAvailWidth, 300);
             t.child.setOuterBorderLeft(5);
             t.child.setOuterBorderRight(5);
             // The share is taken before the borders come off: 300 / 3 = 100, less 5 and 5 gives
             // 90. Taking the borders off first would give about 96.67.
             t.child.setWidthBalanced();
         },
         &Tree::child, A::varWidth, 90.0f, A::sizeBalanced},
        {"balanced without placed children takes the whole size",
         [](Tree& t) {
             // The parent's count is still 0 here, although areas were constructed under it,
             // because the count is a variable that this row leaves alone. The formula must not
             // divide by it, and gives 300 - 5 - 5 = 290.
             t.set(t.child, A::varAvailWidth, 300);
             t.child.setOuterBorderLeft(5);
             t.child.setOuterBorderRight(5);
             t.child.setWidthBalanced();
         },
         &Tree::child, A::varWidth, 290.0f, A::sizeBalanced},
        {"balanced follows the parent's count",
         [](Tree& t) {
             t.set(t.child, A::varAvailHeight, 300);
             t.child.setHeightBalanced();
             // The count changes from 0 to 4 after the formula is in place, so the height must
             // move from 300 to 300 / 4 = 75.
             t.set(t.parent, A::varChildCount, 4);
         },
         &Tree::child, A::varHeight, 75.0f, A::sizeBalanced},
        {"balanced on the root is its minimum",
         [](Tree& t) {
             t.set(t.root, A::varAvailWidth, 300);
             t.root.setMinWidth(40);
             // The root has no parent whose count could be read, so the balanced part is 0 despite
             // the available 300, and the minimum raises it to 40.
             t.root.setWidthBalanced();
         },
         &Tree::root, A::varWidth, 40.0f, A::sizeBalanced},
        {"min-width balanced on the root is 0",
         [](Tree& t) {
             t.root.setMinWidth(40);
             // This rule replaces the minimum itself, so the earlier 40 is gone and nothing raises
             // the 0.
             t.root.setMinWidthBalanced();
         },
         &Tree::root, A::varMinWidth, 0.0f, -1},
        {"min-width compact of a scrollable area adds the scroller",
         [](Tree& t) {
             t.set(t.scrollable, A::varCompactWidth, 100);
             t.scrollable.setInnerBorderLeft(4);
             t.scrollable.setInnerBorderRight(6);
             t.scrollable.setScrollerWidth(12);
             // Content, both inner borders and the scroller add up: 100 + 4 + 6 + 12 = 122.
             t.scrollable.setMinWidthCompact();
         },
         &Tree::scrollable, A::varMinWidth, 122.0f, -1},
        {"min-width compact of a plain area",
         [](Tree& t) {
             t.set(t.child, A::varCompactWidth, 100);
             t.child.setInnerBorderLeft(4);
             t.child.setInnerBorderRight(6);
             // The same inputs as in the scrollable case, but a plain area has no scroller
             // variable, so the 12 is ignored and 100 + 4 + 6 = 110 remains.
             t.child.setScrollerWidth(12);
             t.child.setMinWidthCompact();
         },
         &Tree::child, A::varMinWidth, 110.0f, -1},
        {"compact height rounded",
         [](Tree& t) {
             t.child.setCompactHeight(20.25);
             t.child.setInnerBorderTop(0.25);
             // The sum is rounded, not its parts: 20.25 + 0.25 = 20.5 becomes 21, while rounding
             // each part first would give 20.
             t.child.setHeightCompact();
         },
         &Tree::child, A::varHeight, 21.0f, A::sizeCompact},
        {"full-compact takes the parent's content when it is larger",
         [](Tree& t) {
             t.set(t.parent, A::varCompactWidth, 200);
             t.set(t.scrollable, A::varAvailWidth, 150);
             t.scrollable.setScrollerWidth(10);
             // The parent's content of 200 wins over the available 150, and the scroller's 10 is
             // part of the result, 210.
             t.scrollable.setWidthFullCompact();
         },
         &Tree::scrollable, A::varWidth, 210.0f, A::sizeFullCompact},
        {"full-compact takes the available size less the borders when it is larger",
         [](Tree& t) {
             t.set(t.parent, A::varCompactHeight, 100);
             t.set(t.child, A::varAvailHeight, 150);
             t.child.setOuterBorderTop(10);
             t.child.setOuterBorderBottom(20);
             // The available side wins here: 150 - 10 - 20 = 120 is more than the parent's content
             // of 100.
             t.child.setHeightFullCompact();
         },
         &Tree::child, A::varHeight, 120.0f, A::sizeFullCompact},
        {"full-compact on the root reads 0 for the parent's content",
         [](Tree& t) {
             t.set(t.root, A::varAvailWidth, 300);
             t.root.setOuterBorderLeft(10);
             t.root.setOuterBorderRight(10);
             // With 0 standing in for the missing parent, the available side decides: 300 - 10 -
             // 10 = 280.
             t.root.setWidthFullCompact();
         },
         &Tree::root, A::varWidth, 280.0f, A::sizeFullCompact},
        {"max-width ratio",
         [](Tree& t) {
             t.set(t.child, A::varAvailWidth, 300);
             t.child.setOuterBorderRight(5);
             // A limit given as a ratio loses the outer borders like a size does: 300 * 0.5 - 5 =
             // 145, which cuts the 200 pixels set next. The kind stays that of the size, not of
             // the limit.
             t.child.setMaxWidthRatio(0.5);
             t.child.setWidth(200);
         },
         &Tree::child, A::varWidth, 145.0f, A::sizePixels},
        {"min-height ratio",
         [](Tree& t) {
             t.set(t.child, A::varAvailHeight, 80);
             // The minimum works out as 80 * 0.5 = 40 and raises the 10 pixels.
             t.child.setMinHeightRatio(0.5);
             t.child.setHeight(10);
         },
         &Tree::child, A::varHeight, 40.0f, A::sizePixels},
    };
    for (const auto& c : cases) {
        // A fresh tree for each row keeps limits and borders of one case out of the next.
        Tree t;
        c.setUp(t);
        const CViewArea& area = t.*c.area;
        EXPECT_FLOAT_EQ(area.value(c.var), c.expected) << c.name;
        // Only width and height have a kind to compare; rows about a minimum carry -1 and skip
        // this check.
        const bool isSize = c.var == A::varWidth || c.var == A::varHeight;
        if (isSize) {
            EXPECT_EQ(c.var == A::varWidth ? area.widthKind() : area.heightKind(), c.kind) << c.name;
        }
    }
}

// The lists are cleared between steps, so each expectation shows just what the calls right before
// it queued. Areas appear in the order they were queued.
TEST(CViewAreaSetters, PlacementSettingsQueueTheAreasTheyChange) {
    Tree t;
    CLayoutExprStore& store = t.store();
    // Constructing the tree has already queued areas, which would hide what the setters do.
    clearLists(store);

    // An unchanged alignment does nothing; a new one re-places the parent.
    t.child.setAlignmentH(0);
    t.child.setAlignmentV(0);
    EXPECT_EQ(store.layoutDirtyList(), nullptr);
    t.child.setAlignmentH(-1);
    EXPECT_EQ(areasOf(store.layoutDirtyList()), (std::vector<const CViewArea*>{&t.parent}));
    // The new-row flag always does, changed or not.
    clearLists(store);
    t.child.setNewInlineRow(false);
    EXPECT_EQ(areasOf(store.layoutDirtyList()), (std::vector<const CViewArea*>{&t.parent}));
    // Inline flow settings re-place the area's own children.
    clearLists(store);
    t.child.setInlineAlignmentH(1);
    t.scrollable.setInlineVertical(true);
    EXPECT_EQ(areasOf(store.layoutDirtyList()), (std::vector<const CViewArea*>{&t.child, &t.scrollable}));
    // Spread and unclip level re-apply the area itself; the unclip level forces the next hand-over.
    clearLists(store);
    t.child.setSpreadLeft(2.5);
    // Being on the apply list and being marked as changed are separate: the spread brings only the
    // first.
    EXPECT_FALSE(t.child.isChanged());
    t.scrollable.setUnclipLevel(0);
    EXPECT_TRUE(t.scrollable.isChanged());
    EXPECT_FLOAT_EQ(t.child.spreadLeft(), 2.5f);
    EXPECT_EQ(areasOf(store.applyList()), (std::vector<const CViewArea*>{&t.child, &t.scrollable}));
    // None of the calls since the last clearing may ask for a new layout.
    EXPECT_EQ(store.layoutDirtyList(), nullptr);
}

// A scroller placement is accepted only under a parent made scrollable; otherwise the area falls
// back to inline and one message is logged.
TEST(CViewAreaSetters, ScrollerPlacementsNeedAScrollingParent) {
    Tree t;
    CLayoutExprStore& store = t.store();
    clearLists(store);
    logtest::LogRecorder log;

    t.child.setPlacement(CViewArea::placementScrollerV);
    EXPECT_EQ(t.child.placement(), CViewArea::placementInline);
    EXPECT_TRUE(t.child.isInScroller());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Invalid placement 11, parent view does not support scrolling"}));
    // The fallback is a real placement change too, so the parent still has to be laid out again.
    EXPECT_EQ(areasOf(store.layoutDirtyList()), (std::vector<const CViewArea*>{&t.parent}));

    t.scrolled.setPlacement(CViewArea::placementScrollerH);
    EXPECT_EQ(t.scrolled.placement(), CViewArea::placementScrollerH);
    EXPECT_TRUE(t.scrolled.isInScroller());
    t.scrolled.setPlacement(CViewArea::placementLeft);
    EXPECT_EQ(t.scrolled.placement(), CViewArea::placementLeft);
    // Still the one message from the rejected call: the valid placements log nothing.
    EXPECT_EQ(log.lines().size(), 1u);
    // An area made inside a scroller part is in the scroller too.
    CViewArea inner(&t.handler, &t.scrolled, false);
    // The parent is placed left by now, so the result does not hang on its current placement being
    // a scroller one.
    EXPECT_TRUE(inner.isInScroller());
    // The temporary area is destroyed at the end of this statement, while its parent still exists.
    EXPECT_FALSE(CViewArea(&t.handler, &t.parent, false).isInScroller());

    // The root stays placed full.
    t.root.setPlacement(CViewArea::placementLeft);
    EXPECT_EQ(t.root.placement(), CViewArea::placementFull);
}

TEST(CViewAreaSetters, ConstantsAndRatios) {
    Tree t;
    using A = CViewArea;
    EXPECT_TRUE(t.child.isAutoCompactWidth());
    t.child.setCompactWidth(40);
    // An explicit compact size ends the automatic one for that axis alone; the height stays
    // automatic.
    EXPECT_FALSE(t.child.isAutoCompactWidth());
    EXPECT_TRUE(t.child.isAutoCompactHeight());
    EXPECT_FLOAT_EQ(t.child.value(A::varCompactWidth), 40.0f);
    // The value is clamped to 0, but the call still counts as explicit and turns the automatic
    // height off.
    t.child.setCompactHeight(-5);
    EXPECT_FALSE(t.child.isAutoCompactHeight());
    EXPECT_FLOAT_EQ(t.child.value(A::varCompactHeight), 0.0f);
    // Borders are stored as given, limits at least 0.
    t.child.setOuterBorderTop(-2);
    t.child.setMaxHeight(-2);
    EXPECT_FLOAT_EQ(t.child.value(A::varOuterTop), -2.0f);
    EXPECT_FLOAT_EQ(t.child.value(A::varMaxHeight), 0.0f);

    t.scrollable.setMinRatioX(0.00001);
    // Minimum ratios are kept between 1e-4 and 1, so 0.00001 is raised and the 3 below is cut.
    EXPECT_DOUBLE_EQ(t.scrollable.minRatioX(), 1e-4);
    t.scrollable.setMinRatioY(3);
    EXPECT_DOUBLE_EQ(t.scrollable.minRatioY(), 1.0);
    t.scrollable.setRatioX(0);
    EXPECT_FLOAT_EQ(t.scrollable.value(A::varRatioX), 1e-4f);
    t.scrollable.setRatioY(0.5);
    // The minimum for Y was clamped to 1 above, and it raises the 0.5 to 1. The order of the two
    // calls matters to this expectation.
    EXPECT_FLOAT_EQ(t.scrollable.value(A::varRatioY), 1.0f);
    t.scrollable.setOffsetX(0.25);
    t.scrollable.setScrollerHeight(12);
    EXPECT_FLOAT_EQ(t.scrollable.value(A::varOffsetX), 0.25f);
    EXPECT_FLOAT_EQ(t.scrollable.value(A::varScrollerHeight), 12.0f);

    // An area that does not scroll has no such variables and ignores them.
    CLayoutExprStore& store = t.store();
    clearLists(store);
    t.child.setRatioX(0.5);
    t.child.setOffsetY(3);
    t.child.setScrollerWidth(12);
    EXPECT_EQ(t.child.varIndex(A::varScrollerWidth), CLayoutExprStore::kNoVar);
    // Ignored setters must not queue the area either, so the list stays empty.
    EXPECT_EQ(store.applyList(), nullptr);
}
