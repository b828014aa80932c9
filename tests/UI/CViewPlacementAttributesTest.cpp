// The placement attributes: the border texts, the values each handler hands its area at a
// user-interface scale of 1.5, keyword errors, placement rewrites, opacity clamping, visibility and
// the order in which the border setters run.
#include "UI/CViewBasePlacement.h"

#include "Core/Application.h"
#include "UI/CSectorMap.h"

#include "ViewTestSupport.h"

#include <algorithm>

using namespace tml;
using namespace tml::viewtest;

namespace placementattrtest {

// A view that counts the layout passes it asks for.
class TLayoutView : public CView {
public:
    // The count rises before the base call, so a pass that fails is counted as well. The real pass
    // still runs, because the hiding test reads the rectangles it leaves behind.
    CErrorList* refreshLayout() override {
        ++layouts;
        return CView::refreshLayout();
    }
    int layouts = 0;
};

// A view that refuses to be docked.
class TUndockableView : public CView {
public:
    // Refuses exactly the two texts that a "full-compact" size writes into an inline view's
    // placement: "top" for the width and "left" for the height. The error returns before the base
    // handler runs, so the area keeps its old placement. Other texts pass through, which lets the
    // view be created as "inline".
    CErrorList* attrPlacement(CAttrValue* value) override {
        if (value->getString() == "top" || value->getString() == "left")
            return TML_ERROR(fullName(), "@tmlstr_Test_undockable Cannot dock '%1'.", value->getString());
        return CView::attrPlacement(value);
    }
};

// The rows are static because callers keep working with the returned pointer after this function
// ends. The end row closes the table, so new classes go above it.
const CClassTagEntry* layoutViewRows() {
    static const CClassTagEntry rows[] = {
        classRow<TLayoutView>("test:layout-view"),
        classRow<TUndockableView>("test:undockable-view"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// A window of 400 x 300 at a user-interface scale of 1.5.
class PlacementAttrTest : public ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), layoutViewRows()};
    }
    // The scale is a global that the handlers multiply by at the moment an attribute is set, so it
    // is changed before the tree and its views are made. A view built earlier would hold sizes for
    // another scale.
    void SetUp() override {
        ViewTest::SetUp();
        savedScale = uiScale;
        uiScale = 1.5;
        ui = makeTree();
        root = addView<TLayoutView>(ui, "window", {{"is-root-view", "true"}}, "test:layout-view");
        ASSERT_NE(root, nullptr);
        // These are final pixels, not layout pixels: place does not multiply by the scale, so the
        // root is 400 wide and a width of 50% later comes to 200.
        place(root, 0, 0, 400, 300);
    }
    // Puts the global scale back for the tests that follow. This also covers the border test,
    // which changes the scale a second time in its body.
    void TearDown() override {
        uiScale = savedScale;
        ViewTest::TearDown();
    }

    // Sets an attribute as a description or a state does, at once; the error's first entry.
    static std::string set(CObject* view, const char* name, const char* text) {
        // A call without an error gives an empty string, so the tests assert success by comparing
        // with "". The final true applies the attribute immediately instead of just storing its
        // text.
        return takeMessage(view->setAttribute(CString(name), CString(text), true));
    }
    // Reads the variable as it stands now. A fixed size can be read straight after its attribute
    // is set, while a percentage needs layOut first because it depends on the parent's room.
    static float var(const CView* view, int variable) { return view->viewArea->value(variable); }

    double savedScale = 1.0;
    CObject* ui = nullptr;
    TLayoutView* root = nullptr;
};

// The comparison is exact, without a tolerance. That works because the expected sides, such as
// 3.75 or -1.25, are sums of binary fractions that a double holds exactly.
struct Border {
    double left, top, right, bottom;
    bool operator==(const Border&) const = default;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// Border. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Border& b, std::ostream* os) {
    *os << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

// Each side starts at -99, a value no case expects, so a side the parser left unwritten shows up
// as a mismatch instead of passing for 0.
Border parse(const CObject* view, const CString& text, bool round, bool scale) {
    Border b{-99, -99, -99, -99};
    CViewBasePlacement::parseBorder(view, text, b.left, b.top, b.right, b.bottom, round, scale);
    return b;
}

} // namespace placementattrtest

