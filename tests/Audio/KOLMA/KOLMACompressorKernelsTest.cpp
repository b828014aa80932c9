#include "Audio/KOLMA/KOLMACompressorKernels.h"

#include "DSPKernelTestSupport.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tml {
namespace {

using kolmatest::bitIdentical;
using kolmatest::KernelBench;

using kolmatest::kPi;

// ---- Gain computer ------------------------------------------------------------------------------

class CompKernelsTest : public ::testing::Test {
protected:
    KernelBench bench;
    CKOLMACompState* state = nullptr;
    KOLMAHandle stateHandle = bench.record(&state);

    void init(double threshold, double ratio, double knee) {
        state->threshold = threshold;
        state->ratioFactor = 1.0 / ratio;
        state->kneeWidth = knee;
        bench.run(KOLMA_alphacompi, 0, 0.0, {stateHandle});
    }
    std::vector<double> gains(const CKOLMAKernelDesc& kernel, const std::vector<double>& levels) {
        const KOLMAHandle h = bench.buffer(levels);
        bench.run(kernel, int32_t(levels.size()), 0.0, {h, stateHandle, h});
        return bench.read(h, int32_t(levels.size()));
    }
    double gainDb(const CKOLMAKernelDesc& kernel, double levelDb) {
        return 20.0 * std::log10(gains(kernel, {std::pow(10.0, levelDb / 20.0)})[0]);
    }
};

// The soft knee as plane geometry: the circle tangent to g = 0 at o = b = -w/2 and to g = s o.
struct Knee {
    double s, b, rho, end;
    Knee(double ratio, double w) {
        s = 1.0 / ratio - 1.0;
        b = -w / 2.0;
        rho = s * b / (std::sqrt(1.0 + s * s) - 1.0); // distance of the centre (b, -rho) to the line = rho
        end = (b - s * rho) / (1.0 + s * s);          // foot of the perpendicular on the line
    }
    double gain(double o) const {
        if (o <= b) return 0.0;
        if (o >= end) return s * o;
        return -rho + std::sqrt(rho * rho - (o - b) * (o - b));
    }
};

TEST_F(CompKernelsTest, StaticCurveFollowsTheTangentArcInEveryVariant) {
    struct Case {
        double threshold, ratio, knee;
    };
    for (const Case c : {Case{-20, 4, 6}, Case{-30, 2, 12}, Case{0, 20, 3}, Case{-10, 1.5, 20}}) {
        init(c.threshold, c.ratio, c.knee);
        const Knee knee(c.ratio, c.knee);
        EXPECT_NEAR(state->kneeEnd, knee.end, 1e-12);
        for (double o = -30; o <= 30; o += 0.37) {
            const double expected = knee.gain(o);
            EXPECT_NEAR(gainDb(KOLMA_alphacomp, c.threshold + o), expected, 1e-9) << o;
            EXPECT_NEAR(gainDb(KOLMA_alphacompe, c.threshold + o), -expected, 1e-9) << o;
            EXPECT_NEAR(gainDb(KOLMA_alphacompd, c.threshold - o), expected, 1e-9) << o;
            EXPECT_NEAR(gainDb(KOLMA_alphacompde, c.threshold - o), -expected, 1e-9) << o;
        }
        // Gain and slope are continuous at both ends of the knee.
        for (double edge : {state->kneeStart, state->kneeEnd}) {
            const double h = 1e-5;
            const double below = gainDb(KOLMA_alphacomp, c.threshold + edge - h);
            const double at = gainDb(KOLMA_alphacomp, c.threshold + edge);
            const double above = gainDb(KOLMA_alphacomp, c.threshold + edge + h);
            EXPECT_NEAR(below, at, 1e-4);
            EXPECT_NEAR(above, at, 1e-4);
            EXPECT_NEAR((at - below) / h, (above - at) / h, 1e-3) << edge;
        }
        // Exactly at the knee start: a gain of exactly 1.
        EXPECT_EQ(gains(KOLMA_alphacomp, {std::exp((c.threshold + state->kneeStart) / 8.685889638065037)})[0],
                  1.0);
    }
}

TEST_F(CompKernelsTest, SlopeLimitsAndHardKnee) {
    init(-20, 1, 6);
    EXPECT_EQ(state->slope, -9.999999999998899e-05);
    init(-20, 500, 6); // r = 0.002
    EXPECT_EQ(state->slope, -1.0);
    init(-20, 4, 0);
    EXPECT_EQ(state->kneeEnd, 0.0);
    for (double o : {-10.0, -0.001, 0.001, 10.0})
        EXPECT_NEAR(gainDb(KOLMA_alphacomp, -20 + o), o > 0 ? -0.75 * o : 0, 1e-9);
}

// No level gives an infinite, zero or NaN gain in any variant (a level of 0 once gave
// 1 / exp(-inf) in the reciprocal below-threshold variant).
TEST_F(CompKernelsTest, EveryLevelGivesAFinitePositiveGain) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> levels{0.0, -0.0, 4.9e-324, 1e-300, 1e300, inf, -1.0, std::nan("")};
    for (double ratio : {1.0, 4.0, 1000.0}) {
        init(-20, ratio, 6);
        for (const CKOLMAKernelDesc* k :
             {&KOLMA_alphacomp, &KOLMA_alphacompe, &KOLMA_alphacompd, &KOLMA_alphacompde}) {
            const std::vector<double> g = gains(*k, levels);
            for (size_t i = 0; i < levels.size(); ++i)
                EXPECT_TRUE(std::isfinite(g[i]) && g[i] > 0.0)
                    << k->name << " level " << levels[i] << " gain " << g[i];
        }
        EXPECT_EQ(gains(KOLMA_alphacomp, {0.0})[0], 1.0);
        EXPECT_NEAR(gains(KOLMA_alphacompde, {0.0})[0] / 1e300, 1.0, 1e-9);
    }
}

