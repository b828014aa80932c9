// The parameter bridge's writing side against a real plug-in instance: what each operation sends,
// which undo steps the audio side's history gains and which edit gestures reach the host.
#include "UIParamTestSupport.h"

#include <functional>

using namespace tml;
using namespace tml::uiparamtest;

namespace bridgeundotest {

// Runs the bridge's writing operations from a table and compares three records after each: the
// messages sent, the edit gestures at the host, and the titles added to the undo history. A case
// is a function that acts on the fixture, so the fixture is declared ahead of the case type, which
// in turn is the fixture's test parameter. The single parameterized test reads the history, runs
// the case, and compares what was gained. Text input is checked at the end with a plain fixture,
// since it needs no table.
class BridgeUndoTest;

struct UndoCase {
    const char* name;
    std::function<void(BridgeUndoTest&)> act;
    // Event names in sending order. The comparison is exact, so a message too many fails a case
    // just like a missing one.
    std::vector<std::string> sent;
    // Gesture lines in the order the host received them, each naming the parameter and then
    // group:element.
    std::vector<std::string> edits;
    // Titles the history gains.
    std::vector<std::string> steps;
};

// googletest prints the parameter through this operator; a failing case is then reported by its
// name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const UndoCase& c) {
    return out << c.name;
}

// The case functions are lambdas outside the class and reach only public members. The using
// declarations and the small wrappers below therefore open up what they need from the base
// fixture.
class BridgeUndoTest : public UIParamTestBase, public ::testing::WithParamInterface<UndoCase> {
public:
    using UIParamTestBase::connector;
    using UIParamTestBase::interfaceClient;

    CParamBridge* bands() { return bridge("bands-bridge"); }
    CParamBridge* taps() { return bridge("taps-bridge"); }
    CParamBridge* single() { return bridge("single-bridge"); }
    // Fills component 0 only, which is enough for the one-component parameters used here.
    void set(CParamBridge* b, int32_t group, int32_t element, double value) {
        CUIParamValue plain;
        plain[0] = value;
        b->setValue(group, element, plain);
    }
    double value(CParamBridge* b, int32_t group, int32_t element) { return bridged(b, group, element); }
    std::string change() const { return lastChange(); }
    // Moves the audio side's history one step back.
    void undo() { interfaceClient->setUndoHistoryPos(interfaceClient->undoHistoryPos - 1); }
    void destroy(CObject* object) { CObject::destroyTree(object); }
    // Has to be called while the bridge is still listening, because the id is read from the bridge
    // itself.
    std::string unlistenBands() { return "unlisten-param " + std::to_string(bands()->listenId()); }
};

// These two strings must stay above kCases: objects at namespace scope are initialized in order of
// definition, and the table concatenates them while it is being built.
const std::string kBegin = "begin plugin.modMain.bands ";
const std::string kEnd = "end plugin.modMain.bands ";

