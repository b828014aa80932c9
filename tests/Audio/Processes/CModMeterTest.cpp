#include "MeteringTestSupport.h"

#include "Audio/CAudioVizRecycler.h"
#include "Audio/KOLMA/KOLMAMeterKernels.h"
#include "Audio/Processes/CModMeter.h"

#include <cmath>
#include <limits>
#include <string>

namespace tml::processtest {
namespace {

const char* const kKeyNames[] = {"peak-time", "rms-time", "gain",      "bias-time", "use-bias",
                                 "release",   "peakgain", "rms-time2", "release2",  "use-time2"};

class MeterTest : public AnalysisModuleTest {
protected:
    // A meter process "name" with the keys given bound (all ten by default) and the values given
    // defined; keys without a value keep storages without values.
    CModMeter* meter(const char* name,
                     const std::vector<std::pair<const char*, const char*>>& attributes = {},
                     std::vector<int> keys = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                     const std::vector<std::pair<int, double>>& values = {}) {
        for (const auto& [key, v] : values) defineParam(name, kKeyNames[key], {v});
        std::vector<std::pair<int, const char*>> allocations;
        for (int key : keys) allocations.push_back({key, kKeyNames[key]});
        auto* process = create<CModMeter>(
            makeKeyedDef("audio:modMeter", (std::string(name) + "-def").c_str(), attributes, allocations),
            name);
        EXPECT_NE(process, nullptr);
        return process;
    }
    CModMeterModule* moduleOf(CModMeter* process, int entry = 0) {
        return static_cast<CModMeterModule*>(process->moduleEntries[entry]->module);
    }
    const CKOLMAMeterState* stateOf(CModMeter* process, int entry = 0) {
        return static_cast<const CKOLMAMeterState*>(context->slotData(moduleOf(process, entry)->state));
    }
    // Plays a signal through a host into the processes in blocks of n samples.
    void playAll(HostInput* host, const std::vector<Signal>& signals, int32_t n,
                 const std::vector<CAudioProcessBase*>& run) {
        for (size_t at = 0; at < signals[0].size(); at += size_t(n))
            play(host, signals, at, int32_t(std::min<size_t>(size_t(n), signals[0].size() - at)), run);
    }
};

Signal quarterRateSine(size_t n) {
    Signal s(n);
    for (size_t i = 0; i < n; ++i) s[i] = std::sin(M_PI / 2.0 * double(i));
    return s;
}

// With every key bound to storages without values: 0.15 s integration, no release, a 1 s hold. A
// 0 dBFS sine at a quarter of the rate meters about 0.707 with a peak of exactly 1, one record per
// 1470 samples at 44.1 kHz, each stamped with the end of its block.
TEST_F(MeterTest, BuiltInValuesMeterASineOncePerPeriod) {
    CModMeter* m = meter("plugin.modMain.modMeterOut");
    auto* host = make<HostInput>();
    host->addLink(m, 0, 0);
    host->open(2);
    playAll(host, {quarterRateSine(44100), Signal(44100, 0.0)}, 512, {m});

    ASSERT_EQ(m->moduleEntries.count(), 2);
    const CKOLMAMeterState* state = stateOf(m);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->subBlockLength, 1470);
    EXPECT_EQ(state->ringLength, 30);
    EXPECT_EQ(state->integrationTime, 0.15);
    EXPECT_EQ(state->releaseTime, 0.0);
    EXPECT_EQ(state->releaseCoef, 1.0);
    EXPECT_EQ(moduleOf(m)->period, 1470);
    EXPECT_EQ(m->outputChannelCount, 0);

    const std::vector<SubmittedItem> items = takeItems();
    ASSERT_EQ(items.size(), 60u);
    int perChannel[2] = {};
    for (const SubmittedItem& entry : items) {
        EXPECT_EQ(entry.slot, "plugin.modMain.modMeterOut");
        const CAudioVizDataMeter* record = entry.meter();
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->channel == 0 || record->channel == 1);
        const int k = perChannel[record->channel]++;
        if (k == 0) {
            EXPECT_DOUBLE_EQ(record->time, 1536.0 / 44100.0);
        }
        if (record->channel == 1) {
            EXPECT_EQ(record->value, 0.0);
            EXPECT_EQ(record->peak, 0.0);
            continue;
        }
        EXPECT_EQ(record->peak, 1.0);
        if (k == 29) {
            EXPECT_NEAR(record->value, std::sqrt(0.5), 1e-3);
        }
    }
    EXPECT_EQ(perChannel[0], 30);

    // At 48 kHz: 1600-sample blocks, still 30 of them in the hold.
    CModMeter* m48 = meter("m48");
    auto* host48 = make<HostInput>();
    host48->addLink(m48, 0, 0);
    host48->open(1, 48000.0);
    play(host48, {Signal(64, 0.0)}, 0, 64, {m48});
    EXPECT_EQ(stateOf(m48)->subBlockLength, 1600);
    EXPECT_EQ(stateOf(m48)->ringLength, 30);
    EXPECT_EQ(moduleOf(m48)->period, 1600);
}

