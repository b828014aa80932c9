// The output level across a switch made while the stream runs: another oversampling factor, the
// oversampling filters' phase, a routing preset or a program. Each switch rebuilds the oversampled
// section, moves its latency or changes its channels; the compressor must go on with the gain it
// had, so that no block after the switch rises more than 3 dB above the level that the settings
// before and after it settle at. A resume, and a change of the sample rate with it, still starts the
// compressor from rest.
#include "VstTestHost.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "SanitizerSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace switchlevel {

#if defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = TML_TEST_ASAN != 0;
#endif

constexpr double kMarginDb = 3.0;
// The block in which the switch falls may hold a click: the filters of new oversampling stages
// start at rest, and the valve stage turns their first samples into a short rise of up to 0.9 dB
// beyond the margin, depending on where in the wave the switch falls.
constexpr double kClickMarginDb = 6.0;

double levelDb(double peak) {
    return 20.0 * std::log10(std::max(peak, 1e-30));
}

// The compressor's settings on every channel group: threshold in dB and ratio.
struct Compression {
    double threshold;
    double ratio;
};
constexpr Compression kModerate{-37.8, 5.0};
constexpr Compression kHeavy{-54.0, 20.0};
constexpr Compression kNone{-37.8, 1.0};

// What a run sets before its resume, and the switch it makes while playing.
using Setting = std::function<void(AEffect*)>;

