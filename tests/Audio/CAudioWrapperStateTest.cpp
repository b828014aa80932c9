// The plug-in core's state as the host and the other instances see it: the state chunk, the global
// parameters shared through the per-user stores, the program-change bridge, edit gestures passed
// on to the host and the import of the host's channel labels.
#include "AudioWrapperTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Core/CLocalData.h"

#include <zlib.h>

#include <atomic>
#include <thread>

using namespace tml;
using namespace tml::wrappertest;

namespace {

constexpr const char* kThreshold = "plugin.modMain.modOrlanCompressor.threshold";
constexpr const char* kRatio = "plugin.modMain.modOrlanCompressor.ratio";
constexpr const char* kRmsTime = "plugin.modMain.meter-rmstime";
constexpr const char* kReleaseTime = "plugin.modMain.meter-releasetime";
constexpr const char* kLocation = "Sources/Audio/CAudioWrapper.cpp( ";

class AudioWrapperStateTest : public WrapperTestBase {
protected:
    static Bytes chunkOf(TestWrapper* core, bool isPreset, bool withHeader) {
        CMemoryBlock block;
        EXPECT_EQ(takeMessage(core->getChunk(block, isPreset, withHeader)), "");
        return Bytes(block.data(), block.data() + block.size());
    }
    // The error entries of setChunk, empty on success.
    static std::vector<std::string> apply(TestWrapper* core, const Bytes& bytes, bool isPreset,
                                          bool withHeader) {
        return filetest::takeEntries(
            core->setChunk(bytes.data(), int32_t(bytes.size()), isPreset, withHeader));
    }
    static std::vector<double> valuesOf(TestWrapper* core) {
        std::vector<double> out;
        for (const char* name : {kThreshold, kRatio})
            for (int32_t g = 0; g < 8; ++g) out.push_back(value(core, name, g));
        return out;
    }
    static int undoSteps(TestWrapper* core) {
        COwnedArray<CString> list;
        int32_t position = 0;
        core->interfaceBase()->getUndoHistory(list, position);
        return list.count();
    }
};

// Counts the writes of one item of a store and notes the writes made while the writing thread held
// the watched parameter's lock or its instance's control lock.
class ItemWrites : public CBridge {
public:
    ItemWrites(CApplicationData& store, const char* name) {
        const CString item(name);
        attach(&store, CApplicationData::itemKeySource(item));
    }
    ~ItemWrites() override { detach(); }
    void watch(CAudioParam* param, CAudioControlLock* control) {
        m_param = param;
        m_control = control;
    }
    void onBridgeNotify(const CBridgeNotification*) override {
        ++count;
        if (m_control && m_control->isHeld()) ++underLock;
        if (!m_param) return;
        // Another thread finds the parameter's lock free unless the writer holds it.
        bool free = false;
        std::thread probe([&] {
            free = m_param->lock.tryEnter();
            if (free) m_param->lock.leave();
        });
        probe.join();
        if (!free) ++underLock;
    }
    std::atomic<int> count{0};
    std::atomic<int> underLock{0};

private:
    CAudioParam* m_param = nullptr;
    CAudioControlLock* m_control = nullptr;
};

TEST_F(AudioWrapperStateTest, APresetAndABankChunkCarryTheStateToAnotherInstance) {
    TestWrapper* a = start();
    TestWrapper* b = start();
    set(a, kThreshold, 0, -30.0);
    set(a, kThreshold, 3, -12.0);
    set(a, kRatio, 1, 0.75);
    ASSERT_NE(valuesOf(a), valuesOf(b));
    for (bool withHeader : {true, false}) {
        SCOPED_TRACE(withHeader);
        const Bytes chunk = chunkOf(a, true, withHeader);
        if (withHeader) {
            EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 16), Bytes(16, 0));
        }
        EXPECT_TRUE(apply(b, chunk, true, withHeader).empty());
        EXPECT_EQ(valuesOf(b), valuesOf(a));
    }
    set(a, kRatio, 2, 0.9);
    const Bytes bank = chunkOf(a, false, true);
    EXPECT_EQ(std::string(bank.begin() + 16, bank.begin() + 20), "abnk");
    EXPECT_TRUE(apply(b, bank, false, true).empty());
    EXPECT_EQ(valuesOf(b), valuesOf(a));
}