// The measuring rate: the definition's "fps" text in place of the environment's, and every rate
// that is no finite number above 0 counted as 30, one above twice the sample rate as 1 sample.
TEST_F(MeterTest, RatesGiveWholePeriodsOfAtLeast32Samples) {
    struct Case {
        const char* fps;
        double envFps;
        double expectedFps;
        int32_t blockLength;
        int32_t period;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {nullptr, 30.0, 30.0, 1470, 1470}, {"2000", 30.0, 2000.0, 22, 32},
        {"25,5", 30.0, 25.5, 1729, 1729},  {"25.5", 30.0, 25.5, 1729, 1729},
        {"2x5", 30.0, 30.0, 1470, 1470},   {"0", 30.0, 30.0, 1470, 1470},
        {"-5", 30.0, 30.0, 1470, 1470},    {"100000", 30.0, 100000.0, 1, 32},
        {nullptr, 0.0, 30.0, 1470, 1470},  {nullptr, nan, 30.0, 1470, 1470},
        {nullptr, -1.0, 30.0, 1470, 1470},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fps ? c.fps : "none") + " / " + std::to_string(c.envFps));
        env->vizFps = c.envFps;
        std::vector<std::pair<const char*, const char*>> attributes;
        if (c.fps) attributes.push_back({"fps", c.fps});
        const std::string name = "meter" + std::to_string(i++);
        CModMeter* m = meter(name.c_str(), attributes);
        auto* host = make<HostInput>();
        host->addLink(m, 0, 0);
        host->open(1);
        playAll(host, {Signal(4096, 0.25)}, 512, {m});
        const CModMeterModule* module = moduleOf(m);
        EXPECT_EQ(module->fps, c.expectedFps);
        EXPECT_EQ(stateOf(m)->subBlockLength, c.blockLength);
        EXPECT_EQ(module->period, c.period);
        EXPECT_EQ(int(takeItems().size()), 4096 / c.period);
    }
}

// Keys the definition does not bind read as their built-in values: the meter still measures, with
// the bound "gain" on both results.
TEST_F(MeterTest, UnboundKeysUseTheBuiltInValues) {
    CModMeter* m = meter("gainOnly", {}, {2}, {{2, 2.0}});
    auto* host = make<HostInput>();
    host->addLink(m, 0, 0);
    host->open(1);
    playAll(host, {Signal(2048, 1.0)}, 512, {m});
    const CModMeterModule* module = moduleOf(m);
    EXPECT_EQ(module->records[0].storage, nullptr);
    EXPECT_EQ(module->gain, 2.0);
    EXPECT_EQ(module->peakGain, 1.0);
    const CKOLMAMeterState* state = stateOf(m);
    EXPECT_EQ(state->ringLength, 30);
    EXPECT_EQ(state->integrationTime, 0.15);
    EXPECT_EQ(state->referenceTime, 1.0);
    EXPECT_EQ(state->isRelative, 0);
    const std::vector<SubmittedItem> items = takeItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].meter()->peak, 2.0);
    EXPECT_GT(items[0].meter()->value, 0.0);
}

// The difference meter reads the ratio of its port 0 and port 1 levels; inverted, its reciprocal.
// Equal inputs read exactly 1.
TEST_F(MeterTest, DifferenceMetersCompareTheSecondPort) {
    struct Case {
        const char* inverted;
        double amplitude;
        double expected;
    };
    int i = 0;
    for (const Case& c : {Case{"false", 0.5, 0.5}, Case{"true", 0.5, 2.0}, Case{"false", 1.0, 1.0}}) {
        SCOPED_TRACE(std::to_string(i));
        const std::string name = "diff" + std::to_string(i++);
        CModMeter* m = meter(name.c_str(), {{"is-diff", "true"}, {"is-inverted", c.inverted}});
        auto* out = make<HostInput>();
        auto* in = make<HostInput>();
        out->addLink(m, 0, 0);
        in->addLink(m, 1, 0);
        out->open(1);
        in->open(1);
        Signal reference = quarterRateSine(44100);
        Signal measured = reference;
        for (double& v : measured) v *= c.amplitude;
        for (size_t at = 0; at < reference.size(); at += 441) {
            in->push({reference}, at, 441);
            play(out, {measured}, at, 441, {m});
        }
        const std::vector<SubmittedItem> items = takeItems();
        ASSERT_EQ(items.size(), 30u);
        for (const SubmittedItem& item : items) {
            if (c.amplitude == 1.0) {
                EXPECT_EQ(item.meter()->value, 1.0);
                EXPECT_EQ(item.meter()->peak, 1.0);
            }
        }
        EXPECT_NEAR(items.back().meter()->value, c.expected, 1e-9);
        EXPECT_EQ(items.back().meter()->peak, items.back().meter()->value);
    }
}

