// The shipped description's process graph at work, with this test in the plug-in core's place: the
// instance "plugin" made from the embedded description, its main process "plugin.modMain" and
// output process "plugin.modOutput" created from "audio.modMain" and "audio.modOutput", eight host
// channels on the main process's port 0, the output process's blocks read as the host's output.
#include "ParamTestSupport.h"
#include "Processes/ModuleTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CKOLMAContextObject.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CCoreClassTags.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CPoolAllocator.h"
#include "Core/CResourceMap.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Platform/RealFFT.h"
#include "UI/CUIClassTags.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tml;
using namespace tml::audiotest;
using namespace tml::processtest;

namespace {

constexpr int kChannels = 8;
const std::string kCompressorPath = "plugin.modMain.modOrlanCompressor.";

double toDB(double factor) {
    return 20.0 * std::log10(factor);
}
// The chunks that the framework's pool has taken from the heap, over all size classes.
int poolChunks() {
    int chunks = 0;
    for (int c = 0; c < CPoolAllocator::kClassCount; ++c) chunks += CPoolAllocator::classInfo(c).chunkCount;
    return chunks;
}
double rms(const Signal& s, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += s[i] * s[i];
    return std::sqrt(sum / double(to - from));
}

class SharedDataGraphTest : public objecttest::TreeTestBase {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(realFFT::planAll()); }
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        setUpTrees({CCoreClassTags::rows(), CAudioClassTags::rows(), CParamInterfaceClassTags::rows(),
                    CUIClassTags::rows()});
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("SharedData.xml"), true)), "");
    }
    void TearDown() override {
        stop();
        objecttest::TreeTestBase::TearDown();
    }

    // The plug-in core's start: the instance, the main and output processes at a sample rate, eight
    // host channels, each its own internal channel and output, and the parameter values given.
    void start(double rate, const std::vector<std::pair<std::string, double>>& settings = {}) {
        CObject* plugin = nullptr;
        ASSERT_EQ(takeMessage(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr,
                                                nullptr)),
                  "");
        auto* kernels = dynamic_cast<CKOLMAContextObject*>(root->findObject(CString("plugin.kolma-context")));
        env = dynamic_cast<CAudioEnv*>(root->findObject(CString("plugin.audio-env")));
        collector = dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector")));
        viz = dynamic_cast<CAudioVizCollector*>(root->findObject(CString("plugin.viz-collector")));
        ASSERT_TRUE(kernels && env && collector && viz);
        context = kernels->context();
        env->sampleRate = rate;
        env->isActive = true;
        processEnv.audioEnv = env;
        processEnv.kernelContext = context;
        processEnv.collector = collector;
        processEnv.vizCollector = viz;
        collector->start();

        auto* mainDef = dynamic_cast<CAudioProcessDefBase*>(shared->findObject(CString("audio.modMain")));
        auto* outputDef = dynamic_cast<CAudioProcessDefBase*>(shared->findObject(CString("audio.modOutput")));
        ASSERT_TRUE(mainDef && outputDef);
        ASSERT_EQ(takeMessage(
                      mainDef->createProcess(&main, &mainName, &processEnv, 0.0, 0, 0, false, false, false)),
                  "");
        CAudioProcessBase* made = nullptr;
        ASSERT_EQ(takeMessage(outputDef->createProcess(&made, &outputName, &processEnv, 0.0, 0, 0, false,
                                                       false, false)),
                  "");
        output = dynamic_cast<CModOutput*>(made);
        ASSERT_NE(output, nullptr);
        host = std::make_unique<HostInput>();
        host->context = context;
        host->environment = &processEnv;
        host->addLink(main, 0, 0);
        main->addLink(output, 0, 0);
        host->open(kChannels, rate);
        this->rate = rate;
        // The settings arrive before the first block, as the core's and the host's do; the global
        // parameters are there once the main process has registered them.
        for (int c = 0; c < kChannels; ++c) {
            set("plugin.modMain.io-params.in-routing", 0, c + 1, c);
            set("plugin.modMain.io-params.out-routing", 0, c + 1, c);
        }
        for (const auto& [name, value] : settings) set(name, 0, value);
    }
    void stop() {
        if (host) host->disconnect();
        if (main) main->disconnect();
        if (output) output->disconnect();
        host.reset();
        delete output;
        delete main;
        output = nullptr;
        main = nullptr;
        if (context) {
            EXPECT_EQ(context->slotsInUse(), pooledTransformSlots(context))
                << "slots left held after the graph has gone";
        }
        context = nullptr;
        CObject::destroyTree(root);
        root = new CObject();
        root->initAsRoot();
        played = 0;
        audioThreadAllocations = 0;
        betweenBlocks = nullptr;
        out.assign(kChannels, Signal());
    }

    // A change of a parameter's element in a group, due at the current position.
    void set(const std::string& name, int32_t group, double value, int32_t element = 0) {
        CAudioParam* param = collector->getParam(CString(name.c_str()));
        ASSERT_TRUE(param->info.valid) << name << " has no definition";
        RealChange record(param, group, element, {value}, true);
        collector->queueTimedChange(param, record.change, false, 0.0);
        collector->processChanges(double(played) / rate);
    }
    double value(const std::string& name, int32_t group = 0) {
        CAudioParam* param = collector->getParam(CString(name.c_str()));
        return rowOf(param->values, std::min(group, param->values.groupCount() - 1))[0];
    }

    // The host's run: the signal of every channel in blocks of 512 samples through the graph, and
    // the output process's blocks read into out.
    void play(const std::vector<Signal>& in) {
        for (size_t at = 0; at < in[0].size();) {
            const int32_t n = int32_t(std::min<size_t>(512, in[0].size() - at));
            host->push(in, at, n);
            const int made = allocationsDuring([&] {
                collector->processChanges(double(played) / rate);
                viz->update();
                main->process();
                readOutput();
            });
            if (made > 0) audioThreadAllocations += made;
            at += size_t(n);
            played += n;
            if (betweenBlocks) betweenBlocks();
        }
    }
    void readOutput() {
        while (output->beginBlock()) {
            const CAudioProcessPort* port = output->findPort(0);
            for (int k = 0; port && k < port->channelCount; ++k) {
                const int channel = port->channels[k].channel();
                const double* samples = context->slotSamples(port->channelBlocks[k]->handle);
                for (int32_t i = 0; i < output->blockSamples; ++i) out[channel].push_back(samples[i]);
            }
            output->time += output->blockSamples * output->samplePeriod;
            if (output->endBlock()) break;
        }
    }
    std::vector<Signal> everyChannel(const Signal& s) const { return std::vector<Signal>(kChannels, s); }
    Signal sineOf(double amplitude, double frequency, double seconds) const {
        Signal s = sine(frequency, rate, size_t(seconds * rate));
        for (double& x : s) x *= amplitude;
        return s;
    }

    CKOLMAContext* context = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* viz = nullptr;
    CAudioProcessEnv processEnv;
    CString mainName{"plugin.modMain"};
    CString outputName{"plugin.modOutput"};
    CAudioProcessBase* main = nullptr;
    CModOutput* output = nullptr;
    std::unique_ptr<HostInput> host;
    double rate = 44100.0;
    int64_t played = 0;
    // What the blocks of the audio thread allocated (in builds that count allocations).
    int audioThreadAllocations = 0;
    // Runs after every host block, as the editor's side would.
    std::function<void()> betweenBlocks;
    std::vector<Signal> out = std::vector<Signal>(kChannels);
};

