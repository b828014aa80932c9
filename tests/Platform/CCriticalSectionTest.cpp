#include "Platform/CCriticalSection.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

using tml::CCriticalSection;
using tml::CCriticalSectionLock;

namespace {

// Whether another thread can enter the lock now.
bool freeForOthers(CCriticalSection& lock) {
    bool entered = false;
    std::thread other([&] {
        entered = lock.tryEnter();
        if (entered) lock.leave();
    });
    other.join();
    return entered;
}

} // namespace

TEST(CCriticalSection, TheOwnerReentersAndOthersWaitUntilItsLastLeave) {
    CCriticalSection lock;
    EXPECT_TRUE(freeForOthers(lock));
    {
        CCriticalSectionLock outer(lock);
        EXPECT_TRUE(lock.tryEnter()); // the owner again
        lock.leave();
        {
            CCriticalSectionLock inner(lock);
            EXPECT_FALSE(freeForOthers(lock));
        }
        EXPECT_FALSE(freeForOthers(lock)); // still held once
    }
    EXPECT_TRUE(freeForOthers(lock));
}

// Objects that hold locks are recycled through the pool, so new locks take the places of destroyed
// ones. Two locks taken in one order, destroyed, and two new ones at the same addresses taken in
// the other order are four locks without an inversion: under ThreadSanitizer this test fails with
// a lock-order inversion when a lock's history outlives it.
TEST(CCriticalSection, ALockMadeWhereADestroyedOneLayStartsWithoutItsHistory) {
    alignas(CCriticalSection) unsigned char first[sizeof(CCriticalSection)];
    alignas(CCriticalSection) unsigned char second[sizeof(CCriticalSection)];
    for (int round = 0; round < 2; ++round) {
        auto* a = new (first) CCriticalSection();
        auto* b = new (second) CCriticalSection();
        {
            CCriticalSectionLock outer(round == 0 ? *a : *b);
            CCriticalSectionLock inner(round == 0 ? *b : *a);
            EXPECT_FALSE(freeForOthers(*a));
            EXPECT_FALSE(freeForOthers(*b));
        }
        EXPECT_TRUE(freeForOthers(*a));
        EXPECT_TRUE(freeForOthers(*b));
        b->~CCriticalSection();
        a->~CCriticalSection();
    }
}
