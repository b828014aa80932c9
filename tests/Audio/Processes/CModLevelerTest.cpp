#include "ModuleTestSupport.h"

#include "Audio/Processes/CModLeveler.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

const std::vector<const char*> kLevelerParams = {"mode", "mix", "linking"};

class LevelerTest : public ModuleTest {
protected:
    struct Chain {
        HostInput* host;
        CModLeveler* leveler;
        Recorder* recorder;
    };
    // A leveler as the description configures it (one worker for all channels, smooth changes),
    // with its parameters defined when values are given, fed by channels of the groups given.
    Chain chain(const std::string& name, std::vector<double> values, std::vector<int32_t> groups) {
        for (size_t k = 0; k < values.size(); ++k) defineParam(name.c_str(), kLevelerParams[k], {values[k]});
        CAudioProcessDefBase* d =
            makeDef("audio:modLeveler", name.c_str(),
                    {{"is-terminal-whole", "true"}, {"is-smooth-update", "true"}, {"xfade-length", "0.015"}},
                    kLevelerParams);
        Chain c{make<HostInput>(), create<CModLeveler>(d, name.c_str()), make<Recorder>()};
        c.host->addLink(c.leveler, 0, 0);
        c.leveler->addLink(c.recorder, 0, 0);
        c.host->open(int(groups.size()), 44100.0, 0, groups);
        return c;
    }
    // One block of n samples of constant levels; the handles the host appended.
    std::vector<KOLMAHandle> play(const Chain& c, const std::vector<double>& levels, int32_t n = 64) {
        std::vector<Signal> signals;
        for (double level : levels) signals.emplace_back(size_t(n), level);
        std::vector<KOLMAHandle> handles = c.host->push(signals, 0, n);
        c.leveler->process();
        c.recorder->process();
        return handles;
    }
};

// Without parameter values the leveler links nothing (linking falls back to 0): every input block
// passes on itself, shared, and nothing is computed.
TEST_F(LevelerTest, WithoutValuesTheInputsPassOnShared) {
    Chain c = chain("plain", {}, {0, 0, 1});
    const std::vector<KOLMAHandle> handles = play(c, {0.1, 0.7, 0.3});
    const auto* module = static_cast<const CModLevelerModule*>(c.leveler->moduleEntries[0]->module);
    EXPECT_FALSE(module->isMinimum);
    EXPECT_EQ(module->mix, 0.0);
    EXPECT_EQ(module->oneMinusLinking, 1.0);
    ASSERT_EQ(c.recorder->channels.size(), 3u);
    ASSERT_EQ(c.recorder->slots.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.recorder->slots[size_t(k)], kolmaSlotOf(handles[size_t(k)]));
    EXPECT_EQ(c.recorder->channels[1][0], 0.7);
    EXPECT_EQ(c.recorder->findPort(0)->channels[2].block.group, 1);
}

// The linked level is the extreme blended with the mean by mix; each output blends its own level
// with it by linking; full linking leaves one output with the first input's channel and group.
TEST_F(LevelerTest, LinksTheLevelsByModeMixAndLinking) {
    const std::vector<double> levels = {0.1, 0.5, 0.3, 0.9, 0.2};
    struct Case {
        double mode, mix, linking;
    };
    const std::vector<Case> cases = {{0, 0, 1},        {1, 0, 1},      {0.4, 1, 1},    {0, 0.5, 1},
                                     {1.6, 0.25, 0.5}, {0, 0, 0.9999}, {2, 0.5, 0.999}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(i);
        Chain c = chain("link" + std::to_string(i), {t.mode, t.mix, t.linking}, {2, 0, 0, 1, 0});
        play(c, levels);
        const double extreme = std::round(t.mode) != 0.0 ? *std::min_element(levels.begin(), levels.end())
                                                         : *std::max_element(levels.begin(), levels.end());
        const double mean = std::accumulate(levels.begin(), levels.end(), 0.0) / 5.0;
        const double linked = t.mix * mean + (1.0 - t.mix) * extreme;
        const CAudioProcessPort* port = c.recorder->findPort(0);
        if (t.linking == 1.0) {
            ASSERT_EQ(port->channelCount, 1);
            EXPECT_EQ(port->channels[0].channel(), 0);
            EXPECT_EQ(port->channels[0].block.group, 2);
            for (double v : c.recorder->channels[0]) ASSERT_NEAR(v, linked, 1e-15);
        } else {
            ASSERT_EQ(port->channelCount, 5);
            for (int k = 0; k < 5; ++k) {
                const double expected = (1.0 - t.linking) * levels[size_t(k)] + t.linking * linked;
                for (double v : c.recorder->channels[size_t(k)]) ASSERT_NEAR(v, expected, 1e-15) << k;
            }
        }
    }
}

// Every number of inputs up to eight goes through the reducers' accumulation and final steps.
TEST_F(LevelerTest, ReducesAnyNumberOfInputs) {
    const std::vector<double> all = {0.3, 0.8, 0.1, 0.5, 0.9, 0.2, 0.6, 0.4};
    for (size_t n = 1; n <= all.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<double> levels(all.begin(), all.begin() + long(n));
        for (double mode : {0.0, 1.0}) {
            Chain c = chain("n" + std::to_string(n) + (mode == 0.0 ? "max" : "min"), {mode, 0.25, 1.0},
                            std::vector<int32_t>(n, 0));
            play(c, levels);
            const double extreme = mode == 0.0 ? *std::max_element(levels.begin(), levels.end())
                                               : *std::min_element(levels.begin(), levels.end());
            const double mean = std::accumulate(levels.begin(), levels.end(), 0.0) / double(n);
            ASSERT_EQ(c.recorder->channels.size(), 1u);
            EXPECT_NEAR(c.recorder->channels[0][0], 0.25 * mean + 0.75 * extreme, 1e-15);
        }
    }
}

// A change of the linking cross-fades to a new worker while the output count stays; a change to
// full linking switches at once to the single output.
TEST_F(LevelerTest, ChangesCrossFadeUnlessTheOutputCountChanges) {
    Chain c = chain("fade", {0, 0, 0.5}, {0, 0});
    CAudioParam* linking = paramOf("fade", "linking");
    play(c, {0.2, 0.6}, 512);
    change(linking, 0, 0.0, 512);
    for (int i = 0; i < 2; ++i) play(c, {0.2, 0.6}, 512);
    EXPECT_TRUE(c.leveler->fadingEntries.isEmpty());
    change(linking, 0, 1.0, 1536);
    play(c, {0.2, 0.6}, 512);
    EXPECT_TRUE(c.leveler->fadingEntries.isEmpty());
    EXPECT_EQ(c.leveler->moduleEntries[0]->module->outputCount, 1);

    const Signal& left = c.recorder->channels[0];
    const Signal& right = c.recorder->channels[1];
    ASSERT_EQ(left.size(), 2048u);
    ASSERT_EQ(right.size(), 1536u);
    for (size_t i = 0; i < left.size(); ++i) {
        double expected = 0.4;
        if (i >= 512 && i < 512 + 662)
            expected = 0.4 - 0.2 * (0.5 - 0.5 * std::cos(M_PI * double(i - 512) / 662.0));
        else if (i >= 512 + 662)
            expected = i < 1536 ? 0.2 : 0.6;
        ASSERT_NEAR(left[i], expected, 1e-12) << i;
    }
    for (double v : right) ASSERT_NEAR(v, 0.6, 1e-15);
    EXPECT_EQ(c.recorder->findPort(0)->channelCount, 1);
}

} // namespace
} // namespace tml::processtest
