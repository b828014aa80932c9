#pragma once
// The framework's allocator of small blocks: 255 size classes of 16 to 4080 usable bytes in steps
// of 16, each recycling its blocks through a lock-free free list; larger requests go to the heap
// behind a header of the same shape, so one free and one reallocate serve both kinds of block.
// A class hands out the blocks of its newest chunk one by one as it needs them, so that a chunk's
// pages are touched only as far as they are used.
//
// A thread that must not reach the heap (the audio thread while it processes) marks itself with a
// HeapFreeScope. A class with no free block then lends it a block from the class's reserve instead
// of making a chunk from the heap, or, when its reserve is empty, a free or reserved block of the
// nearest larger class; a large block comes from a store of regions, and one given back waits there
// for the next top-up. The blocks the classes lend between two top-ups set their
// reserves' targets, and topUpReserves, called on threads that may use the heap, makes the reserves
// whole again; a reserve, too, lends the chunk a top-up made for it from the top down, its blocks
// neither marked nor linked until lent, so that a reserve never used costs no pages. What a marked
// thread still takes from the heap (a chunk made while the reserve is
// empty too, a large block made or given back) is counted in its scope.
//
// With TML_POOL_USE_MALLOC the framework's entries (allocate, free, reallocate) go straight to
// malloc, free and realloc so that sanitizers see every block; the pool itself stays available
// through the pool* entries, which its own tests use in every configuration.
#include <cstddef>
#include <cstdint>

#ifndef TML_POOL_USE_MALLOC
#define TML_POOL_USE_MALLOC 0
#endif

namespace tml {

class CPoolAllocator {
public:
    static constexpr int kClassCount = 255;
    static constexpr size_t kLargestClassSize = 4080;
    static constexpr uint8_t kLargeBlockClass = 255;

    // The framework's allocation entries. allocate never returns null.
    static void* allocate(size_t n);
    static void free(void* p);
    static void* reallocate(void* p, size_t n);

    // The pool itself, whatever the build routes the entries above to.
    static void* poolAllocate(size_t n);
    static void poolFree(void* p);
    static void* poolReallocate(void* p, size_t n);

    // Class index of a request of n bytes, or kLargeBlockClass above the largest class.
    static int classOf(size_t n);
    // Usable size of a pool block (16 x (class + 1)) or the requested size of a large block.
    static size_t usableSize(const void* p);

    // Marks the constructing thread as one that must not reach the heap until the scope ends.
    // Scopes nest; an inner scope's count is added to the outer one's when it ends.
    class HeapFreeScope {
    public:
        HeapFreeScope();
        ~HeapFreeScope();
        HeapFreeScope(const HeapFreeScope&) = delete;
        HeapFreeScope& operator=(const HeapFreeScope&) = delete;

        // The heap calls the thread made so far in this scope.
        int64_t heapCalls() const { return m_heapCalls; }

    private:
        friend class CPoolAllocator;
        HeapFreeScope* m_previous;
        int64_t m_heapCalls = 0;
    };

    // Raises every reserve's target to the most blocks its class lent since the last top-up and
    // makes the reserve hold that many blocks again. Does nothing inside a heap-free scope, and
    // nothing but one atomic load when no class lent a block since the last call.
    static void topUpReserves();
    // Raises the reserve target of the largest class to at least blocks and has the next top-up
    // fill it: the store that a class without a reserve of its own borrows from the first time a
    // heap-free thread needs it.
    static void seedLargestReserve(int blocks);
    // Regions for large blocks that a heap-free thread takes instead of the heap: classes of 8, 16,
    // 32 and 64 kB with the block's header. Such a thread's large blocks given back wait for the
    // next top-up, which frees them and fills every class to the most regions it lent since the
    // last (a request the class could not serve counts as lent).
    static constexpr int kLargeStoreClassCount = 4;
    // Raises the targets of the classes to at least the counts given; the next top-up fills them.
    static void seedLargeBlockStore(const int (&regions)[kLargeStoreClassCount]);
    // Regions in store in a class, for tests and diagnostics.
    static int largeBlockStoreCount(int classIndex);
    // Whether the calling thread is inside a heap-free scope.
    static bool inHeapFreeScope();

    // In builds that route the framework's entries to malloc: the requests the calling thread made
    // through allocate and reallocate that a pool build serves without the heap (those of at most
    // kLargestClassSize bytes, and on a heap-free thread those a region in store holds); always 0 in
    // a pool build.
    static int64_t routedClassRequests();

    // A snapshot of one size class, for tests and diagnostics; only consistent while no other
    // thread uses that class.
    struct ClassInfo {
        int stride;
        int maxItemsPerChunk;
        int nextChunkItemCount;
        int chunkCount;
        int freeCount; // on the free list or not yet carved from the newest chunk
        int reserveCount;
        int reserveTarget;
    };
    static ClassInfo classInfo(int classIndex);
    // Address of the block that the next allocation of this class would return, or null.
    static const void* peekFree(int classIndex);

private:
    static void* refill(int classIndex);
    static void* allocateLarge(size_t n);
    static void countHeapCall();
    // In builds that route to malloc: counts a request as routed or as a heap call.
    static void countRoutedOrHeapCall(size_t n);
};

// Framework objects are made and released through the pool.
#define TML_POOL_OBJECT                                                                                      \
    static void* operator new(size_t n) {                                                                    \
        return ::tml::CPoolAllocator::allocate(n);                                                           \
    }                                                                                                        \
    static void operator delete(void* p) {                                                                   \
        ::tml::CPoolAllocator::free(p);                                                                      \
    }

} // namespace tml
