// The placement layer: z-indices by the default rule and by target paths, dynamic and unclip-level
// inheritance, root views, the init failures, disabling, opacity and redraw requests.
#include "UI/CViewBasePlacement.h"

#include "UI/CSectorMap.h"

#include "ViewTestSupport.h"

#include <cfloat>

using namespace tml;
using namespace tml::viewtest;

namespace placementtest {

bool inRedrawList(const CView* view) {
    // The list can be null, which counts as not queued.
    const CLayoutExprStore::CAreaList* list = view->viewArea->store()->redrawList();
    return list && list->indexOf(view->viewArea) >= 0;
}

// Counts the queued areas of the whole store, which the views of one tree share, and not just
// those of the given view. A result of 1 therefore also means that no other view was queued.
int redrawListCount(const CView* view) {
    const CLayoutExprStore::CAreaList* list = view->viewArea->store()->redrawList();
    return list ? list->count() : 0;
}

} // namespace placementtest

using namespace placementtest;

TEST_F(ViewTest, ZIndicesFollowTheDefaultRuleOrTheirTarget) {
    CObject* ui = loadViews();
    struct Case {
        const char* path;
        int32_t z;
    };
    // By default a z-index is the parent's plus the child's number plus 1000, or 1500 for a
    // dynamic view. Children of a root view add 100000 times their number, which leaves wide gaps
    // between them for their own descendants. A parent with one of the counting attributes
    // replaces its own z-index in that sum with the given value.
    const Case cases[] = {
        {"window", 0},
        {"window.ten", 10},      // 10 + the root view's 0
        {"window.ten.s1", 1011}, // 10 + 1 + 1000
        {"window.ten.s2", 1012},
        {"window.ten.s3", 1013},
        {"window.second", 201002}, // the root view's second child: 2 + 1000 + 2 x 100000
        {"window.forty", 40},
        {"window.ten-b.five", 1016},                    // 10 + 1 + 1000 + 5
        {"window.ten-b.minus-two", 38},                 // forty's 40 - 2
        {"window.ten-b.lost", 1013},                    // no target: 10 + 3 + 1000, the text adds nothing
        {"window.ten-b.not-a-number", 10},              // the target's 10 + 0
        {"window.dynamic", 501505},                     // 5 + 1500 + 5 x 100000
        {"window.dynamic.inherits", 503006},            // dynamic: 501505 + 1 + 1500
        {"window.dynamic.forced", 502507},              // static: 501505 + 2 + 1000
        {"window.dynamic.counted.dynamic-child", 8501}, // "z-index-dynamic-childs" 7000 + 1 + 1500
        {"window.dynamic.counted.static-child", 10002}, // "z-index-static-childs" 9000 + 2 + 1000
        {"window-b", 0},
        {"window-b.first", 101001},
        {"window-b.second", 201502}, // dynamic: 2 + 1500 + 2 x 100000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CView* view = find(ui, c.path);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->zIndex, c.z);
    }
    const CView* lost = find(ui, "window.ten-b.lost");
    EXPECT_TRUE(log.contains("Z-index target not found: ^.nowhere // " + utf8(lost->fullName())));
    // Exactly one line for the whole load: a target that is not found is logged and the default
    // rule used, while text that is not a number passes silently as 0.
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(ViewTest, RootAndChildViewsTakeTheirPlaceDynamicFlagAndUnclipLevel) {
    CObject* ui = loadViews();
    // Root views: no parent, themselves as root, an empty sector map; never dynamic, never
    // scrollable, z-index 0 whatever they say.
    for (const char* path : {"window", "window-b"}) {
        SCOPED_TRACE(path);
        CView* root = find(ui, path);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->placementParent, nullptr);
        EXPECT_EQ(root->placementRoot, root);
        ASSERT_NE(root->sectorMap, nullptr);
        // The map exists as soon as the root view is initialised, but it has no sectors yet.
        EXPECT_EQ(root->sectorMap->columns(), 0);
        EXPECT_EQ(root->sectorMap->rows(), 0);
        EXPECT_FALSE(root->isDynamic);
        EXPECT_FALSE(root->isScrollable);
        ASSERT_NE(root->viewArea, nullptr);
        EXPECT_EQ(root->viewArea->parent(), nullptr);
        // The area knows its view only as an update handler, so the view is converted to that base
        // before the pointers are compared.
        EXPECT_EQ(root->viewArea->updateHandler(), static_cast<CViewAreaUpdateHandler*>(root));
        EXPECT_EQ(root->debugName, root->fullName());
    }
    CView* window = find(ui, "window");
    CView* s1 = find(ui, "window.ten.s1");
    EXPECT_EQ(s1->placementParent, find(ui, "window.ten"));
    EXPECT_EQ(s1->placementRoot, window);
    // Only root views have a sector map; other views reach it through their root, so this pointer
    // must not be used on a child.
    EXPECT_EQ(s1->sectorMap, nullptr);
    // The areas form a tree parallel to the views, linked at the same places.
    EXPECT_EQ(s1->viewArea->parent(), find(ui, "window.ten")->viewArea);

    struct Case {
        const char* path;
        bool isDynamic;
        int32_t unclipLevel;
    };
    // A child takes over its parent's unclip level and adds one only when that level is positive:
    // 2 becomes 3, while 0 and -1 are passed on as they are.
    const Case cases[] = {
        {"window.dynamic", true, 0},
        {"window.dynamic.inherits", true, 0}, // under a dynamic parent, whatever it says
        {"window.dynamic.forced", false, 0},  // is-force-non-dynamic wins
        {"window.dynamic.counted.static-child", false, 0},
        {"window.ten", false, 0},
        {"window.unclip-2", false, 2},
        {"window.unclip-2.child", false, 3}, // one level more to reach its parent's ancestor
        {"window.unclip-minus-1.child", false, -1},
        {"window.unclip-0.child", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CView* view = find(ui, c.path);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isDynamic, c.isDynamic);
        EXPECT_EQ(view->viewArea->unclipLevel(), c.unclipLevel);
    }
}

