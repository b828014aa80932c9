// The vintage (valve stage) path of the shipped effect: a sequence of host automation that once made
// its output NaN, and its level beside the plain path in every factory program.
#include "VstTestHost.h"

#include "Audio/Process/CAudioProcessEnv.h"

#include <cmath>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr int kVintageChannels = 8;
constexpr double kRate = 48000.0;

// The exported parameters of channel group 1 that the tests set.
enum Param : int32_t {
    kVintage = 2,
    kThreshold = 3,
    kRatio = 4,
    kAttack = 5,
    kRelease = 6,
    kPunch = 8,
    kFeedback = 9,
};

class VintagePathTest : public VstTest {
protected:
    // Runs n samples of a sine of amplitude a and frequency f (its phase kept between calls) through
    // the double entry into out (channel 0); every output sample of every channel must be finite.
    void runSine(AEffect* effect, int32_t n, double a, double f, std::vector<double>* out = nullptr) {
        std::vector<std::vector<double>> in(kVintageChannels, std::vector<double>(size_t(n)));
        std::vector<std::vector<double>> result(kVintageChannels, std::vector<double>(size_t(n), -7.0));
        for (int32_t i = 0; i < n; ++i) {
            phase += 2.0 * M_PI * f / kRate;
            for (auto& channel : in) channel[size_t(i)] = a * std::sin(phase);
        }
        std::vector<double*> inputs, outputs;
        for (int c = 0; c < kVintageChannels; ++c) {
            inputs.push_back(in[size_t(c)].data());
            outputs.push_back(result[size_t(c)].data());
        }
        effect->processDoubleReplacing(effect, inputs.data(), outputs.data(), n);
        for (int c = 0; c < kVintageChannels; ++c)
            for (int32_t i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(result[size_t(c)][size_t(i)]))
                    << "block " << blocks << ", channel " << c << ", sample " << i;
        ++blocks;
        if (out) out->insert(out->end(), result[0].begin(), result[0].end());
    }
    static const CAudioProcessCounters& counters(AEffect* effect) {
        return object(effect)->processEnv()->counters;
    }

    double phase = 0.0;
    int blocks = 0;
};

// The amplitude of the component at f in x (a whole number of periods long).
double amplitudeAt(const std::vector<double>& x, double f) {
    double c = 0.0, s = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        c += x[i] * std::cos(2.0 * M_PI * f * double(i) / kRate);
        s += x[i] * std::sin(2.0 * M_PI * f * double(i) / kRate);
    }
    return 2.0 * std::hypot(c, s) / double(x.size());
}

double rmsDb(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return 10.0 * std::log10(sum / double(x.size()));
}

// From a stress run of host automation between blocks: heavy reduction, then vintage and the
// feedback law switched on together with a 1.25 ms release and a 218 ms attack. The feedback law took
// the plain law's stages over unchanged, its gain rose to about 1800, and the triode stage, whose
// supply then rose with its own output, overflowed: NaN from the second block on.
TEST_F(VintagePathTest, AutomationIntoTheFeedbackLawStaysFinite) {
    struct Step {
        int32_t param;
        float value; // -1: a block of `samples` at `amplitude`
        int32_t samples;
        double amplitude;
    };
    const std::vector<Step> steps = {
        {kThreshold, 0.0f, 0, 0.0},         // -54 dB
        {kRatio, 0.884124935f, 0, 0.0},     // about 12:1
        {kAttack, 0.103466772f, 0, 0.0},    // about 2 ms
        {-1, -1.0f, 819, 0.896789},         //
        {kAttack, 0.853040814f, 0, 0.0},    // 218 ms
        {kVintage, 0.802548707f, 0, 0.0},   // on
        {kFeedback, 0.583518505f, 0, 0.0},  // on
        {kPunch, 0.920304596f, 0, 0.0},     // 92 %
        {kRelease, 0.0111545604f, 0, 0.0},  // 1.25 ms
        {kThreshold, 0.663423538f, 0, 0.0}, // -18 dB
        {-1, -1.0f, 562, 0.655331},         //
        {-1, -1.0f, 52, 0.303751},          //
    };
    AEffect* effect = makeRunning(kRate, 1024, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    for (const Step& step : steps) {
        if (step.param >= 0)
            effect->setParameter(effect, step.param, step.value);
        else
            runSine(effect, step.samples, step.amplitude, 470.0);
        if (HasFatalFailure()) return;
    }
    // And on, through the law's recovery.
    for (int i = 0; i < 100 && !HasFatalFailure(); ++i) runSine(effect, 1024, i % 10 ? 0.3 : 0.9, 470.0);
    // Fixed where it went wrong: no state had to be restarted.
    EXPECT_EQ(counters(effect).nonFiniteStates.load(), 0);
}

// With the stage's small-signal gain made up, switching vintage on keeps the level of a -30 dBFS
// 1 kHz sine within 1 dB in every factory program (it was 30.6 dB lower); at -6 dBFS the path still
// reduces the gain as the plain one does and adds harmonics.
TEST_F(VintagePathTest, VintageKeepsTheLevelInEveryProgram) {
    AEffect* probe = make();
    ASSERT_NE(probe, nullptr);
    const int32_t programs = probe->numPrograms;
    close(probe);
    ASSERT_GT(programs, 0);
    for (int32_t program = 0; program < programs; ++program) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        // Settles for 0.25 s and measures the next 0.25 s of channel 0.
        auto measure = [&](bool vintage, double amplitude) {
            AEffect* effect = makeRunning(kRate, 1000, kVstProcessPrecision64);
            EXPECT_NE(effect, nullptr);
            std::vector<double> out;
            if (!effect) return out;
            dispatch(effect, effSetProgram, 0, program);
            effect->setParameter(effect, kVintage, vintage ? 1.0f : 0.0f);
            phase = 0.0;
            for (int i = 0; i < 12; ++i) runSine(effect, 1000, amplitude, 1000.0);
            for (int i = 0; i < 12; ++i) runSine(effect, 1000, amplitude, 1000.0, &out);
            close(effect);
            return out;
        };
        const double quiet = std::pow(10.0, -30.0 / 20.0), loud = std::pow(10.0, -6.0 / 20.0);
        const std::vector<double> plainQuiet = measure(false, quiet), vintageQuiet = measure(true, quiet);
        const std::vector<double> plainLoud = measure(false, loud), vintageLoud = measure(true, loud);
        if (HasFatalFailure()) return;
        EXPECT_NEAR(rmsDb(vintageQuiet), rmsDb(plainQuiet), 1.0);
        // 24 dB more input: the reduction (what the output grows less) is the plain path's.
        const double plainReduction = 24.0 - (rmsDb(plainLoud) - rmsDb(plainQuiet));
        const double vintageReduction = 24.0 - (rmsDb(vintageLoud) - rmsDb(vintageQuiet));
        EXPECT_NEAR(vintageReduction, plainReduction, 1.0);
        double harmonics = 0.0;
        for (int k = 2; k <= 5; ++k) harmonics += std::pow(amplitudeAt(vintageLoud, 1000.0 * k), 2.0);
        EXPECT_GT(std::sqrt(harmonics) / amplitudeAt(vintageLoud, 1000.0), 0.002) << "distortion";
    }
}

} // namespace
