#include "Core/CPoolAllocator.h"
#include "Platform/PagePrefault.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using tml::CPoolAllocator;

namespace {

uint8_t classByteOf(const void* p) {
    return static_cast<const uint8_t*>(p)[-1];
}
// The whole pages within [from, to), and how many of them are resident.
struct PageCount {
    int total = 0;
    int resident = 0;
};
PageCount pagesWithin(const uint8_t* from, const uint8_t* to) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
    PageCount count;
    if (end <= start) return count;
    std::vector<unsigned char> map((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, map.data()) != 0) return count;
    count.total = int(map.size());
    for (unsigned char m : map) count.resident += m & 1;
    return count;
}
bool aligned16(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

} // namespace

TEST(CPoolAllocator, ClassOfRequestSizes) {
    struct Case {
        size_t n;
        int cls;
    } cases[] = {{0, 0},      {1, 0},      {16, 0},     {17, 1},    {32, 1},
                 {2016, 125}, {2032, 126}, {4080, 254}, {4081, 255}};
    for (const Case& c : cases) EXPECT_EQ(CPoolAllocator::classOf(c.n), c.cls) << "n=" << c.n;
}

TEST(CPoolAllocator, BlocksAreAlignedAndCarryTheirClass) {
    for (size_t n : {size_t(0), size_t(1), size_t(20), size_t(4080), size_t(4081), size_t(10000)}) {
        void* p = CPoolAllocator::poolAllocate(n);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned16(p)) << n;
        EXPECT_EQ(classByteOf(p), CPoolAllocator::classOf(n)) << n;
        EXPECT_GE(CPoolAllocator::usableSize(p), n);
        std::memset(p, 0xAB, n); // the whole usable area is writable
        CPoolAllocator::poolFree(p);
    }
    CPoolAllocator::poolFree(nullptr);
}

TEST(CPoolAllocator, LargeBlockHeaderRecordsSizeAndDistance) {
    // Over many allocations the heap start varies, so every distance 0..15 is eventually exercised.
    std::vector<void*> blocks;
    for (size_t n = 4081; n < 4081 + 64; ++n) {
        void* p = CPoolAllocator::poolAllocate(n);
        EXPECT_EQ(classByteOf(p), 255);
        EXPECT_EQ(CPoolAllocator::usableSize(p), n);
        uint8_t distance = static_cast<uint8_t*>(p)[-10];
        EXPECT_LE(distance, 15);
        blocks.push_back(p);
    }
    for (void* p : blocks) CPoolAllocator::poolFree(p);
}

TEST(CPoolAllocator, RefillsDoubleUpToTheClassMaximum) {
    // Two classes nobody else uses in this process: one below and one above the 2048-byte stride.
    struct Case {
        int cls;
        int maxItems;
    } cases[] = {{100, 128}, {200, 64}};
    for (const Case& c : cases) {
        const size_t size = size_t(16) * (c.cls + 1);
        CPoolAllocator::ClassInfo info = CPoolAllocator::classInfo(c.cls);
        EXPECT_EQ(info.stride, 16 * (c.cls + 2));
        EXPECT_EQ(info.maxItemsPerChunk, c.maxItems);
        // An untouched class starts with one block per refill; when other code in this process has
        // used the class already, the sequence is checked from where it stands.
        if (info.chunkCount == 0) {
            EXPECT_EQ(info.nextChunkItemCount, 1);
        }
        const int chunksBefore = info.chunkCount;

        std::vector<void*> held;
        int expectedChunk = info.nextChunkItemCount;
        for (int chunk = 1; chunk <= 9; ++chunk) {
            // Drain the list so that the next allocation refills.
            while (CPoolAllocator::classInfo(c.cls).freeCount > 0)
                held.push_back(CPoolAllocator::poolAllocate(size));
            ASSERT_EQ(CPoolAllocator::classInfo(c.cls).nextChunkItemCount, expectedChunk);
            held.push_back(CPoolAllocator::poolAllocate(size));
            info = CPoolAllocator::classInfo(c.cls);
            EXPECT_EQ(info.chunkCount, chunksBefore + chunk);
            EXPECT_EQ(info.freeCount, expectedChunk - 1);
            if (expectedChunk < c.maxItems) expectedChunk *= 2;
        }
        // The highest block of a fresh chunk comes off the list first, then the next lower one.
        void* a = CPoolAllocator::poolAllocate(size);
        void* b = CPoolAllocator::poolAllocate(size);
        EXPECT_EQ(static_cast<uint8_t*>(a) - static_cast<uint8_t*>(b), info.stride);
        held.push_back(a);
        held.push_back(b);
        for (void* p : held) CPoolAllocator::poolFree(p);
    }
}

