#include "Audio/KOLMA/KOLMATriodeKernels.h"

#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMASmoothing.h"
#include "DSPKernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tml {
namespace {

using kolmatest::bitIdentical;
using kolmatest::GuardedBufferSet;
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

    // The module's fallback parameters and resting point at 44.1 kHz. The followers get sloped rate
    // laws unless moduleFollowers asks for the module's flat ones (every mode 0).
    void init(double rate = 44100.0, bool inverted = false, bool moduleFollowers = false) {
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
        state->levelEnv.attackMode = moduleFollowers ? 0 : 1;
        state->levelEnv.releaseMode = moduleFollowers ? 0 : 1;
        state->sagEnv.attackMode = 0;
        state->sagEnv.releaseMode = moduleFollowers ? 0 : 2;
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

// The supply's sag lowers the stage's gain about its operating point: a stage at rest stays there
// however far the supply sags. The factor once scaled the standing current too, so that a sag
// stepped the plate's level and the coupling passed the step on as output.
TEST_F(TriodeKernelsTest, SaggingSupplyLeavesAStageAtRest) {
    init(48000.0, false, true);
    // A loud history: the level follower stands high, and it releases over the second part.
    for (double& s : state->levelEnv.stage) s = 10.0;
    state->levelEnv.output = state->sag = 10.0;
    const int sagging = 480, n = 9600;
    const KOLMAHandle io = bench.buffer(std::vector<double>(size_t(n), 0.0)),
                      control = bench.buffer(std::vector<double>(size_t(n), 0.2));
    bench.run(KOLMA_triode2b, sagging, 0.0, {io, stateHandle, io, control});
    EXPECT_LT(state->sagEnv.output, 0.1);
    bench.run(
        KOLMA_triode2b, n - sagging, 0.0,
        {kolmaAdvance(io, sagging), stateHandle, kolmaAdvance(io, sagging), kolmaAdvance(control, sagging)});
    EXPECT_GT(state->sagEnv.output, 0.9);
    for (int i = 0; i < n; ++i) ASSERT_LT(std::fabs(bench.samples(io)[i]), 1e-6) << i;
}

// A deep gain reduction leaves the grid a faint signal, and a small rise of its drive (the gain
// reduction easing or the input rising a little) raises the output as little. The sag's step of
// the standing current once passed the coupling into the level that drives the sag; on a grid this
// quiet the level's m^(3/8) is steep enough that the loop latched up: 0.4 dB more drive made the
// output some 30 dB louder for half a second.
TEST_F(TriodeKernelsTest, QuietGridFollowsASmallRiseOfItsDrive) {
    constexpr double kRate = 48000.0;
    constexpr int kSettle = int(5 * kRate), kAfter = int(2 * kRate), kWindow = int(kRate / 100);
    const double rise = std::pow(10.0, 0.4 / 20.0);
    struct Case {
        const char* name;
        double input, control; // factors from the change on
    };
    for (const Case& c :
         {Case{"input 0.4 dB louder", rise, 1.0}, Case{"gain reduction 0.4 dB less", 1.0, rise}}) {
        SCOPED_TRACE(c.name);
        init(kRate, false, true);
        std::vector<double> x(size_t(kSettle + kAfter)), u(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            const bool after = i >= size_t(kSettle);
            x[i] = 0.04 * std::sin(2 * kPi * 1000.0 * double(i) / kRate) * (after ? c.input : 1.0);
            u[i] = 0.0055 * (after ? c.control : 1.0); // about 45 dB of gain reduction
        }
        const KOLMAHandle io = bench.buffer(x), control = bench.buffer(u);
        bench.run(KOLMA_triode2b, int32_t(x.size()), 0.0, {io, stateHandle, io, control});
        const double* out = bench.samples(io);
        const auto peak = [&](int from, int count) {
            double p = 0.0;
            for (int i = from; i < from + count; ++i) p = std::max(p, std::fabs(out[i]));
            return p;
        };
        const double before = peak(kSettle - kWindow * 10, kWindow * 10);
        const double settled = peak(kSettle + kAfter - kWindow * 10, kWindow * 10);
        EXPECT_GT(settled, before);
        for (int at = kSettle; at < kSettle + kAfter; at += kWindow)
            ASSERT_LE(20 * std::log10(peak(at, kWindow) / settled), 0.1)
                << (at - kSettle) / kWindow * 10 << " ms after the change";
    }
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

// ---- Faster forms -----------------------------------------------------------------------------------

using kolmatest::availableKernelForms;
using kolmatest::firstBitDifference;
using kolmatest::GuardedBuffer;
using kolmatest::ScopedKernelForm;

// A stage record for the form tests: the module's fallback parameters and resting point at 48 kHz
// with the follower laws the module gives (flat), then changed by `change` after the initialiser.
struct StageCase {
    const char* name;
    std::function<void(CKOLMATriodeState&)> change;
};

const std::vector<StageCase>& stageCases() {
    static const std::vector<StageCase> cases = {
        {"the module's stage", nullptr},
        // Far from rest: the supply sags to its floor and recovers while the level falls.
        {"loud history",
         [](CKOLMATriodeState& s) {
             for (double& v : s.levelEnv.stage) v = 60.0;
             s.levelEnv.output = s.sag = 60.0;
             s.plate = 20.0, s.coupling = -5.0;
         }},
        // Laws with slopes (the envelope module's slow mode) in either follower: the rate needs
        // its division.
        {"sloped level law", [](CKOLMATriodeState& s) { s.levelEnv.attackRateSlope = -1.0; }},
        {"sloped supply law", [](CKOLMATriodeState& s) { s.sagEnv.releaseRateSlope = -1.0; }},
        // Running values where a flat stage's quotient need not be a signed zero.
        // A level stage at zero below a negative one releases with the quotient 0 / 0: the rate
        // falls to the least rate.
        {"negative stage value",
         [](CKOLMATriodeState& s) {
             s.levelEnv.stage[0] = -0.5;
             s.levelEnv.stage[1] = 0.0;
         }},
        {"stage value of NaN", [](CKOLMATriodeState& s) { s.levelEnv.stage[0] = std::nan(""); }},
        // A release coefficient of 2 overshoots below zero onto a stage at zero: 0 / 0 again.
        {"coefficient above 1",
         [](CKOLMATriodeState& s) {
             s.levelEnv.stage[0] = 0.5;
             s.levelEnv.stage[1] = 0.0;
             s.levelEnv.stageCoef[0][1] = 2.0;
         }},
        // A mean-square coefficient of 2 lets the mean square swing below zero after some samples:
        // the level input turns NaN in the middle of a block.
        {"mean square turning negative", [](CKOLMATriodeState& s) { s.meanSquareCoef = 2.0; }},
    };
    return cases;
}

void writeStage(CKOLMAContext& context, GuardedBuffer& buffer, const StageCase& c) {
    for (int i = 0; i < buffer.size(); ++i) buffer.data()[i] = 0.0;
    auto& s = *reinterpret_cast<CKOLMATriodeState*>(buffer.data());
    s.cathodeStart = 0.8279387, s.plateStart = s.couplingStart = 0.4139693;
    s.cathodeFreq = 1000, s.cathodeGain = 1, s.plateFreq = 22000, s.couplingFreq = 5.1, s.feedback = 1;
    s.supply = 200, s.gridBias = 7, s.outputGain = 1.5;
    kolmatest::runKernel(context, KOLMA_triode2i, 0, 48000.0, {&buffer});
    if (c.change) c.change(s);
}

constexpr int kStageDoubles = int(sizeof(CKOLMATriodeState) / sizeof(double));

// Grid drive from silence to far past the bias, with a compressing control signal that reaches
// exactly 1 (no sag) and rises above it; or test signals with infinities, NaN and signed zeros.
void fillSignal(double* data, int n, int operand, bool specials, uint32_t seed) {
    if (specials) {
        const std::vector<double> v = kolmatest::testSignal(n, seed * 7 + uint32_t(operand));
        for (int i = 0; i < n; ++i) data[i] = v[size_t(i)] * (operand == 3 ? 1.0 : 20.0);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const double level = 12.0 * (0.5 + 0.5 * std::sin(i * 0.0021 + seed));
        data[i] = operand == 3 ? std::min(1.2, 0.2 + 1.1 * (0.5 + 0.5 * std::cos(i * 0.0033 + seed)))
                               : level * std::sin(i * (0.05 + 0.01 * seed));
    }
}

// The fused form (the AVX2 selection) re-associates the model's sums and rounds fused products
// once; every other form gives the reference form's bits. A buffer of the fused form matches when
// each value lies within kFusedBound of the reference form's, relative to the buffer's peak (the
// stage record: to the value itself), or to 1 where that is smaller (near its resting point the
// stage's output is the small difference of plate and coupling values near 0.4, and carries their
// rounding); NaN and infinities where the reference form has them.
constexpr double kFusedBound = 1e-11;

bool isFusedForm(KOLMAKernelForm form) {
    return form >= KOLMAKernelForm::avx2;
}

// The worst difference of a buffer over its scale (infinite where a NaN or an infinity is not
// matched).
double fusedError(const std::vector<double>& reference, const std::vector<double>& result, bool record) {
    if (reference.size() != result.size()) return INFINITY;
    double peak = 0.0;
    for (double r : reference)
        if (std::isfinite(r)) peak = std::max(peak, std::fabs(r));
    double worst = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double r = reference[i], y = result[i];
        if (std::isnan(r) || std::isnan(y) || std::isinf(r) || std::isinf(y)) {
            if (!(std::isnan(r) && std::isnan(y)) && r != y) return INFINITY;
            continue;
        }
        worst = std::max(worst, std::fabs(y - r) / std::max(record ? std::fabs(r) : peak, 1.0));
    }
    return worst;
}

// Expects the buffers of a form to match the reference form's: bit for bit, or for the fused
// form within the bound. recordBuffer: the index of the stage record among the buffers.
void expectFormMatches(KOLMAKernelForm form, const std::vector<std::vector<double>>& reference,
                       const std::vector<std::vector<double>>& result, size_t recordBuffer) {
    ASSERT_EQ(result.size(), reference.size());
    for (size_t k = 0; k < result.size(); ++k) {
        if (isFusedForm(form))
            EXPECT_LE(fusedError(reference[k], result[k], k == recordBuffer), kFusedBound)
                << kolmaKernelFormName(form) << ", buffer " << k;
        else
            EXPECT_EQ(firstBitDifference(reference[k], result[k], true), -1)
                << kolmaKernelFormName(form) << ", buffer " << k;
    }
}

// A single call: the single-stage faster forms give the reference form's output and record.
TEST(TriodeKernelForms, SingleStageMatchesTheReference) {
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_triode2, &KOLMA_triode2b}) {
        for (const StageCase& stage : stageCases()) {
            for (bool specials : {false, true}) {
                for (int n : {0, 1, 2, 3, 17, 40, 511, 4095}) {
                    SCOPED_TRACE(testing::Message() << kernel->name << ", " << stage.name << ", n " << n
                                                    << (specials ? ", special values" : ""));
                    const bool sag = kernel == &KOLMA_triode2b;
                    kolmatest::KernelCase c;
                    c.desc = kernel;
                    c.samples = n;
                    c.sizes = sag ? std::vector<int>{n, kStageDoubles, n, n}
                                  : std::vector<int>{n, kStageDoubles, n};
                    // In place, as the module never does but the kernels allow.
                    if (n == 17) c.sameAs = sag ? std::vector<int>{0, 1, 0, 3} : std::vector<int>{0, 1, 0};
                    c.fill = [&](int operand, double* data, int size) {
                        fillSignal(data, size, operand, specials, 1);
                    };
                    c.prepare = [&](CKOLMAContext& context, std::vector<GuardedBuffer*>& operands) {
                        writeStage(context, *operands[1], stage);
                    };
                    std::vector<std::vector<double>> reference;
                    {
                        ScopedKernelForm form(KOLMAKernelForm::reference);
                        reference = kolmatest::runKernelCase(c);
                    }
                    for (KOLMAKernelForm f : availableKernelForms()) {
                        ScopedKernelForm form(f);
                        expectFormMatches(f, reference, kolmatest::runKernelCase(c), 1);
                    }
                }
            }
        }
    }
}

