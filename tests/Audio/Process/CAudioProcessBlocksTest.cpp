/*
 * Drives small process graphs by hand: host sources push blocks of samples, the test calls
 * process() on the consumers from upstream to downstream, and a recorder keeps the block sizes,
 * slots and samples it read. The expectations compare that record with the pushed signal, and
 * several check that the context's slot count falls back to 0 once the blocks are consumed. Links
 * and outputs are set up before the first push, since blocks travel along them. Samples are
 * compared as exact doubles, so a change in mixing order or block cutting that alters one bit
 * fails.
 */
#include "ProcessTestSupport.h"

#include <random>

namespace tml::processtest {
namespace {

using ProcessBlocksTest = GraphTest;

// With no port to offer samples, beginBlock has to refuse and endBlock has to report the end; a
// loop built on the two would otherwise spin on a process that has no input.
TEST_F(ProcessBlocksTest, WithoutInputPortsNoBlockRunsAndTheLoopEnds) {
    struct Bare : CAudioProcessBase {};
    Bare bare;
    bare.context = context.get();
    EXPECT_FALSE(bare.beginBlock());
    EXPECT_TRUE(bare.endBlock());
}

TEST_F(ProcessBlocksTest, RunsTheSmallestBlockEveryInputOffers) {
    auto* a = make<HostInput>();
    auto* b = make<HostInput>();
    auto* recorder = make<Recorder>();
    a->addLink(recorder, 0, 0);
    b->addLink(recorder, 0, 0);
    a->startOutputs(44100.0);
    a->addOutputChannel(0, 0, 0);
    b->startOutputs(44100.0);
    // b feeds channel 1 while a feeds channel 0, so nothing is mixed and the recorder ends up with
    // two channels.
    b->addOutputChannel(1, 0, 0);
    const std::vector<Signal> signal{Signal(1024, 0.5)};
    a->push(signal, 0, 512);
    b->push(signal, 0, 300);
    recorder->process();
    // The block is min(512, 300) = 300 samples, which leaves 512 - 300 = 212 of a's samples
    // queued.
    EXPECT_EQ(recorder->blocks, std::vector<int32_t>{300});
    EXPECT_EQ(env.counters.starvedInputs.load(), 1); // b ran dry while a still held 212

    b->push(signal, 0, 300);
    recorder->process();
    // b offers 300 again but a only its remaining 212, so 212 run; 300 + 212 = 512 is all that a
    // pushed.
    EXPECT_EQ(recorder->blocks, (std::vector<int32_t>{300, 212}));
    ASSERT_EQ(recorder->channels.size(), 2u);
    EXPECT_EQ(recorder->channels[0].size(), 512u);
}

TEST_F(ProcessBlocksTest, BlocksPassByReferenceWithoutCopies) {
    auto* host = make<HostInput>();
    auto* relay = make<Relay>();
    auto* recorder = make<Recorder>();
    host->addLink(relay, 0, 0);
    relay->addLink(recorder, 0, 0);
    host->open(2);
    std::vector<Signal> signals{Signal(700), Signal(700)};
    // The second channel is the first one negated, so swapped channels show as a wrong sign, and
    // the distinct values expose a lost or repeated sample.
    for (int i = 0; i < 700; ++i) {
        signals[0][i] = i;
        signals[1][i] = -i;
    }
    std::vector<int32_t> pushed;
    for (size_t at = 0; at < 700; at += 350) {
        // The slot of each pushed handle is noted before the relay and the recorder run, to be
        // compared with the slots that arrive two links later.
        for (KOLMAHandle h : host->push(signals, at, 350)) pushed.push_back(kolmaSlotOf(h));
        relay->process();
        recorder->process();
    }
    // The recorder read the very slots the host filled, in place.
    EXPECT_EQ(recorder->slots, pushed);
    EXPECT_EQ(recorder->channels, signals);
    EXPECT_EQ(context->slotsInUse(), 0);
}

// Order-sensitive values: the sum of a channel is taken left to right, in source order.
TEST_F(ProcessBlocksTest, SevenSourcesMixInSourceOrderAndWeightedSourcesAverage) {
    // Near 1e16 doubles are 2 apart, so 1e16 + 1.0 rounds back to 1e16. Left to right the running
    // sum is 1e16, 1e16, 0, 1, 1e16, 1e16, 0, so seven sources give 0 although the exact sum is 3.
    // Four sources give 1, which the weighting turns into 0.25.
    const std::vector<double> values{1e16, 1.0, -1e16, 1.0, 1e16, 1.0, -1e16};
    struct Case {
        int sources;
        bool weighted;
    };
    for (const Case& c : {Case{7, false}, Case{4, true}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.sources);
        auto* recorder = make<Recorder>();
        recorder->isWeightedInput = c.weighted;
        std::vector<HostInput*> hosts;
        for (int s = 0; s < c.sources; ++s) {
            hosts.push_back(make<HostInput>());
            hosts.back()->addLink(recorder, 0, 0);
            hosts.back()->open(1);
        }
        for (int s = 0; s < c.sources; ++s) hosts[s]->push({Signal(64, values[s])}, 0, 64);
        recorder->process();
        double expected = 0.0;
        for (int s = 0; s < c.sources; ++s) expected = s == 0 ? values[0] : expected + values[s];
        if (c.weighted) expected *= 1.0 / c.sources;
        ASSERT_EQ(recorder->channels.size(), 1u);
        EXPECT_EQ(recorder->channels[0], Signal(64, expected));
        EXPECT_EQ(context->slotsInUse(), 0); // sources consumed, partial sums and the mix released
        destroyAll();
    }
}

TEST_F(ProcessBlocksTest, AFormatUpdateThatLeavesTheFastPathFinishesTheBlockOverThePorts) {
    auto* a = make<HostInput>();
    auto* b = make<HostInput>();
    auto* c = make<HostInput>();
    auto* recorder = make<Recorder>();
    HostInput* hosts[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        hosts[i]->addLink(recorder, 0, 0);
        hosts[i]->startOutputs(44100.0);
        // Each host has a channel of its own here, so no channel needs mixing and the recorder can
        // take the fast path.
        hosts[i]->addOutputChannel(i, 0, 0);
        hosts[i]->push({Signal(32, i + 1.0)}, 0, 32);
    }
    recorder->process();
    ASSERT_TRUE(recorder->singleSourceInputs);

    // c's stream ends (and is deleted by the next reconfiguration) while b moves onto channel 0,
    // which a also feeds: the reconfiguration inside the fast block start leaves the fast path.
    c->removeLink(recorder, 0, 0);
    b->startOutputs(44100.0);
    b->addOutputChannel(0, 0, 0);
    a->push({Signal(32, 10.0)}, 0, 32);
    b->push({Signal(32, 20.0)}, 0, 32);
    recorder->process();
    EXPECT_FALSE(recorder->singleSourceInputs);
    ASSERT_EQ(recorder->findPort(0)->streams.count(), 2);
    ASSERT_EQ(recorder->findPort(0)->channelCount, 1);
    // The first 32 samples belong to the block before the change; after them channel 0 holds 10 +
    // 20 = 30.
    EXPECT_EQ(std::vector<double>(recorder->channels[0].begin() + 32, recorder->channels[0].end()),
              Signal(32, 30.0));
}

// Port 0 stays when its last stream goes, but its channel entries go with the stream, so nothing
// reads the deleted stream's cells while the other port runs on.
TEST_F(ProcessBlocksTest, TheMainPortLosesItsChannelsWithItsLastStream) {
    auto* main = make<HostInput>();
    auto* side = make<HostInput>();
    auto* recorder = make<Recorder>();
    main->addLink(recorder, 0, 0);
    side->addLink(recorder, 1, 0);
    main->open(2);
    side->open(1);
    main->push({Signal(16, 1.0), Signal(16, 2.0)}, 0, 16);
    side->push({Signal(16, 3.0)}, 0, 16);
    recorder->process();
    main->removeLink(recorder, 0, 0);
    side->push({Signal(16, 3.0)}, 0, 16);
    recorder->process();
    // The second block still has its full 16 samples: a port without streams neither holds back
    // the block nor shortens it.
    EXPECT_EQ(recorder->blocks, (std::vector<int32_t>{16, 16}));
    ASSERT_NE(recorder->findPort(0), nullptr);
    EXPECT_TRUE(recorder->findPort(0)->streams.isEmpty());
    EXPECT_EQ(recorder->findPort(0)->channelCount, 0);
    EXPECT_EQ(recorder->findPort(1)->channelCount, 1);
}

TEST_F(ProcessBlocksTest, DenseOneSampleBlocksGrowTheQueueInsteadOfLosingThem) {
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(recorder, 0, 0);
    host->open(1);
    Signal signal(20);
    for (int i = 0; i < 20; ++i) signal[i] = i;
    // Nothing is processed between the pushes, so 20 separate one-sample blocks, taken at offsets
    // 0 to 19, pile up in the stream.
    for (int i = 0; i < 20; ++i) host->push({signal}, size_t(i), 1);
    EXPECT_EQ(env.counters.grownQueues.load(), 1);
    recorder->process();
    EXPECT_EQ(recorder->channels[0], signal);
    EXPECT_EQ(context->slotsInUse(), 0);
}

TEST_F(ProcessBlocksTest, ResetKeepsTheNewestSegmentEmptyAndTheNextBlockReadsItsFormat) {
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(recorder, 0, 0);
    const std::vector<Signal> signal{Signal(64, 1.0)};
    // Reopening at another rate while blocks are still unread starts a new segment, so three rates
    // leave three segments with 16 samples in each.
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        host->open(1, rate);
        host->push(signal, 0, 16);
    }
    CAudioStream* stream = recorder->findPort(0)->streams[0];
    ASSERT_EQ(stream->segmentList.segments.count(), 3);
    recorder->reset();
    EXPECT_EQ(stream->segmentList.segments.count(), 1);
    EXPECT_TRUE(stream->firstQueue()->isEmpty());
    EXPECT_EQ(context->slotsInUse(), 0);

