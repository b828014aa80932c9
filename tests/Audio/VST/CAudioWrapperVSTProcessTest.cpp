// The VST effect's audio path: the sample type of each processing entry, the outputs before the
// first resume, the buffers of a speaker arrangement, null buffers, latency notices, a missing
// buffer slot, the host-call lock between threads, allocations in the steady state, the meters and
// the spectrum as the editor watches them, and NaN and infinite input samples under every
// oversampling setting.
#include "VstTestHost.h"

#include "HeapCallCount.h"
#include "VstVizClient.h"

#include "Audio/AudioTestSupport.h"
#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/KOLMA/CKOLMAContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unistd.h>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr int kChannels = 8;
// The visualisation slots of the shipped description: the output meters, the key signal's meter,
// the gain-reduction meter and the key signal's spectrum.
const char* const kMeterOut = "plugin.modMain.modMeterOut";
const char* const kSpectrum = "plugin.modMain.modOrlanCompressor.modSpectrum";
const char* const kVizSlots[] = {kMeterOut, "plugin.modMain.modMeterIODiff",
                                 "plugin.modMain.modOrlanCompressor.modMeterIn",
                                 "plugin.modMain.modOrlanCompressor.modGRMeter", kSpectrum};
// Samples after each channel's block that processing must leave alone.
constexpr int kGuard = 64;

// Host buffers of one sample type: kChannels channels of n samples, each followed by a guard.
template <typename Sample> struct HostBuffers {
    HostBuffers(int32_t n, Sample fill) : n(n) {
        for (int c = 0; c < kChannels; ++c) {
            data.emplace_back(size_t(n + kGuard), fill);
            pointers.push_back(data.back().data());
        }
    }
    Sample** channels() { return pointers.data(); }
    // No sample of the block kept the fill: every channel was written.
    bool allWritten(Sample fill) const {
        for (const auto& channel : data)
            for (int i = 0; i < n; ++i)
                if (channel[size_t(i)] == fill) return false;
        return true;
    }
    bool guardsIntact(Sample fill) const {
        for (const auto& channel : data)
            for (int i = n; i < n + kGuard; ++i)
                if (!(channel[size_t(i)] == fill)) return false;
        return true;
    }
    int32_t n;
    std::vector<std::vector<Sample>> data;
    std::vector<Sample*> pointers;
};

// A decaying tone per channel, different on every channel.
template <typename Sample> void fillSignal(HostBuffers<Sample>& buffers, int64_t start) {
    for (int c = 0; c < kChannels; ++c)
        for (int32_t i = 0; i < buffers.n; ++i)
            buffers.data[size_t(c)][size_t(i)] =
                Sample(0.5 * std::sin(0.01 * double(c + 1) * double(start + i)) *
                       std::exp(-double(start + i) / 20000.0));
}

// A host's array of the first n channel pointers of buffers, placed so that it ends where a page
// that cannot be read begins: an effect that reads a pointer beyond the n stops there.
template <typename Sample> class GuardedPointers {
public:
    GuardedPointers(HostBuffers<Sample>& buffers, int n) {
        m_pageSize = size_t(::sysconf(_SC_PAGESIZE));
        void* pages =
            ::mmap(nullptr, 2 * m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(pages, MAP_FAILED);
        m_pages = static_cast<char*>(pages);
        EXPECT_EQ(::mprotect(m_pages + m_pageSize, m_pageSize, PROT_NONE), 0);
        m_pointers = reinterpret_cast<Sample**>(m_pages + m_pageSize) - n;
        for (int c = 0; c < n; ++c) m_pointers[c] = buffers.pointers[size_t(c)];
    }
    ~GuardedPointers() { ::munmap(m_pages, 2 * m_pageSize); }
    GuardedPointers(const GuardedPointers&) = delete;
    GuardedPointers& operator=(const GuardedPointers&) = delete;
    Sample** get() { return m_pointers; }

private:
    size_t m_pageSize = 0;
    char* m_pages = nullptr;
    Sample** m_pointers = nullptr;
};

class VstProcessTest : public VstTest {
protected:
    // Runs n samples of the signal from start through the double entry and returns the output.
    HostBuffers<double> runDouble(AEffect* effect, int64_t start, int32_t n) {
        HostBuffers<double> in(n, 0.0);
        HostBuffers<double> out(n, -7.0);
        fillSignal(in, start);
        effect->processDoubleReplacing(effect, in.channels(), out.channels(), n);
        EXPECT_TRUE(out.allWritten(-7.0));
        EXPECT_TRUE(out.guardsIntact(-7.0));
        return out;
    }
    HostBuffers<float> runFloat(AEffect* effect, int64_t start, int32_t n) {
        HostBuffers<float> in(n, 0.0f);
        HostBuffers<float> out(n, -7.0f);
        fillSignal(in, start);
        effect->processReplacing(effect, in.channels(), out.channels(), n);
        EXPECT_TRUE(out.allWritten(-7.0f));
        EXPECT_TRUE(out.guardsIntact(-7.0f));
        return out;
    }
    static CAudioEnv* env(AEffect* effect) { return object(effect)->audioEnv(); }
};

double peakOf(const std::vector<double>& channel, int32_t n) {
    double peak = 0.0;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(channel[size_t(i)]));
    return peak;
}

} // namespace

