#include "FilterModuleTestSupport.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMARealDFTWorkspace.h"
#include "Audio/Processes/CFIRCoefficientRun.h"
#include "Audio/Processes/CFIRConvolver.h"
#include "Platform/RealFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace tml::processtest {
namespace {

std::vector<double> randomTaps(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& d : v) d = value(random);
    return v;
}

class FIRConvolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(realFFT::planAll()); }
    void TearDown() override {
        for (KOLMAHandle slot : m_slots) context->releaseSlot(slot);
        m_slots.clear();
        convolver.reset();
        EXPECT_EQ(context->slotsInUse(), pooledTransformSlots(context.get())) << "slots left held";
        EXPECT_EQ(context->exhaustionCount(), 0);
    }

    // Builds the convolver from taps copied into runs of at most runLength taps.
    void build(const std::vector<double>& taps, int32_t blockSize,
               int32_t runLength = CFIRCoefficientRun::kMaxTaps) {
        m_runs.clear();
        m_runs.reserve(taps.size() / size_t(runLength) + 1);
        for (size_t at = 0; at < taps.size(); at += size_t(runLength)) {
            const int32_t n = int32_t(std::min(taps.size() - at, size_t(runLength)));
            const KOLMAHandle slot = context->acquireSlot(n * 8);
            std::copy(taps.begin() + long(at), taps.begin() + long(at) + n, context->slotSamples(slot));
            m_slots.push_back(slot);
            m_runs.push_back(CFIRCoefficientRun{context.get(), slot, n, nullptr});
        }
        for (size_t r = 0; r + 1 < m_runs.size(); ++r) m_runs[r].next = &m_runs[r + 1];
        convolver = std::make_unique<CFIRConvolver>();
        convolver->build(context.get(), blockSize, m_runs.empty() ? nullptr : m_runs.data(),
                         int32_t(taps.size()));
        // The runs are read by the build only.
        for (KOLMAHandle slot : m_slots) context->releaseSlot(slot);
        m_slots.clear();
    }
    // Runs the input through the convolver in calls of the sizes given (cycled); the output.
    std::vector<double> convolve(const std::vector<double>& input, const std::vector<int32_t>& sizes) {
        std::vector<double> output;
        size_t at = 0;
        for (size_t i = 0; at < input.size(); ++i) {
            const int32_t n = int32_t(std::min<size_t>(size_t(sizes[i % sizes.size()]), input.size() - at));
            const KOLMAHandle in = context->acquireSlot(n * 8);
            const KOLMAHandle out = context->acquireSlot(n * 8);
            std::copy(input.begin() + long(at), input.begin() + long(at) + n, context->slotSamples(in));
            convolver->run(in, out, n);
            const double* y = context->slotSamples(out);
            output.insert(output.end(), y, y + n);
            context->releaseSlot(in);
            context->releaseSlot(out);
            at += size_t(n);
        }
        return output;
    }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    std::unique_ptr<CFIRConvolver> convolver;

private:
    std::vector<CFIRCoefficientRun> m_runs;
    std::vector<KOLMAHandle> m_slots;
};

// The planner's segmentations: (partition size, partitions, first tap) per segment; every segment
// starts at its size minus N_0, so every tap comes out N_0 late. Block sizes of 16 and less plan from
// orders below the cost table's first.
TEST_F(FIRConvolverTest, PlansSegmentations) {
    struct Segment {
        int32_t size, partitions, firstTap;
        bool operator==(const Segment&) const = default;
    };
    struct Case {
        int32_t blockSize, taps, latency;
        std::vector<Segment> segments;
    };
    const Case cases[] = {
        {128, 30, 128, {{128, 1, 0}}},
        {128, 253, 128, {{128, 2, 0}}},
        {128, 1000, 128, {{128, 1, 0}, {256, 4, 128}}},
        {128, 4096, 128, {{128, 1, 0}, {256, 3, 128}, {1024, 4, 896}}},
        {128, 44100, 128, {{128, 3, 0}, {512, 3, 384}, {2048, 3, 1920}, {8192, 5, 8064}}},
        {512, 100000, 512, {{512, 3, 0}, {2048, 3, 1536}, {8192, 12, 7680}}},
        {16384, 253, 16384, {{16384, 1, 0}}},
        {100, 30, 128, {{128, 1, 0}}},
        {32768, 253, 32768, {}},
        {128, 0, 128, {}},
    };
    CFIRConvolver planner;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "B " << c.blockSize << " L " << c.taps);
        planner.plan(c.taps, c.blockSize);
        std::vector<Segment> segments;
        int32_t tap = 0;
        for (const CFIRPlanStep& step : planner.bestPlan) {
            segments.push_back({int32_t(1) << step.order, step.partitions, tap});
            tap += step.partitions << step.order;
        }
        EXPECT_EQ(planner.latency(), c.latency);
        EXPECT_EQ(segments, c.segments);
    }
    for (int32_t blockSize : {1, 2, 3, 16}) {
        SCOPED_TRACE(blockSize);
        planner.plan(44100, blockSize);
        const int32_t first = blockSize <= 2 ? 1 : blockSize <= 4 ? 2 : 4;
        EXPECT_EQ(planner.latency(), int32_t(1) << first);
        ASSERT_FALSE(planner.bestPlan.isEmpty());
        EXPECT_EQ(planner.bestPlan[0].order, first);
        int32_t tap = 0;
        for (const CFIRPlanStep& step : planner.bestPlan) {
            EXPECT_EQ(tap, (int32_t(1) << step.order) - planner.latency());
            tap += step.partitions << step.order;
        }
        EXPECT_GE(tap, 44100);
        EXPECT_LE(planner.bestPlan[planner.bestPlan.count() - 1].order, 13);
    }
}

