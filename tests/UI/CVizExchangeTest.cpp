// The user interface's visualisation exchange on the real audio interface client and base: its
// set-up, items of the instance's collector reaching a listener on a tick, held items released in
// time order, the listener filters, time-outs, "clear-client", the export slot names and the
// withdrawal of its registrations; and a meter process in a running graph read by a listener
// through all of them, its timer driven by the headless loop.
#include "Core/NotesTestSupport.h"
#include "Other/InterfaceTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Audio/Processes/ModuleTestSupport.h"
#include "Audio/VizTestSupport.h"
#include "Core/CTimerClass.h"
#include "UI/CVizExchange.h"

#include <cmath>

using namespace tml;
using namespace tml::interfacetest;
using tml::processtest::HostInput;
using tml::processtest::Signal;

namespace {

class Viewer : public CVizListener, public notestest::TNotes {
public:
    void onVizTimeout() override { log.push_back("timeout"); }
    void onVizData(const CString& name, const CAudioVizData& item) override {
        std::string line = utf8(name) + " t" + std::to_string(int(item.time * 10)) + " g" +
                           std::to_string(item.group) + " c" + std::to_string(item.channel) + " s" +
                           std::to_string(item.exportSlot);
        if (item.type == 0)
            line += " v" + std::to_string(int(static_cast<const CAudioVizDataMeter&>(item).value));
        log.push_back(line);
    }
};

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
        ASSERT_EQ(takeMessage(CTimerClass::init(CString("Test Orlan "))), "");
        audioClient = addRealClient<CAudioInterfaceClient>("audio:interface-client", &connector);
        ASSERT_NE(audioClient, nullptr);
        exchange = addExchange("30.0");
        ASSERT_NE(exchange, nullptr);
    }
    CVizExchange* addExchange(const char* fps) {
        CObject* made = nullptr;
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
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeMessage(out.writeDouble(now)), "");
        if (!items.empty()) {
            EXPECT_EQ(takeMessage(out.writeInt(int32_t(items.size()))), "");
            EXPECT_EQ(takeMessage(out.writeString(CString(name))), "");
            CMemoryWriteBuffer staging;
            for (const Item& i : items) {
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
        InterfaceTestBase::TearDown();
        CTimerClass::release();
    }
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
    EXPECT_EQ(exchange->inactiveLimit(), 8);
    EXPECT_TRUE(exchange->isConnected());
    EXPECT_NE(exchange->findChild(CString("timer")), nullptr);
    EXPECT_EQ(connector->takeSent().back(), "request-export-slot-names");
    ticks(1);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"request-viz-data"});

    // "export-slot-names": replaced, raised; a cut payload keeps what was read.
    TestEventCounter* changed = countEvents(exchange, "export-slot-names-changed");
    CMemoryWriteBuffer out;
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
    CMemoryReader cut(block.data(), 22); // the second name cut short
    EXPECT_NE(takeMessage(exchange->onExportSlotNames(cut)), "");
    EXPECT_EQ(exchange->exportSlotNames().count(), 1);
    EXPECT_EQ(utf8(exchange->getExportSlotName(4)), "Bus A");
    EXPECT_EQ(changed->count, 1);

    // Without "viz-fps": one tick per second and a limit of 0.
    CVizExchange* slow = addExchange(nullptr);
    EXPECT_EQ(slow->getFps(), 1.0);
    EXPECT_EQ(slow->inactiveLimit(), 0);
}

