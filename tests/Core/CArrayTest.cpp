/*
 * Exercises the growable arrays and the byte block: how capacity grows, when storage is inline or
 * from the pool, and what happens to elements as counts change. Most tests drive one container
 * through a sequence of sizes and compare the count, capacity and storage kind after each step,
 * then the contents, so that a move between storage kinds that loses data shows up. The owning
 * array is watched through an element type whose destructor writes to static pointers. A test that
 * sets those pointers must clear them before its local vectors go away.
 */
#include "Core/CArray.h"
#include "Core/CMemoryBlock.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tml;

// Capacity goes from n to 2n+1 when an add finds no room: 0, 1, 3, 7, 15. The default inline room
// is three elements, so the fourth add raises capacity to 7 and leaves inline storage, and the
// eighth raises it to 15.
TEST(CArray, GrowsByTwoNPlusOneMovingToThePoolAtTheFourthElement) {
    CArray<void*> a;
    EXPECT_EQ(a.capacity(), 0);
    // capacity after each add, and whether the storage is inline
    struct Step {
        int capacity;
        bool isInline;
    } steps[] = {{1, true},  {3, true},  {3, true},  {7, false},
                 {7, false}, {7, false}, {7, false}, {15, false}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.add(reinterpret_cast<void*>(uintptr_t(i + 1))), i);
        EXPECT_EQ(a.capacity(), steps[i].capacity) << "after add " << i + 1;
        EXPECT_EQ(a.isInline(), steps[i].isInline) << "after add " << i + 1;
    }
    // Read back after the moves from inline to pool and from one pool block to a larger one. The
    // values start at 1, so a lost slot that reads as null can't pass for a stored element.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], reinterpret_cast<void*>(uintptr_t(i + 1)));
}

TEST(CArray, SetCountNullsNewSlotsAndNeverShrinks) {
    CArray<void*> a;
    a.setCount(5);
    // The requested 5 is not taken as it stands: the growth steps 1, 3, 7 are followed until the
    // count fits.
    EXPECT_EQ(a.capacity(), 7);
    EXPECT_FALSE(a.isInline());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], nullptr);
    a.setCount(2);
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a.capacity(), 7);
}

TEST(CArray, InsertRemoveAndIndexOf) {
    CArray<int> a;
    for (int v : {1, 2, 4}) a.add(v);
    // Starting from 1 2 4, this gives 1 2 3 4, the next insert 0 1 2 3 4, and removing index 1
    // leaves 0 2 3 4.
    a.insert(2, 3);
    a.insert(0, 0);
    a.removeAt(1);
    std::vector<int> got(a.begin(), a.end());
    EXPECT_EQ(got, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(a.indexOf(3), 2);
    EXPECT_EQ(a.indexOf(9), -1);
}

TEST(CArrayBuffer, SmallCapacityMovesBackInline) {
    CArrayBuffer<int, 4> b;
    // The bare buffer takes a capacity exactly as given, without the 2n+1 rounding of the array:
    // 10 exceeds the four inline slots, and the later 3 is reported as 3.
    b.setCapacity(10);
    EXPECT_TRUE(b.isPoolBlock());
    for (int i = 0; i < 10; ++i) b[i] = i * i;
    b.setCapacity(3);
    EXPECT_TRUE(b.isInline());
    EXPECT_EQ(b.capacity(), 3);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 4);
}

namespace {

// Records the order in which elements die and what the owning array still held at that moment.
struct Tracked {
    // Static, because the destructor has no other way to reach the test's vectors. Null pointers
    // switch the recording off.
    static std::vector<int>* deaths;
    static std::vector<int>* countsSeen;
    static COwnedArray<Tracked>* owner;
    // Stays -1 only for a default-constructed element, which tells it from the ones the tests
    // number from 0.
    int id = -1;
    Tracked() = default;
    explicit Tracked(int i) : id(i) {}
    ~Tracked() {
        if (deaths) deaths->push_back(id);
        // Runs while the array is deleting this element, so the count read here shows whether the
        // array lowered it before the delete.
        if (countsSeen && owner) countsSeen->push_back(owner->count());
    }
};
std::vector<int>* Tracked::deaths = nullptr;
std::vector<int>* Tracked::countsSeen = nullptr;
COwnedArray<Tracked>* Tracked::owner = nullptr;

} // namespace