// After a priming with 0 an impulse at t comes out as the response from t + N_0, whatever the sizes of
// the calls.
TEST_F(FIRConvolverTest, AnImpulseComesOutAfterTheLatency) {
    const std::vector<double> taps = randomTaps(1000, 11);
    for (int32_t blockSize : {128, 1}) {
        build(taps, blockSize);
        const int32_t n0 = convolver->latency();
        EXPECT_EQ(n0, blockSize == 1 ? 2 : 128);
        for (int32_t call : {1, 7, n0, 3 * n0 + 5}) {
            SCOPED_TRACE(testing::Message() << "B " << blockSize << " calls of " << call);
            build(taps, blockSize);
            const size_t t = 301;
            std::vector<double> input(t + 1400, 0.0);
            input[t] = 1.0;
            const std::vector<double> output = convolve(input, {call});
            double worst = 0.0;
            for (size_t i = 0; i < output.size(); ++i) {
                const long j = long(i) - long(t) - n0;
                const double expected = j >= 0 && j < long(taps.size()) ? taps[size_t(j)] : 0.0;
                worst = std::max(worst, std::abs(output[i] - expected));
            }
            EXPECT_LT(worst, 1e-12);
        }
    }
}

// The output equals the direct convolution (a plain loop) to 1e-12 of its largest value, over
// several segments and runs; calls of host-like sizes.
TEST_F(FIRConvolverTest, EqualsDirectConvolution) {
    for (size_t length : {size_t(30), size_t(518), size_t(4096), size_t(44100)}) {
        SCOPED_TRACE(length);
        const std::vector<double> taps = randomTaps(length, unsigned(length));
        build(taps, 128, 10000);
        const int32_t n0 = convolver->latency();
        std::vector<double> input = randomTaps(length + 1500, 99);
        input[0] = 0.0; // primed with silence
        const std::vector<double> output = convolve(input, {512, 300, 1});
        double worstError = 0.0, largest = 0.0;
        for (size_t i = size_t(n0); i < output.size(); ++i) {
            const size_t n = i - size_t(n0);
            // Every output in full up to 2048 and around the response's end, a sample of the rest.
            if (!(n < 2048 || n % 11 == 0 || (n + 1024 > length && n < length + 1024))) continue;
            double reference = 0.0;
            for (size_t j = 0; j < taps.size() && j <= n; ++j) reference += taps[j] * input[n - j];
            worstError = std::max(worstError, std::abs(output[i] - reference));
            largest = std::max(largest, std::abs(reference));
        }
        EXPECT_LE(worstError / largest, 1e-12);
        for (int32_t i = 0; i < n0; ++i) EXPECT_EQ(output[size_t(i)], 0.0);
    }
}

// A priming with x makes the output x times the sum of the taps from the first sample, as though the
// input had always been x; a later priming does it again.
TEST_F(FIRConvolverTest, APrimingStartsWithoutATransient) {
    const std::vector<double> taps = randomTaps(4096, 3);
    double sum = 0.0;
    for (double tap : taps) sum += tap;
    build(taps, 64);
    for (double x : {0.25, -1.5}) {
        SCOPED_TRACE(x);
        convolver->markReset();
        const std::vector<double> output = convolve(std::vector<double>(9000, x), {512});
        double worst = 0.0;
        for (double y : output) worst = std::max(worst, std::abs(y - x * sum));
        EXPECT_LT(worst, 1e-11 * std::abs(x * sum) + 1e-12);
    }
}

// Without segments (no taps, or a block size beyond 16384) the output block is cleared, whatever a
// reused slot held before.
TEST_F(FIRConvolverTest, WithoutSegmentsTheOutputIsSilent) {
    for (int32_t blockSize : {128, 32768}) {
        SCOPED_TRACE(blockSize);
        build(blockSize == 128 ? std::vector<double>() : randomTaps(100, 1), blockSize);
        EXPECT_TRUE(convolver->segments.isEmpty());
        const KOLMAHandle in = context->acquireSlot(64 * 8);
        std::fill(context->slotSamples(in), context->slotSamples(in) + 64, 1.0);
        const KOLMAHandle stale = context->acquireSlot(64 * 8);
        std::fill(context->slotSamples(stale), context->slotSamples(stale) + 64, 7.0);
        context->releaseSlot(stale);
        const KOLMAHandle out = context->acquireSlot(64 * 8);
        ASSERT_EQ(kolmaSlotOf(out), kolmaSlotOf(stale)); // the slot the stale values were left in
        convolver->run(in, out, 64);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(context->slotSamples(out)[i], 0.0) << i;
        context->releaseSlot(in);
        context->releaseSlot(out);
    }
}

} // namespace
} // namespace tml::processtest