// Drains a class until its next refill makes a chunk of 64 blocks.
void drainToFullChunks(int cls, std::vector<void*>& held) {
    while (CPoolAllocator::classInfo(cls).nextChunkItemCount < 64 ||
           CPoolAllocator::classInfo(cls).freeCount > 0)
        held.push_back(CPoolAllocator::poolAllocate(size_t(16) * (cls + 1)));
}

// A fresh chunk's blocks are handed out as they are needed, the highest first, each carrying its
// class, and the pages of the blocks not yet asked for stay untouched. Residency is looked at in a
// fresh process, where the C library maps a chunk this size anew instead of reusing freed memory.
TEST(CPoolAllocator, AFreshChunkIsTouchedOnlyAsFarAsItIsUsed) {
    // A class nobody else uses: a full chunk is 64 blocks of 3872 bytes.
    constexpr int kClass = 240;
    constexpr size_t kSize = size_t(16) * (kClass + 1);
    std::vector<void*> held;
    drainToFullChunks(kClass, held);
    const int chunks = CPoolAllocator::classInfo(kClass).chunkCount;
    uint8_t* first = static_cast<uint8_t*>(CPoolAllocator::poolAllocate(kSize));
    held.push_back(first);
    const CPoolAllocator::ClassInfo info = CPoolAllocator::classInfo(kClass);
    ASSERT_EQ(info.chunkCount, chunks + 1);
    ASSERT_EQ(info.freeCount, 63);
    for (int k = 63; k >= 1; --k) {
        void* p = CPoolAllocator::poolAllocate(kSize);
        ASSERT_EQ(p, first + k * size_t(info.stride));
        ASSERT_EQ(classByteOf(p), kClass);
        held.push_back(p);
    }
    EXPECT_EQ(CPoolAllocator::classInfo(kClass).freeCount, 0);
    for (void* p : held) CPoolAllocator::poolFree(p);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            std::vector<void*> own;
            drainToFullChunks(kClass, own);
            uint8_t* base = static_cast<uint8_t*>(CPoolAllocator::poolAllocate(kSize));
            const size_t stride = size_t(CPoolAllocator::classInfo(kClass).stride);
            // Past the first block's pages (the C library and sanitizers may fill the start of a block).
            const uint8_t* rest = base + 2 * stride;
            const uint8_t* end = base + 64 * stride;
            const PageCount before = pagesWithin(rest, end);
            if (before.total < 50 || before.resident != 0) std::_Exit(2);
            // Using every block makes every page resident: the look is able to see it.
            for (int k = 0; k < 63; ++k) std::memset(CPoolAllocator::poolAllocate(kSize), 0x5a, kSize);
            std::_Exit(pagesWithin(rest, end).resident == before.total ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CPoolAllocator, FreedBlocksComeBackLastFreedFirst) {
    void* p[3];
    for (void*& q : p) q = CPoolAllocator::poolAllocate(40);
    CPoolAllocator::poolFree(p[0]);
    CPoolAllocator::poolFree(p[2]);
    CPoolAllocator::poolFree(p[1]);
    EXPECT_EQ(CPoolAllocator::poolAllocate(40), p[1]);
    EXPECT_EQ(CPoolAllocator::poolAllocate(33), p[2]);
    EXPECT_EQ(CPoolAllocator::poolAllocate(48), p[0]);
    for (void* q : p) CPoolAllocator::poolFree(q);
}

TEST(CPoolAllocator, ReallocateAlwaysMovesAndKeepsTheCommonPrefix) {
    struct Case {
        size_t from, to;
        int toClass;
    } cases[] = {{20, 30, 1}, {10000, 5000, 255}, {48, 4100, 255}, {4100, 16, 0}};
    for (const Case& c : cases) {
        uint8_t* p = static_cast<uint8_t*>(CPoolAllocator::poolAllocate(c.from));
        size_t usable = CPoolAllocator::usableSize(p);
        for (size_t i = 0; i < usable; ++i) p[i] = uint8_t(i * 7 + 1);
        uint8_t* q = static_cast<uint8_t*>(CPoolAllocator::poolReallocate(p, c.to));
        EXPECT_NE(q, p) << c.from << "->" << c.to;
        EXPECT_EQ(classByteOf(q), c.toClass);
        size_t kept = usable < c.to ? usable : c.to;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(q[i], uint8_t(i * 7 + 1)) << c.from << "->" << c.to << " @" << i;
        CPoolAllocator::poolFree(q);
    }
    void* fresh = CPoolAllocator::poolReallocate(nullptr, 24);
    EXPECT_EQ(classByteOf(fresh), 1);
    CPoolAllocator::poolFree(fresh);
}

TEST(CPoolAllocator, ConcurrentAllocateAndFreeKeepBlocksPrivate) {
    // Each thread stamps its blocks with its own id and checks the stamp before freeing; a block
    // handed to two threads at once would show the other thread's stamp.
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &corrupted] {
            void* held[16] = {};
            uint32_t seed = 1234u + uint32_t(t);
            for (int i = 0; i < kRounds; ++i) {
                seed = seed * 1664525u + 1013904223u;
                int slot = int(seed >> 28);
                size_t size = 16 + (seed >> 8) % 200; // a few busy classes shared by every thread
                if (held[slot]) {
                    if (*static_cast<uint32_t*>(held[slot]) != uint32_t(t) + 1) corrupted.fetch_add(1);
                    CPoolAllocator::poolFree(held[slot]);
                    held[slot] = nullptr;
                } else {
                    held[slot] = CPoolAllocator::poolAllocate(size);
                    *static_cast<uint32_t*>(held[slot]) = uint32_t(t) + 1;
                }
            }
            for (void* p : held) CPoolAllocator::poolFree(p);
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(corrupted.load(), 0);
}

TEST(CPoolAllocator, ConcurrentRefillsHandEveryBlockToOneThread) {
    // Threads start together on one class and keep every block they get, so the
    // free list runs dry again and again: most allocations meet another thread's refill and wait
    // for it. Every block must reach exactly one thread.
    constexpr int kThreads = 8;
    constexpr int kBlocksPerThread = 4000;
    constexpr int kClass = 60;
    constexpr size_t kSize = size_t(16) * (kClass + 1);
    std::vector<std::vector<void*>> held(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &held, &ready] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            std::vector<void*>& mine = held[size_t(t)];
            mine.reserve(kBlocksPerThread);
            for (int i = 0; i < kBlocksPerThread; ++i) {
                void* p = CPoolAllocator::poolAllocate(kSize);
                std::memset(p, t + 1, kSize);
                mine.push_back(p);
            }
        });
    }
    for (std::thread& th : threads) th.join();

    std::set<void*> all;
    for (int t = 0; t < kThreads; ++t) {
        for (void* p : held[size_t(t)]) {
            all.insert(p);
            const uint8_t* bytes = static_cast<const uint8_t*>(p);
            ASSERT_EQ(classByteOf(p), kClass);
            ASSERT_EQ(bytes[0], uint8_t(t + 1));
            ASSERT_EQ(bytes[kSize - 1], uint8_t(t + 1));
        }
    }
    EXPECT_EQ(all.size(), size_t(kThreads) * kBlocksPerThread);
    for (const std::vector<void*>& mine : held)
        for (void* p : mine) CPoolAllocator::poolFree(p);
}

