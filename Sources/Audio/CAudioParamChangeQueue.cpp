/*
 * Moves nodes between two chains: the entries from m_head to m_tail, and the free list at m_free.
 * link takes a free node to the tail, growing the pool when there is none; remove and clear send
 * nodes back and release their records. A caller that wants a record to outlive its entry
 * therefore needs its own reference.
 */
#include "Audio/CAudioParamChangeQueue.h"

#include <bit>
#include <cmath>

namespace tml {

CAudioParamChangeQueue::~CAudioParamChangeQueue() {
    clear();
    for (int k = 0; k < m_blockCount; ++k) CPoolAllocator::free(m_blocks[k]);
}

bool CAudioParamChangeQueue::grow() {
    const int32_t old = m_nodeCount;
    // A pool of 2^k - 1 nodes asks for k + 1 blocks: with 3 nodes, bit_width(4) is 3, so a block
    // of 4 joins and the pool holds 7.
    const int wanted = int(std::bit_width(uint32_t(old) + 1));
    if (wanted > kMaxBlocks) return false;
    while (m_blockCount < wanted) {
        const size_t nodes = size_t(1) << m_blockCount;
        m_blocks[m_blockCount] = static_cast<Node*>(CPoolAllocator::allocate(nodes * sizeof(Node)));
        ++m_blockCount;
    }
    m_nodeCount = int32_t((uint32_t(1) << m_blockCount) - 1);
    // Node j (from 1) lies in block floor(log2 j) at place j - 2^block. The new nodes go onto the
    // free list in increasing order, so the highest is taken first.
    for (int32_t j = old + 1; j <= m_nodeCount; ++j) {
        // Node 5 has bit width 3, so it lies in block 2 at place 5 - 4 = 1.
        const int block = int(std::bit_width(uint32_t(j))) - 1;
        Node* node = &m_blocks[block][j - (int32_t(1) << block)];
        node->record = nullptr;
        node->next = m_free;
        m_free = node;
    }
    return true;
}

bool CAudioParamChangeQueue::link(CAudioParamTimedChange* record) {
    if (!m_free && !grow()) return false;
    Node* node = m_free;
    m_free = node->next;
    node->record = record;
    node->next = nullptr;
    if (m_head)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    return true;
}

CAudioParamTimedChange* CAudioParamChangeQueue::addChange(CAudioParam* param, const CAudioParamChange& change,
                                                          double time) {
    CAudioParamTimedChange* record = CAudioParamTimedChange::create(param, change, time);
    if (link(record)) return record;
    record->release();
    return nullptr;
}

bool CAudioParamChangeQueue::append(CAudioParamTimedChange* record) {
    if (!link(record)) return false;
    // Taken only after the link succeeded, so a refused record keeps the count it came with.
    record->addReference();
    return true;
}

bool CAudioParamChangeQueue::mergeChange(CAudioParam* param, const CAudioParamChange& change, double time) {
    if (change.group == CAudioParamChange::kRedefine) return false;
    CAudioParamTimedChange* candidate = nullptr;
    for (Node* node = m_head; node; node = node->next) {
        CAudioParamTimedChange* record = node->record;
        if (record->param != param) continue;
        if (record->change().group == CAudioParamChange::kRedefine) {
            // A redefinition queued at or after the candidate's time stands between them.
            if (candidate && candidate->time <= record->time) candidate = nullptr;
        } else if (record->change().group == change.group &&
                   std::fabs(record->time - time) <= kTimeTolerance) {
            // The walk goes on, so a later match replaces this one and the newest entry wins.
            candidate = record;
        }
    }
    return candidate && candidate->merge(change);
}

void CAudioParamChangeQueue::clear() {
    // While the queue is empty m_tail is null, and the splice below would write through it.
    if (!m_head) return;
    for (Node* node = m_head; node; node = node->next) {
        node->record->release();
        node->record = nullptr;
    }
    // The whole chain goes in front of the free list.
    m_tail->next = m_free;
    m_free = m_head;
    m_head = nullptr;
    m_tail = nullptr;
}

CAudioParamChangeQueue::Node* CAudioParamChangeQueue::remove(Node* previous, Node* node) {
    // Read before the node joins the free list, which overwrites its next pointer.
    Node* next = node->next;
    if (previous)
        previous->next = next;
    else
        m_head = next;
    // For a sole entry previous is null, so head and tail both end up null.
    if (m_tail == node) m_tail = previous;
    CAudioParamTimedChange* record = node->record;
    node->record = nullptr;
    node->next = m_free;
    m_free = node;
    record->release();
    return next;
}

} // namespace tml