using namespace placementattrtest;

// Items are separated by spaces and handled from left to right. Letters choose the sides, and an
// item without letters sets all four. A plain item replaces a side's value, while one starting
// with '*' adds to it: "lr3 *l2" sets left and right to 3, then raises left to 5.
TEST_F(PlacementAttrTest, BorderTextsGiveFourSidesAndStopAtTheFirstBadNumber) {
    struct Case {
        const char* text;
        // The order is left, top, right, bottom, so "t4 b2" is expected as {0, 4, 0, 2}. Sides
        // that no item names are 0.
        Border expected;
        bool logged;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 0}, false},
        {"8", {8, 8, 8, 8}, false},
        {"+8", {8, 8, 8, 8}, false},
        {"t4 b2", {0, 4, 0, 2}, false},
        {"  lr3   *l2 ", {5, 0, 3, 0}, false},
        {"2 *t1.5", {2, 3.5, 2, 2}, false},
        {"t-1.25", {0, -1.25, 0, 0}, false},
        {"TB", {0, 0, 0, 0}, false},       // side letters alone
        {"8 t1.2.3", {8, 0, 8, 8}, false}, // allowed characters, no number: 0
        {"8 r1-2", {8, 8, 0, 8}, false},
        {"5 x", {5, 5, 5, 5}, true},      // the earlier items stay
        {"t1,5", {0, 0, 0, 0}, true},     // only '.' separates a fraction
        {"4\t", {0, 0, 0, 0}, true},      // a tab is part of the item
        {"2 ++3 l7", {2, 2, 2, 2}, true}, // one '+' only; nothing after the bad item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The log is compared as a whole list, so a line left by the previous case would make this
        // one fail.
        log.lines.clear();
        EXPECT_EQ(parse(root, CString(c.text), false, false), c.expected);
        if (c.logged)
            EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid border syntax: '" + std::string(c.text) +
                                                          "' (2) // ui.window"});
        else
            EXPECT_TRUE(log.lines.empty());
    }
    // Without a view, or with a view without a name, the line names none.
    log.lines.clear();
    parse(nullptr, CString("q"), false, false);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid border syntax: 'q' (2)"});

    // A 16-bit text reads alike.
    CString wide("l2 *l1");
    // Converts the same text to 16-bit characters in place. The plain item gives left 2 and the
    // '*' item adds 1, hence 3.
    wide.makeWide();
    EXPECT_EQ(parse(root, wide, false, false), (Border{3, 0, 0, 0}));

    // Scaling comes first, then rounding half away from zero (the fixture's scale is 1.5).
    EXPECT_EQ(parse(root, CString("l-1.5 t2.5"), true, false), (Border{-2, 3, 0, 0}));
    // At 1.25 the text "3" becomes 3.75, which stays as it is without rounding and becomes 4 with
    // it. Rounding first would leave 3.75 in both calls, so this pair tells the two orders apart.
    uiScale = 1.25;
    EXPECT_EQ(parse(root, CString("3"), false, true), (Border{3.75, 3.75, 3.75, 3.75}));
    EXPECT_EQ(parse(root, CString("3"), true, true), (Border{4, 4, 4, 4}));
}

