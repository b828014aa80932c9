// The routing modules in the order of the main chain, made from their class tags and bound to
// run-time parameters: input router -> M/S encoder -> node -> {side-chain, side-chain mute} ->
// compressor stand-in (main on port 0, key on port 1) -> M/S decoder -> output router.
#include "ModuleTestSupport.h"
#include "RoutingTestSupport.h"

#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModRouter.h"
#include "Audio/Processes/CModSidechain.h"
#include "Audio/Processes/CModSidechainMute.h"

#include <map>
#include <string>

namespace tml::processtest {
namespace {

using routingtest::Layout;
using routingtest::ramp;
using routingtest::received;

// The compressor's place in the chain: hands its main input (port 0) on by reference and records
// its key input (port 1) per channel number.
class StubCompressor : public CAudioProcessBase {
public:
    // Declares one output channel per main-input channel, with the same number and group, so the
    // decoder sees the layout that left the mute module. The key port adds no outputs, and without
    // a main port the loop declares none.
    void update() override {
        if (!formatChanged) return;
        startOutputs(sampleRate);
        const CAudioProcessPort* port = findPort(0);
        for (int k = 0; port && k < port->channelCount; ++k)
            addOutputChannel(port->channels[k].channel(), port->channels[k].block.group, inputLatency);
    }
    // Each pass handles one block: the main input's handles go out unchanged, then the key samples
    // are copied into keys. Nothing is compressed, so the tests can compare what leaves the chain
    // directly with what went in.
    void process() override {
        while (beginBlock()) {
            const CAudioProcessPort* main = findPort(0);
            for (int k = 0; main && k < main->channelCount; ++k) {
                const KOLMAHandle h = main->channelBlocks[k]->handle;
                // The same slot now stands in the output block as well as the input block, so it
                // takes one more reference before being appended. No samples are copied, which is
                // what lets the tests compare slot numbers end to end.
                context->retainSlot(h);
                appendOutputBlock(main->channels[k].channel(), h, blockSamples);
            }
            if (const CAudioProcessPort* key = findPort(1)) {
                // Overwritten on each block, so it holds the layout of the last one, while keys
                // and keySlots grow: after two blocks keys[0] holds 900 samples and keySlots[0]
                // two slot numbers.
                keyLayout = received(this, 1);
                for (int k = 0; k < key->channelCount; ++k) {
                    const CAudioBlock* block = key->channelBlocks[k];
                    const double* samples = context->slotSamples(block->handle);
                    Signal& signal = keys[key->channels[k].channel()];
                    signal.insert(signal.end(), samples, samples + blockSamples);
                    keySlots[key->channels[k].channel()].push_back(kolmaSlotOf(block->handle));
                }
            }
            time += blockSamples * samplePeriod;
            if (endBlock()) break;
        }
    }
    // Takes the port number, unlike the imported helper that reads port 0 alone. Inside this class
    // the member hides that helper, so the key port can be read under the same name.
    static Layout received(CAudioProcessBase* process, int32_t portId) {
        Layout layout;
        const CAudioProcessPort* port = process->findPort(portId);
        for (int k = 0; port && k < port->channelCount; ++k)
            layout.emplace_back(port->channels[k].channel(), port->channels[k].block.group);
        return layout;
    }

    Layout keyLayout;
    std::map<int32_t, Signal> keys;
    std::map<int32_t, std::vector<int32_t>> keySlots;
};

// Routing values count from 1 and 0 means unrouted, while source values count from 0. In inRouting
// the position is the host channel and the value the internal channel; in outRouting the position
// is the outgoing channel and the value the internal channel it takes. A pairs value of 0 leaves a
// channel unpaired, and equal nonzero values form a pair.
struct Settings {
    std::vector<double> inRouting{1, 2, 0, 0, 0, 0, 0, 0};
    std::vector<double> grouping{0, 0, 1, 1, 2, 2, 3, 3};
    std::vector<double> outRouting{1, 2, 0, 0, 0, 0, 0, 0};
    std::vector<double> pairs{0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<double> source{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<double> mute{0, 0, 0, 0, 0, 0, 0, 0};
};

class RoutingChainTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        inRouterDef = makeDef("audio:modRouter", "inRouter", {}, {"routing", "grouping"});
        outRouterDef =
            makeDef("audio:modRouter", "outRouter", {{"is-output", "true"}}, {"routing", "grouping"});
        coderDef = makeDef("audio:modMSCoder", "coder", {}, {"pairs", "mode", "bypass"});
        nodeDef = makeDef("audio:modNode", "node", {});
        sidechainDef = makeDef("audio:modSidechain", "sidechain", {}, {"source", "mute"});
        muteDef = makeDef("audio:modSidechainMute", "mute", {}, {"enable"});
    }