// The SSE2 form skips the logarithm on the unity side of the knee: it gives the reference form's
// bits for levels swept densely across the knee's edges (a thousandth of a dB either side, in
// steps near the rounding of the logarithm), for every variant, hard and soft knees, thresholds at
// both ends of the range, and the levels that tell operations apart (zeros, denormals,
// infinities, NaN, negative levels). The AVX2 form's vector logarithm and exponential keep every
// gain within 1e-12 of the reference form's, relative, the unity gains exactly 1, in every block
// length (its last samples go through a padded vector); so do the AVX-512 form's eight lanes.
TEST(CompKernelForms, EveryFormGivesTheReferenceGains) {
    using namespace kolmatest;
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> specials{0.0, -0.0, 4.9e-324, 1e-300, 1e300, inf, -inf, -1.0, std::nan("")};
    struct Setting {
        double threshold, ratio, knee;
    };
    for (const Setting& setting :
         {Setting{-15, 1.75, 6}, Setting{-60, 20, 0}, Setting{12, 1, 40}, Setting{-30, 4, 0.01}}) {
        const double b = -0.5 * setting.knee;
        std::vector<double> levels = specials;
        for (double edge : {setting.threshold + b, setting.threshold - b})
            for (int k = -2000; k <= 2000; ++k) {
                const double db = edge + k * (k % 7 == 0 ? 5e-7 : 1e-10);
                levels.push_back(std::exp(db / 8.685889638065037));
            }
        std::mt19937 random(7);
        std::uniform_real_distribution<double> db(-120.0, 30.0);
        for (int k = 0; k < 500; ++k) levels.push_back(std::pow(10.0, db(random) / 20.0));
        for (const CKOLMAKernelDesc* kernel :
             {&KOLMA_alphacomp, &KOLMA_alphacompe, &KOLMA_alphacompd, &KOLMA_alphacompde}) {
            KernelCase c;
            c.desc = kernel;
            c.samples = int32_t(levels.size());
            c.sizes = {c.samples, int(sizeof(CKOLMACompState) / 8), c.samples};
            c.fill = [&](int operand, double* data, int size) {
                if (operand == 2)
                    for (int i = 0; i < size; ++i) data[i] = levels[size_t(i)];
                else if (operand == 1) {
                    auto* state = reinterpret_cast<CKOLMACompState*>(data);
                    state->threshold = setting.threshold;
                    state->ratioFactor = 1.0 / setting.ratio;
                    state->kneeWidth = setting.knee;
                }
            };
            c.prepare = [](CKOLMAContext& context, std::vector<GuardedBuffer*>& operands) {
                runKernel(context, KOLMA_alphacompi, 0, 0.0, {operands[1]});
            };
            for (int32_t samples : {c.samples, c.samples - 1, c.samples - 2, c.samples - 3}) {
                c.samples = samples;
                std::vector<std::vector<double>> reference;
                {
                    ScopedKernelForm form(KOLMAKernelForm::reference);
                    reference = runKernelCase(c);
                }
                for (KOLMAKernelForm f : availableKernelForms()) {
                    ScopedKernelForm form(f);
                    const std::vector<double> gains = runKernelCase(c)[0];
                    if (f < KOLMAKernelForm::avx2) {
                        EXPECT_EQ(firstBitDifference(reference[0], gains), -1)
                            << kernel->name << " " << kolmaKernelFormName(f);
                        continue;
                    }
                    int worst = -1;
                    double worstError = 0.0;
                    for (int32_t i = 0; i < samples; ++i) {
                        const double r = reference[0][size_t(i)], g = gains[size_t(i)];
                        const double error = r == g ? 0.0 : std::fabs(g - r) / std::fabs(r);
                        if (!(error <= worstError)) worst = i, worstError = error;
                        if (r == 1.0 && g != 1.0)
                            ADD_FAILURE() << kernel->name << ": a unity gain " << g << " at " << i;
                    }
                    EXPECT_LE(worstError, 1e-12) << kernel->name << " n=" << samples << ", level "
                                                 << (worst >= 0 ? levels[size_t(worst)] : 0.0) << ": "
                                                 << (worst >= 0 ? gains[size_t(worst)] : 0.0) << " against "
                                                 << (worst >= 0 ? reference[0][size_t(worst)] : 0.0);
                }
            }
        }
    }
}

