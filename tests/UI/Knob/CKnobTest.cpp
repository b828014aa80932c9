// The knob against a real plug-in instance: its children and colour table from the description,
// the controller's template, the element and the disabled state, which reports refresh the value,
// the labels and hover state on entering and leaving, the gesture each press starts, the pointer's
// angle, drags, wheel notches and resets with their undo steps and host gestures.
#include "UI/Knob/KnobTestSupport.h"

#include "UI/CViewColorSlots.h"

#include <cmath>

using namespace tml;
using namespace tml::knobtest;

namespace knobclasstest {

class KnobTest : public KnobTestBase {
protected:
    static std::string colorName(CKnob* k, int32_t slot) {
        if (slot >= k->colorSlots->colorNames.count()) return "(none)";
        return utf8(*k->colorSlots->colorNames[slot]);
    }
    static bool hasState(CView* view, const char* state) {
        return view->activeStates.find(CString(state)) != nullptr;
    }
    void setRadialMode(bool on) {
        ASSERT_EQ(takeMessage(settings()->setAttribute(CString("radial-knob-mode"),
                                                       CString(on ? "true" : "false"), true)),
                  "");
    }
};

const std::string kBegin = "begin plugin.modMain.bands ";
const std::string kEnd = "end plugin.modMain.bands ";

} // namespace knobclasstest

using namespace knobclasstest;

TEST_F(KnobTest, TheDescriptionGivesTheKnobItsChildrenColoursAndControllerTemplate) {
    EXPECT_EQ(knob->uiParam, knob->findObject(CString(".ui-param")));
    EXPECT_EQ(static_cast<CObject*>(knob->controller), knob->findObject(CString(".ui-param-controller")));
    // Slot 0 the view colour, slot 1 the indicator, slot 2 the swatch's colour of the index.
    EXPECT_EQ(colorName(knob, 0), "");
    EXPECT_EQ(colorName(knob, 1), "Indicator");
    EXPECT_EQ(colorName(knob, 2), "/Custom1");
    EXPECT_EQ(colorName(idle, 2), "/Custom8");
    CKnob* stray = knobOf("stray");
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(colorName(stray, 2), "/") << "an index the swatch lacks";
    // A UI parameter of another name is not adopted: value 0, enabled.
    EXPECT_EQ(stray->uiParam, nullptr);
    EXPECT_FALSE(stray->isDisabled);
    EXPECT_EQ(stray->value, 0.0);

    // A controller made at run time from its template (as a read-out makes one).
    CUIParamController* controller = nullptr;
    CAttrMap attributes;
    attributes.setFromText("ui-param", CString("^ui-param"));
    ASSERT_EQ(takeMessage(knob->createChild(controller, CString("ui:ui-param-controller"), CString("made"),
                                            true, nullptr, &attributes)),
              "");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isClickThrough);
    EXPECT_EQ(controller->sensitivity, 1.0);
    EXPECT_FALSE(controller->isAxisZero);
    EXPECT_FALSE(controller->useFirstElementReset);
    EXPECT_EQ(controller->updateTimer, nullptr);
    for (auto [name, text] : std::vector<std::pair<const char*, const char*>>{{"width", "compact"},
                                                                              {"height", "compact"},
                                                                              {"placement", "inline"},
                                                                              {"color", "Knob"},
                                                                              {"update-fps", "0"},
                                                                              {"timer-tag", "core:timer"},
                                                                              {"ui-param", "^ui-param"}})
        EXPECT_EQ(utf8(controller->getAttrString(CString(name))), text) << name;

    // " ^follower ^idle": the leading blank names the knob itself, which is skipped.
    knob->bindLinkedKnobs();
    ASSERT_EQ(knob->linkedKnobs.count(), 2);
    EXPECT_EQ(knob->linkedKnobs[0]->resolve(), follower);
    EXPECT_EQ(knob->linkedKnobs[1]->resolve(), idle);
}

