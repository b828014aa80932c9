#include "Core/CPoolAllocator.h"

#include "Platform/CLockFreeStack.h"
#include "Platform/PagePrefault.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace tml {

namespace {

// A thread waiting for another's refill pauses 1, 2, 4, ... up to this many times between its
// looks at the free list, then yields between them.
constexpr int kMaxPausesBeforeYield = 64;

struct SizeClass {
    std::mutex lock; // taken only to refill
    int maxItemsPerChunk = 0;
    int stride = 0;
    uint8_t index = 0;
    CLockFreeStack freeList;
    // The newest chunk's blocks not yet handed out, carved from the top down: the address of the
    // lowest of them shifted up 16 bits, with their number in the low 16 bits. A chunk's blocks
    // are neither marked nor linked until they are carved, so that memory never used is never
    // touched. Replaced under the lock, and only once it is empty.
    std::atomic<uint64_t> uncarved{0};
    int nextChunkItemCount = 1;
    void* chunks = nullptr; // newest chunk; each links to the one made before it
    // Blocks kept for heap-free threads, their number, the number topUpReserves restores (changed
    // under the lock) and the blocks lent to heap-free threads since the last top-up.
    CLockFreeStack reserve;
    // A top-up's chunk for the reserve, lent from the top down as uncarved is carved, so that its
    // pages are touched only when a block is lent (or when a change has them made present).
    std::atomic<uint64_t> reserveRun{0};
    std::atomic<int> reserveCount{0};
    std::atomic<int> reserveTarget{0};
    std::atomic<int> lent{0};
};

struct Tables {
    SizeClass classes[CPoolAllocator::kClassCount];

    Tables() {
        for (int j = 0; j < CPoolAllocator::kClassCount; ++j) {
            SizeClass& c = classes[j];
            c.index = uint8_t(j);
            c.stride = 16 * (j + 2);
            c.maxItemsPerChunk = c.stride < 2048 ? 128 : 64;
            c.nextChunkItemCount = 1;
        }
    }

    // Gives every chunk back to the heap, newest first, last class first.
    ~Tables() {
        for (int j = CPoolAllocator::kClassCount - 1; j >= 0; --j) {
            SizeClass& c = classes[j];
            void* chunk = c.chunks;
            while (chunk) {
                void* previous;
                std::memcpy(&previous, chunk, sizeof previous);
                std::free(chunk);
                chunk = previous;
            }
            c.chunks = nullptr;
            c.freeList.reset();
            c.uncarved.store(0, std::memory_order_relaxed);
            c.reserve.reset();
            c.reserveRun.store(0, std::memory_order_relaxed);
        }
    }
};

// Set up before any other static object of the library and torn down after all of them.
__attribute__((init_priority(101))) Tables g_tables;

// Set when a class lends a block from its reserve; cleared by the next top-up.
std::atomic<bool> g_reserveLent{false};

// Regions for large blocks kept for heap-free threads, in classes of 8 to 64 kB with the header, and
// the regions of large blocks such a thread gave back, which the next top-up frees.
constexpr int kLargeStoreClasses = CPoolAllocator::kLargeStoreClassCount;
constexpr size_t kLargeStoreSmallest = 8192;
struct LargeStoreClass {
    CLockFreeStack regions;
    std::atomic<int> count{0};
    std::atomic<int> target{0};
    std::atomic<int> lent{0};
};
LargeStoreClass g_largeStore[kLargeStoreClasses];
CLockFreeStack g_largeGivenBack;
std::mutex g_largeStoreLock;

// Gives the regions in store back to the heap when the library is unloaded.
struct LargeStoreRelease {
    ~LargeStoreRelease() {
        for (LargeStoreClass& c : g_largeStore)
            while (CLockFreeStack::Entry* e = c.regions.pop()) std::free(e);
        while (CLockFreeStack::Entry* e = g_largeGivenBack.pop()) std::free(e);
    }
} g_largeStoreRelease;

constexpr size_t largeStoreBytes(int k) {
    return kLargeStoreSmallest << k;
}

// Whether a region of store class k holds a large block of n bytes with its header.
constexpr bool largeStoreHolds(int k, size_t n) {
    return n + 25 <= largeStoreBytes(k);
}

// The innermost heap-free scope of the thread, or null.
thread_local CPoolAllocator::HeapFreeScope* t_heapFree = nullptr;

#if TML_POOL_USE_MALLOC
thread_local int64_t t_routedClassRequests = 0;
#endif

// The first 16-byte aligned address at least 10 bytes after start.
inline uint8_t* firstBlockOf(uint8_t* start) {
    uintptr_t s = reinterpret_cast<uintptr_t>(start);
    return start + 25 - ((s + 9) % 16);
}

inline uint8_t classByte(const void* p) {
    return static_cast<const uint8_t*>(p)[-1];
}

inline uint64_t largeSize(const void* p) {
    uint64_t n;
    std::memcpy(&n, static_cast<const uint8_t*>(p) - 9, sizeof n);
    return n;
}

[[noreturn]] void outOfMemory() {
    // There is no failure path for callers: an exhausted heap ends the process, as any
    // other allocation failure in a host would.
    std::abort();
}

// Makes a chunk of count blocks for the class, whose lock the caller holds, links it into the
// class's chunk list and returns its first block. With marked false the blocks do not carry their
// class yet: each is marked when it is carved.
uint8_t* makeChunk(SizeClass& c, int count, bool marked = true) {
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(size_t(count) * c.stride + 25));
    if (!chunk) {
        c.lock.unlock();
        outOfMemory();
    }
    std::memcpy(chunk, &c.chunks, sizeof c.chunks);
    c.chunks = chunk;
    uint8_t* first = firstBlockOf(chunk);
    if (marked)
        for (int k = 0; k < count; ++k) first[k * c.stride - 1] = c.index;
    return first;
}