TEST_F(VstProcessTest, EachEntryUsesItsOwnSampleType) {
    // The host announced 64-bit processing, then calls the single-precision entry: its buffers are
    // floats and are read and written as floats (with the guards after them intact).
    AEffect* single = makeRunning(44100.0, 512, kVstProcessPrecision64);
    AEffect* twin = makeRunning(44100.0, 512, kVstProcessPrecision32);
    ASSERT_TRUE(single && twin);
    for (int64_t at = 0; at < 4096; at += 512) {
        HostBuffers<float> f = runFloat(single, at, 512);
        // And the double entry after announcing 32-bit processing reads and writes doubles.
        HostBuffers<double> d = runDouble(twin, at, 512);
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR(double(f.data[size_t(c)][size_t(i)]), d.data[size_t(c)][size_t(i)], 1e-5)
                    << "channel " << c << " sample " << at + i;
        if (at == 2048) {
            const double peak = peakOf(d.data[0], 512);
            EXPECT_GT(peak, 1e-3) << "the signal passes";
            EXPECT_LT(peak, 1.0) << "the output is written";
        }
    }
}

TEST_F(VstProcessTest, HostBlockSizesGiveTheSameOutput) {
    // A parameter change at the start cross-fades the compressor's modules over 15 ms; the fade
    // must end at the same sample whatever blocks the host cuts the signal into, also one sample
    // at a time (the process time then sums many short periods). The anti-denormal noise is off,
    // as it differs between instances.
    constexpr int32_t kLength = 2048;
    auto run = [&](int32_t blockSize) {
        AEffect* effect = makeRunning(44100.0, blockSize, kVstProcessPrecision64);
        EXPECT_NE(effect, nullptr);
        std::vector<std::vector<double>> out(kChannels);
        if (!effect) return out;
        CAudioParam* denorm =
            object(effect)->paramCollector()->getParam(CString("plugin.modMain.denorm-enable"));
        object(effect)->setHostParam(denorm, 0.0, false, 0.0);
        effect->setParameter(effect, 0, 0.3f);
        for (int32_t at = 0; at < kLength; at += blockSize) {
            const int32_t n = std::min(blockSize, kLength - at);
            HostBuffers<double> block = runDouble(effect, at, n);
            for (int c = 0; c < kChannels; ++c)
                out[size_t(c)].insert(out[size_t(c)].end(), block.data[size_t(c)].begin(),
                                      block.data[size_t(c)].begin() + n);
        }
        return out;
    };
    const auto reference = run(kLength);
    for (int32_t blockSize : {1, 7, 512, 513}) {
        const auto out = run(blockSize);
        for (int c = 0; c < kChannels; ++c)
            for (int32_t i = 0; i < kLength; ++i)
                ASSERT_EQ(out[size_t(c)][size_t(i)], reference[size_t(c)][size_t(i)])
                    << "block size " << blockSize << ", channel " << c << ", sample " << i;
    }
}

TEST_F(VstProcessTest, OutputsAreSilentBeforeTheFirstResumeAndAfterSuspend) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    HostBuffers<double> in(300, 0.5);
    HostBuffers<double> out(300, 9.0);
    effect->processDoubleReplacing(effect, in.channels(), out.channels(), 300);
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(peakOf(out.data[size_t(c)], 300), 0.0);
    EXPECT_TRUE(out.guardsIntact(9.0));
    EXPECT_EQ(object(effect)->audioCounters().inactiveBlocks.load(), 1);

    dispatch(effect, effMainsChanged, 0, 1);
    dispatch(effect, effMainsChanged, 0, 0);
    HostBuffers<float> floats(100, 9.0f);
    effect->processReplacing(effect, floats.channels(), floats.channels(), 100);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < 100; ++i) EXPECT_EQ(floats.data[size_t(c)][size_t(i)], 0.0f);
    EXPECT_EQ(object(effect)->audioCounters().inactiveBlocks.load(), 2);
}

