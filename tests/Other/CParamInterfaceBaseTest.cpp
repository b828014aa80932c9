// The interface base's parameter and undo requests: listening, changes and resets with their
// updates to every listening client, edit gestures announced once per touched element and ended
// when the record closes, undo records, the undo history and its moves.
#include "InterfaceTestSupport.h"

using namespace tml;
using namespace tml::interfacetest;

namespace {

class ParamRequestTest : public CleanClientTest {
protected:
};

TEST_F(ParamRequestTest, ListeningAnswersTheInfoThenEachGroupAndOnlyOnce) {
    const int32_t mix = listenParam(client, "mix");
    EXPECT_EQ(client->take(), (std::vector<std::string>{"info 1 valid g9999 f0 n1 50", "param 1 g0 f0 n1 50",
                                                        "param 1 g1 f0 n1 60", "param 1 g2 f0 n1 70"}));
    // The same id again: nothing.
    CParamInterfaceMessage again("listen-param");
    again.writeString(CString("plugin.modMain.mix"));
    again.writeInt(mix);
    EXPECT_TRUE(client->send(again));
    EXPECT_TRUE(client->take().empty());
    // A parameter no definition declares: its info alone, undefined.
    listenParam(client, "nothing");
    EXPECT_EQ(client->take(), std::vector<std::string>{"info 2 undefined"});
    EXPECT_EQ(base->paramListeners.count(), 2);
}

TEST_F(ParamRequestTest, AChangeReachesEveryListenerAndAnEditBeginsOncePerElement) {
    TestInterfaceClient* second = addClient();
    const int32_t gain = listenParam(client, "gain");
    const int32_t other = listenParam(second, "gain");
    EXPECT_EQ(other, 65537);
    client->take();
    second->take();

    const int32_t undo = createUndoData(client, "Gain edit");
    EXPECT_TRUE(changeParam(client, gain, "gain", 1, 0, {1, 2, 3, 4}, undo));
    EXPECT_TRUE(changeParam(client, gain, "gain", 1, 2, {5, 6, 7, 8}, undo));
    EXPECT_EQ(provider.edits,
              (std::vector<std::string>{"begin plugin.modMain.gain 1:0", "begin plugin.modMain.gain 1:1",
                                        "begin plugin.modMain.gain 1:2", "begin plugin.modMain.gain 1:3",
                                        "begin plugin.modMain.gain 1:4", "begin plugin.modMain.gain 1:5"}));
    EXPECT_EQ(client->take(),
              (std::vector<std::string>{"param 1 g1 f0 n4 1 2 3 4", "param 1 g1 f2 n4 5 6 7 8"}));
    EXPECT_EQ(second->take(),
              (std::vector<std::string>{"param 65537 g1 f0 n4 1 2 3 4", "param 65537 g1 f2 n4 5 6 7 8"}));
    EXPECT_EQ(valueOf("gain", 1, 5), 8);

    // Submitting ends each edit once and adds one step, announced to every client.
    provider.edits.clear();
    EXPECT_TRUE(submitUndoData(client, undo));
    ASSERT_EQ(provider.edits.size(), 6u);
    EXPECT_EQ(provider.edits.front(), "end plugin.modMain.gain 1:0");
    EXPECT_EQ(provider.edits.back(), "end plugin.modMain.gain 1:5");
    EXPECT_EQ(client->take(), std::vector<std::string>{"history 1 [Undo history start|Gain edit]"});
    EXPECT_EQ(second->take(), std::vector<std::string>{"history 1 [Undo history start|Gain edit]"});
    EXPECT_TRUE(base->undoRecords.isEmpty());

    // The same element under a new record begins again; without a record nothing begins.
    provider.edits.clear();
    const int32_t next = createUndoData(client, "Again");
    EXPECT_TRUE(changeParam(client, gain, "gain", 1, 0, {9}, next));
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {9}, 0));
    EXPECT_EQ(provider.edits, std::vector<std::string>{"begin plugin.modMain.gain 1:0"});
}

TEST_F(ParamRequestTest, ChangesOfAnotherFormatOrForUnknownListenersAreDropped) {
    const int32_t gain = listenParam(client, "gain");
    client->take();
    CAudioParam* p = param("gain");
    CAudioParamFormat format = p->values.format();
    format.revision += 1; // built against another revision of the info
    TestChange stale(0, 0, {42}, false, format);
    CParamInterfaceMessage m("change-param");
    m.writeInt(gain);
    m.writeInt(0);
    EXPECT_EQ(takeMessage(stale.change.save(m.out())), "");
    EXPECT_TRUE(client->send(m));
    EXPECT_TRUE(changeParam(client, 99, "gain", 0, 0, {43}));
    EXPECT_EQ(valueOf("gain"), 0);
    EXPECT_TRUE(client->take().empty());
    // An empty change still goes through (no edit begins).
    const int32_t undo = createUndoData(client, "Empty");
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {}, undo));
    EXPECT_TRUE(provider.edits.empty());
    EXPECT_EQ(client->take(), std::vector<std::string>{"param 1 g0 f0 n0"});
}

