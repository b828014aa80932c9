// The output level of the shipped effect while its settings change under host automation: a
// compressor that is set to compress harder must not get louder on the way there, and no change of
// settings may lift the output above the level that the settings before or after it settle at.
#include "VstTestHost.h"

#include "SanitizerSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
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

// A 1 kHz sine at -3.7 dBFS, whose period is kSinePeriod samples.
constexpr int32_t kSinePeriod = 48;
double sine1k(int64_t t, int c) {
    return 0.65 * std::sin(2.0 * M_PI * double(t % kSinePeriod) / kSinePeriod + 0.3 * c);
}

class SettingChangeLevelTest : public VstTest {
protected:
    // A fresh effect in double precision at 48 kHz for blocks of up to maxBlock, not yet resumed;
    // given values, every exported parameter is set to them in index order.
    AEffect* fresh(int32_t maxBlock, const std::vector<float>& values = {}) {
        AEffect* effect = make();
        if (!effect) return nullptr;
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kLevelRate));
        dispatch(effect, effSetBlockSize, 0, maxBlock);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        for (size_t i = 0; i < values.size(); ++i) effect->setParameter(effect, int32_t(i), values[i]);
        return effect;
    }

    // A resumed effect as fresh makes it, with oversampling, group 1's vintage mode and further
    // values by parameter name set before the resume.
    typedef std::vector<std::pair<const char*, float>> NamedValues;
    AEffect* start(float oversampling, bool vintage, int32_t maxBlock, const NamedValues& values = {}) {
        AEffect* effect = fresh(maxBlock);
        if (!effect) return nullptr;
        effect->setParameter(effect, param(effect, "Oversmp"), oversampling);
        effect->setParameter(effect, param(effect, "1Vintag"), vintage ? 1.0f : 0.0f);
        for (const auto& [name, value] : values) effect->setParameter(effect, param(effect, name), value);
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

    static std::string paramText(AEffect* effect, int32_t index) {
        char name[64] = {}, display[64] = {};
        dispatch(effect, effGetParamName, index, 0, name);
        dispatch(effect, effGetParamDisplay, index, 0, display);
        return std::string(name) + "=" + display;
    }

    // The peak of each output channel that a fresh effect, set to these values of every exported
    // parameter before its resume, settles at on sine1k: run in blocks of 50 ms until the peaks of
    // the blocks of the last half second lie within 0.05 dB of each other (at most 20 s), the
    // largest of them. Cached by the values.
    std::vector<double> settledPeaks(const std::vector<float>& values) {
        if (auto found = settled.find(values); found != settled.end()) return found->second;
        constexpr int32_t kChunk = 50 * kSinePeriod;
        constexpr int kWindow = 10;
        constexpr int kMaxChunks = 400;
        AEffect* effect = fresh(kChunk, values);
        if (!effect) return {};
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(effect->getParameter(effect, int32_t(i)), values[i]) << paramText(effect, int32_t(i));
        dispatch(effect, effMainsChanged, 0, 1);
        std::vector<std::vector<double>> input(size_t(effect->numInputs), std::vector<double>(kChunk));
        std::vector<std::vector<double>> output(size_t(effect->numOutputs), std::vector<double>(kChunk));
        std::vector<double*> inputs, outputs;
        for (size_t c = 0; c < input.size(); ++c) {
            for (int32_t i = 0; i < kChunk; ++i) input[c][size_t(i)] = sine1k(i, int(c));
            inputs.push_back(input[c].data());
        }
        for (auto& channel : output) outputs.push_back(channel.data());
        std::vector<std::vector<double>> peaks(output.size());
        std::vector<double> result(output.size(), 0.0);
        int chunks = 0;
        bool still = false;
        while (!still && chunks < kMaxChunks) {
            effect->processDoubleReplacing(effect, inputs.data(), outputs.data(), kChunk);
            ++chunks;
            still = chunks >= kWindow;
            for (size_t c = 0; c < output.size(); ++c) {
                double peak = 0.0;
                for (double v : output[c]) peak = std::max(peak, std::fabs(v));
                peaks[c].push_back(peak);
                if (chunks < kWindow) continue;
                const auto [low, high] = std::minmax_element(peaks[c].end() - kWindow, peaks[c].end());
                result[c] = *high;
                if (*high > 1e-6 && levelDb(*high) - levelDb(*low) > 0.05) still = false;
            }
        }
        EXPECT_TRUE(still) << "the level of these settings does not settle in 20 s";
        longestSettling = std::max(longestSettling, double(chunks * kChunk) / kLevelRate);
        close(effect);
        settled.emplace(values, result);
        return result;
    }

    // The peak of each output channel of a fresh effect set to these values of every exported
    // parameter before its resume, over the last 2 s of 12 s of material(time, channel).
    template <typename Material>
    std::vector<double> heldPeaks(const std::vector<float>& values, Material material) {
        constexpr int32_t kBlock = 256;
        constexpr int kBlocks = int(12 * kLevelRate) / kBlock, kLastBlocks = int(2 * kLevelRate) / kBlock;
        AEffect* effect = fresh(kBlock, values);
        if (!effect) return {};
        dispatch(effect, effMainsChanged, 0, 1);
        const int64_t startTime = t;
        t = 0;
        std::vector<double> result(out.size(), 0.0);
        for (int b = 0; b < kBlocks; ++b) {
            const std::vector<double> peaks = block(effect, kBlock, material);
            if (b >= kBlocks - kLastBlocks)
                for (size_t c = 0; c < peaks.size(); ++c) result[c] = std::max(result[c], peaks[c]);
        }
        close(effect);
        t = startTime;
        return result;
    }

    struct Change {
        int block;
        const char* name;
        float value;
    };
    // Runs material(time, channel) through an effect started with these values: 10 s, then 3 s in
    // blocks of 256 samples with each change set before its block (counted from the 10 s mark).
    // Answers the largest rise in dB of a block's peak over the largest level that the settings in
    // force over the 2 s before the block settle at (each held 12 s by a fresh effect), and where
    // it came.
    template <typename Material>
    std::pair<double, std::string>
    worstRiseOverRecentSettings(float oversampling, bool vintage, const NamedValues& startValues,
                                const std::vector<Change>& changes, Material material) {
        constexpr int32_t kBlock = 256;
        constexpr int kBefore = int(10 * kLevelRate) / kBlock, kAfter = int(3 * kLevelRate) / kBlock;
        constexpr int64_t kWindow = int64_t(2 * kLevelRate);
        AEffect* effect = start(oversampling, vintage, kBlock, startValues);
        if (!effect) {
            ADD_FAILURE() << "no effect";
            return {INFINITY, ""};
        }
        // The settings in force, each from its start time.
        std::vector<std::pair<int64_t, std::vector<double>>> settings;
        auto settle = [&] {
            std::vector<float> values(size_t(effect->numParams));
            for (int32_t i = 0; i < effect->numParams; ++i)
                values[size_t(i)] = effect->getParameter(effect, i);
            settings.emplace_back(t, heldPeaks(values, material));
        };
        settle();
        for (int b = 0; b < kBefore; ++b) block(effect, kBlock, material);
        double worst = -1e9;
        std::string worstBlock;
        for (int b = 0; b < kAfter; ++b) {
            bool changed = false;
            for (const Change& change : changes)
                if (change.block == b) {
                    effect->setParameter(effect, param(effect, change.name), change.value);
                    changed = true;
                }
            if (changed) settle();
            const std::vector<double> peaks = block(effect, kBlock, material);
            for (size_t c = 0; c < peaks.size(); ++c) {
                double bound = 0.0;
                for (size_t k = 0; k < settings.size(); ++k) {
                    const int64_t end = k + 1 < settings.size() ? settings[k + 1].first : t;
                    if (end > t - kWindow) bound = std::max(bound, settings[k].second[c]);
                }
                const double over = levelDb(peaks[c]) - levelDb(bound);
                if (over <= worst) continue;
                worst = over;
                worstBlock = "block " + std::to_string(b) + " after the first change, channel " +
                             std::to_string(c) + ": " + std::to_string(levelDb(peaks[c])) + " dBFS against " +
                             std::to_string(levelDb(bound)) + " dBFS settled";
            }
        }
        close(effect);
        return {worst, worstBlock};
    }

    std::vector<std::vector<double>> in, out;
    int64_t t = 0;
    // The settled peaks measured, by the values of every exported parameter.
    std::map<std::vector<float>, std::vector<double>> settled;
    // The longest time a settled level took, in seconds.
    double longestSettling = 0.0;
};

