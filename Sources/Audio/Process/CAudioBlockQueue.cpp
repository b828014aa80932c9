/*
 * Keeps queued blocks in a singly linked ring that grows by splicing, so records never move.
 * Blocks lie from head up to but not including tail; one record therefore stays free, and 16
 * records hold at most 15 blocks.
 */
#include "Audio/Process/CAudioBlockQueue.h"

#include "Audio/KOLMA/CKOLMAContext.h"

namespace tml {

CAudioBlockQueue::CAudioBlockQueue() : head(records), tail(records) {
    for (int i = 0; i < kRingRecords; ++i) records[i].next = &records[(i + 1) % kRingRecords];
}

CAudioBlockQueue::~CAudioBlockQueue() {
    while (m_extensions) {
        Extension* extension = m_extensions;
        m_extensions = extension->next;
        delete extension;
    }
}

void CAudioBlockQueue::setChannel(int32_t address, int32_t group, int32_t latency) {
    CAudioBlock* record = head;
    for (int i = 0; i < m_capacity; ++i, record = record->next) {
        record->address = address;
        record->group = group;
        record->latency = latency;
    }
}

void CAudioBlockQueue::grow() {
    auto* extension = new Extension();
    extension->next = m_extensions;
    m_extensions = extension;
    for (int i = 0; i < kRingRecords; ++i) {
        CAudioBlock& record = extension->records[i];
        record.address = records[0].address;
        record.group = records[0].group;
        record.latency = records[0].latency;
        // The last new record takes over tail's old successor, so this must be read before
        // tail->next is redirected below.
        record.next = i + 1 < kRingRecords ? &extension->records[i + 1] : tail->next;
    }
    tail->next = &extension->records[0];
    m_capacity += kRingRecords;
}

bool CAudioBlockQueue::prepend(KOLMAHandle handle, int32_t samples) {
    const bool full = isFull();
    if (full) grow();
    // With no back links, the record before head is found by walking the ring. Growing first
    // matters: in a full ring that record is tail, and moving head onto it would make the queue
    // look empty.
    CAudioBlock* before = head;
    while (before->next != head) before = before->next;
    before->handle = handle;
    before->samples = samples;
    head = before;
    return full;
}

void CAudioBlockQueue::releaseAll(CKOLMAContext* context) {
    // Ends with head at tail, wherever that is, not at the first record; a null context empties
    // the queue without releasing slots.
    for (; head != tail; head = head->next) {
        if (context) context->releaseSlot(head->handle);
        head->handle = kKOLMANoHandle;
        head->samples = 0;
    }
}

int64_t CAudioBlockQueue::queuedSamples() const {
    int64_t total = 0;
    for (const CAudioBlock* record = head; record != tail; record = record->next) total += record->samples;
    return total;
}

} // namespace tml