    // Run-time values of a parameter bound by a process, one element per channel.
    void values(const std::string& process, const char* name, const std::vector<double>& elements) {
        defineRows(process.c_str(), name, 1, {elements});
    }

    // Builds the chain under a name prefix and plays `channels` host channels through it.
    void play(const std::string& prefix, const Settings& s, int channels) {
        const auto name = [&](const char* n) { return prefix + "." + n; };
        values(name("inRouter"), "routing", s.inRouting);
        values(name("inRouter"), "grouping", s.grouping);
        values(name("outRouter"), "routing", s.outRouting);
        values(name("encoder"), "pairs", s.pairs);
        // Both coders share one definition and differ only by mode: 0 encodes and 1 decodes. They
        // must get the same pairs, or the decoder would not undo what the encoder did.
        values(name("encoder"), "mode", {0});
        values(name("decoder"), "pairs", s.pairs);
        values(name("decoder"), "mode", {1});
        values(name("sidechain"), "source", s.source);
        values(name("sidechain"), "mute", s.mute);
        // The mute module on the main path gets the same values as the side-chain's own mute, so a
        // muted channel drops out of both compressor ports together.
        values(name("mute"), "enable", s.mute);

        host = make<HostInput>();
        auto* inRouter = create<CModRouter>(inRouterDef, name("inRouter").c_str());
        auto* encoder = create<CModMSCoder>(coderDef, name("encoder").c_str());
        auto* node = create<CModNode>(nodeDef, name("node").c_str());
        auto* sidechain = create<CModSidechain>(sidechainDef, name("sidechain").c_str());
        auto* mute = create<CModSidechainMute>(muteDef, name("mute").c_str());
        compressor = make<StubCompressor>();
        auto* decoder = create<CModMSCoder>(coderDef, name("decoder").c_str());
        outRouter = create<CModRouter>(outRouterDef, name("outRouter").c_str());
        output = make<Recorder>();
        ASSERT_TRUE(inRouter && encoder && node && sidechain && mute && decoder && outRouter);
        ASSERT_FALSE(inRouter->isOutput);
        ASSERT_TRUE(outRouter->isOutput);

        host->addLink(inRouter, 0, 0);
        inRouter->addLink(encoder, 0, 0);
        encoder->addLink(node, 0, 0);
        // The node feeds two branches that meet again at the compressor. The second argument of
        // addLink is the receiving port, so the mute branch lands on port 0 and the side-chain on
        // port 1.
        node->addLink(mute, 0, 0);
        node->addLink(sidechain, 0, 0);
        mute->addLink(compressor, 0, 0);
        sidechain->addLink(compressor, 1, 0);
        compressor->addLink(decoder, 0, 0);
        decoder->addLink(outRouter, 0, 0);
        outRouter->addLink(output, 0, 0);
        host->open(channels);

        inputs.clear();
        for (int c = 0; c < channels; ++c) inputs.push_back(ramp(c, 900));
        hostSlots.clear();
        size_t at = 0;
        // Two unequal blocks, 512 + 388 = 900 samples, cover the whole ramp and carry state across
        // a block boundary.
        for (int32_t n : {512, 388}) {
            std::vector<int32_t> slots;
            // Slot numbers are noted as the host pushes them, before any module runs, for later
            // comparison with the slots that arrive.
            for (KOLMAHandle h : host->push(inputs, at, n)) slots.push_back(kolmaSlotOf(h));
            hostSlots.push_back(slots);
            // Sources run before their readers, and both branches before the compressor. The list
            // type is spelled out because the pointers have different classes and the element type
            // could not be deduced.
            for (CAudioProcessBase* p : std::initializer_list<CAudioProcessBase*>{
                     inRouter, encoder, node, sidechain, mute, compressor, decoder, outRouter, output})
                p->process();
            at += size_t(n);
        }
    }

