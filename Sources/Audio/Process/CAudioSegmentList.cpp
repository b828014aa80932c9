/*
 * Switches a stream to a new segment while filled older ones stay queued ahead of it.
 */
#include "Audio/Process/CAudioSegmentList.h"

#include "Audio/Process/CAudioStream.h"

namespace tml {

CAudioStreamSegment* CAudioSegmentList::beginSegment(double sampleRate) {
    while (!segments.isEmpty() && !segments[segments.count() - 1]->isFilled())
        segments.setCount(segments.count() - 1);
    // Must be read before the append below, after which the list is never empty.
    const bool readerMoves = segments.isEmpty();
    if (consumerPlan) *consumerPlan = 0;
    auto* segment = new CAudioStreamSegment(sampleRate, context);
    segment->consumerPlan = consumerPlan;
    segments.add(segment);
    stream->lastSegment = segment;
    if (readerMoves) stream->enterSegment();
    return segment;
}

} // namespace tml