TEST_F(VizExchangeTest, ItemsOfTheInstancesCollectorReachTheListenerOnATick) {
    Viewer viewer;
    exchange->addListener(&viewer, CString("meter-in"), -1, -1, -1);
    CAudioVizCollector* viz = dynamic_cast<CAudioVizCollector*>(plugin->findChild(CString("viz-collector")));
    ASSERT_NE(viz, nullptr);
    CAudioVizSlot* slot = viz->getSlot(CString("meter-in"));
    ASSERT_NE(slot, nullptr);
    viz->update(); // the listener count arrives on the audio side
    auto* env = dynamic_cast<CAudioEnv*>(plugin->findChild(CString("audio-env")));
    ASSERT_NE(env, nullptr);
    env->streamTime.store(2.0);
    viz->submitData(slot, makeMeter(1.5, 7.0, 1, 0));
    viz->submitData(slot, makeMeter(2.5, 9.0, 1, 1));
    ticks(1);
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"meter-in t15 g1 c0 s-1 v7"});
    EXPECT_EQ(exchange->waitingCount(), 1);
    env->streamTime.store(3.0);
    ticks(1);
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"meter-in t25 g1 c1 s-1 v9"});

    // Removal withdraws the registration; deinit those left.
    connector->takeSent();
    exchange->removeListener(&viewer, CString("meter-in"));
    exchange->removeListener(&viewer, CString("meter-in"));
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"unlisten-viz 65537"});
    Viewer a;
    Viewer b;
    exchange->addListener(&a, CString("x"), -1, -1, -1);
    exchange->addListener(&a, CString("x"), 3, 3, 3); // already there: unchanged, nothing sent
    exchange->addListener(&b, CString("y"), -1, -1, -1);
    EXPECT_EQ(connector->takeSent(), (std::vector<std::string>{"listen-viz", "listen-viz"}));
    EXPECT_EQ(audioClient->vizListeners().count(), 2);
    EXPECT_EQ(takeMessage(exchange->deinit()), "");
    EXPECT_EQ(audioClient->vizProcessor(), nullptr);
    EXPECT_EQ(audioClient->vizListeners().count(), 0);
}

TEST_F(VizExchangeTest, HeldItemsAreReleasedInTimeAndArrivalOrder) {
    Viewer viewer;
    exchange->addListener(&viewer, CString("m"), -1, -1, -1);
    EXPECT_EQ(vizData(10.0, "m",
                      {{9.5, 0, 0, -1, 1}, {10.0, 0, 0, -1, 2}, {10.5, 0, 0, -1, 3}, {10.5, 0, 0, -1, 4}}),
              "");
    EXPECT_EQ(viewer.take(), (std::vector<std::string>{"m t95 g0 c0 s-1 v1", "m t100 g0 c0 s-1 v2"}));
    EXPECT_EQ(vizData(10.4, "m", {}), "");
    EXPECT_TRUE(viewer.take().empty());
    EXPECT_EQ(vizData(10.5, "m", {{10.5, 0, 0, -1, 5}}), "");
    EXPECT_EQ(viewer.take(), (std::vector<std::string>{"m t105 g0 c0 s-1 v3", "m t105 g0 c0 s-1 v4",
                                                       "m t105 g0 c0 s-1 v5"}));
    // A cut item fails; what came before it stays handed out.
    EXPECT_EQ(vizData(11.0, "nobody", {{11.0, 0, 0, -1, 6}}), "");
    CMemoryWriteBuffer out;
    ASSERT_EQ(takeMessage(out.writeDouble(12.0)), "");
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
    EXPECT_EQ(channel1.take(), (std::vector<std::string>{"m t10 g0 c1 s-1 v4", "m t10 g0 c-1 s-1 v5"}));
}

TEST_F(VizExchangeTest, SilentListenersTimeOutAndClearingTimesEveryOneOut) {
    Viewer viewer;
    exchange->addListener(&viewer, CString("m"), -1, -1, -1);
    ticks(20); // no time-out before the first item
    EXPECT_TRUE(viewer.take().empty());
    EXPECT_EQ(vizData(1.0, "m", {{1.0, 0, 0, -1, 1}}), "");
    viewer.take();
    ticks(8);
    EXPECT_TRUE(viewer.take().empty());
    ticks(1);
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"timeout"});
    ticks(5);
    EXPECT_TRUE(viewer.take().empty());
    // Not connected: no counting.
    EXPECT_EQ(vizData(2.0, "m", {{2.0, 0, 0, -1, 1}}), "");
    viewer.take();
    exchange->onStopViz();
    ticks(20);
    EXPECT_TRUE(viewer.take().empty());
    exchange->onStartViz();
    // "clear-client" through the client: every listener times out, held
    // items go.
    EXPECT_EQ(vizData(3.0, "m", {{4.0, 0, 0, -1, 1}}), "");
    EXPECT_EQ(exchange->waitingCount(), 1);
    base->sendClearClient();
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"timeout"});
    EXPECT_EQ(exchange->waitingCount(), 0);
    base->sendClearClient();
    EXPECT_EQ(viewer.take(), std::vector<std::string>{"timeout"});
}

