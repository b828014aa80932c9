#include "Audio/KOLMA/KOLMATriodeKernels.h"

#include "Audio/KOLMA/KOLMASmoothing.h"
#include "DSPKernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace tml {
namespace {

using kolmatest::bitIdentical;
using kolmatest::KernelBench;

using kolmatest::kPi;

// The smoother's gain at f over the target e^-0.05, for a coefficient a.
double matchRatio(double a, double f, double rate) {
    const double w = 2 * kPi * f / rate;
    const double gain = a / std::abs(std::complex<double>(1.0) - (1.0 - a) * std::polar(1.0, -w));
    return gain / std::exp(-0.05);
}

TEST(MatchedSmoothingCoef, BisectsToTheModuleValues) {
    int steps = 0;
    EXPECT_EQ(kolmaMatchedSmoothingCoef(1000.0, 44100.0, &steps), 0.3515625);
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(kolmaMatchedSmoothingCoef(21000.0, 44100.0, &steps), 0.974609375);
    EXPECT_EQ(steps, 9);
    EXPECT_EQ(kolmaMatchedSmoothingCoef(22000.0, 44100.0, &steps), 0.974609375);
    EXPECT_EQ(steps, 9);
    // Every frequency up to half the rate ends within 0.1 % of the target gain.
    for (double rate : {8000.0, 44100.0, 192000.0}) {
        for (double f = 0.5; f <= rate / 2; f *= 1.37) {
            const double a = kolmaMatchedSmoothingCoef(f, rate);
            EXPECT_NEAR(matchRatio(a, f, rate), 1.0, 0.00101) << f << " Hz at " << rate;
        }
    }
}

// A frequency of 0 or NaN once made the bisection loop forever on the audio thread; every input now
// ends within the step limit with a coefficient in (0, 1].
TEST(MatchedSmoothingCoef, EndsForEveryInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Case {
        double f, rate;
    };
    for (const Case c :
         {Case{0.0, 44100}, Case{nan, 44100}, Case{-5.0, 44100}, Case{-inf, 44100}, Case{inf, 44100},
          Case{1e9, 44100}, Case{4.9e-324, 44100}, Case{1000, 0.0}, Case{1000, nan}, Case{1000, -1}}) {
        int steps = -1;
        const double a = kolmaMatchedSmoothingCoef(c.f, c.rate, &steps);
        EXPECT_LE(steps, kKOLMAMatchedCoefMaxSteps);
        EXPECT_TRUE(a > 0.0 && a <= 1.0) << c.f << " Hz at " << c.rate << ": " << a;
    }
    // Above half the rate: the coefficient of half the rate.
    EXPECT_EQ(kolmaMatchedSmoothingCoef(30000.0, 44100.0), kolmaMatchedSmoothingCoef(22050.0, 44100.0));
    EXPECT_EQ(kolmaMatchedSmoothingCoef(0.0, 44100.0), kolmaMatchedSmoothingCoef(44100.0 * 1e-9, 44100.0));
}

class TriodeKernelsTest : public ::testing::Test {
protected:
    KernelBench bench;
    CKOLMATriodeState* state = nullptr;
    KOLMAHandle stateHandle = bench.record(&state);