// The fused form takes the level follower's input m^(3/8) from the mean square's exponent and a
// polynomial of its mantissa: with the mean square held (its coefficient 0), the level follower's
// stages, fed that power alone, stay within 1e-12 of the reference form's, relative, for mean
// squares across the exponent range and every eighth of a power of two; at zero and below the
// smallest normal number, where the fused form takes the square root, within 1e-100.
TEST(TriodeKernelForms, FusedLevelInputIsThePowerOfTheMeanSquare) {
    if (!kolmaKernelFormAvailable(KOLMAKernelForm::avx2)) GTEST_SKIP() << "no AVX2";
    std::vector<double> squares = {0.0,  4.9e-324, 1e-310, 2.3e-308, 1e-300,  3e-40,
                                   0.37, 1.0,      2.0,    1e5,      3.3e150, 1.7e308};
    for (int k = -9; k <= 9; ++k) squares.push_back(std::ldexp(1.37, k));
    const int n = 300;
    for (double square : squares) {
        SCOPED_TRACE(testing::Message() << "mean square " << square);
        const StageCase held{"held mean square", [square](CKOLMATriodeState& s) {
                                 s.meanSquareCoef = 0.0;
                                 s.outputMeanSquare = square;
                             }};
        kolmatest::KernelCase c;
        c.desc = &KOLMA_triode2b;
        c.samples = n;
        c.sizes = {n, kStageDoubles, n, n};
        c.fill = [&](int operand, double* data, int size) { fillSignal(data, size, operand, false, 3); };
        c.prepare = [&](CKOLMAContext& context, std::vector<GuardedBuffer*>& operands) {
            writeStage(context, *operands[1], held);
        };
        CKOLMATriodeState records[2];
        for (int fused = 0; fused < 2; ++fused) {
            ScopedKernelForm form(fused ? KOLMAKernelForm::avx2 : KOLMAKernelForm::reference);
            const std::vector<double> record = kolmatest::runKernelCase(c)[1];
            std::memcpy(&records[fused], record.data(), sizeof(CKOLMATriodeState));
        }
        EXPECT_EQ(records[1].outputMeanSquare, square);
        const CKOLMAEnvState &r = records[0].levelEnv, &y = records[1].levelEnv;
        const double normal = square >= 2.2250738585072014e-308;
        for (int k = 0; k <= 4; ++k) {
            const double a = k < 4 ? r.stage[k] : r.output, b = k < 4 ? y.stage[k] : y.output;
            if (normal) {
                EXPECT_LE(std::fabs(b - a), 1e-12 * std::fabs(a))
                    << "stage " << k << ": " << b << " against " << a;
            } else {
                EXPECT_LE(std::fabs(b - a), 1e-100) << "stage " << k;
            }
        }
        if (normal) {
            EXPECT_GT(r.output, 0.0);
        }
    }
}

