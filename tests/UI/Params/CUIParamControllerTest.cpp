// The UI parameter controller against a real plug-in instance: offset, scale and absolute drags,
// stop at ends, the pointer hidden and put back, one undo step and one host gesture per element
// whatever way a drag ends, counts of 0 and below, wheel notches (discrete units included), every
// active channel group changed together, scale events, the update timer, and a tree without the
// preferences.
#include "UI/UIParamTestSupport.h"

#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CUIParamController.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceVisual.h"

#include <functional>
#include <set>

using namespace tml;
using namespace tml::uiparamtest;

namespace uiparamcontrollertest {

// A knob as far as the controller needs one: the view above it and the handler of its UI
// parameters.
class TKnob : public CView, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(TKnob)
};

// A control surface whose selection the test sets.
class TControlSurface : public CControlSurface {
    TML_OBJECT_CLASS(TControlSurface)

public:
    // An empty set counts as everything selected, so a case that sets no selection scales every
    // point. With {1}, point 0 is refused and keeps its value.
    bool isPointSelected(CUIParam*, int32_t point) override {
        return selected.empty() || selected.count(point) > 0;
    }
    std::set<int32_t> selected;
};

const CClassTagEntry* controllerTestRows() {
    static const CClassTagEntry rows[] = {classRow<TControlSurface>("test:control-surface"),
                                          classRow<TKnob>("test:knob"), CClassTagTable::kEndRow};
    return rows;
}

// Both prefixes end in a space and are completed with group and element, as in "0:1".
const std::string kBandsBegin = "begin plugin.modMain.bands ";
const std::string kBandsEnd = "end plugin.modMain.bands ";

class ControllerTest : public UIParamTestBase {
protected:
    // Replaces the base's list without calling it, so the UI parameter rows are named here again.
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), controllerTestRows()};
    }
    void addDefinitions() override {
        UIParamTestBase::addDefinitions();
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_EQ(
            takeMessage(modMain->loadDescription(CString("Test/UI/UIParamControllerShared.xml"), false)), "");
    }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = UIParamTestBase::moreParams();
        names.push_back("steps");
        names.push_back("count");
        return names;
    }
    // The headless window system is installed before the base builds anything, so the pointer
    // calls of the test end in its log. The system replaced is kept for TearDown.
    void SetUp() override {
        previousSystem = CNativeWindowSystem::install(&system);
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(CTimerClass::init(CString("Test Orlan "))), "");
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/UIParamController.xml"), false)), "");
        CWindowSharedData* sharedData = find<CWindowSharedData>("window-shared-data");
        ASSERT_NE(sharedData, nullptr);
        // Points into the shared data object of the tree and is valid as long as that object
        // lives. The tests move the pointer by writing here.
        hid = &sharedData->hidInfo();
        // The press point of the tests. The expected "warp 200 100" in the pointer's log refers to
        // it, so the two must change together.
        hid->currentPos = CPoint{200, 100};
        hid->cursorPos = hid->currentPos;
        // Ends SetUp with empty logs, so that tests which do not call restart() first still
        // compare their own actions alone.
        restart();
    }
    // The reverse of SetUp: the tree goes before the timer class that its timers rely on, and the
    // window system is put back last, before the fixture's own member is destroyed.
    void TearDown() override {
        UIParamTestBase::TearDown();
        CTimerClass::release();
        CNativeWindowSystem::install(previousSystem);
    }

    CUIParamController* controller(const std::string& knob) {
        return find<CUIParamController>((knob + ".ui-param-controller").c_str());
    }
    CUIParam* uiParamOf(const std::string& knob, const char* name = "ui-param") {
        return find<CUIParam>((knob + "." + name).c_str());
    }
    // Sets normalised values of elements 0, 1 ... of a knob's parameter in a group, outside any
    // gesture, and lets the echo come back.
    void setNorm(const std::string& knob, std::vector<double> values, int32_t group = -1) {
        for (size_t e = 0; e < values.size(); ++e) {
            CUIParamValue value;
            value[0] = values[e];
            uiParamOf(knob)->setNormValue(int32_t(e), value, group);
        }
        loop.pump();
    }
    // Pumps before reading, so that values still on their way through the loop have arrived.
    double norm(const std::string& knob, int32_t element, int32_t group = -1) {
        loop.pump();
        CUIParamValue value;
        return uiParamOf(knob)->getNormValue(value, element, group)[0];
    }
    void expectNorm(const std::string& knob, const std::vector<double>& expected) {
        for (size_t e = 0; e < expected.size(); ++e)
            EXPECT_NEAR(norm(knob, int32_t(e)), expected[e], 1e-9) << knob << " element " << e;
    }
    // Forgets what was sent, the host's gestures and the pointer's log so far.
    void restart() {
        loop.pump();
        connector->takeSent();
        provider.edits.clear();
        system.clearCursorLog();
        historyBefore = history();
    }
    // The history's titles added since the last restart.
    std::vector<std::string> gained() {
        loop.pump();
        const std::vector<std::string> now = history();
        return std::vector<std::string>(now.begin() + std::min(now.size(), historyBefore.size()), now.end());
    }
    // The pointer moves vertically by dy and the controllers (the first leads) follow.
    void move(double dy, std::vector<CUIParamController*> controllers, bool stopAtEnds = false) {
        hid->currentPos.y += dy;
        hid->cursorPos = hid->currentPos;
        for (CUIParamController* c : controllers) c->updateDrag(false, false, stopAtEnds);
        loop.pump();
    }

    CHeadlessWindowSystem system;
    CNativeWindowSystem* previousSystem = nullptr;
    CHIDInfo* hid = nullptr;
    std::vector<std::string> historyBefore;
};

} // namespace uiparamcontrollertest

