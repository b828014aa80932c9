#include "MeteringTestSupport.h"

#include "Audio/CAudioVizRecycler.h"
#include "Audio/KOLMA/CKOLMARealDFT.h"
#include "Audio/Processes/CModSpectrum.h"

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace tml::processtest {
namespace {

const char* const kSpectrumKeyNames[] = {"block-size", "overlap", "avgtime",  "type",
                                         "reset",      "sectype", "secenable"};

class SpectrumTest : public AnalysisModuleTest {
protected:
    // A spectrum process "name" with the keys given bound (all seven by default) and the values
    // given defined, fed by a new host of one channel at a rate.
    CModSpectrum* spectrum(const char* name, const std::vector<std::pair<int, double>>& values = {},
                           std::vector<int> keys = {0, 1, 2, 3, 4, 5, 6}, double rate = 48000.0) {
        for (const auto& [key, v] : values) defineParam(name, kSpectrumKeyNames[key], {v});
        std::vector<std::pair<int, const char*>> allocations;
        for (int key : keys) allocations.push_back({key, kSpectrumKeyNames[key]});
        auto* process =
            create<CModSpectrum>(makeKeyedDef("audio:modSpectrum", (std::string(name) + "-def").c_str(),
                                              {{"xfade-length", "0.015"}}, allocations),
                                 name);
        EXPECT_NE(process, nullptr);
        host = make<HostInput>();
        host->addLink(process, 0, 0);
        host->open(1, rate);
        return process;
    }
    CModSpectrumModule* moduleOf(CModSpectrum* process) {
        return static_cast<CModSpectrumModule*>(process->moduleEntries[0]->module);
    }
    void playAll(CModSpectrum* process, const Signal& signal, int32_t n = 512) {
        for (size_t at = 0; at < signal.size(); at += size_t(n))
            play(host, {signal}, at, int32_t(std::min<size_t>(size_t(n), signal.size() - at)), {process});
    }
    // Plays signal (repeats times) in blocks of 512 samples and returns the allocations the
    // process's block steps made (-1 in builds that cannot count them); the host's own steps are
    // not counted.
    int playCounted(CModSpectrum* process, const Signal& signal, int repeats = 1) {
        const std::vector<Signal> signals{signal};
        int allocations = 0;
        for (int k = 0; k < repeats; ++k) {
            for (size_t at = 0; at < signal.size(); at += 512) {
                host->push(signals, at, 512);
                const int during = audiotest::allocationsDuring([&] { process->process(); });
                allocations = during < 0 ? -1 : allocations + during;
            }
        }
        return allocations;
    }

    HostInput* host = nullptr;
};

// Storages without values: N = 2048, hop 1024, T = 0.3 s, "RT Avg", no second accumulator. At
// 48 kHz and 30 fps one frame falls every 21.3 ms and a snapshot at every second frame, stamped with
// the centre of the frame.
TEST_F(SpectrumTest, BuiltInValuesSnapshotEverySecondFrame) {
    CModSpectrum* s = spectrum("plugin.modMain.modOrlanCompressor.modSpectrum");
    playAll(s, Signal(8 * 1024, 0.25));
    const CModSpectrumModule* module = moduleOf(s);
    EXPECT_EQ(module->fftSize, 2048);
    EXPECT_EQ(module->binCount, 1025);
    EXPECT_EQ(module->hop, 1024);
    EXPECT_EQ(module->avgTime, 0.3);
    EXPECT_EQ(module->primaryMode, 0);
    EXPECT_FALSE(module->secondaryEnabled);
    EXPECT_EQ(module->secondaryAcc, kKOLMANoHandle);
    EXPECT_NEAR(module->windowScale, 0.0013811, 5e-8);
    EXPECT_EQ(module->outputCount, 0);
    EXPECT_EQ(s->outputChannelCount, 0);

    const std::vector<SubmittedItem> items = takeItems();
    ASSERT_EQ(items.size(), 4u);
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].slot, "plugin.modMain.modOrlanCompressor.modSpectrum");
        const CAudioVizDataSpectrum* record = items[k].spectrum();
        ASSERT_NE(record, nullptr);
        const double moduleTime = double(2048 * (k + 1)) / 48000.0;
        EXPECT_DOUBLE_EQ(record->time, moduleTime - 2048.0 / (2.0 * 48000.0));
        EXPECT_EQ(record->count(), 1025);
        EXPECT_EQ(record->fftSize, 2048);
        EXPECT_EQ(record->sampleRate, 48000.0);
        EXPECT_EQ(record->mode, 0);
        EXPECT_EQ(record->averagingTime, 0.3);
        EXPECT_EQ(record->channel, 0);
        EXPECT_GT(record->values()[0], 0.0); // the constant's power at 0 Hz
    }
}