TEST(COwnedArray, DeletesLastFirstAndLowersTheCountBeforeEachDelete) {
    std::vector<int> deaths, counts;
    Tracked::deaths = &deaths;
    Tracked::countsSeen = &counts;
    {
        COwnedArray<Tracked> a;
        Tracked::owner = &a;
        for (int i = 0; i < 5; ++i) a.add(new Tracked(i));
        a.add(static_cast<Tracked*>(nullptr)); // null elements are skipped
        // Removes indices 5 down to 2. The null at 5 logs nothing; the element with id 4 then dies
        // with the count already at 4, followed by 3 and 2, so both logs read the same.
        a.setCount(2);
        EXPECT_EQ(deaths, (std::vector<int>{4, 3, 2}));
        EXPECT_EQ(counts, (std::vector<int>{4, 3, 2}));
        deaths.clear();
        counts.clear();
    }
    // The array's destructor follows the same last-first order for the two elements that were
    // left.
    EXPECT_EQ(deaths, (std::vector<int>{1, 0}));
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));
    // The vectors are locals of this test, and other tests destroy Tracked objects too; left set,
    // these pointers would send their destructors into dead memory.
    Tracked::deaths = nullptr;
    Tracked::countsSeen = nullptr;
    Tracked::owner = nullptr;
}

TEST(COwnedArray, GrowingMakesEmptyRecords) {
    COwnedArray<Tracked> a;
    // Unlike an array of plain pointers, which fills new slots with null, the owning array creates
    // a default-constructed element for each new slot.
    a.setCount(3);
    ASSERT_EQ(a.count(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(a[i], nullptr);
        EXPECT_EQ(a[i]->id, -1);
    }
}

// Pool blocks are rounded up to a multiple of 16: 33 bytes give 48 and 100 give 112. The usable
// size of the inline cases is a 0 that is not checked.
TEST(CMemoryBlock, InlineUpToThirtyTwoBytesThenAnExactPoolBlock) {
    CMemoryBlock b;
    EXPECT_EQ(b.data(), nullptr);
    struct Case {
        int size;
        bool isInline;
        int usable;
    } cases[] = {{0, true, 0}, {32, true, 0}, {33, false, 48}, {100, false, 112}};
    for (const Case& c : cases) {
        b.setSize(c.size);
        EXPECT_EQ(b.size(), c.size);
        EXPECT_EQ(b.isInline(), c.isInline) << c.size;
        // The rounding belongs to the pool itself, so it is not checked when the pool is built on
        // malloc.
        if (!c.isInline && !TML_POOL_USE_MALLOC) {
            EXPECT_EQ(CPoolAllocator::usableSize(b.data()), size_t(c.usable));
        }
    }
    b.clear();
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.size(), 0);
}

TEST(CMemoryBlock, CopiesAndAdoptsBlocks) {
    CMemoryBlock a;
    // Forty bytes are more than the 32 that fit inline, so the copy needs a pool block of its own.
    a.assign("0123456789012345678901234567890123456789", 40);
    CMemoryBlock b(a);
    EXPECT_TRUE(a == b);
    EXPECT_NE(a.data(), b.data());
    void* block = CPoolAllocator::allocate(50);
    std::memset(block, 7, 50);
    // The block changes hands without being copied, so the test does not free it.
    b.adopt(block, 50);
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.data()[49], 7);
}