TEST_F(ParamRequestTest, ResetsReturnToTheDefaultsWithoutEdits) {
    const int32_t mix = listenParam(client, "mix");
    EXPECT_TRUE(changeParam(client, mix, "mix", 1, 0, {11}));
    EXPECT_TRUE(changeParam(client, mix, "mix", 2, 0, {12}));
    client->take();
    const int32_t undo = createUndoData(client, "Reset");
    // One element of group 2 with first-default: the default of group 0's element 0.
    EXPECT_TRUE(sendInts(client, "reset-param", {mix, 2, 0, undo, 1}));
    EXPECT_EQ(valueOf("mix", 2), 50);
    // Every group, under no open record.
    EXPECT_TRUE(sendInts(client, "reset-param", {mix, -1, -1, 777, 0}));
    EXPECT_EQ(valueOf("mix", 1), 60);
    EXPECT_EQ(valueOf("mix", 2), 70);
    EXPECT_TRUE(provider.edits.empty());
    EXPECT_FALSE(client->take().empty());
    EXPECT_TRUE(submitUndoData(client, undo));
    EXPECT_EQ(client->take(), std::vector<std::string>{"history 1 [Undo history start|Reset]"});
}

TEST_F(ParamRequestTest, UnlisteningStopsTheUpdates) {
    const int32_t gain = listenParam(client, "gain");
    client->take();
    EXPECT_TRUE(sendInts(client, "unlisten-param", {gain}));
    EXPECT_TRUE(sendInts(client, "unlisten-param", {12345}));
    EXPECT_TRUE(base->paramListeners.isEmpty());
    RealChange change(param("gain"), 0, 0, {3});
    param("gain")->applyChange(change.change, nullptr, CAudioParamChangeContext());
    EXPECT_TRUE(client->take().empty());
}

TEST_F(ParamRequestTest, UndoRecordsBecomeStepsOrAreDiscarded) {
    const int32_t gain = listenParam(client, "gain");
    client->take();
    // Submitted without a change: no step, no message. An empty title keeps the first one.
    EXPECT_TRUE(submitUndoData(client, createUndoData(client, "Nothing")));
    const int32_t first = createUndoData(client, "First");
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {1}, first));
    EXPECT_TRUE(submitUndoData(client, first, ""));
    // Removed after a change: its edit ends, the value stays, no step.
    const int32_t removed = createUndoData(client, "Removed");
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {2}, removed));
    provider.edits.clear();
    EXPECT_TRUE(sendInts(client, "remove-undo-data", {removed}));
    EXPECT_EQ(provider.edits, std::vector<std::string>{"end plugin.modMain.gain 0:0"});
    EXPECT_EQ(valueOf("gain"), 2);
    // Two merging records of one merge id make one step with the second's values, announced once.
    const int32_t a = createUndoData(client, "Drag", true, 5);
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {3}, a));
    EXPECT_TRUE(submitUndoData(client, a, "Drag gain"));
    const int32_t b = createUndoData(client, "Drag", true, 5);
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {4}, b));
    EXPECT_TRUE(submitUndoData(client, b));
    EXPECT_EQ(client->take(), (std::vector<std::string>{
                                  "param 1 g0 f0 n1 1", "history 1 [Undo history start|First]",
                                  "param 1 g0 f0 n1 2", "param 1 g0 f0 n1 3",
                                  "history 2 [Undo history start|First|Drag gain]", "param 1 g0 f0 n1 4"}));

    // Moving in the history: back to the start, then out of range and the current position do nothing.
    EXPECT_TRUE(sendInts(client, "set-undo-history-pos", {0}));
    EXPECT_EQ(valueOf("gain"), 0);
    EXPECT_EQ(client->take(), (std::vector<std::string>{"param 1 g0 f0 n1 2", "param 1 g0 f0 n1 0",
                                                        "history 0 [Undo history start|First|Drag gain]"}));
    for (int32_t position : {-1, 3, 0}) EXPECT_TRUE(sendInts(client, "set-undo-history-pos", {position}));
    EXPECT_TRUE(client->take().empty());
    EXPECT_TRUE(sendInts(client, "set-undo-history-pos", {2}));
    EXPECT_EQ(valueOf("gain"), 4);
}

TEST_F(ParamRequestTest, TheUndoHistoryAnswersTheAskingClientAlone) {
    TestInterfaceClient* second = addClient();
    TestInterfaceClient* third = addClient();
    EXPECT_TRUE(sendInts(client, "request-undo-history", {2}));
    EXPECT_TRUE(client->take().empty());
    EXPECT_TRUE(second->take().empty());
    EXPECT_EQ(third->take(), std::vector<std::string>{"history 0 [Undo history start]"});
}

} // namespace