using namespace uiparamcontrollertest;

TEST_F(ControllerTest, DragsMoveTheValuesAndPutThePointerBack) {
    struct Case {
        const char* name;
        const char* knob;
        // 0 scales about a pivot and 1 offsets the values by the pointer's way; 2, used in the
        // next test, sets them directly.
        int32_t mode;
        std::vector<double> start;
        // The surface's selected points.
        std::set<int32_t> selected;
        // Pointer moves (pixels, downwards positive) and the values after each.
        std::vector<std::pair<double, std::vector<double>>> steps;
    };
    // An offset is 0.05 per pixel, so 4 px up turns 0.5 into 0.7. A scale loses 0.05 of its factor
    // per pixel down: 10 px give 0.5, 20 px 0, 30 px -0.5, and the 40 px back up end 10 px above
    // the start at 1.5, so 0.4 becomes 0.35. With point 1 alone selected the pivot is still 0.5,
    // or 0.6 could not move to 0.55.
    const Case cases[] = {
        {"offset: 4 px up raise by 0.2", "knob", 1, {0.5}, {}, {{-4, {0.7}}, {6, {0.4}}}},
        {"scale about the pivot 0.5: gathered at 20 px down, mirrored beyond",
         "taps",
         0,
         {0.4, 0.6},
         {},
         {{10, {0.45, 0.55}}, {10, {0.5, 0.5}}, {10, {0.55, 0.45}}, {-40, {0.35, 0.65}}}},
        {"scale over a surface without a selection", "taps-surface", 0, {0.4, 0.6}, {}, {{10, {0.45, 0.55}}}},
        {"scale over a surface with point 1 selected",
         "taps-surface",
         0,
         {0.4, 0.6},
         {1},
         {{10, {0.4, 0.55}}}},
        // Whole units 1 to 11: 0.4 is 5, 3 px up 6.5, sent as 7.
        {"a discrete parameter drags in whole units", "steps", 1, {0.4}, {}, {{-3, {0.6}}}},
    };
    TControlSurface* surface = find<TControlSurface>("surface");
    ASSERT_NE(surface, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNorm(c.knob, c.start);
        // Set for every case, also when empty, since the surface is shared and would keep the
        // selection of the case before.
        surface->selected = c.selected;
        // Comes after the start values, whose messages and history must not count as the drag's.
        restart();
        CUIParamController* ctl = controller(c.knob);
        // The two -1 leave the range of elements to the controller, which takes them all here; the
        // null pointer means that no other controller leads this drag.
        ctl->startDrag(c.mode, -1, -1, nullptr);
        for (const auto& [dy, values] : c.steps) {
            move(dy, {ctl});
            expectNorm(c.knob, values);
        }
        ctl->endDrag();
        // One step per drag, however many moves it had.
        EXPECT_EQ(gained().size(), 1u);
        // Hidden at the first move, back at the press point and shown at the end.
        EXPECT_EQ(system.cursorLog(), (std::vector<std::string>{"hide", "warp 200 100", "show"}));
        // The moves have changed the position in the shared data, and the next case expects its
        // press point at 200, 100 again.
        hid->currentPos = hid->cursorPos = CPoint{200, 100};
    }
}