// The key signal's RMS detector sees a sine of amplitude A at the level of A / sqrt(2); a sine at a
// quarter of the sample rate keeps its mean square nearly flat behind the detector's smoothing.
TEST_F(SharedDataGraphTest, AtTheDefaultsALoudSineGetsTheStaticCurvesGainReduction) {
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        start(rate);
        const double level = -15.0 + 20.0;
        const Signal in = sineOf(std::sqrt(2.0) * std::pow(10.0, level / 20.0), rate / 4.0, 2.0);
        play(everyChannel(in));
        const double curve = (1.0 / 1.75 - 1.0) * 20.0; // above the knee
        const double makeUp = toDB(value(kCompressorPath + "resgain"));
        const size_t end = in.size();
        for (int c = 0; c < kChannels; ++c) {
            ASSERT_EQ(out[c].size(), end) << c;
            const double gain =
                toDB(rms(out[c], end - size_t(0.25 * rate), end) / rms(in, end - size_t(0.25 * rate), end));
            EXPECT_NEAR(gain - makeUp, curve, 0.5) << "channel " << c;
        }
        stop();
    }
}

// Without linear-phase oversampling the graph at 1x adds no latency; with it the latency uniformer
// holds every factor at 502 samples.
TEST_F(SharedDataGraphTest, BypassGivesTheDrySignalDelayedByTheReportedLatency) {
    struct Case {
        double oversampling;
        double linearPhase;
        int32_t latency;
        // The anti-denormal noise (1e-11) is in the dry signal too; the resamplers' filters pass the
        // signal almost unchanged.
        double tolerance;
    };
    const Case cases[] = {{1.0, 0.0, 0, 2e-11}, {1.0, 1.0, 502, 2e-11}, {4.0, 1.0, 502, 2e-3}};
    for (double rate : {44100.0, 48000.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(rate) + " oversampling " + std::to_string(c.oversampling) +
                         " linear phase " + std::to_string(c.linearPhase));
            start(rate, {{"plugin.modMain.bypass-enable", 1.0},
                         {"plugin.modMain.oversampling", c.oversampling},
                         {"plugin.modMain.lp-oversampling-enable", c.linearPhase}});
            // Well inside the pass band of the oversampling filters.
            Signal in = sineOf(0.5, 997.0, 0.5);
            const Signal other = sineOf(0.25, 3001.0, 0.5);
            for (size_t i = 0; i < in.size(); ++i) in[i] += other[i];
            play(everyChannel(in));
            const int32_t latency = env->latency.load();
            EXPECT_EQ(latency, c.latency);
            for (int k = 0; k < kChannels; ++k) {
                ASSERT_EQ(out[k].size(), in.size());
                double worst = 0.0;
                for (size_t i = size_t(latency) + 4096; i < in.size(); ++i)
                    worst = std::max(worst, std::fabs(out[k][i] - in[i - size_t(latency)]));
                EXPECT_LT(worst, c.tolerance) << "channel " << k;
            }
            stop();
        }
    }
}