// What a level meter view keeps of the records it is handed.
class MeterView : public CVizListener {
public:
    struct Reading {
        std::string name;
        int32_t type, channel, group, exportSlot;
        double time, value, peak;
    };
    void onVizTimeout() override { ++timeouts; }
    void onVizData(const CString& name, const CAudioVizData& item) override {
        Reading r{utf8(name), item.type, item.channel, item.group, item.exportSlot, item.time, 0.0, 0.0};
        if (const auto* meter = dynamic_cast<const CAudioVizDataMeter*>(&item)) {
            r.value = meter->value;
            r.peak = meter->peak;
        }
        readings.push_back(r);
    }
    std::vector<Reading> readings;
    int timeouts = 0;
};

// The instance's output meter "plugin.modMain.modMeterOut" (a meter process with its built-in
// settings: 0.15 s integration, 1 s hold) on one host channel at 44.1 kHz, run block by block as
// the plug-in core runs it: the collector's update before each block, the audio environment's
// time after it.
class MeterGraph {
public:
    MeterGraph(CObject* definitions, CObject* plugin) {
        env = dynamic_cast<CAudioEnv*>(plugin->findChild(CString("audio-env")));
        viz = dynamic_cast<CAudioVizCollector*>(plugin->findChild(CString("viz-collector")));
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector =
            dynamic_cast<CAudioParamCollector*>(plugin->findChild(CString("param-collector")));
        processEnv.vizCollector = viz;
        CObject* def = nullptr;
        EXPECT_EQ(definitions->addChild(def, CString("audio:modMeter"), CString("meter-def"), false),
                  nullptr);
        if (!def) return;
        EXPECT_EQ(takeMessage(def->init()), "");
        EXPECT_EQ(takeMessage(def->postInit()), "");
        EXPECT_EQ(takeMessage(def->initChilds()), "");
        auto* meterDef = dynamic_cast<CAudioProcessDefBase*>(def);
        if (!env || !viz || !processEnv.collector || !meterDef) return;
        env->isActive = true;
        EXPECT_EQ(
            takeMessage(meterDef->createProcess(&meter, &name, &processEnv, 0.0, 0, 0, false, false, false)),
            "");
        host.context = context.get();
        host.environment = &processEnv;
        host.audioEnv = env;
        host.makePort(0);
        if (meter) host.addLink(meter, 0, 0);
        host.open(1, kRate);
    }
    ~MeterGraph() {
        host.disconnect();
        if (meter) meter->disconnect();
        delete meter;
    }
    bool ready() const { return meter != nullptr; }
    // One host block of the signal from the current position.
    void block(const Signal& in, int32_t n) {
        viz->update();
        host.push({in}, size_t(played), n);
        meter->process();
        played += n;
        env->streamTime.store(double(played) / kRate);
    }

    static constexpr double kRate = 44100.0;
    std::unique_ptr<CKOLMAContext, processtest::ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    CAudioEnv* env = nullptr;
    CAudioVizCollector* viz = nullptr;
    CString name{"plugin.modMain.modMeterOut"};
    CAudioProcessBase* meter = nullptr;
    HostInput host;
    int64_t played = 0;
};