// How far the valve stage's own response lifts a block above the levels that the settings around
// it settle at after a small change of its drive: on a 1 kHz sine at 20:1, thresholds from -51 to
// -22 dB, output gains from -24 to +24 dB and feedback off and on, with the threshold or the output
// gain nudged or the input stepped by 0.4 or 3 dB either way, the valve path rose at most 0.7 dB
// more than the plain path did.
constexpr double kValveSwingDb = 1.0;
// How far a block may rise above the levels that the settings around it settle at: see
// AutomationStaysWithinTheSettledLevels.
constexpr double kPlainMarginDb = 4.0;
constexpr double kVintageMarginDb = kPlainMarginDb + kValveSwingDb;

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

// The feedback law switched off while the gain still moves. The feedback law's stages follow the
// gain divided by the last output, so while the gain releases the first stages hold quotients many
// times the output; squared into the plain law, they lifted the output 18.5 dB (plain path, to
// +37.8 dBFS) and 28.5 dB (valve path) above every level that the settings it passed through settle
// at, for about 300 ms. The sequence: heavy compression with feedback and punch 100 % held for 10 s
// on program material at -3.7 dBFS, then in blocks of 256 a higher threshold with a slow attack,
// four blocks later the output gain up to +24 dB, four blocks later feedback off. For 3 s no block
// may rise above the largest level that the settings in force over the 2 s before it settle at
// (each held 12 s by a fresh effect) by more than the margin of its path.
TEST_F(SettingChangeLevelTest, FeedbackOffWhileTheGainMovesStaysWithinTheSettledLevels) {
    const NamedValues startValues = {{"1Thresh", 0.18366605f},  {"1Ratio", 0.83109951f},  {"1Attack", 0.0f},
                                     {"1Releas", 0.113542028f}, {"1OGain", 0.611478567f}, {"1Punch", 1.0f},
                                     {"1Fback", 1.0f}}; // -44.1 dB, 5.69:1, 0.01 ms, 26.8 ms, +5.4 dB
    const std::vector<Change> changes = {{0, "1Thresh", 0.743071318f}, // -13.9 dB
                                         {0, "1Attack", 0.847930968f}, // 216 ms
                                         {4, "1OGain", 1.0f},          // +24 dB
                                         {8, "1Fback", 0.0f}};
    for (bool vintage : {false, true}) {
        for (float oversampling : {0.25f, 0.75f}) { // 1x, 4x
            // The sanitizer builds, many times slower, run 1x only.
            if (kLevelTestSanitized && oversampling != 0.25f) continue;
            const std::string name =
                std::string(vintage ? "vintage" : "plain") + (oversampling == 0.25f ? ", 1x" : ", 4x");
            SCOPED_TRACE(name);
            const auto [worst, where] =
                worstRiseOverRecentSettings(oversampling, vintage, startValues, changes, programMaterial);
            EXPECT_LE(worst, vintage ? kVintageMarginDb : kPlainMarginDb) << where;
            RecordProperty("worst " + name, std::to_string(worst));
        }
    }
}

