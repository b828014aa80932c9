/*
 * Checks the level meter and RMS kernels by running them on generated signals and comparing their
 * readings, state and output with independent expectations. The meter tests fill in a state
 * record, run the initialiser, then feed blocks whose results carry over through that record and a
 * ring of sub-block extremes; a sample-by-sample model supplies the expected readings. It borrows
 * its coefficients from the record, so it can only be built after the initialiser has run. The RMS
 * tests check the settled value, silence and independence of block size, and finally compare two
 * calls run together with the reference form running them in turn.
 */
#include "Audio/KOLMA/KOLMAMeterKernels.h"

#include "Audio/KOLMA/KOLMASmoothing.h"
#include "DSPKernelTestSupport.h"
#include "PairTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace tml {
namespace {

using kolmatest::bitIdentical;
using kolmatest::KernelBench;

// Chooses both the kernel under test and the model's recurrence; Ratio is the one kind that reads
// a second input.
enum class MeterKind { Peak, Trough, Ratio };

struct MeterSetup {
    MeterKind kind;
    int ringLength, subBlockLength;
    double integration, release, reference;
    // For Trough, divides the squared input by a slowly tracked reference. For Ratio, turns on
    // that tracking together with the level and the window; without it only the quotient of the
    // two mean squares is read.
    bool relative;
};

// The meter written down plainly: the smoothed values per sample, every completed sub-block's
// extreme kept in a list, and the window extreme taken over the last L of them (the ring starts
// full of the start value).
class MeterModel {
public:
    // Takes the coefficients the kernel computed, so a mismatch points to the recurrence and not
    // to how times became coefficients. The state must already be initialised.
    MeterModel(const MeterSetup& s, double start, const CKOLMAMeterState& coefs)
        : m_s(s), m_ic(coefs.integrationCoef), m_rc(coefs.releaseCoef), m_fc(coefs.referenceCoef) {
        m_m = m_m2 = m_l = m_r = m_e = m_window = start;
        m_entries.assign(size_t(s.ringLength), start);
    }
    void step(double x, double y) {
        const double x2 = x * x;
        switch (m_s.kind) {
        case MeterKind::Peak:
            m_m += (x2 - m_m) * m_ic;
            // Rises at once and falls gradually: with a level of 1, a mean square of 0.5 and a
            // coefficient of 0.1 the next level is 0.95. Trough mirrors this, falling at once and
            // rising gradually.
            m_l = m_l < m_m ? m_m : m_l + (m_m - m_l) * m_rc;
            m_e = std::max({m_l, x2, m_e});
            break;
        case MeterKind::Trough: {
            double q = x2;
            if (m_s.relative) {
                // Divides by the reference as it stood before this sample and only then updates
                // it; swapping the two lines changes every reading. The start value must be
                // nonzero, or the first quotient divides by zero.
                q = x2 / m_r;
                m_r += (x2 - m_r) * m_fc;
            }
            m_m += (q - m_m) * m_ic;
            m_l = m_l > m_m ? m_m : m_l + (m_m - m_l) * m_rc;
            m_e = std::min({m_l, q, m_e});
            break;
        }
        case MeterKind::Ratio: {
            m_m += (x2 - m_m) * m_ic;
            m_m2 += (y * y - m_m2) * m_ic;
            // Leaves before the sub-block count, so a plain ratio never touches the window or the
            // entries.
            if (!m_s.relative) return;
            const double q = m_m2 == 0 ? 1.0 : m_m / m_m2;
            // Unlike Trough, the reference is updated first and the quotient is divided by the new
            // value.
            m_r += (q - m_r) * m_fc;
            m_l = q / m_r;
            m_e = std::min(m_l, m_e);
            break;
        }
        }
        // A finished sub-block pushes its extreme and drops the oldest entry, so the list keeps
        // its length. With 4 entries of 7 samples, the window spans the last 28 completed samples.
        if (++m_count == m_s.subBlockLength) {
            m_count = 0;
            m_entries.push_back(m_e);
            m_entries.erase(m_entries.begin());
            m_window = m_s.kind == MeterKind::Peak ? *std::max_element(m_entries.begin(), m_entries.end())
                                                   : *std::min_element(m_entries.begin(), m_entries.end());
            // The next sub-block starts from the current level, not from a neutral value, so its
            // extreme already accounts for the level carried in.
            m_e = m_l;
        }
    }
    double reading0(double g) const {
        if (m_s.kind == MeterKind::Ratio && !m_s.relative) return std::sqrt(m_m / m_m2);
        return std::sqrt(m_l) * g;
    }
    double reading1(double g) const {
        if (m_s.kind == MeterKind::Ratio && !m_s.relative) return std::sqrt(m_m / m_m2);
        // Includes the unfinished sub-block, so a new extreme shows at once instead of waiting for
        // the sub-block to end.
        return std::sqrt(m_s.kind == MeterKind::Peak ? std::max(m_e, m_window) : std::min(m_e, m_window)) * g;
    }

private:
    MeterSetup m_s;
    double m_ic, m_rc, m_fc;
    double m_m, m_m2, m_l, m_r, m_e, m_window;
    int m_count = 0;
    // Oldest first, one entry per ring slot.
    std::vector<double> m_entries;
};

class MeterKernelsTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, and the handles below call into bench, so it must
    // stay first. The state pointer must also precede stateHandle: record() receives its address,
    // and a later nullptr initialiser would wipe what was stored there.
    KernelBench bench;
    CKOLMAMeterState* state = nullptr;
    KOLMAHandle stateHandle = bench.record(&state, CKOLMAMeterState::kBytes);
    KOLMAHandle ring = bench.buffer(64);
    KOLMAHandle readings = bench.buffer(2);

