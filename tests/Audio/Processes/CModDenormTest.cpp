#include "ModuleTestSupport.h"

#include "Audio/Process/StampCounter.h"
#include "Audio/Processes/CModDenorm.h"

#include <cmath>

namespace tml::processtest {
namespace {

using DenormTest = ModuleTest;

// Every sample gets +-1e-11 from its channel's generator; channels are seeded one after another
// from the stamp counter; a reset does not restart the generators; a channel that a format change
// adds gets the next seed while the others continue.
TEST_F(DenormTest, EveryChannelRunsItsOwnGenerator) {
    auto* host = make<HostInput>();
    auto* denorm =
        create<CModDenorm>(makeDef("audio:modDenorm", "denorm", {{"xfade-length", "0.015"}}), "main.denorm");
    ASSERT_NE(denorm, nullptr);
    auto* recorder = make<Recorder>();
    host->addLink(denorm, 0, 0);
    denorm->addLink(recorder, 0, 0);
    host->open(2);
    const uint32_t stamp = gStampCounter.load();
    uint32_t seeds[3] = {stamp, stamp + 1, stamp + 2};
    const Signal silence(64, 0.0);
    Signal ramp;
    for (int i = 0; i < 64; ++i) ramp.push_back(i * 0.25);
    Signal expected[3];
    const auto run = [&](int channels) {
        std::vector<Signal> in{silence, ramp, silence};
        in.resize(size_t(channels));
        host->push(in, 0, 64);
        denorm->process();
        for (int c = 0; c < channels; ++c) {
            const Signal added = noiseAdded(in[size_t(c)], seeds[c]);
            expected[c].insert(expected[c].end(), added.begin(), added.end());
        }
    };
    run(2);
    EXPECT_EQ(gStampCounter.load(), stamp + 2);
    denorm->reset();
    run(2);
    host->open(3);
    run(3);
    EXPECT_EQ(gStampCounter.load(), stamp + 3);
    recorder->process();
    ASSERT_EQ(recorder->channels.size(), 3u);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(recorder->channels[size_t(c)], expected[c]) << "channel " << c;
    bool positive = false, negative = false;
    for (double v : recorder->channels[0]) {
        ASSERT_NEAR(std::fabs(v), 1e-11, 1e-24);
        positive = positive || v > 0;
        negative = negative || v < 0;
    }
    EXPECT_TRUE(positive && negative);
    // The two first channels differ: different seeds.
    EXPECT_NE(Signal(recorder->channels[0].begin(), recorder->channels[0].begin() + 64),
              Signal(recorder->channels[2].begin(), recorder->channels[2].begin() + 64));
}

} // namespace
} // namespace tml::processtest