TEST_F(ViewTest, AViewWithoutParentViewOrRootViewFailsInit) {
    CObject* ui = makeTree();
    // Under an object that is not a view.
    CView* orphan = nullptr;
    // A failed init still hands back the created object. It stays without an area, so callers have
    // to look at the returned error and not at the pointer.
    std::vector<std::string> entries =
        takeEntries(ui->createChild(orphan, CString("ui:view"), CString("orphan"), false, nullptr, nullptr));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Unable to locate parent view.");
    EXPECT_EQ(entries[1].rfind("Sources/UI/CViewBasePlacement.cpp( ", 0), 0u) << entries[1];
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->viewArea, nullptr);

    // Under a view that was never initialised: it has no root view.
    CObject* unready = nullptr;
    // Unlike createChild, addChild does not initialise the object. The next view therefore finds a
    // parent view, but one without a root, and gets past the first check to fail at the second.
    ASSERT_EQ(ui->addChild(unready, CString("ui:view"), CString("unready"), false), nullptr);
    CView* child = nullptr;
    entries = takeEntries(
        unready->createChild(child, CString("ui:view"), CString("child"), false, nullptr, nullptr));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Unable to locate root view.");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->viewArea, nullptr);
}

TEST_F(ViewTest, DisablingRunsMouseExitOnceAndRepaintsTheViewDescendants) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "window", {{"is-root-view", "true"}});
    auto* top = addView<TView>(root, "top", {}, "test:view");
    CView* a = addView(top, "a", {});
    CView* a1 = addView(a, "a1", {});
    // Below a child that is not a view, nothing is repainted.
    CObject* command = add(top, "ui:view-command", "command", {});
    CObject* below = nullptr;
    // The view sits under a command object, so the walk that repaints views stops before reaching
    // it.
    ASSERT_EQ(command->addChild(below, CString("ui:view"), CString("below"), false), nullptr);
    layOut(root);

    ASSERT_EQ(takeEntries(top->setDisabled(true)), std::vector<std::string>{});
    // Setting the state that already holds does nothing, so mouse-exit has run once after both
    // calls.
    ASSERT_EQ(takeEntries(top->setDisabled(true)), std::vector<std::string>{});
    EXPECT_EQ(top->count("mouse-exit"), 1);
    EXPECT_TRUE(top->isDisabled);
    for (const CView* view : std::vector<const CView*>{top, a, a1}) {
        EXPECT_TRUE(view->isWholeViewDirty);
        EXPECT_TRUE(inRedrawList(view));
        // The children are disabled only through their ancestor: once top is enabled again, a1
        // reports false without having been touched itself.
        EXPECT_TRUE(view->isDisabledInChain());
    }
    EXPECT_FALSE(root->isWholeViewDirty);
    EXPECT_FALSE(inRedrawList(root));
    EXPECT_FALSE(root->isDisabledInChain());
    EXPECT_FALSE(dynamic_cast<CView*>(below)->isWholeViewDirty);

    ASSERT_EQ(takeEntries(top->setDisabled(false)), std::vector<std::string>{});
    // Enabling runs mouse-exit as well, not only disabling.
    EXPECT_EQ(top->count("mouse-exit"), 2);
    EXPECT_FALSE(a1->isDisabledInChain());

    // A failing mouse-exit: the flag has changed, the repaint is skipped.
    delete root->viewArea->store()->takeRedrawList();
    top->isWholeViewDirty = false;
    top->failMouseExit = true;
    // The order inside is flag, mouse-exit, repaint. An error in the middle therefore leaves the
    // view disabled but not queued, and the error comes back with a source position added at its
    // end.
    const std::vector<std::string> entries = takeEntries(top->setDisabled(true));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Mouse-exit failed.");
    EXPECT_EQ(entries.back().rfind("Sources/UI/CViewBasePlacement.cpp( ", 0), 0u) << entries.back();
    EXPECT_TRUE(top->isDisabled);
    EXPECT_FALSE(top->isWholeViewDirty);
    EXPECT_EQ(redrawListCount(top), 0);
}