// The attack lengthened from 0.21 to 125 ms at the shortest release (1 ms), from a deep reduction
// settled on program material at -3.7 dBFS (-54 dB, 4.22:1, output gain +24 dB, punch 39.9 %): the
// make-up gain falls by 26 dB with the change, and while the output stage fades it down the envelope
// is held at its gain at the change. A release of 1 ms follows the material's cycles, and a first
// stage that had just released above the output passed its value down the cascade: the later stages
// released towards it and, under the long attack, stayed there, so the gain rose above the hold by
// up to 3.5 dB and the output 5.5 to 7.2 dB above both settled levels, most where the change comes
// 30 blocks after the 10 s mark (at 1 block after it, the mark's own timing, the first stage lay
// below the output). For 3 s no block may rise above the largest level that the settings in force
// over the 2 s before it settle at (each held 12 s by a fresh effect) by more than the margin of its
// path.
TEST_F(SettingChangeLevelTest, ALongerAttackAtTheShortestReleaseStaysWithinTheSettledLevels) {
    const NamedValues startValues = {{"1Thresh", 0.0f}, {"1Ratio", 0.751609981f}, {"1Attack", 0.02564626f},
                                     {"1Releas", 0.0f}, {"1OGain", 1.0f},         {"1Punch", 0.398845464f},
                                     {"1Fback", 0.0f}};
    for (int at : {1, 30})
        for (bool vintage : {false, true})
            for (float oversampling : {0.25f, 0.75f}) { // 1x, 4x
                // The sanitizer builds, many times slower, run 1x only.
                if (kLevelTestSanitized && oversampling != 0.25f) continue;
                const std::string name = "change at block " + std::to_string(at) +
                                         (vintage ? ", vintage" : ", plain") +
                                         (oversampling == 0.25f ? ", 1x" : ", 4x");
                SCOPED_TRACE(name);
                const auto [worst, where] = worstRiseOverRecentSettings(
                    oversampling, vintage, startValues, {{at, "1Attack", 0.644340992f}}, programMaterial);
                EXPECT_LE(worst, vintage ? kVintageMarginDb : kPlainMarginDb) << where;
                RecordProperty("worst " + name, std::to_string(worst));
            }
}