constexpr uint64_t kUncarvedCountMask = 0xFFFF;

// The highest block of an uncarved run of the class (its newest chunk's, or its reserve's), marked
// with its class, or null when the run is empty. Lock-free: chunks live as long as the library, so
// a run once replaced never comes back.
CLockFreeStack::Entry* carve(SizeClass& c, std::atomic<uint64_t>& uncarved) {
    uint64_t run = uncarved.load(std::memory_order_acquire);
    while (run & kUncarvedCountMask) {
        if (uncarved.compare_exchange_weak(run, run - 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
            uint8_t* block = reinterpret_cast<uint8_t*>(run >> 16) +
                             size_t((run & kUncarvedCountMask) - 1) * size_t(c.stride);
            block[-1] = c.index;
            return reinterpret_cast<CLockFreeStack::Entry*>(block);
        }
    }
    return nullptr;
}

CLockFreeStack::Entry* carve(SizeClass& c) {
    return carve(c, c.uncarved);
}

// A block of the class's reserve: a given-back one first, then its run; null when it is empty.
CLockFreeStack::Entry* popReserve(SizeClass& c) {
    CLockFreeStack::Entry* e = c.reserve.pop();
    if (!e) e = carve(c, c.reserveRun);
    if (e) c.reserveCount.fetch_sub(1, std::memory_order_relaxed);
    return e;
}

int uncarvedCount(const SizeClass& c) {
    return int(c.uncarved.load(std::memory_order_relaxed) & kUncarvedCountMask);
}

// Pushes blocks from .. count - 1 of a chunk onto a list, the lowest first, so that the highest
// comes off first.
void pushBlocks(CLockFreeStack& list, uint8_t* first, int from, int count, int stride) {
    for (int k = from; k < count; ++k)
        list.push(reinterpret_cast<CLockFreeStack::Entry*>(first + k * stride));
}

void noteLent(SizeClass& c) {
    c.lent.fetch_add(1, std::memory_order_relaxed);
    if (!g_reserveLent.load(std::memory_order_relaxed)) g_reserveLent.store(true, std::memory_order_release);
}

} // namespace

int CPoolAllocator::classOf(size_t n) {
    if (n == 0) return 0;
    size_t j = (n + 15) / 16 - 1;
    return j >= kClassCount ? kLargeBlockClass : int(j);
}

size_t CPoolAllocator::usableSize(const void* p) {
    uint8_t c = classByte(p);
    return c == kLargeBlockClass ? size_t(largeSize(p)) : size_t(16) * (c + 1);
}

