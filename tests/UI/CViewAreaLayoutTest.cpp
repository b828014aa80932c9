// The layout pass: a whole window laid out and laid out again as it changes, the rounds of the
// pass, the order in which areas are applied, and what a failing view leaves behind.
#include "Core/LogTestSupport.h"
#include "UI/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tml;
using namespace tml::layouttest;

namespace {

using A = CViewArea;

struct Expected {
    const char* name;
    CRect total;
    CRect clip;
};

void expectRects(AreaTree& t, const std::vector<Expected>& table) {
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(t.handler(e.name).total, e.total);
        EXPECT_EQ(t.handler(e.name).clip, e.clip);
        EXPECT_EQ(t.area(e.name).totalRect(), e.total);
        EXPECT_EQ(t.area(e.name).clipRect(), e.clip);
    }
}

// A window of 400 x 300: a top bar, a left panel of three balanced children, and a main area that
// holds an inline row of three children, with a scrollable list docked to its bottom between the
// second and the third (docked children are placed first, whatever their order), and an overlay.
// The list scrolls a quarter of its 300 high content away, with a vertical scroll bar 12 wide.
void buildWindow(AreaTree& t) {
    CViewArea& bar = t.add("bar", "root");
    bar.setPlacement(A::placementTop);
    bar.setWidthRatio(1);
    bar.setHeight(40);

    CViewArea& panel = t.add("panel", "root");
    panel.setPlacement(A::placementLeft);
    panel.setWidth(100);
    panel.setHeightRatio(1);
    for (auto set :
         {&A::setInnerBorderLeft, &A::setInnerBorderTop, &A::setInnerBorderRight, &A::setInnerBorderBottom})
        (panel.*set)(4);
    for (const char* name : {"item1", "item2", "item3"}) {
        CViewArea& item = t.add(name, "panel");
        item.setPlacement(A::placementTop);
        item.setWidthRatio(1);
        item.setHeightBalanced();
    }

    CViewArea& overlay = t.add("overlay", "root");
    overlay.setPlacement(A::placementOverlay);
    overlay.setOuterBorderLeft(10);
    overlay.setOuterBorderTop(20);
    overlay.setWidth(50);
    overlay.setHeight(30);

    CViewArea& main = t.add("main", "root");
    main.setPlacement(A::placementFull);
    main.setWidthRatio(1);
    main.setHeightRatio(1);
    auto inlineChild = [&](const char* name, double width) {
        CViewArea& child = t.add(name, "main");
        child.setPlacement(A::placementInline);
        child.setWidth(width);
        child.setHeight(20);
        child.setOuterBorderLeft(5);
        child.setOuterBorderRight(5);
    };
    inlineChild("a", 60);
    inlineChild("b", 80);
    CViewArea& list = t.add("list", "main", true);
    list.setPlacement(A::placementBottom);
    list.setWidthRatio(1);
    list.setHeight(150);
    list.setScrollerWidth(12);
    list.setRatioY(0.5);
    list.setOffsetY(0.25);
    inlineChild("c", 40);

    CViewArea& scrollBar = t.add("scroll-bar", "list");
    scrollBar.setPlacement(A::placementScrollerV);
    scrollBar.setWidth(12);
    scrollBar.setHeightRatio(1);
    for (int k = 0; k < 6; ++k) {
        CViewArea& row = t.add("row" + std::to_string(k), "list");
        row.setPlacement(A::placementTop);
        row.setWidthRatio(1);
        row.setHeight(50);
    }
}

} // namespace

