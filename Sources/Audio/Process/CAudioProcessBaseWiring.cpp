// Wiring of CAudioProcessBase: links, pass-throughs, output delegates and the output side.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessBase.h"

#include <cmath>

namespace tml {

CAudioProcessPort* CAudioProcessBase::findPort(int32_t id) const {
    for (CAudioProcessPort* port : inputPorts)
        if (port->id == id) return port;
    return nullptr;
}

// Returns the existing port or creates it, so callers can name a port before anything is connected
// to it. The prepared lists are rebuilt only when a port was added.
CAudioProcessPort* CAudioProcessBase::makePort(int32_t id) {
    if (CAudioProcessPort* port = findPort(id)) return port;
    auto* port = new CAudioProcessPort(id);
    inputPorts.add(port);
    singleSourceInputs = false;
    rebuildPreparedLists();
    return port;
}

// Opens a stream on the target's port and returns its segment list. That pointer is also the key
// by which endStream finds the stream again, so links and pass-throughs must keep it.
CAudioSegmentList* CAudioProcessBase::newStream(CAudioProcessBase* producer, CAudioProcessBase* target,
                                                int32_t targetPort, int32_t tag) {
    // Positive when the producer starts later: 2.0 against 1.5 gives 0.5 s, which timeShift later
    // turns into lead-in samples. Offsets below the tolerance are stored but not counted as a
    // request.
    const double offset = producer->time - target->time;
    if (std::fabs(offset) >= kTimeTolerance) ++target->timeShiftRequests;
    CAudioProcessPort* port = target->makePort(targetPort);
    port->inUse = true;
    auto* stream = new CAudioStream(target->context, tag, offset, &port->changeCount);
    stream->attachConsumerPlan(&target->planState);
    port->streams.add(stream);
    target->singleSourceInputs = false;
    target->rebuildPreparedLists();
    return &stream->segmentList;
}

// Counterpart of newStream for input without a producing process: the caller supplies start time
// and latency, gets the stream itself, and no segment is begun here.
CAudioStream* CAudioProcessBase::addExternalInput(int32_t portId, int32_t latency, double startTime) {
    const double offset = startTime - time;
    if (std::fabs(offset) >= kTimeTolerance) ++timeShiftRequests;
    CAudioProcessPort* port = makePort(portId);
    port->inUse = true;
    auto* stream = new CAudioStream(context, 0, offset, &port->changeCount);
    stream->attachConsumerPlan(&planState);
    stream->producerLatency = latency;
    port->streams.add(stream);
    singleSourceInputs = false;
    rebuildPreparedLists();
    return stream;
}

// Only marks the stream as no longer live; it stays in the port's list here. The target's plan is
// reset even if no stream matched.
void CAudioProcessBase::endStream(CAudioProcessBase* target, int32_t targetPort,
                                  const CAudioSegmentList* segments) {
    if (CAudioStream* stream = target->makePort(targetPort)->findStream(segments)) stream->live = false;
    target->planState = kPlanNone;
}

void CAudioProcessBase::declarePortChannels(const CAudioProcessPort* port, CAudioStreamSegment* segment) {
    for (int k = 0; k < port->channelCount; ++k) {
        const CAudioPortChannel& entry = port->channels[k];
        segment->addChannel(entry.channel(), entry.block.group, entry.block.latency);
    }
}

// Routes the new link in one of three ways: a stream of this process's own output, a pass-through
// of port 0, or a link on every delegate. A null target or a full link table is ignored.
void CAudioProcessBase::addLink(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort) {
    if (!target || links.count() >= kMaxLinks) return;
    const int index = links.add(CAudioProcessLink{target, targetPort, sourcePort, nullptr});
    ++outputEpoch;
    outputSegmentCount = links.count();
    // One block reference serves the first link, so three links need two extra.
    extraOutputRefs = links.count() - 1;
    if (ownsOutput) {
        CAudioSegmentList* segments = newStream(this, target, targetPort, sourcePort);
        links[index].segments = segments;
        // A link added after startOutputs gets the current rate and the channels declared so far,
        // so its segment matches those of the earlier links.
        CAudioStreamSegment* segment = segments->beginSegment(outputSampleRate);
        outputSegments[index] = segment;
        for (int c = 0; c < outputChannelCount; ++c)
            segment->addChannel(outputChannels[c].address, outputChannels[c].group,
                                outputChannels[c].latency);
    } else if (outputDelegates.isEmpty()) {
        addPassThrough(0, target, targetPort);
    } else {
        for (CAudioProcessBase* delegate : outputDelegates) delegate->addLink(target, targetPort, sourcePort);
    }
}

// Undoes addLink by the same three-way choice, so ownsOutput and the delegate list must still be
// as they were when the link was routed.
void CAudioProcessBase::linkRemoved(int index) {
    // Copied, because the entry is removed from the list further down.
    const CAudioProcessLink link = links[index];
    if (ownsOutput) {
        endStream(link.target, link.targetPort, link.segments);
    } else if (outputDelegates.isEmpty()) {
        removePassThrough(0, link.target, link.targetPort);
    } else {
        for (CAudioProcessBase* delegate : outputDelegates)
            delegate->removeLink(link.target, link.targetPort, link.sourcePort);
    }
    links.removeAt(index);
    ++outputEpoch;
    // outputSegments runs parallel to links, so it closes the same gap: removing index 1 of three
    // moves segment 2 to place 1.
    for (int i = index; i < kMaxLinks - 1; ++i) outputSegments[i] = outputSegments[i + 1];
    outputSegments[kMaxLinks - 1] = nullptr;
    outputSegmentCount = links.count();
    // With no links left the count stays at 0 instead of dropping to -1.
    extraOutputRefs = links.count() > 0 ? links.count() - 1 : 0;
}

// Removes the first exact match only and returns at once, since linkRemoved has changed the list
// being walked.
void CAudioProcessBase::removeLink(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort) {
    for (int i = 0; i < links.count(); ++i) {
        const CAudioProcessLink& link = links[i];
        if (link.target == target && link.targetPort == targetPort && link.sourcePort == sourcePort) {
            linkRemoved(i);
            return;
        }
    }
}

void CAudioProcessBase::disconnect() {
    while (!links.isEmpty()) linkRemoved(0);
    // Cleared only after the links are gone, because linkRemoved needs the delegates to pass the
    // removal on.
    outputDelegates.clear();
    // Ends the pass-throughs that no link removal took away, such as those added directly or on
    // ports other than 0.
    for (CAudioProcessPort* port : inputPorts) {
        for (int i = 0; i < port->passThroughCount; ++i) {
            const CAudioPassThrough& passThrough = port->passThroughs[i];
            endStream(passThrough.target, passThrough.targetPort, passThrough.segments);
        }
        passThroughTotal -= port->passThroughCount;
        port->passThroughCount = 0;
    }
    rebuildPreparedLists();
}

// Each link may become a pass-through of port 0, and addPassThrough silently ignores anything
// beyond its limit.
static_assert(CAudioProcessPort::kMaxPassThroughs >= CAudioProcessBase::kMaxLinks,
              "a port passes through to every process its process links to");

void CAudioProcessBase::addPassThrough(int32_t portId, CAudioProcessBase* target, int32_t targetPort) {
    if (!target) return;
    CAudioProcessPort* port = makePort(portId);
    if (port->passThroughCount >= CAudioProcessPort::kMaxPassThroughs) return;
    CAudioPassThrough& passThrough = port->passThroughs[port->passThroughCount++];
    ++passThroughTotal;
    // The segment starts as null and stays so while a format change is pending.
    passThrough = CAudioPassThrough{target, targetPort, nullptr, nullptr};
    port->inUse = true;
    passThrough.segments = newStream(this, target, targetPort, 0);
    // With a reconfiguration pending, the segment comes with the port's new format.
    if (pendingFormatChanges == 0) {
        passThrough.segment = passThrough.segments->beginSegment(sampleRate);
        declarePortChannels(port, passThrough.segment);
    }
    rebuildPreparedLists();
}

// Looks the port up with findPort, so a removal never creates one.
void CAudioProcessBase::removePassThrough(int32_t portId, CAudioProcessBase* target, int32_t targetPort) {
    CAudioProcessPort* port = findPort(portId);
    if (!port) return;
    for (int i = 0; i < port->passThroughCount; ++i) {
        const CAudioPassThrough& passThrough = port->passThroughs[i];
        if (passThrough.target != target || passThrough.targetPort != targetPort) continue;
        // Runs before the entries move up, as passThrough refers to the place that is about to be
        // overwritten.
        endStream(target, targetPort, passThrough.segments);
        for (int j = i; j + 1 < port->passThroughCount; ++j)
            port->passThroughs[j] = port->passThroughs[j + 1];
        port->passThroughs[--port->passThroughCount] = CAudioPassThrough{};
        --passThroughTotal;
        rebuildPreparedLists();
        return;
    }
}

// The first delegate takes over from the direct pass-throughs of port 0; later ones are added
// beside it. Links already present are handed to each new delegate, and addLink forwards the ones
// that follow.
void CAudioProcessBase::addOutputDelegate(CAudioProcessBase* delegate) {
    if (!delegate) return;
    outputDelegates.add(delegate);
    const bool first = outputDelegates.count() == 1;
    for (int i = 0; i < links.count(); ++i) {
        const CAudioProcessLink link = links[i];
        if (first) removePassThrough(0, link.target, link.targetPort);
        delegate->addLink(link.target, link.targetPort, link.sourcePort);
    }
}

void CAudioProcessBase::removeOutputDelegate(CAudioProcessBase* delegate) {
    const int index = outputDelegates.indexOf(delegate);
    if (index < 0) return;
    for (int i = 0; i < links.count(); ++i) {
        const CAudioProcessLink link = links[i];
        delegate->removeLink(link.target, link.targetPort, link.sourcePort);
    }
    outputDelegates.removeAt(index);
    // When the last delegate leaves, the links fall back to passing port 0 through, as addLink
    // would have set them up without delegates.
    if (outputDelegates.isEmpty())
        for (int i = 0; i < links.count(); ++i) addPassThrough(0, links[i].target, links[i].targetPort);
}

// ---- Output side -----------------------------------------------------------------------------------

void CAudioProcessBase::startOutputs(double rate) {
    // Rate and channel list are kept beyond this call for links added later. The channel list
    // starts empty, so addOutputChannel has to follow before blocks can be appended for an
    // address.
    outputSampleRate = rate;
    outputChannelCount = 0;
    ++outputEpoch;
    for (int i = 0; i < links.count(); ++i)
        if (links[i].segments) outputSegments[i] = links[i].segments->beginSegment(rate);
}

// Records the channel for later links and declares it in every open segment. Channels beyond the
// limit are ignored in both places.
void CAudioProcessBase::addOutputChannel(int32_t address, int32_t group, int32_t latency) {
    if (outputChannelCount >= kMaxOutputChannels) return;
    outputChannels[outputChannelCount++] = CAudioOutputChannel{address, group, latency};
    ++outputEpoch;
    for (int i = 0; i < links.count(); ++i)
        if (outputSegments[i]) outputSegments[i]->addChannel(address, group, latency);
}

// Takes over the caller's single reference to the handle. The first queue uses it, each further
// queue gets one of its own, and with no queue for the address it is released: three queues mean
// two retains.
void CAudioProcessBase::appendOutputBlock(int32_t address, KOLMAHandle handle, int32_t samples) {
    int streams = 0;
    for (int i = 0; i < outputSegmentCount; ++i) {
        CAudioBlockQueue* queue = outputSegments[i] ? outputSegments[i]->queueOf(address) : nullptr;
        if (!queue) continue;
        if (streams++ > 0) context->retainSlot(handle);
        queueBlock(queue, handle, samples);
    }
    if (streams == 0) context->releaseSlot(handle);
}

} // namespace tml