// Each case gets a newly constructed fixture. In the change texts g is the group, f the first
// element, n the number of elements and u the undo id, -1 meaning no entry.
const UndoCase kCases[] = {
    {"a change beyond the group's elements carries the template values between",
     [](BridgeUndoTest& t) {
         // The template has elements 0 and 1, so writing element 5 must also fill 2 to 4. They
         // take element 0's template value 5, which gives first element 2 and four values.
         t.set(t.taps(), 0, 5, 9.0);
         EXPECT_EQ(t.change(), "g0 f2 n4 u-1: 5 5 5 9");
         EXPECT_EQ(t.taps()->getElementCount(0), 6);
         EXPECT_EQ(t.value(t.taps(), 0, 5), 9.0);
     },
     {"change-param"},
     {},
     {}},
    {"a single-group parameter changes group 0",
     [](BridgeUndoTest& t) {
         t.set(t.single(), 3, 0, 7.0);
         EXPECT_EQ(t.change(), "g0 f0 n1 u-1: 7");
         EXPECT_EQ(t.value(t.single(), 0, 0), 7.0);
     },
     {"change-param"},
     {},
     {}},
    {"changes without an entry record neither undo nor gesture",
     [](BridgeUndoTest& t) {
         t.set(t.bands(), 1, 0, 70.0);
         EXPECT_EQ(t.value(t.bands(), 1, 0), 70.0);
     },
     {"change-param"},
     {},
     {}},
    {"one entry around a gesture is one step with one gesture per touched element",
     [](BridgeUndoTest& t) {
         // Element 1 is written twice but begins its gesture once, and both gestures end only
         // after the last change. The title counts groups from one, so group 0 appears as 1. The
         // write after the submit carries no undo id and adds neither gesture nor step.
         t.bands()->beginUndo(0, false, -1, nullptr);
         t.set(t.bands(), 0, 1, 50.0);
         t.set(t.bands(), 0, 2, 60.0);
         t.set(t.bands(), 0, 1, 55.0);
         EXPECT_TRUE(t.bands()->hasUndoChanges());
         t.bands()->submitUndo();
         EXPECT_EQ(t.bands()->undoId(), -1);
         t.set(t.bands(), 0, 3, 1.0);
         EXPECT_EQ(t.change(), "g0 f3 n1 u-1: 1");
     },
     {"create-undo-data", "change-param", "change-param", "change-param", "submit-undo-data", "change-param"},
     {kBegin + "0:1", kBegin + "0:2", kEnd + "0:1", kEnd + "0:2"},
     {"Bands change (1)"}},
    {"the title names the groups of the list",
     [](BridgeUndoTest& t) {
         CArray<int32_t, 8> groups;
         groups.add(0);
         groups.add(2);
         // The title lists the groups passed here, 0 and 2, as 1 and 3.
         t.bands()->beginUndo(0, false, -1, &groups);
         t.set(t.bands(), 0, 0, 1.0);
         t.set(t.bands(), 2, 0, 2.0);
         t.bands()->submitUndo();
     },
     {"create-undo-data", "change-param", "change-param", "submit-undo-data"},
     {kBegin + "0:0", kBegin + "2:0", kEnd + "0:0", kEnd + "2:0"},
     {"Bands change (1, 3)"}},
    {"a second entry removes the first, whose gesture ends",
     [](BridgeUndoTest& t) {
         t.bands()->beginUndo(0, false, -1, nullptr);
         const int32_t first = t.bands()->undoId();
         t.set(t.bands(), 0, 1, 50.0);
         // The open entry is removed before the new one is created, so its gesture for 0:1 ends
         // before the same element begins again. Only the second entry reaches the history.
         t.bands()->beginUndo(0, false, -1, nullptr);
         EXPECT_NE(t.bands()->undoId(), first);
         EXPECT_FALSE(t.bands()->hasUndoChanges());
         t.set(t.bands(), 0, 1, 51.0);
         t.bands()->submitUndo();
     },
     {"create-undo-data", "change-param", "remove-undo-data", "create-undo-data", "change-param",
      "submit-undo-data"},
     {kBegin + "0:1", kEnd + "0:1", kBegin + "0:1", kEnd + "0:1"},
     {"Bands change (1)"}},
    {"assigning the open entry again keeps it",
     [](BridgeUndoTest& t) {
         t.bands()->beginUndo(0, false, -1, nullptr);
         t.set(t.bands(), 0, 1, 50.0);
         // Assigning the same id must not count as a switch: no removal is sent, and the change
         // already recorded stays in the entry.
         t.bands()->setUndoId(t.bands()->undoId());
         EXPECT_TRUE(t.bands()->hasUndoChanges());
         t.set(t.bands(), 0, 2, 60.0);
         t.bands()->submitUndo();
     },
     {"create-undo-data", "change-param", "change-param", "submit-undo-data"},
     {kBegin + "0:1", kBegin + "0:2", kEnd + "0:1", kEnd + "0:2"},
     {"Bands change (1)"}},
    {"an entry created elsewhere takes the changes and its creator submits it",
     [](BridgeUndoTest& t) {
         const int32_t id = t.interfaceClient->createUndoData(CString("Combined"), false, -1);
         t.bands()->setUndoId(id);
         t.set(t.bands(), 0, 1, 50.0);
         t.taps()->setUndoId(id);
         t.set(t.taps(), 0, 0, 1.0);
         // Setting -1 only detaches the bridge from an entry it did not create. It sends neither a
         // submit nor a removal, so the entry survives until its creator submits it.
         t.bands()->setUndoId(-1);
         t.taps()->setUndoId(-1);
         t.interfaceClient->submitUndoData(id, CString());
     },
     {"create-undo-data", "change-param", "change-param", "submit-undo-data"},
     {kBegin + "0:1", "begin plugin.modMain.taps 0:0", kEnd + "0:1", "end plugin.modMain.taps 0:0"},
     {"Combined"}},
    {"a reset inside an open entry leaves it open for the gesture's later changes",
     [](BridgeUndoTest& t) {
         // Written before any entry is open, so it has no gesture; it only gives the reset
         // something to change and the undo a value of 50 to return to.
         t.set(t.bands(), 0, 1, 50.0);
         t.bands()->beginUndo(0, false, -1, nullptr);
         // With an entry open, the reset joins it instead of creating and submitting its own. It
         // also begins no gesture, which is why only 0:2 appears in the edits.
         t.bands()->resetParam(0, 1, -1, true, false);
         EXPECT_NE(t.bands()->undoId(), -1);
         EXPECT_TRUE(t.bands()->hasUndoChanges());
         t.set(t.bands(), 0, 2, 60.0);
         t.bands()->submitUndo();
         EXPECT_EQ(t.value(t.bands(), 0, 1), 11.0);
         // One step holds both: undoing it brings back the value before the reset and the one
         // before the change.
         t.undo();
         EXPECT_EQ(t.value(t.bands(), 0, 1), 50.0);
         EXPECT_EQ(t.value(t.bands(), 0, 2), 12.0);
     },
     {"change-param", "create-undo-data", "reset-param", "change-param", "submit-undo-data",
      "set-undo-history-pos"},
     {kBegin + "0:2", kEnd + "0:2"},
     {"Bands change (1)"}},
    {"a reset of every group makes and submits an entry of its own",
     [](BridgeUndoTest& t) {
         t.set(t.bands(), 1, 0, 70.0);
         t.bands()->resetParam(-1, -1, -1, true, false);
         EXPECT_EQ(t.bands()->undoId(), -1);
         // Group 1 returns to its own starting value 20, not to the template's 10.
         EXPECT_EQ(t.value(t.bands(), 1, 0), 20.0);
     },
     {"change-param", "create-undo-data", "reset-param", "submit-undo-data"},
     {},
     {"Bands reset"}},
    {"a reset of one group names it",
     [](BridgeUndoTest& t) {
         t.set(t.bands(), 2, 0, 70.0);
         t.bands()->resetParam(2, -1, -1, true, false);
     },
     {"change-param", "create-undo-data", "reset-param", "submit-undo-data"},
     {},
     {"Bands reset (3)"}},
    {"the reset event reads an undo id that is no number as none",
     [](BridgeUndoTest& t) {
         t.set(t.bands(), 1, 0, 70.0);
         CAttrMap arguments;
         arguments.setInt("group", 1);
         // Since "x1" counts as no id, the request to create an undo entry takes effect and the
         // reset submits one of its own.
         arguments.setString("undo-id", CString("x1"));
         arguments.setBool("do-create-undo", true);
         EXPECT_EQ(t.bands()->runEvent(CString("reset"), arguments), nullptr);
         EXPECT_EQ(t.value(t.bands(), 1, 0), 20.0);
     },
     {"change-param", "create-undo-data", "reset-param", "submit-undo-data"},
     {},
     {"Bands reset (2)"}},
    {"a copy of a single-group parameter sends nothing",
     [](BridgeUndoTest& t) {
         t.single()->copyGroup(0, 1, -1);
         // Nor does a copy to a group that neither the values nor the instance have.
         for (int32_t destination : {64, 0x7FFFFFFF}) t.bands()->copyGroup(1, destination, -1);
         // Group 3 starts with four elements and ends with the three of group 1: a copy replaces
         // the whole row, including its length. It is the only one of the four calls that sends a
         // message.
         t.bands()->copyGroup(1, 3, -1);
         EXPECT_EQ(t.change(), "g3 f0 n3 u-1: 20 21 22");
         EXPECT_EQ(t.bands()->getElementCount(3), 3);
     },
     {"change-param"},
     {},
     {}},
    {"deinit unlistens and removes the open entry, whose gestures end",
     [](BridgeUndoTest& t) {
         // The expected text needs the listen id, so it is built before the bridge is destroyed.
         const std::string unlisten = t.unlistenBands();
         t.bands()->beginUndo(0, false, -1, nullptr);
         t.set(t.bands(), 0, 1, 50.0);
         t.destroy(t.bands());
         // Index 2 follows the entry's creation and the change. The id is checked here because the
         // shared comparison strips it.
         EXPECT_EQ(t.connector->sent[2], unlisten);
         EXPECT_EQ(t.interfaceClient->paramListeners().count(), 7); // group names and six bridges
     },
     {"create-undo-data", "change-param", "unlisten-param", "remove-undo-data"},
     {kBegin + "0:1", kEnd + "0:1"},
     {}},
};

