/*
 * Runs the side-chain and its mute side by side on one host input, with a recorder behind each.
 * The source row picks the input that serves as key for a channel, and the mute row takes channels
 * out of both paths. Keys are checked by slot number as well as by value, since they should be the
 * host's own blocks, and very quiet noise stands in where a key has no valid source or no channel
 * is left. Both processors are initialised before the host opens, and after a row changes update()
 * is called on each before the next block. The last tests cover the noise seeds and the balance of
 * slot references.
 */
#include "RoutingTestSupport.h"

#include "Audio/Process/StampCounter.h"
#include "Audio/Processes/CModSidechain.h"
#include "Audio/Processes/CModSidechainMute.h"
#include "Core/LogTestSupport.h"

#include <cmath>

namespace tml::routingtest {
namespace {

using processtest::HostInput;
using processtest::Recorder;

// Whether every sample is +1e-11 or -1e-11 and both occur.
bool isNoise(const Signal& s) {
    // An empty signal leaves both flags false, so a recorder channel that received nothing does
    // not pass as noise.
    bool plus = false;
    bool minus = false;
    for (double x : s) {
        if (x == 1e-11)
            plus = true;
        else if (x == -1e-11)
            minus = true;
        else
            return false;
    }
    return plus && minus;
}

// host (channels with groups) -> side-chain -> key recorder, and host -> mute -> main recorder.
class SidechainTest : public processtest::GraphTest {
protected:
    void build(int channels, std::vector<int32_t> groups = {}) {
        host = make<HostInput>();
        sidechain = make<CModSidechain>();
        muter = make<CModSidechainMute>();
        keys = make<Recorder>();
        main = make<Recorder>();
        sidechain->source = source.get();
        // Both processors read the same mute storage, so one row removes a channel from the keys
        // and from the main path together.
        sidechain->mute = mute.get();
        muter->enable = mute.get();
        ASSERT_EQ(sidechain->init(), nullptr);
        ASSERT_EQ(muter->init(), nullptr);
        host->addLink(sidechain, 0, 0);
        host->addLink(muter, 0, 0);
        sidechain->addLink(keys, 0, 0);
        muter->addLink(main, 0, 0);
        // The rate of 48000 and the latency of 5 are arbitrary marks that the default-key test
        // finds again at the side-chain's output.
        host->open(channels, 48000.0, 5, std::move(groups));
        inputs.clear();
        for (int c = 0; c < channels; ++c) inputs.push_back(ramp(c, 1024));
    }
    // Plays n samples from offset; returns the host's slots.
    std::vector<int32_t> runBlock(size_t at, int32_t n) {
        std::vector<int32_t> slots;
        for (KOLMAHandle h : host->push(inputs, at, n)) slots.push_back(kolmaSlotOf(h));
        // Producers run before their recorders, so that each recorder finds the block pushed in
        // this same call.
        for (CAudioProcessBase* p : std::initializer_list<CAudioProcessBase*>{sidechain, muter, keys, main})
            p->process();
        return slots;
    }

