// The knob's multi-change view and linked knobs against a real plug-in instance: an Alt-drag over
// three active groups in one undo step, the items listing each group's value, the view's place over
// the knob, the release of surplus items when fewer groups are active, and followers moving the
// other way or the same, restarting when Ctrl is let go, staying still with element -1, and reset
// together by a right double click.
#include "UI/Knob/KnobTestSupport.h"

#include "UI/CValueList.h"

#include <algorithm>

using namespace tml;
using namespace tml::knobtest;

namespace knobmultichangetest {

// Normalised change per pixel at the default drag precision.
constexpr double kPerPixel = 0.0021867;

class KnobMultiChangeTest : public KnobTestBase {
protected:
    CView* multiChange() { return find<CView>("editor.knob.knob-base.knob-multichange"); }
    CView* items() { return find<CView>("editor.knob.knob-base.knob-multichange.items"); }
    std::string itemText(int index, const char* attribute) {
        return utf8(items()->child(index)->getAttrString(CString(attribute)));
    }
    std::string display(CKnob* k, int32_t group) {
        CString text;
        k->uiParam->formatValue(k->element, text, 0, group, -1);
        return utf8(text);
    }
    void setGroups(std::vector<const char*> texts) {
        COwnedArray<CString> values;
        for (const char* text : texts) values.add(CString(text));
        auto* list = find<CValueList>("editor.knob.knob-base.active-audio-groups");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(takeMessage(list->setValues(values)), "");
    }
    // A move of the left button by dy without pumping the loop: deferred releases wait.
    void moveUnpumped(double dy) {
        hid->currentPos.y += dy;
        hid->cursorPos = hid->currentPos;
        CAttrMap arguments;
        fill(arguments, {35, 33.3, {"is-button-l"}, 'L'});
        ASSERT_EQ(takeMessage(knob->runEvent(CString("mouse-move"), arguments)), "");
    }
};

} // namespace knobmultichangetest

using namespace knobmultichangetest;