// ---- Envelope -----------------------------------------------------------------------------------

struct EnvParams {
    double attack, release;
    int attackMode, releaseMode;
    double minRate, punch;
    bool relative, inverted;
};

enum class Kind { Rising, Falling, FallingCeiling };

// The envelope as written down plainly: four one-pole smoothers in a cascade whose -3 dB points lie
// at 1 / T for the stage times T = 1/8, 1/4, 1/2, 1 of the half time (halved in the slow mode,
// doubled in relative mode), each moving by a rate factor of its mode, blended by the punch.
class EnvModel {
public:
    EnvModel(const EnvParams& p, double rate) : m_p(p) {
        const double mult[4] = {0.125, 0.25, 0.5, 1.0};
        for (int k = 0; k < 4; ++k) {
            m_attack[k] = coef(p.attack, p.attackMode, mult[k], rate);
            m_release[k] = coef(p.release, p.releaseMode, mult[k], rate);
            m_s[k] = p.inverted ? 1.0 : 0.0;
        }
        m_out = p.inverted ? 1.0 : 0.0;
        // Stage j (1 to 3) sounds over punch positions where its flag is set; between positions
        // of the 0.5-spaced grid its weight follows a raised cosine.
        const unsigned flags[3] = {0b000111, 0b001110, 0b011100};
        const double f = 6.0 * p.punch - 0.5;
        const int at = int(std::floor(f));
        for (int j = 0; j < 3; ++j) {
            if (at < 0) {
                m_w[j] = j == 0;
            } else if (at >= 5) {
                m_w[j] = 0;
            } else {
                const double x = f - at, up = 0.5 - 0.5 * std::cos(x * kPi);
                const double from = (flags[j] >> at) & 1, to = (flags[j] >> (at + 1)) & 1;
                m_w[j] = from + (to - from) * up;
            }
        }
    }

    double step(Kind kind, double x, double ceiling) {
        const double prev = m_out;
        double u = x;
        if (m_p.relative) {
            u = kind == Kind::Rising ? x / (prev + 1e-15) : x / prev;
            ceiling = ceiling / prev;
        }
        for (int k = 0; k < 4; ++k) {
            const double s = m_s[k];
            const bool attack = kind == Kind::Rising ? u >= s : u <= s;
            double ratio;
            if (kind == Kind::Rising)
                ratio = attack ? s / (u + 1e-15) : u / s;
            else
                ratio = attack ? u / (s + 1e-15) : s / u;
            const int mode = attack ? m_p.attackMode : m_p.releaseMode;
            const double rate = std::max(m_p.minRate, mode == 0 ? 1.0 : mode == 1 ? ratio : 1.0 - ratio);
            const bool hold = kind == Kind::FallingCeiling && k == 0 && !attack && ceiling < s;
            if (!hold) m_s[k] = s + (u - s) * rate * (attack ? m_attack[k] : m_release[k]);
            u = m_s[k];
        }
        m_out =
            (m_w[0] * m_s[0] + m_w[1] * m_s[1] + m_w[2] * m_s[2] + m_s[3]) / (1.0 + m_w[0] + m_w[1] + m_w[2]);
        return m_p.relative ? prev * m_out : m_out;
    }

private:
    double coef(double time, int mode, double mult, double rate) const {
        const double t = (m_p.relative ? 2.0 : 1.0) * (mode == 2 ? 0.5 : 1.0) * mult * time;
        const double w = std::min(2.0 * kPi / (rate * t), kPi);
        // y += a (x - y) has |H| = 1/sqrt(2) at w where (1 - a) solves b^2 - 2 (2 - cos w) b + 1 = 0.
        const double q = 2.0 - std::cos(w);
        return 1.0 - (q - std::sqrt(q * q - 1.0));
    }