    // The processors hold plain pointers to these storages, so the table test calls destroyAll()
    // before it replaces them.
    std::unique_ptr<CAudioParamStorage> source = std::make_unique<CAudioParamStorage>();
    std::unique_ptr<CAudioParamStorage> mute = std::make_unique<CAudioParamStorage>();
    HostInput* host = nullptr;
    CModSidechain* sidechain = nullptr;
    CModSidechainMute* muter = nullptr;
    Recorder* keys = nullptr;
    Recorder* main = nullptr;
    std::vector<Signal> inputs;
};

TEST_F(SidechainTest, DefaultKeysAreTheChannelsOwnBlocks) {
    build(3, {0, 0, 1}); // "source" and "mute" hold no values: each channel is its own key
    const std::vector<int32_t> hostSlots = runBlock(0, 256);
    EXPECT_EQ(received(keys), (Layout{{0, 0}, {1, 0}, {2, 1}}));
    EXPECT_EQ(received(main), (Layout{{0, 0}, {1, 0}, {2, 1}}));
    // Equal slot numbers show that the blocks were forwarded, which equal samples alone could not
    // tell from a copy.
    EXPECT_EQ(keys->slots, hostSlots);
    EXPECT_EQ(main->slots, hostSlots);
    for (int i = 0; i < sidechain->outputChannelCount; ++i)
        EXPECT_EQ(sidechain->outputChannels[i].latency, 5);
    EXPECT_EQ(sidechain->outputSampleRate, 48000.0);
}

TEST_F(SidechainTest, KeysFollowSourceAndMute) {
    struct Case {
        const char* name;
        std::vector<double> source;
        std::vector<double> mute;
        std::vector<int32_t> groups;
        Layout keys;
        std::vector<int> keyFrom; // input channel per key, -1 for noise
        Layout main;
    };
    // Source values count input channels from 0, unlike the router's routing. In the first case
    // keys 0 and 2 both carry input 2. A source of 2.5 becomes 3, while 9, -1 and 40 lie outside
    // the four channels and give noise. With every channel muted, both paths keep one noise
    // channel 0, but the groups differ: the side-chain uses group 0, the mute keeps the group of
    // input channel 0, here 2.
    const std::vector<Case> cases = {
        {"two channels name one source",
         {2, 1, 2, 0},
         {},
         {0, 0, 1, 1},
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}},
         {2, 1, 2, 0},
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"a muted channel leaves both paths but stays a source",
         {0, 1, 1, 3},
         {0, 1, 0, 0},
         {0, 0, 1, 1},
         {{0, 0}, {2, 1}, {3, 1}},
         {0, 1, 3},
         {{0, 0}, {2, 1}, {3, 1}}},
        {"halves round up; missing sources give noise",
         {2.5, 9, -1, 40},
         {},
         {0, 0, 1, 1},
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}},
         {3, -1, -1, -1},
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"every channel muted", {}, {1, 1, 1, 1}, {2, 0, 1, 1}, {{0, 0}}, {-1}, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = std::make_unique<CAudioParamStorage>();
        mute = std::make_unique<CAudioParamStorage>();
        if (!c.source.empty()) setRow(*source, c.source);
        if (!c.mute.empty()) setRow(*mute, c.mute);
        build(4, c.groups);
        const std::vector<int32_t> hostSlots = runBlock(0, 512);
        runBlock(512, 512);
        EXPECT_EQ(declared(sidechain), c.keys);
        EXPECT_EQ(received(keys), c.keys);
        EXPECT_EQ(received(main), c.main);
        ASSERT_EQ(keys->channels.size(), c.keyFrom.size());
        for (size_t k = 0; k < c.keyFrom.size(); ++k) {
            if (c.keyFrom[k] < 0) {
                EXPECT_TRUE(isNoise(keys->channels[k])) << "key " << k;
            } else {
                EXPECT_EQ(keys->channels[k], inputs[size_t(c.keyFrom[k])]) << "key " << k;
                // hostSlots comes from the first block only, and the first keyFrom.size() recorder
                // slots belong to that block too. Two keys with one source show the same slot
                // twice.
                EXPECT_EQ(keys->slots[k], hostSlots[size_t(c.keyFrom[k])]) << "key " << k;
            }
        }
        // Only the case with every channel muted expects a single main channel.
        if (c.main.size() == 1) {
            EXPECT_TRUE(isNoise(main->channels[0]));
        }
        destroyAll();
    }
}

TEST_F(SidechainTest, AChangeRedeclaresTheKeysAtOnce) {
    build(2);
    runBlock(0, 128);
    EXPECT_EQ(received(keys), (Layout{{0, 0}, {1, 0}}));
    setRow(*mute, {0, 1});
    // Channel 1 is muted but remains the source of channel 0, so the one key left switches from
    // input 0 to input 1.
    setRow(*source, {1, 1});
    sidechain->update();
    muter->update();
    runBlock(128, 128);
    EXPECT_EQ(received(keys), (Layout{{0, 0}}));
    EXPECT_EQ(received(main), (Layout{{0, 0}}));
    // The recorder's first 128 samples predate the change and came from input 0; only the rest
    // must match input 1.
    EXPECT_EQ(Signal(keys->channels[0].begin() + 128, keys->channels[0].end()),
              Signal(inputs[1].begin() + 128, inputs[1].begin() + 256));
}

