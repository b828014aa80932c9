// The user interface's visualisation exchange on the real audio interface client and base: its
// set-up, items of the instance's collector reaching a listener on a tick, held items released in
// time order, the listener filters, time-outs, "clear-client", the export slot names and the
// withdrawal of its registrations.
#include "InterfaceTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/VizTestSupport.h"
#include "Core/CTimerClass.h"
#include "UI/CVizExchange.h"

using namespace tml;
using namespace tml::interfacetest;

namespace {

// Checks how visualisation items travel from the audio side to listeners chosen by name, filter
// and time. They arrive either by the full route, where onTimer() sends a request and the
// collector's items come back within that call, or as a payload that vizData() builds and passes
// straight to onVizData(). The current time decides which items are handed out and which are held
// for a later call. Viewer turns each callback into a line of text, so one comparison covers
// content and order. The fixture sets up the timer class before it creates an exchange and
// releases it last.
class Viewer : public CVizListener {
public:
    void onVizTimeout() override { log.push_back("timeout"); }
    void onVizData(const CString& name, const CAudioVizData& item) override {
        // The time is written in tenths and cut to an integer, so 9.5 becomes "t95". A whole line
        // reads "m t95 g0 c0 s-1 v1".
        std::string line = utf8(name) + " t" + std::to_string(int(item.time * 10)) + " g" +
                           std::to_string(item.group) + " c" + std::to_string(item.channel) + " s" +
                           std::to_string(item.exportSlot);
        // Only type 0 is cast to a meter. The static_cast checks nothing itself, so the type has
        // to be tested first.
        if (item.type == 0)
            line += " v" + std::to_string(int(static_cast<const CAudioVizDataMeter&>(item).value));
        log.push_back(line);
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // The swap leaves the log empty, so each call returns only the lines since the last one.
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
};

// The tests fill this by position: {9.5, 0, 0, -1, 1} is time 9.5, group 0, channel 0, no export
// slot and value 1. A change in the order of the fields would silently change those lists.
struct Item {
    double time;
    int32_t group;
    int32_t channel;
    int32_t exportSlot;
    double value;
};

class VizExchangeTest : public InterfaceTestBase {
protected:
    void SetUp() override {
        InterfaceTestBase::SetUp();
        // Has to come before the exchange is created, because the exchange makes a timer as its
        // child.
        ASSERT_EQ(takeMessage(CTimerClass::init(CString("Test Orlan "))), "");
        // The client must exist first, as the exchange looks it up by its "interface-client" path
        // while it is being created.
        audioClient = addRealClient<CAudioInterfaceClient>("audio:interface-client", &connector);
        ASSERT_NE(audioClient, nullptr);
        exchange = addExchange("30.0");
        ASSERT_NE(exchange, nullptr);
    }
    // A null fps leaves the "viz-fps" attribute out altogether, which is how the default rate is
    // tested. The result is null if the creation fails, so a caller that goes on to use it should
    // check it.
    CVizExchange* addExchange(const char* fps) {
        CObject* made = nullptr;
        // The counter gives each exchange under the same parent its own name: "viz-exchange1",
        // then "viz-exchange2".
        const std::string name = "viz-exchange" + std::to_string(++m_exchanges);
        std::string message;
        if (fps)
            message = create(ui, "ui:viz-exchange", name.c_str(),
                             {{"interface-client", "^client2"}, {"timer-tag", "viz-timer"}, {"viz-fps", fps}},
                             &made);
        else
            message = create(ui, "ui:viz-exchange", name.c_str(),
                             {{"interface-client", "^client2"}, {"timer-tag", "viz-timer"}}, &made);
        EXPECT_EQ(message, "");
        return dynamic_cast<CVizExchange*>(made);
    }
    // A "viz-data" payload of one name's items, run through the exchange.
    std::string vizData(double now, const char* name, std::vector<Item> items) {
        // The payload is the current time, then for each name a count, the name and the framed
        // items, and at the end a count of 0. Without items only the time and the 0 remain, which
        // moves the clock on and brings nothing new.
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeMessage(out.writeDouble(now)), "");
        if (!items.empty()) {
            EXPECT_EQ(takeMessage(out.writeInt(int32_t(items.size()))), "");
            EXPECT_EQ(takeMessage(out.writeString(CString(name))), "");
            CMemoryWriteBuffer staging;
            for (const Item& i : items) {
                // makeMeter() takes the value before group and channel, unlike the order in Item.
                // The unique_ptr frees the meter once its bytes are written.
                std::unique_ptr<CAudioVizDataMeter> meter(makeMeter(i.time, i.value, i.group, i.channel));
                meter->exportSlot = i.exportSlot;
                EXPECT_EQ(takeMessage(CAudioVizData::writeFramed(out, *meter, staging)), "");
            }
        }
        EXPECT_EQ(takeMessage(out.writeInt(0)), "");
        CMemoryBlock block;
        out.getData(block, true);
        CMemoryReader reader(block.data(), block.size());
        return takeMessage(exchange->onVizData(reader));
    }
    void TearDown() override {
        // The reverse of SetUp: the fixture is taken down before the timer class is released.
        InterfaceTestBase::TearDown();
        CTimerClass::release();
    }
    // Calls the timer handler directly, so no real time passes. A failed ASSERT leaves only this
    // helper and not the test that called it.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(takeMessage(exchange->onTimer()), "");
    }