    EnvParams m_p;
    double m_attack[4], m_release[4], m_s[4], m_w[3], m_out;
};

class EnvKernelsTest : public ::testing::Test {
protected:
    KernelBench bench;

    KOLMAHandle newState(const EnvParams& p, double rate, CKOLMAEnvState** state = nullptr) {
        CKOLMAEnvState* e = nullptr;
        const KOLMAHandle h = bench.record(&e);
        write(*e, p);
        bench.run(KOLMA_alphaenvi, 0, rate, {h});
        if (state) *state = e;
        return h;
    }
    static void write(CKOLMAEnvState& e, const EnvParams& p) {
        e.attackTime = p.attack;
        e.releaseTime = p.release;
        e.attackMode = p.attackMode;
        e.releaseMode = p.releaseMode;
        e.isInverted = p.inverted;
        e.minRate = p.minRate;
        e.punch = p.punch;
        e.isRelative = p.relative;
    }
    const CKOLMAKernelDesc& kernel(Kind kind) {
        return kind == Kind::Rising    ? KOLMA_alphaenv
               : kind == Kind::Falling ? KOLMA_alphaenvinv
                                       : KOLMA_alphaenvinv2;
    }
    void run(Kind kind, KOLMAHandle state, KOLMAHandle out, KOLMAHandle in, KOLMAHandle ceiling, int32_t n) {
        if (kind == Kind::FallingCeiling)
            bench.run(kernel(kind), n, 0.0, {out, state, in, ceiling});
        else
            bench.run(kernel(kind), n, 0.0, {out, state, in});
    }
};

// A gain-like signal: levels between 0.05 and 1 held for random lengths, with some ripple.
std::vector<double> gainSignal(int n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(0.05, 1.0), ripple(-0.02, 0.02);
    std::uniform_int_distribution<int> hold(1, 900);
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n;) {
        const double l = level(random);
        for (int k = hold(random); k > 0 && i < n; --k, ++i) v[size_t(i)] = l + ripple(random);
    }
    return v;
}

TEST_F(EnvKernelsTest, FollowsThePlainModelSampleBySample) {
    struct Case {
        Kind kind;
        EnvParams p;
        double rate;
    };
    const Case cases[] = {
        {Kind::Rising, {0.01, 0.25, 0, 0, 0.2, 1.0, false, false}, 48000},
        {Kind::Rising, {0.003, 0.1, 1, 1, 0.2, 0.0, false, false}, 44100},
        {Kind::Rising, {0.02, 0.05, 2, 2, 0.05, 0.3, false, false}, 48000},
        {Kind::Rising, {0.005, 0.08, 1, 2, 0.5, 0.55, true, true}, 96000},  // relative, from 1
        {Kind::Rising, {0.002, 0.001, 0, 1, 0.2, 0.7, false, false}, 8000}, // release angle past pi
        {Kind::Falling, {0.01, 0.25, 1, 1, 0.2, 1.0, false, true}, 48000},
        {Kind::Falling, {0.004, 0.04, 2, 0, 0.1, 0.45, true, true}, 44100},
        {Kind::FallingCeiling, {0.01, 0.1, 1, 1, 0.2, 0.8, false, true}, 48000},
        {Kind::FallingCeiling, {0.006, 0.2, 0, 2, 0.3, 0.2, true, true}, 48000},
    };
    const int n = 20000;
    const std::vector<double> x = gainSignal(n, 1), ceiling = gainSignal(n, 2);
    for (const Case& c : cases) {
        EnvModel model(c.p, c.rate);
        const KOLMAHandle state = newState(c.p, c.rate);
        const KOLMAHandle in = bench.buffer(x), lim = bench.buffer(ceiling), out = bench.buffer(n);
        run(c.kind, state, out, in, lim, n);
        const double* y = bench.samples(out);
        for (int i = 0; i < n; ++i) {
            const double expected = model.step(c.kind, x[size_t(i)], ceiling[size_t(i)]);
            ASSERT_NEAR(y[i], expected, 1e-12 * std::fabs(expected) + 1e-15)
                << "case " << (&c - cases) << " sample " << i << " in " << x[size_t(i)] << " previous "
                << y[i - 1];
        }
    }
}

