/*
 * Exercises the wiring calls of audio processes: adding, removing and disconnecting links, handing
 * them to output delegates, and what each call leaves in the consumer's input port. A producer is
 * linked to a recorder, a block is pushed and the consumers are run in feed order, so the recorded
 * samples show which path carried them. Ended streams stay in their port with live false, which is
 * why the tests check that flag besides counting.
 */
#include "ProcessTestSupport.h"

namespace tml::processtest {
namespace {

using ProcessWiringTest = GraphTest;

// A process whose output comes from sub-processes (or, without them, from its input port 0).
class Composite : public CAudioProcessBase {
public:
    Composite() { ownsOutput = false; }
    // Reads its input only to advance the clock and writes no samples, so what a consumer receives
    // must come from the wiring. A block of 480 samples at 48000 Hz moves time on by 0.01 s.
    void process() override {
        while (beginBlock()) {
            time += blockSamples * samplePeriod;
            if (endBlock()) break;
        }
    }
};

TEST_F(ProcessWiringTest, ALinkStartsTheConsumersStreamInTheProducersCurrentFormat) {
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->open(2, 48000.0);
    host->addLink(recorder, 0, 0);
    const CAudioStream* stream = recorder->findPort(0)->streams[0];
    // One segment exists before a sample is pushed: the format comes with the link itself, since
    // the host was opened first.
    ASSERT_EQ(stream->segmentList.segments.count(), 1);
    const CAudioStreamSegment* segment = stream->firstSegment();
    EXPECT_EQ(segment->sampleRate, 48000.0);
    EXPECT_EQ(segment->queueCount, 2);
    EXPECT_NE(segment->queueOf(0), nullptr);
    EXPECT_NE(segment->queueOf(1), nullptr);
    EXPECT_EQ(stream->tag, 0);
    EXPECT_EQ(recorder->timeShiftRequests, 0);
    EXPECT_EQ(stream->timeOffset, 0.0);

    host->push({Signal(10, 1.0), Signal(10, 2.0)}, 0, 10);
    recorder->process();
    EXPECT_EQ(recorder->sampleRate, 48000.0);
    EXPECT_EQ(recorder->channels, (std::vector<Signal>{Signal(10, 1.0), Signal(10, 2.0)}));

    // A link between processes at different times asks the consumer for a time shift.
    auto* later = make<HostInput>();
    // The offset is the producer's time minus the consumer's, 1.5 - 1.0 = 0.5.
    later->time = 1.5;
    recorder->time = 1.0;
    later->addLink(recorder, 1, 0);
    EXPECT_EQ(recorder->timeShiftRequests, 1);
    EXPECT_DOUBLE_EQ(recorder->findPort(1)->streams[0]->timeOffset, 0.5);
}

TEST_F(ProcessWiringTest, RemovingALinkThatDoesNotExistChangesNothing) {
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(recorder, 0, 0);
    // The destination port comes before the source port; each of these two calls is wrong in one
    // of them, so both must match for a removal.
    host->removeLink(recorder, 0, 1);
    host->removeLink(recorder, 1, 0);
    EXPECT_EQ(host->links.count(), 1);
    EXPECT_TRUE(recorder->findPort(0)->streams[0]->live);
    host->removeLink(recorder, 0, 0);
    EXPECT_EQ(host->links.count(), 0);
    EXPECT_FALSE(recorder->findPort(0)->streams[0]->live);
}

// Without delegates a composite's link is a pass-through of its input port 0, which hands the very
// blocks it reads on; a delegate takes the link over, and removing it restores the pass-through.
TEST_F(ProcessWiringTest, ACompositesLinksFollowItsDelegates) {
    auto* host = make<HostInput>();
    auto* composite = make<Composite>();
    auto* recorder = make<Recorder>();
    host->addLink(composite, 0, 0);
    // Source port 3 plays no part while port 0 passes through, but the first delegate's link has
    // to carry it.
    composite->addLink(recorder, 0, 3);
    host->open(1);
    CAudioProcessPort* port = recorder->findPort(0);
    ASSERT_EQ(port->streams.count(), 1);
    EXPECT_EQ(port->streams[0]->tag, 0); // a pass-through carries the passing port's channels
    EXPECT_EQ(composite->findPort(0)->passThroughCount, 1);

    Signal ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = double(i);
    std::vector<int32_t> pushed;
    for (KOLMAHandle h : host->push({ramp}, 0, 64)) pushed.push_back(kolmaSlotOf(h));
    composite->process();
    recorder->process();
    EXPECT_EQ(recorder->channels[0], ramp);
    // Equal slot numbers, not just equal samples, show that the blocks were handed on without a
    // copy.
    EXPECT_EQ(recorder->slots, pushed);
    EXPECT_EQ(context->slotsInUse(), 0);

    auto* first = make<HostInput>();
    auto* second = make<HostInput>();
    composite->addOutputDelegate(first);
    EXPECT_FALSE(port->streams[0]->live);
    EXPECT_EQ(composite->findPort(0)->passThroughCount, 0);
    ASSERT_EQ(first->links.count(), 1);
    EXPECT_EQ(first->links[0].sourcePort, 3);
    composite->addOutputDelegate(second);
    EXPECT_EQ(second->links.count(), 1);
    EXPECT_EQ(port->streams.count(), 3); // the ended pass-through stream and one per delegate

    // Removing second leaves first in charge of the link; the pass-through returns only once the
    // last delegate is gone.
    composite->removeOutputDelegate(second);
    composite->removeOutputDelegate(first);
    EXPECT_EQ(first->links.count(), 0);
    EXPECT_EQ(second->links.count(), 0);
    EXPECT_EQ(composite->findPort(0)->passThroughCount, 1);
    int live = 0;
    for (const CAudioStream* stream : port->streams) live += stream->live;
    EXPECT_EQ(live, 1);

    composite->disconnect();
    EXPECT_EQ(composite->links.count(), 0);
    EXPECT_EQ(composite->findPort(0)->passThroughCount, 0);
    for (const CAudioStream* stream : port->streams) EXPECT_FALSE(stream->live);
}

TEST_F(ProcessWiringTest, DisconnectEndsEveryStreamAProcessFeeds) {
    auto* host = make<HostInput>();
    auto* a = make<Recorder>();
    auto* b = make<Recorder>();
    host->addLink(a, 0, 0);
    host->addLink(b, 2, 1);
    // Pass-throughs are counted on the input port they read and not in links, so disconnect is
    // checked for both.
    host->addPassThrough(0, a, 5);
    host->disconnect();
    EXPECT_EQ(host->links.count(), 0);
    EXPECT_EQ(host->findPort(0)->passThroughCount, 0);
    for (const CAudioProcessBase* target :
         {static_cast<CAudioProcessBase*>(a), static_cast<CAudioProcessBase*>(b)})
        for (const CAudioProcessPort* port : target->inputPorts)
            for (const CAudioStream* stream : port->streams) EXPECT_FALSE(stream->live);
}

} // namespace
} // namespace tml::processtest
