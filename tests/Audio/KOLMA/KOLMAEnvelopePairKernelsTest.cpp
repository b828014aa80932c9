#include "Audio/KOLMA/KOLMAEnvelopePairKernels.h"

#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "PairTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace tml {
namespace {

using kolmatest::GuardedBuffer;

struct EnvSetting {
    const char* name;
    double attack, release;
    int32_t attackMode, releaseMode;
    double minRate, punch;
    bool relative, inverted;
};

// The laws and modes: program-dependent, flat and slow rates, the punch's blends, the feedback law,
// tiny, zero and negative least rates, and times shorter than a sample (angles limited to pi).
const std::vector<EnvSetting>& envSettings() {
    static const std::vector<EnvSetting> settings = {
        {"program-dependent", 0.01, 0.25, 1, 1, 0.2, 1.0, false, false},
        {"flat attack, slow release", 0.002, 0.8, 0, 2, 0.05, 0.37, false, true},
        {"slow attack, flat release, punch low", 0.05, 0.1, 2, 0, 0.5, 0.08, false, false},
        {"feedback", 0.01, 0.25, 1, 1, 0.2, 0.6, true, false},
        {"feedback, inverted, slow release", 0.2, 0.00125, 1, 2, 1e-4, 0.92, true, true},
        {"shorter than a sample", 1e-6, 1e-6, 1, 1, 0.2, 0.5, false, false},
        {"least rate 0", 0.02, 0.3, 1, 1, 0.0, 0.4, false, true},
        {"least rate below 0, feedback", 0.02, 0.3, 1, 1, -0.1, 0.4, true, false},
        {"least rate above 1", 0.01, 0.25, 1, 1, 1.5, 0.7, false, true},
    };
    return settings;
}

// Program material as the gain computers hand it over: levels between 0.05 and 1 held for random
// lengths, with ripple; with `specials`, now and then zeros, infinities, NaN, a denormal and
// negative values.
void fillGains(double* data, int n, uint32_t seed, bool specials) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(0.05, 1.0), ripple(-0.02, 0.02);
    std::uniform_int_distribution<int> hold(1, 300);
    for (int i = 0; i < n;) {
        const double l = level(random);
        for (int k = hold(random); k > 0 && i < n; --k, ++i) data[i] = l + ripple(random);
    }
    if (!specials) return;
    const std::vector<double> special = kolmatest::testSignal(n, seed);
    for (int i = 0; i < n; ++i)
        if (i % 5 == 3) data[i] = special[size_t(i)];
}

struct EnvPairCase {
    const CKOLMAKernelDesc* kernel;
    int samples;
    const EnvSetting* settings[2];
    bool specials = false, inPlace = false, chained = false, unequal = false;
};

kolmatest::PairCallCase pairCall(const EnvPairCase& c) {
    kolmatest::PairCallCase call;
    call.kernel = c.kernel;
    call.samples = c.samples;
    call.stateDoubles = int(sizeof(CKOLMAEnvState) / sizeof(double));
    call.inPlace = c.inPlace;
    call.chained = c.chained;
    call.unequal = c.unequal;
    call.prepareState = [c](CKOLMAContext& context, GuardedBuffer& record, int lane) {
        auto& e = *reinterpret_cast<CKOLMAEnvState*>(record.data());
        const EnvSetting& s = *c.settings[lane];
        e = CKOLMAEnvState{};
        e.attackTime = s.attack;
        e.releaseTime = s.release;
        e.attackMode = s.attackMode;
        e.releaseMode = s.releaseMode;
        e.minRate = s.minRate;
        e.punch = s.punch;
        e.isRelative = s.relative;
        e.isInverted = s.inverted;
        kolmatest::runKernel(context, KOLMA_alphaenvi, 0, 48000.0, {&record});
        // Stages apart, as after a while of program material.
        for (int k = 0; k < 4; ++k) e.stage[k] = 0.3 + 0.15 * k + 0.05 * lane;
        e.output = 0.5;
    };
    call.fill = [c](int lane, int operand, double* data, int n) {
        fillGains(data, n, uint32_t(7 * lane + operand), c.specials);
    };
    return call;
}

// Whether the AVX2 form's fused steps take a call of this setting on this input: the plain law,
// both rates program-dependent, a least rate from 0 to 1, inputs all finite and not negative (the
// running values the tests start from are), on a processor with fused multiply-add.
bool takesFusedSteps(KOLMAKernelForm form, const EnvSetting& s, const std::vector<double>& input) {
    __builtin_cpu_init();
    bool programOnly = true;
    for (double x : input) programOnly = programOnly && std::isfinite(x) && x >= 0.0;
    return form >= KOLMAKernelForm::avx2 && __builtin_cpu_supports("fma") && !s.relative &&
           s.attackMode == 1 && s.releaseMode == 1 && s.minRate >= 0.0 && s.minRate <= 1.0 && programOnly;
}