TEST_F(VstProcessTest, AnArrangementSetsTheBuffersTheHostPasses) {
    // After an accepted arrangement the record declares its channels and the host is told; the
    // host then passes exactly that many buffers (arrays that end where an unreadable page
    // begins), and every one of them is written, in both precisions. The arrangement comes while
    // the effect runs the eight declared channels; the graph takes it at the next resume.
    struct Case {
        int32_t inputs;
        int32_t outputs;
    };
    for (const Case& c : {Case{2, 2}, Case{1, 2}, Case{1, 1}, Case{4, 4}}) {
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out");
        AEffect* effect = makeRunning();
        ASSERT_NE(effect, nullptr);
        VstSpeakerArrangement in{};
        VstSpeakerArrangement out{};
        in.numChannels = c.inputs;
        out.numChannels = c.outputs;
        host().calls.clear();
        ASSERT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
        EXPECT_EQ(effect->numInputs, c.inputs);
        EXPECT_EQ(effect->numOutputs, c.outputs);
        EXPECT_EQ(host().countOf(audioMasterIOChanged), 1);
        // The same arrangement again changes nothing the host must hear of.
        ASSERT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
        EXPECT_EQ(host().countOf(audioMasterIOChanged), 1);

        // Runs blocks through the host's arrays; true when every passed output was written.
        auto run = [&](auto fill, int64_t at, int32_t n, double* peak) {
            using Sample = decltype(fill);
            HostBuffers<Sample> input(n, Sample(0));
            HostBuffers<Sample> output(n, fill);
            fillSignal(input, at);
            GuardedPointers<Sample> inputs(input, c.inputs);
            GuardedPointers<Sample> outputs(output, c.outputs);
            if constexpr (std::is_same_v<Sample, double>)
                effect->processDoubleReplacing(effect, inputs.get(), outputs.get(), n);
            else
                effect->processReplacing(effect, inputs.get(), outputs.get(), n);
            bool written = true;
            for (int ch = 0; ch < kChannels; ++ch) {
                for (int i = 0; i < n; ++i) {
                    const Sample v = output.data[size_t(ch)][size_t(i)];
                    if ((ch < c.outputs) == (v == fill)) written = false;
                    if (peak && ch < c.outputs) *peak = std::max(*peak, std::fabs(double(v)));
                }
            }
            return written;
        };
        EXPECT_TRUE(run(-7.0, 0, 1000, nullptr)) << "before the resume";

        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effMainsChanged, 0, 1);
        double peak = 0.0;
        for (int64_t at = 1000; at < 5000; at += 1000) EXPECT_TRUE(run(-7.0, at, 1000, &peak)) << at;
        EXPECT_GT(peak, 1e-3) << "the signal passes";
        EXPECT_LT(peak, 1.0);

        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision32);
        dispatch(effect, effMainsChanged, 0, 1);
        EXPECT_TRUE(run(-7.0f, 5000, 700, nullptr)) << "single precision";
        close(effect);
    }
}

TEST_F(VstProcessTest, NullBuffersOfTheHost) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    // No channel arrays at all, or null channels: silence in, nothing written there.
    effect->processDoubleReplacing(effect, nullptr, nullptr, 700);
    HostBuffers<double> out(700, 3.0);
    HostBuffers<double> silent(700, 0.0);
    out.pointers[1] = nullptr;
    silent.pointers[0] = nullptr;
    effect->processDoubleReplacing(effect, silent.channels(), out.channels(), 700);
    effect->processDoubleReplacing(effect, nullptr, out.channels(), 700);
    // Silence in (the anti-denormal noise aside), the null output channel untouched.
    EXPECT_LT(peakOf(out.data[0], 700), 1e-6);
    EXPECT_EQ(out.data[1][0], 3.0);
    EXPECT_TRUE(out.guardsIntact(3.0));
    effect->processDoubleReplacing(effect, silent.channels(), out.channels(), 0);
    effect->processDoubleReplacing(effect, silent.channels(), out.channels(), -5);
    // The description follows neither the host's tempo nor its transport: no time information is
    // asked for; the process level is asked at every block.
    EXPECT_EQ(host().countOf(audioMasterGetTime), 0);
    EXPECT_GE(host().countOf(audioMasterGetCurrentProcessLevel), 5);
}

TEST_F(VstProcessTest, LatencyReachesTheHostBeforeItsNotice) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->initialDelay, 0);
    CAudioParam* linearPhase = linearPhaseParam(effect);
    ASSERT_NE(linearPhase, nullptr);
    int64_t at = 0;
    // Runs some blocks after a change and checks the notices: exactly one when the latency changed,
    // with the new delay already in the record when the host reads it; the next resume reports the
    // delay again without a notice.
    auto expectNotices = [&](const char* change, int32_t expected) {
        SCOPED_TRACE(change);
        const int32_t before = env(effect)->latency.load();
        for (int i = 0; i < 8; ++i, at += 512) runDouble(effect, at, 512);
        const int32_t after = env(effect)->latency.load();
        if (expected >= 0) {
            EXPECT_EQ(after, expected);
        }
        const std::vector<HostCall> notices = host().callsOf(audioMasterIOChanged);
        ASSERT_EQ(notices.size(), after == before ? 0u : 1u);
        if (!notices.empty()) {
            EXPECT_EQ(notices[0].initialDelay, after);
        }
        EXPECT_EQ(effect->initialDelay, after);
        host().calls.clear();
        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effMainsChanged, 0, 1);
        EXPECT_EQ(effect->initialDelay, after);
        EXPECT_EQ(host().countOf(audioMasterIOChanged), 0);
        host().calls.clear();
    };
    host().calls.clear();
    // Linear-phase oversampling: the latency uniformer's 502 samples.
    object(effect)->setHostParam(linearPhase, 1.0, false, 0.0);
    expectNotices("linear phase on", 502);
    for (float value : {0.0f, 1.0f, 0.5f}) {
        effect->setParameter(effect, 1, value); // "Oversmp"
        expectNotices("oversampling", -1);
    }
    object(effect)->setHostParam(linearPhase, 0.0, false, 0.0);
    effect->setParameter(effect, 1, 0.25f);
    expectNotices("linear phase off", 0);
}

