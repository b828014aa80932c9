#include "Audio/KOLMA/KOLMAHalfbandKernels.h"

#include "Audio/KOLMA/KOLMARateKernels.h"

#include "DSPKernelTestSupport.h"
#include "KernelTestSupport.h"
#include "PairTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace tml {
namespace {

using kolmatest::bitIdentical;
using kolmatest::KernelBench;

using kolmatest::kPi;

// Branch coefficient sets of the product's resampling filters: stop-band attenuation in dB from the
// lower stop-band edge (cycles per sample) to half the rate.
struct HalfbandDesign {
    const char* name;
    double attenuationDb;
    double stopEdge;
    std::vector<double> a, b;

    // Branch A's coefficients then branch B's, as the stage takes them.
    std::vector<double> coefficients() const {
        std::vector<double> all = a;
        all.insert(all.end(), b.begin(), b.end());
        return all;
    }
};
const HalfbandDesign kDesigns[] = {
    {"hbf212t20",
     212,
     0.3,
     {0.009671236272564429, 0.082947356972484801, 0.210366155920985650, 0.364041004654972740,
      0.519643573857522910, 0.663202022419399520, 0.791622976783688200, 0.910330668655478850},
     {0.037984028660154184, 0.141586217109648530, 0.285641118181376830, 0.442747446534294100,
      0.593353291960788230, 0.729134762155008610, 0.851584164747336450, 0.969559720402660590}},
    {"hbf186t20",
     186,
     0.3,
     {0.012500522167405909, 0.105747433722917600, 0.261796878516555860, 0.440053513749852690,
      0.610578536468152080, 0.761838034206636870, 0.898198515064526860},
     {0.048836243587834394, 0.178515367048370090, 0.350431758889910900, 0.527433427130388320,
      0.688657059416373780, 0.831119517689171810, 0.965418189413303370}},
    {"hbf159t20",
     159,
     0.3,
     {0.016774666777235565, 0.139021488197177990, 0.332501111739473050, 0.537661053144879890,
      0.721418402421580060, 0.882185840207816210},
     {0.065013192744459603, 0.230941299908409170, 0.436494234842035420, 0.632960955139934890,
      0.803780867911122350, 0.959968740480067970}},
    {"hbf133t20",
     133,
     0.3,
     {0.023668314198834743, 0.189894762271801710, 0.431573180621185550, 0.663202022419399520,
      0.860015542499582230},
     {0.090565559049933811, 0.307857572374903960, 0.551678240250793480, 0.765214686377980620,
      0.952472837866753300}},
    {"hbf106t20",
     106,
     0.3,
     {0.035832788431062100, 0.272040143396457710, 0.572057197235700250, 0.827124761997323770},
     {0.134090141943066930, 0.424324871271868350, 0.706292142138639220, 0.941503094173755220}},
    {"hbf225t4",
     225,
     0.4,
     {0.011895121747543543, 0.107298815124090190, 0.302691477841015800, 0.624310405189227980},
     {0.047600688803108131, 0.191701916664550910, 0.444308384398486580, 0.856804935666758530}},
    {"hbf80t20",
     80,
     0.3,
     {0.060297390957124358, 0.412590720361056260, 0.772715653742923840},
     {0.215971444560929480, 0.604358626465836160, 0.923886138653290720}},
    {"hbf53t20",
     53,
     0.3,
     {0.120732117516754470, 0.663202022419399520},
     {0.390362187234500670, 0.890786832653498230}},
    {"hbf116t4",
     116,
     0.4,
     {0.042454709865267684, 0.393319893190328010},
     {0.170739850497499070, 0.745713588720222980}},
    {"hbf62t4", 62, 0.4, {0.138024994073021350}, {0.584683257487323190}},
};

class HalfbandKernelsTest : public ::testing::Test {
protected:
    KernelBench bench;