class SwitchLevelTest : public VstTest {
protected:
    // A fresh effect in double precision, set up by the settings, resumed.
    AEffect* start(double rate, int32_t block, const std::vector<Setting>& settings) {
        AEffect* effect = make();
        if (!effect) return nullptr;
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(rate));
        dispatch(effect, effSetBlockSize, 0, block);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        for (const Setting& setting : settings) setting(effect);
        dispatch(effect, effMainsChanged, 0, 1);
        m_rate = rate;
        m_time = 0;
        m_in.assign(size_t(effect->numInputs), std::vector<double>(size_t(block)));
        m_out.assign(size_t(effect->numOutputs), std::vector<double>(size_t(block)));
        return effect;
    }

    // A 1 kHz sine at -3.7 dBFS on every input, each channel in its own phase.
    double material(int64_t t, int c) const {
        return 0.65 * std::sin(2.0 * M_PI * 1000.0 * double(t) / m_rate + 0.3 * c);
    }

    // Plays one block; answers the peak over every output. Outputs of the block go to m_out.
    double play(AEffect* effect, int32_t n) {
        std::vector<double*> inputs, outputs;
        for (size_t c = 0; c < m_in.size(); ++c) {
            for (int32_t i = 0; i < n; ++i) m_in[c][size_t(i)] = material(m_time + i, int(c));
            inputs.push_back(m_in[c].data());
        }
        for (auto& channel : m_out) outputs.push_back(channel.data());
        effect->processDoubleReplacing(effect, inputs.data(), outputs.data(), n);
        m_time += n;
        // A host that reads a new latency by suspending and resuming the effect.
        const int notices = host().countOf(audioMasterIOChanged);
        if (m_resumeOnNotice && notices > m_notices) {
            dispatch(effect, effMainsChanged, 0, 0);
            dispatch(effect, effMainsChanged, 0, 1);
        }
        m_notices = notices;
        double peak = 0.0;
        for (const auto& channel : m_out)
            for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(channel[size_t(i)]));
        return peak;
    }

    // Plays until the peaks of the last half second of 50 ms windows lie within 0.05 dB of each
    // other (at most 20 s); answers the largest of them.
    double settle(AEffect* effect, int32_t block) {
        const int64_t window = int64_t(0.05 * m_rate);
        std::vector<double> peaks;
        double current = 0.0;
        int64_t filled = 0;
        while (m_time < int64_t(20 * m_rate)) {
            current = std::max(current, play(effect, block));
            filled += block;
            if (filled < window) continue;
            peaks.push_back(current);
            current = 0.0;
            filled = 0;
            if (peaks.size() < 10) continue;
            const auto [low, high] = std::minmax_element(peaks.end() - 10, peaks.end());
            if (levelDb(*high) - levelDb(*low) <= 0.05) return *high;
        }
        ADD_FAILURE() << "the level does not settle in 20 s";
        return peaks.empty() ? 0.0 : peaks.back();
    }

    // The level a fresh effect with these settings settles at; cached by key.
    double settledLevel(const std::string& key, double rate, int32_t block,
                        const std::vector<Setting>& settings) {
        const std::string full = key + "@" + std::to_string(rate) + "/" + std::to_string(block);
        if (auto found = m_settled.find(full); found != m_settled.end()) return found->second;
        AEffect* effect = start(rate, block, settings);
        if (!effect) return 0.0;
        const double level = settle(effect, block);
        close(effect);
        m_settled.emplace(full, level);
        return level;
    }

    // From the settled state of the settings before, makes the switch between two blocks and plays
    // 1.5 s; every block after the first stays within the margin above the larger of the two settled
    // levels, the first within the click's margin (the
    // settings after are the settings before followed by the switch, in a fresh effect). Answers the
    // outputs of the blocks after the switch, channel by channel.
    std::vector<std::vector<double>> expectSwitchHolds(const std::string& name, double rate, int32_t block,
                                                       const std::vector<Setting>& before,
                                                       const Setting& change) {
        SCOPED_TRACE(name + " at " + std::to_string(int(rate)) + " Hz, blocks of " + std::to_string(block));
        std::vector<Setting> after = before;
        after.push_back(change);
        const double levelBefore = settledLevel(name + " before", rate, block, before);
        const double levelAfter = settledLevel(name + " after", rate, block, after);
        const double bound = std::max(levelBefore, levelAfter);
        AEffect* effect = start(rate, block, before);
        if (!effect) {
            ADD_FAILURE() << "no effect";
            return {};
        }
        settle(effect, block);
        change(effect);
        std::vector<std::vector<double>> played(m_out.size());
        double worst = -1e9;
        int worstBlock = -1;
        const int blocks = int(1.5 * rate) / block;
        for (int b = 0; b < blocks; ++b) {
            const double over = levelDb(play(effect, block)) - levelDb(bound);
            for (size_t c = 0; c < m_out.size(); ++c)
                played[c].insert(played[c].end(), m_out[c].begin(), m_out[c].begin() + block);
            if (b == 0) {
                EXPECT_LE(over, kClickMarginDb) << "the block of the switch";
                continue;
            }
            if (over > worst) worst = over, worstBlock = b;
        }
        EXPECT_LE(worst, kMarginDb) << "block " << worstBlock << " after the switch, against "
                                    << levelDb(levelBefore) << " dBFS settled before and "
                                    << levelDb(levelAfter) << " dBFS after";
        close(effect);
        return played;
    }

    static int32_t param(AEffect* effect, const std::string& name) {
        for (int32_t i = 0; i < effect->numParams; ++i)
            if (text(effect, effGetParamName, i) == name) return i;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    // The normalised value whose display is the first at or above target (a monotonic converter).
    static float normalisedFor(AEffect* effect, int32_t index, double target) {
        const float kept = effect->getParameter(effect, index);
        float low = 0.0f, high = 1.0f;
        for (int i = 0; i < 40; ++i) {
            const float middle = 0.5f * (low + high);
            effect->setParameter(effect, index, middle);
            (std::stod(text(effect, effGetParamDisplay, index)) < target ? low : high) = middle;
        }
        effect->setParameter(effect, index, kept);
        return high;
    }

    // The settings of every channel group: compression, and the vintage path.
    static Setting compression(Compression c, bool vintage) {
        return [c, vintage](AEffect* effect) {
            for (int g = 1; g <= 4; ++g) {
                const std::string group = std::to_string(g);
                effect->setParameter(effect, param(effect, group + "Thresh"),
                                     float((c.threshold + 60.0) / 72.0));
                const int32_t ratio = param(effect, group + "Ratio");
                effect->setParameter(effect, ratio, normalisedFor(effect, ratio, c.ratio));
                effect->setParameter(effect, param(effect, group + "Vintag"), vintage ? 1.0f : 0.0f);
            }
        };
    }
    // The oversampling factor (1, 2, 4 or 8; 0 for "Auto") as the host sets it.
    static Setting factor(int times) {
        return [times](AEffect* effect) {
            const int step = times == 0 ? 0 : 1 + int(std::lround(std::log2(times)));
            effect->setParameter(effect, param(effect, "Oversmp"), 0.25f * float(step));
        };
    }
    // The oversampling filters' phase, as the per-user setting sets it.
    static Setting linearPhase(bool linear) {
        return [linear](AEffect* effect) {
            object(effect)->setHostParam(linearPhaseParam(effect), linear ? 1.0 : 0.0, false, 0.0);
        };
    }

    double m_rate = 48000.0;
    int64_t m_time = 0;
    // Whether the host answers a latency notice with a suspend and a resume, and the notices seen.
    bool m_resumeOnNotice = false;
    int m_notices = 0;
    std::vector<std::vector<double>> m_in, m_out;
    std::map<std::string, double> m_settled;
};