TEST_F(KnobMultiChangeTest, AnAltDragMovesEveryActiveGroupInOneStepAndListsTheirValues) {
    moveContainer(knob, 10, 100);
    const double start[] = {0.5, 0.95, 0.1};
    for (int32_t group = 0; group < 3; ++group) setNorm(knob, start[group], group);
    restart();
    ASSERT_EQ(run(knob, "mouse-press", {35, 33.3, {"is-alt"}}), "");
    EXPECT_TRUE(knob->isMultiChangeShown);
    EXPECT_TRUE(knob->controller->isMultiChange);
    EXPECT_NE(multiChange()->activeStates.find(CString("show")), nullptr);
    ASSERT_EQ(items()->childCount(), 3);
    const char* labels[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(itemText(i, "group-name"), labels[i]);
        EXPECT_EQ(itemText(i, "value"), display(knob, i));
    }
    for (int i = 0; i < 4; ++i) ASSERT_EQ(moveBy(knob, -25, {35, 33.3, {"is-button-l"}, 'L'}), "");
    // Each group by the same amount, each clamped.
    EXPECT_NEAR(norm(knob, 0), 0.5 + 100 * kPerPixel, 1e-4);
    EXPECT_NEAR(norm(knob, 1), 1.0, 1e-9);
    EXPECT_NEAR(norm(knob, 2), 0.1 + 100 * kPerPixel, 1e-4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(itemText(i, "value"), display(knob, i)) << "refreshed on the move";
    // Centred over the knob at x 10 (kept inside the window), 62 above it with labels shown.
    layOut();
    EXPECT_EQ(multiChange()->viewArea->totalRect().x, 0.0);
    EXPECT_EQ(multiChange()->viewArea->totalRect().y, 100.0 - 62.0);

    ASSERT_EQ(run(knob, "mouse-release", {}), "");
    EXPECT_FALSE(knob->isMultiChangeShown);
    EXPECT_FALSE(knob->controller->isMultiChange);
    EXPECT_EQ(multiChange()->activeStates.find(CString("show")), nullptr);
    EXPECT_EQ(stepsGained(), 1u);
    std::vector<std::string> edits = provider.edits;
    std::sort(edits.begin(), edits.end());
    EXPECT_EQ(edits,
              (std::vector<std::string>{"begin plugin.modMain.bands 0:0", "begin plugin.modMain.bands 1:0",
                                        "begin plugin.modMain.bands 2:0", "end plugin.modMain.bands 0:0",
                                        "end plugin.modMain.bands 1:0", "end plugin.modMain.bands 2:0"}));

    // Near the window's right edge (knob at 720 of 800, view 120 wide): 40 to the left; without
    // labels 50 above.
    ASSERT_EQ(takeMessage(settings()->setAttribute(CString("show-knob-labels"), CString("false"), true)), "");
    moveContainer(knob, 720, 100);
    ASSERT_EQ(run(knob, "mouse-press", {35, 33.3, {"is-alt"}}), "");
    layOut();
    EXPECT_EQ(multiChange()->viewArea->totalRect().x, 720.0 - 40.0);
    EXPECT_EQ(multiChange()->viewArea->totalRect().y, 100.0 - 50.0);
    ASSERT_EQ(run(knob, "mouse-release", {}), "");
}

TEST_F(KnobMultiChangeTest, FewerGroupsReleaseExactlyTheSurplusItems) {
    ASSERT_EQ(run(knob, "mouse-press", {35, 33.3, {"is-alt"}}), "");
    ASSERT_EQ(run(knob, "mouse-release", {}), "");
    ASSERT_EQ(items()->childCount(), 3);
    CObject* first = items()->child(0);
    EXPECT_EQ(utf8(first->getAttrString(CString("name"))), "item0");

    // Items without one number, or with two, list nothing.
    setGroups({"A;1", "no number", "X;2;3"});
    CAttrMap press;
    fill(press, {35, 33.3, {"is-alt"}});
    ASSERT_EQ(takeMessage(knob->runEvent(CString("mouse-press"), press)), "");
    // The releases wait for the event bridge; moves meanwhile ask for no more of them.
    moveUnpumped(-5);
    moveUnpumped(-5);
    EXPECT_EQ(items()->childCount(), 3);
    loop.pump();
    ASSERT_EQ(items()->childCount(), 1);
    EXPECT_EQ(items()->child(0), first) << "the first item stays, the surplus ones go";
    EXPECT_EQ(itemText(0, "group-name"), "A");
    ASSERT_EQ(run(knob, "mouse-release", {}), "");
    loop.pump();
    EXPECT_EQ(items()->childCount(), 1);
}

TEST_F(KnobMultiChangeTest, FollowersMoveAsTheButtonAndCtrlSayAndResetTogether) {
    // The idle knob's parameter element (its knob element is -1).
    auto idleValue = [&] {
        loop.pump();
        CUIParamValue value;
        return idle->uiParam->getNormValue(value, 0, -1)[0];
    };
    const double idleStart = idleValue();
    struct Case {
        const char* name;
        bool linkInversed;
        // The follower's direction with Ctrl held.
        double sign;
    };
    for (const Case& c :
         {Case{"the other way", false, -1.0}, Case{"the same way when inversed", true, 1.0}}) {
        SCOPED_TRACE(c.name);
        knob->isLinkInversed = c.linkInversed;
        setNorm(knob, 0.5);
        setNorm(follower, 0.5);
        restart();
        ASSERT_EQ(run(knob, "mouse-press-r", {35, 33.3, {"is-ctrl"}}), "");
        ASSERT_EQ(moveBy(knob, -20, {35, 33.3, {"is-button-r", "is-ctrl"}, 'R'}), "");
        EXPECT_NEAR(norm(knob), 0.5 + 20 * kPerPixel, 1e-4);
        EXPECT_NEAR(norm(follower), 0.5 + c.sign * 20 * kPerPixel, 1e-4);
        EXPECT_EQ(idle->gestureKind, CKnob::kNoGesture);
        // Ctrl let go: the followers start again from where they are, the other way round (the
        // way the knob goes unless inversed).
        ASSERT_EQ(moveBy(knob, -10, {35, 33.3, {"is-button-r"}, 'R'}), "");
        EXPECT_NEAR(norm(knob), 0.5 + 30 * kPerPixel, 1e-4);
        EXPECT_NEAR(norm(follower), 0.5 + c.sign * 20 * kPerPixel - c.sign * 10 * kPerPixel, 1e-4);
        ASSERT_EQ(run(knob, "mouse-release-r", {}), "");
        // The knob's drag alone hides the pointer and puts it back.
        EXPECT_EQ(system.cursorLog(), (std::vector<std::string>{"hide", "warp 400 200", "show"}));
        EXPECT_EQ(follower->gestureKind, CKnob::kNoGesture);
        EXPECT_FALSE(follower->controller->isDragging);
        EXPECT_NEAR(idleValue(), idleStart, 1e-12) << "element -1 stays still";
        // Every host gesture begun was ended.
        int open = 0;
        for (const std::string& edit : provider.edits) open += edit.rfind("begin ", 0) == 0 ? 1 : -1;
        EXPECT_EQ(open, 0);
        EXPECT_GE(provider.edits.size(), 4u);
    }

    // A right double click resets the knob (10 of 0 to 100) and the follower (5 of 0 to 100).
    ASSERT_EQ(run(knob, "mouse-press-r", {35, 33.3, {"is-double-click"}}), "");
    ASSERT_EQ(run(knob, "mouse-release-r", {}), "");
    EXPECT_NEAR(norm(knob), 0.1, 1e-9);
    EXPECT_NEAR(norm(follower), 0.05, 1e-9);
    EXPECT_NEAR(idleValue(), idleStart, 1e-12);
}
