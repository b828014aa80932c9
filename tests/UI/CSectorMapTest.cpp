// The sector map: its size in sectors and what a resize keeps and queues, sector ranges,
// invalidation with the static cache around dynamic views, moving and removing views, the hit
// test, and a resize whose sector bitmap cannot be made.
#include "UI/CSectorMap.h"

#include "ViewTestSupport.h"

#include <utility>

using namespace tml;
using namespace tml::viewtest;

namespace sectormaptest {

using Positions = std::vector<std::pair<int32_t, int32_t>>;

Positions queued(const CSectorMap& map) {
    Positions out;
    for (const CSectorMap::Position& p : map.dirtySectors) out.emplace_back(p.column, p.row);
    return out;
}

// The views registered in a sector, lowest z-index first.
std::vector<const CView*> viewsIn(const CSectorMap& map, int32_t column, int32_t row) {
    std::vector<const CView*> out;
    const CSector* sector = map.sector(column, row);
    if (!sector) return out;
    for (auto* entry = sector->views.begin().node(); entry; entry = entry->next())
        for (const CView* view : entry->value()) out.push_back(view);
    return out;
}

// Marks every sector drawn: caches valid, nothing dirty, nothing queued.
void settle(CSectorMap& map) {
    for (int32_t row = 0; row < map.rows(); ++row) {
        for (int32_t column = 0; column < map.columns(); ++column) {
            map.sector(column, row)->isStaticCacheValid = true;
            map.sector(column, row)->dirtyRect = CRect();
        }
    }
    map.dirtySectors.clear();
}

// A window "window" of 256 x 100 under "ui"; views added with addPlaced take their object parent
// as viewParent, as initialisation will give them.
class SectorMapTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ui = makeTree();
        root = addView(ui, "window", {{"is-root-view", "true"}});
        ASSERT_NE(root, nullptr);
        place(root, 0, 0, 256, 100);
        map = root->sectorMap;
    }

    CView* addPlaced(CView* parent, const char* name, double x, double y, double width, double height,
                     const std::vector<std::pair<const char*, const char*>>& attributes = {}) {
        CView* view = addView(parent, name, attributes);
        if (!view) return nullptr;
        view->viewParent = parent;
        place(view, x, y, width, height);
        return view;
    }

    // Lays the window out and sizes the map to it.
    void build() {
        layOut(root);
        ASSERT_EQ(takeEntries(map->resize(root, 256, 100)), std::vector<std::string>{});
    }

    CObject* ui = nullptr;
    CView* root = nullptr;
    CSectorMap* map = nullptr;
};

} // namespace sectormaptest

using namespace sectormaptest;