// The valve path from a deep reduction settled on a 1 kHz sine at -3.7 dBFS (-51.4 dB, 20:1, attack
// 82.5 ms, release 310 ms, output gain -24 dB, punch 90.5 %, feedback on; -72.8 dBFS): a small
// change that lets the gain come up a little (feedback off, here with punch to 99.7 %, or the
// threshold 0.4 dB higher) lifted the output to -39.3 dBFS for hundreds of ms, where the settings
// after the change settle at -70.6 and -72.4 dBFS. The valve stage's sag fed on its own step of the
// standing current, and on a grid this quiet that loop latched up whenever the drive rose. No block
// may rise above the largest level that the settings in force over the 2 s before it settle at by
// more than the valve stage's own swing.
TEST_F(SettingChangeLevelTest, ValvePathFollowsASmallChangeFromADeepReduction) {
    const NamedValues startValues = {{"1Thresh", 0.0479352996f}, {"1Ratio", 1.0f}, {"1Attack", 0.524299264f},
                                     {"1Releas", 0.39339003f},   {"1OGain", 0.0f}, {"1Punch", 0.904979587f},
                                     {"1Fback", 0.73483336f}};
    struct Case {
        const char* name;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        {"punch to 99.7 % and feedback off", {{0, "1Punch", 0.997138798f}, {0, "1Fback", 0.0115888808f}}},
        {"threshold 0.4 dB higher", {{0, "1Thresh", 0.055f}}}};
    for (const Case& c : cases) {
        for (float oversampling : {0.25f, 0.75f}) { // 1x, 4x
            if (kLevelTestSanitized && oversampling != 0.25f) continue;
            const std::string name = std::string(c.name) + (oversampling == 0.25f ? ", 1x" : ", 4x");
            SCOPED_TRACE(name);
            const auto [worst, where] =
                worstRiseOverRecentSettings(oversampling, true, startValues, c.changes, sine1k);
            EXPECT_LE(worst, kValveSwingDb) << where;
            RecordProperty("worst " + name, std::to_string(worst));
        }
    }
}

