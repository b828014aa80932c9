/*
 * Runs a signal through two mid/side coders in series, the first normally encoding and the second
 * decoding, and checks which channels are paired, what the coded channels hold and that decoding
 * restores the input. Both coders read the same pairs and bypass storages but have a mode storage
 * each. The fixture owns the storages and the coders keep plain pointers to them, so a storage may
 * be replaced only while no coder uses it. Tests set the rows, build the chain and then run it.
 */
#include "RoutingTestSupport.h"

#include "Audio/Processes/CModMSCoder.h"

#include <cmath>

namespace tml::routingtest {
namespace {

using processtest::HostInput;
using processtest::Recorder;

// host -> encoder -> decoder -> recorder, with an encoder-only recorder beside the decoder.
class MSCoderTest : public processtest::GraphTest {
protected:
    void build(int channels, int32_t latency = 0, double rate = 44100.0) {
        host = make<HostInput>();
        encoder = make<CModMSCoder>();
        decoder = make<CModMSCoder>();
        coded = make<Recorder>();
        decoded = make<Recorder>();
        // Sharing the pairs and the bypass makes the decoder form the same pairs as the encoder,
        // without which the round trip could not restore the channels.
        for (CModMSCoder* coder : {encoder, decoder}) {
            coder->pairs = pairs.get();
            coder->bypass = bypass.get();
        }
        encoder->mode = encoderMode.get();
        decoder->mode = decoderMode.get();
        host->addLink(encoder, 0, 0);
        encoder->addLink(decoder, 0, 0);
        encoder->addLink(coded, 0, 0);
        decoder->addLink(decoded, 0, 0);
        host->open(channels, rate, latency);
        inputs.clear();
        for (int c = 0; c < channels; ++c) inputs.push_back(ramp(c, 600));
    }
    // Plays all 600 samples in two unequal blocks (333 + 267) and returns the slots of the host's
    // blocks, ordered by block and then by channel.
    std::vector<int32_t> run() {
        std::vector<int32_t> slots;
        size_t at = 0;
        for (int32_t n : {333, 267}) {
            for (KOLMAHandle h : host->push(inputs, at, n)) slots.push_back(kolmaSlotOf(h));
            // Upstream processes go first: the decoder and the recorder beside it need the
            // encoder's block, and the last recorder needs the decoder's.
            for (CAudioProcessBase* p :
                 std::initializer_list<CAudioProcessBase*>{encoder, decoder, coded, decoded})
                p->process();
            at += size_t(n);
        }
        return slots;
    }
    void setModes(double encode, double decode) {
        setRow(*encoderMode, {encode});
        setRow(*decoderMode, {decode});
    }