    // Parameters go into the record before the initialiser reads them; the sample rate travels as
    // the kernel's constant argument.
    void init(const MeterSetup& s, double start, double rate = 48000.0) {
        state->startValue = start;
        state->ringLength = s.ringLength;
        state->subBlockLength = s.subBlockLength;
        state->integrationTime = s.integration;
        state->releaseTime = s.release;
        state->referenceTime = s.reference;
        state->isRelative = s.relative;
        bench.run(KOLMA_meteri, 0, rate, {ring, stateHandle});
    }
    void meter(MeterKind kind, KOLMAHandle in, KOLMAHandle ref, int32_t n, double g) {
        switch (kind) {
        case MeterKind::Peak:
            bench.run(KOLMA_metersub, n, g, {ring, stateHandle, readings, in});
            break;
        case MeterKind::Trough:
            bench.run(KOLMA_metersubc, n, g, {ring, stateHandle, readings, in});
            break;
        case MeterKind::Ratio:
            bench.run(KOLMA_metersubd, n, g, {ring, stateHandle, readings, in, ref});
            break;
        }
    }
};

// Noise whose level jumps every 1 to 200 samples, so that smoothed values both rise and fall. The
// last burst may overshoot n and is cut off. The same seed repeats the signal within one standard
// library, but the distributions may differ between libraries.
std::vector<double> burstySignal(int n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0), level(0.01, 1.0);
    std::uniform_int_distribution<int> hold(1, 200);
    std::vector<double> v;
    while (int(v.size()) < n) {
        const double l = level(random);
        for (int k = hold(random); k > 0; --k) v.push_back(l * noise(random));
    }
    v.resize(size_t(n));
    return v;
}