// The cases share two views and run in the order listed, so a later case sees what an earlier one
// left. The "auto" case depends on this: its 30 comes from the "20" just before it.
TEST_F(PlacementAttrTest, HandlersHandTheirAreaScaledSizesFractionsAndFallbacks) {
    CView* box = addView(root, "box", {{"placement", "overlay"}});
    CView* pane = addView(root, "pane", {{"placement", "overlay"}, {"is-scrollable", "true"}});
    ASSERT_TRUE(box && pane);
    struct Case {
        CView* view;
        const char* attribute;
        const char* text;
        int variable;
        float expected;
    };
    // Sizes are multiplied by 1.5 and then rounded by the area: "7,5" is 11.25 and ends as 11. A
    // comma is accepted here, unlike in a border text. Unreadable text gives 0 for sizes and
    // offsets but 1 for a ratio, since a ratio of 0 would collapse the content.
    const Case cases[] = {
        {box, "width", "120", CViewArea::varWidth, 180},
        {box, "width", "abc", CViewArea::varWidth, 0},
        {box, "width", "", CViewArea::varWidth, 0},
        {box, "width", "0x10", CViewArea::varWidth, 24},  // an integer of 16 layout pixels
        {box, "height", "7,5", CViewArea::varHeight, 11}, // 11.25, rounded by the area
        {box, "min-width", "10.", CViewArea::varMinWidth, 15},
        {box, "max-height", "1e3", CViewArea::varMaxHeight, 0}, // no exponents
        {box, "compact-width", "20", CViewArea::varCompactWidth, 30},
        {box, "compact-width", "auto", CViewArea::varCompactWidth, 30}, // the number stays
        {box, "inner-border", "3", CViewArea::varInnerLeft, 5},         // 4.5 rounded
        {box, "inner-border", "3", CViewArea::varInnerBottom, 5},
        {box, "outer-border", "t4", CViewArea::varOuterTop, 6},
        {box, "outer-border", "t4", CViewArea::varOuterLeft, 0},
        {pane, "scroller-width", "10", CViewArea::varScrollerWidth, 15},
        {pane, "scroller-height", "abc", CViewArea::varScrollerHeight, 0},
        {pane, "offset-x", "12.5", CViewArea::varOffsetX, 12.5f}, // not scaled
        {pane, "offset-y", "5", CViewArea::varOffsetY, 5},
        {pane, "offset-y", "true", CViewArea::varOffsetY, 0}, // a boolean is no number
        {pane, "ratio-x", "0.5", CViewArea::varRatioX, 0.5f},
        {pane, "ratio-x", "abc", CViewArea::varRatioX, 1},
        {pane, "ratio-y", ".25", CViewArea::varRatioY, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.text);
        ASSERT_EQ(set(c.view, c.attribute, c.text), "");
        EXPECT_FLOAT_EQ(var(c.view, c.variable), c.expected);
    }
    // The width is no longer automatic after the texts "20" and "auto", so the later "auto" does
    // not bring that state back. The height was given no compact size and is still automatic.
    EXPECT_FALSE(box->viewArea->isAutoCompactWidth());
    EXPECT_TRUE(box->viewArea->isAutoCompactHeight());

    // Spreads are scaled, not rounded.
    ASSERT_EQ(set(box, "spread", "3 *b1"), "");
    // The same "3" that gave an inner border of 5 stays 4.5 here. The bottom side adds before it
    // scales: 3 plus 1 is 4, times 1.5 is 6.
    EXPECT_FLOAT_EQ(box->viewArea->spreadLeft(), 4.5f);
    EXPECT_FLOAT_EQ(box->viewArea->spreadBottom(), 6.0f);
    // An unreadable minimum ratio ends at 0.0001 instead of 0, so the lower bound of the ratio
    // stays above zero.
    ASSERT_EQ(set(pane, "min-ratio-x", "abc"), "");
    EXPECT_DOUBLE_EQ(pane->viewArea->minRatioX(), 0.0001);
    ASSERT_EQ(set(pane, "min-ratio-y", "0,5"), "");
    EXPECT_DOUBLE_EQ(pane->viewArea->minRatioY(), 0.5);

    // Percentages are fractions of the room the layout gives, never scaled.
    ASSERT_EQ(set(box, "width", "50%"), "");
    ASSERT_EQ(set(box, "height", "abc%"), "");
    ASSERT_EQ(set(pane, "width", "full"), "");
    EXPECT_EQ(box->viewArea->widthKind(), CViewArea::sizeRatio);
    // Percentages have no pixel value until this pass. Half of the root's 400 is 200; scaling it
    // as well would give 300. The unreadable "abc%" counts as a fraction of 0.
    layOut(root);
    EXPECT_FLOAT_EQ(var(box, CViewArea::varWidth), 200);
    EXPECT_FLOAT_EQ(var(box, CViewArea::varHeight), 0);
    EXPECT_FLOAT_EQ(var(pane, CViewArea::varWidth), 400);

    // Keywords and switches.
    ASSERT_EQ(set(box, "alignment-h", "right"), "");
    ASSERT_EQ(set(box, "alignment-v", "center"), "");
    ASSERT_EQ(set(box, "inline-alignment-h", "left"), "");
    ASSERT_EQ(set(box, "inline-alignment-v", "bottom"), "");
    ASSERT_EQ(set(box, "is-inline-vertical", "true"), "");
    ASSERT_EQ(set(box, "is-new-inline-row", "1"), "");
    // Left is stored as -1, the centre as 0, and right and bottom as 1, on both axes.
    EXPECT_EQ(box->viewArea->alignmentH(), 1);
    EXPECT_EQ(box->viewArea->alignmentV(), 0);
    EXPECT_EQ(box->viewArea->inlineAlignmentH(), -1);
    EXPECT_EQ(box->viewArea->inlineAlignmentV(), 1);
    EXPECT_TRUE(box->viewArea->isInlineVertical());
    EXPECT_TRUE(box->viewArea->isNewInlineRow());

    // The hint keeps the width of its text.
    CString wide("Gain \xB1");
    // The text holds a character above 127, so narrowing it on the way to the hint could change
    // it. The attribute is set directly because the helper set takes narrow text.
    wide.makeWide();
    ASSERT_EQ(box->setAttribute(CString("hint"), wide, true), nullptr);
    EXPECT_TRUE(box->hint.isWide());
    EXPECT_EQ(box->hint, wide);
}