    CAudioInterfaceClient* audioClient = nullptr;
    RecordingClientConnector* connector = nullptr;
    CVizExchange* exchange = nullptr;

private:
    int m_exchanges = 0;
};

TEST_F(VizExchangeTest, InitRegistersPollsAndTakesTheExportSlotNames) {
    EXPECT_EQ(audioClient->vizProcessor(), exchange);
    EXPECT_EQ(exchange->getFps(), 30.0);
    // The limit counts ticks. With 8, a listener may go eight ticks without an item and times out
    // on the ninth.
    EXPECT_EQ(exchange->inactiveLimit(), 8);
    EXPECT_TRUE(exchange->isConnected());
    EXPECT_NE(exchange->findChild(CString("timer")), nullptr);
    // Only the last message of the set-up is compared. takeSent() also empties the list, so the
    // next check sees just what the tick sent.
    EXPECT_EQ(connector->takeSent().back(), "request-export-slot-names");
    ticks(1);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"request-viz-data"});

    // "export-slot-names": replaced, raised; a cut payload keeps what was read.
    TestEventCounter* changed = countEvents(exchange, "export-slot-names-changed");
    CMemoryWriteBuffer out;
    // Writes the count 2 and then the first slot's number, 4. The numbers need not follow one
    // another, as the second slot is 9.
    for (int32_t v : {2, 4}) ASSERT_EQ(takeMessage(out.writeInt(v)), "");
    ASSERT_EQ(takeMessage(out.writeString(CString("Bus A"))), "");
    ASSERT_EQ(takeMessage(out.writeInt(9)), "");
    ASSERT_EQ(takeMessage(out.writeString(CString("Bus B"))), "");
    CMemoryBlock block;
    out.getData(block, true);
    CMemoryReader reader(block.data(), block.size());
    EXPECT_EQ(takeMessage(exchange->onExportSlotNames(reader)), "");
    EXPECT_EQ(utf8(exchange->getExportSlotName(4)), "Bus A");
    EXPECT_EQ(utf8(exchange->getExportSlotName(9)), "Bus B");
    EXPECT_EQ(utf8(exchange->getExportSlotName(5)), "");
    EXPECT_EQ(changed->count, 1);
    // Count, slot number and "Bus A" with its length take 4 + 4 + 9 = 17 bytes and the number 9
    // ends at 21, so byte 22 is the first of the second name's length.
    CMemoryReader cut(block.data(), 22); // the second name cut short
    EXPECT_NE(takeMessage(exchange->onExportSlotNames(cut)), "");
    // "Bus B" is gone although the read failed: the new payload replaces the old list entry by
    // entry and does not restore it on an error.
    EXPECT_EQ(exchange->exportSlotNames().count(), 1);
    EXPECT_EQ(utf8(exchange->getExportSlotName(4)), "Bus A");
    // The count stays at 1, because the event is raised only after a complete read.
    EXPECT_EQ(changed->count, 1);

    // Without "viz-fps": one tick per second and a limit of 0.
    CVizExchange* slow = addExchange(nullptr);
    EXPECT_EQ(slow->getFps(), 1.0);
    EXPECT_EQ(slow->inactiveLimit(), 0);
}