TEST_F(ControllerTest, AnAbsoluteDragSetsTheRangeClampedAndLeavesThePointerAlone) {
    setNorm("taps", {0.4, 0.6});
    restart();
    CUIParamController* ctl = controller("taps");
    ctl->startDrag(2, -1, -1, nullptr);
    // Pointer moves count for nothing in absolute mode.
    move(-4, {ctl});
    expectNorm("taps", {0.4, 0.6});
    // Both elements take the same value, so the distance between them, which an offset would keep,
    // is lost.
    ctl->setDragValue(0.8);
    expectNorm("taps", {0.8, 0.8});
    // Beyond the range the value is clamped, 1.3 to 1.0, and the drag stays usable.
    ctl->setDragValue(1.3);
    expectNorm("taps", {1.0, 1.0});
    ctl->endDrag();
    EXPECT_EQ(gained(), std::vector<std::string>{"Taps change (1)"});
    // No hiding, no warp and no showing: the pointer is left to whoever started the absolute drag.
    EXPECT_TRUE(system.cursorLog().empty());
}

TEST_F(ControllerTest, EveryWayOutOfADragMakesOneStepAndEndsTheHostGestures) {
    struct WayOut {
        const char* name;
        // Gets the leader first and the follower second. The checks after it are the same for each
        // way, so a way must finish both drags.
        std::function<void(ControllerTest&, CUIParamController*, CUIParamController*)> end;
    };
    const WayOut ways[] = {
        {"release or lost capture: endDrag",
         [](ControllerTest&, CUIParamController* leader, CUIParamController* follower) {
             leader->endDrag();
             follower->endDrag();
         }},
        {"a new press without a release",
         [](ControllerTest&, CUIParamController* leader, CUIParamController* follower) {
             // Starting again on a controller that is still dragging has to end the old drag. The
             // new drags change nothing and so must leave no message of their own: the expected
             // list has room for one entry.
             leader->startDrag(1, 0, 1, nullptr);
             follower->startDrag(1, 0, 1, leader);
             leader->endDrag();
             follower->endDrag();
         }},
        {"the controllers destroyed during the drag",
         [](ControllerTest&, CUIParamController* leader, CUIParamController* follower) {
             // The leader goes first, while the follower still takes part in its drag. This way
             // has to stay last in the table, because the controllers of both knobs are gone
             // afterwards.
             CObject::destroyTree(leader);
             CObject::destroyTree(follower);
         }},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        setNorm("knob", {0.5, 0.3});
        restart();
        // The follower's knob shows element 1 of the same parameter.
        CUIParamController* leader = controller("knob");
        CUIParamController* follower = controller("linked-knob");
        leader->startDrag(1, 0, 1, nullptr);
        // Naming the leader joins the two drags: they share one undo entry, hence one
        // "create-undo-data" and one "submit-undo-data" for two controllers.
        follower->startDrag(1, 0, 1, leader);
        move(-2, {leader, follower});
        move(-2, {leader, follower});
        // Two moves of 2 px make 4 px, or 0.2: 0.5 becomes 0.7 and the follower's 0.3 becomes 0.5.
        EXPECT_NEAR(norm("knob", 0), 0.7, 1e-9);
        EXPECT_NEAR(norm("knob", 1), 0.5, 1e-9);
        way.end(*this, leader, follower);
        // Two moves by two controllers give the four changes. The submit is last, so no change
        // falls outside the step.
        EXPECT_EQ(connector->takeSent(),
                  (std::vector<std::string>{"create-undo-data", "change-param", "change-param",
                                            "change-param", "change-param", "submit-undo-data"}));
        // One begin per element in spite of two changes each, and the ends come with the way out.
        EXPECT_EQ(provider.edits, (std::vector<std::string>{kBandsBegin + "0:0", kBandsBegin + "0:1",
                                                            kBandsEnd + "0:0", kBandsEnd + "0:1"}));
        EXPECT_EQ(gained(), std::vector<std::string>{"Bands change (1)"});
    }
}

