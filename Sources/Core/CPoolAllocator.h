#pragma once
// The framework's allocator of small blocks: 255 size classes of 16 to 4080 usable bytes in steps
// of 16, each recycling its blocks through a lock-free free list; larger requests go to the heap
// behind a header of the same shape, so one free and one reallocate serve both kinds of block.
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

    // A snapshot of one size class, for tests and diagnostics; only consistent while no other
    // thread uses that class.
    struct ClassInfo {
        int stride;
        int maxItemsPerChunk;
        int nextChunkItemCount;
        int chunkCount;
        int freeCount;
    };
    static ClassInfo classInfo(int classIndex);
    // Address of the block that the next allocation of this class would return, or null.
    static const void* peekFree(int classIndex);

private:
    static void* refill(int classIndex);
    static void* allocateLarge(size_t n);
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
