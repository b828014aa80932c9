/*
 * Checks a bypass stage fed with a processed signal on input 0 and a dry one on input 1, reading
 * its result from a recorder behind it. One test switches the enable parameter while blocks are
 * running and compares each sample with a computed crossfade. The other holds the parameters
 * constant and checks which source each channel delivers. Links are made before the hosts open,
 * and each block is pushed before the stages run in signal order.
 */
#include "ModuleTestSupport.h"

#include "Audio/Processes/CModBypass.h"

#include <cmath>

namespace tml::processtest {
namespace {

using BypassTest = ModuleTest;

// Raised cosine weight of the dry signal: 0 at k = 0, 0.5 at k = n / 2 and 1 at k = n, so the
// first faded sample is still fully processed.
double bypassFadeIn(int k, int n) {
    return 0.5 - 0.5 * std::cos(M_PI * k / n);
}

// Switching the bypass on fades from the processed signal to the dry one over 15 ms (662 samples
// at 44.1 kHz); the dry input arrives delayed to the processed path's latency (10 samples), so
// both are aligned throughout.
TEST_F(BypassTest, BypassFadesToTheAlignedDrySignal) {
    CAudioParam* enable = defineParam("main.bypass", "enable", {0.0});
    defineParam("main.bypass", "group-solo", {0.0});
    auto* wetHost = make<HostInput>();
    auto* dryHost = make<HostInput>();
    auto* effect = make<Relay>(10, true);
    auto* bypass = create<CModBypass>(
        makeDef("audio:modBypass", "bypass",
                {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}, {"use-all-param-groups", "true"}},
                {"enable", "group-solo"}),
        "main.bypass");
    ASSERT_NE(bypass, nullptr);
    auto* recorder = make<Recorder>();
    wetHost->addLink(effect, 0, 0);
    effect->addLink(bypass, 0, 0);
    dryHost->addLink(bypass, 1, 0);
    bypass->addLink(recorder, 0, 0);
    wetHost->open(1);
    dryHost->open(1);
    Signal wet, dry;
    // Each ramp value encodes its sample index, and the offset of 1000 tells the two paths apart,
    // so a misalignment of one sample shows up in the output.
    for (int i = 0; i < 2048; ++i) {
        wet.push_back(1000.0 + i);
        dry.push_back(double(i));
    }
    // The change is queued before the third block is pushed; the fade fills that block and ends
    // 150 samples into the fourth.
    for (size_t at = 0; at < 2048; at += 512) {
        if (at == 1024) change(enable, 0, 1.0, 1024);
        wetHost->push({wet}, at, 512);
        dryHost->push({dry}, at, 512);
        effect->process();
        bypass->process();
        recorder->process();
    }
    EXPECT_EQ(bypass->inputLatency, 10);
    EXPECT_EQ(recorder->findPort(0)->channels[0].block.latency, 10);
    const Signal& out = recorder->channels[0];
    ASSERT_EQ(out.size(), size_t(2048));
    // The first 10 outputs precede any delayed input, and i - 10 would wrap around for them.
    for (size_t i = 10; i < out.size(); ++i) {
        double expected = wet[i - 10];
        if (i >= 1024 + 662) {
            expected = dry[i - 10];
        } else if (i >= 1024) {
            // At i = 1355, w is 0.5, so wet 2345 and dry 1345 give 1845.
            const double w = bypassFadeIn(int(i - 1024), 662);
            expected = (1.0 - w) * wet[i - 10] + w * dry[i - 10];
        }
        ASSERT_NEAR(out[i], expected, 1e-9) << "sample " << i;
    }
}

struct StateCase {
    const char* name;
    double enable;
    std::vector<double> solo;
    bool dryLinked;
    // Per channel (groups 0 and 1): 'w' processed, 'd' dry, 'n' noise.
    const char* outputs;
};

// Which signal each channel delivers: bypass takes the dry signal (from 0.5), or noise without a
// dry channel; a solo (from 0.5) silences the groups not soloed and wins over bypass.
TEST_F(BypassTest, BypassAndSoloChooseEachChannelsSignal) {
    int index = 0;
    // In the "nd" case the unsoloed group turns to noise although bypass is on, while the soloed
    // group still follows the bypass.
    for (const StateCase& c : {
             StateCase{"processing", 0.0, {0.0, 0.0}, true, "ww"},
             StateCase{"bypassed", 1.0, {0.0, 0.0}, true, "dd"},
             StateCase{"bypassed at 0.5", 0.5, {0.0, 0.0}, true, "dd"},
             StateCase{"bypassed without a dry input", 1.0, {0.0, 0.0}, false, "nn"},
             StateCase{"group 1 soloed", 0.0, {0.0, 1.0}, true, "nw"},
             StateCase{"solo at 0.5 wins over bypass", 1.0, {0.0, 0.5}, true, "nd"},
             StateCase{"every group soloed", 0.0, {1.0, 1.0}, true, "ww"},
         }) {
        SCOPED_TRACE(c.name);
        // A separate instance name keeps each case's parameter values apart.
        const std::string name = "main.bypass" + std::to_string(index++);
        defineParam(name.c_str(), "enable", {c.enable});
        defineParam(name.c_str(), "group-solo", c.solo);
        auto* wetHost = make<HostInput>();
        auto* dryHost = make<HostInput>();
        auto* bypass =
            create<CModBypass>(makeDef("audio:modBypass", "bypass", {{"use-all-param-groups", "true"}},
                                       {"enable", "group-solo"}),
                               name.c_str());
        auto* recorder = make<Recorder>();
        wetHost->addLink(bypass, 0, 0);
        if (c.dryLinked) dryHost->addLink(bypass, 1, 0);
        bypass->addLink(recorder, 0, 0);
        wetHost->open(2, 44100.0, 0, {0, 1});
        dryHost->open(2, 44100.0, 0, {0, 1});
        // The recorder runs once after both blocks and must collect 64 samples per channel.
        for (int block = 0; block < 2; ++block) {
            wetHost->push({Signal(32, 1.0), Signal(32, 2.0)}, 0, 32);
            dryHost->push({Signal(32, 10.0), Signal(32, 20.0)}, 0, 32);
            bypass->process();
        }
        recorder->process();
        ASSERT_EQ(recorder->channels.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const Signal& out = recorder->channels[k];
            ASSERT_EQ(out.size(), 64u);
            if (c.outputs[k] == 'n') {
                // Only the sign of the noise may vary; its magnitude is fixed.
                for (double v : out) ASSERT_EQ(std::fabs(v), 1e-11) << "channel " << k;
            } else {
                // The levels 1, 2, 10 and 20 identify both source and channel.
                const double level = (c.outputs[k] == 'w' ? 1.0 : 10.0) * double(k + 1);
                EXPECT_EQ(out, Signal(64, level)) << "channel " << k;
            }
        }
    }
}

} // namespace
} // namespace tml::processtest