TEST_F(SectorMapTest, AResizeMakesOneSectorMoreThanAnExactMultipleAndRegistersTheVisibleViews) {
    CView* a = addPlaced(root, "a", 100, 10, 50, 50); // columns 0 and 1
    CView* hidden = addPlaced(root, "hidden", 10, 10, 10, 10);
    hidden->viewArea->setVisible(false);
    CView* inner = addPlaced(a, "inner", 200, 0, 10, 10); // clipped away by a
    build();

    EXPECT_EQ(map->columns(), 3);
    EXPECT_EQ(map->rows(), 1);
    EXPECT_EQ(queued(*map), (Positions{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(viewsIn(*map, 0, 0), (std::vector<const CView*>{root, a}));
    EXPECT_EQ(viewsIn(*map, 1, 0), (std::vector<const CView*>{root, a}));
    // The third column lies beyond the window's last pixel.
    EXPECT_TRUE(viewsIn(*map, 2, 0).empty());
    (void)inner;
    EXPECT_EQ(system.surfaceCount(), 3);

    // The same counts: nothing changes.
    settle(*map);
    CSector* first = map->sector(0, 0);
    ASSERT_EQ(takeEntries(map->resize(root, 300, 120)), std::vector<std::string>{});
    EXPECT_TRUE(map->dirtySectors.isEmpty());
    EXPECT_TRUE(first->isStaticCacheValid);

    // 384 x 128: four by two, every sector queued and drawn afresh; the old sectors stay.
    ASSERT_EQ(takeEntries(map->resize(root, 384, 128)), std::vector<std::string>{});
    EXPECT_EQ(map->columns(), 4);
    EXPECT_EQ(map->rows(), 2);
    EXPECT_EQ(map->sector(0, 0), first);
    EXPECT_EQ(queued(*map), (Positions{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 4; ++column)
            EXPECT_FALSE(map->sector(column, row)->isStaticCacheValid);
    EXPECT_EQ(system.surfaceCount(), 8);

    // Smaller: the sectors outside go, and leave the queue.
    ASSERT_EQ(takeEntries(map->resize(root, 127.4, 20)), std::vector<std::string>{});
    EXPECT_EQ(map->columns(), 1);
    EXPECT_EQ(map->rows(), 1);
    EXPECT_EQ(map->sector(0, 0), first);
    EXPECT_EQ(map->sector(1, 0), nullptr);
    EXPECT_EQ(queued(*map), (Positions{{0, 0}}));
    EXPECT_EQ(system.surfaceCount(), 1);
}

TEST_F(SectorMapTest, RectanglesBecomeInclusiveSectorRangesHeldToTheMap) {
    build();
    struct Case {
        CRect rect;
        int32_t c0, c1, r0, r1;
    };
    const Case cases[] = {
        {{127.4, 0, 1, 1}, 0, 0, 0, 0},
        {{127.5, 0, 1, 1}, 1, 1, 0, 0},
        {{0, 0, 128, 128}, 0, 0, 0, 0},
        {{0, 0, 129, 10}, 0, 1, 0, 0},
        {{10, 10, 0, 10}, 0, -1, 0, -1}, // empty
        {{10, 10, 10, 0}, 0, -1, 0, -1},
        {{-500, -500, 10, 10}, 0, 0, 0, 0}, // outside: the nearest edge sectors
        {{1000, 1000, 10, 10}, 2, 2, 0, 0},
        {{-1e300, 0, 2e300, 1}, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t c0, c1, r0, r1;
        map->getSectorRange(c.rect, c0, c1, r0, r1);
        EXPECT_EQ((std::vector<int32_t>{c0, c1, r0, r1}), (std::vector<int32_t>{c.c0, c.c1, c.r0, c.r1}))
            << c.rect.x << " " << c.rect.width;
    }
}

TEST_F(SectorMapTest, InvalidationQueuesOnceAndKeepsTheCacheAboveTheLowestDynamicView) {
    CView* below = addPlaced(root, "below", 0, 0, 100, 100);
    CView* dynamic = addPlaced(root, "dynamic", 20, 20, 50, 50, {{"is-dynamic", "true"}});
    CView* above = addPlaced(root, "above", 30, 30, 20, 20, {{"z-index", "1 ^.dynamic"}});
    build();
    ASSERT_GT(above->zIndex, dynamic->zIndex);
    ASSERT_GT(dynamic->zIndex, below->zIndex);

    // Twice in one sector: queued once, the dirty rectangle bounds both.
    settle(*map);
    map->invalidateViewRect(CRect{10, 10, 5, 5}, dynamic);
    map->invalidateViewRect(CRect{40, 30, 20, 5}, dynamic);
    EXPECT_EQ(queued(*map), (Positions{{0, 0}}));
    EXPECT_EQ(map->sector(0, 0)->dirtyRect, (CRect{10, 10, 50, 25}));

    struct Case {
        const char* what;
        CView* view;
        bool cacheStays;
    };
    const Case cases[] = {
        {"static view below the dynamic one", below, false},
        {"the dynamic view", dynamic, true},
        {"static view above it", above, true},
        {"the root view, below everything", root, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settle(*map);
        map->invalidateViewRect(CRect{25, 25, 10, 10}, c.view);
        EXPECT_EQ(map->sector(0, 0)->isStaticCacheValid, c.cacheStays);
        EXPECT_EQ(map->sector(0, 0)->dirtyRect, (CRect{25, 25, 10, 10}));
        EXPECT_EQ(queued(*map), (Positions{{0, 0}}));
        EXPECT_TRUE(map->sector(1, 0)->isStaticCacheValid);
    }

    // With the dynamic view hidden, the view above it is part of the cache too.
    dynamic->viewArea->setVisible(false);
    settle(*map);
    map->invalidateViewRect(CRect{25, 25, 10, 10}, above);
    EXPECT_FALSE(map->sector(0, 0)->isStaticCacheValid);

    // invalidateRect drops the caches of its sectors and leaves the dirty rectangles alone; an
    // empty rectangle does nothing.
    settle(*map);
    map->invalidateRect(CRect{100, 0, 60, 10});
    EXPECT_EQ(queued(*map), (Positions{{0, 0}, {1, 0}}));
    EXPECT_FALSE(map->sector(0, 0)->isStaticCacheValid);
    EXPECT_FALSE(map->sector(1, 0)->isStaticCacheValid);
    EXPECT_TRUE(map->sector(0, 0)->dirtyRect.isEmpty());
    settle(*map);
    map->invalidateRect(CRect{100, 0, 0, 10});
    map->invalidateViewRect(CRect{100, 0, 10, 0}, below);
    EXPECT_TRUE(map->dirtySectors.isEmpty());
}

TEST_F(SectorMapTest, MovingAndRemovingAViewQueuesTheAreaItLeaves) {
    CView* dynamic = addPlaced(root, "dynamic", 10, 10, 20, 20, {{"is-dynamic", "true"}});
    CView* view = addPlaced(root, "view", 10, 10, 20, 20);
    build();
    settle(*map);

    // Within the same sectors: the old area is queued, the registrations stay.
    map->moveView(view, CRect{10, 10, 20, 20}, CRect{40, 10, 20, 20});
    EXPECT_EQ(queued(*map), (Positions{{0, 0}}));
    EXPECT_EQ(map->sector(0, 0)->dirtyRect, (CRect{10, 10, 20, 20}));
    EXPECT_TRUE(map->sector(0, 0)->isStaticCacheValid);
    EXPECT_EQ(viewsIn(*map, 0, 0), (std::vector<const CView*>{root, dynamic, view}));

    // Into the next column: added there, taken out of the old sector, whose area is redrawn.
    settle(*map);
    map->moveView(view, CRect{40, 10, 20, 20}, CRect{140, 10, 20, 20});
    EXPECT_EQ(queued(*map), (Positions{{0, 0}}));
    EXPECT_EQ(map->sector(0, 0)->dirtyRect, (CRect{40, 10, 20, 20}));
    EXPECT_EQ(viewsIn(*map, 0, 0), (std::vector<const CView*>{root, dynamic}));
    EXPECT_EQ(viewsIn(*map, 1, 0), (std::vector<const CView*>{root, view}));

    // A dynamic view leaving keeps the cache; removing a view queues its sectors.
    settle(*map);
    map->moveView(dynamic, CRect{10, 10, 20, 20}, CRect{140, 10, 20, 20});
    EXPECT_TRUE(map->sector(0, 0)->isStaticCacheValid);
    EXPECT_EQ(viewsIn(*map, 1, 0), (std::vector<const CView*>{root, dynamic, view}));
    settle(*map);
    map->removeView(view, CRect{140, 10, 20, 20});
    EXPECT_EQ(queued(*map), (Positions{{1, 0}}));
    EXPECT_EQ(viewsIn(*map, 1, 0), (std::vector<const CView*>{root, dynamic}));
}

TEST_F(SectorMapTest, TheHitTestTakesTheTopmostViewItsHintOrItsRedirection) {
    CView* a = addPlaced(root, "a", 10, 10, 50, 50);
    // The same z-index as a, added later.
    CView* b = addPlaced(root, "b", 30, 30, 50, 50, {{"z-index", "0 ^.a"}});
    CView* decorative = addPlaced(a, "decorative", 0, 0, 20, 20, {{"is-decorative", "true"}});
    CView* redirecting = addPlaced(root, "redirecting", 150, 10, 20, 20, {{"redirect-get-view-at", "^.a"}});
    redirecting->redirectTarget.init(redirecting, CString(), CString(), nullptr,
                                     CString("redirect-get-view-at"));
    build();
    ASSERT_EQ(a->zIndex, b->zIndex);

    struct Case {
        const char* what;
        double x, y;
        bool hint;
        const CView* expected;
    };
    const Case cases[] = {
        {"overlap at one z-index: the later one", 40, 40, false, b},
        {"only a", 15, 50, false, a},
        {"decorative: the view below", 12, 12, false, a},
        {"decorative without a hint, with the hint flag: no view has one", 12, 12, true, nullptr},
        {"the window itself", 200, 90, false, root},
        {"redirected", 155, 15, false, a},
        {"right edge excluded", 60, 15, false, root},
        {"left of the window", -0.6, 5, false, nullptr},
        {"beyond the map", 400, 5, false, nullptr},
        {"below the map", 5, 200, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map->getViewAt(c.x, c.y, c.hint), c.expected);
    }

    // With hints: the nearest view with a hint from the hit view up.
    root->hint = "window";
    EXPECT_EQ(map->getViewAt(12, 12, true), root);
    decorative->hint = "a picture";
    EXPECT_EQ(map->getViewAt(12, 12, true), decorative);
    EXPECT_EQ(map->getViewAt(12, 12, false), a);
    // Hidden views are passed over.
    b->viewArea->setVisible(false);
    EXPECT_EQ(map->getViewAt(40, 40, false), a);
}

TEST_F(SectorMapTest, AFailedResizeLeavesAnEmptyMapThatTheNextResizeStartsAfresh) {
    CView* a = addPlaced(root, "a", 10, 10, 50, 50);
    layOut(root);
    struct Case {
        const char* what;
        double width;
    };
    // From no sectors, and from a map whose sectors a growth keeps.
    for (const Case& c : {Case{"from empty", 0}, Case{"growing", 128}}) {
        SCOPED_TRACE(c.what);
        if (c.width > 0) {
            ASSERT_EQ(takeEntries(map->resize(root, c.width, 100)), std::vector<std::string>{});
        }
        system.injectFault(CHeadlessWindowSystem::Fault::CreateSurface, 7, 1);
        const std::vector<std::string> entries = takeEntries(map->resize(root, 512, 300));
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0], "CreateCompatibleDC() execution error 7.");
        EXPECT_EQ(entries[1].rfind("Sources/UI/CLinearBitmapDC.cpp( ", 0), 0u) << entries[1];
        EXPECT_EQ(entries[2].rfind("Sources/UI/CSectorMap.cpp( ", 0), 0u) << entries[2];
        EXPECT_EQ(entries[3].rfind("Sources/UI/CSectorMap.cpp( ", 0), 0u) << entries[3];
        EXPECT_NE(entries[2], entries[3]);

        // No sectors, nothing queued, nothing found; every operation passes over it.
        EXPECT_EQ(map->columns(), 0);
        EXPECT_EQ(map->rows(), 0);
        EXPECT_EQ(map->sector(0, 0), nullptr);
        EXPECT_TRUE(map->dirtySectors.isEmpty());
        EXPECT_EQ(system.surfaceCount(), 0);
        int32_t c0, c1, r0, r1;
        map->getSectorRange(CRect{0, 0, 10, 10}, c0, c1, r0, r1);
        EXPECT_EQ(c1 - c0, -1);
        map->invalidateRect(CRect{0, 0, 10, 10});
        map->invalidateViewRect(CRect{0, 0, 10, 10}, root);
        map->moveView(root, CRect{0, 0, 10, 10}, CRect{5, 5, 10, 10});
        map->removeView(root, CRect{0, 0, 10, 10});
        EXPECT_TRUE(map->dirtySectors.isEmpty());
        EXPECT_EQ(map->getViewAt(5, 5, false), nullptr);
        EXPECT_FALSE(map->isBelowDynamicViews(0, 0, root));

        // The next resize starts afresh.
        ASSERT_EQ(takeEntries(map->resize(root, 256, 100)), std::vector<std::string>{});
        EXPECT_EQ(map->columns(), 3);
        EXPECT_EQ(queued(*map), (Positions{{0, 0}, {1, 0}, {2, 0}}));
        EXPECT_EQ(map->getViewAt(20, 20, false), a);
        EXPECT_EQ(system.surfaceCount(), 3);
        ASSERT_EQ(takeEntries(map->resize(root, 0, 0)), std::vector<std::string>{});
        ASSERT_EQ(takeEntries(map->resize(root, 1, 1)), std::vector<std::string>{});
    }
}
