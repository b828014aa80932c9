#include "ParamTestSupport.h"
#include "VizTestSupport.h"

#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Core/CResourceMap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace tml::audiotest {
namespace {

// An instance made from a template of the fixture: its audio environment and both collectors.
struct Instance {
    CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* params = nullptr;
    CAudioVizCollector* viz = nullptr;

    CAudioParam* param(const char* name) const { return params->getParam(CString(name)); }
    // The first value of group 0 of a parameter (its template's while the group does not exist),
    // or -1 while it has no values.
    double value(const char* name) const {
        CAudioParam* p = param(name);
        CCriticalSectionLock guard(p->lock);
        if (p->values.elementCount(0) > 0) return p->values.row(0)[0];
        return p->values.templateValues().count() > 0 ? p->values.templateValues()[0] : -1.0;
    }
    // Sets the first element of a group, as the editor would.
    void set(const char* name, int32_t group, double v) const {
        RealChange change(param(name), group, 0, {v});
        param(name)->applyChange(change.change, nullptr, CAudioParamChangeContext());
    }
    Bytes payload() const {
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeMessage(viz->writeVizData(out)), "");
        return contentOf(out);
    }
    Bytes names() const {
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeMessage(viz->writeExportSlotNames(out)), "");
        return contentOf(out);
    }
    void listen(const char* name) const { viz->listenSlot(viz->getSlot(CString(name))); }
    void unlisten(const char* name) const { viz->unlistenSlot(viz->getSlot(CString(name))); }
    void submit(const char* name, CAudioVizData* item) const {
        viz->submitData(viz->getSlot(CString(name)), item);
    }
};

// Holds a lock on a thread of its own from construction to destruction, as the user interface's
// side would while the audio thread runs.
class HeldElsewhere {
public:
    explicit HeldElsewhere(CCriticalSection& lock)
        : m_thread([this, &lock] {
              lock.enter();
              m_held.set_value();
              m_release.get_future().wait();
              lock.leave();
          }) {
        m_held.get_future().wait();
    }
    ~HeldElsewhere() {
        m_release.set_value();
        m_thread.join();
    }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

private:
    std::promise<void> m_held;
    std::promise<void> m_release;
    std::thread m_thread;
};

std::vector<double> timesOf(const VizPayload& payload) {
    std::vector<double> times;
    for (const VizRecord& record : payload.records)
        for (const VizItem& item : record.items) times.push_back(item.time);
    return times;
}

class VizCollectorTest : public objecttest::TreeTestBase {
protected:
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        setUpTrees({CAudioClassTags::rows()});
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/Audio/VizCollector.xml"), true)), "");
    }
    void TearDown() override {
        TreeTestBase::TearDown();
        CAudioVizSlotManager::destroyShared();
    }

    Instance make(const char* tag = "plugin", const char* name = "plugin") {
        Instance instance;
        CObject* plugin = nullptr;
        EXPECT_EQ(takeMessage(root->createChild(plugin, CString(tag), CString(name), true, nullptr, nullptr)),
                  "");
        instance.plugin = plugin;
        if (!plugin) return instance;
        instance.env = dynamic_cast<CAudioEnv*>(plugin->findChild(CString("audio-env")));
        instance.params = dynamic_cast<CAudioParamCollector*>(plugin->findChild(CString("param-collector")));
        instance.viz = dynamic_cast<CAudioVizCollector*>(plugin->findChild(CString("viz-collector")));
        EXPECT_TRUE(instance.env && instance.params && instance.viz);
        return instance;
    }
};

TEST_F(VizCollectorTest, InitNeedsItsEnvironmentAndTheEnableDefinition) {
    CObject* object = nullptr;
    ASSERT_EQ(root->addChild(object, CString("audio:viz-collector"), CString("viz"), false), nullptr);
    EXPECT_EQ(takeMessage(object->init()), "Object name attribute 'env' cannot be empty.");

    CObject::destroyTree(shared->findChild(CString("audio"))->findChild(CString("param-enable-viz")));
    EXPECT_EQ(takeMessage(object->init()),
              "Unable to find object 'shared::audio.param-enable-viz' ('audio.param-enable-viz')");
}