// A chunk from outside is read completely before anything changes; every way it can be damaged
// fails with the location of the core and leaves the instance as it was.
TEST_F(AudioWrapperStateTest, ADamagedChunkFailsAndChangesNothing) {
    TestWrapper* a = start();
    TestWrapper* b = start();
    set(a, kThreshold, 0, -30.0);
    set(a, kRatio, 1, 0.75);
    const Bytes preset = chunkOf(a, true, true);
    const Bytes bank = chunkOf(a, false, true);
    ASSERT_GT(preset.size(), 40u);

    Bytes badCheck = preset;
    badCheck[16 + 8] ^= 0x01;
    Bytes badData = preset;
    badData[preset.size() - 3] ^= 0x40;
    // A stated size beyond the cap, with a header check that matches it.
    const auto stating = [&](uint32_t size) {
        Bytes out(preset.begin(), preset.begin() + 20);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
        const uLong check = adler32(1, out.data() + 20, 4);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(check >> (8 * i)));
        out.insert(out.end(), preset.begin() + 28, preset.end());
        return out;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool isPreset;
    };
    const Case cases[] = {
        {"17 bytes", Bytes(17, 0), true},
        {"truncated", Bytes(preset.begin(), preset.end() - 9), true},
        {"header check", badCheck, true},
        {"damaged payload", badData, true},
        {"a bank as a preset", bank, true},
        {"a preset as a bank", preset, false},
        {"stated size beyond the cap", stating(CAudioWrapper::kMaxChunkPayload + 1), true},
        {"stated size 2^31 - 1", stating(0x7FFFFFFFu), true},
        {"stated size 2^32 - 1", stating(0xFFFFFFFFu), true},
    };
    const Bytes before = chunkOf(b, false, false);
    RecordingBridge thresholdChanges(b->paramCollector(), param(b, kThreshold));
    RecordingBridge ratioChanges(b->paramCollector(), param(b, kRatio));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> entries = apply(b, c.bytes, c.isPreset, true);
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries.back().rfind(kLocation, 0), 0u) << entries.back();
    }
    EXPECT_TRUE(thresholdChanges.lines().empty());
    EXPECT_TRUE(ratioChanges.lines().empty());
    EXPECT_EQ(chunkOf(b, false, false), before);

    // The host header alone (or less) is an empty chunk: accepted, nothing done.
    for (size_t n : {0u, 5u, 16u}) EXPECT_TRUE(apply(b, Bytes(n, 0xAB), true, true).empty()) << n;
    EXPECT_EQ(chunkOf(b, false, false), before);
    // The header bytes are not examined.
    Bytes anyHeader = preset;
    for (int i = 0; i < 16; ++i) anyHeader[size_t(i)] = uint8_t(0xC0 + i);
    EXPECT_TRUE(apply(b, anyHeader, true, true).empty());
    EXPECT_EQ(value(b, kThreshold, 0), value(a, kThreshold, 0));
}

TEST_F(AudioWrapperStateTest, AGlobalParameterFollowsItsItemAcrossInstances) {
    ItemWrites writes(CLocalData::instance(), "integration-time");
    TestWrapper* a = start();
    TestWrapper* b = start();
    const double initial = value(a, kRmsTime);
    // The absent item gives the formatted default.
    EXPECT_EQ(value(b, kRmsTime), initial);
    EXPECT_EQ(readItem(CLocalData::instance(), "integration-time"), "<absent>");
    EXPECT_EQ(writes.count.load(), 0);

    writes.watch(param(a, kRmsTime), &a->paramCollector()->controlLock);
    set(a, kRmsTime, 0, initial * 2.0);
    EXPECT_EQ(value(a, kRmsTime), initial * 2.0);
    EXPECT_NEAR(value(b, kRmsTime), initial * 2.0, initial * 1e-3);
    // One write, by the instance that changed, after leaving the parameter's and the control lock;
    // the other applied it without writing back.
    EXPECT_EQ(writes.count.load(), 1);
    EXPECT_EQ(writes.underLock.load(), 0);
    EXPECT_NE(readItem(CLocalData::instance(), "integration-time"), "<absent>");

    // A third instance starts with the stored text.
    TestWrapper* c = start();
    EXPECT_NEAR(value(c, kRmsTime), initial * 2.0, initial * 1e-3);
    EXPECT_EQ(writes.count.load(), 1);
    writes.watch(nullptr, nullptr);
}