namespace {

// Takes every free block of a class, so that the next allocation finds the class empty.
void drainClass(int cls, std::vector<void*>& held) {
    while (CPoolAllocator::classInfo(cls).freeCount > 0)
        held.push_back(CPoolAllocator::poolAllocate(size_t(16) * (cls + 1)));
}

} // namespace

// A heap-free thread that empties a class counts every chunk it has to make, keeps the rest of
// each in the class's reserve and lives on the reserve before it makes another; a top-up restores the reserve
// to what was lent, after which the same demand is served by the class's own reserve.
TEST(CPoolAllocator, HeapFreeThreadsLiveOnTheReserveThatTopUpsRestore) {
    constexpr int kClass = 170; // a class nobody else uses in this process
    constexpr size_t kSize = size_t(16) * (kClass + 1);
    constexpr int kDemand = 5;
    std::vector<void*> held;
    CPoolAllocator::topUpReserves();
    const int targetBefore = CPoolAllocator::classInfo(kClass).reserveTarget;
    ASSERT_LT(targetBefore, kDemand) << "the class is in use elsewhere";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        drainClass(kClass, held);
        const int chunksBefore = CPoolAllocator::classInfo(kClass).chunkCount;
        std::vector<void*> taken;
        int64_t heapCalls = 0;
        {
            CPoolAllocator::HeapFreeScope scope;
            for (int i = 0; i < kDemand; ++i) taken.push_back(CPoolAllocator::poolAllocate(kSize));
            // A top-up on the heap-free thread itself changes nothing.
            CPoolAllocator::topUpReserves();
            heapCalls = scope.heapCalls();
        }
        const CPoolAllocator::ClassInfo info = CPoolAllocator::classInfo(kClass);
        EXPECT_EQ(heapCalls, info.chunkCount - chunksBefore);
        if (round == 1) {
            EXPECT_EQ(heapCalls, 0) << "the reserve held the demand of the first round";
        }
        EXPECT_EQ(info.freeCount, 0) << "lent blocks never pass through the free list";
        for (void* p : taken) {
            // Nothing in store the first time: a chunk of the class, or a larger class's block.
            if (round == 1) {
                EXPECT_EQ(classByteOf(p), kClass);
            } else {
                EXPECT_GE(classByteOf(p), kClass);
            }
            EXPECT_TRUE(std::set<void*>(held.begin(), held.end()).count(p) == 0);
        }
        held.insert(held.end(), taken.begin(), taken.end());

        CPoolAllocator::topUpReserves();
        const CPoolAllocator::ClassInfo after = CPoolAllocator::classInfo(kClass);
        EXPECT_EQ(after.reserveTarget, std::max(targetBefore, kDemand));
        EXPECT_EQ(after.reserveCount, std::max(after.reserveTarget, info.reserveCount));
        EXPECT_EQ(after.freeCount, 0) << "a top-up fills the reserve, not the free list";
    }
    // Blocks given back go to their class's free list, where every thread finds them.
    int own = 0;
    for (void* p : held) own += classByteOf(p) == kClass;
    for (void* p : held) CPoolAllocator::poolFree(p);
    EXPECT_GE(CPoolAllocator::classInfo(kClass).freeCount, own);
    EXPECT_GE(own, kDemand) << "the second round lived on the class's own reserve";
}

