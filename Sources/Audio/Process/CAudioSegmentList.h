#pragma once
// The segments of one stream, oldest first: the consumer reads the first, the producer writes the
// last. Links and pass-throughs refer to a stream through its segment list.
#include "Audio/Process/CAudioStreamSegment.h"
#include "Core/COwnedArray.h"

namespace tml {

class CAudioStream;

class CAudioSegmentList {
public:
    TML_POOL_OBJECT

    explicit CAudioSegmentList(CAudioStream* stream) : stream(stream) {}
    CAudioSegmentList(const CAudioSegmentList&) = delete;
    CAudioSegmentList& operator=(const CAudioSegmentList&) = delete;

    // Starts the segment the producer writes from now on: drops, newest first, every segment that
    // has no queue or an empty one, until a filled segment is met; appends a new segment at the
    // rate with one empty queue. When nothing remained before it, the reader moves onto the new
    // segment and is marked as entering it. The consumer's steady plan is dropped.
    CAudioStreamSegment* beginSegment(double sampleRate);

    CKOLMAContext* context = nullptr;
    COwnedArray<CAudioStreamSegment> segments;
    // The stream the list belongs to.
    CAudioStream* const stream;
    // The plan state of the stream's consumer, or null: every segment of the list drops the plan
    // when it changes.
    uint8_t* consumerPlan = nullptr;
};

} // namespace tml
