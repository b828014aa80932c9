// The interface base under two threads: the user-interface thread sends requests (listening,
// gestures with undo records, history moves, programs, presets) while a host thread changes
// parameters with undo steps, moves the history, switches programs and sends notices. Run under
// ThreadSanitizer, it checks that no two locks of the interface and the parameter layer are taken
// in opposite orders; everywhere, that every message reaches the client on the user-interface
// thread, whichever thread sent it.
#include "InterfaceTestSupport.h"

#include <atomic>
#include <thread>

using namespace tml;
using namespace tml::interfacetest;

namespace {

class InterfaceThreadTest : public InterfaceTestBase {};

TEST_F(InterfaceThreadTest, RequestsAndHostChangesRunTogetherAndDeliverOnTheUserInterfaceThread) {
    const int32_t registry = listenRegistry(client, "param-registry");
    const int32_t mix = listenParam(client, "mix");
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 60; ++i) {
            // A host gesture: a change captured in an undo record, then submitted (control lock, then
            // the undo lock).
            auto* record = new CAudioParamUndoData(CString("Host"), false, 0);
            RealChange change(param("gain"), 0, 0, {double(i % 10)});
            CAudioParamChangeContext context;
            context.undoData = record;
            param("gain")->applyChange(change.change, nullptr, context);
            base->submitUndoData(record, false);
            if (i % 7 == 0) master->selectPreset(i % 2, nullptr);
            if (i % 5 == 0) base->setUndoHistoryPos(0, true);
            base->sendSampleRate(-1);
        }
        done = true;
    });
    int rounds = 0;
    while (!done || rounds < 20) {
        const int32_t gain = listenParam(client, "gain");
        const int32_t undo = createUndoData(client, "Knob");
        changeParam(client, gain, "gain", 0, 0, {double(rounds % 3)}, undo);
        changeParam(client, mix, "mix", 1, 0, {double(rounds % 4)}, undo);
        submitUndoData(client, undo);
        sendInts(client, "reset-param", {mix, -1, -1, 0, 0});
        sendInts(client, "set-undo-history-pos", {1});
        sendInts(client, "set-current-program", {registry, rounds % 2});
        sendInts(client, "request-preset", {registry, rounds, 0, -1, 0});
        sendInts(client, "unlisten-param", {gain});
        loop.pump();
        ++rounds;
    }
    host.join();
    while (loop.pendingMessageCount() > 0) loop.pump();
    EXPECT_EQ(client->connector->pendingCount(), 0);
    EXPECT_FALSE(client->take().empty());
    EXPECT_TRUE(client->faults().empty());
}

} // namespace
