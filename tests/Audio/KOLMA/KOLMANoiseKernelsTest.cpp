// Anti-denormal noise against the seed sequence worked out independently, and the filtered noise's
// generator against the universal generator's published test values.
#include "Audio/KOLMA/KOLMANoiseKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace tml {
namespace {

using namespace kolmatest;

class KOLMANoiseTest : public ::testing::Test {
protected:
    // The seed is a 32-bit integer kept in the first four bytes of a buffer of doubles; copying
    // bytes avoids reaching a double's storage through a pointer to another type.
    void setSeed(GuardedBuffer& buffer, uint32_t seed) { std::memcpy(buffer.data(), &seed, sizeof seed); }
    uint32_t seedOf(GuardedBuffer& buffer) {
        uint32_t seed;
        std::memcpy(&seed, buffer.data(), sizeof seed);
        return seed;
    }
    // Views the buffer's doubles as the generator's state. The pointer leads into the buffer, so
    // it is valid no longer than the buffer is; fields written through it are what the next kernel
    // run reads.
    CKOLMANoiseState* noiseState(GuardedBuffer& buffer) {
        return reinterpret_cast<CKOLMANoiseState*>(buffer.data());
    }

    ContextPtr context{CKOLMAContext::create()};
};

TEST_F(KOLMANoiseTest, DenormalNoiseFollowsTheSeedsBit23) {
    GuardedBuffer seed(*context, 1), out(*context, 100);
    setSeed(seed, 0);
    runKernel(*context, KOLMA_denormn, 60, 0.0, {&out, &seed});
    // The output handle moves on by the 60 samples already written while the seed handle stays, so
    // this call has to resume from the seed that the first one stored.
    runKernel(*context, KOLMA_denormn, 40, 0.0, {kolmaAdvance(out.handle(), 60), seed.handle()});
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_EQ(out.data()[0], -1e-11); // the first seed is 30011, bit 23 clear
    uint64_t s = 0;
    int positives = 0;
    for (int i = 0; i < 100; ++i) {
        // The product stays below 2^32 * 30013, about 1.3e14, so it fits 64 bits, and the
        // remainder by 2^32 equals the wrap of a 32-bit seed.
        s = (s * 30013 + 30011) % 4294967296ull;
        const double expected = (s >> 23) & 1 ? 1e-11 : -1e-11;
        EXPECT_EQ(out.data()[i], expected) << i;
        positives += expected > 0;
    }
    EXPECT_EQ(seedOf(seed), uint32_t(s));
    EXPECT_GT(positives, 20);
    EXPECT_LT(positives, 80);
}

TEST_F(KOLMANoiseTest, DenormalNoiseIsAddedInPlace) {
    GuardedBuffer seed(*context, 1), signal(*context, 50);
    setSeed(seed, 12345);
    const std::vector<double> in = testSignal(50, 4, false);
    signal.fill(in);
    runKernel(*context, KOLMA_denorm, 50, 0.0, {&signal, &seed, &signal});
    EXPECT_TRUE(signal.guardsIntact());
    uint64_t s = 12345;
    for (int i = 0; i < 50; ++i) {
        s = (s * 30013 + 30011) % 4294967296ull;
        // The positive case is a larger step added to -1e-11. Its result differs from 1e-11 by
        // about 4e-26, far below the tolerance used here.
        const double added = (s >> 23) & 1 ? 2.000000000000004e-11 - 1e-11 : -1e-11;
        EXPECT_NEAR(signal.data()[i], in[size_t(i)] + added, 1e-16) << i;
    }
    // The sequence with zero input shows the two steps exactly.
    GuardedBuffer zeros(*context, 4), out(*context, 4);
    zeros.fill({0, 0, 0, 0});
    setSeed(seed, 0);
    runKernel(*context, KOLMA_denorm, 4, 0.0, {&out, &seed, &zeros});
    EXPECT_EQ(out.data()[0], -1e-11);
}

// Every form adds the reference's noise bit for bit and leaves the same seed, for every length and
// misalignment, out of place and in place.
TEST(KOLMANoiseForms, DenormalNoiseFormsGiveTheReferenceBits) {
    for (int32_t n : kernelTestSizes())
        for (bool inPlace : {false, true})
            for (int misalign : {0, 1, 3}) {
                KernelCase c;
                c.desc = &KOLMA_denorm;
                c.samples = n;
                c.sizes = {n > 0 ? n : 1, 1, n > 0 ? n : 1};
                if (inPlace) c.sameAs = {0, 1, 0};
                // Out of place, the input is misaligned differently from the output: 0, 1 and 3
                // pair with 2, 3 and 1. In place, operand 2 shares operand 0's buffer and gets no
                // offset of its own.
                c.misalign = {misalign, 0, inPlace ? 0 : (misalign + 2) % 4};
                c.fill = [](int operand, double* data, int size) {
                    if (operand == 1) {
                        const uint32_t seed = 0x9E3779B9u;
                        std::memcpy(data, &seed, sizeof seed);
                        return;
                    }
                    const std::vector<double> signal = testSignal(size, 7, true);
                    std::copy(signal.begin(), signal.end(), data);
                };
                SCOPED_TRACE(inPlace);
                expectFormsIdentical(c);
            }
}

TEST_F(KOLMANoiseTest, GeneratorMatchesTheUniversalGeneratorsTestValues) {
    // Seeded with ij = 1802, kl = 9373, the universal generator's 20,001st to 20,006th numbers are
    // these, times 2^24. With a smoothing coefficient of 1 and an amplitude of 1, each output is
    // r - 0.5.
    GuardedBuffer stateBuffer(*context, 106), out(*context, 20006);
    CKOLMANoiseState* s = noiseState(stateBuffer);
    // The seed packs the pair as kl * 31329 + ij, so dividing it by 31329 gives 9373 with
    // remainder 1802.
    s->seed = 9373 * 31329 + 1802;
    s->amplitude = 0.5;
    s->cutoff = 1000.0;
    // Initialisation runs with a count of zero and takes the sample rate as its constant. It
    // doubles the amplitude in the state, 0.5 to 1.0, as r - 0.5 spans half a unit to either side.
    runKernel(*context, KOLMA_fltnoisei, 0, 48000.0, {&stateBuffer});
    EXPECT_EQ(s->amplitude, 1.0);
    EXPECT_EQ(s->indexI, 97);
    EXPECT_EQ(s->indexJ, 33);
    EXPECT_EQ(s->smoothed, 0.0);
    // Set after initialisation, which computes this field from the cutoff and would overwrite it.
    // A coefficient of 1 makes the low-pass hand its input through.
    s->smoothCoef = 1.0;
    runKernel(*context, KOLMA_fltnoise, 20006, 0.0, {&out, &stateBuffer});
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR((out.data()[20000 + i] + 0.5) * 16777216.0, expected[i], 1e-6) << i;
}

TEST_F(KOLMANoiseTest, NegativeSeedTakesTheFixedPair) {
    GuardedBuffer fixed(*context, 106), negative(*context, 106);
    noiseState(fixed)->seed = 9373 * 31329 + 1802;
    noiseState(negative)->seed = -5;
    for (GuardedBuffer* b : {&fixed, &negative}) {
        noiseState(*b)->amplitude = 1.0;
        noiseState(*b)->cutoff = 500.0;
        runKernel(*context, KOLMA_fltnoisei, 0, 44100.0, {b});
    }
    EXPECT_EQ(std::memcmp(noiseState(fixed)->table, noiseState(negative)->table, sizeof(double) * 97), 0);
    // Without a seed that gives another table, the equality above would also hold for an
    // initialisation that ignored the seed.
    GuardedBuffer other(*context, 106);
    noiseState(other)->seed = 1;
    runKernel(*context, KOLMA_fltnoisei, 0, 44100.0, {&other});
    EXPECT_NE(std::memcmp(noiseState(fixed)->table, noiseState(other)->table, sizeof(double) * 97), 0);
}

TEST_F(KOLMANoiseTest, SmoothingIsAOnePoleLowPassDownThreeDecibelsAtTheCutoff) {
    GuardedBuffer stateBuffer(*context, 106);
    CKOLMANoiseState* s = noiseState(stateBuffer);
    const double fs = 48000.0;
    for (double cutoff : {100.0, 1000.0, 8000.0}) {
        s->seed = 77;
        // The amplitude has to be written again in each round because initialisation doubles it in
        // place.
        s->amplitude = 1.0;
        s->cutoff = cutoff;
        runKernel(*context, KOLMA_fltnoisei, 0, fs, {&stateBuffer});
        const double a = s->smoothCoef;
        // y[n] = y[n-1] + (x[n] - y[n-1]) a: H(z) = a / (1 - (1 - a) z^-1).
        const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * cutoff / fs);
        // The variable z holds e^(-jw), which is the z^-1 of the formula above. std::norm is the
        // squared magnitude, so 0.5 is half the power, or about -3 dB.
        EXPECT_NEAR(std::norm(a / (1.0 - (1.0 - a) * z)), 0.5, 1e-9) << cutoff;
    }
}

