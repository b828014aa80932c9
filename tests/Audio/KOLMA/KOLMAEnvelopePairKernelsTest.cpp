#include "Audio/KOLMA/KOLMAEnvelopePairKernels.h"

#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "PairTestSupport.h"

#include <gtest/gtest.h>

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

// Two envelopes run together leave, in every form, what the reference form leaves running them one
// after the other: outputs, states and inputs, bit for bit. Every kernel and law, the same and
// different settings in the lanes (a pair whose laws differ runs one after the other), special
// values, in place, and the pairs that must not share the lanes: chained calls and unequal counts.
TEST(EnvelopePairKernels, PairsMatchTheReferenceOneAfterTheOther) {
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
        kolmatest::expectPairMatchesReference(pairCall(c), kolmaEnvelopeRunPair);
        if (HasFatalFailure()) return;
    }
}

// One envelope alone: every form leaves its output and state as the reference form does, bit for
// bit, for every kernel and setting (the program-dependent laws take the shorter steps, the others
// the reference loop), on program material and on special values, in place and not, for every count
// the kernel tests use.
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
                        expectFormsIdentical(c);
                        if (::testing::Test::HasFailure()) return;
                    }
}

} // namespace
} // namespace tml