// The shipped defaults at 48 kHz: hop 1024 and c = 1 - 0.01^(1024 / 48000) after one second.
TEST_F(SpectrumTest, ShippedDefaultsGiveTheCoefficient) {
    CModSpectrum* s =
        spectrum("shipped", {{0, 5.0}, {1, 0.5}, {2, 1.0}, {3, 0.0}, {4, 0.0}, {5, 3.0}, {6, 0.0}});
    playAll(s, Signal(64, 0.0));
    const CModSpectrumModule* module = moduleOf(s);
    EXPECT_EQ(module->hop, 1024);
    EXPECT_NEAR(module->coefficient, 0.093572, 5e-7);
    EXPECT_EQ(module->secondaryMode, 3);
}

// A sine of amplitude a on a bin centre gives a^2 / 2 in that bin. The second accumulator ("Avg")
// goes to the "-sec" slot with the same time, and its averaging time grows with the accumulation.
TEST_F(SpectrumTest, ABinCentredSineGivesHalfItsSquaredAmplitude) {
    CModSpectrum* s = spectrum("sine", {{3, 1.0}, {5, 2.0}, {6, 1.0}});
    const double a = 0.5;
    Signal sine(6 * 1024);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = a * std::sin(2.0 * M_PI * 64.0 * double(i) / 2048.0);
    playAll(s, sine);
    const std::vector<SubmittedItem> items = takeItems();
    std::vector<const CAudioVizDataSpectrum*> primary, secondary;
    for (const SubmittedItem& item : items)
        (item.slot == "sine-sec" ? secondary : primary).push_back(item.spectrum());
    ASSERT_EQ(primary.size(), 3u);
    ASSERT_EQ(secondary.size(), 3u);
    const CAudioVizDataSpectrum* last = primary.back();
    EXPECT_EQ(last->mode, 1);
    EXPECT_NEAR(last->values()[64], a * a / 2.0, 1e-9);
    // Far from the sine only the first frame's edge (half of it was the ring's zeros) leaked.
    EXPECT_LT(last->values()[300], 1e-4 * a * a / 2.0);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(secondary[k]->time, primary[k]->time);
        EXPECT_EQ(secondary[k]->mode, 2);
        EXPECT_DOUBLE_EQ(secondary[k]->averagingTime, primary[k]->time);
        EXPECT_DOUBLE_EQ(primary[k]->averagingTime, primary[k]->time);
    }
    // The mean includes the first frame, half of which was the ring's zeros.
    EXPECT_LT(secondary.back()->values()[64], a * a / 2.0);
    EXPECT_GT(secondary.back()->values()[64], 0.8 * a * a / 2.0);
}

// Without "viz-fps" the frames are analysed and no snapshot is ever taken.
TEST_F(SpectrumTest, NoVisualisationRateTakesNoSnapshots) {
    env->vizFps = 0.0;
    CModSpectrum* s = spectrum("silent");
    playAll(s, Signal(8 * 1024, 1.0));
    EXPECT_TRUE(takeItems().empty());
    const CModSpectrumModule* module = moduleOf(s);
    EXPECT_GT(context->slotSamples(module->primaryAcc)[0], 0.0);
}

// Whatever the keys say, or when none is bound, the order stays within 6..15, the hop within 1..N
// and the averaging time above 0, so the block loop always advances.
TEST_F(SpectrumTest, SizesAreKeptWithinTheirRanges) {
    struct Case {
        std::vector<int> keys;
        std::vector<std::pair<int, double>> values;
        int32_t fftSize;
        int32_t hop;
        double avgTime;
        size_t samples;
    };
    const Case cases[] = {
        {{}, {}, 2048, 1024, 0.3, 4096},
        // A frame at every sample: a short signal.
        {{0, 1, 2}, {{0, 20.0}, {1, 1.0}, {2, 0.0}}, 32768, 1, 0.001, 16},
        {{0, 1, 2}, {{0, -9.0}, {1, -3.0}, {2, -1.0}}, 64, 64, 0.001, 4096},
        {{0, 1, 2}, {{0, 0.0}, {1, 0.9375}, {2, 10.0}}, 64, 4, 10.0, 4096},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        const std::string name = "sizes" + std::to_string(i++);
        CModSpectrum* s = spectrum(name.c_str(), c.values, c.keys);
        playAll(s, Signal(c.samples, 0.5));
        const CModSpectrumModule* module = moduleOf(s);
        EXPECT_EQ(module->fftSize, c.fftSize);
        EXPECT_EQ(module->hop, c.hop);
        EXPECT_EQ(module->avgTime, c.avgTime);
        EXPECT_TRUE(module->coefficient > 0.0 && module->coefficient <= 1.0);
        takeItems();
    }
}