// The blocks in which a change of the filter mode moves the latency tell the host of it without
// waiting for the instance's control lock, which another thread holds meanwhile (as the
// user-interface thread does while it applies a chunk or a per-user setting to the instance).
TEST_F(VstProcessTest, ALatencyChangeTellsTheHostWhileTheControlLockIsHeldElsewhere) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    CAudioParamCollector* collector = object(effect)->paramCollector();
    CAudioParam* linearPhase = collector->getParam(CString("plugin.modMain.lp-oversampling-enable"));
    ASSERT_NE(linearPhase, nullptr);
    runDouble(effect, 0, 512);
    ASSERT_EQ(env(effect)->latency.load(), 0) << "minimum phase to begin with";
    host().calls.clear();
    object(effect)->setHostParam(linearPhase, 1.0, false, 0.0);

    std::mutex lock;
    std::condition_variable ended;
    bool played = false;
    int32_t latency = 0;
    // The parameter that marks the change.
    CAudioParam* marked = collector->getParam(CString("plugin.modMain.host-latency-change"));
    const auto markedValue = [&] {
        CCriticalSectionLock guard(marked->lock);
        return marked->values.row(0)[0];
    };
    double markedOnTheAudioThread = -1.0;
    std::optional<CAudioControlLockGuard> held;
    held.emplace(collector->controlLock);
    std::thread audio([&] {
        // The blocks until the new latency has come through the graph.
        for (int i = 0; i < 16 && env(effect)->latency.load() == 0; ++i)
            runDouble(effect, 512 * (i + 1), 512);
        // A request between the blocks leaves the parameter to a thread that runs none.
        dispatch(effect, effGetVendorVersion);
        markedOnTheAudioThread = markedValue();
        std::lock_guard<std::mutex> guard(lock);
        played = true;
        latency = env(effect)->latency.load();
        ended.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(ended.wait_for(guard, std::chrono::seconds(30), [&] { return played; }))
            << "the audio thread waits for the control lock";
    }
    held.reset();
    audio.join();
    EXPECT_EQ(latency, 502);
    const std::vector<HostCall> notices = host().callsOf(audioMasterIOChanged);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].initialDelay, 502);
    // The parameter follows at the host's next request from its control thread, which also ran
    // blocks before.
    EXPECT_EQ(markedOnTheAudioThread, 0.0) << "not on a thread that runs blocks";
    EXPECT_EQ(markedValue(), 0.0);
    dispatch(effect, effGetVendorVersion);
    EXPECT_EQ(markedValue(), 1.0);
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effMainsChanged, 0, 1);
    EXPECT_EQ(markedValue(), 0.0);
    object(effect)->setHostParam(linearPhase, 0.0, false, 0.0);
}

TEST_F(VstProcessTest, MissingBufferSlotSkipsTheChunk) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    for (int64_t at = 0; at < 2048; at += 512) runDouble(effect, at, 512);
    CKOLMAContext* context = object(effect)->kernelContext();
    const int held = context->slotsInUse();
    // Every slot taken: the chunks cannot run; they are counted and their outputs are zeros.
    std::vector<KOLMAHandle> taken;
    for (KOLMAHandle h; (h = context->acquireSlot(8)) != kKOLMANoHandle;) taken.push_back(h);
    HostBuffers<double> out = runDouble(effect, 2048, 1000);
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(peakOf(out.data[size_t(c)], 1000), 0.0);
    EXPECT_EQ(object(effect)->audioCounters().slotFailures.load(), 2);
    for (KOLMAHandle h : taken) context->releaseSlot(h);
    EXPECT_EQ(context->slotsInUse(), held) << "no slot is left behind";
    // With slots back, processing goes on.
    for (int64_t at = 3048; at < 8192; at += 512) runDouble(effect, at, 512);
    EXPECT_GT(peakOf(runDouble(effect, 8192, 512).data[0], 512), 1e-4);
    EXPECT_EQ(context->slotsInUse(), held);
}