TEST_P(BridgeUndoTest, SendsRecordsAndGestures) {
    const UndoCase& c = GetParam();
    // Taken before the case runs, so that steps already in the history are not counted as gained.
    const std::vector<std::string> before = history();
    c.act(*this);
    std::vector<std::string> sent = connector->takeSent();
    // Unlistening names its id; the cases compare the event only.
    for (std::string& line : sent)
        if (line.rfind("unlisten-param", 0) == 0) line = "unlisten-param";
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(provider.edits, c.edits);
    std::vector<std::string> after = history();
    std::vector<std::string> gained;
    // A step that was undone still counts: the reset case moves the history position back and
    // nevertheless expects its title.
    for (size_t i = before.size(); i < after.size(); ++i) gained.push_back(after[i]);
    EXPECT_EQ(gained, c.steps);
}

// Without a name generator the cases are numbered by position, so inserting one in the middle
// renumbers those behind it for test filters.
INSTANTIATE_TEST_SUITE_P(Cases, BridgeUndoTest, ::testing::ValuesIn(kCases));

class BridgeTextTest : public UIParamTestBase {};

TEST_F(BridgeTextTest, TextsBecomeValuesOrSendNothing) {
    CParamBridge* bands = bridge("bands-bridge");
    CParamBridge* name = bridge("name-bridge");
    // A comma is accepted as the decimal separator, so this text becomes 33.5.
    bands->setValueText(1, 1, 0, CString("33,5"));
    EXPECT_EQ(lastChange(), "g1 f1 n1 u-1: 33.5");
    EXPECT_EQ(bridged(bands, 1, 1), 33.5);
    // A text the converter cannot parse, and a component beyond the element size: nothing.
    for (const char* text : {"abc", "1e3", "1 2"}) bands->setValueText(1, 1, 0, CString(text));
    bands->setValueText(1, 1, 1, CString("3"));
    // One message for five calls: only the first text was sent, and the value below is still the
    // one it set.
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"change-param"});
    EXPECT_EQ(bridged(bands, 1, 1), 33.5);

    // A string parameter takes the text as a new item of its pool.
    name->setValueText(0, 0, 0, CString("Warm"));
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"change-param"});
    CString shown;
    name->formatElementValue(0, 0, 0, shown, 0);
    EXPECT_EQ(utf8(shown), "Warm");
}

} // namespace bridgeundotest