// Two calls run together (runTaskPair with kolmaTriodeRunPair) leave, in every form, what the
// reference form leaves when it runs them one after the other: outputs, records and inputs.
struct PairCase {
    const CKOLMAKernelDesc* kernel;
    int samples;
    const StageCase* stages[2];
    bool specials = false;
    // Each call writes over its own input.
    bool inPlace = false;
    // The second call's input is the first call's output: the lanes must not run side by side.
    bool chained = false;
    // The second call is one sample shorter.
    bool unequal = false;
};

// With `together` the calls run through runTaskPair, else through runTask one after the other.
std::vector<std::vector<double>> runPair(const PairCase& c, bool together) {
    kolmatest::ContextPtr context(CKOLMAContext::create());
    const int n = c.samples;
    GuardedBufferSet buffers(*context);
    GuardedBuffer* operands[2][4];
    for (int lane = 0; lane < 2; ++lane) {
        const std::string tag = " " + std::to_string(lane);
        operands[lane][1] = buffers.add(kStageDoubles, lane, "record" + tag);
        writeStage(*context, *operands[lane][1], *c.stages[lane]);
        operands[lane][2] = buffers.add(n, lane, "input" + tag);
        fillSignal(operands[lane][2]->data(), n, 2, c.specials, uint32_t(lane + 1));
        operands[lane][3] = buffers.add(n, 1 - lane, "control" + tag);
        fillSignal(operands[lane][3]->data(), n, 3, c.specials, uint32_t(lane + 1));
        operands[lane][0] = c.inPlace ? operands[lane][2] : buffers.add(n, 2, "output" + tag);
    }
    if (c.chained) operands[1][2] = operands[0][0];
    CKOLMATask* tasks[2];
    for (int lane = 0; lane < 2; ++lane) {
        tasks[lane] = context->newTask(c.kernel);
        tasks[lane]->samples = n - (c.unequal && lane == 1 ? 1 : 0);
        for (int k = 0; k < c.kernel->operandCount; ++k)
            tasks[lane]->setOperand(k, operands[lane][k]->handle());
    }
    if (together) {
        context->runTaskPair(tasks[0], tasks[1], kolmaTriodeRunPair);
    } else {
        context->runTask(tasks[0]);
        context->runTask(tasks[1]);
    }
    EXPECT_EQ(context->skippedTaskCount(), 0);
    return buffers.valuesWithGuardsIntact();
}