// After every call the readings are those of the plain model, whatever the calls' lengths: held
// peaks and troughs over exactly L sub-blocks, the newest among equal values on a rescan.
TEST_F(MeterKernelsTest, ReadingsFollowThePlainModel) {
    const MeterSetup setups[] = {
        {MeterKind::Peak, 4, 7, 0.15, 0.0, 1.0, false},   {MeterKind::Peak, 1, 5, 0.01, 0.05, 1.0, false},
        {MeterKind::Peak, 9, 1, 0.002, 0.2, 1.0, false},  {MeterKind::Trough, 5, 6, 0.05, 0.02, 1.0, false},
        {MeterKind::Trough, 3, 11, 0.02, 0.0, 0.1, true}, {MeterKind::Ratio, 6, 4, 0.01, 0.0, 0.05, true},
        {MeterKind::Ratio, 2, 4, 0.01, 0.0, 0.05, false},
    };
    const int n = 6000;
    const std::vector<double> x = burstySignal(n, 1), y = burstySignal(n, 2);
    // A stretch of repeated sub-block extremes for the newest-wins rule.
    std::vector<double> in = x;
    // These 200 samples outlast the longest window in the setups, 3 sub-blocks of 11.
    std::fill(in.begin() + 3000, in.begin() + 3200, 0.5);
    const KOLMAHandle inH = bench.buffer(in), refH = bench.buffer(y);
    for (const MeterSetup& s : setups) {
        SCOPED_TRACE(int(&s - setups));
        // Zero is neutral for a maximum of squares. The other kinds start at 1 because the
        // relative trough divides by the reference on its first sample.
        init(s, s.kind == MeterKind::Peak ? 0.0 : 1.0);
        MeterModel model(s, s.kind == MeterKind::Peak ? 0.0 : 1.0, *state);
        std::mt19937 random(uint32_t(&s - setups));
        std::uniform_int_distribution<int> length(1, 40);
        for (int start = 0; start < n;) {
            // Calls of 1 to 40 samples begin and end inside sub-blocks, so the countdown has to
            // survive from one call to the next.
            const int count = std::min(length(random), n - start);
            meter(s.kind, kolmaAdvance(inH, start), kolmaAdvance(refH, start), count, 2.0);
            for (int i = start; i < start + count; ++i) model.step(in[size_t(i)], y[size_t(i)]);
            start += count;
            // The ratio kernel is passed 2.0 like the others, but its readings are expected
            // unscaled.
            const double g = s.kind == MeterKind::Ratio ? 1.0 : 2.0;
            // The tolerance is relative to the reading. By now start has advanced, so a failure
            // prints the sample after the block that went wrong.
            ASSERT_NEAR(bench.samples(readings)[0], model.reading0(g), 1e-12 * model.reading0(g)) << start;
            ASSERT_NEAR(bench.samples(readings)[1], model.reading1(g), 1e-12 * model.reading1(g)) << start;
        }
    }
}

TEST_F(MeterKernelsTest, ShortReleaseMakesTheLevelTheMeanSquare) {
    // A release of 50 microseconds is 2.4 samples at 48 kHz and must give a coefficient of exactly
    // 1. The level then covers the whole gap to the mean square in one step; single-sample calls
    // let that be checked after each sample.
    init({MeterKind::Peak, 4, 16, 0.01, 0.00005, 1.0, false}, 0.0);
    EXPECT_EQ(state->releaseCoef, 1.0);
    const std::vector<double> x = burstySignal(500, 3);
    const KOLMAHandle in = bench.buffer(x);
    for (int i = 0; i < 500; ++i) {
        bench.run(KOLMA_meter, 1, 0.0, {ring, stateHandle, kolmaAdvance(in, i)});
        ASSERT_EQ(state->level, state->meanSquare) << i;
    }
}

// Times too short for the rate put the angle past pi: the coefficient is that of pi.
TEST_F(MeterKernelsTest, AnglesAreLimitedToPi) {
    // At 1000 Hz a sample lasts 1 ms, and all three times are shorter; even the release is only a
    // fifth of a sample.
    init({MeterKind::Peak, 4, 16, 1e-6, 2e-4, 3e-6, false}, 0.0, 1000.0);
    const double atPi = kolmaOnePoleCoef(3.141592653589793);
    EXPECT_EQ(state->integrationCoef, atPi);
    EXPECT_EQ(state->releaseCoef, atPi);
    EXPECT_EQ(state->referenceCoef, atPi);
}

