/*
 * Lends out records from a plain free list and gets them back through an atomic list that is
 * merged in when needed. Both reserve and an empty-handed take do the merging. The reference count
 * decides when the store and its free records are deleted.
 */
#include "Audio/CAudioVizRecycler.h"

#include "Audio/CAudioVizData.h"

namespace tml {

CAudioVizRecycler::~CAudioVizRecycler() {
    collectReturned();
    while (CAudioVizData* record = m_free) {
        m_free = record->m_nextFree;
        delete record;
    }
}

void CAudioVizRecycler::dropReference() {
    // Deletes the store on the last drop, so callers must not touch a member afterwards.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CAudioVizRecycler::collectReturned() {
    // Acquire pairs with the release in giveBack, so the cleared fields and links are visible
    // here.
    CAudioVizData* returned = m_returned.exchange(nullptr, std::memory_order_acquire);
    while (returned) {
        CAudioVizData* next = returned->m_nextFree;
        returned->m_nextFree = m_free;
        m_free = returned;
        returned = next;
    }
}

void CAudioVizRecycler::reserve(int32_t count, int32_t valueCount) {
    collectReturned();
    for (CAudioVizData* record = m_free; record; record = record->m_nextFree)
        record->reserveValues(valueCount);
    // Records that are out count too: with three made, two of them out, and count 5, two more are
    // made.
    for (int32_t made = recordCount(); made < count; ++made) {
        CAudioVizData* record = CAudioVizData::create(m_type);
        record->reserveValues(valueCount);
        record->m_nextFree = m_free;
        m_free = record;
        m_recordCount.fetch_add(1, std::memory_order_relaxed);
    }
}

CAudioVizData* CAudioVizRecycler::take(int32_t valueCount) {
    if (!m_free) collectReturned();
    CAudioVizData* record = m_free;
    if (!record) return nullptr;
    m_free = record->m_nextFree;
    record->m_nextFree = nullptr;
    record->reserveValues(valueCount);
    record->m_recycler = this;
    m_references.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void CAudioVizRecycler::giveBack(CAudioVizData* record) {
    record->m_recycler = nullptr;
    // Back to a blank record that keeps what it owns: the next owner sets what it needs.
    record->clearFields();
    CAudioVizData* head = m_returned.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads head, so the link is set anew on each try.
        record->m_nextFree = head;
    } while (!m_returned.compare_exchange_weak(head, record, std::memory_order_release,
                                               std::memory_order_relaxed));
    dropReference();
}

} // namespace tml
