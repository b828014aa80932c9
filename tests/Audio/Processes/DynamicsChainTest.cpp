#include "ModuleTestSupport.h"

#include "Audio/Processes/CModAlphaComp.h"
#include "Audio/Processes/CModAlphaEnv.h"
#include "Audio/Processes/CModLeveler.h"
#include "Audio/Processes/CModMult.h"

#include <cmath>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

// The compressor's key and gain path on a stereo pair in one channel group: detector levels →
// leveler → gain computer → envelope → multiply (port 1), the audio on the multiply's port 0; a
// recorder reads the envelope's gain channels and another the product.
class DynamicsChainTest : public ModuleTest {
protected:
    struct Graph {
        HostInput* levels;
        HostInput* audio;
        CModLeveler* leveler;
        CModAlphaComp* comp;
        CModAlphaEnv* env;
        CModMult* mult;
        Recorder* gains;
        Recorder* out;
    };
    Graph build(const std::string& prefix, double linking) {
        const std::string leveler = prefix + ".modLeveler";
        const std::string comp = prefix + ".modAlphaComp";
        const std::string envelope = prefix + ".modAlphaEnv";
        const std::string mult = prefix + ".modMult";
        defineParam(leveler.c_str(), "mode", {0.0});
        defineParam(leveler.c_str(), "mix", {0.0});
        defineParam(leveler.c_str(), "linking", {linking});
        defineParam(comp.c_str(), "threshold", {-20.0});
        defineParam(comp.c_str(), "ratio", {0.25});
        defineParam(comp.c_str(), "knee", {6.0});
        const char* envParams[] = {"attack",  "release", "attackmode", "releasemode",
                                   "inverse", "minrate", "punch",      "feedback"};
        const double envValues[] = {0.005, 0.05, 1, 1, 1, 0.2, 1.0, 0};
        for (int k = 0; k < 8; ++k) defineParam(envelope.c_str(), envParams[k], {envValues[k]});
        const Attributes fade = {{"xfade-length", "0.015"}};
        Graph g{make<HostInput>(),
                make<HostInput>(),
                create<CModLeveler>(makeDef("audio:modLeveler", (prefix + "Leveler").c_str(),
                                            {{"is-terminal-whole", "true"},
                                             {"is-smooth-update", "true"},
                                             {"xfade-length", "0.015"}},
                                            {"mode", "mix", "linking"}),
                                    leveler.c_str()),
                create<CModAlphaComp>(
                    makeDef("audio:modAlphaComp", (prefix + "Comp").c_str(), fade,
                            {"threshold", "ratio", "knee", "inverse", "downward", "threshold-shift"}),
                    comp.c_str()),
                create<CModAlphaEnv>(
                    makeDef("audio:modAlphaEnv", (prefix + "Env").c_str(), fade,
                            std::vector<const char*>(std::begin(envParams), std::end(envParams))),
                    envelope.c_str()),
                create<CModMult>(makeDef("audio:modMult", (prefix + "Mult").c_str(), fade), mult.c_str()),
                make<Recorder>(),
                make<Recorder>()};
        g.levels->addLink(g.leveler, 0, 0);
        g.leveler->addLink(g.comp, 0, 0);
        g.comp->addLink(g.env, 0, 0);
        g.audio->addLink(g.mult, 0, 0);
        g.env->addLink(g.mult, 1, 0);
        g.env->addLink(g.gains, 0, 0);
        g.mult->addLink(g.out, 0, 0);
        g.levels->open(2, 44100.0, 0, {0, 0});
        g.audio->open(2, 44100.0, 0, {0, 0});
        return g;
    }
    // Runs the graph over detector levels and audio, 512 samples a block.
    void run(const Graph& g, const std::vector<Signal>& levels, const std::vector<Signal>& audio) {
        for (size_t at = 0; at < levels[0].size(); at += 512) {
            g.levels->push(levels, at, 512);
            g.audio->push(audio, at, 512);
            for (CAudioProcessBase* p :
                 std::vector<CAudioProcessBase*>{g.leveler, g.comp, g.env, g.mult, g.gains, g.out})
                p->process();
        }
    }

    // The left channel is loud (0 dBFS) for 4096 samples, then quiet; the right channel stays quiet
    // (-40 dBFS, below the threshold of -20 dB and its knee).
    std::vector<Signal> levels() const {
        Signal left(4096, 1.0);
        left.insert(left.end(), 4096, 0.01);
        return {left, Signal(8192, 0.01)};
    }
    std::vector<Signal> audio() const {
        Signal left, right;
        for (int i = 0; i < 8192; ++i) {
            left.push_back(0.5 * std::sin(0.01 * i));
            right.push_back(0.25 * std::cos(0.013 * i));
        }
        return {left, right};
    }
};

// Full linking: the leveler hands on one channel, so one gain computer and one envelope worker run,
// and both audio channels are multiplied by the same gain, which follows the louder channel.
TEST_F(DynamicsChainTest, FullLinkingAppliesOneGainToBothChannels) {
    Graph g = build("linked", 1.0);
    const std::vector<Signal> a = audio();
    run(g, levels(), a);
    EXPECT_EQ(g.leveler->outputChannelCount, 1);
    EXPECT_EQ(g.comp->moduleEntries.count(), 1);
    EXPECT_EQ(g.env->moduleEntries.count(), 1);
    ASSERT_EQ(g.gains->channels.size(), 1u);
    ASSERT_EQ(g.out->channels.size(), 2u);
    const Signal& gain = g.gains->channels[0];
    ASSERT_EQ(gain.size(), 8192u);
    for (size_t i = 0; i < gain.size(); ++i) {
        ASSERT_EQ(g.out->channels[0][i], a[0][i] * gain[i]) << i;
        ASSERT_EQ(g.out->channels[1][i], a[1][i] * gain[i]) << i;
    }
    // 0 dBFS against -20 dB at 4:1 settles near -15 dB; the quiet part releases back to 1.
    EXPECT_NEAR(gain[4095], std::pow(10.0, -15.0 / 20.0), 0.01);
    EXPECT_GT(gain[8191], 0.99);
}

// No linking: two independent gains; the quiet right channel is never reduced, whatever the left
// one does.
TEST_F(DynamicsChainTest, NoLinkingGivesIndependentGains) {
    Graph g = build("free", 0.0);
    const std::vector<Signal> a = audio();
    run(g, levels(), a);
    EXPECT_EQ(g.leveler->outputChannelCount, 2);
    EXPECT_EQ(g.env->moduleEntries.count(), 2);
    ASSERT_EQ(g.gains->channels.size(), 2u);
    const Signal& left = g.gains->channels[0];
    const Signal& right = g.gains->channels[1];
    ASSERT_EQ(right.size(), 8192u);
    for (size_t i = 0; i < right.size(); ++i) {
        ASSERT_EQ(right[i], 1.0) << i;
        ASSERT_EQ(g.out->channels[0][i], a[0][i] * left[i]) << i;
        ASSERT_EQ(g.out->channels[1][i], a[1][i]) << i;
    }
    EXPECT_NEAR(left[4095], std::pow(10.0, -15.0 / 20.0), 0.01);
}

} // namespace
} // namespace tml::processtest
