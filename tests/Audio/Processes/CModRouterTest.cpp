/*
 * Drives the router between a host input and a recorder, and compares what comes out with
 * hand-written expectations. A routing row and a grouping row are stored first, then run() wires
 * the three nodes, opens the host and plays a ramp per channel in two blocks. The tests then look
 * at the declared and received channel layouts, the sample values and the slot numbers, the last
 * to tell a forwarded block from a newly made one. A row changed after run() takes effect through
 * a call to update() before the next block.
 */
#include "RoutingTestSupport.h"

#include "Audio/Processes/CModRouter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tml::routingtest {
namespace {

using processtest::HostInput;
using processtest::Recorder;

class RouterTest : public processtest::GraphTest {
protected:
    // Host input of `channels` channels (groups as given) -> router -> recorder; plays 700 samples
    // in blocks of 512 and 188.
    void run(int channels, std::vector<int32_t> groups = {}) {
        host = make<HostInput>();
        router = make<CModRouter>();
        recorder = make<Recorder>();
        // The router gets plain pointers to storages that the fixture owns, so a storage may be
        // replaced only after destroyAll() has removed the router that reads it.
        router->routing = routing.get();
        router->grouping = grouping.get();
        router->isOutput = isOutput;
        host->addLink(router, 0, 0);
        router->addLink(recorder, 0, 0);
        // The 3 is the input latency, which the table test expects unchanged at the router's
        // outputs.
        host->open(channels, 44100.0, 3, std::move(groups));
        inputs.clear();
        for (int c = 0; c < channels; ++c) inputs.push_back(ramp(c, 700));
        hostSlots.clear();
        size_t at = 0;
        for (int32_t n : {512, 188}) {
            // Slots are appended block by block, one per input channel, so block b starts at index
            // b * channels.
            for (KOLMAHandle h : host->push(inputs, at, n)) hostSlots.push_back(kolmaSlotOf(h));
            router->process();
            recorder->process();
            at += size_t(n);
        }
    }

