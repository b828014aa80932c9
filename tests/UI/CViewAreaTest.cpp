// Layout areas: how a tree of areas shares its store, queues itself on the store's lists, keeps
// its visibility and takes itself apart again.
#include "UI/LayoutTestSupport.h"

#include "UI/CViewArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tml;
using namespace tml::layouttest;

namespace {

// The handler belongs to the fixture and so outlives the areas, which are locals of the test
// bodies. Tests declare parents before children, so that the children are destroyed first.
class ViewAreaTest : public ::testing::Test {
protected:
    // Without a parent the new area is a root. Areas are held by pointer so that a test can
    // destroy one of them at a chosen moment.
    std::unique_ptr<CViewArea> make(CViewArea* parent, bool isScrollable = false) {
        return std::make_unique<CViewArea>(&handler, parent, isScrollable);
    }
    RecordingUpdateHandler handler;
};

} // namespace

TEST_F(ViewAreaTest, ANewAreaJoinsItsParentsTreeAndQueuesWork) {
    auto root = make(nullptr);
    EXPECT_EQ(root->root(), root.get());
    EXPECT_EQ(root->placement(), CViewArea::placementFull);
    // An assertion that stops the test, because the next line dereferences the store.
    ASSERT_NE(root->store(), nullptr);
    CLayoutExprStore& store = *root->store();
    clearLists(store);

    auto child = make(root.get());
    auto scrollable = make(root.get(), true);
    EXPECT_EQ(child->root(), root.get());
    EXPECT_EQ(child->store(), &store);
    EXPECT_EQ(child->placement(), CViewArea::placementNone);
    EXPECT_EQ(areasOf(&root->children()), (std::vector<const CViewArea*>{child.get(), scrollable.get()}));
    // Two children were added but the root is listed once: queuing an area again does not
    // duplicate it.
    EXPECT_EQ(areasOf(store.layoutDirtyList()), (std::vector<const CViewArea*>{root.get()}));
    EXPECT_EQ(areasOf(store.applyList()), (std::vector<const CViewArea*>{child.get(), scrollable.get()}));

    EXPECT_EQ(child->varCount(), 25);
    // The six variables beyond the plain area's 25 exist only for scrolling, so the loop below
    // reaches the ratios on the scrollable area alone.
    EXPECT_EQ(scrollable->varCount(), 31);
    for (CViewArea* area : {child.get(), scrollable.get()}) {
        for (int var = 0; var < area->varCount(); ++var) {
            float expected = 0.0f;
            // Limits start so high that they do not restrict ordinary sizes, and ratios start at
            // 1; the other variables start at 0.
            if (var == CViewArea::varMaxWidth || var == CViewArea::varMaxHeight) expected = 999999.0f;
            if (var == CViewArea::varRatioX || var == CViewArea::varRatioY) expected = 1.0f;
            EXPECT_EQ(area->value(var), expected) << "variable " << var;
            // Reading through the area and reading the store at the area's index must agree.
            EXPECT_EQ(store.value(area->varIndex(var)), expected) << "variable " << var;
        }
    }
    // Construction only queues work; the handler is not called.
    EXPECT_EQ(handler.updates + handler.measures, 0);
}