// Snapshots are copied out of buffers the module holds from one rebuild to the next: the block step
// takes no slot and grows none, and the records still carry the accumulator.
TEST_F(SpectrumTest, SnapshotsCopyFromHeldBuffers) {
    CModSpectrum* s = spectrum("held", {{3, 1.0}});
    playAll(s, Signal(4 * 1024, 0.5));
    ASSERT_EQ(takeItems().size(), 2u);
    const CModSpectrumModule* module = moduleOf(s);
    const KOLMAHandle buffer = module->snapshots[0].buffer;
    ASSERT_NE(buffer, kKOLMANoHandle);
    const void* data = context->slot(kolmaSlotOf(buffer)).data;
    const int inUse = context->slotsInUse();
    std::vector<const void*> blocks;
    for (int k = 0; k < CKOLMAContext::kSlotCount; ++k) blocks.push_back(context->slot(k).data);

    playAll(s, Signal(8 * 1024, 0.5));
    const std::vector<SubmittedItem> items = takeItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(module->snapshots[0].buffer, buffer);
    EXPECT_EQ(context->slotsInUse(), inUse);
    for (int k = 0; k < CKOLMAContext::kSlotCount; ++k)
        ASSERT_EQ(context->slot(k).data, blocks[size_t(k)]) << "slot " << k << " was given a new block";
    EXPECT_EQ(context->slot(kolmaSlotOf(buffer)).data, data);
    const double* accumulator = context->slotSamples(module->primaryAcc);
    for (int k = 0; k < module->binCount; ++k)
        ASSERT_EQ(items.back().spectrum()->values()[k], accumulator[k]);
}

// "overlap" and "avgtime" change hop and coefficient and keep the accumulation; "reset" restarts
// it at the environment's time, as the process's reset does.
TEST_F(SpectrumTest, OnlyRebuildingKeysRestartTheAccumulation) {
    CModSpectrum* s = spectrum("changes", {{0, 5.0}, {1, 0.5}, {2, 1.0}, {3, 2.0}, {4, 0.0}});
    playAll(s, Signal(4 * 1024, 0.5));
    CModSpectrumModule* module = moduleOf(s);
    EXPECT_EQ(module->primaryFrames, 4);
    const KOLMAHandle ring = module->ring;
    const double bin0 = context->slotSamples(module->primaryAcc)[0];
    const double time = 4096.0 / 48000.0;

    changeAtTime(paramOf("changes.overlap"), 0, 0.75, time);
    // The countdown running when the hop changed ends first.
    playAll(s, Signal(1024, 0.5));
    EXPECT_EQ(module->hop, 512);
    EXPECT_EQ(module->ring, ring);
    EXPECT_EQ(module->primaryFrames, 5);
    EXPECT_GT(context->slotSamples(module->primaryAcc)[0], bin0);

    env->streamTime = 3.0;
    changeAtTime(paramOf("changes.reset"), 0, 1.0, time + 1024.0 / 48000.0);
    playAll(s, Signal(64, 0.5));
    EXPECT_EQ(module->primaryFrames, 0);
    EXPECT_EQ(module->accumulationStart, 3.0);
    EXPECT_EQ(context->slotSamples(module->primaryAcc)[0], 0.0);

    env->streamTime = 4.0;
    playAll(s, Signal(512, 0.5));
    EXPECT_EQ(module->primaryFrames, 1);
    const double moduleTime = module->moduleTime;
    s->reset();
    EXPECT_EQ(module->primaryFrames, 0);
    EXPECT_EQ(module->accumulationStart, 4.0);
    EXPECT_EQ(module->moduleTime, moduleTime);
}

