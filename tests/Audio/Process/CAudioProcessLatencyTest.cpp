#include "ProcessTestSupport.h"

namespace tml::processtest {
namespace {

using ProcessLatencyTest = GraphTest;

// One impulse through a path of no latency and a path of 64 samples into the same channel: the
// direct path is delayed to the other, so the two copies land on the same sample.
TEST_F(ProcessLatencyTest, TwoPathsOfDifferentLatencyGiveOneImpulse) {
    auto* host = make<HostInput>();
    auto* direct = make<Relay>();
    auto* delayed = make<Relay>(64, true);
    auto* recorder = make<Recorder>();
    host->addLink(direct, 0, 0);
    host->addLink(delayed, 0, 0);
    direct->addLink(recorder, 0, 0);
    delayed->addLink(recorder, 0, 0);
    host->open(1);
    Signal impulse(1000, 0.0);
    impulse[100] = 1.0;
    play(host, {impulse}, {512}, [&] {
        direct->process();
        delayed->process();
        recorder->process();
    });
    EXPECT_EQ(recorder->inputLatency, 64);
    ASSERT_EQ(recorder->alignmentList.count(), 1);
    Signal expected(1000, 0.0);
    expected[164] = 2.0;
    EXPECT_EQ(recorder->channels[0], expected);
}

// The host's block of channel 0 is read by two consumers; the one that delays it (its other input
// lags by 64) works on a copy, so the other still reads the undelayed samples. A new record repeats
// the first sample it sees until the delay is filled.
TEST_F(ProcessLatencyTest, ASharedBlockIsCopiedBeforeItIsDelayed) {
    auto* host = make<HostInput>();
    auto* late = make<HostInput>();
    auto* aligned = make<Recorder>();
    auto* plain = make<Recorder>();
    host->addLink(aligned, 0, 0);
    host->addLink(plain, 0, 0);
    late->addLink(aligned, 0, 0);
    host->open(1);
    late->startOutputs(44100.0);
    late->addOutputChannel(1, 0, 64);
    Signal ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.3 + double(i);
    host->push({ramp}, 0, 200);
    late->push({Signal(200, 0.0)}, 0, 200);
    aligned->process();
    plain->process();
    EXPECT_EQ(plain->channels[0], ramp);
    ASSERT_EQ(aligned->channels.size(), 2u);
    for (size_t i = 0; i < 200; ++i) EXPECT_EQ(aligned->channels[0][i], i < 64 ? 0.3 : ramp[i - 64]) << i;
}

// A producer 0.01 s ahead of its consumer: 441 samples of lead-in, zeros for the 300 samples that
// the port's other stream already queued for the channel, then copies of the stream's first sample.
TEST_F(ProcessLatencyTest, ALinkFromAProducerAheadInTimeGetsALeadIn) {
    auto* early = make<HostInput>();
    auto* ahead = make<HostInput>();
    auto* recorder = make<Recorder>();
    early->addLink(recorder, 0, 0);
    early->open(1);
    early->push({Signal(300, 1.0)}, 0, 300);
    ahead->time = 0.01;
    ahead->addLink(recorder, 0, 0);
    EXPECT_EQ(recorder->timeShiftRequests, 1);
    EXPECT_DOUBLE_EQ(recorder->findPort(0)->streams[1]->timeOffset, 0.01);
    ahead->open(1);
    Signal ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.5 + 0.125 * double(i);
    ahead->push({ramp}, 0, 300);
    recorder->process();
    early->push({Signal(600, 1.0)}, 0, 600);
    recorder->process();
    const Signal& mixed = recorder->channels[0];
    ASSERT_EQ(mixed.size(), 741u); // the lead-in and the ramp
    for (size_t i = 0; i < mixed.size(); ++i)
        EXPECT_EQ(mixed[i] - 1.0, i < 300 ? 0.0 : i < 441 ? 0.5 : ramp[i - 441]) << i;
    EXPECT_EQ(recorder->findPort(0)->streams[1]->timeOffset, 0.0);
    EXPECT_EQ(recorder->timeShiftRequests, 0);
}

// The lead-in is known by its slot, held until its entry is cleared: a partly read lead-in (its
// handle advanced) still counts as lead-in at a reconfiguration, and once it is used up its slot
// cannot come back as the stream's next block and pass for it.
TEST_F(ProcessLatencyTest, TheLeadInIsKnownByItsHeldSlot) {
    auto* lagging = make<HostInput>();
    auto* shifted = make<HostInput>();
    auto* recorder = make<Recorder>();
    lagging->addLink(recorder, 0, 0);
    shifted->time = 100 / 44100.0;
    shifted->addLink(recorder, 0, 0);
    lagging->startOutputs(44100.0);
    lagging->addOutputChannel(0, 0, 64);
    shifted->startOutputs(44100.0);
    shifted->addOutputChannel(1, 0, 0);
    const auto reopenLagging = [&] {
        lagging->startOutputs(44100.0);
        lagging->addOutputChannel(0, 0, 64);
    };

    lagging->push({Signal(50, 0.0)}, 0, 50);
    shifted->push({Signal(100, 5.0)}, 0, 100);
    recorder->process(); // 50 of the 100 lead-in samples
    CAudioStream* stream = recorder->findPort(0)->streams[1];
    ASSERT_NE(stream->shiftBlocks, nullptr);
    EXPECT_TRUE(recorder->alignmentList.isEmpty());

    reopenLagging();
    lagging->push({Signal(50, 0.0)}, 0, 50);
    recorder->process(); // reconfigures halfway through the lead-in, then reads its other 50
    EXPECT_TRUE(recorder->alignmentList.isEmpty());
    ASSERT_NE(stream->shiftBlocks, nullptr);

    lagging->push({Signal(100, 0.0)}, 0, 100);
    recorder->process(); // the stream's own 100 samples; the lead-in's queue reference is gone
    reopenLagging();
    lagging->push({Signal(100, 0.0)}, 0, 100);
    shifted->push({Signal(100, 6.0)}, 0, 100);
    recorder->process();
    // The new block is the stream's own: its channel is aligned, and the held slot was released.
    EXPECT_EQ(stream->shiftBlocks, nullptr);
    ASSERT_EQ(recorder->alignmentList.count(), 1);
    EXPECT_EQ(recorder->channels[1].size(), 300u);
    EXPECT_EQ(context->slotsInUse(), int(recorder->alignmentList[0]->delay.ringBlocks()) + 1);
}

} // namespace
} // namespace tml::processtest