TEST_F(VstProcessTest, SteadyProcessingAllocatesNothing) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    HostBuffers<double> in(1000, 0.0);
    HostBuffers<double> out(1000, 0.0);
    fillSignal(in, 0);
    for (int i = 0; i < 20; ++i) effect->processDoubleReplacing(effect, in.channels(), out.channels(), 1000);
    HostBuffers<float> fin(333, 0.0f);
    HostBuffers<float> fout(333, 0.0f);
    fillSignal(fin, 0);
    effect->processReplacing(effect, fin.channels(), fout.channels(), 333);
    host().calls.clear();
    // Counted in every build: the blocks make no framework allocation either, so none reaches malloc
    // where the build routes the pool to it.
    test::HeapCallCount count;
    for (int i = 0; i < 20; ++i) effect->processDoubleReplacing(effect, in.channels(), out.channels(), 1000);
    for (int i = 0; i < 20; ++i) effect->processReplacing(effect, fin.channels(), fout.channels(), 333);
    EXPECT_EQ(count.calls(), 0);
}

TEST_F(VstProcessTest, HostCallLockSerialisesProcessingWithResume) {
    HostSettings settings;
    settings.product = "Samplitude";
    AEffect* effect = make(settings);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(object(effect)->hasHostCallLock());
    dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
    dispatch(effect, effMainsChanged, 0, 1);
    // The host's user-interface thread suspends and resumes while its audio thread processes.
    std::thread audio([&] {
        HostBuffers<double> in(256, 0.25);
        HostBuffers<double> out(256, 0.0);
        for (int i = 0; i < 200; ++i)
            effect->processDoubleReplacing(effect, in.channels(), out.channels(), 256);
    });
    for (int i = 0; i < 20; ++i) {
        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effMainsChanged, 0, 1);
    }
    audio.join();
}

// Without a host-call lock, a host that keeps processing while it suspends, changes the rate and
// resumes (or resumes twice) gets silence or a graph that is whole, never one being rebuilt.
TEST_F(VstProcessTest, ProcessingWhileTheHostResumesHearsSilenceOrTheGraph) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    ASSERT_FALSE(object(effect)->hasHostCallLock());
    dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
    dispatch(effect, effMainsChanged, 0, 1);
    std::atomic<bool> done{false};
    std::atomic<int> nonFinite{0};
    std::thread audio([&] {
        HostBuffers<double> in(256, 0.25);
        HostBuffers<double> out(256, 0.0);
        while (!done.load()) {
            effect->processDoubleReplacing(effect, in.channels(), out.channels(), 256);
            for (const auto& channel : out.data)
                for (int i = 0; i < 256; ++i)
                    if (!std::isfinite(channel[size_t(i)])) nonFinite.fetch_add(1);
        }
    });
    const float rates[] = {44100.0f, 96000.0f, 48000.0f};
    for (int i = 0; i < 30; ++i) {
        if (i % 3 == 0) dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, rates[i % 3]);
        dispatch(effect, effMainsChanged, 0, 1);
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

// Every channel of the declared arrangement is cleaned in both chunks of a host block (512 and 489
// samples), in both entries: a NaN, an infinity and a negative infinity per channel, at places that
// differ from channel to channel (the last one on the block's last sample), with 2x oversampling.
TEST_F(VstProcessTest, EveryInputChannelIsCleaned) {
    AEffect* effect = makeRunning(48000.0, 1001, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, 1, 0.5f); // "Oversmp" 2x
    auto spoil = [](auto& buffers) {
        typedef std::remove_reference_t<decltype(buffers.data[0][0])> Sample;
        for (int c = 0; c < kChannels; ++c) {
            buffers.data[size_t(c)][size_t(37 * c + 3)] = std::numeric_limits<Sample>::quiet_NaN();
            buffers.data[size_t(c)][size_t(512 + 61 * c)] = std::numeric_limits<Sample>::infinity();
            buffers.data[size_t(c)][1000] = -std::numeric_limits<Sample>::infinity();
        }
    };
    HostBuffers<float> floatsIn(1001, 0.0f), floatsOut(1001, 0.0f);
    HostBuffers<double> doublesIn(1001, 0.0), doublesOut(1001, 0.0);
    bool finite = true;
    for (int64_t at = 0; at < 48048; at += 1001) {
        fillSignal(floatsIn, at);
        fillSignal(doublesIn, at);
        if (at == 4004) {
            spoil(floatsIn);
            spoil(doublesIn);
        }
        effect->processReplacing(effect, floatsIn.channels(), floatsOut.channels(), 1001);
        effect->processDoubleReplacing(effect, doublesIn.channels(), doublesOut.channels(), 1001);
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < 1001; ++i) {
                finite = finite && std::isfinite(floatsOut.data[size_t(c)][size_t(i)]) &&
                         std::isfinite(doublesOut.data[size_t(c)][size_t(i)]);
            }
    }
    EXPECT_TRUE(finite);
    EXPECT_EQ(object(effect)->processEnv()->counters.nonFiniteInputs.load(), 2 * 3 * kChannels);
    // The default routing feeds the first two host outputs; the count shows that every input channel
    // was cleaned.
    EXPECT_GT(peakOf(doublesOut.data[0], 1001), 1e-3);
    EXPECT_GT(peakOf(doublesOut.data[1], 1001), 1e-3);
}