    // The module's fallback parameters and resting point at 44.1 kHz.
    void init(double rate = 44100.0, bool inverted = false) {
        state->cathodeStart = 0.8279387;
        state->plateStart = 0.4139693;
        state->couplingStart = 0.4139693;
        state->cathodeFreq = 1000;
        state->cathodeGain = 1;
        state->plateFreq = 22000;
        state->couplingFreq = 5.1;
        state->feedback = 1;
        state->supply = 200;
        state->gridBias = 7;
        state->isOutputInverted = inverted;
        state->outputGain = 2;
        state->levelEnv.attackMode = 1;
        state->levelEnv.releaseMode = 1;
        state->sagEnv.attackMode = 0;
        state->sagEnv.releaseMode = 2;
        bench.run(KOLMA_triode2i, 0, rate, {stateHandle});
    }
};

std::vector<double> drive(int n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(0.0, 12.0);
    std::vector<double> v(static_cast<size_t>(n));
    double a = 1;
    for (int i = 0; i < n; ++i) {
        if (i % 700 == 0) a = level(random);
        v[size_t(i)] = a * std::sin(2 * kPi * 440.0 / 44100.0 * i);
    }
    return v;
}

// The stage written plainly: (1 - (1 - d)^3) (g)^1.5 with d and g the positive parts of the plate
// and grid terms, doubled, d at most 1 (full headroom) and g at most |P / G|.
TEST_F(TriodeKernelsTest, FollowsThePlainModel) {
    init(44100.0, true);
    EXPECT_EQ(state->cathodeCoef, 0.3515625);
    EXPECT_EQ(state->plateCoef, 0.974609375);
    EXPECT_EQ(state->signedGain, -2.0);
    const int n = 8000;
    const std::vector<double> x = drive(n, 1);
    const KOLMAHandle io = bench.buffer(x);
    bench.run(KOLMA_triode2, n, 0.0, {io, stateHandle, io});

    const double v = 200, b = 7, pc = 0.974609375, kc = 0.3515625;
    const double cc = kolmaOnePoleCoef(2 * kPi * 5.1 / 44100);
    double k = 0.8279387, p = 0.4139693, c = 0.4139693;
    for (int i = 0; i < n; ++i) {
        const double d = std::min(1.0, 2 * std::max(0.0, (v - k - p) / (2 * v)));
        const double g = std::min(v / b, 2 * std::max(0.0, (b + x[size_t(i)] - k) / (2 * b)));
        const double current = (1 - std::pow(1 - d, 3)) * std::pow(g, 1.5);
        const double p1 = p + (current - p - c) * pc;
        const double k1 = k + (current - k) * kc;
        const double c1 = c + (p - c) * cc;
        p = p1, k = k1, c = c1;
        ASSERT_NEAR(bench.samples(io)[i], -2 * (p - c), 1e-9) << i;
    }
    // Strong negative drive cuts the grid off: no current, the plate relaxes toward -feedback * c.
    EXPECT_LT(*std::min_element(x.begin(), x.end()), -7.0 - 1.0);
}

// With the control at 1 the supply factor stays 1: the sagging stage is the plain one.
TEST_F(TriodeKernelsTest, ControlOfOneDoesNotSag) {
    const int n = 6000;
    const std::vector<double> x = drive(n, 2);
    init();
    const KOLMAHandle plain = bench.buffer(x);
    bench.run(KOLMA_triode2, n, 0.0, {plain, stateHandle, plain});
    init();
    const KOLMAHandle sagging = bench.buffer(x), control = bench.buffer(std::vector<double>(size_t(n), 1.0));
    bench.run(KOLMA_triode2b, n, 0.0, {sagging, stateHandle, sagging, control});
    EXPECT_EQ(state->sagEnv.output, 1.0);
    EXPECT_GT(state->sag, 0.0);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(bench.samples(sagging)[i], bench.samples(plain)[i], 1e-12) << i;
}

// A loud output with the control at 0 drives the raw supply factor to its floor 0.01, which the
// supply follower approaches from above.
TEST_F(TriodeKernelsTest, SupplyFactorFloorsAtOnePercent) {
    init();
    for (double& s : state->levelEnv.stage) s = 100.0;
    state->levelEnv.output = 100.0;
    state->sag = 100.0;
    const int n = 2000;
    const KOLMAHandle io = bench.buffer(drive(n, 3)),
                      control = bench.buffer(std::vector<double>(size_t(n), 0.0));
    for (int i = 0; i < n; ++i) {
        bench.run(KOLMA_triode2b, 1, 0.0,
                  {kolmaAdvance(io, i), stateHandle, kolmaAdvance(io, i), kolmaAdvance(control, i)});
        ASSERT_GE(state->sagEnv.output, 0.01) << i;
    }
    EXPECT_LT(state->sagEnv.output, 0.0101);
    bench.run(KOLMA_triode2c, 0, 0.0, {stateHandle});
    EXPECT_EQ(state->sagEnv.output, 1.0);
    EXPECT_EQ(state->levelEnv.output, 0.0);
    EXPECT_EQ(state->sag, 0.0);
    EXPECT_EQ(state->plate, state->plateStart);
    EXPECT_EQ(state->outputMeanSquare, 0.0);
}

// Drive far beyond the bias once made the plate drop go below zero, where the cubic plate term
// kept growing and the plate and coupling values swung ever wider until they overflowed (a square
// wave of 1e5 did within 1000 samples); a control above 1 raised the supply factor without limit
// through the stage's own output level. Every running value now stays bounded: the output never
// exceeds the current the limited grid can draw, and the supply factor stays at or below 1.
TEST_F(TriodeKernelsTest, ExtremeDriveStaysBounded) {
    struct Case {
        const char* name;
        double amplitude;
        double control; // 0: the plain kernel
    };
    const int n = 20000;
    for (const Case& c :
         {Case{"plain, 1e5", 1e5, 0.0}, Case{"plain, 1e300", 1e300, 0.0}, Case{"sagging, 1e5", 1e5, 1.0},
          Case{"sagging, control 2000", 10.0, 2000.0}, Case{"sagging, 1e6 at control 0.001", 1e6, 0.001}}) {
        SCOPED_TRACE(c.name);
        init();
        std::vector<double> x(static_cast<size_t>(n), 0.0);
        for (int i = 0; i < n; ++i) x[size_t(i)] = (i / 50) % 2 ? c.amplitude : -c.amplitude;
        const KOLMAHandle io = bench.buffer(x);
        if (c.control == 0.0) {
            bench.run(KOLMA_triode2, n, 0.0, {io, stateHandle, io});
        } else {
            const KOLMAHandle control = bench.buffer(std::vector<double>(size_t(n), c.control));
            bench.run(KOLMA_triode2b, n, 0.0, {io, stateHandle, io, control});
            EXPECT_LE(state->sagEnv.output, 1.0);
        }
        for (double v : {state->cathode, state->plate, state->coupling, state->outputMeanSquare, state->sag})
            EXPECT_TRUE(std::isfinite(v));
        // The current is at most (P / G)^1.5 = 28.6^1.5, and so are the plate and coupling values.
        const double bound = 2.0 * 2.0 * std::pow(200.0 / 7.0, 1.5);
        int outside = 0;
        for (int i = 0; i < n; ++i) outside += !(std::fabs(bench.samples(io)[i]) <= bound);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(TriodeKernelsTest, BlockSizesDoNotChangeTheOutput) {
    const int n = 30000;
    const std::vector<double> x = drive(n, 4);
    std::vector<double> gainSignal(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) gainSignal[size_t(i)] = 0.3 + 0.7 * (0.5 + 0.5 * std::cos(i * 0.001));
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_triode2, &KOLMA_triode2b}) {
        std::vector<double> results[2];
        for (int split = 0; split < 2; ++split) {
            init();
            const KOLMAHandle io = bench.buffer(x), control = bench.buffer(gainSignal);
            auto call = [&](int32_t start, int32_t count) {
                const KOLMAHandle at = kolmaAdvance(io, start);
                if (kernel == &KOLMA_triode2)
                    bench.run(*kernel, count, 0.0, {at, stateHandle, at});
                else
                    bench.run(*kernel, count, 0.0, {at, stateHandle, at, kolmaAdvance(control, start)});
            };
            if (split == 0)
                call(0, n);
            else
                kolmatest::inRandomBlocks(n, 21, call);
            results[split] = bench.read(io, n);
        }
        EXPECT_TRUE(bitIdentical(results[0], results[1])) << kernel->name;
    }
}

} // namespace
} // namespace tml