TEST_F(SidechainTest, TheMuteOfAnInputWithoutChannelsLogsAndEmitsNoiseOnChannelZero) {
    logtest::LogRecorder log;
    auto* muter = make<CModSidechainMute>();
    ASSERT_EQ(muter->init(), nullptr);
    // No host is linked to this mute, which hides the fixture member of the same name, so update()
    // finds an input without channels.
    muter->update();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Routing config error in CModSidechainMute!"}));
    EXPECT_EQ(declared(muter), (Layout{{0, 0}}));
}

TEST_F(SidechainTest, NoiseSourcesStartFromConsecutiveSeeds) {
    auto* first = make<CModSidechain>();
    auto* second = make<CModSidechainMute>();
    ASSERT_EQ(first->init(), nullptr);
    ASSERT_EQ(second->init(), nullptr);
    // The seed is the first 32-bit word in the data of the slot that the handle refers to.
    const auto seedOf = [&](KOLMAHandle h) { return *static_cast<uint32_t*>(context->slotData(h)); };
    // Two different classes get neighbouring seeds, so they draw from one shared counter. The
    // repeated init() below takes the next value after the second object's, not its old one.
    EXPECT_EQ(seedOf(second->noise.seed), seedOf(first->noise.seed) + 1);
    // A second init gives the old seed slot back and takes a new one.
    const int held = context->slotsInUse();
    ASSERT_EQ(first->init(), nullptr);
    EXPECT_EQ(context->slotsInUse(), held);
    EXPECT_EQ(seedOf(first->noise.seed), seedOf(second->noise.seed) + 1);
}

// Every forwarded key and every noise block goes to the streams with exactly one reference each:
// over thousands of blocks the context's count of slots in use returns to where it started, with
// no consumer, one, and three.
TEST_F(SidechainTest, ForwardedAndNoiseBlocksLeakNoSlots) {
    setRow(*source, {1, 0, 7}); // keys from channels 1 and 0, noise for channel 2
    for (int consumers : {0, 1, 3}) {
        SCOPED_TRACE(consumers);
        auto* host = make<HostInput>();
        auto* sidechain = make<CModSidechain>();
        auto* muter = make<CModSidechainMute>();
        sidechain->source = source.get();
        // Only the mute gets the mute row. The side-chain's own mute pointer is not set here, so
        // all three keys keep flowing while the main path falls back to noise.
        muter->enable = mute.get();
        setRow(*mute, {1, 1, 1}); // the mute passes nothing: noise only
        ASSERT_EQ(sidechain->init(), nullptr);
        ASSERT_EQ(muter->init(), nullptr);
        host->addLink(sidechain, 0, 0);
        host->addLink(muter, 0, 0);
        std::vector<Recorder*> sinks;
        for (int i = 0; i < consumers; ++i) {
            sinks.push_back(make<Recorder>());
            sidechain->addLink(sinks.back(), 0, 0);
            sinks.push_back(make<Recorder>());
            muter->addLink(sinks.back(), 0, 0);
        }
        host->open(3);
        const std::vector<Signal> signals(3, Signal(64, 0.5));
        // The baseline is taken after init() and open(), so slots held for long, such as the
        // seeds, are already counted.
        const int start = context->slotsInUse();
        for (int block = 0; block < 4100; ++block) {
            host->push(signals, 0, 64);
            sidechain->process();
            muter->process();
            for (Recorder* sink : sinks) {
                sink->process();
                // Recorded data is dropped after each block, since it would otherwise grow over
                // 4100 blocks and is not examined here.
                sink->channels.clear();
                sink->slots.clear();
                sink->blocks.clear();
            }
            // Comparing after each block names the first one that leaves a reference behind; a
            // single check at the end would show only the total.
            ASSERT_EQ(context->slotsInUse(), start) << "block " << block;
        }
        EXPECT_EQ(context->exhaustionCount(), 0);
        destroyAll();
    }
}

} // namespace
} // namespace tml::routingtest