TEST_F(KnobTest, TheElementDisablesTheKnobAndReportsRefreshItsValue) {
    EXPECT_FALSE(knob->isDisabled);
    EXPECT_TRUE(idle->isDisabled) << "element -1";
    ASSERT_EQ(takeMessage(knob->setAttribute(CString("element"), CString("-1"), true)), "");
    EXPECT_TRUE(knob->isDisabled);
    // Unseen while the element is negative, shown as soon as it is 0 again.
    CUIParamValue value;
    value[0] = 0.3;
    knob->uiParam->setNormValue(0, value, -1);
    loop.pump();
    EXPECT_NE(knob->value, 0.3);
    ASSERT_EQ(takeMessage(knob->setAttribute(CString("element"), CString("0"), true)), "");
    EXPECT_FALSE(knob->isDisabled);
    EXPECT_NEAR(knob->value, 0.3, 1e-12);

    // A report (3, 2) covers element 4, not 5; (7, 0) covers every element.
    struct Case {
        const char* element;
        int32_t first;
        int32_t count;
        bool taken;
    };
    for (const Case& c : {Case{"5", 3, 2, false}, Case{"4", 3, 2, true}, Case{"5", 7, 0, true}}) {
        SCOPED_TRACE(std::string("element ") + c.element + " report " + std::to_string(c.first) + " " +
                     std::to_string(c.count));
        ASSERT_EQ(takeMessage(knob->setAttribute(CString("element"), CString(c.element), true)), "");
        knob->value = -1.0;
        ASSERT_EQ(takeMessage(knob->updateParamState(knob->uiParam, c.first, c.count)), "");
        EXPECT_EQ(knob->value >= 0.0, c.taken);
    }

    // A change of 1e-17 is no change; 1e-15 redraws.
    ASSERT_EQ(takeMessage(knob->setAttribute(CString("element"), CString("0"), true)), "");
    setNorm(knob, 0.0);
    for (auto [stale, redraws] : {std::pair{1e-17, false}, std::pair{1e-15, true}}) {
        knob->value = stale;
        knob->isWholeViewDirty = false;
        ASSERT_EQ(takeMessage(knob->updateParamState(knob->uiParam, 0, 1)), "");
        EXPECT_EQ(knob->isWholeViewDirty, redraws) << stale;
        EXPECT_EQ(knob->value, redraws ? 0.0 : stale);
    }
}

TEST_F(KnobTest, EnteringShowsTheLabelsAsTheUserWantsAndTheHoverState) {
    CView* labels = find<CView>("editor.knob.knob-base.knob-labels");
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(run(knob, "mouse-enter", {}), "");
    EXPECT_TRUE(hasState(labels, "show"));
    EXPECT_TRUE(hasState(knob, "hover"));
    ASSERT_EQ(run(knob, "mouse-exit", {}), "");
    EXPECT_FALSE(hasState(labels, "show"));
    EXPECT_FALSE(hasState(knob, "hover"));

    // Without "show-knob-labels" entering shows none, leaving still takes "show" away.
    ASSERT_EQ(takeMessage(settings()->setAttribute(CString("show-knob-labels"), CString("false"), true)), "");
    ASSERT_EQ(run(knob, "mouse-enter", {}), "");
    EXPECT_FALSE(hasState(labels, "show"));
    EXPECT_TRUE(hasState(knob, "hover"));
    ASSERT_EQ(takeMessage(labels->setStates(CString("show"), true)), "");
    ASSERT_EQ(run(knob, "mouse-exit", {}), "");
    EXPECT_FALSE(hasState(labels, "show"));

    // A disabled knob does not hover.
    ASSERT_EQ(run(idle, "mouse-enter", {}), "");
    EXPECT_FALSE(hasState(idle, "hover"));
}

