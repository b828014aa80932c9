/*
 * Drives a CModUtilDelay with sample blocks held in KOLMA slots and checks its output and its tap
 * state. Random input is compared with a plain model of the same cross-fade while the delay
 * changes and the ring is resized. The other tests pin down the ring size, changes asked for
 * during a fade, reset, feedback and the value read before the first written sample. A delay set
 * on a fresh line applies at once, whereas one set after samples have run starts a fade.
 */
#include "Audio/Process/CModUtilDelay.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/ProcessKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace tml {
namespace {

struct DelayContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};

class DelayTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are destroyed, so a delay line must have given back its
    // slots by then.
    void TearDown() override { EXPECT_EQ(context->slotsInUse(), 0); }

    // Runs n samples of x from at through the delay line and returns its output.
    std::vector<double> run(CModUtilDelay& delay, const std::vector<double>& x, size_t at, int32_t n) {
        const KOLMAHandle in = context->acquireSlot(n * 8);
        for (int32_t i = 0; i < n; ++i) context->slotSamples(in)[i] = x[at + i];
        // Input and output are the same slot, so this also covers processing in place; the result
        // is copied out before the slot is released.
        delay.process(in, in, n);
        std::vector<double> out(context->slotSamples(in), context->slotSamples(in) + n);
        context->releaseSlot(in);
        return out;
    }

    std::unique_ptr<CKOLMAContext, DelayContextDeleter> context{CKOLMAContext::create()};
};

// An ideal delay line with the same cross-fade: out = (0.5 - w) x[t - d] + (w + 0.5) x[t - d'] with
// w = cos(pi k / 512) / 2, a change asked for during a fade following when it ends.
struct IdealDelay {
    // A pending of -1 means no change is waiting, because 0 is a valid delay.
    int32_t delay = 0, prev = 0, pending = -1, remaining = 0;
    bool fading = false;
    double current = 0, previous = 0, twoCos = 0;

    void set(int32_t d) {
        if (fading) {
            // Only the latest request is kept, and asking for the current target drops it: in a
            // fade from 64 to 128, 300 becomes pending and a following 128 clears it.
            pending = d == delay ? -1 : d;
            return;
        }
        start(d);
    }
    void start(int32_t d) {
        prev = delay;
        delay = d;
        fading = true;
        remaining = 512;
        const double w = M_PI / 512;
        // The weight starts at 0.5, which gives the old delay a share of 1 and the new one 0. The
        // value one step earlier is cos(pi / 512) / 2, and from these two the recurrence next = 2
        // cos(w) * current - previous yields the cosine without further calls.
        current = std::sin(0.5 * M_PI) * 0.5;
        previous = std::sin(0.5 * M_PI - w) * 0.5;
        twoCos = 2.0 * std::cos(w);
    }
    // Advances the fade, so it must be called exactly once per sample and in order.
    double at(const std::vector<double>& x, int64_t t) {
        const auto read = [&](int32_t d) { return t - d >= 0 ? x[size_t(t - d)] : 0.0; };
        if (!fading) return read(delay);
        const double w = current;
        const double out = (0.5 - w) * read(delay) + (w + 0.5) * read(prev);
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
        // The 512th sample is still mixed; a waiting change starts its own fade with the next
        // sample, from the delay just reached.
        if (--remaining == 0) {
            fading = false;
            if (pending != -1) {
                const int32_t d = pending;
                pending = -1;
                start(d);
            }
        }
        return out;
    }
};

// 700 -> 1000 grows the ring while the write block is 976 samples in (the 1000-sample tap reads the
// samples of the write block's older part); 1000 -> 64 shrinks it 10 samples into a block (the tap
// reads across into what was the block before); 200 asked for during that fade follows it.
TEST_F(DelayTest, FadedDelayChangesAcrossRingResizesMatchAnIdealDelayLine) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x(6000);
    for (double& v : x) v = value(random);

    CModUtilDelay delay(context.get(), 1024, 512, 0.0, false, false);
    IdealDelay ideal;
    delay.setDelay(700, 0.5);
    // Assigned directly rather than through set, because the fresh line takes its first delay
    // without a fade.
    ideal.delay = 700;
    EXPECT_EQ(delay.ringBlocks(), 1);

    struct Event {
        size_t at;
        int32_t delay;
        int32_t ringBlocks;
    };
    // A ring needs the delay plus 256 samples in blocks of 1024. At 2570 a delay of 64 would fit
    // one block, but the fade still reads at 1000, so two remain. That fade ends at 3082 and the
    // one to 200 at 3594, before the run stops at 4000; the negative delay only marks the end.
    const std::vector<Event> events{{2000, 1000, 2}, {2570, 64, 2}, {2800, 200, 2}, {4000, -1, 1}};
    std::uniform_int_distribution<int32_t> chunk(1, 300);
    size_t t = 0;
    for (const Event& event : events) {
        while (t < event.at) {
            // Cut short so that a chunk ends exactly at the event's sample, since a delay can
            // change only between calls.
            const int32_t n = int32_t(std::min<size_t>(size_t(chunk(random)), event.at - t));
            const std::vector<double> out = run(delay, x, t, n);
            for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(out[i], ideal.at(x, int64_t(t) + i), 1e-12) << t + i;
            t += size_t(n);
        }
        if (event.delay < 0) break;
        delay.setDelay(event.delay, 0.5);
        ideal.set(event.delay);
        EXPECT_EQ(delay.ringBlocks(), event.ringBlocks) << event.at;
    }
    EXPECT_EQ(delay.ringBlocks(), 1); // 200 + 256 samples fit one block again
    EXPECT_FALSE(delay.outputTap.fading);
}