    std::unique_ptr<CAudioParamStorage> routing = std::make_unique<CAudioParamStorage>();
    std::unique_ptr<CAudioParamStorage> grouping = std::make_unique<CAudioParamStorage>();
    bool isOutput = false;
    HostInput* host = nullptr;
    CModRouter* router = nullptr;
    Recorder* recorder = nullptr;
    std::vector<Signal> inputs;
    std::vector<int32_t> hostSlots;
};

// Each output channel is a weighted sum of the inputs; `shared` names the input whose very blocks
// it carries (-1: a block of its own).
struct Output {
    int32_t channel;
    int32_t group;
    // One weight per input, in input order: {0.5, 0.5} is the average of two inputs.
    std::vector<double> weights;
    int shared;
};

TEST_F(RouterTest, RoutesAverageAndGroupChannelsInBothDirections) {
    struct Case {
        const char* name;
        bool isOutput;
        int channels;
        std::optional<std::vector<double>> routing; // none: the storage holds no values
        // An empty vector leaves the storage without a row; the cases that do so expect group 0.
        std::vector<double> grouping;
        std::vector<Output> outputs;
    };
    // Routing values count channels from 1, and 0 means unrouted. As input, entry i names the
    // output channel for input i; as output, it names the input that feeds output i. So {2, 0}
    // with isOutput set puts input 1 on channel 0, where the input direction would put input 0 on
    // channel 1. Groups are looked up by emitted channel: in {4, 3, 2, 1} input 0 lands on channel
    // 3 and takes grouping[3], which is 1. When nothing valid is routed, one silent channel 0
    // remains.
    const std::vector<Case> cases = {
        {"input defaults",
         false,
         2,
         {{1, 2, 0, 0, 0, 0, 0, 0}},
         {0, 0, 1, 1, 2, 2, 3, 3},
         {{0, 0, {1, 0}, 0}, {1, 0, {0, 1}, 1}}},
        {"output defaults", true, 2, {{1, 2, 0, 0, 0, 0, 0, 0}}, {}, {{0, 0, {1, 0}, 0}, {1, 0, {0, 1}, 1}}},
        {"two inputs on one channel", false, 2, {{1, 1}}, {}, {{0, 0, {0.5, 0.5}, -1}}},
        {"five inputs on one channel",
         false,
         5,
         {{1, 1, 1, 1, 1}},
         {},
         {{0, 0, {0.2, 0.2, 0.2, 0.2, 0.2}, -1}}},
        {"seven inputs, two sums of three",
         false,
         7,
         {{2, 2, 2, 2, 2, 2, 2}},
         {},
         {{1, 0, {1 / 7.0, 1 / 7.0, 1 / 7.0, 1 / 7.0, 1 / 7.0, 1 / 7.0, 1 / 7.0}, -1}}},
        {"output from internal 1 only", true, 2, {{2, 0}}, {}, {{0, 0, {0, 1}, 1}}},
        {"output naming a missing channel", true, 2, {{1, 6}}, {}, {{0, 0, {1, 0}, 0}}},
        {"nothing routed", false, 2, {{0, 0}}, {}, {{0, 0, {0, 0}, -1}}},
        {"routing without values", false, 2, std::nullopt, {}, {{0, 0, {0, 0}, -1}}},
        {"halves round away from zero", false, 2, {{0.4, 0.5}}, {}, {{0, 0, {0, 1}, 1}}},
        {"groups follow the emitted channel",
         false,
         4,
         {{4, 3, 2, 1}},
         {0, 0, 1, 1},
         {{3, 1, {1, 0, 0, 0}, 0},
          {2, 1, {0, 1, 0, 0}, 1},
          {1, 0, {0, 0, 1, 0}, 2},
          {0, 0, {0, 0, 0, 1}, 3}}},
        {"values beyond the channel range are dropped",
         false,
         3,
         {{17, -3, NAN}},
         {},
         {{0, 0, {0, 0, 0}, -1}}},
        {"a routing row shorter than the input", false, 3, {{1}}, {}, {{0, 0, {1, 0, 0}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New storages keep a row of the previous case from leaking into one that sets none.
        routing = std::make_unique<CAudioParamStorage>();
        grouping = std::make_unique<CAudioParamStorage>();
        if (c.routing) setRow(*routing, *c.routing);
        if (!c.grouping.empty()) setRow(*grouping, c.grouping);
        isOutput = c.isOutput;
        run(c.channels);
        Layout expected;
        for (const Output& o : c.outputs) expected.emplace_back(o.channel, o.group);
        EXPECT_EQ(declared(router), expected);
        // The router declares in order of first use, 3, 2, 1, 0 for the reversed routing, while
        // the recorder reports 0 to 3, so the expectation is sorted between the two checks.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(received(recorder), expected);
        for (int i = 0; i < router->outputChannelCount; ++i) EXPECT_EQ(router->outputChannels[i].latency, 3);
        ASSERT_EQ(recorder->channels.size(), c.outputs.size());
        ASSERT_EQ(recorder->blocks, (std::vector<int32_t>{512, 188}));
        // Sorted by channel at the recorder; the outputs are listed in declaration order.
        for (size_t k = 0; k < c.outputs.size(); ++k) {
            size_t o = 0;
            while (c.outputs[o].channel != recorder->findPort(0)->channels[k].channel()) ++o;
            const Output& out = c.outputs[o];
            for (size_t i = 0; i < 700; ++i) {
                double want = 0.0;
                for (int j = 0; j < c.channels; ++j) want += out.weights[size_t(j)] * inputs[size_t(j)][i];
                ASSERT_NEAR(recorder->channels[k][i], want, 1e-12)
                    << "channel " << out.channel << " sample " << i;
            }
            for (size_t b = 0; b < 2; ++b) {
                // The recorder holds one slot per output and block, the host one per input and
                // block. With five inputs on one output, block 1 is at recorder index 1 and its
                // host slots start at index 5.
                const int32_t slot = recorder->slots[b * c.outputs.size() + k];
                const auto first = hostSlots.begin() + std::ptrdiff_t(b) * c.channels;
                // A single source must arrive in the host's own slot. A sum or silence must use
                // none of that block's host slots, or writing it would alter input that other
                // readers share.
                if (out.shared >= 0)
                    EXPECT_EQ(slot, first[out.shared]) << "block " << b;
                else
                    EXPECT_EQ(std::find(first, first + c.channels, slot), first + c.channels)
                        << "block " << b;
            }
        }
        destroyAll();
    }
}

TEST_F(RouterTest, AveragesAddSourcesInInputOrder) {
    setRow(*routing, {1, 1, 1, 1, 1});
    run(5);
    for (size_t i = 0; i < 700; ++i) {
        const double want =
            ((((inputs[0][i] + inputs[1][i]) + inputs[2][i]) + inputs[3][i]) + inputs[4][i]) * 0.2;
        ASSERT_EQ(recorder->channels[0][i], want) << i;
    }
}

TEST_F(RouterTest, AChangedRoutingRedeclaresTheOutputs) {
    setRow(*routing, {1, 2});
    run(2);
    EXPECT_EQ(declared(router), (Layout{{0, 0}, {1, 0}}));
    // Both inputs now name channel 1, so channel 0 disappears and channel 1 becomes their average.
    setRow(*routing, {2, 2});
    router->update();
    host->push(inputs, 0, 64);
    router->process();
    recorder->process();
    // The recorder's first signal continues across the change: 700 samples of channel 0 from
    // run(), then 64 of channel 1. The new samples are therefore read from index 700, while the
    // input was replayed from 0.
    EXPECT_EQ(received(recorder), (Layout{{1, 0}}));
    for (size_t i = 0; i < 64; ++i)
        ASSERT_NEAR(recorder->channels[0][700 + i], 0.5 * (inputs[0][i] + inputs[1][i]), 1e-12);
}

} // namespace
} // namespace tml::routingtest
