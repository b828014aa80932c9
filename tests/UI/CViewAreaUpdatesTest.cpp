// The layout's hand-over of a view's rectangles: cells, sector map and window bounds on every
// call, the area notice only after a change and only when asked for, and the visible fractions and
// offsets of scrollable views that size themselves by their content.
#include "DrawViewTestSupport.h"

namespace tml::areaupdatetest {

using namespace drawviewtest;

// Walks the sector's linked entries by node and searches each entry's list for the view. The
// sector pointer is used unchecked, so the map must already be sized to cover the column and row
// asked for.
bool inSector(CView* root, int32_t column, int32_t row, CView* view) {
    const CSector* sector = root->sectorMap->sector(column, row);
    for (auto* entry = sector->views.begin().node(); entry; entry = entry->next())
        if (entry->value().indexOf(view) >= 0) return true;
    return false;
}

TEST_F(DrawViewTest, EveryHandOverUpdatesCellsSectorsAndBoundsButOnlyChangesAreAnnounced) {
    CObject* ui = makeTree();
    TPainter* root = makeRoot(ui, "window", 300, 200, nullptr, {{"window", ".renderer"}});
    ASSERT_NE(root, nullptr);
    auto* window = addWindow<TViewWindow>(root, "test:window", "renderer");
    TPainter* view = addPainter(root, "view", 0, 0, 100, 50, {{"is-scrollable", "true"}});
    ASSERT_NE(view, nullptr);
    auto* listener = add<TViewListener>(ui, "test:listener", "listener", {});
    listener->follow(view->fullName(), {"view-area-update", "update-scroller"});
    // The map has to be sized before the first hand-over, because the view is entered into sectors
    // of this root map.
    sizeSectors(root, 300, 200);
    // The new cell gets index 2 because a view already has two: cell 0 takes the clip and cell 1
    // the total rectangle, as the checks below show.
    ASSERT_EQ(view->addCell(), 2);
    view->setCellRect(2, CRect{0, 0, 500, 10});

    const CRect total{10, 20, 150, 60};
    const CRect clip{10, 20, 140, 60};
    auto handOver = [&](CView* to, const CRect& t, const CRect& c) {
        // The assertion returns only from the lambda, so a failed hand-over is reported but the
        // test goes on.
        ASSERT_EQ(takeEntries(to->handleViewAreaUpdate(t, c)), std::vector<std::string>{});
    };
    handOver(view, total, clip);
    EXPECT_EQ(view->cells[0]->rect, clip);
    EXPECT_EQ(view->cells[1]->requestedRect, total);
    EXPECT_EQ(view->cells[2]->rect.width, 140.0) << "further cells follow the new clip";
    // The clip runs from x 10 to 150 and so crosses the sector boundary at 128, which puts the
    // view in column 1 as well as column 0.
    EXPECT_TRUE(inSector(root, 1, 0, view));
    EXPECT_EQ(view->lastClipRect, clip);
    EXPECT_EQ(view->lastTotalRect, total);

    // The same rectangles again: everything is redone, nothing is announced as changed.
    view->cells[0]->sectorColumns = 0;
    // Emptied so that the two dirty sectors counted below can only come from the repeated
    // hand-over.
    root->sectorMap->dirtySectors.clear();
    handOver(view, total, clip);
    EXPECT_EQ(view->cells[0]->sectorColumns, 2);
    EXPECT_EQ(root->sectorMap->dirtySectors.count(), 2);
    EXPECT_EQ(listener->count("update-scroller"), 2);
    // Still 0 although the first hand-over did change the rectangles, since nobody had asked for
    // the notice by then.
    EXPECT_EQ(listener->count("view-area-update"), 0);

    // Asked for: one notice per change.
    ASSERT_EQ(view->runEvent(CString("request-view-area-updates")), nullptr);
    handOver(view, total, clip);
    EXPECT_EQ(listener->count("view-area-update"), 0);
    // A smaller clip alone counts as a change, its repetition does not, and a smaller total with
    // the same clip counts again, which makes two notices.
    handOver(view, total, CRect{10, 20, 140, 50});
    handOver(view, total, CRect{10, 20, 140, 50});
    handOver(view, CRect{10, 20, 150, 50}, CRect{10, 20, 140, 50});
    EXPECT_EQ(listener->count("view-area-update"), 2);
    EXPECT_FALSE(view->hasAttr(CString("ratio-x"))) << "not sized by its content";

    // A root view tells its window each time; one whose "window" names nothing still moves.
    const int bounds = window->boundsUpdates;
    handOver(root, CRect{0, 0, 300, 200}, CRect{0, 0, 300, 200});
    handOver(root, CRect{0, 0, 300, 200}, CRect{0, 0, 300, 200});
    EXPECT_EQ(window->boundsUpdates, bounds + 2);
    TPainter* alone = makeRoot(ui, "alone", 100, 100, nullptr, {{"window", ".nothing"}});
    ASSERT_NE(alone, nullptr);
    handOver(alone, CRect{0, 0, 50, 40}, CRect{0, 0, 50, 40});
    EXPECT_EQ(alone->cells[1]->rect.height, 40.0);
}

TEST_F(DrawViewTest, AScrollableViewSizedByItsContentGetsItsVisibleFractions) {
    CObject* ui = makeTree();
    TPainter* root = makeRoot(ui, "window", 300, 200, nullptr);
    ASSERT_NE(root, nullptr);
    struct Case {
        double contentWidth;
        double width;
        const char* offset;
        double ratio;
        double expectedOffset;
    };
    // The fraction is width over content width, at most 1: 95 / 100 gives 0.95, while 99.5 / 100
    // is already taken as 1. The offset may not pass 1 minus the fraction, so with 100 / 125 = 0.8
    // an offset of 0.3 drops to 0.2 and 0.1 stays.
    const Case cases[] = {
        {0.5, 100, nullptr, 1.0, 0.0}, {100, 95, nullptr, 0.95, 0.0}, {100, 99.5, nullptr, 1.0, 0.0},
        {125, 100, "0.3", 0.8, 0.2},   {125, 100, "0.1", 0.8, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentWidth);
        SCOPED_TRACE(c.width);
        std::vector<std::pair<const char*, const char*>> attributes = {{"is-scrollable", "true"},
                                                                       {"is-auto-ratio", "true"}};
        // Left out when null, so the attribute is read back as 0 without ever being given.
        if (c.offset) attributes.push_back({"offset-x", c.offset});
        auto* view = addView<TPainter>(root, "view", attributes, "test:painter");
        ASSERT_NE(view, nullptr);
        view->viewArea->setCompactWidth(c.contentWidth);
        place(view, 0, 0, c.width, 40);
        layOut(root);
        EXPECT_NEAR(view->getAttrReal(CString("ratio-x")), c.ratio, 1e-6);
        EXPECT_EQ(view->getAttrReal(CString("ratio-y")), 1.0);
        EXPECT_NEAR(view->getAttrReal(CString("offset-x")), c.expectedOffset, 1e-9);
        EXPECT_FALSE(view->hasAttr(CString("offset-y"))) << "offsets are only lowered";
        // Each case adds its view under the same name and root, so the old one has to go first.
        CObject::destroyTree(view);
    }

    // Without is-auto-ratio a scrollable view only tells its scrollers.
    auto* fixed = addView<TPainter>(root, "fixed", {{"is-scrollable", "true"}}, "test:painter");
    // Content of 100 in a width of 50 would give a fraction of 0.5 if the view were sized by its
    // content.
    fixed->viewArea->setCompactWidth(100);
    place(fixed, 0, 0, 50, 40);
    layOut(root);
    EXPECT_FALSE(fixed->hasAttr(CString("ratio-x")));
}

} // namespace tml::areaupdatetest