// Keywords must match exactly, including case and leading spaces. The box starts docked left and
// aligned left, so a handler that wrote a default before failing would be noticed at the end.
TEST_F(PlacementAttrTest, UnknownKeywordsFailAndLeaveTheAreaAlone) {
    CView* box = addView(root, "box", {{"placement", "left"}, {"alignment-h", "left"}});
    ASSERT_NE(box, nullptr);
    struct Case {
        const char* attribute;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"alignment-h", "Left", "Invalid alignment-h 'Left'."},
        {"alignment-h", " left", "Invalid alignment-h ' left'."},
        {"alignment-v", "middle", "Invalid alignment-v 'middle'."},
        {"inline-alignment-h", "top", "Invalid inline-alignment-h 'top'."},
        {"inline-alignment-v", "", "Invalid inline-alignment-v ''."},
        {"placement", "Top", "Invalid placement 'Top'."},
        {"placement", "match", "Invalid match ''."}, // no "placement-match"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.text);
        // The first entry is the message and the second the place that raised it. Later entries
        // come from the functions that passed the error on.
        const std::vector<std::string> entries =
            takeEntries(box->setAttribute(CString(c.attribute), CString(c.text), true));
        // Stops the test before the indexing below could run past the end of a shorter list.
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[0], c.message);
        // A search limited to position 0 tests for a prefix. The text after the bracket is left
        // out, so moving code within the source file does not break the test.
        EXPECT_EQ(entries[1].rfind("Sources/UI/CViewPlacementAttributes.cpp( ", 0), 0u) << entries[1];
        EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                               [](const std::string& e) {
                                   return e.rfind("Sources/UI/CViewBasePlacement.cpp( ", 0) == 0;
                               }),
                  entries.end());
    }
    EXPECT_EQ(box->viewArea->alignmentH(), -1);
    EXPECT_EQ(box->viewArea->placement(), CViewArea::placementLeft);
    // With false the path is stored without being applied, so an unresolvable target gives no
    // error here. It is reported once "match" tries to resolve it, and the area is then left
    // without a match target.
    ASSERT_EQ(box->setAttribute(CString("placement-match"), CString("^.nowhere"), false), nullptr);
    EXPECT_EQ(set(box, "placement", "match"), "Invalid match '^.nowhere'.");
    EXPECT_EQ(box->viewArea->matchArea(), nullptr);

    // A root view fills its window, whatever it is told.
    EXPECT_EQ(set(root, "placement", "Top"), "");
    // Even "Top", which fails on the box above, is accepted by the root, so a root does not reject
    // unknown keywords. The valid "left" is ignored just the same.
    EXPECT_EQ(set(root, "placement", "left"), "");
    EXPECT_EQ(root->viewArea->placement(), CViewArea::placementFull);
}