TEST(TriodeKernelForms, PairsMatchTheReferenceOneAfterTheOther) {
    const auto& stages = stageCases();
    std::vector<PairCase> cases;
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_triode2, &KOLMA_triode2b}) {
        for (int n : {1, 2, 7, 64, 511}) {
            // Both lanes alike, and the module's stage beside each other case: a lane whose
            // values keep it from the lanes takes its partner along to the reference loop.
            for (const StageCase& other : stages) {
                cases.push_back({kernel, n, {&stages[0], &other}});
                cases.push_back({kernel, n, {&other, &other}, true});
            }
            cases.push_back({kernel, n, {&stages[1], &stages[0]}, false, true});
            cases.push_back({kernel, n, {&stages[0], &stages[1]}, false, false, true});
            cases.push_back({kernel, n, {&stages[0], &stages[0]}, false, false, false, true});
        }
    }
    for (const PairCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.kernel->name << " n " << c.samples << ": " << c.stages[0]->name << " | "
                     << c.stages[1]->name << (c.specials ? ", special values" : "")
                     << (c.inPlace ? ", in place" : "") << (c.chained ? ", chained" : "")
                     << (c.unequal ? ", unequal counts" : ""));
        std::vector<std::vector<double>> reference;
        {
            ScopedKernelForm form(KOLMAKernelForm::reference);
            reference = runPair(c, false);
        }
        for (KOLMAKernelForm f : availableKernelForms()) {
            ScopedKernelForm form(f);
            // Each lane's buffers start with its record.
            const std::vector<std::vector<double>> result = runPair(c, true);
            ASSERT_EQ(result.size(), reference.size());
            const size_t perLane = result.size() / 2;
            for (size_t k = 0; k < result.size(); ++k) {
                const bool record = k % perLane == 0;
                if (isFusedForm(f))
                    EXPECT_LE(fusedError(reference[k], result[k], record), kFusedBound)
                        << kolmaKernelFormName(f) << ", buffer " << k;
                else
                    EXPECT_EQ(firstBitDifference(reference[k], result[k], true), -1)
                        << kolmaKernelFormName(f) << ", buffer " << k;
            }
        }
    }
}