    CAudioProcessDefBase* inRouterDef = nullptr;
    CAudioProcessDefBase* outRouterDef = nullptr;
    CAudioProcessDefBase* coderDef = nullptr;
    CAudioProcessDefBase* nodeDef = nullptr;
    CAudioProcessDefBase* sidechainDef = nullptr;
    CAudioProcessDefBase* muteDef = nullptr;
    HostInput* host = nullptr;
    StubCompressor* compressor = nullptr;
    CModRouter* outRouter = nullptr;
    Recorder* output = nullptr;
    std::vector<Signal> inputs;
    std::vector<std::vector<int32_t>> hostSlots; // per block, per host channel
};

// Whether every sample is +1e-11 or -1e-11.
bool isNoise(const Signal& s) {
    // The comparison is exact, and an empty signal does not count as noise, so a key that never
    // arrived fails the check.
    for (double x : s)
        if (x != 1e-11 && x != -1e-11) return false;
    return !s.empty();
}

TEST_F(RoutingChainTest, TheDefaultsShareTheHostsBuffersEndToEnd) {
    play("defaults", Settings{}, 2);
    EXPECT_EQ(received(output), (Layout{{0, 0}, {1, 0}}));
    EXPECT_EQ(compressor->keyLayout, (Layout{{0, 0}, {1, 0}}));
    for (size_t b = 0; b < 2; ++b)
        for (size_t c = 0; c < 2; ++c) {
            // The recorder's slots lie block by block, then by channel: block 1, channel 0 is at
            // index 2.
            EXPECT_EQ(output->slots[b * 2 + c], hostSlots[b][c]) << "block " << b << " channel " << c;
            EXPECT_EQ(compressor->keySlots[int32_t(c)][b], hostSlots[b][c]) << "key, block " << b;
        }
    EXPECT_EQ(output->channels, inputs);
    EXPECT_EQ(compressor->keys[0], inputs[0]);
    EXPECT_EQ(compressor->keys[1], inputs[1]);
}

TEST_F(RoutingChainTest, SourcesAverageAndNothingRoutedGivesOneZeroChannel) {
    Settings average;
    // Three host channels all go to internal channel 0, which carries their mean. The check below
    // is exact, so it also fixes the order of summing and the multiplication by 1/3.
    average.inRouting = {1, 1, 1};
    play("average", average, 3);
    EXPECT_EQ(received(output), (Layout{{0, 0}})); // internal channel 1 does not exist
    for (size_t i = 0; i < 900; ++i)
        ASSERT_EQ(output->channels[0][i], ((inputs[0][i] + inputs[1][i]) + inputs[2][i]) * (1.0 / 3)) << i;

    Settings silent;
    silent.inRouting = {0, 0, 0, 0, 0, 0, 0, 0};
    play("silent", silent, 2);
    EXPECT_EQ(received(output), (Layout{{0, 0}}));
    EXPECT_EQ(compressor->keyLayout, (Layout{{0, 0}}));
    EXPECT_EQ(output->channels[0], Signal(900, 0.0));
}

TEST_F(RoutingChainTest, AMissingKeySourceGivesANoiseKeyAndAMutedChannelLeavesTheMainPath) {
    Settings s;
    // Key channel 0 asks for channel 5, which a two-channel run lacks, and gets noise; key channel
    // 1 takes channel 0.
    s.source = {5, 0};
    play("noise", s, 2);
    EXPECT_EQ(compressor->keyLayout, (Layout{{0, 0}, {1, 0}}));
    EXPECT_TRUE(isNoise(compressor->keys[0]));
    EXPECT_EQ(compressor->keys[1], inputs[0]);

    Settings muted;
    muted.mute = {0, 1};
    play("muted", muted, 2);
    EXPECT_EQ(compressor->keyLayout, (Layout{{0, 0}}));
    EXPECT_EQ(received(output), (Layout{{0, 0}})); // outgoing channel 1 names a channel that left
    EXPECT_EQ(output->channels[0], inputs[0]);
}

TEST_F(RoutingChainTest, MidSideRoundTripsWithinRoundingAndFollowsThePairRules) {
    Settings s;
    s.inRouting = {1, 2, 3, 4};
    s.outRouting = {1, 2, 3, 4};
    s.pairs = {1, 0, 1, 1}; // channels 0 and 2 pair; channel 3, a third member, and channel 1 pass
    play("ms", s, 4);
    // Groups 0, 0, 1, 1 inside the chain; the output router's own grouping puts all in group 0.
    EXPECT_EQ(compressor->keyLayout, (Layout{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(received(output), (Layout{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // The compressor hears mid and side on the paired channels.
    for (size_t i = 0; i < 900; ++i) {
        // At sample 0 the paired inputs are 0.25 and 0.75, so mid is 0.5 and side is -0.25.
        // Decoding adds them for 0.25 and subtracts them for 0.75.
        ASSERT_NEAR(compressor->keys[0][i], (inputs[0][i] + inputs[2][i]) / 2, 1e-15);
        ASSERT_NEAR(compressor->keys[2][i], (inputs[0][i] - inputs[2][i]) / 2, 1e-15);
    }
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < 900; ++i)
            ASSERT_NEAR(output->channels[c][i], inputs[c][i], 4e-15) << c << " " << i;
    // Unpaired channels 1 and 3 must still arrive in the host's own slots, so both coders pass
    // them on without copying.
    for (size_t b = 0; b < 2; ++b) {
        EXPECT_EQ(output->slots[b * 4 + 1], hostSlots[b][1]);
        EXPECT_EQ(output->slots[b * 4 + 3], hostSlots[b][3]);
    }
}

} // namespace
} // namespace tml::processtest