    // Filters the input from silence with a design's kernels.
    std::vector<double> filter(const HalfbandDesign& d, const std::vector<double>& input) {
        const std::vector<double> coefs = d.coefficients();
        const int n = int(coefs.size());
        const KOLMAHandle state = bench.buffer(kolmaHalfbandStateBytes(n) / 8);
        bench.run(*kolmaHalfbandInitKernel(n), 0, 0.0, {state, bench.buffer(coefs)});
        const KOLMAHandle in = bench.buffer(input);
        const KOLMAHandle out = bench.buffer(int32_t(input.size()));
        bench.run(*kolmaHalfbandKernel(n), int32_t(input.size()), 0.0, {out, state, in});
        return bench.read(out, int32_t(input.size()));
    }
};

std::complex<double> dft(const std::vector<double>& h, double f) {
    std::complex<double> sum = 0.0;
    for (size_t k = 0; k < h.size(); ++k) sum += h[k] * std::polar(1.0, -2.0 * kPi * f * double(k));
    return sum;
}

TEST(HalfbandKernelTable, NamesEveryEvenCountFromTwoToSixteen) {
    for (int n = 0; n <= 18; ++n) {
        const bool has = n >= 2 && n <= 16 && n % 2 == 0;
        EXPECT_EQ(kolmaHalfbandKernel(n) != nullptr, has) << n;
        EXPECT_EQ(kolmaHalfbandInitKernel(n) != nullptr, has) << n;
        if (has) {
            EXPECT_EQ(kolmaHalfbandStateBytes(n), 80 * (n / 2 + 1));
            EXPECT_EQ(std::string(kolmaHalfbandKernel(n)->name), "KOLMA_flthbf" + std::to_string(n));
            EXPECT_EQ(std::string(kolmaHalfbandInitKernel(n)->name),
                      "KOLMA_flthbf" + std::to_string(n) + "i");
        }
    }
}

// The impulse response's spectrum (a naive DFT) keeps the design's attenuation over its stop band,
// and the mirrored filter H(-z) = 0.5 (A(z^2) - z^-1 B(z^2)), taken from the same impulse response,
// is power complementary to it: |H(z)|^2 + |H(-z)|^2 = 1.
TEST_F(HalfbandKernelsTest, StopBandAndPowerComplementarityFromTheImpulseResponse) {
    for (const HalfbandDesign& d : kDesigns) {
        std::vector<double> impulse(8192, 0.0);
        impulse[0] = 1.0;
        const std::vector<double> h = filter(d, impulse);
        std::vector<double> mirrored = h;
        for (size_t k = 1; k < h.size(); k += 2) mirrored[k] = -h[k];

        const double limit = std::pow(10.0, -(d.attenuationDb - 0.5) / 20.0);
        for (int i = 0; i <= 48; ++i) {
            const double f = d.stopEdge + (0.5 - d.stopEdge) * i / 48.0;
            EXPECT_LT(std::abs(dft(h, f)), limit) << d.name << " at " << f;
        }
        for (int i = 0; i <= 32; ++i) {
            const double f = 0.5 * i / 32.0;
            const double power = std::norm(dft(h, f)) + std::norm(dft(mirrored, f));
            EXPECT_NEAR(power, 1.0, 1e-12) << d.name << " at " << f;
        }
        // Half the rate is the half-power point.
        EXPECT_NEAR(std::abs(dft(h, 0.25)), std::sqrt(0.5), 1e-12) << d.name;
    }
}

TEST_F(HalfbandKernelsTest, ZeroCoefficientsDelayTheMeanOfTwoSamples) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> x(300);
    for (double& v : x) v = noise(random);
    for (int k = 1; k <= 8; ++k) {
        const HalfbandDesign zero{"zero", 0, 0, std::vector<double>(size_t(k), 0.0),
                                  std::vector<double>(size_t(k), 0.0)};
        const std::vector<double> y = filter(zero, x);
        for (int i = 0; i < 300; ++i) {
            const double a = i >= 2 * k ? x[size_t(i - 2 * k)] : 0.0;
            const double b = i >= 2 * k + 1 ? x[size_t(i - 2 * k - 1)] : 0.0;
            ASSERT_EQ(y[size_t(i)], (a + b) * 0.5) << "K " << k << " sample " << i;
        }
    }
}