TEST_F(DelayTest, RingSizeFollowsTheDelayAndZeroDelayPassesTheInput) {
    CModUtilDelay delay(context.get(), 1024, 512, 0.0, false, false);
    // 1000 + 256 and 800 + 256 exceed 1024 and take two blocks, while 700 + 256 = 956 fits one.
    for (auto [d, blocks] : {std::pair{1000, 2}, {800, 2}, {700, 1}, {0, 1}}) {
        delay.setDelay(d, 0.5); // fresh: at once
        EXPECT_EQ(delay.ringBlocks(), blocks) << d;
    }
    const std::vector<double> x{0.25, -1.0, 3.0, 7.5};
    EXPECT_EQ(run(delay, x, 0, 4), x);
}

TEST_F(DelayTest, AChangeDuringAFadeWaitsAndOneBackToTheTargetCancelsIt) {
    CModUtilDelay delay(context.get(), 1024, 512, 0.0, false, false);
    delay.setDelay(64, 0.5);
    const std::vector<double> x(2048, 1.0);
    // Ends the fresh state; without it the change to 128 would apply at once and there would be no
    // fade to test.
    run(delay, x, 0, 100);
    delay.setDelay(128, 0.5);
    EXPECT_TRUE(delay.outputTap.fading);
    EXPECT_EQ(delay.outputTap.prevDelay, 64);
    delay.setDelay(300, 0.5);
    EXPECT_EQ(delay.outputTap.pendingDelay, 300);
    delay.setDelay(128, 0.5);
    EXPECT_EQ(delay.outputTap.pendingDelay, -1);
    // Exactly one fade length: had 300 stayed pending, a second fade would be running now.
    run(delay, x, 100, 512);
    EXPECT_FALSE(delay.outputTap.fading);
    EXPECT_EQ(delay.outputTap.delay, 128);

    // A reset ends a fade at its pending target and makes the line fresh.
    delay.setDelay(256, 0.5);
    delay.setDelay(512, 0.5);
    delay.reset();
    EXPECT_TRUE(delay.fresh);
    EXPECT_FALSE(delay.outputTap.fading);
    EXPECT_EQ(delay.outputTap.delay, 512);
}

TEST_F(DelayTest, TheFeedbackTapFeedsTheScaledDelayedSignalBack) {
    CModUtilDelay delay(context.get(), 1024, 512, 0.0, false, true);
    delay.setFeedbackDelay(100, 0.5);
    std::vector<double> x(450, 0.0);
    x[0] = 1.0;
    std::vector<double> y;
    // Chunks of 45 do not divide the delay of 100, so echoes fall inside chunks: 1 at 0, 0.5 at
    // 100, 0.25 at 200, down to 0.0625 at 400. Powers of 0.5 are exact, which allows comparing for
    // equality.
    for (size_t at = 0; at < x.size(); at += 45) {
        const std::vector<double> out = run(delay, x, at, 45);
        y.insert(y.end(), out.begin(), out.end());
    }
    for (size_t t = 0; t < y.size(); ++t)
        EXPECT_EQ(y[t], t % 100 == 0 ? std::pow(0.5, double(t / 100)) : 0.0) << t;
}

TEST_F(DelayTest, NeverWrittenSamplesRepeatTheCapturedFirstSample) {
    CModUtilDelay delay(context.get(), 1024, 512, 0.0, true, false);
    delay.setDelay(64, 0.5);
    std::vector<double> x(128);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3 + double(i);
    const KOLMAHandle in = context->acquireSlot(128 * 8);
    std::copy(x.begin(), x.end(), context->slotSamples(in));
    // Must come before process, which overwrites the input slot with its output. The first 64
    // outputs are then the captured 0.3, followed by x[0] = 0.3 at 64 and x[1] = 1.3 at 65.
    emitKernel(context.get(), KOLMA_copy, 1, 0.0, {delay.captureSlot(), in});
    delay.process(in, in, 128);
    for (size_t i = 0; i < 128; ++i) EXPECT_EQ(context->slotSamples(in)[i], i < 64 ? 0.3 : x[i - 64]) << i;
    context->releaseSlot(in);
}

} // namespace
} // namespace tml