TEST_F(ControllerTest, StopAtEndsHoldsTheDragWhereTheValuePassedTheEnd) {
    // From 0.52 the value passes 1 at 10 px up; the pointer goes on to 110 px and comes back 1 px.
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop at ends" : "free");
        // At 0.05 per pixel 9 px give 0.97 and 10 px give 1.02, so the tenth move is the first to
        // pass the end.
        setNorm("knob", {0.52});
        CUIParamController* ctl = controller("knob");
        ctl->startDrag(1, 0, 1, nullptr);
        // Steps of one pixel make the drag pass the end at a known place; the remaining 100 px are
        // the overshoot that the two settings treat differently.
        for (int i = 0; i < 110; ++i) move(-1, {ctl}, stop);
        EXPECT_EQ(norm("knob", 0), 1.0);
        move(1, {ctl}, stop);
        // With the stop the drag was held at 10 px, so one pixel back counts at once: 0.52 + 9 *
        // 0.05 = 0.97. Without it the pointer is still 109 px up and the value stays at 1.
        if (stop)
            EXPECT_NEAR(norm("knob", 0), 0.97, 1e-9);
        else
            EXPECT_EQ(norm("knob", 0), 1.0);
        ctl->endDrag();
    }
}

TEST_F(ControllerTest, ACountOfZeroOrBelowChangesNothing) {
    CUIParamController* ctl = controller("counted");
    ASSERT_NE(ctl, nullptr);
    setNorm("counted", {0.5, 0.5, 0.5});
    // The negative count shows that the value is not used as it stands; both must end in an
    // element count of 0.
    for (double count : {0.0, -3.0}) {
        SCOPED_TRACE(count);
        CUIParamValue plain;
        plain[0] = count;
        // The count comes from a UI parameter of its own below the knob. Setting it sends a change
        // too, which the restart then drops.
        uiParamOf("counted", "count")->setValue(0, plain, -1);
        restart();
        ctl->startDrag(1, -1, -1, nullptr);
        move(-4, {ctl});
        ctl->endDrag();
        ctl->stepValues(1.0, -1, -1, false);
        ctl->resetValues(-1, -1);
        // A scale of 0 would pull values to the pivot, so it is a request with a visible effect if
        // elements were counted.
        CAttrMap arguments;
        arguments.setFromText("scale", CString("0"));
        EXPECT_EQ(takeMessage(ctl->runEvent(CString("scale"), arguments)), "");
        EXPECT_EQ(takeMessage(ctl->runEvent(CString("start-scale"), arguments)), "");
        // Moves the pointer without a controller, so that "advance-scale" has a way to work with
        // and its lack of effect is due to the count.
        move(10, {});
        EXPECT_EQ(takeMessage(ctl->runEvent(CString("advance-scale"), arguments)), "");
        EXPECT_EQ(takeMessage(ctl->runEvent(CString("finish-scale"))), "");
        EXPECT_EQ(ctl->elementCount(), 0);
        EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
        EXPECT_TRUE(provider.edits.empty());
        EXPECT_TRUE(gained().empty());
        // Not even a request for an undo entry may be left waiting, since nothing would ever be
        // recorded in it.
        EXPECT_FALSE(uiParamOf("counted")->isUndoRequestPending());
    }
    // Two elements counted: a drag moves exactly elements 0 and 1.
    CUIParamValue plain;
    plain[0] = 2.0;
    uiParamOf("counted", "count")->setValue(0, plain, -1);
    // Lets the new count arrive before the drag starts and takes its range.
    loop.pump();
    ctl->startDrag(1, -1, -1, nullptr);
    move(-4, {ctl});
    ctl->endDrag();
    // The third element keeps 0.5, which shows that the count, and not the number of elements set
    // before, limits the drag.
    expectNorm("counted", {0.7, 0.7, 0.5});
}