// Outside a heap-free scope an empty class refills from the heap as before, and the reserve stays
// untouched.
TEST(CPoolAllocator, OtherThreadsRefillWithoutTouchingTheReserve) {
    constexpr int kClass = 171;
    constexpr size_t kSize = size_t(16) * (kClass + 1);
    std::vector<void*> held;
    {
        CPoolAllocator::HeapFreeScope scope;
        drainClass(kClass, held);
        held.push_back(CPoolAllocator::poolAllocate(kSize));
    }
    CPoolAllocator::topUpReserves();
    const int reserve = CPoolAllocator::classInfo(kClass).reserveCount;
    ASSERT_GT(reserve, 0);
    drainClass(kClass, held);
    const int chunks = CPoolAllocator::classInfo(kClass).chunkCount;
    held.push_back(CPoolAllocator::poolAllocate(kSize));
    EXPECT_EQ(CPoolAllocator::classInfo(kClass).chunkCount, chunks + 1);
    EXPECT_EQ(CPoolAllocator::classInfo(kClass).reserveCount, reserve);
    for (void* p : held) CPoolAllocator::poolFree(p);
}

// A class with neither a free block nor a reserve (one the heap-free thread never needed) is served
// by a block of the nearest larger class that has one, without the heap; the block goes back to its
// own class when freed, and the next top-up gives the class asked a reserve of its own.
TEST(CPoolAllocator, HeapFreeThreadsBorrowALargerClassBeforeTheHeap) {
    constexpr int kClass = 172;
    constexpr int kLarger = 176;
    constexpr size_t kSize = size_t(16) * (kClass + 1);
    std::vector<void*> held;
    drainClass(kClass, held);
    ASSERT_EQ(CPoolAllocator::classInfo(kClass).reserveCount, 0) << "the class is in use elsewhere";
    for (int k = kClass + 1; k < kLarger; ++k) drainClass(k, held);
    CPoolAllocator::poolFree(CPoolAllocator::poolAllocate(size_t(16) * (kLarger + 1)));
    const int chunks = CPoolAllocator::classInfo(kClass).chunkCount;
    void* p = nullptr;
    {
        CPoolAllocator::HeapFreeScope scope;
        p = CPoolAllocator::poolAllocate(kSize);
        EXPECT_EQ(scope.heapCalls(), 0);
    }
    EXPECT_EQ(classByteOf(p), kLarger);
    EXPECT_GE(CPoolAllocator::usableSize(p), kSize);
    EXPECT_EQ(CPoolAllocator::classInfo(kClass).chunkCount, chunks);
    std::memset(p, 0x5a, kSize);
    const int largerFree = CPoolAllocator::classInfo(kLarger).freeCount;
    CPoolAllocator::poolFree(p);
    EXPECT_EQ(CPoolAllocator::classInfo(kLarger).freeCount, largerFree + 1);
    CPoolAllocator::topUpReserves();
    EXPECT_GE(CPoolAllocator::classInfo(kClass).reserveTarget, 1);
    EXPECT_GE(CPoolAllocator::classInfo(kClass).reserveCount, 1);
    for (void* q : held) CPoolAllocator::poolFree(q);
}