// With the release mode 1 and no feedback, a 1 ms release at 8 kHz puts stage 1's release angle at
// 2 pi; limited to pi, its coefficient is that of pi and the envelope releases.
TEST_F(EnvKernelsTest, ReleaseAngleIsLimitedToPi) {
    CKOLMAEnvState* e = nullptr;
    const KOLMAHandle state = newState({0.01, 0.001, 1, 1, 0.2, 1.0, false, false}, 8000.0, &e);
    EXPECT_DOUBLE_EQ(e->stageCoef[0][1], std::sqrt(8.0) - 2.0);
    std::vector<double> x(400, 1.0);
    x.resize(800, 0.001);
    const KOLMAHandle io = bench.buffer(x);
    bench.run(KOLMA_alphaenv, 800, 0.0, {io, state, io});
    EXPECT_GT(bench.samples(io)[399], 0.99);
    EXPECT_LT(bench.samples(io)[799], 0.01);
}

// The inverse envelopes in relative mode take over the running values of a plain envelope (all 0):
// no output is infinite or NaN, whatever the input.
TEST_F(EnvKernelsTest, InverseFeedbackSurvivesAZeroOutput) {
    for (Kind kind : {Kind::Falling, Kind::FallingCeiling}) {
        const KOLMAHandle plain = newState({0.01, 0.1, 1, 1, 0.2, 1.0, false, false}, 48000);
        CKOLMAEnvState* e = nullptr;
        const KOLMAHandle inverse = bench.record(&e);
        write(*e, {0.01, 0.1, 1, 1, 0.2, 0.5, true, true});
        bench.run(KOLMA_alphaenvu, 0, 48000, {inverse, plain});
        EXPECT_EQ(e->output, 0.0);
        std::vector<double> x{0.0, 0.0, 0.5, 0.0, 1.0};
        x.resize(2000, 0.3);
        const KOLMAHandle in = bench.buffer(x), out = bench.buffer(2000),
                          lim = bench.buffer(std::vector<double>(2000, 0.0));
        run(kind, inverse, out, in, lim, 2000);
        for (int i = 0; i < 2000; ++i) ASSERT_TRUE(std::isfinite(bench.samples(out)[i])) << i;
    }
}

TEST_F(EnvKernelsTest, UpdateKeepsAndClearRestartsTheRunningValues) {
    const EnvParams p{0.01, 0.1, 1, 1, 0.2, 1.0, false, true};
    CKOLMAEnvState* first = nullptr;
    const KOLMAHandle a = newState(p, 48000, &first);
    const KOLMAHandle io = bench.buffer(gainSignal(500, 4));
    bench.run(KOLMA_alphaenvinv, 500, 0.0, {io, a, io});
    CKOLMAEnvState* second = nullptr;
    const KOLMAHandle b = bench.record(&second);
    write(*second, {0.02, 0.2, 0, 2, 0.1, 0.0, false, true});
    bench.run(KOLMA_alphaenvu, 0, 48000, {b, a});
    EXPECT_EQ(second->attackTime, 0.01);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(second->stage[k], first->stage[k]);
    EXPECT_EQ(second->output, first->output);
    // Punch 0: the mean of stages 1 and 4.
    EXPECT_EQ(second->stageWeight[0], 1.0);
    EXPECT_EQ(second->weightNorm, 0.5);
    const double coef = second->stageCoef[2][1];
    bench.run(KOLMA_alphaenvc, 0, 0.0, {b});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(second->stage[k], 1.0);
    EXPECT_EQ(second->output, 1.0);
    EXPECT_EQ(second->stageCoef[2][1], coef); // coefficients stay
}

// The feedback law follows the input divided by its last output; with a release much shorter than
// the attack its stages ran far past the input on a rise and the slow attack brought them back
// late, so the gain overshot to many times its input. The gain now never rises above the larger of
// its input and its previous value.
TEST_F(EnvKernelsTest, FeedbackLawNeverRisesPastItsInput) {
    const EnvParams params[] = {{0.3, 0.001, 1, 1, 0.2, 1.0, true, true},
                                {0.3, 0.001, 0, 0, 0.05, 0.5, true, true},
                                {0.05, 0.002, 1, 2, 0.2, 0.0, true, true}};
    std::vector<double> x(3000, 0.01);
    x.resize(9000, 1.0);
    x.resize(12000, 0.1);
    x.resize(16000, 0.5);
    for (Kind kind : {Kind::Falling, Kind::FallingCeiling}) {
        for (const EnvParams& p : params) {
            const KOLMAHandle state = newState(p, 48000);
            const KOLMAHandle in = bench.buffer(x), out = bench.buffer(int32_t(x.size())),
                              lim = bench.buffer(std::vector<double>(x.size(), 1e300));
            run(kind, state, out, in, lim, int32_t(x.size()));
            const double* y = bench.samples(out);
            double previous = 1.0;
            for (size_t i = 0; i < x.size(); ++i) {
                ASSERT_LE(y[i], std::max(x[i], previous) * (1.0 + 1e-12))
                    << "case " << (&p - params) << " sample " << i;
                previous = y[i];
            }
            // And it still follows: the last segment moves it towards 0.5.
            EXPECT_LT(std::fabs(y[x.size() - 1] - 0.5), std::fabs(y[12000] - 0.5))
                << "case " << (&p - params);
        }
    }
}