// Records go back to the module once the collector has written them: after the first snapshots a
// steady stream of them (each over the pool's largest block) takes no memory on the audio thread,
// and the records the collector writes carry the accumulator.
TEST_F(SpectrumTest, WrittenRecordsComeBackToTheModule) {
    CModSpectrum* s = spectrum("recycled", {{3, 1.0}});
    const Signal signal(4096, 0.5);
    playAll(s, signal);
    takeItems();
    const CModSpectrumModule* module = moduleOf(s);
    ASSERT_NE(module->recycler, nullptr);
    ASSERT_GT(module->binCount * 8, int32_t(CPoolAllocator::kLargestClassSize));
    EXPECT_EQ(module->recycler->recordCount(), CModSpectrumModule::kRecordsPerSlot);

    for (int cycle = 0; cycle < 50; ++cycle) {
        const int allocations = playCounted(s, signal);
        if (allocations >= 0) {
            ASSERT_EQ(allocations, 0) << "cycle " << cycle;
        }
        const std::vector<SubmittedItem> items = takeItems();
        ASSERT_EQ(items.size(), 2u);
        const double* accumulator = context->slotSamples(module->primaryAcc);
        const CAudioVizDataSpectrum* last = items.back().spectrum();
        ASSERT_EQ(last->count(), module->binCount);
        for (int k = 0; k < module->binCount; ++k) ASSERT_EQ(last->values()[k], accumulator[k]);
        EXPECT_EQ(last->mode, 1);
        EXPECT_EQ(last->exportSlot, -1);
    }
    EXPECT_EQ(module->recycler->recordCount(), CModSpectrumModule::kRecordsPerSlot);
}

// Without anyone writing the payload the store runs dry: further snapshots are counted as dropped
// and take no memory, the queue keeps the first ones, and once the payload is written the records
// are back and the snapshots arrive again.
TEST_F(SpectrumTest, AStoreRunDryDropsSnapshotsUntilThePayloadIsWritten) {
    CModSpectrum* s = spectrum("dropped");
    const Signal pair(4096, 0.5);
    playAll(s, pair);
    const CModSpectrumModule* module = moduleOf(s);
    const int32_t records = module->recycler->recordCount();
    EXPECT_EQ(records, CModSpectrumModule::kRecordsPerSlot);
    // Two snapshots per pair: 18 in all.
    const int allocations = playCounted(s, pair, 8);
    if (allocations >= 0) {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_EQ(module->recycler->recordCount(), records);
    EXPECT_EQ(viz->queuedItemCount(viz->getSlot(CString("dropped"))), records);
    EXPECT_EQ(processEnv.counters.droppedVizRecords.load(), 18 - records);
    std::vector<SubmittedItem> items = takeItems();
    ASSERT_EQ(items.size(), size_t(records));
    EXPECT_LT(items.front().item->time, items.back().item->time);

    playAll(s, pair);
    items = takeItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].spectrum()->count(), module->binCount);
    EXPECT_EQ(processEnv.counters.droppedVizRecords.load(), 18 - records);
}

// The payload is written on another thread while the module submits: every snapshot arrives once,
// whole, while the records go back and forth between the threads, or is counted as dropped when
// the writer fell behind by a whole store.
TEST_F(SpectrumTest, RecordsComeBackFromAnotherThread) {
    CModSpectrum* s = spectrum("threads");
    const int32_t binCount = 1025;
    std::atomic<bool> done{false};
    size_t received = 0;
    bool whole = true;
    auto collect = [&] {
        for (const SubmittedItem& item : takeItems()) {
            const CAudioVizDataSpectrum* record = item.spectrum();
            whole = whole && record && record->count() == binCount && record->fftSize == 2048 &&
                    record->values()[0] > 0.0;
            ++received;
        }
    };
    std::thread writer([&] {
        while (!done.load()) collect();
    });
    const int snapshots = 300;
    const Signal pair(4096, 0.5);
    for (int k = 0; k < snapshots / 2; ++k) {
        // The host's block start: the collector queues what it held back while the writer switched
        // the queues.
        viz->update();
        playAll(s, pair);
    }
    done.store(true);
    writer.join();
    viz->update();
    collect();
    EXPECT_GT(received, 0u);
    EXPECT_EQ(received + size_t(processEnv.counters.droppedVizRecords.load()), size_t(snapshots));
    EXPECT_TRUE(whole);
}

} // namespace
} // namespace tml::processtest