// Two envelopes run together leave, in every form, what that form leaves running them one after
// the other: outputs, states and inputs, bit for bit (each form's single calls are held to the
// reference form below). Every kernel and law, the same and different settings in the lanes (a
// pair whose laws differ runs one after the other), special values, in place, and the pairs that
// must not share the lanes: chained calls and unequal counts.
TEST(EnvelopePairKernels, PairsMatchTheirFormOneAfterTheOther) {
    const auto& settings = envSettings();
    std::vector<EnvPairCase> cases;
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_alphaenv, &KOLMA_alphaenvinv, &KOLMA_alphaenvinv2}) {
        for (int n : {1, 2, 7, 64, 511}) {
            for (const EnvSetting& other : settings) {
                cases.push_back({kernel, n, {&other, &other}});
                cases.push_back({kernel, n, {&settings[0], &other}, true});
                cases.push_back({kernel, n, {&other, &settings[3]}, false, true});
            }
            cases.push_back({kernel, n, {&settings[1], &settings[0]}, false, false, true});
            cases.push_back({kernel, n, {&settings[3], &settings[4]}, false, false, false, true});
        }
    }
    for (const EnvPairCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.kernel->name << " n " << c.samples << ": " << c.settings[0]->name << " | "
                     << c.settings[1]->name << (c.specials ? ", special values" : "")
                     << (c.inPlace ? ", in place" : "") << (c.chained ? ", chained" : "")
                     << (c.unequal ? ", unequal counts" : ""));
        const kolmatest::PairCallCase call = pairCall(c);
        for (KOLMAKernelForm f : kolmatest::availableKernelForms()) {
            kolmatest::ScopedKernelForm form(f);
            const std::vector<std::vector<double>> apart = kolmatest::runPairCalls(call, nullptr);
            const std::vector<std::vector<double>> together =
                kolmatest::runPairCalls(call, kolmaEnvelopeRunPair);
            ASSERT_EQ(together.size(), apart.size());
            for (size_t k = 0; k < apart.size(); ++k) {
                const int at = kolmatest::firstBitDifference(apart[k], together[k], true);
                EXPECT_EQ(at, -1) << kolmaKernelFormName(f) << ", buffer " << k << " at " << at;
            }
        }
        if (HasFailure()) return;
    }
}

// One envelope alone: every form leaves its output and state as the reference form does, for every
// kernel and setting (the program-dependent laws take the shorter steps, the others the reference
// loop), on program material and on special values, in place and not, for every count the kernel
// tests use: bit for bit, except where the AVX2 form's fused steps run (the plain program-dependent
// laws on program material), whose values stay within 1e-13 of the reference form's, relative.
TEST(EnvelopePairKernels, SingleEnvelopesMatchTheReference) {
    using namespace kolmatest;
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_alphaenv, &KOLMA_alphaenvinv, &KOLMA_alphaenvinv2})
        for (const EnvSetting& setting : envSettings())
            for (bool specials : {false, true})
                for (bool inPlace : {false, true})
                    for (int n : kernelTestSizes()) {
                        SCOPED_TRACE(testing::Message() << kernel->name << " " << setting.name
                                                        << (specials ? ", special values" : "")
                                                        << (inPlace ? ", in place" : ""));
                        const PairCallCase call = pairCall({kernel, n, {&setting, &setting}, specials});
                        KernelCase c;
                        c.desc = kernel;
                        c.samples = n;
                        c.sizes = {n, call.stateDoubles, n, n};
                        c.sizes.resize(size_t(kernel->operandCount));
                        if (inPlace) {
                            c.sameAs = {0, 1, 0, 3};
                            c.sameAs.resize(size_t(kernel->operandCount));
                        }
                        c.misalign = {1, 0, 3, 2};
                        // In place, the output's buffer is the input's.
                        c.fill = [&](int operand, double* data, int size) {
                            if (operand >= 2 || (inPlace && operand == 0))
                                call.fill(0, operand == 0 ? 2 : operand, data, size);
                        };
                        c.prepare = [&](CKOLMAContext& context, std::vector<GuardedBuffer*>& operands) {
                            call.prepareState(context, *operands[1], 0);
                        };
                        c.anyNaN = true;
                        std::vector<std::vector<double>> reference;
                        {
                            ScopedKernelForm form(KOLMAKernelForm::reference);
                            reference = runKernelCase(c);
                        }
                        for (KOLMAKernelForm f : availableKernelForms()) {
                            ScopedKernelForm form(f);
                            const std::vector<std::vector<double>> result = runKernelCase(c);
                            std::vector<double> input(static_cast<size_t>(n));
                            call.fill(0, 2, input.data(), n);
                            const bool fused = takesFusedSteps(f, setting, input);
                            // The output, then the state's running values (its other fields are
                            // only read).
                            for (int k : {0, 1}) {
                                const std::vector<double>& r = reference[size_t(k)];
                                const std::vector<double>& y = result[size_t(k)];
                                ASSERT_EQ(y.size(), r.size());
                                if (!fused) {
                                    const int at = firstBitDifference(r, y, true);
                                    EXPECT_EQ(at, -1) << kolmaKernelFormName(f) << " n=" << n << " operand "
                                                      << k << " differs at " << at;
                                    continue;
                                }
                                for (size_t i = 0; i < r.size(); ++i)
                                    ASSERT_LE(std::fabs(y[i] - r[i]), 1e-13 * std::fabs(r[i]))
                                        << kolmaKernelFormName(f) << " n=" << n << " operand " << k << " at "
                                        << i << ": " << y[i] << " against " << r[i];
                            }
                        }
                        if (::testing::Test::HasFailure()) return;
                    }
}

} // namespace
} // namespace tml