TEST(ViewAreaLayout, AWindowTakesItsPlacesAndKeepsThemAsItChanges) {
    AreaTree t(400, 300);
    buildWindow(t);
    ASSERT_TRUE(t.layout());
    // The list's content starts 0.25 x 150 / 0.5 = 75 above it; its viewport is 288 wide (the
    // scroll bar's strip is not part of it) and cuts the rows, some of them down to nothing.
    expectRects(t, {
                       {"root", {0, 0, 400, 300}, {0, 0, 400, 300}},
                       {"bar", {0, 0, 400, 40}, {0, 0, 400, 40}},
                       {"panel", {0, 40, 100, 260}, {0, 40, 100, 260}},
                       {"item1", {4, 44, 92, 84}, {4, 44, 92, 84}},
                       {"item2", {4, 128, 92, 84}, {4, 128, 92, 84}},
                       {"item3", {4, 212, 92, 84}, {4, 212, 92, 84}},
                       {"overlay", {10, 20, 50, 30}, {10, 20, 50, 30}},
                       {"main", {100, 40, 300, 260}, {100, 40, 300, 260}},
                       {"a", {150, 85, 60, 20}, {150, 85, 60, 20}},
                       {"b", {220, 85, 80, 20}, {220, 85, 80, 20}},
                       {"c", {310, 85, 40, 20}, {310, 85, 40, 20}},
                       {"list", {100, 75, 288, 300}, {100, 150, 288, 150}},
                       {"scroll-bar", {388, 150, 12, 150}, {388, 150, 12, 150}},
                       {"row0", {100, 75, 288, 50}, {100, 150, 288, 0}},
                       {"row1", {100, 125, 288, 50}, {100, 150, 288, 25}},
                       {"row2", {100, 175, 288, 50}, {100, 175, 288, 50}},
                       {"row3", {100, 225, 288, 50}, {100, 225, 288, 50}},
                       {"row4", {100, 275, 288, 50}, {100, 275, 288, 25}},
                       {"row5", {100, 325, 288, 50}, {100, 300, 288, 0}},
                   });
    EXPECT_EQ(t.area("main").inlineRowCount(), 1);
    EXPECT_EQ(t.value("panel", A::varChildCount), 3.0f);
    EXPECT_EQ(t.value("main", A::varChildCount), 4.0f);
    for (const char* name : {"root", "item2", "row5", "scroll-bar"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(t.handler(name).updates, 1);
        EXPECT_TRUE(isListed(t.store().redrawList(), &t.area(name)));
        EXPECT_FALSE(t.area(name).isLayoutPending());
    }
    EXPECT_EQ(t.store().layoutDirtyList(), nullptr);
    EXPECT_EQ(t.store().applyList(), nullptr);

    // The window grows by 100 and the list scrolls to the end: what depends on the width or the
    // scroll position follows, the left panel is not handed anything again.
    clearLists(t.store());
    t.root().setWidth(500);
    t.area("list").setOffsetY(0.5);
    ASSERT_TRUE(t.layout());
    expectRects(t, {
                       {"root", {0, 0, 500, 300}, {0, 0, 500, 300}},
                       {"bar", {0, 0, 500, 40}, {0, 0, 500, 40}},
                       {"main", {100, 40, 400, 260}, {100, 40, 400, 260}},
                       {"a", {200, 85, 60, 20}, {200, 85, 60, 20}},
                       {"c", {360, 85, 40, 20}, {360, 85, 40, 20}},
                       {"list", {100, 0, 388, 300}, {100, 150, 388, 150}},
                       {"scroll-bar", {488, 150, 12, 150}, {488, 150, 12, 150}},
                       {"row2", {100, 100, 388, 50}, {100, 150, 388, 0}},
                       {"row3", {100, 150, 388, 50}, {100, 150, 388, 50}},
                       {"row5", {100, 250, 388, 50}, {100, 250, 388, 50}},
                   });
    for (const char* name : {"panel", "item1", "item3", "overlay"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(t.handler(name).updates, 1);
        EXPECT_FALSE(isListed(t.store().redrawList(), &t.area(name)));
    }
}

TEST(ViewAreaLayout, APassWithoutWorkDoesNothing) {
    AreaTree t(400, 300);
    t.add("child", "root").setPlacement(A::placementTop);
    ASSERT_TRUE(t.layout());
    const auto calls = t.order;
    clearLists(t.store());
    int rounds = 0;
    ASSERT_TRUE(t.layout(&rounds));
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(t.order, calls);
    EXPECT_EQ(t.store().redrawList(), nullptr);
}

TEST(ViewAreaLayout, AChildPlacedNowhereLosesItsPositionFormulasButIsApplied) {
    AreaTree t(400, 300);
    CViewArea& loose = t.add("loose", "root");
    loose.setWidth(30);
    loose.setHeight(10);
    // A formula that an earlier placement might have left.
    CLayoutFormula formula;
    formula.pushVariable(t.root().varIndex(A::varWidth));
    t.store().setFormula(loose.varIndex(A::varX), formula);
    t.set("loose", A::varY, 7);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.store().codeCount(loose.varIndex(A::varX)), 0);
    EXPECT_EQ(t.handler("loose").total, (CRect{400, 7, 30, 10}));
    EXPECT_EQ(t.handler("loose").clip, (CRect{400, 7, 0, 10}));
    // Later rebuilds of the parent leave the values as they are, and the wider parent clips less.
    t.root().setWidth(450);
    t.root().setInlineAlignmentH(1);
    ASSERT_TRUE(t.layout());
    EXPECT_EQ(t.value("loose", A::varX), 400.0f);
    EXPECT_EQ(t.handler("loose").updates, 2);
    EXPECT_EQ(t.handler("loose").clip, (CRect{400, 7, 30, 10}));
}

TEST(ViewAreaLayout, MeasuringRunsAnotherRoundOnlyForWhatItChanged) {
    AreaTree t(400, 300);
    CViewArea& text = t.add("text", "root");
    text.setPlacement(A::placementTop);
    text.setWidthCompact();
    text.setHeight(20);
    ASSERT_TRUE(t.layout());
    const int updates = t.handler("text").updates;

    // Measuring that publishes the size it already has costs one more round and nothing else.
    t.handler("text").onMeasure = [&] { t.area("text").setCompactWidth(0); };
    t.store().addToMeasureList(&text);
    int rounds = 0;
    ASSERT_TRUE(t.layout(&rounds));
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(t.handler("text").measures, 1);
    EXPECT_EQ(t.handler("text").updates, updates);

    // A new size is applied in the round after the measuring.
    t.handler("text").onMeasure = [&] { t.area("text").setCompactWidth(120); };
    t.store().addToMeasureList(&text);
    ASSERT_TRUE(t.layout(&rounds));
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(t.handler("text").total, (CRect{140, 0, 120, 20}));
    EXPECT_EQ(t.handler("text").measures, 2);
}

TEST(ViewAreaLayout, AnAncestorListedAfterItsDescendantIsAppliedFirst) {
    struct Case {
        const char* name;
        int32_t unclipLevel;
        int32_t placement;
        std::vector<std::string> order;
    };
    // Areas whose clip does not look at their parents keep the list's order.
    const Case cases[] = {
        {"every ancestor clips", 0, A::placementTop, {"parent", "child"}},
        {"unclip level 1", 1, A::placementTop, {"parent", "child"}},
        {"only the root clips", -2, A::placementTop, {"child", "parent"}},
        {"window overlay", 0, A::placementWindowOverlay, {"child", "parent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaTree t(400, 300);
        CViewArea& parent = t.add("parent", "root");
        parent.setPlacement(A::placementFull);
        parent.setWidthRatio(1);
        parent.setHeightRatio(1);
        CViewArea& child = t.add("child", "parent");
        child.setPlacement(c.placement);
        child.setWidth(10);
        child.setHeight(10);
        ASSERT_TRUE(t.layout());
        clearLists(t.store());
        t.order.clear();
        child.setUnclipLevel(c.unclipLevel);
        parent.setSpreadLeft(1);
        ASSERT_TRUE(t.layout());
        EXPECT_EQ(t.order, c.order);
    }
}

TEST(ViewAreaLayout, AFailingViewStopsThePassAndItsWorkWaitsForTheNextCall) {
    // Three views one below the other; the second one fails to take its rectangles or to measure
    // its content, which makes the views 100 wide.
    struct Case {
        const char* name;
        bool measured;
        const char* message;
    };
    for (const Case& c : {Case{"hand-over", false, "Update of 'b' failed"},
                          Case{"measuring", true, "Measuring 'b' failed"}}) {
        SCOPED_TRACE(c.name);
        AreaTree t(400, 300);
        for (const char* name : {"a", "b", "c"}) {
            CViewArea& area = t.add(name, "root");
            area.setPlacement(A::placementTop);
            area.setHeight(10);
            if (!c.measured) {
                area.setWidth(100);
                continue;
            }
            area.setWidthCompact();
            t.store().addToMeasureList(&area);
            t.handler(name).onMeasure = [&t, name] { t.area(name).setCompactWidth(100); };
        }
        RecordingUpdateHandler& failing = t.handler("b");
        (c.measured ? failing.failMeasure : failing.failUpdate) = true;
        EXPECT_FALSE(t.layout());
        ASSERT_GE(t.error.size(), 3u);
        EXPECT_EQ(t.error[0], c.message);
        // The handler's own location, then those of the pass.
        for (size_t i = 2; i < t.error.size(); ++i)
            EXPECT_EQ(t.error[i].rfind("Sources/UI/CViewArea.cpp( ", 0), 0u) << t.error[i];
        // What came after the failing view was left undone.
        EXPECT_EQ(c.measured ? t.handler("c").measures : t.handler("c").updates, 0);

        failing.failUpdate = failing.failMeasure = false;
        ASSERT_TRUE(t.layout());
        for (const char* name : {"a", "b", "c"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(t.value(name, A::varWidth), 100.0f);
            EXPECT_FALSE(t.area(name).isLayoutPending());
            if (c.measured) {
                EXPECT_EQ(t.handler(name).measures, name[0] == 'b' ? 2 : 1);
            }
        }
        EXPECT_EQ(t.handler("b").total, (CRect{150, 10, 100, 10}));
        EXPECT_EQ(t.handler("c").total, (CRect{150, 20, 100, 10}));
        EXPECT_TRUE(isListed(t.store().redrawList(), &t.area("b")));
    }
}

TEST(ViewAreaLayout, AViewWhoseSizeNeverSettlesEndsThePassAfterItsRounds) {
    // Text whose wrapping toggles a scroll bar: every hand-over asks for measuring, and every
    // measuring changes the width.
    AreaTree t(400, 300);
    CViewArea& text = t.add("text", "root");
    text.setPlacement(A::placementTop);
    text.setWidthCompact();
    text.setHeight(20);
    RecordingUpdateHandler& h = t.handler("text");
    h.onUpdate = [&] { t.store().addToMeasureList(&text); };
    h.onMeasure = [&] { text.setCompactWidth(h.measures % 2 ? 100 : 112); };

    logtest::LogRecorder log;
    int rounds = 0;
    ASSERT_TRUE(t.layout(&rounds));
    EXPECT_EQ(rounds, A::kMaxLayoutRounds);
    EXPECT_EQ(h.measures, A::kMaxLayoutRounds);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Layout did not settle"}));
    // The work left is there for the next call, which runs its own rounds.
    EXPECT_TRUE(isListed(t.store().applyList(), &text));
    ASSERT_TRUE(t.layout(&rounds));
    EXPECT_EQ(h.measures, 2 * A::kMaxLayoutRounds);
    EXPECT_EQ(log.lines().size(), 2u);

    // Once it settles the pass ends quietly.
    h.onMeasure = [&] { text.setCompactWidth(100); };
    ASSERT_TRUE(t.layout(&rounds));
    EXPECT_LT(rounds, 4);
    EXPECT_EQ(log.lines().size(), 2u);
}
