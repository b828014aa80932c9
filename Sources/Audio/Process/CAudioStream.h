#pragma once
// One input stream of a process: the blocks that one link (or pass-through) brings to a port, in
// segments of one format each. The reader stands on the first segment; its queues' heads are the
// stream's current blocks.
//
// Available samples: s = samples of the first queue's head; available = (s - startMark) ^ startMask.
// Normally (0, 0) that is s; right after the reader entered a segment (1, -1) it is -s, so a
// negative count tells the block start that a new format begins (0 while that segment is empty).
#include "Audio/Process/CAudioSegmentList.h"

#include <cstdint>

namespace tml {

struct CAudioLatencyAlignment;

class CAudioStream {
public:
    TML_POOL_OBJECT

    static constexpr int kMaxChannels = 32;

    // A live stream with one empty segment at 44100 Hz in a context, its reader entering it.
    CAudioStream(CKOLMAContext* context, int32_t tag, double timeOffset, int32_t* portChangeCount);
    // Deletes its alignment records, then its segments (releasing the queued blocks), then its
    // lead-in array (releasing the references it holds).
    ~CAudioStream();
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    CAudioStreamSegment* firstSegment() const { return segmentList.segments[0]; }
    CAudioBlockQueue* firstQueue() const { return firstSegment()->queues[0]; }
    // Refreshes currentBlocks from the heads of the first segment's queues and returns the
    // available count (negative on entering a segment).
    int32_t refresh() {
        const CAudioStreamSegment* segment = firstSegment();
        // The queues' chain in array order: the heads load side by side instead of one queue after
        // the other (a segment without channels still has its first queue).
        const int n = segment->queueCount > 1 ? segment->queueCount : 1;
        for (int i = 0; i < n && i < kMaxChannels; ++i) currentBlocks[i] = segment->queues[i]->head;
        const CAudioBlockQueue* first = segment->queues[0];
        const int32_t s = first->isEmpty() ? 0 : first->head->samples;
        available = (s - startMark) ^ startMask;
        return available;
    }
    // Marks the reader as entering its first segment.
    void enterSegment() {
        startMark = 1;
        startMask = -1;
    }
    // Points the segment list and its segments at the consumer's plan state, which every change of
    // the stream's segments then clears.
    void attachConsumerPlan(uint8_t* plan) {
        segmentList.consumerPlan = plan;
        for (CAudioStreamSegment* segment : segmentList.segments) segment->consumerPlan = plan;
    }
    // Drops the lead-in array and the references it holds.
    void deleteShiftBlocks();
    // Samples queued under an address, over every segment.
    int64_t queuedSamples(int32_t address) const;

    // The link that feeds it exists.
    bool live = true;
    // Seconds: producer's time minus consumer's time when the link was made; used by the time shift.
    double timeOffset;
    // Per block address, the lead-in block the time shift put before the stream (one reference held
    // here); -1 where none. Null when the stream has none.
    KOLMAHandle* shiftBlocks = nullptr;
    // The link's source port: only blocks whose address carries it belong to the stream.
    int32_t tag;
    CAudioSegmentList segmentList;
    // The segment the producer writes.
    CAudioStreamSegment* lastSegment = nullptr;
    int32_t startMark = 1;
    int32_t startMask = -1;
    // The head block of each of the first segment's queues, in queue order.
    CAudioBlock* currentBlocks[kMaxChannels] = {};
    int32_t available = 0;
    int32_t channelCount = 0;
    double sampleRate = 44100.0;
    // The latency in samples that a producer outside the graph (addExternalInput) declares on the
    // channels it adds to its segments.
    int32_t producerLatency = 0;
    // The consuming port's count of format changes.
    int32_t* portChangeCount;
    // Per channel number, the latency alignment record or null.
    CAudioLatencyAlignment* alignments[kMaxChannels] = {};
};

} // namespace tml