TEST_F(VizExchangeTest, ItemsOfTheInstancesCollectorReachTheListenerOnATick) {
    Viewer viewer;
    // The three numbers filter by export slot, group and channel, and -1 leaves each of them open.
    exchange->addListener(&viewer, CString("meter-in"), -1, -1, -1);
    CAudioVizCollector* viz = dynamic_cast<CAudioVizCollector*>(plugin->findChild(CString("viz-collector")));
    ASSERT_NE(viz, nullptr);
    CAudioVizSlot* slot = viz->getSlot(CString("meter-in"));
    ASSERT_NE(slot, nullptr);
    viz->update(); // the listener count arrives on the audio side
    auto* env = dynamic_cast<CAudioEnv*>(plugin->findChild(CString("audio-env")));
    ASSERT_NE(env, nullptr);
    // The stream time 2.0 lies between the two items, so the one at 1.5 is due and the one at 2.5
    // has to wait in the exchange.
    env->streamTime.store(2.0);
    viz->submitData(slot, makeMeter(1.5, 7.0, 1, 0));
    viz->submitData(slot, makeMeter(2.5, 9.0, 1, 1));
    ticks(1);
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"meter-in t15 g1 c0 s-1 v7"});
    EXPECT_EQ(exchange->waitingCount(), 1);
    // Nothing new is submitted. The held item comes out because the time has passed 2.5.
    env->streamTime.store(3.0);
    ticks(1);
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"meter-in t25 g1 c1 s-1 v9"});

    // Removal withdraws the registration; deinit those left.
    connector->takeSent();
    exchange->removeListener(&viewer, CString("meter-in"));
    // The second removal finds no registration and sends nothing, so a single message is expected
    // below.
    exchange->removeListener(&viewer, CString("meter-in"));
    // 65537 is 1 * 65536 + 1: the first listener of client 1, since the fixture's own client is 0.
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"unlisten-viz 65537"});
    Viewer a;
    Viewer b;
    exchange->addListener(&a, CString("x"), -1, -1, -1);
    exchange->addListener(&a, CString("x"), 3, 3, 3); // already there: unchanged, nothing sent
    exchange->addListener(&b, CString("y"), -1, -1, -1);
    EXPECT_EQ(connector->takeSent(), (std::vector<std::string>{"listen-viz", "listen-viz"}));
    EXPECT_EQ(audioClient->vizListeners().count(), 2);
    // Both listeners are still registered here, so deinit has to withdraw them itself and also
    // clear the client's pointer to the exchange.
    EXPECT_EQ(takeMessage(exchange->deinit()), "");
    EXPECT_EQ(audioClient->vizProcessor(), nullptr);
    EXPECT_EQ(audioClient->vizListeners().count(), 0);
}

TEST_F(VizExchangeTest, HeldItemsAreReleasedInTimeAndArrivalOrder) {
    Viewer viewer;
    exchange->addListener(&viewer, CString("m"), -1, -1, -1);
    // At time 10.0 an item stamped exactly 10.0 is already due, while the two at 10.5 are held.
    EXPECT_EQ(vizData(10.0, "m",
                      {{9.5, 0, 0, -1, 1}, {10.0, 0, 0, -1, 2}, {10.5, 0, 0, -1, 3}, {10.5, 0, 0, -1, 4}}),
              "");
    EXPECT_EQ(viewer.take(), (std::vector<std::string>{"m t95 g0 c0 s-1 v1", "m t100 g0 c0 s-1 v2"}));
    EXPECT_EQ(vizData(10.4, "m", {}), "");
    EXPECT_TRUE(viewer.take().empty());
    // All three items have the time 10.5. The two held ones come first, so a new item must be
    // queued behind those of equal time.
    EXPECT_EQ(vizData(10.5, "m", {{10.5, 0, 0, -1, 5}}), "");
    EXPECT_EQ(viewer.take(), (std::vector<std::string>{"m t105 g0 c0 s-1 v3", "m t105 g0 c0 s-1 v4",
                                                       "m t105 g0 c0 s-1 v5"}));
    // A cut item fails; what came before it stays handed out.
    EXPECT_EQ(vizData(11.0, "nobody", {{11.0, 0, 0, -1, 6}}), "");
    CMemoryWriteBuffer out;
    ASSERT_EQ(takeMessage(out.writeDouble(12.0)), "");
    // The count promises two items but only one follows, so the read fails at the second.
    ASSERT_EQ(takeMessage(out.writeInt(2)), "");
    ASSERT_EQ(takeMessage(out.writeString(CString("m"))), "");
    CMemoryWriteBuffer staging;
    std::unique_ptr<CAudioVizDataMeter> meter(makeMeter(12.0, 8.0));
    ASSERT_EQ(takeMessage(CAudioVizData::writeFramed(out, *meter, staging)), "");
    CMemoryBlock block;
    out.getData(block, true);
    CMemoryReader reader(block.data(), block.size());
    EXPECT_NE(takeMessage(exchange->onVizData(reader)), "");
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"m t120 g0 c0 s-1 v8"});
}