TEST_F(KnobTest, ThePressPointChoosesTheGesture) {
    EXPECT_NEAR(knob->center.x, 35.0, 1e-9);
    EXPECT_NEAR(knob->center.y, 33.3, 1e-9);
    EXPECT_NEAR(knob->innerRadius, 18.9, 1e-9);
    EXPECT_NEAR(knob->outerRadius, 30.8, 1e-9);
    struct Case {
        const char* name;
        double x, y;
        bool radialMode;
        std::vector<const char*> flags;
        int32_t kind;
        // The value right after the press; negative: unchanged (0.3).
        double value;
    };
    const Case cases[] = {
        {"inside the inner radius: linear", 35, 33.3, true, {}, CKnob::kLinear, -1},
        {"on the ring in radial mode: jumps to the angle", 35, 8, true, {}, CKnob::kRadial, 0.50704},
        {"on the ring otherwise: linear", 35, 8, false, {}, CKnob::kLinear, -1},
        {"outside: nothing", 2, 2, true, {}, CKnob::kNoGesture, -1},
        {"outside from the level meter: linear", 2, 2, true, {"is-from-level-meter"}, CKnob::kLinear, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNorm(knob, 0.3);
        setRadialMode(c.radialMode);
        restart();
        ASSERT_EQ(run(knob, "mouse-press", {c.x, c.y, c.flags}), "");
        EXPECT_EQ(knob->gestureKind, c.kind);
        EXPECT_EQ(knob->controller->isDragging, c.kind != CKnob::kNoGesture);
        EXPECT_NEAR(norm(knob), c.value < 0 ? 0.3 : c.value, 1e-4);
        ASSERT_EQ(run(knob, "mouse-release", {}), "");
        EXPECT_EQ(knob->gestureKind, CKnob::kNoGesture);
        EXPECT_FALSE(knob->controller->isDragging);
        EXPECT_EQ(stepsGained(), c.value < 0 ? 0u : 1u);
    }
}

TEST_F(KnobTest, ThePointersAngleGivesTheValueAlongTheZone) {
    const double turn = 6.283185307179586;
    // The point at a (0 left, 0.25 above, clockwise) 20 pixels from the centre.
    auto at = [&](double a) {
        const double angle = (a - 0.5) * turn;
        return knob->angleToValue(35 + 20 * std::cos(angle), 33.3 + 20 * std::sin(angle));
    };
    EXPECT_NEAR(knob->angleToValue(0, 33.3), 0.1549, 1e-4) << "left";
    EXPECT_NEAR(knob->angleToValue(35, 8), 0.5070, 1e-4) << "above";
    EXPECT_NEAR(knob->angleToValue(70, 33.3), 0.8592, 1e-4) << "right";
    EXPECT_EQ(knob->angleToValue(35, 60), 0.0) << "below: the dead zone past its middle";
    EXPECT_EQ(at(0.7), 1.0) << "the dead zone before its middle";
    EXPECT_NEAR(at(0.89), 0.0, 1e-9);
    EXPECT_NEAR(at(0.6), 1.0, 1e-9) << "the zone's end is the top, not below the start";
}

TEST_F(KnobTest, ADragIsOneUndoStepAndOneHostGestureAndTurnsBackAtOnceAtTheTop) {
    setNorm(knob, 0.5);
    restart();
    ASSERT_EQ(run(knob, "mouse-press", {35, 33.3, {}}), "");
    for (int i = 0; i < 4; ++i) ASSERT_EQ(moveBy(knob, -25, {35, 33.3, {"is-button-l"}, 'L'}), "");
    EXPECT_NEAR(norm(knob), 0.5 + 0.21867, 1e-4) << "100 pixels up";
    ASSERT_EQ(run(knob, "mouse-release", {}), "");
    EXPECT_EQ(stepsGained(), 1u);
    EXPECT_EQ(provider.edits, (std::vector<std::string>{kBegin + "0:0", kEnd + "0:0"}));
    EXPECT_EQ(system.cursorLog(), (std::vector<std::string>{"hide", "warp 400 200", "show"}));

    // Past the top (reached 50 pixels up, by steps of 5) the drag stops growing: moving down
    // lowers the value at once.
    setNorm(knob, 0.9);
    restart();
    ASSERT_EQ(run(knob, "mouse-press", {35, 33.3, {}}), "");
    for (int i = 0; i < 20; ++i) ASSERT_EQ(moveBy(knob, -5, {35, 33.3, {"is-button-l"}, 'L'}), "");
    EXPECT_NEAR(norm(knob), 1.0, 1e-9);
    ASSERT_EQ(moveBy(knob, 10, {35, 33.3, {"is-button-l"}, 'L'}), "");
    EXPECT_NEAR(norm(knob), 0.9 + 40 * 0.0021867, 1e-4);
    // The other button held as well moves finely.
    ASSERT_EQ(moveBy(knob, 10, {35, 33.3, {"is-button-l", "is-button-r"}, 'L'}), "");
    EXPECT_NEAR(norm(knob), 0.9 + (40 - 10 * 0.2582) * 0.0021867, 1e-4);
    ASSERT_EQ(run(knob, "mouse-release", {}), "");
    EXPECT_EQ(stepsGained(), 1u);
}

TEST_F(KnobTest, WheelNotchesStepAndADoubleClickResetsWithoutAGesture) {
    setNorm(knob, 0.5);
    restart();
    ASSERT_EQ(run(knob, "mouse-wheel", {0, 0, {}, 0, 1.0}), "");
    EXPECT_NEAR(norm(knob), 0.5 + 0.031623, 1e-5);
    ASSERT_EQ(run(knob, "mouse-wheel", {0, 0, {"is-shift"}, 0, 1.0}), "");
    EXPECT_NEAR(norm(knob), 0.5 + 0.031623 + 0.0081650, 1e-5);
    ASSERT_EQ(run(idle, "mouse-wheel", {0, 0, {}, 0, 1.0}), "");

    // On the ring: back to the default (10 of 0 to 100), no drag, no host gesture.
    restart();
    ASSERT_EQ(run(knob, "mouse-press", {35, 8, {"is-double-click"}}), "");
    EXPECT_EQ(knob->gestureKind, CKnob::kNoGesture);
    EXPECT_NEAR(norm(knob), 0.1, 1e-9);
    ASSERT_EQ(moveBy(knob, -50, {35, 8, {"is-button-l"}, 'L'}), "");
    EXPECT_NEAR(norm(knob), 0.1, 1e-9) << "moves after a reset change nothing";
    ASSERT_EQ(run(knob, "mouse-release", {}), "");
    EXPECT_EQ(stepsGained(), 1u);
    EXPECT_TRUE(provider.edits.empty());
    EXPECT_NEAR(knob->value, 0.1, 1e-9);
}