CPoolAllocator::HeapFreeScope::HeapFreeScope() : m_previous(t_heapFree) {
    t_heapFree = this;
}

CPoolAllocator::HeapFreeScope::~HeapFreeScope() {
    t_heapFree = m_previous;
    if (m_previous) m_previous->m_heapCalls += m_heapCalls;
}

bool CPoolAllocator::inHeapFreeScope() {
    return t_heapFree != nullptr;
}

void CPoolAllocator::countHeapCall() {
    if (HeapFreeScope* scope = t_heapFree) ++scope->m_heapCalls;
}

void* CPoolAllocator::allocateLarge(size_t n) {
    uint8_t* start = nullptr;
    if (t_heapFree) {
        // A heap-free thread takes a region of the smallest class that holds the block.
        for (int k = 0; k < kLargeStoreClasses && !start; ++k) {
            if (!largeStoreHolds(k, n)) continue;
            LargeStoreClass& c = g_largeStore[k];
            if (CLockFreeStack::Entry* e = c.regions.pop()) {
                c.count.fetch_sub(1, std::memory_order_relaxed);
                c.lent.fetch_add(1, std::memory_order_relaxed);
                start = reinterpret_cast<uint8_t*>(e);
            } else {
                // Counted as lent, so that the next top-up keeps one in store.
                c.lent.fetch_add(1, std::memory_order_relaxed);
                break;
            }
        }
        if (!g_reserveLent.load(std::memory_order_relaxed))
            g_reserveLent.store(true, std::memory_order_release);
    }
    if (!start) {
        countHeapCall();
        start = static_cast<uint8_t*>(std::malloc(n + 25));
        if (!start) outOfMemory();
    }
    for (int i = 0; i < 16; ++i) start[i] = uint8_t(i);
    uint8_t* block = firstBlockOf(start);
    uint64_t size = n;
    std::memcpy(block - 9, &size, sizeof size);
    block[-1] = kLargeBlockClass;
    return block;
}

void* CPoolAllocator::refill(int classIndex) {
    SizeClass& c = g_tables.classes[classIndex];
    // The newest chunk's uncarved blocks come after the free list, for every thread.
    if (CLockFreeStack::Entry* e = carve(c)) return e;
    // A heap-free thread borrows from the reserve before it would make a chunk.
    HeapFreeScope* scope = t_heapFree;
    if (scope) {
        if (CLockFreeStack::Entry* e = popReserve(c)) {
            noteLent(c);
            return e;
        }
        // A class the thread never needed before has no reserve yet: a block of the nearest larger
        // class serves (a block is freed into its own class whatever it was asked for), first from
        // a free list or an uncarved run, then from a reserve. Counted as lent by the class asked,
        // whose reserve the next top-up makes.
        for (int k = classIndex + 1; k < kClassCount; ++k) {
            CLockFreeStack::Entry* e = g_tables.classes[k].freeList.pop();
            if (!e) e = carve(g_tables.classes[k]);
            if (e) {
                noteLent(c);
                return e;
            }
        }
        for (int k = classIndex + 1; k < kClassCount; ++k) {
            SizeClass& larger = g_tables.classes[k];
            if (CLockFreeStack::Entry* e = popReserve(larger)) {
                noteLent(c);
                return e;
            }
        }
    }
    // Never wait for another thread's refill: it is filling the free list we can take from. The
    // spin backs off, first with growing runs of pause instructions, then by yielding the
    // processor, so that a waiting thread neither floods the bus nor keeps a preempted refiller
    // from the core it needs.
    for (int pauses = 1; !c.lock.try_lock();) {
        if (CLockFreeStack::Entry* e = c.freeList.pop()) return e;
        if (CLockFreeStack::Entry* e = carve(c)) return e;
        if (pauses <= kMaxPausesBeforeYield) {
            for (int i = 0; i < pauses; ++i) __builtin_ia32_pause();
            pauses *= 2;
        } else {
            std::this_thread::yield();
        }
    }
    // Another thread may have made a chunk since this one looked.
    if (CLockFreeStack::Entry* e = carve(c)) {
        c.lock.unlock();
        return e;
    }
    const int count = c.nextChunkItemCount;
    uint8_t* first = makeChunk(c, count, scope != nullptr);
    if (scope) {
        // The rest of the chunk goes to the reserve, so that every block the thread needs beyond
        // the free list is counted as lent and the next top-up keeps that many in store.
        pushBlocks(c.reserve, first, 1, count, c.stride);
        c.reserveCount.fetch_add(count - 1, std::memory_order_relaxed);
        noteLent(c);
        ++scope->m_heapCalls;
    } else {
        // The rest of the chunk is carved as it is needed.
        first[-1] = c.index;
        c.uncarved.store((uint64_t(reinterpret_cast<uintptr_t>(first + c.stride)) << 16) |
                             uint64_t(count - 1),
                         std::memory_order_release);
    }
    if (count < c.maxItemsPerChunk) c.nextChunkItemCount = count * 2;
    c.lock.unlock();
    return first;
}