TEST_F(HalfbandKernelsTest, BlockSizesDoNotChangeTheOutput) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> input(12000);
    for (double& v : input) v = noise(random);
    for (const HalfbandDesign& d : kDesigns) {
        const std::vector<double> whole = filter(d, input);

        const std::vector<double> coefs = d.coefficients();
        const int n = int(coefs.size());
        const KOLMAHandle state = bench.buffer(kolmaHalfbandStateBytes(n) / 8);
        bench.run(*kolmaHalfbandInitKernel(n), 0, 0.0, {state, bench.buffer(coefs)});
        const KOLMAHandle in = bench.buffer(input);
        const KOLMAHandle out = bench.buffer(int32_t(input.size()));
        kolmatest::inRandomBlocks(int32_t(input.size()), uint32_t(n), [&](int32_t start, int32_t count) {
            bench.run(*kolmaHalfbandKernel(n), count, 0.0,
                      {kolmaAdvance(out, start), state, kolmaAdvance(in, start)});
        });
        EXPECT_TRUE(bitIdentical(whole, bench.read(out, int32_t(input.size())))) << d.name;
    }
}

// The pair-wise forms give the reference loop's output and state bits for every section count, block
// length and alignment, from each of the four ring positions (a warm-up of 0 to 3 samples) and
// with infinities, NaN and denormals in the input (a NaN's sign may differ: see KernelCase::anyNaN).
// The fused form (AVX2 with FMA) differs by rounding only: within 1e-14 of the signal's scale on
// plain signals, and with the reference's infinities and NaN where the input has them.
TEST(HalfbandKernelForms, EveryFormGivesTheReferenceBitsTheFusedFormItsValues) {
    using namespace kolmatest;
    for (const HalfbandDesign& d : kDesigns) {
        const std::vector<double> coefs = d.coefficients();
        const int count = int(coefs.size());
        for (int warm = 0; warm < 4; ++warm) {
            for (int n : kernelTestSizes()) {
                for (const std::vector<int>& misalign : kernelTestMisalignments(3)) {
                    for (const bool specials : {true, false}) {
                        KernelCase c;
                        c.desc = kolmaHalfbandKernel(count);
                        c.samples = n;
                        c.sizes = {n, kolmaHalfbandStateBytes(count) / 8, n};
                        c.misalign = misalign;
                        c.anyNaN = true;
                        c.rounds = [](KOLMAKernelForm f) {
                            return f >= KOLMAKernelForm::avx2 && __builtin_cpu_supports("fma");
                        };
                        c.roundingBound = 1e-14;
                        c.fill = [specials](int operand, double* data, int size) {
                            const std::vector<double> values =
                                testSignal(size, uint32_t(operand + 1), specials);
                            std::copy(values.begin(), values.end(), data);
                        };
                        c.prepare = [&](CKOLMAContext& context, std::vector<GuardedBuffer*>& operands) {
                            GuardedBuffer coefBuffer(context, count);
                            coefBuffer.fill(coefs);
                            GuardedBuffer warmIn(context, 4), warmOut(context, 4);
                            warmIn.fill(testSignal(4, 99, false));
                            runKernel(context, *kolmaHalfbandInitKernel(count), 0, 0.0,
                                      {operands[1], &coefBuffer});
                            runKernel(context, *kolmaHalfbandKernel(count), warm, 0.0,
                                      {&warmOut, operands[1], &warmIn});
                        };
                        expectFormsIdentical(c);
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

// Every other sample of the signal, from the second on, +0: the interpolator's output.
std::vector<double> zeroStuffed(std::vector<double> values) {
    for (size_t i = 1; i < values.size(); i += 2) values[i] = 0.0;
    return values;
}

// Two channels through the pair routine leave every buffer as the same form running them one after
// the other: the two-call loop for equal lengths, from every ring position, with an odd last
// sample and with specials, and the single calls for unequal lengths and for a second call that
// reads the first one's output. Zero-stuffed channels from states whose odd phase is silent (the
// upsampling stages) run their even phases alone and give the same bits, also where the silence
// breaks off (one odd sample -0 or 1e-300: the whole pair then runs both phases).
TEST(HalfbandPairKernels, PairsMatchTheCallsOneAfterTheOther) {
    using namespace kolmatest;
    for (const HalfbandDesign& d : kDesigns) {
        const std::vector<double> coefs = d.coefficients();
        const int count = int(coefs.size());
        const KOLMAPairRoutine pair = kolmaHalfbandPairRoutine(kolmaHalfbandKernel(count));
        ASSERT_NE(pair, nullptr) << d.name;
        for (const int n : {1, 2, 3, 64, 255, 256}) {
            for (int variant = 0; variant < 7; ++variant) {
                const bool stuffed = variant >= 4;
                PairCallCase c;
                c.kernel = kolmaHalfbandKernel(count);
                c.samples = n;
                c.stateDoubles = kolmaHalfbandStateBytes(count) / 8;
                c.prepareState = [&](CKOLMAContext& context, GuardedBuffer& state, int lane) {
                    GuardedBuffer coefBuffer(context, count), warmIn(context, 4), warmOut(context, 4);
                    coefBuffer.fill(coefs);
                    const std::vector<double> warm = testSignal(4, uint32_t(40 + lane), false);
                    warmIn.fill(stuffed ? zeroStuffed(warm) : warm);
                    runKernel(context, *kolmaHalfbandInitKernel(count), 0, 0.0, {&state, &coefBuffer});
                    // Different ring positions in the two lanes (an even warm-up for the stuffed
                    // signals).
                    runKernel(context, *kolmaHalfbandKernel(count),
                              stuffed ? 2 + 2 * lane : 1 + 2 * lane + variant % 2, 0.0,
                              {&warmOut, &state, &warmIn});
                };
                c.fill = [&](int lane, int, double* data, int size) {
                    std::vector<double> v = testSignal(size, uint32_t(7 + lane), variant == 1);
                    if (stuffed) v = zeroStuffed(v);
                    if (variant >= 5 && size > 40) v[size_t(41 - 2 * lane)] = variant == 5 ? -0.0 : 1e-300;
                    std::copy(v.begin(), v.end(), data);
                };
                c.unequal = variant == 2;
                c.chained = variant == 3;
                expectPairMatchesSingleCalls(c, pair);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    EXPECT_EQ(kolmaHalfbandPairRoutine(&KOLMA_flthbf2i), nullptr);
}

// Two channels' half-band calls and their decimation in one loop (kolmaHalfbandRunDecimating) keep,
// in every form, the decimated bits of the pair routine followed by the decimator: on both grids,
// from different ring positions, over blocks of random sizes (odd ones run the plain calls), and on
// after the joined blocks end, where the plain calls read the state values the joined loop left
// alone and still keep the same bits. Where the joined loop runs, the filter calls' outputs stay
// unwritten.
TEST(HalfbandDecimation, TheJoinedLoopKeepsTheBitsOfThePairThenTheDecimator) {
    using namespace kolmatest;
    constexpr int32_t kJoinedLength = 2400, kAfterLength = 700;
    const double unwritten = fromBits(kSentinelBits);
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm scoped(form);
        SCOPED_TRACE(kolmaKernelFormName(form));
        for (const HalfbandDesign& d : kDesigns) {
            const std::vector<double> coefs = d.coefficients();
            const int count = int(coefs.size());
            const CKOLMAKernelDesc& kernel = *kolmaHalfbandKernel(count);
            const KOLMAPairRoutine pair = kolmaHalfbandPairRoutine(&kernel);
            for (const int startPhase : {0, 1}) {
                SCOPED_TRACE(std::string(d.name) + " phase " + std::to_string(startPhase));
                KernelBench bench;
                CKOLMAContext& context = bench.context();
                std::vector<double> input[2], kept[2][2];
                KOLMAHandle state[2][2];
                for (int ch = 0; ch < 2; ++ch) {
                    input[ch] = testSignal(kJoinedLength + kAfterLength, uint32_t(11 + ch), false);
                    const std::vector<double> warm = testSignal(8, uint32_t(30 + ch), false);
                    const int warmLength = 5 + ch + 2 * startPhase;
                    for (int path = 0; path < 2; ++path) {
                        state[path][ch] = bench.buffer(kolmaHalfbandStateBytes(count) / 8);
                        bench.run(*kolmaHalfbandInitKernel(count), 0, 0.0,
                                  {state[path][ch], bench.buffer(coefs)});
                        bench.run(kernel, warmLength, 0.0,
                                  {bench.buffer(8), state[path][ch], bench.buffer(warm)});
                    }
                }
                int32_t phase[2] = {startPhase, startPhase};
                int joinedBlocks = 0;
                const auto block = [&](int32_t start, int32_t n, bool join) {
                    for (int path = 0; path < 2; ++path) {
                        const int32_t produced = (n - phase[path] + 1) / 2;
                        CKOLMATask *filter[2], *decim[2];
                        KOLMAHandle filtered[2], decimated[2];
                        for (int ch = 0; ch < 2; ++ch) {
                            filtered[ch] = bench.buffer(std::vector<double>(size_t(n), unwritten));
                            decimated[ch] = bench.buffer(std::max(produced, 1));
                            filter[ch] = context.newTask(&kernel);
                            filter[ch]->samples = n;
                            filter[ch]->setOperand(0, filtered[ch]);
                            filter[ch]->setOperand(1, state[path][ch]);
                            filter[ch]->setOperand(
                                2, bench.buffer(std::vector<double>(input[ch].begin() + start,
                                                                    input[ch].begin() + start + n)));
                            decim[ch] = context.newTask(phase[path] ? &KOLMA_decim2s : &KOLMA_decim2);
                            decim[ch]->samples = produced;
                            decim[ch]->setOperand(0, decimated[ch]);
                            decim[ch]->setOperand(1, filtered[ch]);
                        }
                        if (path == 1 && join) {
                            kolmaHalfbandRunDecimating(&context, filter, decim);
                        } else {
                            context.runTaskPair(filter[0], filter[1], pair);
                            context.runTask(decim[0]);
                            context.runTask(decim[1]);
                        }
                        for (int ch = 0; ch < 2; ++ch) {
                            const std::vector<double> z = bench.read(decimated[ch], produced);
                            kept[path][ch].insert(kept[path][ch].end(), z.begin(), z.end());
                        }
                        if (path == 1 && join && n % 2 == 0 && kolmaHalfbandJoinsDecimation()) {
                            ++joinedBlocks;
                            EXPECT_EQ(bitsOf(bench.samples(filtered[0])[0]), kSentinelBits);
                            EXPECT_EQ(bitsOf(bench.samples(filtered[1])[n - 1]), kSentinelBits);
                        }
                        phase[path] += 2 * produced - n;
                    }
                };
                inRandomBlocks(kJoinedLength, uint32_t(count + 3 * startPhase),
                               [&](int32_t start, int32_t n) { block(start, n, true); });
                inRandomBlocks(kAfterLength, uint32_t(count + 1),
                               [&](int32_t start, int32_t n) { block(kJoinedLength + start, n, false); });
                ASSERT_GT(kept[0][0].size(), size_t(kJoinedLength / 2 - 2));
                EXPECT_TRUE(bitIdentical(kept[1][0], kept[0][0]));
                EXPECT_TRUE(bitIdentical(kept[1][1], kept[0][1]));
                if (kolmaHalfbandJoinsDecimation()) EXPECT_GT(joinedBlocks, 0);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// Two zero-stuffing interpolator calls and the half-band pair over their outputs in one loop
// (kolmaHalfbandRunInterpolated) give, in every form, the bits of the interpolators, then the pair
// routine: from silence (the odd phases silent: the joined loop runs and leaves the interpolators'
// outputs unwritten) and from states whose odd phase carries signal (the calls run one after the
// other), over blocks of random sizes.
TEST(HalfbandInterpolation, TheJoinedLoopGivesTheBitsOfTheInterpolatorsThenThePair) {
    using namespace kolmatest;
    constexpr int32_t kLength = 1500;
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm scoped(form);
        SCOPED_TRACE(kolmaKernelFormName(form));
        for (const HalfbandDesign& d : kDesigns) {
            const std::vector<double> coefs = d.coefficients();
            const int count = int(coefs.size());
            const CKOLMAKernelDesc& kernel = *kolmaHalfbandKernel(count);
            const KOLMAPairRoutine pair = kolmaHalfbandPairRoutine(&kernel);
            for (const bool oddWarm : {false, true}) {
                SCOPED_TRACE(std::string(d.name) + (oddWarm ? " odd phase warm" : " from silence"));
                KernelBench bench;
                CKOLMAContext& context = bench.context();
                std::vector<double> input[2], output[2][2];
                KOLMAHandle state[2][2];
                for (int ch = 0; ch < 2; ++ch) {
                    input[ch] = testSignal(kLength, uint32_t(21 + ch), false);
                    for (int path = 0; path < 2; ++path) {
                        state[path][ch] = bench.buffer(kolmaHalfbandStateBytes(count) / 8);
                        bench.run(*kolmaHalfbandInitKernel(count), 0, 0.0,
                                  {state[path][ch], bench.buffer(coefs)});
                        // An odd-length warm-up of signal leaves the odd phase ringing.
                        if (oddWarm)
                            bench.run(
                                kernel, 3 + 2 * ch, 0.0,
                                {bench.buffer(8), state[path][ch], bench.buffer(testSignal(8, 5, false))});
                    }
                }
                int joinedBlocks = 0;
                inRandomBlocks(kLength, uint32_t(count), [&](int32_t start, int32_t n) {
                    for (int path = 0; path < 2; ++path) {
                        CKOLMATask *interp[2], *filter[2];
                        KOLMAHandle stuffed[2], filtered[2];
                        for (int ch = 0; ch < 2; ++ch) {
                            stuffed[ch] =
                                bench.buffer(std::vector<double>(size_t(2 * n), fromBits(kSentinelBits)));
                            filtered[ch] = bench.buffer(2 * n);
                            interp[ch] = context.newTask(&KOLMA_interp2);
                            interp[ch]->samples = n;
                            interp[ch]->setOperand(0, stuffed[ch]);
                            interp[ch]->setOperand(
                                1, bench.buffer(std::vector<double>(input[ch].begin() + start,
                                                                    input[ch].begin() + start + n)));
                            filter[ch] = context.newTask(&kernel);
                            filter[ch]->samples = 2 * n;
                            filter[ch]->setOperand(0, filtered[ch]);
                            filter[ch]->setOperand(1, state[path][ch]);
                            filter[ch]->setOperand(2, stuffed[ch]);
                        }
                        if (path == 1) {
                            kolmaHalfbandRunInterpolated(&context, interp, filter);
                        } else {
                            context.runTask(interp[0]);
                            context.runTask(interp[1]);
                            context.runTaskPair(filter[0], filter[1], pair);
                        }
                        for (int ch = 0; ch < 2; ++ch) {
                            const std::vector<double> y = bench.read(filtered[ch], 2 * n);
                            output[path][ch].insert(output[path][ch].end(), y.begin(), y.end());
                        }
                        if (path == 1 && bitsOf(bench.samples(stuffed[0])[0]) == kSentinelBits) {
                            EXPECT_EQ(bitsOf(bench.samples(stuffed[1])[2 * n - 2]), kSentinelBits);
                            ++joinedBlocks;
                        }
                    }
                });
                EXPECT_TRUE(bitIdentical(output[1][0], output[0][0]));
                EXPECT_TRUE(bitIdentical(output[1][1], output[0][1]));
                if (oddWarm || !kolmaHalfbandJoinsDecimation())
                    EXPECT_EQ(joinedBlocks, 0);
                else
                    EXPECT_GT(joinedBlocks, 2);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
} // namespace tml
