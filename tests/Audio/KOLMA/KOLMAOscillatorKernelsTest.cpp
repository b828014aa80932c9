// The recursive oscillators against closed forms: the sine against std::sin, the window against
// the periodic Hann window, the cross-fade's end points and curve; and their independence of how
// the samples are cut into calls.
#include "Audio/KOLMA/KOLMAOscillatorKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tml {
namespace {

using namespace kolmatest;

class KOLMAOscillatorTest : public ::testing::Test {
protected:
    template <class State> State* state(GuardedBuffer& buffer) {
        return reinterpret_cast<State*>(buffer.data());
    }
    // Runs a kernel over n samples in calls of the given lengths, advancing the buffers' handles.
    void runInPieces(const CKOLMAKernelDesc& desc, GuardedBuffer& out, GuardedBuffer& stateBuffer,
                     std::vector<GuardedBuffer*> inputs, const std::vector<int>& pieces) {
        int done = 0;
        for (int piece : pieces) {
            CKOLMATask* task = context->newTask(&desc);
            task->samples = piece;
            // The output and the inputs advance by the samples done, while the state's handle
            // stays put: the oscillator's position is carried from call to call in the state, and
            // the tests of cut blocks depend on that.
            task->setOperand(0, kolmaAdvance(out.handle(), done));
            task->setOperand(1, stateBuffer.handle());
            // Inputs take the operands from 2 on, in list order, so the cross-fade's new signal
            // has to precede the old one.
            for (size_t k = 0; k < inputs.size(); ++k)
                task->setOperand(int(k) + 2, kolmaAdvance(inputs[k]->handle(), done));
            context->runTask(task);
            done += piece;
        }
        EXPECT_TRUE(out.guardsIntact());
        EXPECT_TRUE(stateBuffer.guardsIntact());
    }

    ContextPtr context{CKOLMAContext::create()};
};

TEST_F(KOLMAOscillatorTest, SineFollowsTheSineOfItsPhase) {
    const double fs = 48000.0;
    for (double frequency : {50.0, 997.0, 11025.0}) {
        GuardedBuffer stateBuffer(*context, 6), out(*context, 4096);
        CKOLMASineState* s = state<CKOLMASineState>(stateBuffer);
        s->frequency = frequency;
        s->amplitude = 0.8;
        runKernel(*context, KOLMA_sinei, 0, fs, {&stateBuffer});
        // Initialisation reads frequency and amplitude from the state, takes the sample rate as
        // its constant, and leaves the amplitude in the gain.
        EXPECT_EQ(s->gain, 0.8);
        runKernel(*context, KOLMA_sine, 4096, 0.0, {&out, &stateBuffer});
        const double w = 2.0 * std::numbers::pi * frequency / fs;
        double worst = 0.0;
        // A recursion lets its rounding error build up from sample to sample, so the largest
        // deviation over all 4096 is held to one bound.
        for (int k = 0; k < 4096; ++k)
            worst = std::max(worst, std::fabs(out.data()[k] - 0.8 * std::sin(k * w)));
        EXPECT_LT(worst, 1e-9) << frequency << " Hz";
        // The first output belongs to phase zero, before any advance, so it is exactly 0.
        EXPECT_EQ(out.data()[0], 0.0);
    }
}

TEST_F(KOLMAOscillatorTest, SineGivesTheSameSamplesHoweverTheBlockIsCut) {
    GuardedBuffer stateBuffer(*context, 6), whole(*context, 600), cut(*context, 600);
    CKOLMASineState* s = state<CKOLMASineState>(stateBuffer);
    s->frequency = 440.0;
    s->amplitude = 1.0;
    runKernel(*context, KOLMA_sinei, 0, 44100.0, {&stateBuffer});
    runInPieces(KOLMA_sine, whole, stateBuffer, {}, {600});
    // The state has moved 600 samples on, so it is set up again to start the second run from the
    // same point.
    s->frequency = 440.0;
    s->amplitude = 1.0;
    runKernel(*context, KOLMA_sinei, 0, 44100.0, {&stateBuffer});
    // The lengths sum to 600. They include a single sample and an empty call, and they start later
    // calls at odd offsets such as 1 and 297.
    runInPieces(KOLMA_sine, cut, stateBuffer, {}, {1, 0, 7, 256, 33, 303});
    EXPECT_EQ(firstBitDifference(whole.values(), cut.values()), -1);
}

TEST_F(KOLMAOscillatorTest, WindowIsThePeriodicHannWindowAndContinuesPastTheFrame) {
    const int frame = 256;
    const double gain = 1.5;
    GuardedBuffer stateBuffer(*context, 4), in(*context, 2 * frame), out(*context, 2 * frame);
    std::vector<double> ones(2 * frame, 1.0);
    in.fill(ones);
    // For the window's initialisation the count is the frame length and the constant is the gain.
    runKernel(*context, KOLMA_windowi, frame, gain, {&stateBuffer});
    // The frame in two calls, then a further frame from the same initialisation.
    runInPieces(KOLMA_window, out, stateBuffer, {&in}, {100, frame - 100, frame});
    // Dividing by the frame and not by one less makes the window periodic: with the gain of 1.5 it
    // is 0 at k = 0, 0.75 at 64, 1.5 at 128 and 0 again at 256, where the second frame begins. The
    // input of ones makes the output the window itself.
    for (int k = 0; k < 2 * frame; ++k)
        EXPECT_NEAR(out.data()[k], gain * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / frame)), 1e-12)
            << k;
    EXPECT_NEAR(out.data()[0], 0.0, 1e-15);
    EXPECT_NEAR(out.data()[frame / 2], gain, 1e-12);
}