// A seed gives the largest class a reserve before anything was lent, for the first needs of classes
// without one.
// The seeds' top-up notes the new reserve chunk and regions for the next prefault (their pages are
// not written until a change may take them).
TEST(CPoolAllocator, ASeedFillsTheLargestClassReserve) {
    constexpr int kLargest = CPoolAllocator::kClassCount - 1;
    const int target = CPoolAllocator::classInfo(kLargest).reserveTarget + 3;
    int regions[CPoolAllocator::kLargeStoreClassCount] = {};
    regions[0] = CPoolAllocator::largeBlockStoreCount(0) + 2;
    prefaultNotedPages();
    CPoolAllocator::seedLargestReserve(target);
    CPoolAllocator::seedLargeBlockStore(regions);
    CPoolAllocator::topUpReserves();
    EXPECT_EQ(CPoolAllocator::classInfo(kLargest).reserveTarget, target);
    EXPECT_GE(CPoolAllocator::classInfo(kLargest).reserveCount, target);
    EXPECT_GE(CPoolAllocator::largeBlockStoreCount(0), regions[0]);
    EXPECT_GT(notedPrefaultRanges(), 0);
    // A smaller seed lowers nothing.
    CPoolAllocator::seedLargestReserve(1);
    EXPECT_EQ(CPoolAllocator::classInfo(kLargest).reserveTarget, target);
}