struct Configuration {
    const char* name;
    Compression compression;
    bool vintage;
};
const Configuration kConfigurations[] = {{"-37.8 dB 5:1", kModerate, false},
                                         {"-37.8 dB 5:1 vintage", kModerate, true},
                                         {"-54 dB 20:1", kHeavy, false},
                                         {"-54 dB 20:1 vintage", kHeavy, true}};
const int32_t kBlocks[] = {64, 256, 1024};

// A change of the oversampling factor, up and down, at three rates and three block sizes.
TEST_F(SwitchLevelTest, AnotherOversamplingFactorKeepsTheLevel) {
    struct Step {
        int from, to;
    };
    for (const Configuration& setup : kConfigurations)
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int32_t block : kBlocks)
                for (Step step : {Step{1, 4}, Step{8, 2}}) {
                    // The sanitizer builds, many times slower, take one setting, rate and block size.
                    if (kSanitized && (&setup != kConfigurations || rate != 48000.0 || block != 256))
                        continue;
                    const std::string name = std::string(setup.name) + ", " + std::to_string(step.from) +
                                             "x to " + std::to_string(step.to) + "x";
                    expectSwitchHolds(name, rate, block,
                                      {compression(setup.compression, setup.vintage), factor(step.from)},
                                      factor(step.to));
                }
}

// Minimum to linear phase at 8x and back at 4x; also in a host that answers the latency notice
// of the switch with a suspend and a resume.
TEST_F(SwitchLevelTest, TheFiltersPhaseKeepsTheLevel) {
    struct Step {
        int times;
        bool linear;
    };
    for (const Configuration& setup : kConfigurations)
        for (int32_t block : kBlocks)
            for (Step step : {Step{8, true}, Step{4, false}}) {
                if (kSanitized && (&setup != kConfigurations || block != 256)) continue;
                const std::string name = std::string(setup.name) + ", " + std::to_string(step.times) +
                                         "x to " + (step.linear ? "linear" : "minimum") + " phase";
                for (bool resumeOnNotice : {false, true}) {
                    if (resumeOnNotice && block != 256) continue;
                    m_resumeOnNotice = resumeOnNotice;
                    expectSwitchHolds(name + (resumeOnNotice ? ", resumed on the notice" : ""), 48000.0,
                                      block,
                                      {compression(setup.compression, setup.vintage), factor(step.times),
                                       linearPhase(!step.linear)},
                                      linearPhase(step.linear));
                }
            }
    m_resumeOnNotice = false;
}

// A program change from a state at 4x to a factory program (which holds 1x).
TEST_F(SwitchLevelTest, AProgramThatChangesTheFactorKeepsTheLevel) {
    const Setting drumSlam = [](AEffect* effect) {
        int32_t found = -1;
        for (int32_t p = 0; p < effect->numPrograms; ++p)
            if (text(effect, effGetProgramNameIndexed, p) == "Drum Slam") found = p;
        ASSERT_GE(found, 0);
        dispatch(effect, effSetProgram, 0, found);
    };
    for (int32_t block : kBlocks) {
        if (kSanitized && block != 256) continue;
        expectSwitchHolds("4x to Drum Slam", 48000.0, block, {compression(kModerate, false), factor(4)},
                          drumSlam);
    }
}