namespace {

// A stereo test signal that the compressor works on: a tone per channel whose level swells and
// falls twice a second, at times above the threshold.
template <typename Sample>
void fillSwell(Sample* left, Sample* right, int64_t start, int32_t n, double rate) {
    for (int32_t i = 0; i < n; ++i) {
        const double t = double(start + i) / rate;
        const double level = 0.3 + 0.25 * std::sin(2.0 * 3.141592653589793 * 2.0 * t);
        left[i] = Sample(level * std::sin(2.0 * 3.141592653589793 * 220.0 * t));
        right[i] = Sample(level * std::sin(2.0 * 3.141592653589793 * 330.0 * t + 1.0));
    }
}

struct NonFiniteCase {
    const char* oversampling;
    // The normalised value of "Oversmp" (Auto, 1x, 2x, 4x, 8x).
    float factor;
    bool linearPhase;
};
void PrintTo(const NonFiniteCase& c, std::ostream* os) {
    *os << c.oversampling << (c.linearPhase ? " linear phase" : " minimum phase");
}

class VstNonFiniteInputTest : public VstProcessTest,
                              public ::testing::WithParamInterface<std::tuple<NonFiniteCase, bool>> {
protected:
    static constexpr double kRate = 48000.0;
    static constexpr int32_t kBlock = 480;

    // A running stereo effect with the case's oversampling and vintage setting, in a precision.
    AEffect* makeStereo(const NonFiniteCase& c, bool vintage, int32_t precision) {
        AEffect* effect = make();
        if (!effect) return nullptr;
        VstSpeakerArrangement in{};
        VstSpeakerArrangement out{};
        in.numChannels = 2;
        out.numChannels = 2;
        EXPECT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kRate));
        dispatch(effect, effSetBlockSize, 0, kBlock);
        dispatch(effect, effSetProcessPrecision, 0, precision);
        dispatch(effect, effMainsChanged, 0, 1);
        CAudioParam* linearPhase = linearPhaseParam(effect);
        EXPECT_NE(linearPhase, nullptr);
        if (linearPhase) object(effect)->setHostParam(linearPhase, c.linearPhase ? 1.0 : 0.0, false, 0.0);
        effect->setParameter(effect, 1, c.factor);              // "Oversmp"
        effect->setParameter(effect, 2, vintage ? 1.0f : 0.0f); // "1Vintag": the vintage path
        return effect;
    }
};

} // namespace