// "listen-viz" switches the slot's enable parameter on at the next block; the meter's records then
// travel as "viz-data" to the client and reach the listener at the exchange's ticks while the graph
// runs. A 0 dBFS sine at a quarter of the rate meters a level of about 0.707 with peaks of 1.0, one
// record per 1470 samples, stamped with the end of its block.
TEST_F(VizExchangeTest, AMetersRecordsInARunningGraphReachTheListener) {
    MeterGraph graph(root, plugin);
    ASSERT_TRUE(graph.ready());
    MeterView view;
    exchange->addListener(&view, graph.name, -1, -1, -1);
    EXPECT_NE(valueOf("modMeterOut-enable"), 1.0);

    // 88 blocks of 512 samples: the 30th period ends in the 87th, the 88th carries the time past it;
    // one more block follows the withdrawal.
    const int32_t n = 512;
    const Signal in = processtest::sine(MeterGraph::kRate / 4.0, MeterGraph::kRate, 89 * n);
    size_t midway = 0;
    for (int b = 0; b < 88; ++b) {
        graph.block(in, n);
        if (b == 0) {
            EXPECT_EQ(valueOf("modMeterOut-enable"), 1.0);
        }
        if (b == 44) midway = view.readings.size();
        loop.setNow(uint64_t(graph.played * 1000 / int64_t(MeterGraph::kRate)));
        loop.pump(); // the exchange's timer ticks every 20 ms of the loop's clock
    }
    loop.setNow(loop.now() + 20);
    loop.pump();
    EXPECT_GT(midway, 10u); // the records came while the graph ran, not at its end

    ASSERT_EQ(view.readings.size(), 30u);
    EXPECT_EQ(exchange->waitingCount(), 0);
    double last = 0.0;
    for (size_t k = 0; k < view.readings.size(); ++k) {
        const MeterView::Reading& r = view.readings[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(r.name, "plugin.modMain.modMeterOut");
        EXPECT_EQ(r.type, CAudioVizData::kMeter);
        EXPECT_EQ(r.channel, 0);
        EXPECT_EQ(r.group, 0);
        EXPECT_EQ(r.exportSlot, -1);
        // The end of the block in which period k + 1 ended.
        const int64_t end = (int64_t(k + 1) * 1470 + n - 1) / n * n;
        EXPECT_NEAR(r.time, double(end) / MeterGraph::kRate, 1e-9);
        EXPECT_GT(r.time, last);
        last = r.time;
        EXPECT_NEAR(r.peak, 1.0, 1e-9);
        EXPECT_GT(r.value, 0.0);
        EXPECT_LT(r.value, 1.0);
    }
    EXPECT_NEAR(view.readings.back().value, std::sqrt(0.5), 1e-3);
    EXPECT_EQ(view.timeouts, 0);

    // Withdrawn: the enable parameter goes off at the next block.
    exchange->removeListener(&view, graph.name);
    graph.block(in, n);
    EXPECT_EQ(valueOf("modMeterOut-enable"), 0.0);
}

} // namespace

TEST_F(VizExchangeTest, ExportSlotNamesGiveTheirShownNameAndColour) {
    struct Case {
        const char* received;
        const char* name;
        int32_t color;
    };
    const Case cases[] = {
        {"Bass|color=0xFF8000", "Bass", 16744448},
        {"Bass|color=#ff8000", "Bass", 16744448},
        {"Bass|color=16744448", "Bass", 16744448},
        {"Bass|color=red", "Bass|color=red", -1},
        {"Bass|size=2", "Bass|size=2", -1},
        {"Kick|Snare|color=255", "Kick|Snare", 255},
        {"Bass|color=-5", "Bass|color=-5", -5},
        {"|color=3", "", 3},
        {"Plain", "Plain", -1},
    };
    CMemoryWriteBuffer out;
    ASSERT_EQ(takeMessage(out.writeInt(int32_t(std::size(cases)))), "");
    for (int32_t slot = 0; slot < int32_t(std::size(cases)); ++slot) {
        ASSERT_EQ(takeMessage(out.writeInt(slot)), "");
        ASSERT_EQ(takeMessage(out.writeString(CString(cases[slot].received))), "");
    }
    CMemoryBlock block;
    out.getData(block, true);
    CMemoryReader reader(block.data(), block.size());
    ASSERT_EQ(takeMessage(exchange->onExportSlotNames(reader)), "");
    for (int32_t slot = 0; slot <= int32_t(std::size(cases)); ++slot) {
        const bool named = slot < int32_t(std::size(cases));
        SCOPED_TRACE(named ? cases[slot].received : "no name");
        CString name("unchanged");
        int32_t color = 99;
        exchange->getExportSlotInfo(slot, name, color);
        EXPECT_EQ(utf8(name), named ? cases[slot].name : "");
        EXPECT_EQ(color, named ? cases[slot].color : -1);
    }
}