TEST_F(SharedDataGraphTest, VintageCompressesAndStaysInPhaseAtSmallSignal) {
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        start(rate, {{kCompressorPath + "vintcomp", 1.0}});
        // Quiet: far below the threshold, the output follows the input's sign.
        const Signal quiet = sineOf(0.001, 441.0, 1.0);
        play(everyChannel(quiet));
        const size_t from = quiet.size() / 2;
        double correlation = 0.0, energy = 0.0;
        for (size_t i = from; i < quiet.size(); ++i) {
            correlation += out[0][i] * quiet[i];
            energy += out[0][i] * out[0][i];
        }
        EXPECT_GT(correlation, 0.9 * std::sqrt(energy * [&] {
                                   double e = 0.0;
                                   for (size_t i = from; i < quiet.size(); ++i) e += quiet[i] * quiet[i];
                                   return e;
                               }()));
        const double quietGain = toDB(rms(out[0], from, quiet.size()) / rms(quiet, from, quiet.size()));
        // Loud: 20 dB above the threshold, the gain drops.
        const Signal loud = sineOf(std::sqrt(2.0) * std::pow(10.0, 5.0 / 20.0), 441.0, 2.0);
        out.assign(kChannels, Signal());
        play(everyChannel(loud));
        const size_t tail = loud.size() - size_t(0.25 * rate);
        const double loudGain = toDB(rms(out[0], tail, loud.size()) / rms(loud, tail, loud.size()));
        EXPECT_LT(loudGain, quietGain - 4.0);
        stop();
    }
}

TEST_F(SharedDataGraphTest, LinearPhaseOversamplingReportsAndMeasuresTheUniformLatency) {
    for (double rate : {44100.0, 48000.0}) {
        for (double oversampling : {2.0, 3.0, 4.0}) {
            SCOPED_TRACE(std::to_string(rate) + " oversampling " + std::to_string(oversampling));
            start(rate, {{"plugin.modMain.oversampling", oversampling},
                         {"plugin.modMain.lp-oversampling-enable", 1.0}});
            // A small impulse: the compressor stays below its threshold.
            Signal in(size_t(rate / 2), 0.0);
            in[1000] = 0.01;
            play(everyChannel(in));
            EXPECT_EQ(env->latency.load(), 502);
            size_t peak = 0;
            for (size_t i = 0; i < out[0].size(); ++i)
                if (std::fabs(out[0][i]) > std::fabs(out[0][peak])) peak = i;
            EXPECT_EQ(int64_t(peak) - 1000, 502);
            stop();
        }
    }
}

// The meters and the spectrum submit a pool record per visualisation frame while watched; the
// editor's exchange takes them between host blocks. Unwatched they are out of the graph.
TEST_F(SharedDataGraphTest, TheMetersAndTheSpectrumRunWhileWatchedWithoutAllocating) {
    start(44100.0);
    const std::vector<Signal> in = everyChannel(sineOf(0.5, 1000.0, 0.5));
    const char* const names[] = {"plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff",
                                 "plugin.modMain.modOrlanCompressor.modMeterIn",
                                 "plugin.modMain.modOrlanCompressor.modGRMeter",
                                 "plugin.modMain.modOrlanCompressor.modSpectrum"};
    std::vector<CAudioVizSlot*> slots;
    for (const char* name : names) slots.push_back(viz->getSlot(CString(name)));
    std::vector<int> items(slots.size(), 0);
    betweenBlocks = [&] {
        for (size_t k = 0; k < slots.size(); ++k) items[k] += viz->queuedItemCount(slots[k]);
        CMemoryWriteBuffer payload;
        EXPECT_EQ(takeMessage(viz->writeVizData(payload)), "");
    };
    auto reserve = [&] {
        for (Signal& channel : out) channel.reserve(channel.size() + in[0].size());
    };

    play(in);
    reserve();
    audioThreadAllocations = 0;
    play(in);
    EXPECT_EQ(audioThreadAllocations, 0);
    for (size_t k = 0; k < slots.size(); ++k) EXPECT_EQ(items[k], 0) << names[k];

    for (CAudioVizSlot* slot : slots) viz->listenSlot(slot);
    play(in);
    reserve();
    // The pool recycles the records: it takes no new memory once the graph runs.
    const int chunks = poolChunks();
    play(in);
    EXPECT_EQ(poolChunks(), chunks);
    for (size_t k = 0; k < slots.size(); ++k) EXPECT_GT(items[k], 0) << names[k];
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(out[c].size(), 4 * in[0].size());
}

} // namespace