// A sub-block length of 0 (and a ring length of 0) once made the meter loop forever or write before
// its ring: both count as 1.
TEST_F(MeterKernelsTest, ZeroLengthsCountAsOne) {
    // Room for one entry only, so a write at another index lands in the guards. The fixture's own
    // ring of 64 would hide it, which is why the fields are set by hand here instead of through
    // init().
    kolmatest::GuardedBuffer guardedRing(bench.context(), 1, 0, "ring");
    state->startValue = 0.0;
    state->ringLength = 0;
    state->subBlockLength = 0;
    state->integrationTime = 0.01;
    state->releaseTime = 0.0;
    state->referenceTime = 1.0;
    state->isRelative = 0;
    bench.run(KOLMA_meteri, 0, 48000.0, {guardedRing.handle(), stateHandle});
    EXPECT_EQ(state->subBlockRemaining, 1);
    EXPECT_EQ(state->ringCount, 1);
    const KOLMAHandle in = bench.buffer(std::vector<double>{0.5, 0.25, 1.0});
    bench.run(KOLMA_meter, 3, 0.0, {guardedRing.handle(), stateHandle, in});
    EXPECT_TRUE(guardedRing.guardsIntact());
    // With one-sample sub-blocks and one slot, each sample replaces the only entry, so the entry
    // and the window extreme must agree.
    EXPECT_EQ(guardedRing.data()[0], state->windowExtreme); // the last sample's sub-block
    // Written by the emitter after the initialiser.
    state->subBlockLength = 0;
    state->subBlockRemaining = 0;
    // The initialiser is not run again, so this kernel has to cope with the zeros itself.
    bench.run(KOLMA_meterc, 3, 0.0, {guardedRing.handle(), stateHandle, in});
    EXPECT_EQ(state->subBlockRemaining, 1);
    EXPECT_TRUE(guardedRing.guardsIntact());
}

// Whole and in random blocks: the same state and ring, bit for bit.
TEST_F(MeterKernelsTest, BlockSizesDoNotChangeTheState) {
    const int n = 20000;
    const std::vector<double> x = burstySignal(n, 5), y = burstySignal(n, 6);
    const KOLMAHandle in = bench.buffer(x), ref = bench.buffer(y);
    const MeterSetup setups[] = {{MeterKind::Peak, 8, 100, 0.05, 0.1, 1, false},
                                 {MeterKind::Trough, 8, 100, 0.05, 0.1, 0.2, true},
                                 {MeterKind::Ratio, 8, 100, 0.05, 0.0, 0.2, true}};
    for (const MeterSetup& s : setups) {
        std::vector<double> results[2];
        for (int split = 0; split < 2; ++split) {
            // Both passes restart from the same state; a nonzero start keeps the relative kinds
            // from dividing by zero.
            init(s, 0.5);
            if (split == 0)
                meter(s.kind, in, ref, n, 1.0);
            else
                kolmatest::inRandomBlocks(n, 9, [&](int32_t start, int32_t count) {
                    meter(s.kind, kolmaAdvance(in, start), kolmaAdvance(ref, start), count, 1.0);
                });
            results[split] = bench.read(stateHandle, CKOLMAMeterState::kBytes / 8);
            // All 8 slots of the ring in use. The 20000 samples make 200 sub-blocks, enough to go
            // round it 25 times.
            const std::vector<double> r = bench.read(ring, 8);
            results[split].insert(results[split].end(), r.begin(), r.end());
        }
        EXPECT_TRUE(bitIdentical(results[0], results[1])) << int(s.kind);
    }
}

// ---- RMS ----------------------------------------------------------------------------------------

class RmsKernelsTest : public ::testing::Test {
protected:
    KernelBench bench;
    CKOLMARmsState* state = nullptr;
    KOLMAHandle stateHandle = bench.record(&state);

    // The cutoff must be in the record before the initialiser runs. Tests also call this between
    // runs and rely on it to reset the running means.
    void init(double cutoff, double rate) {
        state->cutoff = cutoff;
        bench.run(KOLMA_rmsi, 0, rate, {stateHandle});
    }
};