TEST_F(ControllerTest, WithoutThePreferencesDragsNotchesAndScaleEventsDoNothing) {
    setNorm("taps", {0.4, 0.6});
    // The start values are set before this, directly on the parameter. What follows goes through
    // the controller, which must then cope with the missing object on each of its ways in.
    CObject::destroyTree(find<CGlobalSettings>("global-settings"));
    restart();
    CUIParamController* ctl = controller("taps");
    ctl->startDrag(1, -1, -1, nullptr);
    move(-4, {ctl});
    ctl->endDrag();
    ctl->stepValues(1.0, 0, 1, false);
    CAttrMap arguments;
    arguments.setFromText("scale", CString("0"));
    EXPECT_EQ(takeMessage(ctl->runEvent(CString("scale"), arguments)), "");
    EXPECT_EQ(takeMessage(ctl->runEvent(CString("start-scale"), arguments)), "");
    move(10, {});
    EXPECT_EQ(takeMessage(ctl->runEvent(CString("advance-scale"), arguments)), "");
    EXPECT_EQ(takeMessage(ctl->runEvent(CString("finish-scale"))), "");
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
    // The drag must not hide the pointer either, as nothing would be moved in exchange.
    EXPECT_TRUE(system.cursorLog().empty());
    expectNorm("taps", {0.4, 0.6});
}