// Random in-range automation, as a host's automation lanes give it, of every exported parameter but
// the three that a run holds: the oversampling factor and group 1's vintage switch, which are the
// run's configuration, and the bypass switch (engaging it cross-fades to the dry signal from
// whatever the processed signal does in those 15 ms, new settings included, a level that neither
// end of the change settles at). Blocks of 1 to 64 samples of a steady 1 kHz sine at -3.7 dBFS;
// each change moves 1 to 8 parameters at one block start, then the settings hold for 1024 to 8192
// samples, mostly less than the settings take to settle.
//
// Every block's peak must stay within a margin of the largest of: the level that the settings
// before the change settle at; that level with the change of the output gains applied (the
// settings before with the output gains after, settled: a user who turns the output up hears it at
// once, while a deeper reduction that comes with it arrives at the attack's pace); the level that
// the settings after the change settle at; and the level at the change (the peak of the last
// period before it), raised by as much as the output gains raise the settled level, since a change
// made before the last one settled starts from wherever that one had got to. Each settled level is
// measured by a fresh effect set to those values (settledPeaks; the slowest settled in 3.9 s).
//
// The margins: 4 dB in the plain path, for what a compressor lets through while its gain moves to
// the new settings. The largest seen comes with a short release: when a change lowers the output
// stage's gain, the envelope's release is held at its gain at the change while that stage fades,
// and a release of 1 ms, which follows the sine's cycles, may be near the top of its ripple then, so
// that the next peaks pass with the ripple's depth before the fade takes them down. 12 seeds came to
// at most 2.2 dB at 1x and 3.1 dB at 8x. 5 dB in vintage mode: that and the valve stage's own swing
// (kValveSwingDb). Seeds 1 to 12 at 1x, 13 to 24 at 4x and 1 to 6 at 8x came to at most 3.0 dB
// there. (The margin was 14 dB while the stage's sag fed on its own step of the standing current
// and latched a quiet grid up: a release of 1.58 ms on a 20:1 reduction rose 11.7 dB.)
TEST_F(SettingChangeLevelTest, AutomationStaysWithinTheSettledLevels) {
    // Release builds run 20,000 blocks per configuration; the sanitizer builds, many times slower,
    // 1,000 (the rises of these seeds come later than that).
    const int kBlocks = kLevelTestSanitized ? 1000 : 20000;
    constexpr uint32_t kSeedThatRose19Db = 1;
    constexpr uint32_t kSeedOfAFallingOutputGain = 5;
    // The largest rises of the 12 seeds: the valve stage's sag latching up after a release of
    // 1.58 ms (11.7 dB, 1.3 dB since), and a release of 1 ms held at its gain while the output stage
    // fades down.
    constexpr uint32_t kSeedOfAValveLatch = 9;
    constexpr uint32_t kSeedOfAHeldRelease = 10;
    // Law switches while the gain moves, in episodes of four changes: a deep reduction with a short
    // release, the feedback law on in every other episode, held 2048 to 8192 samples; a higher
    // threshold with a slow attack; the output gain; feedback toggled; the last three held 256 to
    // 1024 samples, punch set from 70 to 100 % with the first and the last. Bounded by the levels of
    // the changes of the 2 s before each block (see below). The seed's largest rise was 4.3 dB with
    // the feedback law's stages squared, -6.0 dB since.
    constexpr uint32_t kSeedOfALawSwitch = 7;
    // Attack moves at the shortest release, in episodes of three changes: a deep reduction with a
    // release of 1 ms, an attack of at most about 1 ms (so a large make-up gain), any output gain,
    // punch and law, held 2048 to 8192 samples; the attack set anywhere in its range; threshold,
    // output gain and feedback changed in one block; the last two held 256 to 2048 samples. Bounded
    // as the law switches. The seed's attack of 153 ms rose 4.6 dB (1x) and 4.4 dB (4x) while the
    // stages ahead of the held output lifted the later ones; of seeds 1 to 70 at 1x and 1 to 30 at
    // 4x it and seed 5 at 4x (5.2 dB) rose past the margin then, none since.
    constexpr uint32_t kSeedOfALongerAttack = 38;
    enum class Episodes { random, lawSwitches, attackMoves };
    struct Run {
        uint32_t seed;
        std::vector<float> oversamplings;
        Episodes episodes = Episodes::random;
    };
    const Run runs[] = {{kSeedThatRose19Db, {0.25f, 0.5f, 0.75f, 1.0f}}, // 1x, 2x, 4x, 8x
                        {kSeedOfAFallingOutputGain, {0.25f}},
                        {kSeedOfAValveLatch, {0.25f}},
                        {kSeedOfAHeldRelease, {0.25f}},
                        {kSeedOfALawSwitch, {0.25f, 0.75f}, Episodes::lawSwitches},
                        {kSeedOfALongerAttack, {0.25f, 0.75f}, Episodes::attackMoves}};
    constexpr int32_t kMaxBlock = 64;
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
                std::vector<int32_t> outputGains;
                for (const char* name : {"1OGain", "2OGain", "3OGain", "4OGain"})
                    outputGains.push_back(param(effect, name));
                std::vector<float> values(size_t(effect->numParams));
                for (int32_t i = 0; i < effect->numParams; ++i)
                    values[size_t(i)] = effect->getParameter(effect, i);
                std::vector<float> before = values;
                std::mt19937 random(seed);
                const size_t channels = out.size();
                struct Block {
                    int64_t start;
                    int32_t size;
                    std::vector<double> peaks;
                };
                std::vector<Block> hold;
                // For the law switches: the bounds of the changes of the last 2 s, each from its start.
                std::vector<std::pair<int64_t, std::vector<double>>> recentBounds;
                std::vector<double> atChange(channels, 0.0);
                std::string changed;
                int64_t holdStart = 0, holdLength = 4096;
                double worst = -1e9;
                int changes = 0;
                // Checks the blocks of the hold that ends now against the levels around its change.
                auto endHold = [&] {
                    std::vector<float> newGains = before;
                    for (int32_t i : outputGains) newGains[size_t(i)] = values[size_t(i)];
                    const std::vector<double> settledBefore = settledPeaks(before);
                    const std::vector<double> settledGains = settledPeaks(newGains);
                    const std::vector<double> settledAfter = settledPeaks(values);
                    std::vector<double> levels(channels);
                    for (size_t c = 0; c < channels; ++c)
                        levels[c] = std::max({settledBefore[c], settledGains[c], settledAfter[c]});
                    recentBounds.emplace_back(holdStart, levels);
                    // The effect's start is no change.
                    for (const Block& b : changes > 0 ? hold : std::vector<Block>())
                        for (size_t c = 0; c < channels; ++c) {
                            if (b.peaks[c] < 1e-6) continue; // silent channels
                            const double raised = std::max(1.0, settledGains[c] / settledBefore[c]);
                            double bound = std::max(
                                {settledBefore[c], settledGains[c], settledAfter[c], atChange[c] * raised});
                            // Quick changes start each from wherever the last had got to: the level at
                            // the change would carry a rise on from change to change. Law switches and
                            // attack moves are bounded by what the changes of the 2 s before the block
                            // settle at.
                            if (run.episodes != Episodes::random) {
                                bound = 0.0;
                                for (size_t k = 0; k < recentBounds.size(); ++k) {
                                    const int64_t end = k + 1 < recentBounds.size()
                                                            ? recentBounds[k + 1].first
                                                            : b.start + b.size;
                                    if (end > b.start + b.size - int64_t(2 * kLevelRate))
                                        bound = std::max(bound, recentBounds[k].second[c]);
                                }
                            }
                            const double over = levelDb(b.peaks[c]) - levelDb(bound);
                            worst = std::max(worst, over);
                            ASSERT_LE(over, marginDb)
                                << "change " << changes << " (" << changed << ") at sample " << holdStart
                                << ", channel " << c << ", block at " << b.start << ": "
                                << levelDb(b.peaks[c]) << " dBFS against " << levelDb(settledBefore[c])
                                << " settled before, " << levelDb(settledGains[c])
                                << " with the new output gains, " << levelDb(settledAfter[c])
                                << " settled after and " << levelDb(atChange[c]) << " at the change";
                        }
                    std::fill(atChange.begin(), atChange.end(), 0.0);
                    for (const Block& b : hold)
                        if (b.start + b.size > t - kSinePeriod)
                            for (size_t c = 0; c < channels; ++c)
                                atChange[c] = std::max(atChange[c], b.peaks[c]);
                    hold.clear();
                };
                // The short holds of the law switches and the attack moves make several times the
                // changes per block.
                const int blocks = run.episodes == Episodes::random ? kBlocks : kBlocks / 5;
                for (int n = 0; n < blocks && !HasFatalFailure(); ++n) {
                    if (t - holdStart >= holdLength) {
                        endHold();
                        if (HasFatalFailure()) break;
                        ++changes;
                        before = values;
                        changed.clear();
                        holdStart = t;
                        const auto set = [&](int32_t index, float value) {
                            effect->setParameter(effect, index, value);
                            values[size_t(index)] = effect->getParameter(effect, index);
                            changed += (changed.empty() ? "" : ", ") + paramText(effect, index);
                        };
                        std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
                        int count = 0;
                        if (run.episodes == Episodes::attackMoves) {
                            const int32_t feedback = param(effect, "1Fback");
                            const auto between = [&](float low, float high) {
                                return std::uniform_real_distribution<float>(low, high)(random);
                            };
                            holdLength = std::uniform_int_distribution<int64_t>(256, 2048)(random);
                            if (changes % 3 == 1) {
                                holdLength = std::uniform_int_distribution<int64_t>(2048, 8192)(random);
                                set(param(effect, "1Thresh"), between(0.0f, 0.4f));
                                set(param(effect, "1Ratio"), between(0.5f, 1.0f));
                                set(param(effect, "1Releas"), 0.0f);
                                set(param(effect, "1Attack"), between(0.0f, 0.06f));
                                set(param(effect, "1OGain"), anywhere(random));
                                set(param(effect, "1Punch"), anywhere(random));
                                set(feedback, anywhere(random) < 0.5f ? 0.0f : 1.0f);
                            } else if (changes % 3 == 2) {
                                set(param(effect, "1Attack"), anywhere(random));
                            } else {
                                set(param(effect, "1Thresh"), anywhere(random));
                                set(param(effect, "1OGain"), anywhere(random));
                                set(feedback, values[size_t(feedback)] >= 0.5f ? 0.0f : 1.0f);
                            }
                        } else if (run.episodes == Episodes::lawSwitches) {
                            const int32_t feedback = param(effect, "1Fback");
                            const auto between = [&](float low, float high) {
                                return std::uniform_real_distribution<float>(low, high)(random);
                            };
                            holdLength = std::uniform_int_distribution<int64_t>(256, 1024)(random);
                            if (changes % 4 == 1) {
                                // The settings the quick changes start from, held long enough to settle:
                                // a deep reduction (a low threshold, a high ratio, a fast attack) with a
                                // short release, the feedback law on in every other episode.
                                holdLength = std::uniform_int_distribution<int64_t>(2048, 8192)(random);
                                set(param(effect, "1Thresh"), between(0.1f, 0.3f));
                                set(param(effect, "1Ratio"), between(0.6f, 1.0f));
                                set(param(effect, "1Releas"), between(0.1f, 0.13f));
                                set(param(effect, "1Attack"), between(0.0f, 0.05f));
                                set(feedback, changes % 8 == 1 ? 1.0f : 0.0f);
                                set(param(effect, "1Punch"), between(0.7f, 1.0f));
                            } else if (changes % 4 == 2) {
                                // The gain starts to release, and a slow attack takes long to pull a rise
                                // back.
                                set(param(effect, "1Thresh"), between(0.6f, 1.0f));
                                set(param(effect, "1Attack"), between(0.3f, 0.6f));
                            } else if (changes % 4 == 3) {
                                set(param(effect, "1OGain"), anywhere(random));
                            } else {
                                set(feedback, values[size_t(feedback)] >= 0.5f ? 0.0f : 1.0f);
                                set(param(effect, "1Punch"), between(0.7f, 1.0f));
                            }
                        } else {
                            holdLength = std::uniform_int_distribution<int64_t>(1024, 8192)(random);
                            count = std::uniform_int_distribution<int>(1, 8)(random);
                        }
                        for (int k = 0; k < count; ++k) {
                            int32_t index;
                            do
                                index =
                                    std::uniform_int_distribution<int32_t>(0, effect->numParams - 1)(random);
                            while (std::find(std::begin(held), std::end(held), index) != std::end(held));
                            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
                            set(index, kind == 0 ? 0.0f : kind == 1 ? 1.0f : anywhere(random));
                        }
                    }
                    const int32_t size = std::uniform_int_distribution<int32_t>(1, kMaxBlock)(random);
                    hold.push_back(Block{t, size, block(effect, size, sine1k)});
                }
                if (!HasFatalFailure()) endHold();
                if (HasFatalFailure()) return;
                EXPECT_GT(changes, blocks / 250);
                RecordProperty("worst", std::to_string(worst));
                RecordProperty("longest settling", std::to_string(longestSettling));
                close(effect);
                settled.clear();
            }
        }
    }
}

} // namespace
