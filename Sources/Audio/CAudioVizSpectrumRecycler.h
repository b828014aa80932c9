#pragma once
// A store of spectrum records that an analysis module hands to the visualisation collector again
// and again, so that the audio thread takes no memory for a snapshot once the store has enough
// records of the right size.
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

class CAudioVizDataSpectrum;

class CAudioVizSpectrumRecycler {
public:
    TML_POOL_OBJECT

    CAudioVizSpectrumRecycler() = default;
    CAudioVizSpectrumRecycler(const CAudioVizSpectrumRecycler&) = delete;
    CAudioVizSpectrumRecycler& operator=(const CAudioVizSpectrumRecycler&) = delete;

    // Owner: lets go of the store (it goes once every record is back).
    void releaseOwner() { dropReference(); }
    // Owner: makes sure that at least count free records hold room for capacity values each.
    void reserve(int32_t count, int32_t capacity);
    // Owner: a record with room for capacity values (a new one when none is free), with the kind's
    // fields at their defaults and no values; it comes back here when released.
    CAudioVizDataSpectrum* take(int32_t capacity);
    // Any thread: takes a record back (from CAudioVizDataSpectrum::release).
    void giveBack(CAudioVizDataSpectrum* record);
    // A record of this store is destroyed while out.
    void forget() {
        m_recordCount.fetch_sub(1, std::memory_order_relaxed);
        dropReference();
    }

    // The records the store has made and not yet destroyed, out or free.
    int32_t recordCount() const { return m_recordCount.load(std::memory_order_relaxed); }

private:
    ~CAudioVizSpectrumRecycler();
    void dropReference();
    // Owner: moves what was given back to the owner's own list.
    void collectReturned();

    std::atomic<int32_t> m_references{1};
    std::atomic<int32_t> m_recordCount{0};
    // Given back, newest first; emptied only by the owner.
    std::atomic<CAudioVizDataSpectrum*> m_returned{nullptr};
    // The owner's own free records.
    CAudioVizDataSpectrum* m_free = nullptr;
};

} // namespace tml