TEST_F(KOLMAOscillatorTest, WindowRunsInPlace) {
    GuardedBuffer stateBuffer(*context, 4), signal(*context, 64);
    signal.fill(testSignal(64, 3, false));
    // Kept because the kernel writes over its own input.
    const std::vector<double> before = signal.values();
    runKernel(*context, KOLMA_windowi, 64, 1.0, {&stateBuffer});
    runKernel(*context, KOLMA_window, 64, 0.0, {&signal, &stateBuffer, &signal});
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(signal.data()[k],
                    before[size_t(k)] * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / 64)), 1e-14);
}

TEST_F(KOLMAOscillatorTest, CrossFadeRunsFromTheOldSignalToTheNewAlongARaisedCosine) {
    const int length = 480;
    // One sample more than the fade length lets the test see the end point k = 480, where the new
    // signal has fully taken over.
    GuardedBuffer stateBuffer(*context, 3), in(*context, length + 1), from(*context, length + 1),
        out(*context, length + 1);
    in.fill(std::vector<double>(length + 1, 1.0));
    from.fill(std::vector<double>(length + 1, -1.0));
    runKernel(*context, KOLMA_xfadei, length, 0.0, {&stateBuffer});
    runInPieces(KOLMA_xfade, out, stateBuffer, {&in, &from}, {17, length - 17 + 1});
    // w = 0.5 cos(pi k / N); out = (0.5 - w) * 1 + (w + 0.5) * -1 = -2w. The recursion's rounding
    // error grows slowly with k (about 1e-12 at k = 240).
    EXPECT_EQ(out.data()[0], -1.0);
    for (int k = 0; k <= length; ++k)
        EXPECT_NEAR(out.data()[k], -std::cos(std::numbers::pi * k / length), 1e-10) << k;
    EXPECT_NEAR(out.data()[length], 1.0, 1e-10);
    EXPECT_NEAR(out.data()[length / 2], 0.0, 1e-10);
}

TEST_F(KOLMAOscillatorTest, CrossFadeOverOneSampleWritesTheOldSignal) {
    GuardedBuffer stateBuffer(*context, 3), in(*context, 1), from(*context, 1), out(*context, 1);
    in.fill({0.25});
    from.fill({-0.75});
    runKernel(*context, KOLMA_xfadei, 1, 0.0, {&stateBuffer});
    // Sample 0 has w = 0.5, so the output is (0.5 - 0.5) * 0.25 + (0.5 + 0.5) * -0.75 = -0.75; a
    // fade of length one ends before its curve moves.
    runKernel(*context, KOLMA_xfade, 1, 0.0, {&out, &stateBuffer, &in, &from});
    EXPECT_EQ(out.data()[0], -0.75);
}

TEST_F(KOLMAOscillatorTest, CrossFadeWithHalfATurnOfPhaseRunsTheOtherWay) {
    const int length = 64;
    GuardedBuffer stateBuffer(*context, 3), in(*context, length), from(*context, length),
        out(*context, length);
    in.fill(std::vector<double>(length, 1.0));
    // With the old signal at zero, the output is the weight of the new one: 1 at k = 0, 0.5 at k =
    // 32 and near 0 at the last sample.
    from.fill(std::vector<double>(length, 0.0));
    // The constant is the phase in turns, so 0.5 flips the sign of the cosine.
    runKernel(*context, KOLMA_xfadei, length, 0.5, {&stateBuffer});
    runKernel(*context, KOLMA_xfade, length, 0.0, {&out, &stateBuffer, &in, &from});
    // With half a turn, w = -0.5 cos(pi k / N): the output starts at the faded-in signal.
    for (int k = 0; k < length; ++k)
        EXPECT_NEAR(out.data()[k], 0.5 + 0.5 * std::cos(std::numbers::pi * k / length), 1e-12) << k;
}

TEST_F(KOLMAOscillatorTest, CrossFadeRunsInPlaceOnEitherInput) {
    const int length = 40;
    const std::vector<double> a = testSignal(length, 5, false), b = testSignal(length, 6, false);
    std::vector<double> expected;
    {
        GuardedBuffer stateBuffer(*context, 3), in(*context, length), from(*context, length),
            out(*context, length);
        in.fill(a);
        from.fill(b);
        runKernel(*context, KOLMA_xfadei, length, 0.0, {&stateBuffer});
        runKernel(*context, KOLMA_xfade, length, 0.0, {&out, &stateBuffer, &in, &from});
        expected = out.values();
    }
    // The out-of-place result from the block above is the reference. Operand 2 is the new signal
    // and 3 the old; a kernel that stored an output sample before reading both inputs for it would
    // differ here.
    for (int onto : {2, 3}) {
        GuardedBuffer stateBuffer(*context, 3), in(*context, length), from(*context, length);
        in.fill(a);
        from.fill(b);
        runKernel(*context, KOLMA_xfadei, length, 0.0, {&stateBuffer});
        GuardedBuffer& out = onto == 2 ? in : from;
        runKernel(*context, KOLMA_xfade, length, 0.0, {&out, &stateBuffer, &in, &from});
        EXPECT_EQ(firstBitDifference(expected, out.values()), -1) << "output on operand " << onto;
    }
}

} // namespace
} // namespace tml
