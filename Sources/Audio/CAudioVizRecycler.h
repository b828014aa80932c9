#pragma once
// A store of visualisation records of one kind that an analysis module hands to the visualisation
// collector again and again. Its owner fills it when it sets up (reserve); from then on taking a
// record never takes memory: when every record is out, take gives none and the owner skips the
// record it would have made.
//
// One thread, the owner's (the module's audio thread), takes records; any thread gives them back:
// the collector gives a record back by release once it has written or dropped it. Records given
// back go onto a lock-free list that only the owner empties, by taking the whole list at once, so
// that no record is ever taken off it by two threads.
//
// The store counts its references: one for its owner and one for every record that is out. It
// destroys itself and its free records when the owner has let go and the last record is back, so
// records may outlive the module that took them.
#include "Core/CPoolAllocator.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioVizData;

class CAudioVizRecycler {
public:
    TML_POOL_OBJECT

    // A store of records of a type code (CAudioVizData::kMeter, kSpectrum, ...).
    explicit CAudioVizRecycler(int32_t type) : m_type(type) {}
    CAudioVizRecycler(const CAudioVizRecycler&) = delete;
    CAudioVizRecycler& operator=(const CAudioVizRecycler&) = delete;

    // Owner: lets go of the store (it goes once every record is back).
    void releaseOwner() { dropReference(); }
    // Owner: makes sure that the store holds at least count records, out or free, and that its
    // free records have room for valueCount values each (spectra).
    void reserve(int32_t count, int32_t valueCount = 0);
    // Owner: a free record with room for valueCount values, its fields at their defaults (no
    // values); it comes back here when released. Null when every record is out.
    CAudioVizData* take(int32_t valueCount = 0);
    // Any thread: takes a record back (from CAudioVizData::release).
    void giveBack(CAudioVizData* record);
    // A record of this store is destroyed while out.
    void forget() {
        m_recordCount.fetch_sub(1, std::memory_order_relaxed);
        dropReference();
    }

    int32_t type() const { return m_type; }
    // The records the store has made and not yet destroyed, out or free.
    int32_t recordCount() const { return m_recordCount.load(std::memory_order_relaxed); }

private:
    ~CAudioVizRecycler();
    void dropReference();
    // Owner: moves what was given back to the owner's own list.
    void collectReturned();

    const int32_t m_type;
    std::atomic<int32_t> m_references{1};
    std::atomic<int32_t> m_recordCount{0};
    // Given back, newest first; emptied only by the owner.
    std::atomic<CAudioVizData*> m_returned{nullptr};
    // The owner's own free records.
    CAudioVizData* m_free = nullptr;
};

} // namespace tml