TEST_F(VizCollectorTest, SlotsAreFoundByExactName) {
    Instance a = make();
    CAudioVizSlot* slot = a.viz->getSlot(CString("plugin.modMain.modMeterOut"));
    EXPECT_EQ(a.viz->getSlot(CString("plugin.modMain.modMeterOut")), slot);
    EXPECT_NE(a.viz->getSlot(CString("plugin.modMain.modmeterout")), slot);
    EXPECT_EQ(slot->collector, a.viz);
    EXPECT_EQ(utf8(*slot->name), "plugin.modMain.modMeterOut");
}

TEST_F(VizCollectorTest, PayloadsAreByteExact) {
    Instance a = make();
    a.env->streamTime = 2.5;
    EXPECT_EQ(a.payload(), Bytes(ByteWriter().f64(2.5).i32(0)));
    EXPECT_EQ(a.payload().size(), 12u);

    CAudioVizDataMeter* meter = makeMeter(1.25, 0.5);
    meter->exportSlot = 9; // the collector's own items always carry -1
    a.submit("a", meter);
    const Bytes one = a.payload();
    EXPECT_EQ(one, Bytes(ByteWriter()
                             .f64(2.5)
                             .i32(1)
                             .str("a")
                             .i32s({0, 40})
                             .bytes(commonBody(0, 0, 0, 1.25, -1))
                             .f64s({0.5, 1.0})
                             .i32(0)));
    EXPECT_EQ(one.size(), 69u);
    // The items went with the payload.
    EXPECT_EQ(a.payload().size(), 12u);
    // Without export slots the names payload is int32 0.
    EXPECT_EQ(a.names(), Bytes(ByteWriter().i32(0)));
}

TEST_F(VizCollectorTest, RecordsGroupItemsPerSlotOldestFirst) {
    Instance a = make();
    for (int i = 0; i < 3; ++i) a.submit("m", makeMeter(i, i));
    a.submit("s", makeMeter(9, 9));
    const VizPayload payload = readPayload(a.payload());
    ASSERT_EQ(payload.error, "");
    ASSERT_EQ(payload.records.size(), 2u);
    for (const VizRecord& record : payload.records) {
        if (record.name == "m") {
            ASSERT_EQ(record.items.size(), 3u);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(record.items[i].time, i);
        } else {
            EXPECT_EQ(record.name, "s");
            EXPECT_EQ(record.items.size(), 1u);
        }
    }
}

TEST_F(VizCollectorTest, AFullQueueKeepsTheNewest1024) {
    Instance a = make();
    for (int i = 1; i <= 1025; ++i) a.submit("m", makeMeter(i, 0.0));
    const VizPayload payload = readPayload(a.payload());
    ASSERT_EQ(payload.records.size(), 1u);
    const std::vector<VizItem>& items = payload.records[0].items;
    ASSERT_EQ(items.size(), 1024u);
    EXPECT_EQ(items.front().time, 2.0);
    EXPECT_EQ(items.back().time, 1025.0);
}

TEST_F(VizCollectorTest, ClearDropsWhatWasQueuedSinceTheLastWrite) {
    Instance a = make();
    a.submit("m", makeMeter(1, 0));
    a.viz->clear();
    a.submit("m", makeMeter(2, 0));
    const VizPayload payload = readPayload(a.payload());
    ASSERT_EQ(payload.records.size(), 1u);
    ASSERT_EQ(payload.records[0].items.size(), 1u);
    EXPECT_EQ(payload.records[0].items[0].time, 2.0);
}