// The linear-phase switch is kept as the settings row reads and writes it: a change stores "1" or
// "0", and the row's "1" turns the switch on in every instance.
TEST_F(AudioWrapperStateTest, TheLinearPhaseSwitchIsStoredAsTheSettingsRowsIntegers) {
    constexpr const char* kLinearPhase = "plugin.modMain.lp-oversampling-enable";
    TestWrapper* a = start();
    TestWrapper* b = start();
    set(a, kLinearPhase, 0, 1.0);
    EXPECT_EQ(readItem(CLocalData::instance(), "lp-oversampling-enable"), "1");
    EXPECT_EQ(value(b, kLinearPhase), 1.0);
    writeItem(CLocalData::instance(), "lp-oversampling-enable", "0");
    EXPECT_EQ(value(a, kLinearPhase), 0.0);
    EXPECT_EQ(value(b, kLinearPhase), 0.0);
    writeItem(CLocalData::instance(), "lp-oversampling-enable", nullptr);
}

// Two instances change different global parameters on two threads at once: each write reaches the
// other instance, and neither thread waits for the other's control lock while holding its own.
TEST_F(AudioWrapperStateTest, GlobalParametersPropagateBetweenThreads) {
    TestWrapper* a = start();
    TestWrapper* b = start();
    const double rms = value(a, kRmsTime);
    const double release = value(b, kReleaseTime);
    constexpr int kRounds = 60;
    std::thread first([&] {
        for (int i = 1; i <= kRounds; ++i) set(a, kRmsTime, 0, rms * (1.0 + i * 0.01));
    });
    std::thread second([&] {
        for (int i = 1; i <= kRounds; ++i) set(b, kReleaseTime, 0, release * (1.0 + i * 0.01));
    });
    first.join();
    second.join();
    const double rmsEnd = rms * (1.0 + kRounds * 0.01);
    const double releaseEnd = release * (1.0 + kRounds * 0.01);
    EXPECT_NEAR(value(a, kRmsTime), rmsEnd, rmsEnd * 1e-3);
    EXPECT_NEAR(value(b, kRmsTime), rmsEnd, rmsEnd * 1e-3);
    EXPECT_NEAR(value(a, kReleaseTime), releaseEnd, releaseEnd * 1e-3);
    EXPECT_NEAR(value(b, kReleaseTime), releaseEnd, releaseEnd * 1e-3);
}

// The host's resume and suspend run the graph on the dispatcher while the host's automation
// changes exported parameters on another thread.
TEST_F(AudioWrapperStateTest, ResumeAndSuspendRunWhileParametersChangeOnAnotherThread) {
    TestWrapper* core = start();
    std::atomic<bool> done{false};
    std::thread automation([&] {
        for (int i = 0; i <= 200; ++i) set(core, kThreshold, 0, -10.0 - i * 0.1);
        done = true;
    });
    int cycles = 0;
    while (!done || cycles < 5) {
        core->resume();
        core->suspend();
        ++cycles;
    }
    automation.join();
    EXPECT_NEAR(value(core, kThreshold, 0), -30.0, 1e-9);
    // Every change reached the host as automation of host index 3, none under the control lock.
    const std::vector<std::string> calls = core->take();
    ASSERT_EQ(calls.size(), 201u);
    EXPECT_EQ(calls.back().rfind("automate 3 ", 0), 0u);
    EXPECT_EQ(core->callsUnderControlLock(), 0);
}

TEST_F(AudioWrapperStateTest, ProgramChangesRefreshTheHostDisplayOnlyAfterPostInit) {
    TestWrapper* early = make();
    early->registry()->selectPreset(1, nullptr);
    EXPECT_TRUE(early->take().empty());

    TestWrapper* core = start();
    core->registry()->selectPreset(1, nullptr);
    EXPECT_EQ(countOf(core->take(), "display"), 1);
}

