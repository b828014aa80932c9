// The change road under concurrency: two threads change, reset and undo parameters while a third
// plays the audio thread (delivering, draining module queues, setting a parameter of its own). Run
// under ThreadSanitizer by the tsan preset.
#include "ParamTestSupport.h"

#include <atomic>
#include <thread>

using namespace tml;
using namespace tml::audiotest;

namespace {

class ParamThreadTest : public ParamTestBase {};

// Applies and drops every record of a module's queue, as a module does during its block.
void drain(TestModule& module) {
    // A refused change returns an error list that the caller owns, so it is deleted here. The node
    // is removed whether or not its change was applied; otherwise head() would return it again and
    // the loop would not end.
    while (CAudioParamChangeQueue::Node* node = module.queue.head()) {
        if (CErrorList* refusal = module.storage.applyChange(node->record->change())) delete refusal;
        module.queue.remove(nullptr, node);
    }
}

// Gives each group its own "|" so that group borders and empty groups show in the comparison: rows
// {1, 2} and {} become "| 1 2|".
std::string rowsText(const CAudioParamStorage& storage) {
    std::string out;
    for (int g = 0; g < storage.groupCount(); ++g) {
        out += "|";
        for (double v : rowOf(storage, g)) {
            char text[32];
            std::snprintf(text, sizeof text, " %g", v);
            out += text;
        }
    }
    return out;
}

} // namespace

TEST_F(ParamThreadTest, TwoControlThreadsAndTheAudioThreadNeitherDeadlockNorRace) {
    CAudioParam* a = define(makeInfo("a", 1, {{0, 0, 0, 0}, {0}}));
    CAudioParam* b = define(makeInfo("b", 2, {{1, 1}, {2, 2}}));
    CAudioParam* c = define(makeInfo("c", 1, {{0}}));
    TestUndo* undo = makeUndo("16");
    // The host is given the control lock so that its notices can tell whether the lock was held;
    // the last loop looks for the word "locked" in them.
    RecordingHost host(&collector->controlLock);
    DeferringBridge exportA(collector, a, &host, 0);
    DeferringBridge exportB(collector, b, &host, 1);
    RecordingBridge meter(collector, c);
    env->isActive = true;
    deliver();
    TestModule moduleA, moduleB;
    collector->addParamListener(a, &moduleA.queue, &moduleA.storage, &moduleA.dirty, -1, -1, 0.0);
    collector->addParamListener(b, &moduleB.queue, &moduleB.storage, &moduleB.dirty, -1, -1, 0.0);

    constexpr int kRounds = 1500;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        double time = 0.0;
        int round = 0;
        while (!stop.load()) {
            collector->processChanges(time);
            drain(moduleA);
            drain(moduleB);
            CAudioParamChangeContext now;
            now.deliverNow = true;
            now.time = time;
            double level = ++round;
            // The change only points at level, a local of this loop, so level has to stay alive
            // until applyChange returns.
            CAudioParamChange change;
            change.elementCount = 1;
            change.format = c->values.format();
            change.values = &level;
            c->applyChange(change, nullptr, now);
            time += 0.01;
        }
    });
    std::thread editor([&] {
        for (int i = 0; i < kRounds; ++i) {
            auto* record = new CAudioParamUndoData(CString("edit"), i % 3 == 0, 1);
            CAudioParamChangeContext context;
            context.undoData = record;
            // The parity of i ties group and element together: group 0 gets elements 0, 2 and 4,
            // group 1 gets 1, 3 and 5. Both rows start shorter than that, so the edits also reach
            // past their initial ends.
            RealChange change(a, i % 2, i % 6, {double(i)});
            a->applyChange(change.change, nullptr, context);
            undo->submitUndoData(record, false);
            // Resets b 30 times in 1500 rounds while the automation thread is changing it, so both
            // control threads compete for one parameter.
            if (i % 50 == 0) b->resetToDefault(-1, -1, nullptr, {}, false);
        }
    });
    std::thread automation([&] {
        for (int i = 0; i < kRounds; ++i) {
            RealChange change(b, i % 3, i % 2, {double(i), double(-i)});
            b->applyChange(change.change, nullptr, {});
            // Moves the history while the editor thread is still submitting steps to it, so undo
            // batches for a mix with fresh edits.
            if (i % 25 == 0) undo->setUndoHistoryPos(i % 7, true);
            if (i % 40 == 0) {
                CMemoryBlock entry;
                a->saveStoredValues(entry, nullptr, -1, 0);
                EXPECT_EQ(takeMessage(b->loadStoredValues(entry, nullptr, false, {}, -1, -1, false)),
                          "Unsupported storage format (esize=1, dtype=0; should be: esize=2, dtype=0).");
            }
        }
    });
    // Both control threads end before stop is set, so the audio thread keeps draining as long as
    // changes can arrive. Once it is joined too, this thread may take over its role and touch the
    // modules.
    editor.join();
    automation.join();
    stop = true;
    audio.join();

    // Every change reached the modules in the order it was stored.
    deliver(100.0);
    drain(moduleA);
    drain(moduleB);
    EXPECT_EQ(rowsText(moduleA.storage), rowsText(a->values));
    EXPECT_EQ(rowsText(moduleB.storage), rowsText(b->values));
    EXPECT_FALSE(meter.lines().empty());
    // Every host notice came after the control lock was left.
    EXPECT_GE(host.notices.size(), size_t(2 * kRounds));
    // Each round of either control thread makes one change, hence at least 3000 notices; resets
    // and undo moves may add more. The list is read without a lock because all three threads have
    // been joined.
    for (const std::string& notice : host.notices)
        ASSERT_EQ(notice.find("locked"), std::string::npos) << notice;
}
