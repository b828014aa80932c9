#pragma once
// The part of a stream written in one output format: a sample rate and one block queue per channel
// address. Its queues fill and drain together.
#include "Audio/Process/CAudioBlockQueue.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CAudioStreamSegment {
public:
    TML_POOL_OBJECT

    static constexpr int kMaxQueues = 32;
    static constexpr int kMaxAddresses = 32;

    // A segment at a sample rate with one empty queue, no channel declared yet.
    CAudioStreamSegment(double sampleRate, CKOLMAContext* context);
    // Releases the slot of every block still queued and frees the queues.
    ~CAudioStreamSegment();
    CAudioStreamSegment(const CAudioStreamSegment&) = delete;
    CAudioStreamSegment& operator=(const CAudioStreamSegment&) = delete;

    // Declares one more channel: the first uses the first queue, each further one a new queue
    // chained behind the last; its records are stamped with the channel and the queue is registered
    // under its address (the consumer's steady plan is dropped). Null, with nothing declared, beyond
    // the segment's 32 queues or addresses.
    CAudioBlockQueue* addChannel(int32_t address, int32_t group, int32_t latency);
    // The queue of a block address, or null.
    CAudioBlockQueue* queueOf(int32_t address) const {
        return address >= 0 && address < addressCount ? queueByAddress[address] : nullptr;
    }
    // Every declared queue holds at least one block (false without queues).
    bool isFilled() const;
    // Releases the blocks of every queue.
    void releaseBlocks();

    double sampleRate;
    CAudioBlockQueue* queues[kMaxQueues] = {};
    int32_t queueCount = 0;
    CKOLMAContext* context;
    int32_t addressCount = 0;
    CAudioBlockQueue* queueByAddress[kMaxAddresses] = {};
    // The plan state of the process that reads the segment, or null (see CAudioProcessBase).
    uint8_t* consumerPlan = nullptr;
};

} // namespace tml
