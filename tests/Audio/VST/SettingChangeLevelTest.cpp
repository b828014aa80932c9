// The output level of the shipped effect while its settings change under host automation: a
// compressor that is set to compress harder must not get louder on the way there, and no change of
// settings may lift the output above the level that the settings before or after it settle at.
#include "VstTestHost.h"

#include "SanitizerSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr double kLevelRate = 48000.0;

#if defined(__SANITIZE_THREAD__)
constexpr bool kLevelTestSanitized = true;
#else
constexpr bool kLevelTestSanitized = TML_TEST_ASAN != 0;
#endif

double levelDb(double peak) {
    return 20.0 * std::log10(std::max(peak, 1e-30));
}

class SettingChangeLevelTest : public VstTest {
protected:
    // A resumed effect in double precision at 48 kHz, oversampling and vintage mode of group 1 set
    // before the resume.
    AEffect* start(float oversampling, bool vintage, int32_t maxBlock) {
        AEffect* effect = make();
        if (!effect) return nullptr;
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kLevelRate));
        dispatch(effect, effSetBlockSize, 0, maxBlock);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        effect->setParameter(effect, param(effect, "Oversmp"), oversampling);
        effect->setParameter(effect, param(effect, "1Vintag"), vintage ? 1.0f : 0.0f);
        dispatch(effect, effMainsChanged, 0, 1);
        in.assign(size_t(effect->numInputs), std::vector<double>(size_t(maxBlock)));
        out.assign(size_t(effect->numOutputs), std::vector<double>(size_t(maxBlock)));
        t = 0;
        return effect;
    }
    static int32_t param(AEffect* effect, const char* name) {
        for (int32_t i = 0; i < effect->numParams; ++i) {
            char text[64] = {};
            dispatch(effect, effGetParamName, i, 0, text);
            if (std::string(text) == name) return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    // Runs n samples of material(time, channel) through the effect; answers the peak of each output
    // channel over the block.
    template <typename Material> std::vector<double> block(AEffect* effect, int32_t n, Material material) {
        std::vector<double*> inputs, outputs;
        for (size_t c = 0; c < in.size(); ++c) {
            for (int32_t i = 0; i < n; ++i) in[c][size_t(i)] = material(t + i, int(c));
            inputs.push_back(in[c].data());
        }
        for (auto& channel : out) outputs.push_back(channel.data());
        effect->processDoubleReplacing(effect, inputs.data(), outputs.data(), n);
        t += n;
        std::vector<double> peaks(out.size(), 0.0);
        for (size_t c = 0; c < out.size(); ++c)
            for (int32_t i = 0; i < n; ++i) peaks[c] = std::max(peaks[c], std::fabs(out[c][size_t(i)]));
        return peaks;
    }

    std::vector<std::vector<double>> in, out;
    int64_t t = 0;
};

// Program material peaking at -3.7 dBFS: a low tone and a slowly swelling high one.
double programMaterial(int64_t t, int c) {
    return 0.35 * std::sin(2.0 * M_PI * 220.0 * double(t) / kLevelRate + c) +
           0.15 * std::sin(2.0 * M_PI * 3100.0 * double(t) / kLevelRate) *
               (1.0 + std::sin(double(t) / 4800.0));
}

// From the defaults (-15 dB, 1.75:1), threshold to -54 dB and ratio to 20:1, in one block or one
// block apart: the make-up gain of the new settings (27 dB) reached the output within the gain
// stage's 15 ms cross-fade while the envelope took far longer to pull the gain down, so the output
// rose 12 dB above its level before the change (-6.5 to +5.4 dBFS) where it should only fall.
TEST_F(SettingChangeLevelTest, CompressingHarderNeverMakesTheOutputLouder) {
    struct Config {
        const char* name;
        float oversampling;
        bool vintage;
    };
    const Config configs[] = {
        {"1x", 0.25f, false}, {"4x", 0.75f, false}, {"1x vintage", 0.25f, true}, {"4x vintage", 0.75f, true}};
    enum Order { kTogether, kThresholdFirst, kRatioFirst };
    const char* orderNames[] = {"together", "threshold, ratio a block later",
                                "ratio, threshold a block later"};
    constexpr int32_t kBlock = 256;
    for (const Config& config : configs) {
        // The sanitizer builds, many times slower, run the 1x configurations only.
        if (kLevelTestSanitized && config.oversampling != 0.25f) continue;
        for (Order order : {kTogether, kThresholdFirst, kRatioFirst}) {
            SCOPED_TRACE(std::string(config.name) + ", " + orderNames[order]);
            AEffect* effect = start(config.oversampling, config.vintage, kBlock);
            ASSERT_NE(effect, nullptr);
            const int32_t threshold = param(effect, "1Thresh");
            const int32_t ratio = param(effect, "1Ratio");
            double before = 0.0, after = 0.0;
            for (int b = 0; b < 775; ++b) {
                if (b == 400) {
                    if (order != kRatioFirst) effect->setParameter(effect, threshold, 0.0f); // -54 dB
                    if (order != kThresholdFirst) effect->setParameter(effect, ratio, 1.0f); // 20:1
                }
                if (b == 401) {
                    if (order == kThresholdFirst) effect->setParameter(effect, ratio, 1.0f);
                    if (order == kRatioFirst) effect->setParameter(effect, threshold, 0.0f);
                }
                const double peak = block(effect, kBlock, programMaterial)[0];
                if (b >= 300 && b < 400) before = std::max(before, peak);
                if (b >= 400) after = std::max(after, peak);
            }
            EXPECT_GT(before, 0.3);
            EXPECT_LE(levelDb(after), levelDb(before)) << "before " << levelDb(before) << " dBFS";
            close(effect);
        }
    }
}

// Random in-range automation, as a host's automation lanes give it, of every exported parameter but
// the three that a run holds: the oversampling factor and group 1's vintage switch, which are the
// run's configuration, and the bypass switch (engaging it cross-fades to the dry signal from
// whatever the processed signal does in those 15 ms, new settings included, a level that neither
// end of the change settles at). Blocks of 1 to 64 samples of a steady 997 Hz sine at -3.7 dBFS;
// each change moves 1 to 8 parameters at one block start, then the settings hold for 1024 to 8192
// samples. The peak of each output channel over the last 512 samples of a hold stands for the level
// its settings settle at, and every block's peak must stay within a margin of the larger of those
// levels before and after its change.
//
// The margins cover what that stand-in leaves out: the end of a short hold with slow attack or
// release lies short of the settled level (so a gain still on its way, or the feedback law's own
// swing on the detector's ripple, may pass it), and in vintage mode the valve stage follows the
// drive with its own supply sag (5 ms level, 2 ms sag, an operating point that settles through its
// 5 Hz coupling), so a change of drive passes at full level before the sag takes part of it back.
// 8 dB in the plain path and 12 dB in vintage mode, where 96 runs (12 seeds, each factor, both
// paths) came to at most 7.1 and 9.4 dB. Before the mends the first seed rose 19 dB above the
// settled levels at every factor (plain and vintage alike); the second, whose output gain falls by
// 27 dB while the feedback law releases in 3 ms, rose 23 dB (31 dB in vintage mode), and still 26 dB
// while the envelope followed a falling output gain without holding its release.
TEST_F(SettingChangeLevelTest, AutomationStaysWithinTheSettledLevels) {
    constexpr double kPlainMarginDb = 8.0;
    constexpr double kVintageMarginDb = 12.0;
    // Release builds run 20,000 blocks per configuration; the sanitizer builds, many times slower,
    // 1,000 (the rises of these seeds come later than that).
    const int kBlocks = kLevelTestSanitized ? 1000 : 20000;
    constexpr uint32_t kSeedThatRose19Db = 1;
    constexpr uint32_t kSeedOfAFallingOutputGain = 5;
    struct Run {
        uint32_t seed;
        std::vector<float> oversamplings;
    };
    const Run runs[] = {{kSeedThatRose19Db, {0.25f, 0.5f, 0.75f, 1.0f}}, // 1x, 2x, 4x, 8x
                        {kSeedOfAFallingOutputGain, {0.25f}}};
    constexpr int32_t kMaxBlock = 64;
    constexpr int64_t kSettled = 512;
    auto sine = [](int64_t time, int c) {
        return 0.65 * std::sin(2.0 * M_PI * 997.0 * double(time) / kLevelRate + 0.3 * c);
    };
    for (const Run& run : runs) {
        const uint32_t seed = run.seed;
        for (float oversampling : run.oversamplings) {
            for (bool vintage : {false, true}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", oversampling " +
                             std::to_string(oversampling) + (vintage ? ", vintage" : ""));
                AEffect* effect = start(oversampling, vintage, kMaxBlock);
                ASSERT_NE(effect, nullptr);
                const double marginDb = vintage ? kVintageMarginDb : kPlainMarginDb;
                const int32_t held[] = {param(effect, "Bypass"), param(effect, "Oversmp"),
                                        param(effect, "1Vintag")};
                std::mt19937 random(seed);
                const size_t channels = out.size();
                struct Block {
                    int64_t start;
                    std::vector<double> peaks;
                };
                std::vector<Block> hold;
                std::vector<double> settledBefore;
                int64_t holdStart = 0, holdLength = 4096;
                double worst = -1e9;
                int changes = 0;
                // Checks the blocks of the hold that ends now against the levels around it.
                auto endHold = [&] {
                    std::vector<double> settled(channels, 0.0);
                    for (const Block& b : hold)
                        if (b.start >= t - kSettled)
                            for (size_t c = 0; c < channels; ++c)
                                settled[c] = std::max(settled[c], b.peaks[c]);
                    if (!settledBefore.empty())
                        for (const Block& b : hold)
                            for (size_t c = 0; c < channels; ++c) {
                                const double bound = std::max(settledBefore[c], settled[c]);
                                if (b.peaks[c] < 1e-6) continue; // silent channels
                                const double over = levelDb(b.peaks[c]) - levelDb(bound);
                                worst = std::max(worst, over);
                                ASSERT_LE(over, marginDb)
                                    << "channel " << c << ", sample " << b.start << ": "
                                    << levelDb(b.peaks[c]) << " dBFS against " << levelDb(settledBefore[c])
                                    << " before and " << levelDb(settled[c]) << " after";
                            }
                    settledBefore = settled;
                    hold.clear();
                };
                for (int n = 0; n < kBlocks && !HasFatalFailure(); ++n) {
                    if (t - holdStart >= holdLength) {
                        endHold();
                        if (HasFatalFailure()) break;
                        ++changes;
                        holdStart = t;
                        holdLength = std::uniform_int_distribution<int64_t>(1024, 8192)(random);
                        const int count = std::uniform_int_distribution<int>(1, 8)(random);
                        for (int k = 0; k < count; ++k) {
                            int32_t index;
                            do
                                index =
                                    std::uniform_int_distribution<int32_t>(0, effect->numParams - 1)(random);
                            while (std::find(std::begin(held), std::end(held), index) != std::end(held));
                            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
                            const float value =
                                kind == 0   ? 0.0f
                                : kind == 1 ? 1.0f
                                            : std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
                            effect->setParameter(effect, index, value);
                        }
                    }
                    const int32_t size = std::uniform_int_distribution<int32_t>(1, kMaxBlock)(random);
                    hold.push_back(Block{t, block(effect, size, sine)});
                }
                EXPECT_GT(changes, kBlocks / 250);
                RecordProperty("worst", std::to_string(worst));
                close(effect);
            }
        }
    }
}

} // namespace
