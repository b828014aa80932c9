// The changes a host makes on its audio thread, waiting for the control side: the order of their
// postings, a value posted again while it is taken, and posting threads racing a taking one.
#include "Audio/CAudioHostChangeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tml;

namespace {

using Change = CAudioHostChangeQueue::Change;

std::vector<Change> takeAll(CAudioHostChangeQueue& queue) {
    std::vector<Change> taken;
    queue.take([&](const Change& change) {
        taken.push_back(change);
        return true;
    });
    return taken;
}

} // namespace

TEST(AudioHostChangeQueue, TakesEachSlotOnceInTheOrderOfItsLastPosting) {
    CAudioHostChangeQueue queue;
    queue.setParamCount(4);
    queue.postParam(2, 0.1);
    queue.postProgram(3);
    queue.postParam(0, 0.5);
    queue.postParam(2, 0.9);
    // Outside the slots: nothing.
    queue.postParam(-1, 0.2);
    queue.postParam(4, 0.2);
    ASSERT_TRUE(queue.hasPending());
    double value = 0.0;
    int32_t program = -1;
    EXPECT_TRUE(queue.pendingParam(2, value));
    EXPECT_EQ(value, 0.9);
    EXPECT_TRUE(queue.pendingProgram(program));
    EXPECT_EQ(program, 3);
    EXPECT_FALSE(queue.pendingParam(1, value));
    EXPECT_FALSE(queue.pendingParam(4, value));

    const std::vector<Change> taken = takeAll(queue);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_TRUE(taken[0].isProgram);
    EXPECT_EQ(taken[0].index, 3);
    EXPECT_FALSE(taken[1].isProgram);
    EXPECT_EQ(taken[1].index, 0);
    EXPECT_EQ(taken[1].normValue, 0.5);
    EXPECT_EQ(taken[2].index, 2);
    EXPECT_EQ(taken[2].normValue, 0.9);

    EXPECT_FALSE(queue.hasPending());
    EXPECT_FALSE(queue.pendingParam(2, value));
    EXPECT_FALSE(queue.pendingProgram(program));
    EXPECT_TRUE(takeAll(queue).empty());
}

TEST(AudioHostChangeQueue, AValuePostedWhileItsSlotIsTakenWaitsForTheNextTake) {
    CAudioHostChangeQueue queue;
    queue.setParamCount(2);
    queue.postParam(0, 0.25);
    queue.postParam(1, 0.5);
    std::vector<Change> taken;
    queue.take([&](const Change& change) {
        taken.push_back(change);
        // The host sets the parameter again while its first value is being made.
        if (change.index == 0 && change.normValue == 0.25) queue.postParam(0, 0.75);
        return true;
    });
    ASSERT_EQ(taken.size(), 2u);
    ASSERT_TRUE(queue.hasPending());
    double value = 0.0;
    EXPECT_TRUE(queue.pendingParam(0, value));
    EXPECT_EQ(value, 0.75);
    EXPECT_FALSE(queue.pendingParam(1, value));
    taken = takeAll(queue);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].normValue, 0.75);
    EXPECT_FALSE(queue.hasPending());
}

// A change that cannot be made yet stays, with every change after it, for the next take.
TEST(AudioHostChangeQueue, AChangeRefusedStaysWithThoseAfterItForTheNextTake) {
    CAudioHostChangeQueue queue;
    queue.setParamCount(3);
    queue.postParam(0, 0.1);
    queue.postProgram(2);
    queue.postParam(1, 0.2);
    std::vector<Change> made;
    queue.take([&](const Change& change) {
        if (change.isProgram) return false;
        made.push_back(change);
        return true;
    });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].index, 0);
    double value = 0.0;
    int32_t program = -1;
    EXPECT_FALSE(queue.pendingParam(0, value));
    EXPECT_TRUE(queue.pendingProgram(program));
    EXPECT_TRUE(queue.pendingParam(1, value));
    const std::vector<Change> rest = takeAll(queue);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_TRUE(rest[0].isProgram);
    EXPECT_EQ(rest[0].index, 2);
    EXPECT_EQ(rest[1].index, 1);
    EXPECT_FALSE(queue.hasPending());
}

// Two hosts' threads post rising values to slots of their own while a third takes them: every
// slot's values are taken in rising order, and once the posting has ended the last value of each
// slot is the one taken last.
TEST(AudioHostChangeQueue, NoPostingIsLostToATakeRunningMeanwhile) {
    constexpr int kSlots = 8;
    constexpr int kPosts = 20000;
    CAudioHostChangeQueue queue;
    queue.setParamCount(kSlots);
    std::vector<double> applied(kSlots, -1.0);
    bool rising = true;
    std::atomic<int> posting{2};
    auto poster = [&](int firstSlot) {
        for (int k = 0; k < kPosts; ++k) queue.postParam(firstSlot + k % (kSlots / 2), double(k));
        posting.fetch_sub(1);
    };
    std::thread first(poster, 0);
    std::thread second(poster, kSlots / 2);
    auto take = [&] {
        queue.take([&](const Change& change) {
            rising = rising && change.normValue >= applied[size_t(change.index)];
            applied[size_t(change.index)] = change.normValue;
            return true;
        });
    };
    while (posting.load() > 0) take();
    first.join();
    second.join();
    take();
    EXPECT_FALSE(queue.hasPending());
    EXPECT_TRUE(rising);
    for (int slot = 0; slot < kSlots; ++slot) {
        // The last k of the poster that lands on this slot.
        const int last = kPosts - 1 - ((kPosts - 1 - slot % (kSlots / 2)) % (kSlots / 2));
        EXPECT_EQ(applied[size_t(slot)], double(last)) << "slot " << slot;
    }
}
