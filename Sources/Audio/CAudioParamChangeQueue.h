#pragma once
// A FIFO of timed changes with its own pool of list nodes. It serves as the collector's pending
// queue, as registry and undo batches, as a parameter's list for the block being processed and as
// a bound module's queue. Each entry holds one reference on its record.
//
// Nodes come from blocks that double in size (block k holds 2^k nodes, at most 24 blocks) and are
// reused, never freed, until the queue is destroyed: once its pool is large enough a queue takes
// and returns nodes without allocating. An empty free list makes the pool grow to 2 x size + 1
// nodes. At 2^24 - 1 entries the queue is full and adding fails.
//
// No lock: the owner guards the queue.
#include "Audio/CAudioParamTimedChange.h"

#include <cstdint>

namespace tml {

class CAudioParamChangeQueue {
public:
    TML_POOL_OBJECT

    static constexpr int kMaxBlocks = 24;
    // Times closer than this belong to the same moment when changes are merged.
    static constexpr double kTimeTolerance = 2.220446049250313e-16;

    struct Node {
        CAudioParamTimedChange* record;
        Node* next;
    };

    CAudioParamChangeQueue() = default;
    CAudioParamChangeQueue(const CAudioParamChangeQueue&) = delete;
    CAudioParamChangeQueue& operator=(const CAudioParamChangeQueue&) = delete;
    ~CAudioParamChangeQueue();

    // Creates a record (reference count 1) from a copy of the change and appends it. Null, with
    // nothing kept, when the queue is full.
    CAudioParamTimedChange* addChange(CAudioParam* param, const CAudioParamChange& change, double time);
    // Appends an existing record and takes one more reference on it; false when the queue is full.
    bool append(CAudioParamTimedChange* record);
    // Merges the change into the newest pending record of the same parameter and group whose time
    // equals time, unless a redefinition (group 9999) of that parameter was queued at or after that
    // record's time; false when no record takes it. A redefinition is never merged.
    bool mergeChange(CAudioParam* param, const CAudioParamChange& change, double time);
    // Drops the queue's reference on every record, in order, and returns every node to the free
    // list; the blocks stay.
    void clear();
    // Unlinks node, whose predecessor is previous (null for the head), returns it to the free list,
    // drops its reference on the record and returns the node that followed it. For consumers that
    // take entries out while they walk the queue.
    Node* remove(Node* previous, Node* node);
    // Walks the queue in order and takes out every entry whose record's time lies before dueTime,
    // after handing the record to take; later entries stay.
    template <class Take> void takeDue(double dueTime, Take&& take) {
        Node* previous = nullptr;
        for (Node* node = m_head; node;) {
            CAudioParamTimedChange* record = node->record;
            if (record->time >= dueTime) {
                previous = node;
                node = node->next;
                continue;
            }
            take(record);
            node = remove(previous, node);
        }
    }

    Node* head() const { return m_head; }
    Node* tail() const { return m_head ? m_tail : nullptr; }
    bool isEmpty() const { return m_head == nullptr; }
    int32_t nodeCount() const { return m_nodeCount; }
    int32_t blockCount() const { return m_blockCount; }

private:
    // Takes a free node (growing the pool when none is free) and links it as the tail.
    bool link(CAudioParamTimedChange* record);
    // Grows the pool to twice its node count plus one; false when it has all its blocks.
    bool grow();

    int32_t m_nodeCount = 0;
    int32_t m_blockCount = 0;
    Node* m_blocks[kMaxBlocks] = {};
    Node* m_free = nullptr;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};

} // namespace tml