    std::unique_ptr<CAudioParamStorage> pairs = std::make_unique<CAudioParamStorage>();
    std::unique_ptr<CAudioParamStorage> bypass = std::make_unique<CAudioParamStorage>();
    std::unique_ptr<CAudioParamStorage> encoderMode = std::make_unique<CAudioParamStorage>();
    std::unique_ptr<CAudioParamStorage> decoderMode = std::make_unique<CAudioParamStorage>();
    HostInput* host = nullptr;
    CModMSCoder* encoder = nullptr;
    CModMSCoder* decoder = nullptr;
    Recorder* coded = nullptr;
    Recorder* decoded = nullptr;
    std::vector<Signal> inputs;
};

// The pair rules: which channels form pairs, in which order, and which pass; the encoder codes the
// pairs, the decoder restores every channel.
TEST_F(MSCoderTest, PairsFormByNumberAndTheRoundTripRestoresEveryChannel) {
    struct Case {
        const char* name;
        int channels;
        std::vector<double> pairs; // empty: the storage holds no values
        double bypass;
        std::vector<std::pair<int, int>> coded; // channel pairs in table order
    };
    // Two channels pair when their numbers round to the same value from 1 to 4. In the rounding
    // case 0.5 and 1.4 both become 1, while 3.5 and 4.4 become 4; 4.5 becomes 5 and is out of
    // range. With {1, 0, 1, 1}, channels 0 and 2 take pair 1 and channel 3 comes too late.
    const std::vector<Case> cases = {
        {"no pairs", 2, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {}},
        {"pairs without values", 2, {}, 0, {}},
        {"one pair", 2, {1, 1, 0, 0, 0, 0, 0, 0}, 0, {{0, 1}}},
        {"pairs in the order of their first channel", 4, {2, 2, 1, 1}, 0, {{0, 1}, {2, 3}}},
        {"a third member passes", 4, {1, 0, 1, 1}, 0, {{0, 2}}},
        {"a channel without partner passes", 3, {0, 3, 0}, 0, {}},
        {"bypass passes every channel", 2, {1, 1}, 0.5, {}},
        {"numbers round halves away from zero", 4, {0.5, 1.4, 3.5, 4.4}, 0, {{0, 1}, {2, 3}}},
        {"numbers outside 1 to 4 take no part", 6, {5, 5, -1, -1, 4.5, NAN}, 0, {}},
        {"a pairs row shorter than the input", 3, {1, 1}, 0, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new storage for each case, since the case without values needs one that has never had
        // a row set.
        pairs = std::make_unique<CAudioParamStorage>();
        if (!c.pairs.empty()) setRow(*pairs, c.pairs);
        setRow(*bypass, {c.bypass});
        setModes(0, 1);
        build(c.channels);
        const std::vector<int32_t> hostSlots = run();
        ASSERT_EQ(encoder->pairCount, int32_t(c.coded.size()));
        std::vector<bool> isCoded(size_t(c.channels), false);
        for (size_t p = 0; p < c.coded.size(); ++p) {
            const auto [a, b] = c.coded[p];
            EXPECT_EQ(encoder->pairTable[p].first.channel, a);
            EXPECT_EQ(encoder->pairTable[p].second.channel, b);
            isCoded[size_t(a)] = isCoded[size_t(b)] = true;
            for (size_t i = 0; i < 600; ++i) {
                // The first channel carries (a + b) / 2, the second (a - b) / 2: 0.6 and 0.2
                // become 0.4 and 0.2, and their sum and difference give the inputs back. The exact
                // comparison depends on this order of operations, as (a + b) / 2 may round
                // differently.
                ASSERT_EQ(coded->channels[size_t(a)][i],
                          inputs[size_t(b)][i] + (inputs[size_t(b)][i] - inputs[size_t(a)][i]) * -0.5);
                ASSERT_NEAR(coded->channels[size_t(b)][i], (inputs[size_t(a)][i] - inputs[size_t(b)][i]) / 2,
                            1e-15);
            }
        }
        for (int ch = 0; ch < c.channels; ++ch) {
            for (size_t i = 0; i < 600; ++i)
                ASSERT_NEAR(decoded->channels[size_t(ch)][i], inputs[size_t(ch)][i], 4e-15) << ch << " " << i;
            if (!isCoded[size_t(ch)])
                for (size_t b = 0; b < 2; ++b) {
                    // The recorder lists slots in the same order as the host: with 3 channels,
                    // channel 2 of the second block is entry 1 * 3 + 2 = 5. Equal slots show that
                    // neither coder copied the block.
                    const size_t at = b * size_t(c.channels) + size_t(ch);
                    EXPECT_EQ(decoded->slots[at], hostSlots[at]) << "a passed channel is the host's block";
                }
        }
        // The coders still point to the pairs storage, which the next case replaces, so they have
        // to go first.
        destroyAll();
    }
}

TEST_F(MSCoderTest, ModeChoosesTheKernelAndRateAndLatencyPass) {
    setRow(*pairs, {1, 1});
    struct Case {
        double mode;
        bool decodes;
    };
    // A mode that rounds to 0 encodes and one that rounds to anything else decodes: 0.4 gives 0,
    // 0.5 gives 1 and -0.6 gives -1.
    for (const Case& c : {Case{0.4, false}, Case{0.5, true}, Case{-0.6, true}}) {
        SCOPED_TRACE(c.mode);
        setModes(c.mode, c.mode);
        // Latency 7 and 96000 Hz differ from the defaults of build, so a coder that failed to pass
        // them on would show.
        build(2, 7, 96000.0);
        run();
        const double a = inputs[0][10];
        const double b = inputs[1][10];
        EXPECT_EQ(coded->channels[0][10], c.decodes ? a + b : b + (b - a) * -0.5);
        EXPECT_EQ(encoder->outputSampleRate, 96000.0);
        EXPECT_EQ(received(coded), (Layout{{0, 0}, {1, 0}}));
        for (int i = 0; i < encoder->outputChannelCount; ++i)
            EXPECT_EQ(encoder->outputChannels[i].latency, 7);
        destroyAll();
    }
}

TEST_F(MSCoderTest, AChangeOfPairsTakesEffectAtTheNextUpdate) {
    setRow(*pairs, {0, 0});
    setModes(0, 1);
    build(2);
    run();
    EXPECT_EQ(encoder->pairCount, 0);
    setRow(*pairs, {2, 2});
    // The test marks the change in the mask by hand and calls update itself, so the new pair table
    // is seen without playing another block.
    encoder->pairsMask = 1;
    encoder->update();
    EXPECT_EQ(encoder->pairCount, 1);
    EXPECT_EQ(encoder->passCount, 0);
    setRow(*bypass, {1});
    // With the pairs mask cleared, the bypass change alone has to rebuild the table. The pairs row
    // still holds {2, 2}, yet both channels now count as passed.
    encoder->pairsMask = 0;
    encoder->bypassMask = 1;
    encoder->update();
    EXPECT_EQ(encoder->pairCount, 0);
    EXPECT_EQ(encoder->passCount, 2);
}

} // namespace
} // namespace tml::routingtest
