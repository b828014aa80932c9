// Mid/side coding and the two-fold rate change, on worked values; the decoder in place.
#include "Audio/KOLMA/KOLMAMidSideKernels.h"
#include "Audio/KOLMA/KOLMARateKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

namespace tml {
namespace {

using namespace kolmatest;

class KOLMAMidSideRateTest : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so a test starts with a fresh context. As
    // a fixture member it also outlives the buffers that the test bodies create on it as locals.
    ContextPtr context{CKOLMAContext::create()};
};

TEST_F(KOLMAMidSideRateTest, EncoderGivesHalfSumAndHalfDifference) {
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        GuardedBuffer mid(*context, 5), side(*context, 5), left(*context, 5, 1), right(*context, 5, 2);
        left.fill({1.0, 0.5, -1.0, 0.0, 3.0});
        right.fill({1.0, -0.5, 1.0, 2.0, 1.0});
        // Outputs come first in the operand list: mid, side, then left, right. For the last
        // sample, left 3 and right 1 give mid (3 + 1) / 2 = 2 and side (3 - 1) / 2 = 1. These
        // values are exactly representable, so they can be compared for equality.
        runKernel(*context, KOLMA_msenc, 5, 0.0, {&mid, &side, &left, &right});
        EXPECT_EQ(mid.values(), (std::vector<double>{1.0, 0.0, 0.0, 1.0, 2.0}));
        EXPECT_EQ(side.values(), (std::vector<double>{0.0, 0.5, -1.0, -1.0, 1.0}));
    }
}

TEST_F(KOLMAMidSideRateTest, DecoderAfterEncoderGivesBackLeftAndRight) {
    // An odd length leaves a remainder for a form that takes two or four samples at a time, so its
    // tail is checked as well.
    const int n = 515;
    const std::vector<double> l = testSignal(n, 11, false), r = testSignal(n, 12, false);
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        GuardedBuffer left(*context, n), right(*context, n, 3);
        left.fill(l);
        right.fill(r);
        // Encode in place (mid onto left, side onto right), then decode in place back.
        runKernel(*context, KOLMA_msenc, n, 0.0, {&left, &right, &left, &right});
        runKernel(*context, KOLMA_msdec, n, 0.0, {&left, &right, &left, &right});
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(left.data()[i], l[size_t(i)], 1e-15) << i;
            EXPECT_NEAR(right.data()[i], r[size_t(i)], 1e-15) << i;
        }
    }
}

TEST_F(KOLMAMidSideRateTest, DecoderIsSafeWithItsOutputsOnItsInputs) {
    // The left output on the mid or the side buffer used to feed the right output the new left
    // value; each arrangement now gives left = M + S and right = M - S.
    const std::vector<double> m = {1.0, 2.0, -3.0, 0.5}, s = {0.25, -1.0, 1.0, 0.5};
    const std::vector<double> left = {1.25, 1.0, -2.0, 1.0}, right = {0.75, 3.0, -4.0, 0.0};
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        struct Arrangement {
            int leftOn, rightOn; // 2 mid, 3 side, -1 a buffer of its own
        };
        for (Arrangement a : {Arrangement{2, 3}, Arrangement{3, 2}, Arrangement{2, -1}, Arrangement{3, -1},
                              Arrangement{-1, 2}, Arrangement{-1, 3}}) {
            // New buffers for each arrangement, since the run before wrote its outputs over mid,
            // side or both.
            GuardedBuffer mid(*context, 4), side(*context, 4), ownLeft(*context, 4), ownRight(*context, 4);
            mid.fill(m);
            side.fill(s);
            GuardedBuffer& l = a.leftOn == 2 ? mid : a.leftOn == 3 ? side : ownLeft;
            GuardedBuffer& r = a.rightOn == 2 ? mid : a.rightOn == 3 ? side : ownRight;
            // The last two operands remain mid and side even when l or r is the same buffer. At
            // sample 0, 1.0 and 0.25 must give 1.25 and 0.75; a right output computed from an
            // already overwritten mid would be 1.25 - 0.25 = 1.0.
            runKernel(*context, KOLMA_msdec, 4, 0.0, {&l, &r, &mid, &side});
            EXPECT_EQ(l.values(), left) << a.leftOn << " " << a.rightOn;
            EXPECT_EQ(r.values(), right) << a.leftOn << " " << a.rightOn;
        }
    }
}

TEST_F(KOLMAMidSideRateTest, InterpolatorStuffsZerosWithAGainOfTwo) {
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        GuardedBuffer in(*context, 5), out(*context, 10, 1);
        in.fill({1.0, -0.5, 0.25, 3.0, -0.0});
        // The sample count is that of the input: 5 samples are read and 10 written, with input i
        // going to output 2i.
        runKernel(*context, KOLMA_interp2, 5, 0.0, {&out, &in});
        EXPECT_EQ(out.values(), (std::vector<double>{2.0, 0.0, -1.0, 0.0, 0.5, 0.0, 6.0, 0.0, -0.0, 0.0}));
        // Equality treats -0.0 and 0.0 as the same, so the sign of the zero carried from input 4
        // to output 8 needs a check of its own.
        EXPECT_TRUE(std::signbit(out.data()[8]));
    }
}

TEST_F(KOLMAMidSideRateTest, DecimatorsSplitEvenAndOddPhases) {
    const int n = 21;
    std::vector<double> signal(2 * n);
    // A ramp makes each sample equal to its index, so an output value tells which input it was
    // taken from.
    for (int i = 0; i < 2 * n; ++i) signal[size_t(i)] = i;
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        GuardedBuffer in(*context, 2 * n), even(*context, n), odd(*context, n, 1);
        in.fill(signal);
        runKernel(*context, KOLMA_decim2, n, 0.0, {&even, &in});
        runKernel(*context, KOLMA_decim2s, n, 0.0, {&odd, &in});
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(even.data()[i], 2 * i);
            EXPECT_EQ(odd.data()[i], 2 * i + 1);
        }
        // In place: the first n samples become the even phase.
        runKernel(*context, KOLMA_decim2, n, 0.0, {&in, &in});
        for (int i = 0; i < n; ++i) EXPECT_EQ(in.data()[i], 2 * i);
        // The kernel reads across 2n samples but writes n of them, so the upper half must still
        // hold the ramp.
        for (int i = n; i < 2 * n; ++i) EXPECT_EQ(in.data()[i], i);
    }
}

} // namespace
} // namespace tml