// The audio thread never waits for the user interface's side: while that side holds the locks,
// listener changes wait for the next block and items for the next hand-over (counted as
// deferrals), and arrive in order once the locks are free. A clear drops the items held back; items
// beyond the room for them are dropped and counted.
TEST_F(VizCollectorTest, TheAudioThreadPutsOffWhatTheUserInterfaceHoldsTheLocksFor) {
    Instance a = make();
    CAudioProcessCounters counters;
    a.viz->setCounters(&counters);
    CAudioVizSlot* slot = a.viz->getSlot(CString("m"));
    a.listen("m");
    {
        HeldElsewhere pending(a.viz->pendingLock());
        HeldElsewhere queue(a.viz->queueLock());
        a.viz->update();
        for (int i = 1; i <= 3; ++i) a.viz->submitData(slot, makeMeter(i, 0.0));
        a.viz->update();
    }
    EXPECT_EQ(counters.vizDeferrals.load(), 5);
    EXPECT_EQ(slot->listenerCount, 0);
    a.viz->update();
    EXPECT_EQ(slot->listenerCount, 1);
    EXPECT_EQ(a.value("m-enable"), 1.0);
    a.submit("m", makeMeter(4, 0.0));
    EXPECT_EQ(timesOf(readPayload(a.payload())), (std::vector<double>{1, 2, 3, 4}));

    {
        HeldElsewhere queue(a.viz->queueLock());
        a.submit("m", makeMeter(5, 0.0));
    }
    a.viz->clear();
    a.submit("m", makeMeter(6, 0.0));
    EXPECT_EQ(timesOf(readPayload(a.payload())), (std::vector<double>{6}));

    {
        HeldElsewhere queue(a.viz->queueLock());
        for (int i = 0; i < CAudioVizCollector::kMaxDeferredItems + 2; ++i) a.submit("m", makeMeter(i, 0.0));
    }
    EXPECT_EQ(counters.droppedVizRecords.load(), 2);
    a.viz->update();
    const std::vector<double> times = timesOf(readPayload(a.payload()));
    ASSERT_EQ(times.size(), size_t(CAudioVizCollector::kMaxDeferredItems));
    EXPECT_EQ(times.back(), double(CAudioVizCollector::kMaxDeferredItems - 1));
}

// The first listen makes the enable parameter on the listener's thread; update defines it and
// switches it in one go.
TEST_F(VizCollectorTest, ListenersSwitchTheEnableParameter) {
    Instance a = make();
    const char* enable = "plugin.modMain.modMeterOut-enable";
    a.listen("plugin.modMain.modMeterOut");
    CAudioParam* param = a.param(enable);
    EXPECT_FALSE(param->info.valid);
    a.viz->update();
    {
        CCriticalSectionLock guard(param->lock);
        EXPECT_TRUE(param->info.valid);
        EXPECT_EQ(utf8(param->info.name), "audio.param-enable-viz");
    }
    EXPECT_EQ(a.value(enable), 1.0);

    a.listen("plugin.modMain.modMeterOut");
    a.viz->update();
    a.unlisten("plugin.modMain.modMeterOut");
    a.viz->update();
    EXPECT_EQ(a.value(enable), 1.0);
    a.unlisten("plugin.modMain.modMeterOut");
    a.viz->update();
    EXPECT_EQ(a.value(enable), 0.0);
    EXPECT_EQ(a.viz->getSlot(CString("plugin.modMain.modMeterOut"))->listenerCount, 0);
}

TEST_F(VizCollectorTest, BalancedOrExcessUnlistensLeaveTheParameterAlone) {
    Instance a = make();
    a.listen("m");
    a.unlisten("m");
    RecordingBridge changes(a.params, a.param("m-enable"));
    a.viz->update();
    EXPECT_TRUE(changes.lines().empty());

    // Count 2, then three unlistens: the count stops at 0 and the parameter stays 1.0. Its
    // definition (default 0) comes before the value, so that no copy ends at the default.
    a.listen("m");
    a.listen("m");
    a.viz->update();
    EXPECT_EQ(changes.lines(), std::vector<std::string>({"g9999 f0 n1 0", "g0 f0 n1 1"}));
    for (int i = 0; i < 3; ++i) a.unlisten("m");
    a.viz->update();
    EXPECT_EQ(a.viz->getSlot(CString("m"))->listenerCount, 0);
    EXPECT_EQ(a.value("m-enable"), 1.0);
    EXPECT_EQ(changes.lines().size(), 2u);
}

