/*
 * Checks the biquad filter kernels by running them on signals and comparing the results with
 * independently computed references. Coefficient sets come from a small filter designer, are
 * written into a shared buffer and reach the filter state through the init or update kernel; the
 * processing kernels then filter in place and carry that state from call to call. The references
 * are the analytic magnitude response, a plain recursion, and the same work done in another block
 * split or one channel after the other. An init has to come before the first update or processing
 * call, because it sets both the delay line and the fade length that later updates use.
 */
#include "Audio/KOLMA/KOLMABiquadKernels.h"

#include "DSPKernelTestSupport.h"
#include "KernelTestSupport.h"
#include "PairTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tml {
namespace {

using kolmatest::amplitudeAt;
using kolmatest::bitIdentical;
using kolmatest::KernelBench;

constexpr double kRate = 48000.0;
using kolmatest::kPi;

enum class Design { LowPass, HighPass, BandPass, Notch, Peak };

// The textbook second-order designs, normalised by a0.
CKOLMABiquadCoefs design(Design kind, double f0, double q, double gainDb = 6.0) {
    const double w0 = 2.0 * kPi * f0 / kRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    // Half the gain in dB, as a linear factor, since the peak design uses it once in the numerator
    // and once inverted in the denominator. At the centre frequency the two multiply: 6 dB gives a
    // = 1.413 and a magnitude of a * a = 1.995.
    const double a = std::pow(10.0, gainDb / 40.0);
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    switch (kind) {
    case Design::LowPass:
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = b0;
        break;
    case Design::HighPass:
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = b0;
        break;
    case Design::BandPass:
        b0 = alpha, b1 = 0, b2 = -alpha;
        break;
    case Design::Notch:
        b0 = 1, b1 = -2 * cw, b2 = 1;
        break;
    case Design::Peak:
        b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
        a0 = 1 + alpha / a, a2 = 1 - alpha / a;
        break;
    }
    // Dividing by a0 makes the leading denominator coefficient 1, which magnitude() and the
    // recursion in the update test take for granted.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// |H(e^jw)| at f cycles per sample.
double magnitude(const CKOLMABiquadCoefs& c, double f) {
    // One sample of delay on the unit circle. At f = 0 it is 1, so the response becomes the sum of
    // the b terms over 1 + a1 + a2, which is 1 for the low-pass design.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

// A kernel with the filter shapes it is tested on: first is set by init in the sine and pair
// tests, second supplies the sets for updates. The two differ just for KOLMA_fltbiqcommon; the
// other kernels stay with one shape throughout.
struct Form {
    const CKOLMAKernelDesc* kernel;
    Design first;
    Design second;
};
const Form kForms[] = {{&KOLMA_fltbiqcommon, Design::Peak, Design::LowPass},
                       {&KOLMA_fltbiqlp, Design::LowPass, Design::LowPass},
                       {&KOLMA_fltbiqhp, Design::HighPass, Design::HighPass},
                       {&KOLMA_fltbiqbp, Design::BandPass, Design::BandPass},
                       {&KOLMA_fltbiqnotch, Design::Notch, Design::Notch}};

class BiquadKernelsTest : public ::testing::Test {
protected:
    KernelBench bench;
    // Must stay declared before stateHandle: members are initialised in declaration order, and
    // record() fills in this pointer while stateHandle is being initialised. The other way round,
    // the nullptr would overwrite it.
    CKOLMABiquadState* state = nullptr;
    KOLMAHandle stateHandle = bench.record(&state, CKOLMABiquadState::kBytes);
    // Five doubles in the order b0, b1, b2, a1, a2, shared by init() and update(), so each call
    // overwrites the previous set.
    KOLMAHandle coefHandle = bench.buffer(5);

    void init(const CKOLMABiquadCoefs& c, double rate = kRate) {
        *reinterpret_cast<CKOLMABiquadCoefs*>(bench.samples(coefHandle)) = c;
        bench.run(KOLMA_fltbiqi, 0, rate, {stateHandle, coefHandle});
    }
    void update(const CKOLMABiquadCoefs& c) {
        *reinterpret_cast<CKOLMABiquadCoefs*>(bench.samples(coefHandle)) = c;
        // The rate passed here is 0, so the fade length has to come from the state, where init
        // left it.
        bench.run(KOLMA_fltbiqu, 0, 0.0, {stateHandle, coefHandle});
    }
    // Filters a signal in place in one call.
    void process(const CKOLMAKernelDesc& kernel, std::vector<double>& signal) {
        const KOLMAHandle h = bench.buffer(signal);
        bench.run(kernel, int32_t(signal.size()), 0.0, {h, stateHandle, h});
        signal = bench.read(h, int32_t(signal.size()));
    }
};

// The state keeps the feedback coefficients with their signs flipped. Negation is exact in
// floating point, so comparing with == is valid here.
bool sameSet(const CKOLMABiquadSet& s, const CKOLMABiquadCoefs& c) {
    return s.b0 == c.b0 && s.b1 == c.b1 && s.b2 == c.b2 && s.negA1 == -c.a1 && s.negA2 == -c.a2;
}

TEST(BiquadFadeLength, IsTwentyFiveMillisecondsRoundedHalfAwayFromZero) {
    EXPECT_EQ(kolmaBiquadFadeLength(44100.0), 1103); // 1102.5
    EXPECT_EQ(kolmaBiquadFadeLength(48000.0), 1200);
    EXPECT_EQ(kolmaBiquadFadeLength(20.0), 1); // 0.5
    // 19.9 * 0.025 = 0.4975, just under the half that would round up to one sample.
    EXPECT_EQ(kolmaBiquadFadeLength(19.9), 0);
    EXPECT_EQ(kolmaBiquadFadeLength(0.0), 0);
    EXPECT_EQ(kolmaBiquadFadeLength(-48000.0), 0);
    EXPECT_EQ(kolmaBiquadFadeLength(std::numeric_limits<double>::quiet_NaN()), 0);
    // Lengths too large for the integer result are capped at 2^30.
    EXPECT_EQ(kolmaBiquadFadeLength(1e300), 1 << 30);
}

// A steady sine comes out scaled by the analytic magnitude, for every form and several frequencies
// (the periods divide the 9600-sample measuring window).
TEST_F(BiquadKernelsTest, InitMakesAFreshStateFiniteWhateverTheSlotHeld) {
    // A kernel slot comes back with whatever it held before; NaN bytes stand for that here.
    std::memset(static_cast<void*>(state), 0xFF, CKOLMABiquadState::kBytes);
    init(design(Design::LowPass, 1000.0, 0.7));
    // A double made of 0xFF bytes is NaN, so a running value that init left untouched would still
    // be one.
    EXPECT_TRUE(kolmaBiquadStateIsFinite(state));
}

TEST_F(BiquadKernelsTest, SteadySineFollowsTheAnalyticMagnitude) {
    for (const Form& form : kForms) {
        const CKOLMABiquadCoefs c = design(form.first, 1000.0, form.first == Design::Notch ? 4.0 : 0.8);
        for (double hz : {250.0, 1000.0, 3000.0, 8000.0}) {
            // Starting afresh clears the delay line, so no ringing from the previous frequency
            // reaches this measurement.
            init(c);
            std::vector<double> x = kolmatest::sine(24000, hz / kRate);
            process(*form.kernel, x);
            const double expected = magnitude(c, hz / kRate);
            // The first 14400 samples let the transient die away; the last 9600 hold whole
            // periods, for example 50 of 192 samples at 250 Hz. The absolute term is needed for
            // the notch at its own centre of 1000 Hz, where the expected value is practically zero
            // and a relative tolerance would allow nothing.
            EXPECT_NEAR(amplitudeAt(x.data() + 14400, 9600, hz / kRate), expected, 1e-9 * expected + 1e-12)
                << form.kernel->name << " at " << hz << " Hz";
        }
    }
}

// An update fades over 25 ms: the first sample is still the old filter's, after N samples the new
// set is in force without a fade, and a steady sine then follows the new magnitude.
TEST_F(BiquadKernelsTest, UpdateFadesToTheNewFilterInTwentyFiveMilliseconds) {
    const double f = 3000.0 / kRate;
    for (const Form& form : kForms) {
        const CKOLMABiquadCoefs before = design(form.second, 500.0, 0.7);
        const CKOLMABiquadCoefs after = design(form.second, 6000.0, 1.5);
        init(before);
        std::vector<double> lead = kolmatest::sine(4800, f);
        process(*form.kernel, lead);

        // A twin that is not updated gives the old filter's next sample.
        const CKOLMABiquadState saved = *state;
        // The lead covered samples 0 to 4799, so this is the next one. The phase runs on through
        // the fade (4801 to 5999) and the tail (from 6000), keeping the sine unbroken.
        std::vector<double> one{std::sin(2 * kPi * f * 4800)};
        std::vector<double> twin = one;
        process(*form.kernel, twin);
        *state = saved;
        update(after);
        EXPECT_EQ(state->fadeRemaining, 1200);
        process(*form.kernel, one);
        // Exact equality holds because both runs start from the same saved delay line and the
        // first fade sample still carries no share of the new set.
        EXPECT_EQ(one[0], twin[0]) << form.kernel->name;

        // Together with the single sample above this makes 1200, exactly the length of the fade.
        std::vector<double> fade(1199);
        for (int i = 0; i < 1199; ++i) fade[size_t(i)] = std::sin(2 * kPi * f * (4801 + i));
        process(*form.kernel, fade);
        EXPECT_EQ(state->fadeRemaining, 0);
        EXPECT_TRUE(sameSet(state->coef, after)) << form.kernel->name;

        // From here on the plain recursion of the new set on the morphed delay line.
        std::vector<double> tail(9600);
        for (int i = 0; i < 9600; ++i) tail[size_t(i)] = std::sin(2 * kPi * f * (6000 + i));
        // Read before the tail is processed, since that call moves the delay line on. The model
        // has to start from the same two values as the kernel.
        double w1 = state->w1, w2 = state->w2;
        std::vector<double> model(tail.size());
        for (size_t i = 0; i < tail.size(); ++i) {
            const double w = tail[i] - after.a1 * w1 - after.a2 * w2;
            model[i] = after.b0 * w + after.b1 * w1 + after.b2 * w2;
            w2 = w1;
            w1 = w;
        }
        process(*form.kernel, tail);
        for (size_t i = 0; i < tail.size(); ++i)
            ASSERT_NEAR(tail[i], model[i], 1e-12) << form.kernel->name << " " << i;
        EXPECT_NEAR(amplitudeAt(tail.data() + 4800, 4800, f), magnitude(after, f), 1e-9) << form.kernel->name;
    }
}

TEST_F(BiquadKernelsTest, UpdatesDuringAFadeQueueAndTheLastOneFollows) {
    const CKOLMABiquadCoefs a = design(Design::LowPass, 500, 0.7), b = design(Design::LowPass, 1000, 0.7),
                            c = design(Design::LowPass, 2000, 0.7), d = design(Design::LowPass, 4000, 0.7);
    init(a);
    update(b);
    std::vector<double> x(100, 0.5);
    process(KOLMA_fltbiqlp, x);
    update(c);
    // There is room for one waiting set, so d replaces c, while the running fade keeps b as its
    // target.
    update(d);
    EXPECT_EQ(state->fadeRemaining, 1100); // not restarted
    EXPECT_TRUE(sameSet(state->nextCoef, b));
    std::vector<double> rest(1100, 0.5);
    // These samples finish the fade to b. The queued set then starts its own full fade within the
    // same call, without waiting for another update.
    process(KOLMA_fltbiqlp, rest);
    EXPECT_TRUE(sameSet(state->coef, b));
    EXPECT_TRUE(sameSet(state->nextCoef, d));
    EXPECT_EQ(state->fadeRemaining, 1200);
    EXPECT_EQ(state->hasPending, 0);
    EXPECT_EQ(state->fadeW1, state->w1);
    std::vector<double> second(1200, 0.5);
    process(KOLMA_fltbiqlp, second);
    EXPECT_TRUE(sameSet(state->coef, d));
    EXPECT_EQ(state->fadeRemaining, 0);

    // Initialising during a fade ends it, drops the queue and clears the running delay line.
    update(a);
    // The update to a starts a fade and this one is queued behind it, so the init below has both
    // to discard.
    update(b);
    init(c);
    EXPECT_EQ(state->fadeRemaining, 0);
    EXPECT_EQ(state->hasPending, 0);
    EXPECT_TRUE(sameSet(state->coef, c));
    EXPECT_EQ(state->w1, 0.0);
    EXPECT_EQ(state->w2, 0.0);
}

// Without a usable sample rate no fade can run: the new set applies at once instead of being lost.
TEST_F(BiquadKernelsTest, UpdateWithoutAFadeLengthAppliesTheNewSetAtOnce) {
    // A rate of 10 gives 0.25 samples, which rounds to 0 just like no rate at all. The rate
    // affects the fade alone; the coefficients are still designed for kRate.
    for (double rate : {0.0, 10.0}) {
        const CKOLMABiquadCoefs before = design(Design::LowPass, 500, 0.7);
        const CKOLMABiquadCoefs after = design(Design::LowPass, 8000, 0.7);
        init(before, rate);
        EXPECT_EQ(state->fadeLength, 0);
        update(after);
        EXPECT_EQ(state->fadeRemaining, 0);
        EXPECT_TRUE(sameSet(state->coef, after)) << rate;
        const double f = 3000.0 / kRate;
        std::vector<double> x = kolmatest::sine(14400, f);
        process(KOLMA_fltbiqlp, x);
        EXPECT_NEAR(amplitudeAt(x.data() + 4800, 9600, f), magnitude(after, f), 1e-9);
    }
}

// Whole and in random blocks, with updates (one of them queued) at the same samples: bit-identical.
TEST_F(BiquadKernelsTest, BlockSizesDoNotChangeTheOutput) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> input(20000);
    for (double& v : input) v = noise(random);
    // The updates fall at 3000, 3500 and 9000. The one at 3500 comes 500 samples into a
    // 1200-sample fade, so it waits until 4200 and is done by 5400, well before the last update.
    const int32_t cuts[] = {0, 3000, 3500, 9000, 20000};
    const CKOLMABiquadCoefs sets[] = {design(Design::Peak, 300, 2), design(Design::Peak, 3000, 0.5, -9),
                                      design(Design::Peak, 9000, 1, 12), design(Design::Peak, 100, 4, 3)};
    for (const Form& form : kForms) {
        std::vector<double> results[2];
        for (int split = 0; split < 2; ++split) {
            // Filtering is in place, so each pass needs its own copy of the input.
            const KOLMAHandle io = bench.buffer(input);
            for (int seg = 0; seg < 4; ++seg) {
                const CKOLMABiquadCoefs c = design(form.second, 300.0 * (seg + 1), 0.7 + seg);
                if (seg == 0)
                    init(form.kernel == &KOLMA_fltbiqcommon ? sets[0] : c);
                else
                    update(form.kernel == &KOLMA_fltbiqcommon ? sets[seg] : c);
                const int32_t from = cuts[seg], to = cuts[seg + 1];
                if (split == 0) {
                    bench.run(*form.kernel, to - from, 0.0,
                              {kolmaAdvance(io, from), stateHandle, kolmaAdvance(io, from)});
                } else {
                    // Blocks are cut within a segment, never across its end, so updates land on
                    // the same samples as in the whole run.
                    kolmatest::inRandomBlocks(to - from, uint32_t(seg + 11),
                                              [&](int32_t start, int32_t count) {
                                                  const KOLMAHandle at = kolmaAdvance(io, from + start);
                                                  bench.run(*form.kernel, count, 0.0, {at, stateHandle, at});
                                              });
                }
            }
            results[split] = bench.read(io, 20000);
        }
        EXPECT_TRUE(bitIdentical(results[0], results[1])) << form.kernel->name;
    }
}

// Two channels through the pair routine leave every buffer as the two calls one after the other,
// bit for bit, for each shape: side by side for equal lengths (with specials, and in place), one
// after the other for unequal lengths, for a second call that reads the first one's output and
// while either filter fades.
TEST(BiquadPairKernels, PairsGiveTheBitsOfTheCallsOneAfterTheOther) {
    using namespace kolmatest;
    constexpr int kVariants = 6;
    for (const Form& form : kForms) {
        const KOLMAPairRoutine pair = kolmaBiquadPairRoutine(form.kernel);
        ASSERT_NE(pair, nullptr) << form.kernel->name;
        for (const int n : {1, 63, 256}) {
            for (int variant = 0; variant < kVariants; ++variant) {
                PairCallCase c;
                c.kernel = form.kernel;
                c.samples = n;
                c.stateDoubles = CKOLMABiquadState::kBytes / 8;
                // Gives each lane its own filter (500 Hz and 1200 Hz) and runs eight samples
                // through it, so that the delay lines are not zero and mixing up the lanes would
                // show.
                c.prepareState = [&](CKOLMAContext& context, GuardedBuffer& state, int lane) {
                    GuardedBuffer coefs(context, 5), warm(context, 8);
                    const auto set = [&](Design kind, double f0, double q) {
                        const CKOLMABiquadCoefs d = design(kind, f0, q);
                        coefs.fill({d.b0, d.b1, d.b2, d.a1, d.a2});
                    };
                    set(form.first, 500.0 + 700.0 * lane, 0.8 + lane);
                    runKernel(context, KOLMA_fltbiqi, 0, kRate, {&state, &coefs});
                    warm.fill(testSignal(8, uint32_t(30 + lane), false));
                    runKernel(context, *form.kernel, 8, 0.0, {&warm, &state, &warm});
                    // Variant 4: the first filter fades; variant 5: the second.
                    if (variant - 4 == lane) {
                        set(form.second, 3000.0, 2.0);
                        // The fade lasts 1200 samples and the longest call here is 256, so the
                        // filter is still fading when the call ends.
                        runKernel(context, KOLMA_fltbiqu, 0, 0.0, {&state, &coefs});
                    }
                };
                c.fill = [&](int lane, int, double* data, int size) {
                    const std::vector<double> v = testSignal(size, uint32_t(9 + lane), variant == 0);
                    std::copy(v.begin(), v.end(), data);
                };
                c.inPlace = variant == 1;
                c.unequal = variant == 2;
                c.chained = variant == 3;
                expectPairMatchesReference(c, pair);
                // Stops at the first failing case instead of repeating similar messages over the
                // remaining sizes, variants and kernels.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    // The update kernel processes no samples, and the lookup gives no pair routine for it.
    EXPECT_EQ(kolmaBiquadPairRoutine(&KOLMA_fltbiqu), nullptr);
}

} // namespace
} // namespace tml
