#pragma once
// The blocks of one channel address in a stream segment: a ring of block records, head the oldest
// queued block, tail the record the producer fills next (head == tail: empty).
//
// The ring starts with 16 records inside the queue. It never wraps over queued blocks: appending to
// a full ring, or putting a block before the head of a full ring, first splices 16 more records
// (one pool block) in behind the tail. Records never move, so pointers to them stay valid while the
// queue lives.
#include "Audio/Process/CAudioBlock.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CAudioProcessBase;
class CKOLMAContext;

class CAudioBlockQueue {
public:
    TML_POOL_OBJECT

    static constexpr int kRingRecords = 16;

    CAudioBlockQueue();
    ~CAudioBlockQueue();
    CAudioBlockQueue(const CAudioBlockQueue&) = delete;
    CAudioBlockQueue& operator=(const CAudioBlockQueue&) = delete;

    // Stamps every record (the grown ones included) with the channel.
    void setChannel(int32_t address, int32_t group, int32_t latency);

    bool isEmpty() const { return head == tail; }
    bool isFull() const { return tail->next == head; }
    // Appends a block (the queue takes over the caller's reference); true when the ring had to grow.
    bool append(KOLMAHandle handle, int32_t samples) {
        const bool full = isFull();
        if (full) grow();
        tail->handle = handle;
        tail->samples = samples;
        tail = tail->next;
        return full;
    }
    // Puts an empty queue back on its first record.
    void rewind() { head = tail = records; }
    // Queues a block before everything else (the new head); true when the ring had to grow.
    bool prepend(KOLMAHandle handle, int32_t samples);
    // Releases the slot of every queued block, sets their samples to 0 and empties the queue.
    void releaseAll(CKOLMAContext* context);
    // Samples of every queued block.
    int64_t queuedSamples() const;
    // Records in the ring.
    int32_t capacity() const { return m_capacity; }

    CAudioBlock* head;
    CAudioBlock* tail;
    // The consuming process that last handed this queue's blocks on without its workers, the
    // queue's record in its steady plan and the plan's planEpoch: while that process stays so and
    // keeps that plan, producers queue past it (see CAudioProcessBase::queueBlock).
    CAudioProcessBase* passer = nullptr;
    int32_t passIndex = 0;
    uint32_t passPlan = 0;
    CAudioBlock records[kRingRecords];
    // The following queue of the same segment; null at the end.
    CAudioBlockQueue* next = nullptr;

private:
    struct Extension {
        TML_POOL_OBJECT
        Extension* next = nullptr;
        CAudioBlock records[kRingRecords];
    };

    // Splices kRingRecords new records in behind the tail.
    void grow();

    Extension* m_extensions = nullptr;
    int32_t m_capacity = kRingRecords;
};

} // namespace tml