TEST_F(VizCollectorTest, ExportIndexesOutsideTheRegistryAreIgnored) {
    Instance a = make("plugin-export", "a");
    ASSERT_NE(a.viz->slotManager(), nullptr);
    for (int32_t index : {-2, 48, 1000, INT32_MIN}) a.viz->listenExportSlot(index, CString("m"));
    a.viz->unlistenExportSlot(-7, CString("m"));
    a.viz->listenExportSlot(47, CString("m"));
    EXPECT_EQ(a.payload().size(), 12u);
    const CArray<CAudioVizExportListenEntry> entries = a.viz->exportListenOf(CString("m"));
    ASSERT_EQ(entries.count(), 1);
    EXPECT_EQ(entries[0].exportSlot, 47);
    for (int32_t i = 0; i < 47; ++i) EXPECT_EQ(a.viz->slotManager()->exportSlot(i)->listenDeltas, nullptr);
}

// Export slots: the instance "a" exports its group 0 through export slot 3 (index 2), "b" reads.
class VizExportTest : public VizCollectorTest {
protected:
    void SetUp() override {
        VizCollectorTest::SetUp();
        a = make("plugin-export", "a");
        b = make("plugin-export", "b");
    }
    // Gives an instance its export parameters (template 0: no export slot) and the name texts,
    // then sets the colour and export slot number of the first groups.
    void configure(const Instance& instance, std::vector<double> slots, std::vector<double> colours) {
        auto define = [&](const char* name, const CAudioParamInfo& info) {
            instance.param(name)->setInfo(info, nullptr, CAudioParamChangeContext());
        };
        define("plugin.modMain.instance-name", makeTextInfo("instance-name", {"Unnamed instance"}));
        define("plugin.modMain.io-params.group-names",
               makeTextInfo("group-names", {"1", "2", "3", "4", "5", "6", "7", "8"}));
        define("plugin.export-color", makeInfo("export-color", 1, {{0}}));
        define("plugin.export-slot", makeInfo("export-slot", 1, {{0}}));
        for (size_t g = 0; g < colours.size(); ++g)
            instance.set("plugin.export-color", int32_t(g), colours[g]);
        for (size_t g = 0; g < slots.size(); ++g) instance.set("plugin.export-slot", int32_t(g), slots[g]);
    }

    Instance a;
    Instance b;
};

TEST_F(VizExportTest, NamesFollowTheParametersAndTravelAsOnePayload) {
    EXPECT_EQ(a.viz->instanceId() + 1, b.viz->instanceId());
    configure(a, {3}, {5});
    CAudioVizSlotManager* manager = a.viz->slotManager();
    EXPECT_EQ(utf8(manager->exportSlotName(2)), "3: Unnamed instance (1)|color=5");
    EXPECT_EQ(b.names(), Bytes(ByteWriter().i32s({1, 2}).str("3: Unnamed instance (1)|color=5")));

    // Two groups that want one export slot: the lower one holds it, the higher one names it.
    configure(b, {7, 7}, {1, -2});
    a.viz->update();
    b.viz->update();
    EXPECT_NE(b.viz->exportRecordOfGroup(0), nullptr);
    EXPECT_EQ(b.viz->exportRecordOfGroup(1), nullptr);
    EXPECT_EQ(utf8(manager->exportSlotName(6)), "7: Unnamed instance (2)|color=-2");

    // A value of 0 or beyond 48 names and claims nothing; the held slot goes at the next update.
    a.set("plugin.export-slot", 0, 49);
    EXPECT_EQ(utf8(manager->exportSlotName(2)), "");
    EXPECT_NE(a.viz->exportRecordOfGroup(0), nullptr);
    a.viz->update();
    EXPECT_EQ(a.viz->exportRecordOfGroup(0), nullptr);
    EXPECT_EQ(a.viz->exportSlotOfGroup(0), -1);
    EXPECT_TRUE(manager->exportSlot(2)->isFree);
}

