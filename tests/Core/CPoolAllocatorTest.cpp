#include "Core/CPoolAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using tml::CPoolAllocator;

namespace {

uint8_t classByteOf(const void* p) {
    return static_cast<const uint8_t*>(p)[-1];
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