// Edit gestures of exported elements reach the host once the locks of the interface base are
// left; other elements' gestures reach nothing.
TEST_F(AudioWrapperStateTest, EditGesturesReachTheHostAfterTheControlLock) {
    TestWrapper* early = make();
    early->beginParamEdit(param(early, kThreshold), 1, 0);
    EXPECT_TRUE(early->take().empty());

    TestWrapper* core = start();
    CAudioParam* threshold = param(core, kThreshold);
    core->beginParamEdit(threshold, 1, 0);
    core->endParamEdit(threshold, 6, 0); // group 6 is not exported
    core->endParamEdit(param(core, kRmsTime), 0, 0);
    EXPECT_EQ(core->take(), (std::vector<std::string>{"begin 11"}));

    CAudioControlLock& control = core->paramCollector()->controlLock;
    control.enter();
    core->endParamEdit(threshold, 1, 0);
    EXPECT_TRUE(core->take().empty());
    control.leave();
    EXPECT_EQ(core->take(), (std::vector<std::string>{"end 11"}));

    // From the editor: an undo record's first change begins the gesture, its submission ends it.
    TestInterfaceClient* client = clientOf(core);
    const int32_t listenerId = client->nextId(client->paramIds);
    CParamInterfaceMessage listen("listen-param");
    listen.writeString(CString(kThreshold));
    listen.writeInt(listenerId);
    ASSERT_TRUE(client->send(listen));
    const int32_t undoId = client->nextId(client->undoIds);
    CParamInterfaceMessage create("create-undo-data");
    create.writeInt(undoId);
    create.writeString(CString("Threshold"));
    create.writeFlag(false);
    create.writeInt(0);
    ASSERT_TRUE(client->send(create));
    for (double v : {-20.0, -25.0}) {
        RealChange change(threshold, 1, 0, {v});
        CParamInterfaceMessage m("change-param");
        m.writeInt(listenerId);
        m.writeInt(undoId);
        ASSERT_EQ(takeMessage(change.change.save(m.out())), "");
        ASSERT_TRUE(client->send(m));
    }
    CParamInterfaceMessage submit("submit-undo-data");
    submit.writeInt(undoId);
    submit.writeString(CString(""));
    ASSERT_TRUE(client->send(submit));
    const std::vector<std::string> calls = core->take();
    ASSERT_EQ(calls.size(), 4u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "begin 11");
    EXPECT_EQ(calls[1].rfind("automate 11 ", 0), 0u);
    EXPECT_EQ(calls[2].rfind("automate 11 ", 0), 0u);
    EXPECT_EQ(calls[3], "end 11");
    EXPECT_EQ(core->callsUnderControlLock(), 0);
}

TEST_F(AudioWrapperStateTest, ImportingChannelLabelsIsOneUndoStepAndOnlyWhenTheyDiffer) {
    TestWrapper* core = start();
    CAudioParam* names = param(core, "plugin.modMain.io-params.in-channel-names");
    const auto setLabels = [&](std::vector<const char*> labels) {
        CCriticalSectionLock guard(core->labelLock());
        core->hostChannelLabels().clear();
        for (const char* label : labels) core->hostChannelLabels().add(new CString(label));
    };
    RecordingBridge changes(core->paramCollector(), names);
    const int steps = undoSteps(core);

    setLabels({});
    core->importChannelLabels();
    setLabels({"L", "R"});
    core->importChannelLabels();
    EXPECT_TRUE(changes.lines().empty());
    EXPECT_EQ(undoSteps(core), steps);

    setLabels({"Left", "Right"});
    core->importChannelLabels();
    EXPECT_EQ(utf8(names->getStringValue(0, 0)), "Left");
    EXPECT_EQ(utf8(names->getStringValue(0, 1)), "Right");
    EXPECT_EQ(utf8(names->getStringValue(0, 2)), "IN3");
    EXPECT_EQ(changes.lines().size(), 1u);
    ASSERT_EQ(undoSteps(core), steps + 1);
    COwnedArray<CString> list;
    int32_t position = 0;
    core->interfaceBase()->getUndoHistory(list, position);
    EXPECT_EQ(utf8(*list[list.count() - 1]), "Channel label import");

    // The same labels again: nothing.
    core->importChannelLabels();
    EXPECT_EQ(undoSteps(core), steps + 1);
}

} // namespace
