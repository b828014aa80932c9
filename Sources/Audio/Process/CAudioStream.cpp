/*
 * Sets up a stream with its first segment, frees what it holds, and totals queued samples across
 * its segments.
 */
#include "Audio/Process/CAudioStream.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioLatencyAlignment.h"

namespace tml {

CAudioStream::CAudioStream(CKOLMAContext* context, int32_t tag, double timeOffset, int32_t* portChangeCount)
    : timeOffset(timeOffset), tag(tag), segmentList(this), portChangeCount(portChangeCount) {
    segmentList.context = context;
    // The segment list owns this object; lastSegment only points at it.
    lastSegment = new CAudioStreamSegment(44100.0, context);
    segmentList.segments.add(lastSegment);
}

CAudioStream::~CAudioStream() {
    for (int i = kMaxChannels - 1; i >= 0; --i) {
        delete alignments[i];
        alignments[i] = nullptr;
    }
    segmentList.segments.clear();
    deleteShiftBlocks();
}

void CAudioStream::deleteShiftBlocks() {
    if (!shiftBlocks) return;
    for (int i = 0; i < kMaxChannels; ++i) segmentList.context->releaseSlot(shiftBlocks[i]);
    CPoolAllocator::free(shiftBlocks);
    // Null makes a later call, such as the destructor's, return at once.
    shiftBlocks = nullptr;
}

int64_t CAudioStream::queuedSamples(int32_t address) const {
    int64_t total = 0;
    // Segments with 512 and 256 samples under the address give 768; one without that queue adds
    // nothing.
    for (const CAudioStreamSegment* segment : segmentList.segments)
        if (const CAudioBlockQueue* queue = segment->queueOf(address)) total += queue->queuedSamples();
    return total;
}

} // namespace tml
