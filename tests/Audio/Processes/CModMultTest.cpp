#include "ModuleTestSupport.h"

#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/Processes/CModMult.h"

#include <cmath>

namespace tml::processtest {
namespace {

using MultTest = ModuleTest;

// The audio on port 0 (channels 0 to 2, groups 0, 0, 1, levels 2, 3, 5) against a gain signal on
// port 1 whose channel k has the level 10^(k+1).
struct PortsCase {
    const char* name;
    // Groups of port 1's channels 0, 1, ...; empty: port 1 is not linked.
    std::vector<int32_t> gainGroups;
    // Per audio channel, the port-1 channel it is paired with; -1: passed through.
    std::vector<int> partners;
};

TEST_F(MultTest, ChannelsPairByNumberAndGroupElseTheGroupsLastElsePassThrough) {
    const std::vector<double> levels{2.0, 3.0, 5.0};
    for (const PortsCase& c : {
             PortsCase{"one gain channel for group 0", {0}, {0, 0, -1}},
             PortsCase{"exact matches", {0, 0, 1}, {0, 1, 2}},
             PortsCase{"the group's last channel", {1, 0}, {1, 1, 0}},
             PortsCase{"no link into port 1", {}, {-1, -1, -1}},
         }) {
        SCOPED_TRACE(c.name);
        auto* audio = make<HostInput>();
        auto* gain = make<HostInput>();
        auto* mult =
            create<CModMult>(makeDef("audio:modMult", "mult", {{"is-division", "false"}}), "main.mult");
        ASSERT_NE(mult, nullptr);
        auto* recorder = make<Recorder>();
        audio->addLink(mult, 0, 0);
        mult->addLink(recorder, 0, 0);
        audio->open(3, 44100.0, 0, {0, 0, 1});
        std::vector<Signal> gains;
        if (!c.gainGroups.empty()) {
            gain->addLink(mult, 1, 0);
            gain->open(int(c.gainGroups.size()), 44100.0, 0, c.gainGroups);
            for (size_t k = 0; k < c.gainGroups.size(); ++k)
                gains.emplace_back(8, std::pow(10.0, double(k + 1)));
            gain->push(gains, 0, 8);
        }
        const std::vector<KOLMAHandle> inputs =
            audio->push({Signal(8, 2.0), Signal(8, 3.0), Signal(8, 5.0)}, 0, 8);
        std::vector<int32_t> inputSlots;
        for (KOLMAHandle h : inputs) inputSlots.push_back(kolmaSlotOf(h));
        mult->process();
        recorder->process();
        ASSERT_EQ(recorder->channels.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            const int p = c.partners[k];
            const double expected = p < 0 ? levels[k] : levels[k] * gains[size_t(p)][0];
            EXPECT_EQ(recorder->channels[k], Signal(8, expected)) << "channel " << k;
            // A pass-through is the input block itself; a product is a new block.
            EXPECT_EQ(recorder->slots[k] == inputSlots[k], p < 0) << "channel " << k;
        }
    }
}

// Division by a zero sample gives the division's infinities and NaN; a new channel set on port 1
// alone re-binds every worker before the next block.
TEST_F(MultTest, DivisionIsUnguardedAndPortOneChangesRebind) {
    auto* audio = make<HostInput>();
    auto* gain = make<HostInput>();
    auto* mult = create<CModMult>(makeDef("audio:modMult", "div", {{"is-division", "true"}}), "main.div");
    auto* recorder = make<Recorder>();
    audio->addLink(mult, 0, 0);
    gain->addLink(mult, 1, 0);
    mult->addLink(recorder, 0, 0);
    audio->open(2);
    gain->open(1);
    gain->push({Signal{0.0, 0.0, 4.0}}, 0, 3);
    audio->push({Signal{1.0, 0.0, 2.0}, Signal{-1.0, 3.0, 8.0}}, 0, 3);
    mult->process();
    recorder->process();
    ASSERT_EQ(recorder->channels.size(), 2u);
    const Signal& first = recorder->channels[0];
    EXPECT_TRUE(std::isinf(first[0]) && first[0] > 0);
    EXPECT_TRUE(std::isnan(first[1]));
    EXPECT_EQ(first[2], 0.5);
    EXPECT_TRUE(std::isinf(recorder->channels[1][0]) && recorder->channels[1][0] < 0);
    EXPECT_EQ(recorder->channels[1][2], 2.0); // channel 1 shares channel 0's divisor

    gain->open(2);
    gain->push({Signal{2.0}, Signal{4.0}}, 0, 1);
    audio->push({Signal{1.0}, Signal{1.0}}, 0, 1);
    mult->process();
    recorder->process();
    EXPECT_EQ(recorder->channels[0].back(), 0.5);
    EXPECT_EQ(recorder->channels[1].back(), 0.25);

    // Without the attribute the module multiplies.
    auto* plain = create<CModMult>(makeDef("audio:modMult", "plain", {}), "main.plain");
    audio->addLink(plain, 0, 0);
    gain->addLink(plain, 1, 0);
    audio->open(1);
    gain->open(1);
    gain->push({Signal{3.0}}, 0, 1);
    audio->push({Signal{2.0}}, 0, 1);
    plain->process();
    ASSERT_EQ(plain->moduleEntries.count(), 1);
    EXPECT_EQ(static_cast<CModMultModule*>(plain->moduleEntries[0]->module)->kernel, &KOLMA_mul2);
}

} // namespace
} // namespace tml::processtest