TEST_F(VizExportTest, CopiesReachTheListeningInstanceOnce) {
    configure(a, {3}, {0});
    a.viz->update();
    ASSERT_NE(a.viz->exportRecordOfGroup(0), nullptr);

    // b listens to "m" in export slot index 2 before a has the slot's listener: a's enable
    // parameter goes on at a's next update.
    b.viz->listenExportSlot(2, CString("m"));
    b.payload();
    a.viz->update();
    EXPECT_EQ(a.value("m-enable"), 1.0);

    a.env->streamTime = 10.0;
    a.submit("m", makeMeter(4.0, 0.5));
    a.submit("m", makeMeter(5.0, 0.25, 3)); // another group: not exported
    const VizPayload fromB = readPayload(b.payload());
    ASSERT_EQ(fromB.error, "");
    ASSERT_EQ(fromB.records.size(), 1u);
    EXPECT_EQ(fromB.records[0].name, "m");
    ASSERT_EQ(fromB.records[0].items.size(), 1u);
    EXPECT_EQ(fromB.records[0].items[0].time, 0.0);
    EXPECT_EQ(fromB.records[0].items[0].exportSlot, 2);
    EXPECT_EQ(fromB.records[0].items[0].value, 0.5);
    // The single expected reader took it: nothing comes again.
    EXPECT_EQ(readPayload(b.payload()).itemCount(), 0);
    // a's own listeners get both items with their times.
    EXPECT_EQ(readPayload(a.payload()).itemCount(), 2);

    // Releasing the export slot takes the remote listener off a's slot.
    a.set("plugin.export-slot", 0, 0);
    a.viz->update();
    EXPECT_EQ(a.value("m-enable"), 0.0);
    EXPECT_EQ(a.viz->slotManager()->exportSlot(2)->listenCounts->find(CString("m"))->value(), 1);
}

TEST_F(VizExportTest, CopiesNobodyTakesArePruned) {
    configure(a, {1}, {0});
    a.viz->update();
    // Two listeners of b: each entry expects two readers, b takes it once and it stays.
    b.viz->listenExportSlot(0, CString("m"));
    b.viz->listenExportSlot(0, CString("m"));
    b.payload();
    a.viz->update();
    a.submit("m", makeMeter(1.0, 0.5));
    EXPECT_EQ(readPayload(b.payload()).itemCount(), 1);
    CAudioVizExportSlot* slot = a.viz->exportRecordOfGroup(0);
    ASSERT_NE(slot->dataQueues->find(CString("m"))->value().oldest, nullptr);
    a.env->streamTime = 0.7;
    a.viz->update();
    EXPECT_NE(slot->dataQueues->find(CString("m"))->value().oldest, nullptr);
    a.env->streamTime = 0.76;
    a.viz->update();
    EXPECT_EQ(slot->dataQueues->find(CString("m"))->value().oldest, nullptr);
}

TEST_F(VizExportTest, ItemsOfNoChannelGroupAreQueuedButNotExported) {
    configure(a, {1}, {0});
    a.viz->update();
    b.viz->listenExportSlot(0, CString("m"));
    b.payload();
    a.viz->update();
    for (int32_t group : {-1, 8, 1000}) a.submit("m", makeMeter(1.0, 0.5, group));
    EXPECT_EQ(readPayload(a.payload()).itemCount(), 3);
    EXPECT_EQ(readPayload(b.payload()).itemCount(), 0);
}

TEST_F(VizExportTest, DeinitFreesTheHeldSlotsAndClearsTheirNames) {
    configure(a, {2}, {0});
    a.viz->update();
    CAudioVizSlotManager* manager = a.viz->slotManager();
    EXPECT_FALSE(manager->exportSlot(1)->isFree);
    EXPECT_EQ(b.names().size(), 4u + 4u + 4u + 31u);
    CObject::destroyTree(a.plugin);
    EXPECT_TRUE(manager->exportSlot(1)->isFree);
    EXPECT_EQ(b.names(), Bytes(ByteWriter().i32(0)));
}