TEST_F(PlacementAttrTest, MatchChildrenKeepTheirSizeAndFullCompactDocksAnInlineView) {
    CView* model = addView(root, "model", {{"width", "40"}});
    // The target is listed ahead of the placement because "match" reads it and fails when it is
    // empty. The path goes up to the parent and down to the model, which therefore has to exist
    // already.
    CView* follower = addView(root, "follower", {{"placement-match", "^.model"}, {"placement", "match"}});
    ASSERT_TRUE(model && follower);
    EXPECT_EQ(follower->viewArea->placement(), CViewArea::placementMatch);
    EXPECT_EQ(follower->viewArea->matchArea(), model->viewArea);
    ASSERT_EQ(set(follower, "width", "100"), "");
    ASSERT_EQ(set(follower, "height", "full-compact"), "");
    // Both sizes were accepted without an error, yet neither left a size rule. The width reads 0
    // and not 150, because a matching view takes its size from the other view.
    EXPECT_EQ(follower->viewArea->widthKind(), CViewArea::sizeNone);
    EXPECT_EQ(follower->viewArea->heightKind(), CViewArea::sizeNone);
    EXPECT_FLOAT_EQ(var(follower, CViewArea::varWidth), 0);

    struct Case {
        const char* attribute;
        const char* placement;
        const char* placementAfter;
        int32_t kindAfter;
    };
    // An inline view is docked across the axis of its full-compact size: to the top for a width,
    // to the left for a height. A view that already fills its parent keeps its placement.
    const Case cases[] = {
        {"width", "inline", "top", CViewArea::placementTop},
        {"height", "inline", "left", CViewArea::placementLeft},
        {"width", "full", "full", CViewArea::placementFull},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " on " + c.placement);
        const std::string name = "v" + std::to_string(n++);
        CView* view = addView(root, name.c_str(), {{"placement", c.placement}});
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(set(view, c.attribute, "full-compact"), "");
        // The attribute text and the area's kind are checked separately, since the rewrite has to
        // change both. If they drifted apart, a later reading of the attribute would contradict
        // the layout.
        EXPECT_EQ(utf8(view->getAttrString(CString("placement"))), c.placementAfter);
        EXPECT_EQ(view->viewArea->placement(), c.kindAfter);
        EXPECT_EQ(std::string(c.attribute) == "width" ? view->viewArea->widthKind()
                                                      : view->viewArea->heightKind(),
                  CViewArea::sizeFullCompact);
    }

    // A failing rewrite is passed on, and the size rule is not set.
    CView* undockable = addView(root, "undockable", {{"placement", "inline"}}, "test:undockable-view");
    ASSERT_NE(undockable, nullptr);
    const std::vector<std::string> entries =
        takeEntries(undockable->setAttribute(CString("height"), CString("full-compact"), true));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Cannot dock 'left'.");
    EXPECT_EQ(undockable->viewArea->heightKind(), CViewArea::sizeNone);
    EXPECT_EQ(undockable->viewArea->placement(), CViewArea::placementInline);
    // The text already says "left" although the area is still inline: the attribute is stored
    // before its handler runs, and a failing handler does not take it back.
    EXPECT_EQ(utf8(undockable->getAttrString(CString("placement"))), "left");
}