// A heap-free thread's large block comes from the store of regions when its class holds one, and
// from the heap (counted, and a nested scope's count reaching the outer one) otherwise; given back,
// it waits for the next top-up, which frees it and fills the class with what was lent.
TEST(CPoolAllocator, HeapFreeThreadsTakeLargeBlocksFromTheStore) {
    constexpr int kClass = 3;
    constexpr size_t kSize = 60000;
    CPoolAllocator::topUpReserves();
    ASSERT_EQ(CPoolAllocator::largeBlockStoreCount(kClass), 0) << "the class is in use elsewhere";
    {
        CPoolAllocator::HeapFreeScope outer;
        void* p = nullptr;
        {
            CPoolAllocator::HeapFreeScope inner;
            p = CPoolAllocator::poolAllocate(kSize);
            EXPECT_EQ(inner.heapCalls(), 1);
        }
        CPoolAllocator::poolFree(p);
        EXPECT_EQ(outer.heapCalls(), 1) << "given back without the heap";
    }
    CPoolAllocator::topUpReserves();
    EXPECT_EQ(CPoolAllocator::largeBlockStoreCount(kClass), 1);
    {
        CPoolAllocator::HeapFreeScope scope;
        void* q = CPoolAllocator::poolAllocate(kSize);
        EXPECT_EQ(scope.heapCalls(), 0);
        EXPECT_EQ(CPoolAllocator::usableSize(q), kSize);
        EXPECT_EQ(classByteOf(q), CPoolAllocator::kLargeBlockClass);
        std::memset(q, 0x5a, kSize);
        EXPECT_EQ(CPoolAllocator::largeBlockStoreCount(kClass), 0);
        CPoolAllocator::poolFree(q);
        EXPECT_EQ(scope.heapCalls(), 0);
    }
    CPoolAllocator::topUpReserves();
    EXPECT_EQ(CPoolAllocator::largeBlockStoreCount(kClass), 1);
    // A seed raises a class's target before anything was lent.
    const int seeds[CPoolAllocator::kLargeStoreClassCount] = {0, 0, 0, 2};
    CPoolAllocator::seedLargeBlockStore(seeds);
    CPoolAllocator::topUpReserves();
    EXPECT_EQ(CPoolAllocator::largeBlockStoreCount(kClass), 2);
    // Outside a heap-free scope large blocks come from the heap and leave the store alone.
    CPoolAllocator::poolFree(CPoolAllocator::poolAllocate(kSize));
    EXPECT_EQ(CPoolAllocator::largeBlockStoreCount(kClass), 2);
}

// The framework's entries: a build that routes them to malloc counts the requests the pool would
// have served, and a heap-free scope counts the others as heap calls in every build.
TEST(CPoolAllocator, RoutedRequestsAreCountedApartFromHeapCalls) {
    // A block of each class in store first, so that the scope meets no empty class, and a region of
    // the smallest store class for the large block.
    CPoolAllocator::free(CPoolAllocator::allocate(4080));
    CPoolAllocator::free(CPoolAllocator::allocate(100));
    const int seeds[CPoolAllocator::kLargeStoreClassCount] = {1, 0, 0, 0};
    CPoolAllocator::seedLargeBlockStore(seeds);
    CPoolAllocator::topUpReserves();
    ASSERT_GT(CPoolAllocator::largeBlockStoreCount(0), 0);
    const int64_t before = CPoolAllocator::routedClassRequests();
    CPoolAllocator::HeapFreeScope scope;
    void* a = CPoolAllocator::allocate(100);
    a = CPoolAllocator::reallocate(a, 4080);
    void* b = CPoolAllocator::allocate(4081);
    // Larger than any region in store.
    void* c = CPoolAllocator::allocate(size_t(1) << 20);
    CPoolAllocator::free(a);
    CPoolAllocator::free(b);
    CPoolAllocator::free(c);
    const int64_t routed = CPoolAllocator::routedClassRequests() - before;
#if TML_POOL_USE_MALLOC
    EXPECT_EQ(routed, 3) << "the large block a region in store holds is routed";
    EXPECT_EQ(scope.heapCalls(), 1) << "the block no region holds; frees are not seen behind malloc";
#else
    EXPECT_EQ(routed, 0);
    EXPECT_EQ(scope.heapCalls(), 1) << "the block no region holds; a block given back waits for the top-up";
#endif
}
