#include "Audio/KOLMA/CKOLMABlockReserve.h"

#include "Core/CPoolAllocator.h"
#include "Platform/CLockFreeStack.h"
#include "Platform/PagePrefault.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace tml {

namespace {

// Blocks start at the alignment of the context's blocks.
constexpr size_t kReserveAlignment = 32;

struct ReserveClass {
    CLockFreeStack spare;
    std::atomic<int> count{0};
    std::atomic<int> target{0};
    // Blocks handed out since the last top-up.
    std::atomic<int> lent{0};
};

struct ReserveTables {
    ReserveClass classes[CKOLMABlockReserve::kClassCount];
    // Blocks of no class's size, given back by a heap-free thread.
    CLockFreeStack retired;
    // Set by take, giveBack and seedTargets; cleared by the top-up that answers them.
    std::atomic<bool> changed{false};
    // One top-up at a time.
    std::mutex lock;

    ~ReserveTables() {
        for (ReserveClass& c : classes)
            while (CLockFreeStack::Entry* e = c.spare.pop()) std::free(e);
        while (CLockFreeStack::Entry* e = retired.pop()) std::free(e);
    }
};

ReserveTables& tables() {
    static ReserveTables t;
    return t;
}

void noteChange(ReserveTables& t) {
    if (!t.changed.load(std::memory_order_relaxed)) t.changed.store(true, std::memory_order_release);
}

} // namespace

int CKOLMABlockReserve::classOf(int32_t byteCount) {
    for (int k = 0; k < kClassCount; ++k)
        if (byteCount <= classBytes(k)) return k;
    return -1;
}

void* CKOLMABlockReserve::take(int32_t byteCount, int32_t& capacity) {
    capacity = 0;
    const int k = classOf(byteCount);
    if (k < 0) return nullptr;
    ReserveTables& t = tables();
    // An empty class is served by the nearest larger class that holds a block; the block is counted
    // as lent by the class asked, whose target the next top-up raises, and goes back to its own class.
    for (int from = k; from < kClassCount; ++from) {
        ReserveClass& source = t.classes[from];
        CLockFreeStack::Entry* e = source.spare.pop();
        if (!e) continue;
        source.count.fetch_sub(1, std::memory_order_relaxed);
        t.classes[k].lent.fetch_add(1, std::memory_order_relaxed);
        noteChange(t);
        capacity = classBytes(from);
        return e;
    }
    return nullptr;
}

void CKOLMABlockReserve::giveBack(void* block, int32_t capacity) {
    if (!block) return;
    ReserveTables& t = tables();
    auto* e = static_cast<CLockFreeStack::Entry*>(block);
    const int k = classOf(capacity);
    if (k >= 0 && classBytes(k) == capacity) {
        t.classes[k].spare.push(e);
        t.classes[k].count.fetch_add(1, std::memory_order_relaxed);
    } else {
        t.retired.push(e);
        noteChange(t);
    }
}

void CKOLMABlockReserve::seedTargets(const int (&counts)[kClassCount]) {
    ReserveTables& t = tables();
    std::lock_guard<std::mutex> guard(t.lock);
    for (int k = 0; k < kClassCount; ++k)
        if (counts[k] > t.classes[k].target.load(std::memory_order_relaxed))
            t.classes[k].target.store(counts[k], std::memory_order_relaxed);
    noteChange(t);
}

void CKOLMABlockReserve::topUp() {
    ReserveTables& t = tables();
    if (CPoolAllocator::inHeapFreeScope() || !t.changed.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.changed.exchange(false, std::memory_order_acq_rel)) return;
    while (CLockFreeStack::Entry* e = t.retired.pop()) std::free(e);
    for (int k = 0; k < kClassCount; ++k) {
        ReserveClass& c = t.classes[k];
        const int lent = c.lent.exchange(0, std::memory_order_relaxed);
        if (lent > c.target.load(std::memory_order_relaxed)) c.target.store(lent, std::memory_order_relaxed);
        const size_t bytes = size_t(classBytes(k));
        while (c.count.load(std::memory_order_relaxed) < c.target.load(std::memory_order_relaxed)) {
            void* block = std::aligned_alloc(kReserveAlignment, bytes);
            if (!block) {
                noteChange(t);
                return;
            }
            c.spare.push(static_cast<CLockFreeStack::Entry*>(block));
            c.count.fetch_add(1, std::memory_order_relaxed);
            notePagesToPrefault(block, bytes);
        }
    }
}

CKOLMABlockReserve::ClassInfo CKOLMABlockReserve::classInfo(int classIndex) {
    ReserveClass& c = tables().classes[classIndex];
    return {c.count.load(std::memory_order_relaxed), c.target.load(std::memory_order_relaxed)};
}

} // namespace tml
