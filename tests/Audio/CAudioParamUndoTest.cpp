// Undo: records captured by the change road, submitted as steps of a history with a limit,
// merged, listed and moved, the moves applied to the parameters as batches.
#include "ParamTestSupport.h"

using namespace tml;
using namespace tml::audiotest;

namespace {

class UndoTest : public ParamTestBase {
protected:
    // One edit: a change of one element of group 0 to value, submitted as a step.
    void edit(TestUndo* undo, CAudioParam* param, const char* title, int32_t element, double value,
              bool merge = false, int32_t mergeId = -1, int32_t group = 0) {
        auto* record = new CAudioParamUndoData(CString(title), merge, mergeId);
        CAudioParamChangeContext context;
        context.undoData = record;
        RealChange change(param, group, element, {value});
        param->applyChange(change.change, nullptr, context);
        undo->submitUndoData(record, false);
    }
    std::vector<std::string> history(TestUndo* undo, int32_t* position = nullptr) {
        COwnedArray<CString> list;
        int32_t at = -1;
        undo->getUndoHistory(list, at);
        if (position) *position = at;
        std::vector<std::string> out;
        for (CString* title : list) out.push_back(utf8(*title));
        return out;
    }
};

} // namespace

TEST_F(UndoTest, TheHistoryKeepsAtMostItsLimitOfStepsAndAtLeastFour) {
    const std::pair<const char*, int32_t> limits[] = {{nullptr, 4}, {"0", 4}, {"3", 4}, {"32", 32}};
    int n = 0;
    for (const auto& [text, limit] : limits) {
        SCOPED_TRACE(limit);
        TestUndo* undo = makeUndo(text, (std::string("undo") + std::to_string(n++)).c_str());
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(undo->undoCountMax, limit);
        CAudioParam* param = define(makeInfo((std::string("p") + std::to_string(n)).c_str(), 1, {{0}}));
        for (int i = 1; i <= limit + 1; ++i)
            edit(undo, param, (std::string("step ") + std::to_string(i)).c_str(), 0, i);
        int32_t position = 0;
        std::vector<std::string> list = history(undo, &position);
        EXPECT_EQ(position, limit);
        ASSERT_EQ(list.size(), size_t(limit) + 1);
        EXPECT_EQ(list[0], "Undo history start");
        EXPECT_EQ(list[1], "step 2");
        EXPECT_EQ(list.back(), std::string("step ") + std::to_string(limit + 1));
    }
}

TEST_F(UndoTest, AnEmptyRecordLeavesTheHistoryAlone) {
    TestUndo* undo = makeUndo(nullptr);
    int32_t position = -1;
    EXPECT_EQ(history(undo, &position), std::vector<std::string>{"Undo history start"});
    EXPECT_EQ(position, 0);
    undo->submitUndoData(new CAudioParamUndoData(CString("nothing"), false, -1), false);
    EXPECT_EQ(undo->notifications, 0);
    EXPECT_EQ(undo->currentHistory, nullptr);
}

TEST_F(UndoTest, MovingBackAndForthRestoresWholeRowsAndANewStepDropsTheRedoSteps) {
    TestUndo* undo = makeUndo("8");
    CAudioParam* param = define(makeInfo("eq", 1, {{0, 1, 2, 3, 4, 5, 6, 7}}));
    edit(undo, param, "one", 3, 30);
    edit(undo, param, "two", 9, 90, false, -1, 1); // group 1 does not exist before the step
    edit(undo, param, "three", 0, 100);
    EXPECT_EQ(undo->notifications, 3);

    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{0, 1, 2, 30, 4, 5, 6, 7}));
    EXPECT_EQ(param->values.elementCount(1), 0);
    EXPECT_EQ(undo->notifications, 4);
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
    undo->setUndoHistoryPos(2, true);
    EXPECT_EQ(param->values.elementCount(1), 10);
    EXPECT_EQ(rowOf(param->values, 0)[3], 30);

    // Out of range or the current position: nothing, no notification.
    const int before = undo->notifications;
    for (int32_t position : {-1, 4, 2}) undo->setUndoHistoryPos(position, true);
    EXPECT_EQ(undo->notifications, before);

    // The moves went to the audio side as batches, like any change.
    TestModule module;
    deliver();
    collector->addParamListener(param, &module.queue, &module.storage, &module.dirty, -1, -1, 0.0);
    module.queue.clear();
    undo->setUndoHistoryPos(0, true);
    deliver(1.0);
    EXPECT_EQ(module.records(), (std::vector<std::string>{"t1 g1 f0 n0", "t1 g0 f0 n8"}));
    undo->setUndoHistoryPos(1, true);

    edit(undo, param, "four", 1, 11);
    int32_t position = 0;
    EXPECT_EQ(history(undo, &position), (std::vector<std::string>{"Undo history start", "one", "four"}));
    EXPECT_EQ(position, 2);
}

TEST_F(UndoTest, MergeableStepsOfOneIdBecomeOneStep) {
    TestUndo* undo = makeUndo(nullptr);
    CAudioParam* param = define(makeInfo("knob", 1, {{0, 0}}));
    edit(undo, param, "drag", 0, 1, true, 7);
    edit(undo, param, "drag", 0, 2, true, 7);
    EXPECT_EQ(undo->notifications, 1);
    int32_t position = 0;
    EXPECT_EQ(history(undo, &position).size(), 2u);
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{0, 0}));
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{2, 0}));

    // Another id, or no flag, makes a step of its own.
    edit(undo, param, "other", 0, 3, true, 8);
    edit(undo, param, "plain", 0, 4, false, 8);
    EXPECT_EQ(history(undo).size(), 4u);

    // After an undo a merge goes into the step before the position and keeps the redo steps.
    undo->setUndoHistoryPos(2, true);
    edit(undo, param, "other", 0, 5, true, 8);
    EXPECT_EQ(history(undo, &position).size(), 4u);
    EXPECT_EQ(position, 2);
    undo->setUndoHistoryPos(1, true);
    undo->setUndoHistoryPos(2, true);
    EXPECT_EQ(rowOf(param->values, 0), (std::vector<double>{5, 0}));
}

TEST_F(UndoTest, TextsComeBackFromTheRecordsOwnItems) {
    TestUndo* undo = makeUndo(nullptr);
    CAudioParam* param = define(makeTextInfo("title", {"first"}));
    for (const char* text : {"second", "third"}) {
        auto* record = new CAudioParamUndoData(CString(text), false, -1);
        param->setStringValue(0, 0, CString(text), nullptr, record, nullptr);
        undo->submitUndoData(record, false);
    }
    // The parameter's own items of the earlier texts are gone.
    EXPECT_EQ(param->values.data().count(), 2); // template and current
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(utf8(param->getStringValue(0, 0)), "first");
    undo->setUndoHistoryPos(2, true);
    EXPECT_EQ(utf8(param->getStringValue(0, 0)), "third");
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(utf8(param->getStringValue(0, 0)), "second");

    // A copied history is independent of the original.
    CAudioParamUndoHistory* copy = undo->currentHistory->clone();
    EXPECT_EQ(copy->position, 1);
    EXPECT_EQ(copy->steps.count(), 2);
    delete copy;
}
