/*
 * Checks the four kernels that accumulate power spectra (average, sum, maximum and falling
 * maximum) against formulas written out bin by bin. A table pairs each kernel with its mode, and
 * the mode selects the formula that gives the reference. In the formulas a spectrum of n bins
 * takes a packed frame of 2(n - 1) doubles, with bin 0 and the Nyquist bin as the real values in
 * elements 0 and 1. The kernels update the stored powers in place, so the tests load them again
 * before each run.
 */
#include "Audio/KOLMA/KOLMASpectrumKernels.h"
#include "Audio/KOLMA/KOLMATransformTestSupport.h"

#include <string>

namespace tml {
namespace {

using namespace transformtest;

using SpectrumKernelsTest = TransformKernelTest;

enum class Mode { kAverage, kSum, kMaximum, kFallingMaximum };

struct Kernel {
    const char* what;
    const CKOLMAKernelDesc* desc;
    Mode mode;
};
const Kernel kKernels[] = {{"specavg", &KOLMA_specavg, Mode::kAverage},
                           {"specadd", &KOLMA_specadd, Mode::kSum},
                           {"specmax", &KOLMA_specmax, Mode::kMaximum},
                           {"specrtmax", &KOLMA_specrtmax, Mode::kFallingMaximum}};

// The accumulated spectrum by the formulas, written out bin by bin in their order of evaluation.
std::vector<double> expected(Mode mode, const std::vector<double>& stored, const std::vector<double>& frame,
                             double a) {
    const size_t n = stored.size();
    std::vector<double> result = stored;
    for (size_t k = 0; k < n; ++k) {
        const double s = stored[k];
        double next;
        // The end bins are real and share the frame's first two elements, so the last bin reads
        // element 1 and not element 2k, which would lie one past the end: for n = 9, 2k is 16 in a
        // frame of 16.
        if (k == 0 || k == n - 1) {
            const double x = k == 0 ? frame[0] : frame[1];
            const double p = x * x;
            switch (mode) {
            case Mode::kAverage:
                next = s + (p - s) * a;
                break;
            case Mode::kSum:
                next = p + s;
                break;
            case Mode::kMaximum:
                next = p > s ? p : s;
                break;
            default:
                // A higher power replaces the stored one at once; a lower one pulls it down by a
                // part a of the distance. Stored 8, new 4 and a = 0.25 give (4 - 8) * 0.25 + 8 =
                // 7.
                next = p > s ? p : (p - s) * a + s;
                break;
            }
        } else {
            const double re = frame[2 * k], im = frame[2 * k + 1];
            const double p = im * im + re * re;
            switch (mode) {
            case Mode::kAverage:
                // Subtracting s before adding re * re can round differently from p - s. The
                // results are compared bit for bit, so this order of operations is part of what is
                // checked; the sum below keeps its own order likewise.
                next = s + ((im * im - s) + re * re) * a;
                break;
            case Mode::kSum:
                next = (im * im + s) + re * re;
                break;
            case Mode::kMaximum:
                next = p > s ? p : s;
                break;
            default:
                next = p > s ? p : (p - s) * a + s;
                break;
            }
        }
        result[k] = next;
    }
    return result;
}

TEST_F(SpectrumKernelsTest, EachKernelFollowsItsFormulaOnEveryBin) {
    for (const Kernel& kernel : kKernels) {
        // Two bins are the end bins alone, with a frame of two values; three add one inner bin and
        // four add two, so short remainders are met as well as long runs.
        for (int n : {2, 3, 4, 17, 33, 513, 2049}) {
            const int frameSize = 2 * (n - 1);
            for (int misalign : {0, 1}) {
                const std::vector<double> frame = randomValues(size_t(frameSize), unsigned(n), -4.0, 4.0);
                // Stored powers around the new ones, so that both branches of the maxima are taken.
                const std::vector<double> stored = randomValues(size_t(n), unsigned(n) + 1, 0.0, 16.0);
                const double a = 0.3;
                SlotBuffer power(*context, n, misalign), input(*context, frameSize, 1 - misalign);
                power.assign(stored);
                input.assign(frame);
                runKernel(*context, *kernel.desc, n, a, {power.handle(), input.handle()});
                EXPECT_TRUE(sameBits(power.toVector(), expected(kernel.mode, stored, frame, a)))
                    << kernel.what << " n " << n;
                EXPECT_EQ(input.toVector(), frame) << kernel.what;
                EXPECT_TRUE(power.intact() && input.intact()) << kernel.what << " n " << n;
            }
        }
    }
}

TEST_F(SpectrumKernelsTest, CoefficientsAtTheirEnds) {
    const int n = 9, frameSize = 16;
    const std::vector<double> frame = randomValues(frameSize, 41, -3.0, 3.0);
    const std::vector<double> stored = randomValues(n, 42, 0.0, 9.0);
    SlotBuffer power(*context, n), input(*context, frameSize);
    input.assign(frame);
    auto run = [&](const CKOLMAKernelDesc& kernel, double a) {
        power.assign(stored);
        runKernel(*context, kernel, n, a, {power.handle(), input.handle()});
        return power.toVector();
    };
    // Averaging with a = 0 keeps the stored spectrum; with a = 1 it is the new power.
    EXPECT_EQ(run(KOLMA_specavg, 0.0), stored);
    const std::vector<double> replaced = run(KOLMA_specavg, 1.0);
    EXPECT_EQ(replaced[0], frame[0] * frame[0]);
    EXPECT_EQ(replaced[n - 1], frame[1] * frame[1]);
    for (int k = 1; k < n - 1; ++k)
        EXPECT_NEAR(replaced[size_t(k)],
                    frame[size_t(2 * k)] * frame[size_t(2 * k)] +
                        frame[size_t(2 * k + 1)] * frame[size_t(2 * k + 1)],
                    1e-14)
            << k;
    // A falling maximum that does not fall is the maximum.
    EXPECT_EQ(run(KOLMA_specrtmax, 0.0), run(KOLMA_specmax, 0.0));
    // It falls toward a lower new power by the coefficient.
    const std::vector<double> fallen = run(KOLMA_specrtmax, 0.25);
    const std::vector<double> held = run(KOLMA_specmax, 0.25);
    // The maximum's formula has no coefficient, so held is the larger of p and s. Where p is
    // lower, the fallen value lies between p and s and cannot exceed it.
    for (int k = 0; k < n; ++k) EXPECT_LE(fallen[size_t(k)], held[size_t(k)]) << k;
}

TEST_F(SpectrumKernelsTest, TheNyquistValueReachesTheLastBinOnly) {
    const int n = 9, frameSize = 16;
    std::vector<double> frame(frameSize, 0.0);
    // Element 1 is the Nyquist value, so the last bin's power is 3 * 3 = 9; averaged from 0 with a
    // = 0.5 it is 4.5. Were it taken for an imaginary part of bin 0, the 9 would turn up there.
    frame[1] = 3.0;
    SlotBuffer power(*context, n), input(*context, frameSize);
    input.assign(frame);
    for (const Kernel& kernel : kKernels) {
        power.assign(std::vector<double>(n, 0.0));
        runKernel(*context, *kernel.desc, n, 0.5, {power.handle(), input.handle()});
        const std::vector<double> result = power.toVector();
        for (int k = 0; k < n - 1; ++k) EXPECT_EQ(result[size_t(k)], 0.0) << kernel.what << " bin " << k;
        EXPECT_EQ(result[n - 1], kernel.mode == Mode::kAverage ? 4.5 : 9.0) << kernel.what;
    }
}

TEST_F(SpectrumKernelsTest, FewerThanTwoBinsTouchNothing) {
    SlotBuffer power(*context, 2), input(*context, 2);
    input.assign({5.0, 7.0});
    for (const Kernel& kernel : kKernels) {
        // With fewer than two bins there is no separate first and last bin to write. The powers of
        // the inputs, 25 and 49, differ from the stored 1 and 2, so a stray write would show.
        for (int n : {1, 0, -3}) {
            power.assign({1.0, 2.0});
            runKernel(*context, *kernel.desc, n, 0.5, {power.handle(), input.handle()});
            EXPECT_EQ(power.toVector(), (std::vector<double>{1.0, 2.0})) << kernel.what << " n " << n;
            EXPECT_TRUE(power.intact());
        }
    }
}

} // namespace
} // namespace tml