// Scaling the running gain by f makes the envelope on an input scaled by f give the output scaled by
// f, sample by sample, in both laws: its moves depend only on the ratios of its values.
TEST_F(EnvKernelsTest, ScalingTheGainScalesTheWholeRun) {
    const double f = 0.05;
    for (bool relative : {false, true}) {
        const EnvParams p{0.004, 0.05, 1, 1, 0.2, 0.6, relative, true};
        const std::vector<double> history = gainSignal(3000, 11), x = gainSignal(4000, 12);
        std::vector<double> scaled(x);
        for (double& v : scaled) v *= f;
        const KOLMAHandle a = newState(p, 48000), b = newState(p, 48000);
        const KOLMAHandle h = bench.buffer(history), scratch = bench.buffer(3000);
        bench.run(KOLMA_alphaenvinv, 3000, 0.0, {scratch, a, h});
        bench.run(KOLMA_alphaenvinv, 3000, 0.0, {scratch, b, h});
        bench.run(KOLMA_alphaenvs, 0, f, {b});
        const KOLMAHandle inA = bench.buffer(x), inB = bench.buffer(scaled), outA = bench.buffer(4000),
                          outB = bench.buffer(4000);
        bench.run(KOLMA_alphaenvinv, 4000, 0.0, {outA, a, inA});
        bench.run(KOLMA_alphaenvinv, 4000, 0.0, {outB, b, inB});
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR(bench.samples(outB)[i], f * bench.samples(outA)[i], 1e-9 * f * bench.samples(outA)[i])
                << (relative ? "relative" : "plain") << " sample " << i;
    }
}