TEST(CMemoryBlock, ResizingKeepsTheFirstBytes) {
    // Each step moves between the three storage states and keeps the bytes both sizes share.
    const struct {
        int size;
        bool isInline;
    } steps[] = {{10, true}, {32, true}, {33, false}, {5000, false}, {40, false}, {20, true}, {0, true}};
    CMemoryBlock b;
    int previous = 0;
    for (const auto& step : steps) {
        b.resize(step.size);
        ASSERT_EQ(b.size(), step.size);
        EXPECT_EQ(b.isInline(), step.isInline) << step.size;
        if (!step.isInline && !TML_POOL_USE_MALLOC) {
            // Up to 4080 bytes the size is rounded up to 16, so 33 and 40 both give 48; the
            // 5000-byte step gets exactly its size.
            EXPECT_EQ(CPoolAllocator::usableSize(b.data()),
                      step.size > 4080 ? size_t(step.size) : size_t(step.size + 15) / 16 * 16);
        }
        // Checked before the refill below, while the bytes still come from the previous step. In
        // the first step previous is 0 and nothing is compared.
        for (int i = 0; i < std::min(previous, step.size); ++i) ASSERT_EQ(b.data()[i], uint8_t(i * 3)) << i;
        for (int i = 0; i < step.size; ++i) b.data()[i] = uint8_t(i * 3);
        previous = step.size;
    }

    // An adopted block grows like any pool block.
    void* adopted = CPoolAllocator::allocate(50);
    std::memset(adopted, 9, 50);
    b.adopt(adopted, 50);
    b.resize(200);
    EXPECT_EQ(b.data()[49], 9);
    b.clear();
    b.resize(3);
    EXPECT_TRUE(b.isInline());
}

// The inline room is the largest value of the series 1, 3, 7, 15 that does not exceed the
// requested number, so 16 becomes 15 and a request for 15 stays whole.
TEST(CArray, TheInlineCountFollowsTheGrowthRule) {
    static_assert(CArray<int>::kInlineCount == 3);
    static_assert(CArray<int, 3>::kInlineCount == 3);
    static_assert(CArray<int, 15>::kInlineCount == 15);
    static_assert(CArray<int, 16>::kInlineCount == 15);
    static_assert(CArray<int, 1>::kInlineCount == 1);
    CArray<int, 15> a;
    for (int i = 0; i < 15; ++i) a.add(i);
    EXPECT_TRUE(a.isInline());
    a.add(15);
    EXPECT_FALSE(a.isInline());
}

#ifndef NDEBUG
// Debug builds stop at an index outside the elements.
TEST(CArray, IndicesOutsideTheElementsFailAnAssertion) {
    CArray<int> a;
    a.add(1);
    // Each death statement runs in a child process, so the array here still has its one element
    // for the next line. With a count of 1, index 1 is already outside for reading and removing,
    // while insert accepts 1 and rejects 2.
    EXPECT_DEATH(a[1], "");
    EXPECT_DEATH(a[-1], "");
    EXPECT_DEATH(a.removeAt(1), "");
    EXPECT_DEATH(a.insert(2, 0), "");
    EXPECT_DEATH(a.at(2), "");
    // The position just past the last element is allowed here, because at() returns a position and
    // not an element.
    EXPECT_EQ(a.at(1), a.end());
}
#endif

TEST(COwnedArray, AssignCopiesStringsKeepingTheirWidthAndNeverLowersTheCapacity) {
    COwnedArray<CString> source;
    for (const char* text : {"a", "b", "c", "d"}) source.add(CString(text));
    CString wide("e");
    wide.makeWide();
    source.add(wide);

    COwnedArray<CString> target;
    target.assign(source);
    // Five elements need 7 by the growth rule.
    EXPECT_EQ(target.capacity(), 7);
    ASSERT_EQ(target.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(target[i], source[i]) << "a copy, not the source's string";
        EXPECT_TRUE(*target[i] == *source[i]) << i;
        EXPECT_EQ(target[i]->isWide(), i == 4) << i;
    }

    // Assigning the array to itself changes nothing.
    CString* first = target[0];
    // The pointer comparison below shows that the elements themselves stay, not just equal copies
    // of them.
    target.assign(target);
    ASSERT_EQ(target.count(), 5);
    EXPECT_EQ(target[0], first);
    EXPECT_TRUE(*target[4] == CString("e"));

    COwnedArray<CString> empty;
    target.assign(empty);
    EXPECT_EQ(target.count(), 0);
    EXPECT_EQ(target.capacity(), 7);
}