// Hosts and faulty hardware do send NaN and infinite samples. They reach the graph as zeros: no
// filter, detector or valve state keeps them, every output sample stays finite and the output
// returns to that of an undisturbed run. Both channels of a stereo arrangement get a NaN burst,
// then infinite bursts (+inf left, -inf right), through the float entry without vintage and the
// double entry with it.
TEST_P(VstNonFiniteInputTest, NonFiniteInputBurstsLeaveNoTrace) {
    const auto& [c, vintage] = GetParam();
    const int32_t precision = vintage ? kVstProcessPrecision64 : kVstProcessPrecision32;
    AEffect* disturbed = makeStereo(c, vintage, precision);
    AEffect* undisturbed = makeStereo(c, vintage, precision);
    ASSERT_TRUE(disturbed && undisturbed);

    constexpr int64_t kNanAt = 12000, kInfAt = 18010, kBurst = 10;
    // From 2 s after the last burst on, for 0.1 s, the two runs must agree.
    constexpr int64_t kCompareFrom = kInfAt + kBurst + int64_t(2.0 * kRate);
    constexpr int64_t kEnd = (kCompareFrom + int64_t(0.1 * kRate) + kBlock - 1) / kBlock * kBlock;
    std::vector<double> outDisturbed[2], outUndisturbed[2];
    auto runAs = [&]<typename Sample>(AEffect* effect, bool burst, std::vector<double>* result, Sample) {
        const Sample nan = std::numeric_limits<Sample>::quiet_NaN();
        const Sample inf = std::numeric_limits<Sample>::infinity();
        HostBuffers<Sample> in(kBlock, Sample(0)), out(kBlock, Sample(-7));
        for (int64_t at = 0; at < kEnd; at += kBlock) {
            Sample* left = in.pointers[0];
            Sample* right = in.pointers[1];
            fillSwell(left, right, at, kBlock, kRate);
            for (int32_t i = 0; burst && i < kBlock; ++i) {
                if (at + i >= kNanAt && at + i < kNanAt + kBurst) left[i] = right[i] = nan;
                if (at + i >= kInfAt && at + i < kInfAt + kBurst) {
                    left[i] = inf;
                    right[i] = -inf;
                }
            }
            if constexpr (std::is_same_v<Sample, float>)
                effect->processReplacing(effect, in.channels(), out.channels(), kBlock);
            else
                effect->processDoubleReplacing(effect, in.channels(), out.channels(), kBlock);
            for (int ch = 0; ch < 2; ++ch)
                result[ch].insert(result[ch].end(), out.data[size_t(ch)].begin(),
                                  out.data[size_t(ch)].begin() + kBlock);
        }
    };
    auto run = [&](AEffect* effect, bool burst, std::vector<double>* result) {
        if (precision == kVstProcessPrecision32)
            runAs(effect, burst, result, 0.0f);
        else
            runAs(effect, burst, result, 0.0);
    };
    run(disturbed, true, outDisturbed);
    run(undisturbed, false, outUndisturbed);
    // Ten NaN and ten infinite samples on each of the two channels.
    EXPECT_EQ(object(disturbed)->processEnv()->counters.nonFiniteInputs.load(), 40);
    EXPECT_EQ(object(undisturbed)->processEnv()->counters.nonFiniteInputs.load(), 0);

    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        const std::vector<double>& d = outDisturbed[ch];
        const std::vector<double>& u = outUndisturbed[ch];
        ASSERT_EQ(d.size(), size_t(kEnd));
        const int64_t firstNonFinite =
            std::find_if(d.begin(), d.end(), [](double x) { return !std::isfinite(x); }) - d.begin();
        EXPECT_EQ(firstNonFinite, kEnd) << "a non-finite output sample";
        double peak = 0.0, worst = 0.0;
        for (int64_t i = kCompareFrom; i < kEnd; ++i) {
            peak = std::max(peak, std::fabs(u[size_t(i)]));
            worst = std::max(worst, std::fabs(d[size_t(i)] - u[size_t(i)]));
        }
        EXPECT_GT(peak, 1e-3) << "the signal passes";
        EXPECT_LE(worst, 1e-4 * peak) << "largest difference from the undisturbed run, its peak " << peak;
    }
}