TEST_F(PlacementAttrTest, OpacitiesAreClampedAndAnUnchangedValueRepaintsNothing) {
    CView* box = addView(root, "box", {});
    CView* inner = addView(box, "inner", {});
    ASSERT_TRUE(box && inner);
    layOut(root);
    struct Case {
        const char* attribute;
        const char* text;
        double own;
    };
    // The two attributes read text differently. "opacity" understands a percentage and falls back
    // to 0, while "draw-opacity" does not and falls back to 1, so "50%" means 0.5 for one and 1.0
    // for the other. Results are clamped to the range 0 to 1.
    const Case cases[] = {
        {"opacity", "50%", 0.5},      {"opacity", "150%", 1.0},     {"opacity", "-0.5", 0.0},
        {"opacity", "abc", 0.0},      {"opacity", "0,25", 0.25},    {"draw-opacity", "0,5", 0.5},
        {"draw-opacity", "abc", 1.0}, {"draw-opacity", "50%", 1.0}, {"draw-opacity", "-3", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.text);
        ASSERT_EQ(set(box, c.attribute, c.text), "");
        const bool draw = std::string(c.attribute) == "draw-opacity";
        EXPECT_DOUBLE_EQ(draw ? box->drawOpacity : box->viewOpacity, c.own);
        // The child follows through its cumulative value.
        EXPECT_DOUBLE_EQ(draw ? inner->cumulativeDrawOpacity : inner->cumulativeOpacity, c.own);
    }

    // The same value again: nothing is queued.
    ASSERT_EQ(set(box, "opacity", "0.6"), "");
    // Taking the list hands it to the caller, who deletes it, and leaves the store without one. A
    // null list below therefore means that no redraw was queued after this point.
    delete root->viewArea->store()->takeRedrawList();
    box->isWholeViewDirty = false;
    ASSERT_EQ(set(box, "opacity", "60%"), "");
    // The last draw-opacity case, "-3", was clamped to 0, so this 0 is no change. Like "60%" after
    // "0.6", it shows that the parsed value is compared and not the text.
    ASSERT_EQ(set(box, "draw-opacity", "0"), "");
    EXPECT_EQ(root->viewArea->store()->redrawList(), nullptr);
    EXPECT_FALSE(box->isWholeViewDirty);
}

