/*
 * Keeps finished designs in a singly linked list that grows only at its head, by atomic exchange.
 * Readers walk it without a lock, which works because entries are not unlinked or freed until
 * releaseAll. Forgetting a generator just clears the pointer in its entries.
 */
#include "Audio/Filters/CAudioFilterDesignCache.h"

#include "Core/CArray.h"
#include "Core/CPoolAllocator.h"

#include <atomic>

namespace tml {

namespace {

struct Entry {
    TML_POOL_OBJECT

    // Null once the generator is forgotten.
    std::atomic<const CAudioFilterGen*> generator{nullptr};
    double sampleRate = 0.0;
    CArray<double, 8> values;
    CArray<double> taps;
    int32_t latency = 0;
    Entry* next = nullptr;
};

// The newest design; each links to the one added before it. Entries are published complete and
// never changed afterwards, but for their generator.
std::atomic<Entry*> g_head{nullptr};
// Counts claimed places; forget does not lower it, so forgotten designs still use up the maximum.
std::atomic<int> g_count{0};

bool sameKey(const Entry& e, const CAudioFilterGen* generator, double sampleRate, const double* values,
             int32_t valueCount) {
    // Sample rate and values must match exactly; the smallest difference makes another design.
    if (e.generator.load(std::memory_order_acquire) != generator || e.sampleRate != sampleRate ||
        e.values.count() != valueCount)
        return false;
    for (int32_t i = 0; i < valueCount; ++i)
        if (e.values[i] != values[i]) return false;
    return true;
}

const Entry* findEntry(const CAudioFilterGen* generator, double sampleRate, const double* values,
                       int32_t valueCount) {
    // The acquire pairs with the release in add, so a reader that sees an entry also sees its
    // filled arrays.
    for (const Entry* e = g_head.load(std::memory_order_acquire); e; e = e->next)
        if (sameKey(*e, generator, sampleRate, values, valueCount)) return e;
    return nullptr;
}

} // namespace

bool CAudioFilterDesignCache::find(const CAudioFilterGen* generator, double sampleRate, const double* values,
                                   int32_t valueCount, Design& design) {
    if (!generator) return false;
    const Entry* e = findEntry(generator, sampleRate, values, valueCount);
    if (!e) return false;
    // The caller gets a pointer into the entry, not a copy; it stays valid until releaseAll, even
    // after forget.
    design.taps = e->taps.data();
    design.tapCount = e->taps.count();
    design.latency = e->latency;
    return true;
}

void CAudioFilterDesignCache::add(const CAudioFilterGen* generator, double sampleRate, const double* values,
                                  int32_t valueCount, const Design& design) {
    if (!generator || findEntry(generator, sampleRate, values, valueCount)) return;
    // A place is claimed first, so that threads adding at once never keep more than the maximum.
    if (g_count.fetch_add(1, std::memory_order_relaxed) >= kMaxDesigns) {
        // With 32 places taken the claim returns 32, and the place is given back.
        g_count.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    auto* e = new Entry();
    // Relaxed order is enough here, as no other thread can reach the entry before the exchange
    // below publishes it.
    e->generator.store(generator, std::memory_order_relaxed);
    e->sampleRate = sampleRate;
    e->values.setCount(valueCount);
    for (int32_t i = 0; i < valueCount; ++i) e->values[i] = values[i];
    e->taps.setCount(design.tapCount);
    for (int32_t i = 0; i < design.tapCount; ++i) e->taps[i] = design.taps[i];
    e->latency = design.latency;
    // Two threads that made the same design at once may both keep it; the first found serves.
    Entry* head = g_head.load(std::memory_order_relaxed);
    do {
        // A failed exchange stores the current head in head, so the link must be set again on
        // every round.
        e->next = head;
    } while (!g_head.compare_exchange_weak(head, e, std::memory_order_release, std::memory_order_relaxed));
}

void CAudioFilterDesignCache::forget(const CAudioFilterGen* generator) {
    // The walk goes on after a match, because one generator can have several designs.
    for (Entry* e = g_head.load(std::memory_order_acquire); e; e = e->next) {
        // Set anew for each entry, since a failed exchange overwrites it with the generator found
        // there.
        const CAudioFilterGen* expected = generator;
        e->generator.compare_exchange_strong(expected, nullptr, std::memory_order_release,
                                             std::memory_order_relaxed);
    }
}

void CAudioFilterDesignCache::releaseAll() {
    Entry* e = g_head.exchange(nullptr, std::memory_order_acq_rel);
    while (e) {
        // Read before the delete, which destroys the link.
        Entry* next = e->next;
        delete e;
        e = next;
    }
    g_count.store(0, std::memory_order_relaxed);
}

int CAudioFilterDesignCache::count() {
    return g_count.load(std::memory_order_relaxed);
}

} // namespace tml