// Two stacked stages of two channels (kolmaTriodeRunStacked) leave, in every form, every buffer as
// the sagging pair then the plain pair through kolmaTriodeRunPair leave it: in one loop where the
// plain calls read the sagging calls' outputs (also in place), the pairs one after the other where
// a plain call reads another buffer or a stage's values keep it from the fused form.
struct StackCase {
    int samples;
    const StageCase* sagStages[2];
    const StageCase* plainStages[2];
    bool specials = false;
    // The plain calls write over their inputs, the sagging calls' outputs.
    bool inPlace = false;
    // The second channel's plain call reads a buffer of its own.
    bool ownInput = false;
};

std::vector<std::vector<double>> runStack(const StackCase& c, bool together) {
    kolmatest::ContextPtr context(CKOLMAContext::create());
    const int n = c.samples;
    GuardedBufferSet buffers(*context);
    CKOLMATask* sag[2];
    CKOLMATask* plain[2];
    for (int lane = 0; lane < 2; ++lane) {
        const std::string tag = " " + std::to_string(lane);
        GuardedBuffer* record = buffers.add(kStageDoubles, lane, "sagging record" + tag);
        writeStage(*context, *record, *c.sagStages[lane]);
        GuardedBuffer* in = buffers.add(n, lane, "input" + tag);
        fillSignal(in->data(), n, 2, c.specials, uint32_t(lane + 1));
        GuardedBuffer* control = buffers.add(n, 1 - lane, "control" + tag);
        fillSignal(control->data(), n, 3, c.specials, uint32_t(lane + 1));
        GuardedBuffer* between = buffers.add(n, 2, "sagging output" + tag);
        GuardedBuffer* plainRecord = buffers.add(kStageDoubles, 1 - lane, "plain record" + tag);
        writeStage(*context, *plainRecord, *c.plainStages[lane]);
        GuardedBuffer* plainIn = between;
        if (c.ownInput && lane == 1) {
            plainIn = buffers.add(n, 3, "plain input" + tag);
            fillSignal(plainIn->data(), n, 2, false, 9);
        }
        GuardedBuffer* out = c.inPlace ? plainIn : buffers.add(n, 1, "plain output" + tag);
        sag[lane] = context->newTask(&KOLMA_triode2b);
        plain[lane] = context->newTask(&KOLMA_triode2);
        sag[lane]->samples = plain[lane]->samples = n;
        int k = 0;
        for (GuardedBuffer* b : {between, record, in, control}) sag[lane]->setOperand(k++, b->handle());
        k = 0;
        for (GuardedBuffer* b : {out, plainRecord, plainIn}) plain[lane]->setOperand(k++, b->handle());
    }
    if (together) {
        kolmaTriodeRunStacked(context.get(), sag, plain);
    } else {
        context->runTaskPair(sag[0], sag[1], kolmaTriodeRunPair);
        context->runTaskPair(plain[0], plain[1], kolmaTriodeRunPair);
    }
    EXPECT_EQ(context->skippedTaskCount(), 0);
    return buffers.valuesWithGuardsIntact();
}