// With the oversampling on "Auto", the host starts an offline render: the factor follows its
// process level.
TEST_F(SwitchLevelTest, AutoFollowingTheHostsRenderKeepsTheLevel) {
    const Setting offline = [](AEffect*) { host().settings.processLevel = kVstProcessLevelOffline; };
    const auto hostMode = [](AEffect* effect) {
        return object(effect)->paramCollector()->getParam(CString("plugin.modMain.host-oversampling-mode"));
    };
    for (const Configuration& setup : kConfigurations) {
        if (kSanitized && &setup != kConfigurations) continue;
        expectSwitchHolds(std::string(setup.name) + ", Auto, offline render", 48000.0, 256,
                          {compression(setup.compression, setup.vintage), factor(0)}, offline);
    }
    // The render does change the factor.
    std::vector<double> modes;
    for (bool render : {false, true}) {
        AEffect* effect = start(48000.0, 256, {factor(0)});
        ASSERT_NE(effect, nullptr);
        if (render) offline(effect);
        play(effect, 256);
        CAudioParam* mode = hostMode(effect);
        ASSERT_NE(mode, nullptr);
        {
            CCriticalSectionLock guard(mode->lock);
            modes.push_back(mode->values.getElementValue(0, -1.0));
        }
        close(effect);
    }
    EXPECT_NE(modes[0], modes[1]);
}

// Without compression (1:1) the switch to linear phase at 8x opens the filters' latency gap: the
// output there is silence or what played, never the first sample of the new filters held.
TEST_F(SwitchLevelTest, TheLinearPhaseGapHoldsNoSample) {
    const std::vector<std::vector<double>> played =
        expectSwitchHolds("1:1, 8x to linear phase", 48000.0, 256,
                          {compression(kNone, false), factor(8), linearPhase(false)}, linearPhase(true));
    ASSERT_FALSE(played.empty());
    for (size_t c = 0; c < 2; ++c) {
        int longest = 0, run = 0;
        for (size_t i = 1; i < played[c].size(); ++i) {
            run = std::fabs(played[c][i]) > 0.01 && std::fabs(played[c][i] - played[c][i - 1]) < 1e-4
                      ? run + 1
                      : 0;
            longest = std::max(longest, run);
        }
        // A 1 kHz sine at 48 kHz never stays within 1e-4 for two samples running; silence (the
        // graph's noise floor) is no held value.
        EXPECT_LT(longest, 2) << "channel " << c << " holds a value for " << longest << " samples";
    }
}

// A resume restarts the compressor from rest, also when it brings another sample rate, and also
// after a latency notice when the host changes the rate before it resumes: at -54 dB and 20:1 its
// first blocks carry the make-up gain without the reduction, far above the settled level.
TEST_F(SwitchLevelTest, AResumeStartsFromRest) {
    struct Case {
        double rate;
        bool afterNotice;
    };
    const double settled = settledLevel("heavy", 48000.0, 256, {compression(kHeavy, false)});
    for (Case c : {Case{48000.0, false}, Case{96000.0, false}, Case{96000.0, true}}) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.afterNotice ? " after a latency notice" : ""));
        AEffect* effect = start(48000.0, 256, {compression(kHeavy, false), factor(4)});
        ASSERT_NE(effect, nullptr);
        settle(effect, 256);
        if (c.afterNotice) {
            const int notices = host().countOf(audioMasterIOChanged);
            linearPhase(true)(effect);
            play(effect, 256);
            ASSERT_GT(host().countOf(audioMasterIOChanged), notices);
        }
        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(c.rate));
        dispatch(effect, effMainsChanged, 0, 1);
        m_rate = c.rate;
        double first = 0.0;
        for (int b = 0; b < 8; ++b) first = std::max(first, play(effect, 256));
        EXPECT_GT(levelDb(first) - levelDb(settled), 20.0);
        close(effect);
    }
}

} // namespace switchlevel