TEST_F(ControllerTest, AWheelNotchStepsTheValue) {
    struct Case {
        const char* name;
        const char* knob;
        double start;
        // Delta and whether the notch is a fine one. Several notches show that each starts from
        // the result of the one before.
        std::vector<std::pair<double, bool>> notches;
        double expected;
    };
    // Worked through: delta 0.5 is 0.1, so two notches lead from 0.5 to 0.7, and 0.95 + 0.2 is
    // clamped to 1. For discrete parameters the size of the delta does not matter, just whether it
    // is above 0.01: a delta of 5 is still one unit, and three of them lead from 0.4 to 0.7.
    const Case cases[] = {
        // 0.2 per unit of delta, 2/3 of it when fine.
        {"two notches", "knob", 0.5, {{0.5, false}, {0.5, false}}, 0.7},
        {"a fine notch", "knob", 0.5, {{0.5, true}}, 0.5 + 0.1 * 2.0 / 3.0},
        {"clamped at the top", "knob", 0.95, {{1.0, false}}, 1.0},
        // Whole units 1 to 11 (0.1 each); 0.4 is 5.
        {"discrete: above 0.01 one unit up", "steps", 0.4, {{0.02, false}}, 0.5},
        {"discrete: 0.01 one unit down", "steps", 0.4, {{0.01, true}}, 0.3},
        {"discrete: 0 one unit down", "steps", 0.4, {{0.0, false}}, 0.3},
        {"discrete: three notches up", "steps", 0.4, {{5, false}, {5, false}, {5, false}}, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNorm(c.knob, {c.start});
        for (const auto& [delta, fine] : c.notches) {
            // Element 0, one element. The pump after it brings the new value back before the next
            // notch builds on it.
            controller(c.knob)->stepValues(delta, 0, 1, fine);
            loop.pump();
        }
        EXPECT_NEAR(norm(c.knob, 0), c.expected, 1e-9);
    }
}

TEST_F(ControllerTest, NotchesOnOneElementMergeIntoOneStep) {
    CUIParamController* ctl = controller("knob");
    // Element and number of steps in the history after the notch. The last notch returns to
    // element 0 but makes a third step, since the one for element 1 lies between: merging reaches
    // back to the latest step alone.
    const std::vector<std::pair<int32_t, size_t>> notches = {{0, 1}, {0, 1}, {1, 2}, {1, 2}, {0, 3}};
    for (const auto& [element, steps] : notches) {
        ctl->stepValues(0.1, element, 1, false);
        EXPECT_EQ(gained().size(), steps) << "element " << element;
    }
    // Each notch is a host gesture of its own.
    EXPECT_EQ(provider.edits.size(), 10u);
}

TEST_F(ControllerTest, ANotchDuringADragCountsOnlyBeforeTheFirstChange) {
    setNorm("knob", {0.5});
    restart();
    CUIParamController* ctl = controller("knob");
    ctl->startDrag(1, 0, 1, nullptr);
    // No change has been sent by the drag yet, so the notch is taken: 0.5 + 0.5 * 0.2 = 0.6.
    ctl->stepValues(0.5, 0, 1, false);
    EXPECT_NEAR(norm("knob", 0), 0.6, 1e-9);
    // The drag goes on from the stepped value.
    move(-2, {ctl});
    // 2 px add 0.1 to the stepped 0.6. Had the drag kept its value from the press, the result
    // would be 0.6 again.
    EXPECT_NEAR(norm("knob", 0), 0.7, 1e-9);
    // The drag has now changed the value, so the notch is ignored and 0.7 stays.
    ctl->stepValues(0.5, 0, 1, false);
    EXPECT_NEAR(norm("knob", 0), 0.7, 1e-9);
    ctl->endDrag();
    // The notch made a step of its own and the drag another.
    EXPECT_EQ(gained().size(), 2u);
}

TEST_F(ControllerTest, MultiChangeMovesEveryActiveGroupAndAResetResetsThemAll) {
    CUIParamController* ctl = controller("knob");
    CUIParam* bands = uiParamOf("knob");
    bands->currentGroup = 1;
    // Set with group 1 current, so that the current group is not simply the first one.
    ctl->isMultiChange = true;
    // Element 0: 0.10 in group 0, 0.20 in group 1 (the defaults), 0.95 in group 2.
    setNorm("knob", {0.95}, 2);
    restart();
    ctl->startDrag(1, 0, 1, nullptr);
    move(-2, {ctl});
    // One change per listed group; the item without a number names none.
    EXPECT_EQ(connector->takeSent(),
              (std::vector<std::string>{"create-undo-data", "change-param", "change-param", "change-param"}));
    // 2 px add 0.1 to each group from its own value: 0.2 to 0.3, 0.1 to 0.2, and 0.95 to 1.05,
    // clamped to 1. The groups keep their differences and are not set to the value of the current
    // one.
    EXPECT_NEAR(norm("knob", 0, 1), 0.3, 1e-9);
    EXPECT_NEAR(norm("knob", 0, 0), 0.2, 1e-9);
    EXPECT_NEAR(norm("knob", 0, 2), 1.0, 1e-9);
    move(-2, {ctl});
    ctl->endDrag();
    EXPECT_NEAR(norm("knob", 0, 1), 0.4, 1e-9);
    EXPECT_NEAR(norm("knob", 0, 0), 0.3, 1e-9);
    EXPECT_NEAR(norm("knob", 0, 2), 1.0, 1e-9);
    // Three groups in one step, listed within one pair of brackets and counted from 1.
    EXPECT_EQ(gained(), std::vector<std::string>{"Bands change (1, 2, 3)"});
    EXPECT_EQ(ctl->groups.count(), 3);

    restart();
    // Each group goes back to its own default, 0.1, 0.2 and 0.3, and not to that of the current
    // group.
    ctl->resetValues(0, 1);
    EXPECT_NEAR(norm("knob", 0, 0), 0.1, 1e-9);
    EXPECT_NEAR(norm("knob", 0, 1), 0.2, 1e-9);
    EXPECT_NEAR(norm("knob", 0, 2), 0.3, 1e-9);
    // Unlike the drag, the reset leaves one step per group.
    EXPECT_EQ(gained().size(), 3u);
}

TEST_F(ControllerTest, ScaleEventsScaleTheRangeAboutThePivot) {
    struct Case {
        const char* name;
        const char* knob;
        // Given as text, as the event's arguments would be written; those left out fall back to
        // the whole range.
        std::vector<std::pair<const char*, const char*>> arguments;
        std::vector<double> expected;
    };
    // From 0.3 and 0.9: the pivot is 0.6, or 0.5 with is-axis-zero.
    const Case cases[] = {
        {"-1 with is-axis-zero mirrors about 0.5", "taps-axis", {{"scale", "-1.0"}}, {0.7, 0.1}},
        {"0 sets every value to the pivot", "taps", {{"scale", "0"}}, {0.6, 0.6}},
        {"a range of element 1 only, clamped",
         "taps",
         {{"scale", "2"}, {"element", "1"}, {"element-count", "1"}},
         {0.3, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNorm(c.knob, {0.3, 0.9});
        restart();
        CAttrMap arguments;
        for (const auto& [key, text] : c.arguments) arguments.setFromText(key, CString(text));
        EXPECT_EQ(takeMessage(controller(c.knob)->runEvent(CString("scale"), arguments)), "");
        expectNorm(c.knob, c.expected);
        EXPECT_EQ(gained().size(), 1u);
    }

    // The scale drag of the buttons' events.
    setNorm("taps", {0.4, 0.6});
    restart();
    CUIParamController* ctl = controller("taps");
    CAttrMap none;
    // The three events stand for start, move and end of a scale drag and must come in this order.
    // They share the drag's rules: 10 px down halve the distance to 0.5, and there is one step and
    // one hide, warp and show.
    EXPECT_EQ(takeMessage(ctl->runEvent(CString("start-scale"), none)), "");
    hid->currentPos.y += 10;
    hid->cursorPos = hid->currentPos;
    EXPECT_EQ(takeMessage(ctl->runEvent(CString("advance-scale"), none)), "");
    EXPECT_EQ(takeMessage(ctl->runEvent(CString("finish-scale"))), "");
    expectNorm("taps", {0.45, 0.55});
    EXPECT_EQ(gained().size(), 1u);
    EXPECT_EQ(system.cursorLog(), (std::vector<std::string>{"hide", "warp 200 100", "show"}));
}

TEST_F(ControllerTest, UpdateFpsMakesRetimesAndReleasesOneTimer) {
    CUIParamController* ctl = controller("taps");
    auto setFps = [&](const char* text) {
        EXPECT_EQ(takeMessage(ctl->setAttribute(CString("update-fps"), CString(text), true)), "");
        loop.pump();
    };
    // Counts the children by name, so a second timer left beside the one in updateTimer would be
    // noticed.
    auto timers = [&] {
        int n = 0;
        for (int i = 0; i < ctl->childCount(); ++i)
            n += utf8(ctl->child(i)->getAttrString(CString("name"))) == "update-timer";
        return n;
    };
    setFps("15");
    CTimer* timer = dynamic_cast<CTimer*>(ctl->updateTimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timers(), 1);
    EXPECT_NEAR(timer->period(), 1.0 / 15.0, 1e-12);
    // The same rate again and then another one: the timer must be the same object throughout,
    // retimed and not replaced.
    setFps("15");
    setFps("30");
    EXPECT_EQ(ctl->updateTimer, timer);
    EXPECT_EQ(timers(), 1);
    // The period is not simply one over the rate: 15 gave 1/15, 30 gives 0.02.
    EXPECT_NEAR(timer->period(), 0.02, 1e-12);
    setFps("0");
    // Both must be gone, the pointer and the child, so that the controller does not keep a pointer
    // to a released timer.
    EXPECT_EQ(ctl->updateTimer, nullptr);
    EXPECT_EQ(timers(), 0);
}

TEST_F(ControllerTest, WithTheUpdateTimerEachTickSendsTheLatestValueOfEachElement) {
    CUIParamController* ctl = controller("taps");
    EXPECT_EQ(takeMessage(ctl->setAttribute(CString("update-fps"), CString("15"), true)), "");
    setNorm("taps", {0.4, 0.6});
    restart();
    ctl->startDrag(1, -1, -1, nullptr);
    for (int i = 0; i < 3; ++i) move(-1, {ctl});
    // With the timer the moves are collected; not even the undo entry is asked for before the
    // first tick.
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
    // Just over one period at 15 per second, about 66.7 ms, so exactly one tick falls due.
    loop.advance(67);
    loop.pump();
    // Three moves on two elements would be six changes; one per element is sent, with the latest
    // value: 3 px give 0.15, so 0.4 becomes 0.55.
    EXPECT_EQ(connector->takeSent(),
              (std::vector<std::string>{"create-undo-data", "change-param", "change-param"}));
    expectNorm("taps", {0.55, 0.75});
    // Nothing waits: the next tick sends nothing.
    loop.advance(67);
    loop.pump();
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
    // What waits at the end goes before the step is submitted.
    move(-1, {ctl});
    ctl->endDrag();
    // The waiting changes must precede the submit, or the last 0.05 of the drag would be missing
    // from the step.
    EXPECT_EQ(connector->takeSent(),
              (std::vector<std::string>{"change-param", "change-param", "submit-undo-data"}));
    expectNorm("taps", {0.6, 0.8});
    EXPECT_EQ(gained(), std::vector<std::string>{"Taps change (1)"});
}