// A change of "gain" scales the next records and keeps the statistics and the period running; a
// change of "release" restarts them at the environment's time, as a reset does.
TEST_F(MeterTest, GainChangesKeepTheStatisticsOthersRestartThem) {
    CModMeter* m = meter("m", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{2, 1.0}, {5, 0.0}});
    auto* host = make<HostInput>();
    host->addLink(m, 0, 0);
    host->open(1);
    const Signal ones(1470 * 4, 1.0);
    playAll(host, {Signal(ones.begin(), ones.begin() + 1470)}, 1470, {m});
    std::vector<SubmittedItem> items = takeItems();
    ASSERT_EQ(items.size(), 1u);
    const double level = items[0].meter()->value;
    EXPECT_EQ(items[0].meter()->time, 1470.0 / 44100.0);

    change(paramOf("m.gain"), 0, 3.0, 1470);
    play(host, {ones}, 0, 1470, {m});
    items = takeItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_GT(items[0].meter()->value, 3.0 * level); // still rising towards 3
    EXPECT_EQ(items[0].meter()->peak, 3.0);
    EXPECT_DOUBLE_EQ(items[0].meter()->time, 2940.0 / 44100.0);

    env->streamTime = 10.0;
    change(paramOf("m.release"), 0, 0.5, 2940);
    play(host, {ones}, 0, 1470, {m});
    items = takeItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_DOUBLE_EQ(items[0].meter()->time, 10.0 + 1470.0 / 44100.0);
    EXPECT_NEAR(items[0].meter()->value, 3.0 * level, 1e-12); // from 0 again

    m->reset();
    EXPECT_TRUE(moduleOf(m)->results.isEmpty());
    play(host, {ones}, 0, 1470, {m});
    items = takeItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_DOUBLE_EQ(items[0].meter()->time, 10.0 + 1470.0 / 44100.0);
    EXPECT_NEAR(items[0].meter()->value, 3.0 * level, 1e-12);
}

// With smooth updates a change replaces the module. A meter has no outputs to fade, yet the fade
// is counted down and its end retires the old module, which measured until then.
TEST_F(MeterTest, ReplacementsWithoutOutputsEndAfterTheFade) {
    CModMeter* m = meter("smooth", {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}},
                         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{5, 0.0}});
    auto* host = make<HostInput>();
    host->addLink(m, 0, 0);
    host->open(1);
    const Signal ones(512, 1.0);
    play(host, {ones}, 0, 512, {m});
    CModMeterModule* first = moduleOf(m);
    change(paramOf("smooth.release"), 0, 0.5, 512);
    play(host, {ones}, 0, 512, {m});
    ASSERT_EQ(m->fadingEntries.count(), 1);
    const CAudioModuleEntry* entry = m->moduleEntries[0];
    EXPECT_EQ(entry->prevModule, first);
    EXPECT_EQ(entry->fadeSamplesLeft, 662 - 512);
    EXPECT_EQ(m->moduleList.count(), 2);
    EXPECT_EQ(first->toNextResult, 1470 - 1024); // the old module kept measuring
    EXPECT_EQ(moduleOf(m)->toNextResult, 1470 - 512);

    play(host, {ones}, 0, 512, {m});
    EXPECT_TRUE(m->fadingEntries.isEmpty());
    EXPECT_EQ(entry->fadeSamplesLeft, 0);
    EXPECT_EQ(m->moduleList.count(), 1);
    EXPECT_EQ(m->spareModules.count(), 1);
    EXPECT_EQ(stateOf(m)->releaseTime, 0.5);
}

// The records come from the module's store of a second of periods (30 at 44.1 kHz and 30 fps):
// written between blocks, a period takes no memory; unwritten, the store runs dry and the periods
// beyond it are counted as dropped until the payload gives the records back.
TEST_F(MeterTest, RecordsComeFromAStoreOfASecondOfPeriods) {
    CModMeter* m = meter("stored");
    auto* host = make<HostInput>();
    host->addLink(m, 0, 0);
    host->open(1);
    const Signal block(1470, 0.5);
    play(host, {block}, 0, 1470, {m});
    ASSERT_EQ(takeItems().size(), 1u);
    const CModMeterModule* module = moduleOf(m);
    ASSERT_NE(module->recycler, nullptr);
    EXPECT_EQ(module->recycler->recordCount(), 30);

    for (int k = 0; k < 40; ++k) {
        host->push({block}, 0, 1470);
        const int allocations = audiotest::allocationsDuring([&] { m->process(); });
        if (allocations >= 0) {
            ASSERT_EQ(allocations, 0) << k;
        }
        ASSERT_EQ(takeItems().size(), 1u) << k;
    }
    for (int k = 0; k < 45; ++k) play(host, {block}, 0, 1470, {m});
    EXPECT_EQ(processEnv.counters.droppedVizRecords.load(), 15);
    EXPECT_EQ(takeItems().size(), 30u);
    play(host, {block}, 0, 1470, {m});
    EXPECT_EQ(takeItems().size(), 1u);
    EXPECT_EQ(module->recycler->recordCount(), 30);
}

} // namespace
} // namespace tml::processtest
