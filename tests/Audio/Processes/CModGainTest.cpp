#include "ModuleTestSupport.h"

#include "Audio/Process/StampCounter.h"
#include "Audio/Processes/CModGain.h"

#include <cmath>

namespace tml::processtest {
namespace {

using GainTest = ModuleTest;

// The weight of the new output at fade sample k of n.
double gainFadeIn(int k, int n) {
    return 0.5 - 0.5 * std::cos(M_PI * k / n);
}

struct FactorCase {
    const char* name;
    double gain, mute, invert;
    double factor;
};

// The factor from gain, mute and phase invert; the output is the input times the factor, the input
// block itself (one more reference, no kernel) at unity, and noise of +-1e-11 when muted.
TEST_F(GainTest, GainMuteAndPhaseInvertMakeOneFactor) {
    const Signal input{0.25, -1.0, 0.5, 2.0};
    int index = 0;
    for (const FactorCase& c : {
             FactorCase{"-6 dB", std::pow(10.0, -6.0 / 20.0), 0, 0, 0.5011872336272722},
             FactorCase{"unity", 1.0, 0, 0, 1.0},
             FactorCase{"phase invert", 1.0, 0, 1, -1.0},
             FactorCase{"mute (0.5 is on) wins", 2.0, 0.5, 1, 0.0},
         }) {
        SCOPED_TRACE(c.name);
        const std::string name = "main.gain" + std::to_string(index++);
        defineParam(name.c_str(), "gain", {c.gain});
        defineParam(name.c_str(), "mute", {c.mute});
        defineParam(name.c_str(), "phaseinvert", {c.invert});
        auto* host = make<HostInput>();
        auto* gain = create<CModGain>(makeDef("audio:modGain", "gain", {}, {"gain", "mute", "phaseinvert"}),
                                      name.c_str());
        ASSERT_NE(gain, nullptr);
        auto* recorder = make<Recorder>();
        host->addLink(gain, 0, 0);
        gain->addLink(recorder, 0, 0);
        host->open(1);
        const uint32_t stamp = gStampCounter.load();
        const KOLMAHandle in = host->push({input}, 0, 4)[0];
        gain->process();
        ASSERT_EQ(gain->moduleEntries.count(), 1);
        const auto* module = static_cast<const CModGainModule*>(gain->moduleEntries[0]->module);
        EXPECT_EQ(module->factor, c.factor);
        const bool unity = c.factor == 1.0;
        // The block queued for the recorder is the input's own slot only at unity; the gain's own
        // input reference has been consumed.
        EXPECT_EQ(slotReferences(context.get(), in), unity ? 1 : 0);
        recorder->process();
        EXPECT_EQ(recorder->slots[0] == kolmaSlotOf(in), unity);
        Signal expected;
        if (module->muted) {
            uint32_t seed = stamp;
            expected = noiseSamples(seed, 4);
            EXPECT_EQ(gStampCounter.load(), stamp + 1);
        } else {
            for (double x : input) expected.push_back(x * c.factor);
            EXPECT_EQ(module->seed, kKOLMANoHandle);
        }
        EXPECT_EQ(recorder->channels[0], expected);
    }
}

// Two muted channels run two generators from consecutive seeds, continuing across blocks; unmuting
// releases a seed, and a spare worker keeps its generator.
TEST_F(GainTest, MutedChannelsRunTheirOwnGenerators) {
    defineParam("main.gain", "gain", {1.0, 1.0});
    CAudioParam* mute = defineParam("main.gain", "mute", {1.0, 1.0});
    defineParam("main.gain", "phaseinvert", {0.0, 0.0});
    auto* host = make<HostInput>();
    auto* gain =
        create<CModGain>(makeDef("audio:modGain", "gain", {}, {"gain", "mute", "phaseinvert"}), "main.gain");
    auto* recorder = make<Recorder>();
    host->addLink(gain, 0, 0);
    gain->addLink(recorder, 0, 0);
    host->open(2, 44100.0, 0, {0, 1});
    uint32_t seeds[2] = {gStampCounter.load(), gStampCounter.load() + 1};
    for (int block = 0; block < 3; ++block) {
        host->push({Signal(64, 0.5), Signal(64, 0.5)}, 0, 64);
        gain->process();
    }
    recorder->process();
    for (int c = 0; c < 2; ++c) {
        const Signal expected = noiseSamples(seeds[c], 192);
        EXPECT_EQ(recorder->channels[size_t(c)], expected) << "channel " << c;
        bool both = false;
        for (double v : expected) both = both || v > 0;
        EXPECT_TRUE(both);
    }
    change(mute, 1, 0.0, 192);
    host->push({Signal(64, 0.5), Signal(64, 0.5)}, 0, 64);
    gain->process();
    recorder->process();
    const auto* second = static_cast<const CModGainModule*>(gain->moduleEntries[1]->module);
    EXPECT_EQ(second->seed, kKOLMANoHandle);
    EXPECT_EQ(recorder->channels[1].back(), 0.5);
    EXPECT_EQ(std::vector<double>(recorder->channels[0].end() - 64, recorder->channels[0].end()),
              noiseSamples(seeds[0], 64));
}

// A smooth change fades from the old factor to the new one over round(0.015 s * 44100) = 662
// samples with the new weight 0.5 - 0.5 cos(pi k / 662), starting with the block at whose start it
// is applied; a block boundary falls where the fade ends, and the old worker is then a spare.
TEST_F(GainTest, SmoothChangesFadeOver662Samples) {
    CAudioParam* level = defineParam("main.gain", "gain", {1.0});
    defineParam("main.gain", "mute", {0.0});
    defineParam("main.gain", "phaseinvert", {0.0});
    auto* host = make<HostInput>();
    auto* gain = create<CModGain>(makeDef("audio:modGain", "gain",
                                          {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}},
                                          {"gain", "mute", "phaseinvert"}),
                                  "main.gain");
    auto* recorder = make<Recorder>();
    host->addLink(gain, 0, 0);
    gain->addLink(recorder, 0, 0);
    host->open(1);
    const auto run = [&] {
        host->push({Signal(512, 1.0)}, 0, 512);
        gain->process();
        recorder->process();
    };
    run();
    change(level, 0, 0.5, 512);
    run();
    EXPECT_EQ(gain->xfadeSamples, 662);
    EXPECT_EQ(gain->fadingEntries.count(), 1);
    run();
    run();
    EXPECT_TRUE(gain->fadingEntries.isEmpty());
    EXPECT_EQ(gain->spareModules.count(), 1);
    const Signal& out = recorder->channels[0];
    ASSERT_EQ(out.size(), size_t(2048));
    for (size_t i = 0; i < out.size(); ++i) {
        double expected = 1.0;
        if (i >= 512 + 662)
            expected = 0.5;
        else if (i >= 512)
            expected = 1.0 - 0.5 * gainFadeIn(int(i - 512), 662);
        ASSERT_NEAR(out[i], expected, 1e-12) << "sample " << i;
    }
    // 512 + 662 = 1174: the third host block is cut there.
    EXPECT_EQ(recorder->blocks, (std::vector<int32_t>{512, 512, 150, 362, 512}));
}

} // namespace
} // namespace tml::processtest