TEST_F(ViewTest, OpacitiesMultiplyDownTheChainAndAChangeRepaints) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "window", {{"is-root-view", "true"}});
    CView* a = addView(root, "a", {});
    CView* a1 = addView(a, "a1", {});
    layOut(root);
    a1->setOpacity(0.5);
    delete root->viewArea->store()->takeRedrawList();

    // Not clamped; the children follow.
    a->setOpacity(1.5);
    EXPECT_EQ(a->viewOpacity, 1.5);
    EXPECT_EQ(a->cumulativeOpacity, 1.5);
    EXPECT_EQ(a1->cumulativeOpacity, 0.75);
    EXPECT_TRUE(inRedrawList(a));
    EXPECT_EQ(a->lastPaintPass, 0);

    // Within DBL_EPSILON: neither recomputed nor repainted.
    delete root->viewArea->store()->takeRedrawList();
    a->isWholeViewDirty = false;
    // This value and the opacity of 0.25 below are planted: a repaint would reset the pass to 0
    // and a new computation would put 1.5 back.
    a->lastPaintPass = 7;
    a->cumulativeOpacity = 0.25;
    a->setOpacity(1.5 + DBL_EPSILON / 2);
    EXPECT_EQ(a->viewOpacity, 1.5);
    EXPECT_EQ(a->cumulativeOpacity, 0.25);
    EXPECT_EQ(a->lastPaintPass, 7);
    EXPECT_FALSE(a->isWholeViewDirty);
    EXPECT_EQ(redrawListCount(a), 0);

    // The draw-opacity the same way.
    a->drawOpacity = 0.5;
    root->drawOpacity = 0.5;
    root->updateDrawOpacity();
    EXPECT_EQ(root->cumulativeDrawOpacity, 0.5);
    EXPECT_EQ(a->cumulativeDrawOpacity, 0.25);
    EXPECT_EQ(a1->cumulativeDrawOpacity, 0.25);
}

TEST_F(ViewTest, RedrawRequestsQueueTheAreaOnceAndPartialRectanglesInWindowPixels) {
    CObject* ui = makeTree();
    CView* root = addView(ui, "window", {{"is-root-view", "true"}});
    CView* a = addView(root, "a", {});
    place(root, 0, 0, 300, 200);
    place(a, 40, 30, 100, 50);
    layOut(root);
    ASSERT_EQ(a->viewArea->totalRect(), (CRect{40, 30, 100, 50}));

    // A 0-wide rectangle queues nothing.
    a->lastPaintPass = 3;
    // An empty rectangle returns before anything is touched, so even the paint pass keeps its 3.
    a->invalidateRect(CRect{5, 5, 0, 10});
    EXPECT_TRUE(a->dirtyRects.isEmpty());
    EXPECT_EQ(redrawListCount(a), 0);
    EXPECT_EQ(a->lastPaintPass, 3);

    // Repeated requests find the area already in the list and do not add it again.
    for (int i = 0; i < 5; ++i) a->requestRedraw();
    EXPECT_EQ(redrawListCount(a), 1);
    EXPECT_TRUE(a->isWholeViewDirty);
    EXPECT_EQ(a->lastPaintPass, 0);
    // While the whole view is dirty, the first rectangle is still queued, the next one not.
    a->invalidateRect(CRect{5, 6, 7, 8});
    a->invalidateRect(CRect{1, 1, 1, 1});
    ASSERT_EQ(a->dirtyRects.count(), 1);
    // The rectangle is given relative to the view and stored in window pixels: 40 + 5 = 45 and 30
    // + 6 = 36, with the size unchanged.
    EXPECT_EQ(*a->dirtyRects[0], (CRect{45, 36, 7, 8}));
    EXPECT_EQ(redrawListCount(a), 1);

    // Without the whole view dirty, every rectangle is queued.
    delete root->viewArea->store()->takeRedrawList();
    // The flag and the old rectangles both have to go, as together they would make the view drop
    // the new ones.
    a->isWholeViewDirty = false;
    a->dirtyRects.clear();
    a->invalidateRect(CRect{0, 0, 10, 10});
    a->invalidateRect(CRect{20, 0, 10, 10});
    EXPECT_EQ(a->dirtyRects.count(), 2);
    EXPECT_FALSE(a->isWholeViewDirty);
    // The view now has two rectangles but its area is queued once, because the list holds areas
    // and the rectangles stay with the view.
    EXPECT_EQ(redrawListCount(a), 1);
}
