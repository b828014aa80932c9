// Edit gestures of a UI parameter against a real plug-in instance: what goes to the audio side,
// the steps its undo history gains and the edit gestures the host hears, for plain, nested and
// empty gestures, a pending request opened outside a gesture, and copies to another group.
#include "UI/UIParamTestSupport.h"

#include <functional>

using namespace tml;
using namespace tml::uiparamtest;

namespace uiparamgesturetest {

// Drives one UI parameter bound to "bands" through scripted edits and compares three traces: the
// messages sent to the audio side, the gestures the host hears and the titles in the undo history.
// Each case pairs an action, which calls the parameter through the fixture and may check state
// midway, with the traces expected once it has run. The forward declaration breaks a cycle: the
// case type names the fixture, and the fixture inherits from an interface templated on the case
// type.
class UIParamGestureTest;

using GestureCase = ActionCase<UIParamGestureTest>;

// The helpers are public because the case lambdas are not members and could not reach protected
// ones.
class UIParamGestureTest : public UIParamTestBase, public ::testing::WithParamInterface<GestureCase> {
public:
    using UIParamTestBase::connector;

    // "plain.bands": element 2 of "bands", group 0.
    CUIParam* bands() { return uiParam("plain.bands"); }
    // The offset counts from the parameter's own element: 0 writes element 2 and 1 writes element
    // 3, both in group 0.
    void set(int32_t offset, double value) {
        CUIParamValue plain;
        plain[0] = value;
        bands()->setValue(offset, plain, -1);
    }
    double value(int32_t group, int32_t element) { return valueOf("bands", group, element); }
    std::vector<std::string> sentSoFar() { return connector->sent; }
    std::vector<std::string> editsSoFar() { return provider.edits; }
};

// Completed with "group:element", both counted from 0, whereas undo titles count groups from 1.
// Both strings must stay above kCases, whose dynamic initialization reads them in order of
// definition.
const std::string kBegin = "begin plugin.modMain.bands ";
const std::string kEnd = "end plugin.modMain.bands ";

const GestureCase kCases[] = {
    {"one gesture is one entry opened at its first change and submitted at its end",
     [](UIParamGestureTest& t) {
         t.bands()->beginEdit(false, -1, nullptr);
         EXPECT_TRUE(t.sentSoFar().empty());
         t.set(0, 50.0);
         t.set(1, 60.0);
         // The host hears a begin at each element's first change, but no end before the outer
         // endEdit.
         EXPECT_EQ(t.editsSoFar(), (std::vector<std::string>{kBegin + "0:2", kBegin + "0:3"}));
         t.bands()->endEdit();
         EXPECT_EQ(t.value(0, 2), 50.0);
         EXPECT_EQ(t.value(0, 3), 60.0);
     },
     {"create-undo-data", "change-param", "change-param", "submit-undo-data"},
     {kBegin + "0:2", kBegin + "0:3", kEnd + "0:2", kEnd + "0:3"},
     {"Bands change (1)"}},
    {"a nested gesture submits at the outer end only",
     [](UIParamGestureTest& t) {
         t.bands()->beginEdit(false, -1, nullptr);
         // The inner call's different arguments leave no trace: there is still one
         // create-undo-data and one step, titled for group 1.
         t.bands()->beginEdit(true, 7, nullptr);
         t.set(0, 50.0);
         t.bands()->endEdit();
         EXPECT_EQ(t.sentSoFar(), (std::vector<std::string>{"create-undo-data", "change-param"}));
         EXPECT_EQ(t.bands()->editNesting(), 1);
         // Element 2 is already in the host's gesture, so this second change sends change-param
         // without another begin.
         t.set(0, 51.0);
         t.bands()->endEdit();
     },
     {"create-undo-data", "change-param", "change-param", "submit-undo-data"},
     {kBegin + "0:2", kEnd + "0:2"},
     {"Bands change (1)"}},
    {"a gesture without change sends nothing and the next gesture's first change opens its entry",
     [](UIParamGestureTest& t) {
         t.bands()->beginEdit(false, -1, nullptr);
         t.bands()->endEdit();
         EXPECT_TRUE(t.sentSoFar().empty());
         // The undo request outlives the empty gesture.
         EXPECT_TRUE(t.bands()->isUndoRequestPending());
         t.bands()->beginEdit(false, -1, nullptr);
         t.set(0, 50.0);
         t.bands()->endEdit();
         EXPECT_FALSE(t.bands()->isUndoRequestPending());
     },
     {"create-undo-data", "change-param", "submit-undo-data"},
     {kBegin + "0:2", kEnd + "0:2"},
     {"Bands change (1)"}},
    {"a pending request opened outside a gesture is one step and leaves no host gesture open",
     [](UIParamGestureTest& t) {
         CArray<int32_t, 8> groups;
         groups.add(0);
         groups.add(2);
         // The group list sets the title: 0 and 2 give "(1, 3)", although only group 0 changes.
         t.bands()->beginEdit(false, -1, &groups);
         t.bands()->endEdit();
         // With no gesture open, this single change creates, fills and submits the step, so undoId
         // is back at -1 right after it.
         t.set(0, 50.0);
         EXPECT_EQ(t.bands()->bridge()->undoId(), -1);
         // The next change outside a gesture is neither undoable nor gestured.
         t.set(1, 60.0);
     },
     {"create-undo-data", "change-param", "submit-undo-data", "change-param"},
     {kBegin + "0:2", kEnd + "0:2"},
     {"Bands change (1, 3)"}},
    {"a copy to the current group does nothing",
     [](UIParamGestureTest& t) {
         t.bands()->currentGroup = 1;
         t.bands()->copyToGroup(1);
     },
     {},
     {},
     {}},
    {"a copy gives the target exactly the current group's elements under one step named after it",
     [](UIParamGestureTest& t) {
         t.bands()->currentGroup = 1; // 20, 21, 22
         // The target shrinks from four elements to three, and one change-param carries them all.
         t.bands()->copyToGroup(3);   // 40, 41, 42, 43 before
         EXPECT_EQ(t.bands()->bridge()->getElementCount(3), 3);
         for (int32_t e = 0; e < 3; ++e) EXPECT_DOUBLE_EQ(t.value(3, e), 20.0 + e);
         // -12345.0 is what the lookup yields for an element that does not exist.
         EXPECT_EQ(t.value(3, 3), -12345.0); // no fourth element
         EXPECT_EQ(t.bands()->bridge()->undoId(), -1);
     },
     {"create-undo-data", "change-param", "submit-undo-data"},
     {"begin plugin.modMain.bands 3:0", "begin plugin.modMain.bands 3:1", "begin plugin.modMain.bands 3:2",
      "end plugin.modMain.bands 3:0", "end plugin.modMain.bands 3:1", "end plugin.modMain.bands 3:2"},
     {"Bands change (4)"}},
    {"a copy to a group neither the values nor the instance have sends nothing and adds no group",
     [](UIParamGestureTest& t) {
         const int32_t groups = t.bands()->bridge()->values().groupCount();
         t.bands()->currentGroup = 1;
         // The second index is the largest int32_t, so a group count computed as index + 1 would
         // overflow.
         for (int32_t target : {64, 0x7FFFFFFF}) t.bands()->copyToGroup(target);
         EXPECT_EQ(t.bands()->bridge()->values().groupCount(), groups);
         EXPECT_EQ(t.bands()->bridge()->getElementCount(64), 0);
     },
     {},
     {},
     {}},
};

TEST_P(UIParamGestureTest, SendsRecordsAndGestures) {
    playActionCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, UIParamGestureTest, ::testing::ValuesIn(kCases));

} // namespace uiparamgesturetest