// The attack lengthened (0.2 to 125 ms, release 1 ms) while a fast envelope follows a rippling
// gain: the first stage has released above the output, and held at the output by its input alone,
// the envelope still rose, as the later stages released towards the first and the slow attack no
// longer brought them back. Started again from its output, every stage alike, it stays there,
// without a step; the relative law's quotients are left as they were.
TEST_F(EnvKernelsTest, ALimitedEnvelopeStaysAtItsLimit) {
    const int n = 2400;
    std::vector<double> rippling(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        rippling[size_t(i)] = 0.02 * (1.0 - 0.9 * std::pow(std::sin(kPi * i / 109.0), 2));
    for (int at : {1270, 1280, 1290}) { // points of the ripple where the first stage lies above the output
        SCOPED_TRACE(at);
        double peaks[2];
        for (bool limited : {false, true}) {
            const EnvParams fast{0.0002, 0.001, 1, 1, 0.2, 0.4, false, true};
            const KOLMAHandle a = newState(fast, 48000);
            const KOLMAHandle in = bench.buffer(rippling), scratch = bench.buffer(n);
            bench.run(KOLMA_alphaenvinv, at, 0.0, {scratch, a, in});
            CKOLMAEnvState* e = nullptr;
            const KOLMAHandle b = bench.record(&e);
            write(*e, {0.125, 0.001, 1, 1, 0.2, 0.4, false, true});
            bench.run(KOLMA_alphaenvu, 0, 48000, {b, a});
            const double gain = e->output;
            if (limited) {
                bench.run(KOLMA_alphaenvl, 0, gain, {b});
                EXPECT_EQ(e->output, gain);
                for (int k = 0; k < 4; ++k) EXPECT_EQ(e->stage[k], gain) << k;
            }
            // The input held at the gain, as the envelope module holds it while its output stage fades.
            std::vector<double> held(rippling.begin() + at, rippling.end());
            for (double& v : held) v = std::min(v, gain);
            const int rest = int(held.size());
            const KOLMAHandle heldIn = bench.buffer(held), out = bench.buffer(rest);
            bench.run(KOLMA_alphaenvinv, rest, 0.0, {out, b, heldIn});
            const std::vector<double> y = bench.read(out, rest);
            peaks[limited] = *std::max_element(y.begin(), y.end()) / gain;
            // The gain goes on from where it was: no step down either.
            if (limited) EXPECT_NEAR(y[0] / gain, 1.0, 1e-3);
        }
        EXPECT_GT(peaks[false], 1.15); // the fault the limit mends shows here
        EXPECT_LE(peaks[true], 1.0 + 1e-12);
    }
    // The relative law's stages hold quotients: the limit leaves them.
    CKOLMAEnvState* relative = nullptr;
    const KOLMAHandle r = newState({0.002, 0.05, 1, 1, 0.2, 0.4, true, true}, 48000, &relative);
    const KOLMAHandle in = bench.buffer(gainSignal(3000, 13)), scratch = bench.buffer(3000);
    bench.run(KOLMA_alphaenvinv, 3000, 0.0, {scratch, r, in});
    const CKOLMAEnvState copy = *relative;
    bench.run(KOLMA_alphaenvl, 0, 1e-6, {r});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(relative->stage[k], copy.stage[k]);
    EXPECT_EQ(relative->output, copy.output);
}

// A change of punch or of the law while the stages release ahead of the output: the carried stages,
// blended anew, lifted the gain at once (from punch 100 % to 0 % a half-released first stage counts
// half). Blended with the new weights, the carried stages now give no more than the last output.
TEST_F(EnvKernelsTest, ChangingTheBlendDoesNotLiftTheGain) {
    struct Case {
        EnvParams from, to;
    };
    const Case cases[] = {
        {{0.002, 0.05, 1, 1, 0.2, 1.0, false, true}, {0.002, 0.05, 1, 1, 0.2, 0.0, false, true}},
        {{0.002, 0.05, 1, 1, 0.2, 1.0, false, true}, {0.002, 0.05, 1, 1, 0.2, 0.4, true, true}},
        {{0.002, 0.05, 1, 1, 0.2, 0.9, true, true}, {0.002, 0.05, 1, 1, 0.2, 0.1, false, true}},
        // The same blend: the stages carry over unchanged.
        {{0.002, 0.05, 1, 1, 0.2, 0.3, false, true}, {0.004, 0.02, 1, 1, 0.2, 0.3, false, true}},
    };
    for (const Case& c : cases) {
        std::vector<double> x(4000, 0.01);
        x.resize(4300, 1.0); // releasing: the first stages run ahead of the last
        CKOLMAEnvState* a = nullptr;
        const KOLMAHandle ha = newState(c.from, 48000, &a);
        const KOLMAHandle in = bench.buffer(x), out = bench.buffer(4300);
        bench.run(KOLMA_alphaenvinv, 4300, 0.0, {out, ha, in});
        ASSERT_GT(a->stage[0], a->stage[3] * 1.1) << "case " << (&c - cases);
        CKOLMAEnvState* e = nullptr;
        const KOLMAHandle hb = bench.record(&e);
        write(*e, c.to);
        bench.run(KOLMA_alphaenvu, 0, 48000, {hb, ha});
        const double blend = (e->stageWeight[0] * e->stage[0] + e->stageWeight[1] * e->stage[1] +
                              e->stageWeight[2] * e->stage[2] + e->stage[3]) *
                             e->weightNorm;
        EXPECT_LE(blend, e->output * (1.0 + 1e-12)) << "case " << (&c - cases);
        EXPECT_GT(e->output, 0.0) << "case " << (&c - cases);
        if (c.from.relative == c.to.relative && c.from.punch == c.to.punch)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(e->stage[k], a->stage[k]) << "case " << (&c - cases);
    }
}

// A change of the feedback law while the gain still moves. A stage of the relative law follows the
// input divided by the last output, so while the gain releases its first stages hold quotients far
// above the output; squared into the plain law they lifted the gain many times past its input (a
// release of 0.01 to 0.9 came out far above 0.9). Carried over as the gains they stand for, the plain
// law goes on from the gain at the change and stays within its inputs (a first stage carries the
// quotient of its last sample, within about 1e-8 of the input while the gain rises), and the relative
// law taken up from a moving plain one goes on from that gain too; every form gives the reference
// form's values.
TEST_F(EnvKernelsTest, ALawSwitchWhileTheGainMovesGoesOnFromThatGain) {
    using namespace kolmatest;
    struct Case {
        Kind kind;
        EnvParams from, to;
    };
    const Case cases[] = {
        // Feedback off at punch 100 % (only stage 4 sounds), a slow attack set with it.
        {Kind::Falling,
         {0.00001, 0.0268, 1, 1, 0.2, 1.0, true, true},
         {0.216, 0.0268, 1, 1, 0.2, 1.0, false, true}},
        // Feedback off with punch moved from 90.5 % to 99.7 %.
        {Kind::FallingCeiling,
         {0.005, 0.01, 1, 1, 0.2, 0.905, true, true},
         {0.005, 0.01, 1, 1, 0.2, 0.997, false, true}},
        // Feedback on while the plain law releases.
        {Kind::Falling,
         {0.002, 0.03, 1, 1, 0.2, 0.8, false, true},
         {0.002, 0.03, 1, 1, 0.2, 0.8, true, true}},
    };
    constexpr int kSettle = 20000, kMoving = 300, kAfter = 6000;
    std::vector<double> x(kSettle, 0.01);
    x.resize(kSettle + kMoving + kAfter, 0.9); // the gain releases from 0.01 towards 0.9
    const std::vector<double> ceiling(x.size(), 1e300);
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        std::vector<double> reference;
        for (KOLMAKernelForm f : availableKernelForms()) {
            ScopedKernelForm form(f);
            CKOLMAEnvState* a = nullptr;
            const KOLMAHandle ha = newState(c.from, 48000, &a);
            const KOLMAHandle in = bench.buffer(x), lim = bench.buffer(ceiling),
                              out = bench.buffer(int32_t(x.size()));
            run(c.kind, ha, out, in, lim, kSettle + kMoving);
            ASSERT_GT(a->stage[0], 1.5 * a->stage[3]) << "the stages are not moving apart at the change";
            // The gain the envelope gave last: the relative law's output is the product of two blends.
            const double gainAtChange = c.from.relative ? a->output * a->output : a->output;
            CKOLMAEnvState* e = nullptr;
            const KOLMAHandle hb = bench.record(&e);
            write(*e, c.to);
            bench.run(KOLMA_alphaenvu, 0, 48000, {hb, ha});
            const double carried = c.to.relative ? e->output * e->output : e->output;
            EXPECT_NEAR(carried, gainAtChange, 1e-12 * gainAtChange) << kolmaKernelFormName(f);
            run(c.kind, hb, kolmaAdvance(out, kSettle + kMoving), kolmaAdvance(in, kSettle + kMoving),
                kolmaAdvance(lim, kSettle + kMoving), kAfter);
            const std::vector<double> y = bench.read(out, int32_t(x.size()));
            const double peak = *std::max_element(y.begin() + kSettle + kMoving, y.end());
            double previous = gainAtChange;
            for (int i = kSettle + kMoving; i < int(x.size()); ++i) {
                ASSERT_LE(y[size_t(i)], std::max(x[size_t(i)], previous) * (1.0 + 1e-6))
                    << kolmaKernelFormName(f) << " sample " << i - kSettle - kMoving
                    << " after the change; the peak after it " << peak;
                previous = y[size_t(i)];
            }
            EXPECT_GT(y.back(), 0.5) << kolmaKernelFormName(f) << ": the gain still releases";
            if (f == KOLMAKernelForm::reference) {
                reference = y;
            } else if (f < KOLMAKernelForm::avx2) {
                EXPECT_EQ(firstBitDifference(reference, y), -1) << kolmaKernelFormName(f);
            } else {
                for (size_t i = 0; i < y.size(); ++i)
                    ASSERT_NEAR(y[i], reference[i], 1e-12 * reference[i])
                        << kolmaKernelFormName(f) << " at " << i;
            }
        }
    }
}