TEST_F(RmsKernelsTest, SineGivesAmplitudeOverRootTwo) {
    const double rate = 48000, f = 1000.0 / rate, a = 0.8;
    const int n = 48000;
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_rms, &KOLMA_rms2}) {
        init(10.0, rate);
        const KOLMAHandle io = bench.buffer(kolmatest::sine(n, f, a));
        bench.run(*kernel, n, 0.0, {io, stateHandle, io});
        const double* y = bench.samples(io);
        double sum = 0.0, worst = 0.0;
        // Looks only at the last 0.1 s, once the 10 Hz smoothing has settled. That is 100 whole
        // periods of the sine, so the ripple averages out; the expected value is about 0.5657.
        for (int i = n - 4800; i < n; ++i) {
            sum += y[i];
            worst = std::max(worst, std::fabs(y[i] - a / std::sqrt(2.0)));
        }
        EXPECT_NEAR(sum / 4800, a / std::sqrt(2.0), 1e-4) << kernel->name;
        // The one-pole mean square ripples at twice the sine's frequency; the two-pole one far less.
        EXPECT_LT(worst, kernel == &KOLMA_rms ? 2e-3 : 2e-5) << kernel->name;
    }
}

TEST_F(RmsKernelsTest, SilenceGivesTheFloorAndClearRestarts) {
    init(50.0, 44100);
    const KOLMAHandle io = bench.buffer(std::vector<double>(64, 0.0));
    bench.run(KOLMA_rms2, 64, 0.0, {io, stateHandle, io});
    // Silence must read exactly 1e-15 and not 0.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bench.samples(io)[i], 1e-15);
    const KOLMAHandle loud = bench.buffer(std::vector<double>(64, 1.0));
    bench.run(KOLMA_rms, 64, 0.0, {loud, stateHandle, loud});
    EXPECT_GT(state->meanSquare, 0.0);
    bench.run(KOLMA_rmsc, 0, 0.0, {stateHandle});
    EXPECT_EQ(state->meanSquare, 0.0);
    EXPECT_EQ(state->meanSquare2, 0.0);
}

TEST_F(RmsKernelsTest, BlockSizesDoNotChangeTheOutput) {
    const int n = 20000;
    const std::vector<double> x = burstySignal(n, 12);
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_rms, &KOLMA_rms2}) {
        std::vector<double> results[2];
        for (int split = 0; split < 2; ++split) {
            init(30.0, 48000);
            // A fresh copy for each pass, because the kernel overwrites its input.
            const KOLMAHandle io = bench.buffer(x);
            if (split == 0)
                bench.run(*kernel, n, 0.0, {io, stateHandle, io});
            else
                kolmatest::inRandomBlocks(n, 4, [&](int32_t start, int32_t count) {
                    const KOLMAHandle at = kolmaAdvance(io, start);
                    bench.run(*kernel, count, 0.0, {at, stateHandle, at});
                });
            results[split] = bench.read(io, n);
        }
        EXPECT_TRUE(bitIdentical(results[0], results[1])) << kernel->name;
    }
}