TEST_F(PlacementAttrTest, HidingLaysOutOnceAndRebuildsTheStaticPictureUnderAStaticView) {
    auto* still = addView<TLayoutView>(root, "still", {}, "test:layout-view");
    auto* moving = addView<TLayoutView>(root, "moving", {{"is-dynamic", "true"}}, "test:layout-view");
    ASSERT_TRUE(still && moving);
    place(still, 200, 150, 100, 50);
    place(moving, 0, 0, 50, 50);
    layOut(root);
    CSectorMap* map = root->sectorMap;
    // Sectors are 128 pixels square, so 400 x 300 needs 4 columns and 3 rows, the last of each
    // being partly covered.
    ASSERT_EQ(takeMessage(map->resize(root, 400, 300)), "");
    ASSERT_EQ(map->columns() * map->rows(), 12);
    // The sectors whose cached static picture was dropped since the last call.
    auto dropped = [&] {
        // Positions are collected row by row, so expected lists must follow that order. Each
        // sector is marked valid again on the way, which makes the next call report just the newer
        // drops.
        std::vector<CSectorMap::Position> positions;
        for (int32_t row = 0; row < map->rows(); ++row)
            for (int32_t column = 0; column < map->columns(); ++column) {
                CSector* sector = map->sector(column, row);
                if (!sector->isStaticCacheValid) positions.push_back({column, row});
                sector->isStaticCacheValid = true;
            }
        return positions;
    };
    // This call discards what creating and placing the views dropped, so that the first check sees
    // the effect of hiding alone.
    dropped();

    ASSERT_EQ(set(still, "is-hidden", "true"), "");
    ASSERT_EQ(set(still, "is-hidden", "true"), "");
    EXPECT_EQ(still->layouts, 1);
    EXPECT_FALSE(still->viewArea->isVisible());
    // The pass has run: the hidden view holds empty rectangles.
    EXPECT_EQ(still->viewArea->totalRect(), CRect{});
    // The sectors under (200, 150; 100 x 50): columns 1 and 2 of row 1.
    EXPECT_EQ(dropped(), (std::vector<CSectorMap::Position>{{1, 1}, {2, 1}}));

    ASSERT_EQ(set(moving, "is-hidden", "yes"), ""); // not a boolean: false, already so
    EXPECT_EQ(moving->layouts, 0);
    ASSERT_EQ(set(moving, "is-hidden", "1"), "");
    EXPECT_EQ(moving->layouts, 1);
    // Hiding the dynamic view laid out once but left the cached static pictures alone, since it is
    // not part of them.
    EXPECT_TRUE(dropped().empty());

    // "is-visible" stores the negation as "is-hidden", which then rules.
    ASSERT_EQ(set(still, "is-visible", "true"), "");
    EXPECT_EQ(utf8(still->getAttrString(CString("is-hidden"))), "0");
    EXPECT_TRUE(still->viewArea->isVisible());
    // Each real change of visibility costs one pass: showing makes it the second, hiding again the
    // third.
    EXPECT_EQ(still->layouts, 2);
    ASSERT_EQ(set(still, "is-visible", "false"), "");
    EXPECT_EQ(still->getAttrInt(CString("is-hidden")), 1);
    EXPECT_FALSE(still->viewArea->isVisible());
    EXPECT_EQ(still->layouts, 3);

    // The root area ignores its visibility: every "true" lays out again and drops the pictures of
    // every sector under it, "false" does nothing.
    dropped();
    // Counting from zero lets the loop index serve as the expected number of passes. The loop sets
    // "true" twice because an unchanged value would end early on an ordinary view.
    root->layouts = 0;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(set(root, "is-hidden", "true"), "");
        EXPECT_EQ(root->layouts, i);
        EXPECT_EQ(dropped().size(), 12u);
    }
    ASSERT_EQ(set(root, "is-hidden", "false"), "");
    EXPECT_EQ(root->layouts, 2);
    EXPECT_TRUE(dropped().empty());
}

TEST_F(PlacementAttrTest, DisablingThroughTheAttributeRunsMouseExitOnceAndPassesItsError) {
    auto* box = addView<TView>(root, "box", {}, "test:view");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(set(box, "is-disabled", "true"), "");
    ASSERT_EQ(set(box, "is-disabled", "true"), "");
    EXPECT_EQ(box->count("mouse-exit"), 1);
    EXPECT_TRUE(box->isDisabled);
    // Enabling runs the mouse-exit event too, so the failure set here surfaces from a change to
    // "false".
    box->failMouseExit = true;
    const std::vector<std::string> entries =
        takeEntries(box->setAttribute(CString("is-disabled"), CString("false"), true));
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Mouse-exit failed.");
    EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                           [](const std::string& e) {
                               return e.rfind("Sources/UI/CViewPlacementAttributes.cpp( ", 0) == 0;
                           }),
              entries.end());
    EXPECT_FALSE(box->isDisabled); // stored before the event failed
}