TEST_F(EnvKernelsTest, BlockSizesDoNotChangeTheOutput) {
    const int n = 30000;
    const std::vector<double> x = gainSignal(n, 8), ceiling = gainSignal(n, 9);
    const EnvParams params[] = {{0.004, 0.2, 1, 2, 0.2, 0.6, true, false},
                                {0.004, 0.2, 2, 1, 0.2, 0.4, true, true},
                                {0.01, 0.05, 1, 1, 0.1, 0.9, false, true}};
    const Kind kinds[] = {Kind::Rising, Kind::Falling, Kind::FallingCeiling};
    for (int c = 0; c < 3; ++c) {
        std::vector<double> results[2];
        for (int split = 0; split < 2; ++split) {
            const KOLMAHandle state = newState(params[c], 48000);
            const KOLMAHandle in = bench.buffer(x), lim = bench.buffer(ceiling), out = bench.buffer(n);
            if (split == 0)
                run(kinds[c], state, out, in, lim, n);
            else
                kolmatest::inRandomBlocks(n, uint32_t(c), [&](int32_t start, int32_t count) {
                    run(kinds[c], state, kolmaAdvance(out, start), kolmaAdvance(in, start),
                        kolmaAdvance(lim, start), count);
                });
            results[split] = bench.read(out, n);
        }
        EXPECT_TRUE(bitIdentical(results[0], results[1])) << c;
    }
}

} // namespace
} // namespace tml