void CPoolAllocator::topUpReserves() {
    if (t_heapFree || !g_reserveLent.load(std::memory_order_acquire)) return;
    if (!g_reserveLent.exchange(false, std::memory_order_acq_rel)) return;
    {
        std::lock_guard<std::mutex> guard(g_largeStoreLock);
        while (CLockFreeStack::Entry* e = g_largeGivenBack.pop()) std::free(e);
        for (int k = 0; k < kLargeStoreClasses; ++k) {
            LargeStoreClass& c = g_largeStore[k];
            const int lent = c.lent.exchange(0, std::memory_order_relaxed);
            if (lent > c.target.load(std::memory_order_relaxed))
                c.target.store(lent, std::memory_order_relaxed);
            while (c.count.load(std::memory_order_relaxed) < c.target.load(std::memory_order_relaxed)) {
                void* region = std::malloc(largeStoreBytes(k));
                if (!region) outOfMemory();
                notePagesToPrefault(region, largeStoreBytes(k));
                c.regions.push(static_cast<CLockFreeStack::Entry*>(region));
                c.count.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    for (SizeClass& c : g_tables.classes) {
        const int lent = c.lent.exchange(0, std::memory_order_relaxed);
        if (lent == 0 &&
            c.reserveCount.load(std::memory_order_relaxed) >= c.reserveTarget.load(std::memory_order_relaxed))
            continue;
        std::lock_guard<std::mutex> guard(c.lock);
        if (lent > c.reserveTarget.load(std::memory_order_relaxed))
            c.reserveTarget.store(lent, std::memory_order_relaxed);
        const int missing =
            c.reserveTarget.load(std::memory_order_relaxed) - c.reserveCount.load(std::memory_order_relaxed);
        if (missing <= 0) continue;
        // While the reserve's run is empty the new chunk becomes it, neither marked nor linked.
        const bool asRun = (c.reserveRun.load(std::memory_order_acquire) & kUncarvedCountMask) == 0 &&
                           uint64_t(missing) <= kUncarvedCountMask;
        uint8_t* first = makeChunk(c, missing, !asRun);
        notePagesToPrefault(first, size_t(missing) * size_t(c.stride));
        if (asRun)
            c.reserveRun.store((uint64_t(reinterpret_cast<uintptr_t>(first)) << 16) | uint64_t(missing),
                               std::memory_order_release);
        else
            pushBlocks(c.reserve, first, 0, missing, c.stride);
        c.reserveCount.fetch_add(missing, std::memory_order_relaxed);
    }
}

void CPoolAllocator::seedLargeBlockStore(const int (&regions)[kLargeStoreClassCount]) {
    if (t_heapFree) return;
    std::lock_guard<std::mutex> guard(g_largeStoreLock);
    for (int k = 0; k < kLargeStoreClasses; ++k)
        if (regions[k] > g_largeStore[k].target.load(std::memory_order_relaxed))
            g_largeStore[k].target.store(regions[k], std::memory_order_relaxed);
    g_reserveLent.store(true, std::memory_order_release);
}

int CPoolAllocator::largeBlockStoreCount(int classIndex) {
    return g_largeStore[classIndex].count.load(std::memory_order_relaxed);
}

void CPoolAllocator::seedLargestReserve(int blocks) {
    if (t_heapFree) return;
    SizeClass& c = g_tables.classes[kClassCount - 1];
    std::lock_guard<std::mutex> guard(c.lock);
    if (blocks <= c.reserveTarget.load(std::memory_order_relaxed)) return;
    c.reserveTarget.store(blocks, std::memory_order_relaxed);
    g_reserveLent.store(true, std::memory_order_release);
}

void* CPoolAllocator::poolAllocate(size_t n) {
    int j = classOf(n);
    if (j == kLargeBlockClass) return allocateLarge(n);
    if (CLockFreeStack::Entry* e = g_tables.classes[j].freeList.pop()) return e;
    return refill(j);
}

void CPoolAllocator::poolFree(void* p) {
    if (!p) return;
    uint8_t c = classByte(p);
    if (c == kLargeBlockClass) {
        uint8_t* b = static_cast<uint8_t*>(p);
        uint8_t distance = b[-10];
        uint8_t* start = b - 10 - distance;
        if (t_heapFree) {
            // Freed by the next top-up.
            g_largeGivenBack.push(reinterpret_cast<CLockFreeStack::Entry*>(start));
            if (!g_reserveLent.load(std::memory_order_relaxed))
                g_reserveLent.store(true, std::memory_order_release);
            return;
        }
        std::free(start);
        return;
    }
    g_tables.classes[c].freeList.push(static_cast<CLockFreeStack::Entry*>(p));
}

void* CPoolAllocator::poolReallocate(void* p, size_t n) {
    if (!p) return poolAllocate(n);
    size_t old = usableSize(p);
    void* q = poolAllocate(n);
    std::memcpy(q, p, old < n ? old : n);
    poolFree(p);
    return q;
}

#if TML_POOL_USE_MALLOC
// A request that a pool build serves without the heap (from a size class, or on a heap-free thread
// from a region in store) reaches the heap only because of this build's routing and is counted as
// such; any other is a heap call in every build.
void CPoolAllocator::countRoutedOrHeapCall(size_t n) {
    bool served = n <= kLargestClassSize;
    if (!served && t_heapFree) {
        for (int k = 0; k < kLargeStoreClasses && !served; ++k)
            served = largeStoreHolds(k, n) && largeBlockStoreCount(k) > 0;
    }
    if (served)
        ++t_routedClassRequests;
    else
        countHeapCall();
}

void* CPoolAllocator::allocate(size_t n) {
    countRoutedOrHeapCall(n);
    void* p = std::malloc(n ? n : 1);
    if (!p) outOfMemory();
    return p;
}
void CPoolAllocator::free(void* p) {
    std::free(p);
}
void* CPoolAllocator::reallocate(void* p, size_t n) {
    countRoutedOrHeapCall(n);
    void* q = std::realloc(p, n ? n : 1);
    if (!q) outOfMemory();
    return q;
}
int64_t CPoolAllocator::routedClassRequests() {
    return t_routedClassRequests;
}
#else
void* CPoolAllocator::allocate(size_t n) {
    return poolAllocate(n);
}
void CPoolAllocator::free(void* p) {
    poolFree(p);
}
void* CPoolAllocator::reallocate(void* p, size_t n) {
    return poolReallocate(p, n);
}
int64_t CPoolAllocator::routedClassRequests() {
    return 0;
}
#endif

CPoolAllocator::ClassInfo CPoolAllocator::classInfo(int classIndex) {
    SizeClass& c = g_tables.classes[classIndex];
    ClassInfo info{c.stride,
                   c.maxItemsPerChunk,
                   c.nextChunkItemCount,
                   0,
                   c.freeList.countUnsafe() + uncarvedCount(c),
                   c.reserveCount.load(std::memory_order_relaxed),
                   c.reserveTarget.load(std::memory_order_relaxed)};
    for (void* chunk = c.chunks; chunk;) {
        ++info.chunkCount;
        std::memcpy(&chunk, chunk, sizeof chunk);
    }
    return info;
}

const void* CPoolAllocator::peekFree(int classIndex) {
    const SizeClass& c = g_tables.classes[classIndex];
    if (const void* e = c.freeList.peekUnsafe()) return e;
    const uint64_t run = c.uncarved.load(std::memory_order_relaxed);
    if (!(run & kUncarvedCountMask)) return nullptr;
    return reinterpret_cast<const uint8_t*>(run >> 16) +
           size_t((run & kUncarvedCountMask) - 1) * size_t(c.stride);
}

} // namespace tml