TEST_F(ViewAreaTest, HidingAParentHidesEveryDescendantAndShowingRestoresTheirOwnSettings) {
    auto root = make(nullptr);
    auto panel = make(root.get());
    auto shown = make(panel.get());
    auto hidden = make(panel.get());
    auto leaf = make(shown.get());
    auto leafOfHidden = make(hidden.get());
    // One child is hidden by its own flag beforehand, to tell own visibility from inherited
    // visibility later.
    hidden->setVisible(false);
    EXPECT_FALSE(leafOfHidden->isEffectivelyVisible());
    CLayoutExprStore& store = *root->store();
    clearLists(store);

    panel->setVisible(false);
    for (CViewArea* area : {panel.get(), shown.get(), hidden.get(), leaf.get(), leafOfHidden.get()})
        EXPECT_FALSE(area->isEffectivelyVisible());
    // Hiding the panel changes what its descendants show, not their own flags; showing it again
    // relies on those flags.
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(leaf->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    // The parents of the areas whose effective visibility changed are placed anew.
    EXPECT_EQ(areasOf(store.layoutDirtyList()),
              (std::vector<const CViewArea*>{shown.get(), panel.get(), root.get()}));

    // Under a hidden parent only the own flag changes.
    clearLists(store);
    hidden->setVisible(true);
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_FALSE(hidden->isEffectivelyVisible());
    EXPECT_EQ(store.layoutDirtyList(), nullptr);
    // Puts the own flag back, so that showing the panel must leave this branch hidden.
    hidden->setVisible(false);

    panel->setVisible(true);
    EXPECT_TRUE(panel->isEffectivelyVisible());
    EXPECT_TRUE(shown->isEffectivelyVisible());
    EXPECT_TRUE(leaf->isEffectivelyVisible());
    EXPECT_FALSE(hidden->isEffectivelyVisible());
    EXPECT_FALSE(leafOfHidden->isEffectivelyVisible());

    // The root ignores its visibility.
    root->setVisible(false);
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(root->isEffectivelyVisible());
}

// The child between two siblings is destroyed, so each list has to be joined up again around the
// gap.
TEST_F(ViewAreaTest, ADestroyedChildLeavesEveryListAndItsParent) {
    auto root = make(nullptr);
    auto parent = make(root.get());
    auto first = make(parent.get());
    auto child = make(parent.get());
    auto last = make(parent.get());
    CLayoutExprStore& store = *root->store();
    clearLists(store);
    for (CViewArea* area : {first.get(), child.get(), last.get()}) {
        area->setInlineVertical(true); // the area itself onto the layout dirty list
        store.addToApplyList(area);
        store.addToMeasureList(area);
        store.addToRedrawList(area);
    }

    child.reset();
    const std::vector<const CViewArea*> others{first.get(), last.get()};
    EXPECT_EQ(areasOf(&parent->children()), others);
    EXPECT_EQ(areasOf(store.applyList()), others);
    EXPECT_EQ(areasOf(store.measureList()), others);
    EXPECT_EQ(areasOf(store.redrawList()), others);
    // Removing the child also queues its parent for a new layout, which is why the parent comes
    // last, after the two areas queued earlier.
    EXPECT_EQ(areasOf(store.layoutDirtyList()),
              (std::vector<const CViewArea*>{first.get(), last.get(), parent.get()}));
}

// Two things must come back when an area goes: the records of its variables, and the links from
// its formulas to variables of other areas.
TEST_F(ViewAreaTest, DestroyedAreasReleaseTheirVariablesAndFormulas) {
    auto root = make(nullptr);
    root->store()->setConstant(root->varIndex(CViewArea::varChildCount), 3.0);
    std::vector<std::unique_ptr<CViewArea>> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(make(root.get(), i == 1));
        // A balanced width reads the root's child count, so each child adds one dependant to that
        // variable.
        children.back()->setWidthBalanced();
        children.back()->setHeightFullCompact();
    }
    CLayoutExprStore& store = *root->store();
    const int childCount = root->varIndex(CViewArea::varChildCount);
    EXPECT_EQ(store.dependantCount(childCount), 3);
    const int capacity = store.recordCapacity();
    std::vector<int> released;
    // The indices must be noted while the child still exists; they are compared with those of its
    // replacement.
    for (int var = 0; var < children[1]->varCount(); ++var) released.push_back(children[1]->varIndex(var));

    children[1].reset();
    EXPECT_EQ(store.dependantCount(childCount), 2);
    // The scrollable child's 31 records are handed out again before any new one.
    auto again = make(root.get(), true);
    std::vector<int> reused;
    for (int var = 0; var < again->varCount(); ++var) reused.push_back(again->varIndex(var));
    // Both sides are sorted because the order in which freed records are reused does not matter
    // here, just that the set is the same.
    std::sort(released.begin(), released.end());
    std::sort(reused.begin(), reused.end());
    EXPECT_EQ(reused, released);
    // An unchanged capacity shows that the new area needed no additional records.
    EXPECT_EQ(store.recordCapacity(), capacity);

    // The rest of the tree, children first: the store goes with the root (ASan checks the rest).
    again.reset();
    children.clear();
    // Checked before the root is reset, because the store can no longer be read afterwards.
    EXPECT_EQ(store.dependantCount(childCount), 0);
    root.reset();
}