// Two RMS calls run together leave, in every form, what the reference form leaves running them one
// after the other, bit for bit; where the fused steps run (the AVX2 and AVX-512 forms on program
// material, in lanes) within 1e-13 of it, relative: both kernels, different cutoffs and running
// means in the lanes, special values, in place, and the pairs that must not share the lanes
// (chained calls, unequal counts).
TEST(RmsPairKernels, PairsMatchTheReferenceOneAfterTheOther) {
    struct Case {
        const CKOLMAKernelDesc* kernel;
        int samples;
        bool specials = false, inPlace = false, chained = false, unequal = false;
    };
    // Five variants for each kernel and count, 50 cases in all. The positional flags follow the
    // order of the fields: specials, inPlace, chained, unequal.
    std::vector<Case> cases;
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_rms, &KOLMA_rms2})
        for (int n : {1, 2, 7, 64, 511}) {
            cases.push_back({kernel, n});
            cases.push_back({kernel, n, true});
            cases.push_back({kernel, n, false, true});
            cases.push_back({kernel, n, false, false, true});
            cases.push_back({kernel, n, false, false, false, true});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.kernel->name << " n " << c.samples << (c.specials ? ", special values" : "")
                     << (c.inPlace ? ", in place" : "") << (c.chained ? ", chained" : "")
                     << (c.unequal ? ", unequal counts" : ""));
        kolmatest::PairCallCase call;
        call.kernel = c.kernel;
        call.samples = c.samples;
        call.stateDoubles = int(sizeof(CKOLMARmsState) / sizeof(double));
        call.inPlace = c.inPlace;
        call.chained = c.chained;
        call.unequal = c.unequal;
        call.prepareState = [](CKOLMAContext& context, kolmatest::GuardedBuffer& record, int lane) {
            auto& st = *reinterpret_cast<CKOLMARmsState*>(record.data());
            st.cutoff = lane ? 35.0 : 4000.0;
            kolmatest::runKernel(context, KOLMA_rmsi, 0, 48000.0, {&record});
            // Set after the initialiser, which would otherwise reset them. The lanes differ in
            // cutoff and in both means, so a mix-up between them changes the output.
            st.meanSquare = 0.1 + 0.2 * lane;
            st.meanSquare2 = 0.3 - 0.1 * lane;
        };
        // The operand index is ignored, so the same lane and length give the same input whenever
        // this is called; the finiteness check below depends on that to rebuild what the kernels
        // read.
        call.fill = [&](int lane, int, double* data, int n) {
            const std::vector<double> x = c.specials ? kolmatest::testSignal(n, uint32_t(lane + 3))
                                                     : burstySignal(n, uint32_t(lane + 3));
            std::copy(x.begin(), x.end(), data);
        };
        // The braces end the reference selection before the loop picks other forms. Passing no
        // pair function makes the two calls run one after the other.
        std::vector<std::vector<double>> reference;
        {
            kolmatest::ScopedKernelForm form(KOLMAKernelForm::reference);
            reference = kolmatest::runPairCalls(call, nullptr);
        }
        for (KOLMAKernelForm f : kolmatest::availableKernelForms()) {
            kolmatest::ScopedKernelForm form(f);
            const std::vector<std::vector<double>> result = kolmatest::runPairCalls(call, kolmaRmsRunPair);
            ASSERT_EQ(result.size(), reference.size());
            // The fused steps take inputs whose squares are finite.
            bool squaresFinite = true;
            for (int lane = 0; lane < 2; ++lane) {
                std::vector<double> x(static_cast<size_t>(c.samples));
                call.fill(lane, 2, x.data(), c.samples);
                // A finite sample can still fail this: 1e200 squared overflows to infinity.
                for (double v : x) squaresFinite = squaresFinite && std::isfinite(v * v);
            }
            // In-place pairs remain eligible for the fused steps. A fused multiply-add rounds once
            // where separate steps round twice, so its bits can differ from the reference; all
            // other cases must match exactly.
            const bool fused = f >= KOLMAKernelForm::avx2 && kolmaHasFusedMultiplyAdd() && squaresFinite &&
                               !c.chained && !c.unequal;
            for (size_t k = 0; k < result.size(); ++k) {
                const std::vector<double>&r = reference[k], &y = result[k];
                if (!fused) {
                    const int at = kolmatest::firstBitDifference(r, y, true);
                    EXPECT_EQ(at, -1) << kolmaKernelFormName(f) << ", buffer " << k << " at " << at;
                    continue;
                }
                // Where the reference is 0 the bound is 0 too, and a NaN on either side fails the
                // comparison.
                for (size_t i = 0; i < r.size(); ++i)
                    ASSERT_LE(std::fabs(y[i] - r[i]), 1e-13 * std::fabs(r[i]))
                        << kolmaKernelFormName(f) << ", buffer " << k << " at " << i << ": " << y[i]
                        << " against " << r[i];
            }
        }
        if (HasFailure()) return;
    }
}

} // namespace
} // namespace tml
