/*
 * Lends out spectrum records from a plain free list, and makes a new one when neither that list
 * nor the returned ones hold any. Returned records are blanked, pushed onto an atomic list and
 * merged into the free list by reserve or by a take that finds it empty. Each record that is out
 * holds a reference, which giveBack drops as its last step.
 */
#include "Audio/CAudioVizSpectrumRecycler.h"

#include "Audio/CAudioVizDataSpectrum.h"

namespace tml {

CAudioVizSpectrumRecycler::~CAudioVizSpectrumRecycler() {
    collectReturned();
    while (CAudioVizDataSpectrum* record = m_free) {
        m_free = record->m_nextFree;
        delete record;
    }
}

void CAudioVizSpectrumRecycler::dropReference() {
    // The last drop deletes the store, so nothing may use a member after this call.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CAudioVizSpectrumRecycler::collectReturned() {
    // Takes the whole list in one step; acquire pairs with the release in giveBack and makes the
    // blanked fields visible.
    CAudioVizDataSpectrum* returned = m_returned.exchange(nullptr, std::memory_order_acquire);
    while (returned) {
        CAudioVizDataSpectrum* next = returned->m_nextFree;
        returned->m_nextFree = m_free;
        m_free = returned;
        returned = next;
    }
}

void CAudioVizSpectrumRecycler::reserve(int32_t count, int32_t capacity) {
    collectReturned();
    // Counts free records alone: with one free, three out and count 4, three more are made.
    int32_t free = 0;
    for (CAudioVizDataSpectrum* record = m_free; record; record = record->m_nextFree, ++free)
        record->reserve(capacity);
    for (; free < count; ++free) {
        auto* record = new CAudioVizDataSpectrum();
        record->reserve(capacity);
        record->m_nextFree = m_free;
        m_free = record;
        m_recordCount.fetch_add(1, std::memory_order_relaxed);
    }
}

CAudioVizDataSpectrum* CAudioVizSpectrumRecycler::take(int32_t capacity) {
    if (!m_free) collectReturned();
    CAudioVizDataSpectrum* record = m_free;
    if (record) {
        m_free = record->m_nextFree;
        record->m_nextFree = nullptr;
    } else {
        record = new CAudioVizDataSpectrum();
        m_recordCount.fetch_add(1, std::memory_order_relaxed);
    }
    record->reserve(capacity);
    record->m_recycler = this;
    // Relaxed is enough, as the owner's own reference keeps the store alive during the call.
    m_references.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void CAudioVizSpectrumRecycler::giveBack(CAudioVizDataSpectrum* record) {
    // All fields are reset before the push, because the owner may take the record as soon as the
    // exchange succeeds.
    record->m_recycler = nullptr;
    // Back to a blank record that keeps its block: the next owner sets what it needs.
    record->m_count = 0;
    record->channel = record->group = record->band = 0;
    record->time = 0.0;
    record->exportSlot = -1;
    record->sampleRate = 0.0;
    record->fftSize = record->mode = 0;
    record->averagingTime = 0.0;
    CAudioVizDataSpectrum* head = m_returned.load(std::memory_order_relaxed);
    do {
        record->m_nextFree = head;
    } while (!m_returned.compare_exchange_weak(head, record, std::memory_order_release,
                                               std::memory_order_relaxed));
    dropReference();
}

} // namespace tml