    host->push(signal, 0, 8);
    recorder->process();
    EXPECT_EQ(recorder->sampleRate, 96000.0);
    // The recorder had processed nothing before the reset, so this block brings its first and only
    // format update; the rates of the two dropped segments are never seen.
    EXPECT_EQ(recorder->updates, 1);
    EXPECT_EQ(recorder->blocks, std::vector<int32_t>{8});
}

// Two paths of different latency into one channel, then the same run cut into random blocks (and
// further by timed notices): the output is bit-identical to the run in whole 512-sample blocks.
TEST_F(ProcessBlocksTest, RandomBlockCuttingGivesTheOutputOfWholeBlocks) {
    // The fixed seed makes a failing cut repeatable. Signals, block sizes and notice times are
    // drawn from this one generator, so adding a draw changes the ones after it.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Signal> signals(2, Signal(4096));
    for (Signal& s : signals)
        for (double& v : s) v = value(random);

    const auto run = [&](bool cut) {
        auto* host = make<HostInput>();
        auto* direct = make<Relay>();
        auto* delayed = make<Relay>(37, true);
        auto* recorder = make<Recorder>();
        host->addLink(direct, 0, 0);
        host->addLink(delayed, 0, 0);
        direct->addLink(recorder, 0, 0);
        delayed->addLink(recorder, 0, 0);
        host->open(2);
        std::vector<int32_t> sizes{512};
        if (cut) {
            sizes.clear();
            std::uniform_int_distribution<int32_t> size(1, 512);
            for (int i = 0; i < 64; ++i) sizes.push_back(size(random));
        }
        // The notices get the addresses of these elements, so the vector takes its full size up
        // front; growing it later would leave them dangling.
        std::vector<uint8_t> flags(200);
        std::uniform_real_distribution<double> when(0.0, 4096 / 44100.0);
        // The notices are spread at random over both a process in the middle of the graph and the
        // one at its end; the cast gives the two branches of the conditional one common pointer
        // type.
        if (cut)
            for (uint8_t& flag : flags)
                (random() % 2 ? static_cast<CAudioProcessBase*>(recorder) : delayed)
                    ->addTimedNotice(when(random), &flag);
        play(host, signals, sizes, [&] {
            direct->process();
            delayed->process();
            recorder->process();
        });
        // The samples are copied out first, because destroyAll ends the graph that the recorder
        // belongs to.
        std::vector<Signal> out = recorder->channels;
        if (cut) {
            // Guards against an empty proof: if the run were hardly cut, matching the whole blocks
            // would say little.
            EXPECT_GT(recorder->blocks.size(), 64u + 100u);
        }
        destroyAll();
        return out;
    };
    const std::vector<Signal> whole = run(false);
    const std::vector<Signal> cut = run(true);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole, cut);
    // The direct path was aligned to the delayed one: both carry x[t - 37].
    EXPECT_EQ(whole[0][100], 2.0 * signals[0][63]);
}

} // namespace
} // namespace tml::processtest