TEST_F(KOLMANoiseTest, FilteredNoiseStaysWithinItsAmplitudeAndDoesNotDependOnTheCut) {
    GuardedBuffer stateBuffer(*context, 106), whole(*context, 3000), cut(*context, 3000);
    CKOLMANoiseState* s = noiseState(stateBuffer);
    auto init = [&] {
        s->seed = 4242;
        s->amplitude = 0.25;
        s->cutoff = 2000.0;
        runKernel(*context, KOLMA_fltnoisei, 0, 48000.0, {&stateBuffer});
    };
    init();
    runKernel(*context, KOLMA_fltnoise, 3000, 0.0, {&whole, &stateBuffer});
    init();
    int done = 0;
    // The pieces add up to 3000 and include an empty call, which must leave the state as it was.
    for (int piece : {1, 511, 512, 0, 1976}) {
        runKernel(*context, KOLMA_fltnoise, piece, 0.0,
                  {kolmaAdvance(cut.handle(), done), stateBuffer.handle()});
        done += piece;
    }
    EXPECT_TRUE(whole.guardsIntact());
    EXPECT_TRUE(cut.guardsIntact());
    EXPECT_EQ(firstBitDifference(whole.values(), cut.values()), -1);
    double lo = 0.0, hi = 0.0;
    for (double v : whole.values()) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // With a coefficient between 0 and 1, an output is a weighted mean of the one before and a new
    // value within the amplitude, so it cannot leave that range. The two checks after these rule
    // out a silent output.
    EXPECT_GE(lo, -0.25);
    EXPECT_LE(hi, 0.25);
    EXPECT_LT(lo, -0.01);
    EXPECT_GT(hi, 0.01);
}

} // namespace
} // namespace tml