// A name listener that writes the names payload, as the interface base's does, from another thread
// while the notification runs: with the manager's lock held by the notifying thread it would wait.
class NamesWriter : public CBridge {
public:
    explicit NamesWriter(CAudioVizCollector* viz) : m_viz(viz) { attach(viz, 0); }
    ~NamesWriter() override { detach(); }
    void onBridgeNotify(const CBridgeNotification*) override {
        ++notifications;
        auto written = std::make_shared<std::promise<void>>();
        std::future<void> done = written->get_future();
        std::thread writer([viz = m_viz, written] {
            CMemoryWriteBuffer out;
            CErrorList::logAndDelete(viz->writeExportSlotNames(out));
            written->set_value();
        });
        // A writer that waits is left to finish once the lock is free, so that the test fails
        // instead of hanging.
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
            writer.join();
        } else {
            blocked = true;
            writer.detach();
        }
    }
    int notifications = 0;
    bool blocked = false;

private:
    CAudioVizCollector* m_viz;
};

TEST_F(VizExportTest, NameNoticesRunWithoutTheManagersLock) {
    NamesWriter writer(b.viz);
    b.payload();
    EXPECT_EQ(writer.notifications, 1);
    b.payload();
    EXPECT_EQ(writer.notifications, 1);
    configure(a, {4}, {0}); // another instance's names change the revision
    b.payload();
    EXPECT_EQ(writer.notifications, 2);
    EXPECT_FALSE(writer.blocked);

    NamesWriter own(a.viz);
    a.set("plugin.export-slot", 0, 5);
    EXPECT_EQ(own.notifications, 1);
    EXPECT_FALSE(own.blocked);
}

} // namespace
} // namespace tml::audiotest

namespace tml::audiotest {
namespace {

// The audio thread updates and submits while the user-interface thread listens, unlistens and
// takes payloads: every item arrives once, in order, and the enable parameter ends as the last
// listener count says.
TEST_F(VizCollectorTest, AudioAndUserInterfaceThreadsShareTheCollector) {
    Instance a = make();
    CAudioVizSlot* slot = a.viz->getSlot(CString("m"));
    constexpr int kBlocks = 2000;
    constexpr int kItemsPerBlock = 3;
    std::atomic<bool> audioDone{false};
    std::vector<double> received;
    std::string failure;

    std::thread ui([&] {
        auto take = [&] {
            const VizPayload payload = readPayload(a.payload());
            if (!payload.error.empty()) failure = payload.error;
            for (const VizRecord& record : payload.records)
                for (const VizItem& item : record.items) received.push_back(item.time);
        };
        bool listening = false;
        while (!audioDone.load()) {
            if (listening)
                a.viz->unlistenSlot(slot);
            else
                a.viz->listenSlot(slot);
            listening = !listening;
            take();
        }
        if (!listening) a.viz->listenSlot(slot); // one listener stays
        take();
    });
    for (int block = 0; block < kBlocks; ++block) {
        // The block start of the host's processing call.
        a.viz->update();
        a.params->processChanges(a.env->streamTime.load());
        for (int i = 0; i < kItemsPerBlock; ++i)
            a.viz->submitData(slot, makeMeter(double(block * kItemsPerBlock + i), 0.0));
        a.env->streamTime.store(a.env->streamTime.load() + 0.01);
        if (block % 64 == 0) std::this_thread::yield();
    }
    audioDone = true;
    ui.join();
    a.viz->update();
    const VizPayload rest = readPayload(a.payload());
    for (const VizRecord& record : rest.records)
        for (const VizItem& item : record.items) received.push_back(item.time);

    EXPECT_EQ(failure, "");
    // Items are lost only to the cap of 1024 per slot between two payloads.
    ASSERT_FALSE(received.empty());
    EXPECT_LE(received.size(), size_t(kBlocks * kItemsPerBlock));
    for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1], received[i]);
    EXPECT_EQ(received.back(), double(kBlocks * kItemsPerBlock - 1));
    EXPECT_EQ(slot->listenerCount, 1);
    EXPECT_EQ(a.value("m-enable"), 1.0);
}

} // namespace
} // namespace tml::audiotest