TEST_F(VizExchangeTest, FiltersChooseTheListeners) {
    Viewer group2;
    Viewer slot3;
    Viewer channel1;
    exchange->addListener(&group2, CString("m"), -1, 2, -1);
    // With an export slot set, the group filter plays no part: the item of slot 3 arrives although
    // its group is 7, and the item of group 2 without a slot does not.
    exchange->addListener(&slot3, CString("m"), 3, 2, -1);
    exchange->addListener(&channel1, CString("m"), -1, -1, 1);
    EXPECT_EQ(vizData(1.0, "m",
                      {{1.0, 2, 5, -1, 1},
                       {1.0, 1, 5, -1, 2},
                       {1.0, 7, 0, 3, 3},
                       {1.0, 0, 1, -1, 4},
                       {1.0, 0, -1, -1, 5},
                       {1.0, 0, 0, -1, 6}}),
              "");
    EXPECT_EQ(group2.take(), (std::vector<std::string>{"m t10 g2 c5 s-1 v1"}));
    EXPECT_EQ(slot3.take(), (std::vector<std::string>{"m t10 g7 c0 s3 v3"}));
    // An item with channel -1 passes a filter for channel 1 as well. The items on channels 0 and 5
    // do not.
    EXPECT_EQ(channel1.take(), (std::vector<std::string>{"m t10 g0 c1 s-1 v4", "m t10 g0 c-1 s-1 v5"}));
}

TEST_F(VizExchangeTest, SilentListenersTimeOutAndClearingTimesEveryOneOut) {
    Viewer viewer;
    exchange->addListener(&viewer, CString("m"), -1, -1, -1);
    ticks(20); // no time-out before the first item
    EXPECT_TRUE(viewer.take().empty());
    // The first item starts the count of silent ticks for this listener.
    EXPECT_EQ(vizData(1.0, "m", {{1.0, 0, 0, -1, 1}}), "");
    viewer.take();
    ticks(8);
    EXPECT_TRUE(viewer.take().empty());
    ticks(1);
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"timeout"});
    // A time-out is reported once. The listener then stays quiet until an item starts the count
    // again.
    ticks(5);
    EXPECT_TRUE(viewer.take().empty());
    // Not connected: no counting.
    EXPECT_EQ(vizData(2.0, "m", {{2.0, 0, 0, -1, 1}}), "");
    viewer.take();
    exchange->onStopViz();
    // 20 ticks are well over the limit of 8, so a time-out would show if the count still ran after
    // the stop.
    ticks(20);
    EXPECT_TRUE(viewer.take().empty());
    exchange->onStartViz();
    // "clear-client" through the client: every listener times out, held
    // items go.
    EXPECT_EQ(vizData(3.0, "m", {{4.0, 0, 0, -1, 1}}), "");
    // The item at 4.0 lies after the current time 3.0 and is held, which gives the clearing
    // something to discard.
    EXPECT_EQ(exchange->waitingCount(), 1);
    base->sendClearClient();
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"timeout"});
    EXPECT_EQ(exchange->waitingCount(), 0);
    // The listener has already timed out and had no item since, yet it is told again: clearing
    // does not depend on the tick count.
    base->sendClearClient();
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"timeout"});
}

} // namespace