TEST_F(PlacementAttrTest, BorderSettersRunInTheOrderThatKeepsEachPairApart) {
    // Each side moves one child: its areas join the apply list in the order the sides are set.
    CView* horizontal = addView(root, "horizontal", {{"placement", "overlay"}});
    CView* left = addView(horizontal, "left", {{"placement", "left"}, {"width", "10"}, {"height", "10"}});
    CView* right = addView(horizontal, "right", {{"placement", "right"}, {"width", "10"}, {"height", "10"}});
    CView* vertical = addView(root, "vertical", {{"placement", "overlay"}});
    CView* top = addView(vertical, "top", {{"placement", "top"}, {"width", "10"}, {"height", "10"}});
    CView* bottom = addView(vertical, "bottom", {{"placement", "bottom"}, {"width", "10"}, {"height", "10"}});
    ASSERT_TRUE(left && right && top && bottom);
    place(horizontal, 0, 0, 200, 100);
    place(vertical, 0, 0, 200, 100);
    // At the scale of 1.5 the horizontal view starts with left 3 and right 6, the vertical one
    // with top 3 and bottom 6. The other two sides stay 0 throughout, so they move nothing.
    ASSERT_EQ(set(horizontal, "inner-border", "t0 b0 l2 r4"), "");
    ASSERT_EQ(set(vertical, "inner-border", "l0 r0 t2 b4"), "");
    layOut(root);

    CLayoutExprStore* store = root->viewArea->store();
    // Translates the apply list back into view names in list order and skips areas of other views.
    // Deleting the taken list empties it, so each call reports one border change. The list is null
    // when nothing was queued.
    auto applied = [&](const std::vector<CView*>& views) {
        std::vector<std::string> names;
        const CLayoutExprStore::CAreaList* list = store->applyList();
        for (int i = 0; list && i < list->count(); ++i)
            for (CView* view : views)
                if ((*list)[i] == view->viewArea) names.push_back(utf8(view->getAttrString(CString("name"))));
        delete store->takeApplyList();
        return names;
    };
    // The right side grows (4 to 8 after scaling): left first; then shrinks: right first.
    ASSERT_EQ(set(horizontal, "inner-border", "t0 b0 l4 r5.3"), "");
    EXPECT_EQ(applied({left, right}), (std::vector<std::string>{"left", "right"}));
    ASSERT_EQ(set(horizontal, "inner-border", "t0 b0 l2 r1"), "");
    // The text "r1" gives 1.5, rounded to 2, which is below the previous 8. The right side
    // therefore goes first, the reverse of the growing case.
    EXPECT_EQ(applied({left, right}), (std::vector<std::string>{"right", "left"}));
    // The same for top and bottom by the bottom side.
    ASSERT_EQ(set(vertical, "inner-border", "l0 r0 t4 b8"), "");
    EXPECT_EQ(applied({top, bottom}), (std::vector<std::string>{"top", "bottom"}));
    ASSERT_EQ(set(vertical, "inner-border", "l0 r0 t6 b1"), "");
    EXPECT_EQ(applied({top, bottom}), (std::vector<std::string>{"bottom", "top"}));
    layOut(root);

    // Outer borders: right, bottom, left, top. The right side moves the right-docked child of
    // the view, the bottom side the bottom-docked one, the left and top sides every child.
    CView* frame = addView(root, "frame", {{"placement", "overlay"}, {"width", "full"}, {"height", "full"}});
    std::vector<CView*> edges;
    // The same word serves as the name and the placement of each child, so the names in the result
    // tell directly which side was moved.
    for (const char* side : {"left", "top", "right", "bottom"})
        edges.push_back(addView(frame, side,
                                {{"placement", side},
                                 {"width", "10"},
                                 {"height", "10"},
                                 {"alignment-h", "left"},
                                 {"alignment-v", "top"}}));
    layOut(root);
    ASSERT_EQ(set(frame, "outer-border", "3"), "");
    const std::vector<std::string> order = applied(edges);
    ASSERT_EQ(order.size(), 4u);
    // The left and top setters move the remaining children together, so just the first two places
    // reveal the setter order. Four entries in total mean that an area already waiting is not
    // listed twice.
    EXPECT_EQ(order[0], "right");
    EXPECT_EQ(order[1], "bottom");
}