TEST(TriodeKernelForms, StackedStagesGiveTheBitsOfThePairsOneAfterTheOther) {
    const auto& stages = stageCases();
    const StageCase* rest = &stages[0];
    const StageCase* loud = &stages[1];
    std::vector<StackCase> cases;
    for (int n : {1, 7, 64, 511}) {
        cases.push_back({n, {rest, rest}, {rest, rest}});
        cases.push_back({n, {loud, rest}, {rest, loud}, true});
        cases.push_back({n, {rest, loud}, {loud, rest}, false, true});
        cases.push_back({n, {rest, rest}, {rest, rest}, false, false, true});
        // A stage whose values keep it from the fused form, in either layer.
        for (const StageCase& other : stages) {
            cases.push_back({n, {&other, rest}, {rest, rest}});
            cases.push_back({n, {rest, rest}, {rest, &other}, true});
        }
    }
    for (const StackCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "n " << c.samples << ": " << c.sagStages[0]->name << " | " << c.sagStages[1]->name
                     << " over " << c.plainStages[0]->name << " | " << c.plainStages[1]->name
                     << (c.specials ? ", special values" : "") << (c.inPlace ? ", in place" : "")
                     << (c.ownInput ? ", own input" : ""));
        for (KOLMAKernelForm f : availableKernelForms()) {
            ScopedKernelForm form(f);
            const std::vector<std::vector<double>> single = runStack(c, false);
            const std::vector<std::vector<double>> result = runStack(c, true);
            ASSERT_EQ(result.size(), single.size());
            for (size_t k = 0; k < result.size(); ++k)
                EXPECT_EQ(firstBitDifference(single[k], result[k], true), -1)
                    << kolmaKernelFormName(f) << ", buffer " << k;
        }
    }
    EXPECT_EQ(kolmaTriodeStacksInOneLoop(),
              kolmaHasFusedMultiplyAdd() && kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2);
}

} // namespace
} // namespace tml
