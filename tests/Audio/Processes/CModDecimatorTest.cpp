#include "../Process/ProcessTestSupport.h"

#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"

namespace tml::processtest {
namespace {

using RateStageTest = GraphTest;

Signal ramp(size_t n, double start = 1.0) {
    Signal s(n);
    for (size_t i = 0; i < n; ++i) s[i] = start + double(i);
    return s;
}

// host -> decimator -> recorder, run block by block.
struct DecimatorChain {
    HostInput* host;
    CModDecimator* decimator;
    Recorder* recorder;
};

class DecimatorTest : public GraphTest {
protected:
    DecimatorChain chain(int channels, int32_t latency, double rate = 48000.0) {
        DecimatorChain c{make<HostInput>(), make<CModDecimator>(), make<Recorder>()};
        EXPECT_EQ(c.decimator->init(), nullptr);
        c.host->addLink(c.decimator, 0, 0);
        c.decimator->addLink(c.recorder, 0, 0);
        c.host->open(channels, rate, latency);
        return c;
    }
    void run(DecimatorChain& c, const std::vector<Signal>& signals, std::vector<int32_t> sizes,
             std::vector<int32_t>* phases = nullptr) {
        play(c.host, signals, std::move(sizes), [&] {
            c.decimator->process();
            c.recorder->process();
            if (phases) phases->push_back(c.decimator->phase);
        });
    }
};

// Blocks of 511 samples alternate the phase, giving 256, 255 and 256 samples of input[2k]; the
// output of 1022 samples is the same however the input is cut.
TEST_F(DecimatorTest, BlocksOfAnyLengthKeepTheDecimationGrid) {
    const Signal in = ramp(1533);
    auto c = chain(1, 0);
    std::vector<int32_t> phases;
    run(c, {in}, {511}, &phases);
    EXPECT_EQ(c.recorder->blocks, (std::vector<int32_t>{256, 255, 256}));
    EXPECT_EQ(phases, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(c.recorder->sampleRate, 24000.0);
    EXPECT_EQ(c.recorder->inputLatency, 0);
    Signal expected;
    for (size_t k = 0; 2 * k < in.size(); ++k) expected.push_back(in[2 * k]);
    EXPECT_EQ(c.recorder->channels[0], expected);

    for (std::vector<int32_t> sizes :
         {std::vector<int32_t>{1022}, {1, 1, 1, 3, 512}, {7, 300, 2, 1, 5}, {1}, {2, 1}}) {
        auto d = chain(2, 4);
        const Signal second = ramp(1022, -500.0);
        run(d, {Signal(in.begin(), in.begin() + 1022), second}, sizes);
        ASSERT_EQ(d.recorder->channels.size(), 2u);
        EXPECT_EQ(d.recorder->channels[0], Signal(expected.begin(), expected.begin() + 511));
        ASSERT_EQ(d.recorder->channels[1].size(), 511u);
        for (size_t k = 0; k < 511; ++k) EXPECT_EQ(d.recorder->channels[1][k], second[2 * k]);
        EXPECT_EQ(d.recorder->inputLatency, 2);
        EXPECT_TRUE(d.decimator->pads.isEmpty());
    }
}

// An odd input latency pads every channel by one sample primed with its first sample: output k is
// input 2k - 1, the first output repeats the first input, and the stated latency is a whole number
// of output samples equal to L + 1 input samples. A one-sample block at phase 1 yields nothing but
// still enters the pad. Reset starts again at phase 0 with freshly primed pads.
TEST_F(DecimatorTest, AnOddLatencyIsPaddedToAWholeOutputSample) {
    struct Case {
        int32_t latency;
        int32_t outputLatency;
        bool padded;
    };
    for (const Case& t : {Case{6, 3, false}, Case{7, 4, true}, Case{1, 1, true}}) {
        SCOPED_TRACE(t.latency);
        const Signal a = ramp(600, 10.0);
        const Signal b = ramp(600, -3.0);
        auto c = chain(2, t.latency);
        run(c, {a, b}, {1, 1, 1, 200, 97, 300});
        EXPECT_EQ(c.decimator->pads.count(), t.padded ? 2 : 0);
        EXPECT_EQ(c.recorder->inputLatency, t.outputLatency);
        EXPECT_EQ(c.decimator->outputs[1].latency, t.outputLatency);
        ASSERT_EQ(c.recorder->channels.size(), 2u);
        for (int ch = 0; ch < 2; ++ch) {
            const Signal& in = ch == 0 ? a : b;
            const Signal& out = c.recorder->channels[size_t(ch)];
            ASSERT_EQ(out.size(), 300u);
            for (size_t k = 0; k < out.size(); ++k) {
                const size_t from = t.padded ? (k == 0 ? 0 : 2 * k - 1) : 2 * k;
                ASSERT_EQ(out[k], in[from]) << "channel " << ch << " sample " << k;
            }
        }

        c.decimator->phase = 1;
        c.decimator->reset();
        EXPECT_EQ(c.decimator->phase, 0);
        c.recorder->channels.clear();
        const Signal again = ramp(8, 100.0);
        run(c, {again, again}, {8});
        const Signal expected = t.padded ? Signal{100, 101, 103, 105} : Signal{100, 102, 104, 106};
        EXPECT_EQ(c.recorder->channels[0], expected);
    }
}

// One consumer gets the block's only reference, three share it, none releases it at once.
TEST_F(DecimatorTest, OutputBlocksAreSharedByTheirConsumers) {
    for (int consumers : {0, 1, 3}) {
        auto* host = make<HostInput>();
        auto* decimator = make<CModDecimator>();
        ASSERT_EQ(decimator->init(), nullptr);
        host->addLink(decimator, 0, 0);
        std::vector<Recorder*> recorders;
        for (int i = 0; i < consumers; ++i) {
            recorders.push_back(make<Recorder>());
            decimator->addLink(recorders.back(), 0, 0);
        }
        host->open(1);
        host->push({ramp(64)}, 0, 64);
        decimator->process();
        EXPECT_EQ(context->slotsInUse(), consumers == 0 ? 0 : 1);
        for (Recorder* recorder : recorders) {
            recorder->process();
            ASSERT_EQ(recorder->slots.size(), 1u);
            EXPECT_EQ(recorder->slots[0], recorders[0]->slots[0]);
            EXPECT_EQ(recorder->channels[0].size(), 32u);
        }
        EXPECT_EQ(context->slotsInUse(), 0);
    }
}

// Zero stuffing with a gain of 2 doubles the rate and the latency in samples, for odd blocks too.
TEST_F(RateStageTest, TheInterpolatorStuffsZerosAtTwiceTheRate) {
    auto* host = make<HostInput>();
    auto* interpolator = make<CModInterpolator>();
    auto* recorder = make<Recorder>();
    host->addLink(interpolator, 0, 0);
    interpolator->addLink(recorder, 0, 0);
    host->open(2, 48000.0, 5);
    const Signal a = ramp(20);
    const Signal b(20, 0.25);
    play(host, {a, b}, {1, 3, 7, 9}, [&] {
        interpolator->process();
        recorder->process();
    });
    EXPECT_EQ(recorder->blocks, (std::vector<int32_t>{2, 6, 14, 18}));
    EXPECT_EQ(recorder->sampleRate, 96000.0);
    EXPECT_EQ(recorder->inputLatency, 10);
    ASSERT_EQ(recorder->channels.size(), 2u);
    for (size_t k = 0; k < 20; ++k) {
        EXPECT_EQ(recorder->channels[0][2 * k], 2.0 * a[k]);
        EXPECT_EQ(recorder->channels[0][2 * k + 1], 0.0);
        EXPECT_EQ(recorder->channels[1][2 * k], 0.5);
        EXPECT_EQ(recorder->channels[1][2 * k + 1], 0.0);
    }

    // Without a consumer the blocks go back at once.
    auto* lone = make<CModInterpolator>();
    lone->time = host->time;
    host->addLink(lone, 0, 0);
    host->push({a, b}, 0, 20);
    lone->process();
    interpolator->process();
    recorder->process();
    EXPECT_EQ(context->slotsInUse(), 0);
}

} // namespace
} // namespace tml::processtest