// Finite but huge host samples at a loud setting (threshold 0 dB, output gain +24 dB): bursts of
// 1e30, of the largest float and of the largest float alternating in sign, and through the double
// entry the largest double alternating in sign. The plain path narrowed what passed its gain to
// infinite floats (about 4,000 per burst of the largest float), and the largest doubles overflowed
// its filters into NaN; every output sample is finite now, in both entries.
TEST_P(VstNonFiniteInputTest, HugeFiniteInputGivesFiniteOutput) {
    // Copied: a lambda cannot capture a structured binding in every compiler the project builds with.
    const NonFiniteCase c = std::get<0>(GetParam());
    const bool vintage = std::get<1>(GetParam());
    constexpr int64_t kBurstAt = 4800, kBurst = 2400, kEnd = 4 * kBurstAt;
    auto runAs = [&]<typename Sample>(Sample, int32_t precision, const char* burstName, double burst,
                                      bool alternating) {
        SCOPED_TRACE(burstName);
        AEffect* effect = makeStereo(c, vintage, precision);
        ASSERT_NE(effect, nullptr);
        effect->setParameter(effect, 3, 1.0f); // "1Thresh": 0 dB
        effect->setParameter(effect, 7, 1.0f); // "1OGain": +24 dB
        HostBuffers<Sample> in(kBlock, Sample(0)), out(kBlock, Sample(-7));
        int64_t nonFinite = 0;
        for (int64_t at = 0; at < kEnd; at += kBlock) {
            Sample* left = in.pointers[0];
            Sample* right = in.pointers[1];
            fillSwell(left, right, at, kBlock, kRate);
            for (int32_t i = 0; i < kBlock; ++i)
                if (at + i >= kBurstAt && at + i < kBurstAt + kBurst) {
                    const double sign = alternating && (at + i) % 2 ? -1.0 : 1.0;
                    left[i] = Sample(sign * burst);
                    right[i] = Sample(-sign * burst);
                }
            if constexpr (std::is_same_v<Sample, float>)
                effect->processReplacing(effect, in.channels(), out.channels(), kBlock);
            else
                effect->processDoubleReplacing(effect, in.channels(), out.channels(), kBlock);
            for (int ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < kBlock; ++i)
                    nonFinite += std::isfinite(out.data[size_t(ch)][size_t(i)]) ? 0 : 1;
        }
        EXPECT_EQ(nonFinite, 0);
        EXPECT_EQ(object(effect)->processEnv()->counters.nonFiniteInputs.load(), 0);
        close(effect);
    };
    const double largestFloat = std::numeric_limits<float>::max();
    for (int32_t precision : {kVstProcessPrecision32, kVstProcessPrecision64}) {
        SCOPED_TRACE(precision == kVstProcessPrecision32 ? "float" : "double");
        const auto run = [&](const char* name, double burst, bool alternating) {
            if (precision == kVstProcessPrecision32)
                runAs(0.0f, precision, name, burst, alternating);
            else
                runAs(0.0, precision, name, burst, alternating);
        };
        run("1e30", 1e30, false);
        run("the largest float", largestFloat, false);
        run("the largest float, alternating", largestFloat, true);
        if (precision == kVstProcessPrecision64)
            run("the largest double, alternating", std::numeric_limits<double>::max(), true);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OversamplingAndVintage, VstNonFiniteInputTest,
    ::testing::Combine(::testing::Values(NonFiniteCase{"1x", 0.25f, false}, NonFiniteCase{"2x", 0.5f, false},
                                         NonFiniteCase{"4x", 0.75f, false}, NonFiniteCase{"8x", 1.0f, false},
                                         NonFiniteCase{"1x", 0.25f, true}, NonFiniteCase{"2x", 0.5f, true},
                                         NonFiniteCase{"4x", 0.75f, true}, NonFiniteCase{"8x", 1.0f, true}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<NonFiniteCase, bool>>& info) {
        const NonFiniteCase& c = std::get<0>(info.param);
        return std::string(c.oversampling) + (c.linearPhase ? "LinearPhase" : "MinimumPhase") +
               (std::get<1>(info.param) ? "Vintage" : "Plain");
    });

// The enable parameter of a slot is made at its first listener: its meter or spectrum still runs
// from the first listen on, stops when the last listener goes and runs again for the next one.
TEST_F(VstProcessTest, TheFirstListenerOfAMeterAndTheSpectrumGetsRecords) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    VstVizClient viz(object(effect));
    ASSERT_TRUE(viz.ready());
    int64_t at = 0;
    auto blocks = [&](int n) {
        for (int i = 0; i < n; ++i, at += 512) {
            runDouble(effect, at, 512);
            viz.pull();
        }
    };
    blocks(4);
    EXPECT_TRUE(viz.take().empty()) << "nothing is measured while nobody watches";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int32_t meter = viz.listen(kMeterOut);
        const int32_t spectrum = viz.listen(kSpectrum);
        // A meter period and two spectrum frames of 1024 samples at 30 frames per second.
        blocks(8);
        std::map<std::string, int> got = viz.take();
        EXPECT_GT(got[kMeterOut], 0);
        EXPECT_GT(got[kSpectrum], 0);
        viz.unlisten(meter);
        viz.unlisten(spectrum);
        // What the block of the unlisten still measured arrives; then nothing more.
        blocks(2);
        viz.take();
        blocks(8);
        EXPECT_TRUE(viz.take().empty());
    }
    EXPECT_GT(viz.payloads(), 0);
    EXPECT_EQ(viz.error(), "");
}

// While the editor watches every meter and the spectrum and pulls their records on its own thread,
// the host's audio thread still takes no memory once the watched processes run.
TEST_F(VstProcessTest, SteadyProcessingWhileTheEditorWatchesAllocatesNothing) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    VstVizClient viz(object(effect));
    ASSERT_TRUE(viz.ready());
    for (const char* name : kVizSlots) viz.listen(name);
    HostBuffers<double> in(1000, 0.0);
    HostBuffers<double> out(1000, 0.0);
    fillSignal(in, 0);
    HostBuffers<float> fin(333, 0.0f);
    HostBuffers<float> fout(333, 0.0f);
    fillSignal(fin, 0);
    for (int i = 0; i < 20; ++i) {
        effect->processDoubleReplacing(effect, in.channels(), out.channels(), 1000);
        viz.pull();
    }
    effect->processReplacing(effect, fin.channels(), fout.channels(), 333);
    viz.pull();
    viz.take();
    host().calls.clear();

    std::atomic<bool> done{false};
    int allocations = 0;
    std::thread audio([&] {
        allocations = audiotest::allocationsDuring([&] {
            for (int i = 0; i < 300; ++i)
                effect->processDoubleReplacing(effect, in.channels(), out.channels(), 1000);
            for (int i = 0; i < 300; ++i)
                effect->processReplacing(effect, fin.channels(), fout.channels(), 333);
        });
        done.store(true);
    });
    while (!done.load()) viz.pull();
    audio.join();
    viz.pull();
    std::map<std::string, int> got = viz.take();
    for (const char* name : kVizSlots) EXPECT_GT(got[name], 0) << name;
    EXPECT_EQ(viz.error(), "");
    if (allocations >= 0) {
        EXPECT_EQ(allocations, 0);
    }
}
