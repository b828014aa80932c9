// Timed changes and their queues: copies, reference counts, merging while processing is
// suspended, the node pool, and the hand-over of queued changes to the audio thread.
#include "AudioTestSupport.h"

#include "Audio/CAudioParamChangeHandOver.h"
#include "Audio/CAudioParamChangeQueue.h"

#include <atomic>
#include <set>
#include <thread>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Parameters are only compared by address here.
CAudioParam* paramAt(uintptr_t address) {
    // The pointer is made from a bare number, so no object stands behind it. Code under test may
    // store and compare it, but a read through it would be undefined.
    return reinterpret_cast<CAudioParam*>(address);
}
CAudioParam* const kParamA = paramAt(0x1000);
CAudioParam* const kParamB = paramAt(0x2000);

// The result is a copy, so it stays valid when a later merge changes the record's own array. The
// length is elements times element size: 2 elements of size 2 give 4 numbers.
std::vector<double> valuesOf(const CAudioParamTimedChange& record) {
    const CAudioParamChange& c = record.change();
    if (!c.values) return {};
    return std::vector<double>(c.values, c.values + c.elementCount * c.format.elementSize);
}

// Values of a data-typed change are item indices kept as doubles. They are looked up in the
// record's own pool, not in the one the change came from, so the texts can still be read after the
// source pool was cleared.
std::vector<std::string> recordTexts(const CAudioParamTimedChange& record) {
    std::vector<std::string> out;
    for (double value : valuesOf(record))
        out.push_back(utf8(record.data().getString(CAudioParamData::indexOf(value))));
    return out;
}

// Collects bare pointers from head to tail without taking references. They are good only while
// some queue still holds the records, so a test must not use them after the last holder let go.
std::vector<CAudioParamTimedChange*> recordsOf(const CAudioParamChangeQueue& queue) {
    std::vector<CAudioParamTimedChange*> out;
    for (auto* node = queue.head(); node; node = node->next) out.push_back(node->record);
    return out;
}

} // namespace

TEST(AudioParamTimedChange, ARecordCopiesTheChange) {
    CAudioParamChangeQueue queue;
    CAudioParamData pool;
    const int32_t a = pool.addString(CString("a"));
    const int32_t b = pool.addString(CString("b"));
    // The values name b first and then a, so a record that sorted its items would fail. The 0.4
    // added to a's index must not matter: the text found for it below is still "a".
    TestChange c(2, 1, {double(b), double(a) + 0.4}, true, formatOf(1, 1, 6), &pool);
    // The origin is only carried along and compared, so an invented address is enough.
    CObject* const origin = reinterpret_cast<CObject*>(uintptr_t(0x40));
    c.change.origin = origin;
    CAudioParamTimedChange* record = queue.addChange(kParamA, c.change, 0.25);
    ASSERT_NE(record, nullptr);
    pool.clear(); // the record holds copies

    EXPECT_EQ(record->param, kParamA);
    EXPECT_EQ(record->time, 0.25);
    // The queue is the one holder. The pointer returned by addChange adds no reference, so the
    // caller has nothing to give back.
    EXPECT_EQ(record->references(), 1);
    EXPECT_EQ(record->change().group, 2);
    EXPECT_EQ(record->change().firstElement, 1);
    EXPECT_TRUE(record->change().resize);
    EXPECT_EQ(record->change().origin, origin);
    EXPECT_EQ(record->change().format, formatOf(1, 1, 6));
    // The copied change has to point at the record's own pool. Still pointing at the source pool,
    // it would name items that were cleared above.
    EXPECT_EQ(record->change().data, &record->data());
    EXPECT_EQ(recordTexts(*record), (std::vector<std::string>{"b", "a"}));

    // A record without elements has no values.
    TestChange empty(0, 3, {}, true, formatOf(1, 0));
    EXPECT_EQ(queue.addChange(kParamA, empty.change, 0)->change().values, nullptr);
}

// Where ranges meet or overlap, the later change's values win and the record keeps its other
// elements, unless the later change resizes: then everything behind its end is cut. Record {1, 2,
// 3, 4} from 0 with {9} at 1 becomes {1, 9, 3, 4} without resizing, but {1, 9} with it.
TEST(AudioParamTimedChange, MergingJoinsRangesThatMeetOrOverlap) {
    // The fields a, r and recordResize describe the queued record; b, c and resize describe the
    // later change. The rest is the expected outcome: what merge returns, then the record's first
    // element, values and resize flag. For a refused merge these repeat the record as it was.
    struct Case {
        const char* what;
        int32_t a;
        std::vector<double> r;
        bool recordResize;
        int32_t b;
        std::vector<double> c;
        bool resize;
        bool merged;
        int32_t first;
        std::vector<double> after;
        bool resizeAfter;
    };
    // A gap refuses the merge because an element between the ranges would have no value: a record
    // of elements 0 and 1 and a change from 3 say nothing about element 2. In the merged rows the
    // flag afterwards is set if either side had it.
    const Case cases[] = {
        {"touching after", 0, {1, 2}, false, 2, {3, 4}, false, true, 0, {1, 2, 3, 4}, false},
        {"gap after", 0, {1, 2}, false, 3, {3, 4}, false, false, 0, {1, 2}, false},
        {"inside, resizing, cuts the record", 0, {1, 2, 3, 4}, false, 1, {9}, true, true, 0, {1, 9}, true},
        {"overlap at the end, resizing", 0, {1, 2}, false, 1, {7, 8, 9}, true, true, 0, {1, 7, 8, 9}, true},
        {"inside keeps the rest", 0, {1, 2, 3, 4}, true, 1, {9}, false, true, 0, {1, 9, 3, 4}, true},
        {"prepended", 1, {1, 2, 3}, false, 0, {8, 9}, false, true, 0, {8, 9, 2, 3}, false},
        {"touching before", 2, {1, 2}, true, 0, {8, 9}, false, true, 0, {8, 9, 1, 2}, true},
        {"gap before", 3, {1, 2}, false, 0, {8, 9}, false, false, 3, {1, 2}, false},
        {"covering", 1, {1, 2}, false, 0, {5, 6, 7, 8}, false, true, 0, {5, 6, 7, 8}, false},
        {"starting before, resizing, replaces", 1, {1, 2, 3}, false, 0, {5}, true, true, 0, {5}, true},
        {"same start, resizing, empty", 2, {1, 2}, false, 2, {}, true, true, 2, {}, true},
        {"longer than the inline room", 0, std::vector<double>(10, 1.0), false, 10,
         std::vector<double>(10, 2.0), false, true, 0,
         [] {
             // Ten ones in elements 0 to 9, then ten twos from element 10 on: twenty values in one
             // record, which has to keep the old ones while it makes room.
             std::vector<double> v(10, 1.0);
             v.insert(v.end(), 10, 2.0);
             return v;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioParamChangeQueue queue;
        TestChange r(1, c.a, c.r, c.recordResize, formatOf(1, 0));
        // The record is merged into directly, not through the queue's mergeChange, so parameter
        // and time play no part and the range rule is tested alone. The fresh queue gives each row
        // an unmerged record.
        CAudioParamTimedChange* record = queue.addChange(kParamA, r.change, 0);
        TestChange later(1, c.b, c.c, c.resize, formatOf(1, 0));
        EXPECT_EQ(record->merge(later.change), c.merged);
        EXPECT_EQ(record->change().firstElement, c.first);
        EXPECT_EQ(valuesOf(*record), c.after);
        EXPECT_EQ(record->change().resize, c.resizeAfter);
    }

    // Another revision or element size never merges.
    CAudioParamChangeQueue queue;
    TestChange r(1, 0, {1, 2}, false, formatOf(1, 0, 1));
    CAudioParamTimedChange* record = queue.addChange(kParamA, r.change, 0);
    // Both changes start at element 0, which the record covers, so the range cannot be the reason
    // for a refusal. Here only the revision differs, 2 against 1; in the next one only the element
    // size does.
    TestChange revised(1, 0, {5}, false, formatOf(1, 0, 2));
    TestChange wider(1, 0, {5, 6}, false, formatOf(2, 0, 1));
    EXPECT_FALSE(record->merge(revised.change));
    EXPECT_FALSE(record->merge(wider.change));
    // A refused merge must leave the record untouched, as the caller will then queue the change on
    // its own.
    EXPECT_EQ(valuesOf(*record), (std::vector<double>{1, 2}));
}

// After each merge the record's pool must hold the items its values name and nothing else. Without
// that, a record merged into again and again would gather items that no element uses.
TEST(AudioParamTimedChange, MergedStringRecordsOwnExactlyTheirItems) {
    CAudioParamChangeQueue queue;
    CAudioParamData pool;
    std::vector<double> abc;
    for (const char* text : {"a", "b", "c"}) abc.push_back(pool.addString(CString(text)));
    TestChange r(0, 0, abc, false, formatOf(1, 1), &pool);
    CAudioParamTimedChange* record = queue.addChange(kParamA, r.change, 0);

    // This pool numbers its items from 1 too, so x here has the same index as a in the first pool.
    // A merge that copied the index without moving the item would show "a" where "x" belongs.
    CAudioParamData other;
    const double x = other.addString(CString("x"));
    const double y = other.addString(CString("y"));
    TestChange overlap(0, 1, {x}, false, formatOf(1, 1), &other);
    ASSERT_TRUE(record->merge(overlap.change));
    EXPECT_EQ(recordTexts(*record), (std::vector<std::string>{"a", "x", "c"}));
    // Still three items: x came in and b, which no element names any more, went out. A leftover b
    // would make it four.
    EXPECT_EQ(record->data().count(), 3);

    // Covers elements 0 and 1 and so replaces a and the earlier x; c at element 2 lies behind the
    // range and stays, with its item.
    TestChange prepend(0, 0, {y, x}, false, formatOf(1, 1), &other);
    ASSERT_TRUE(record->merge(prepend.change));
    EXPECT_EQ(recordTexts(*record), (std::vector<std::string>{"y", "x", "c"}));
    EXPECT_EQ(record->data().count(), 3);

    // A resizing change without elements still says where the row ends. Starting at 1, it cuts
    // elements 1 and 2, and their items must leave the pool with them.
    TestChange cut(0, 1, {}, true, formatOf(1, 1), &other);
    ASSERT_TRUE(record->merge(cut.change));
    EXPECT_EQ(recordTexts(*record), (std::vector<std::string>{"y"}));
    EXPECT_EQ(record->data().count(), 1);
}

TEST(AudioParamChangeQueue, PendingChangesMergeOnlyWithinTheirParameterGroupAndTime) {
    CAudioParamChangeQueue queue;
    const CAudioParamFormat format = formatOf(1, 0);
    TestChange g1(1, 0, {1}, false, format);
    TestChange g2(2, 0, {2}, false, format);
    TestChange next(1, 0, {5}, false, format);
    // The order matters below, where records are read by position: 0 is group 1 of the first
    // parameter, 1 its group 2, and 2 is group 1 of the second parameter. One change can be queued
    // twice because each record holds a copy.
    queue.addChange(kParamA, g1.change, 0);
    queue.addChange(kParamA, g2.change, 0);
    queue.addChange(kParamB, g1.change, 0);

    // Same parameter, group and time (within the tolerance): merged into the record of group 1.
    EXPECT_TRUE(queue.mergeChange(kParamA, next.change, 1e-17));
    EXPECT_EQ(valuesOf(*recordsOf(queue)[0]), (std::vector<double>{5}));
    // This record has the same group and time but belongs to the other parameter, so it must keep
    // its 1.
    EXPECT_EQ(valuesOf(*recordsOf(queue)[2]), (std::vector<double>{1}));
    // Another time, another group, another parameter: none takes it.
    EXPECT_FALSE(queue.mergeChange(kParamA, next.change, 0.5));
    TestChange g3(3, 0, {5}, false, format);
    EXPECT_FALSE(queue.mergeChange(kParamA, g3.change, 0));
    EXPECT_FALSE(queue.mergeChange(paramAt(0x3000), next.change, 0));

    // A redefinition is never merged and stands between earlier records and later changes.
    TestChange redefine(CAudioParamChange::kRedefine, 0, {0}, true, format);
    EXPECT_FALSE(queue.mergeChange(kParamA, redefine.change, 0));
    queue.addChange(kParamA, redefine.change, 0);
    // Record 0 still matches in parameter, group and time. Taking the change there would move its
    // value in front of the redefinition, which would then act on a value meant to follow it.
    EXPECT_FALSE(queue.mergeChange(kParamA, next.change, 0));
    // A record queued after the redefinition is a candidate again.
    queue.addChange(kParamA, g1.change, 0);
    EXPECT_TRUE(queue.mergeChange(kParamA, next.change, 0));
    const std::vector<CAudioParamTimedChange*> records = recordsOf(queue);
    // Three records, the redefinition and the one queued after it. The refused merges above must
    // not have queued anything themselves.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(valuesOf(*records[4]), (std::vector<double>{5}));

    // A redefinition queued earlier in time does not separate later records.
    CAudioParamChangeQueue later;
    later.addChange(kParamA, g1.change, 0.5);
    // This redefinition was queued second but is due at 0.25, before the record at 0.5. A change
    // for 0.5 comes after it in any case, so merging the two changes for 0.5 does not alter the
    // order in which things take effect.
    later.addChange(kParamA, redefine.change, 0.25);
    EXPECT_TRUE(later.mergeChange(kParamA, next.change, 0.5));
}

TEST(AudioParamChangeQueue, NodesComeFromDoublingBlocksAndAreReused) {
    CAudioParamChangeQueue queue;
    EXPECT_EQ(queue.nodeCount(), 0);
    EXPECT_EQ(queue.blockCount(), 0);
    TestChange c(0, 0, {1}, false, formatOf(1, 0));
    // Blocks hold 1, 2 and 4 nodes, which makes 1, 3 and 7 in total. In the last step four changes
    // find three free nodes, so the fourth needs a new block.
    const int32_t expectedNodes[] = {1, 3, 7};
    for (int step = 0; step < 3; ++step) {
        // Clearing keeps the blocks and frees their nodes for reuse. If it gave the memory back,
        // the totals would not add up from step to step.
        queue.clear();
        for (int i = 0; i < (1 << step); ++i) queue.addChange(kParamA, c.change, 0);
        EXPECT_EQ(queue.nodeCount(), expectedNodes[step]);
        EXPECT_EQ(queue.blockCount(), step + 1);
    }

    // Once grown, the queue takes its nodes from the free list.
    for (int i = 0; i < 3; ++i) queue.addChange(kParamA, c.change, 0);
    // The four changes of the last step and the three just added occupy all seven nodes. Seven
    // different addresses show that no node was handed out twice.
    std::set<const void*> nodes;
    for (auto* node = queue.head(); node; node = node->next) nodes.insert(node);
    EXPECT_EQ(nodes.size(), 7u);
    queue.clear();
    // Seven changes must find room in the same seven nodes. Only membership in the set is checked,
    // as the order in which free nodes are reused does not matter.
    for (int i = 0; i < 7; ++i) queue.addChange(kParamA, c.change, 0);
    EXPECT_EQ(queue.nodeCount(), 7);
    for (auto* node = queue.head(); node; node = node->next) EXPECT_EQ(nodes.count(node), 1u);
    // The eighth change finds no free node and brings a block of 8: 7 + 8 = 15 nodes in four
    // blocks.
    queue.addChange(kParamA, c.change, 0);
    EXPECT_EQ(queue.nodeCount(), 15);
    EXPECT_EQ(queue.blockCount(), 4);
}

TEST(AudioParamChangeQueue, RecordsAreSharedByReferenceAndEntriesRemovedWhileWalking) {
    CAudioParamChangeQueue pending;
    CAudioParamChangeQueue module;
    // Held by pointer, so when the vector grows it moves the pointers and the changes stay where
    // they are.
    std::vector<std::unique_ptr<TestChange>> changes;
    for (int i = 0; i < 4; ++i) {
        changes.push_back(
            std::make_unique<TestChange>(0, i, std::vector<double>{double(i)}, false, formatOf(1, 0)));
        // First element, value and time are all i, so a record can be told by its time in the
        // checks below.
        pending.addChange(kParamA, changes.back()->change, i);
    }
    // append shares the record itself, so both queues show the same addresses and each record has
    // two references. Each queue has its own nodes, which is why one can drop an entry without
    // disturbing the other.
    for (CAudioParamTimedChange* record : recordsOf(pending)) ASSERT_TRUE(module.append(record));
    EXPECT_EQ(recordsOf(module), recordsOf(pending));
    EXPECT_EQ(recordsOf(module)[0]->references(), 2);

    // A consumer takes out the records that are due (the first and the last), keeping the others.
    CAudioParamChangeQueue::Node* previous = nullptr;
    // The loop header has no step because remove returns the node to go on with. A removed node
    // must not be asked for its next one, as it may already be on the free list.
    for (auto* node = module.head(); node;) {
        // Time 0 is the head, removed while previous is still null, and time 3 is the tail, after
        // which the tail has to move back to the record of time 2.
        if (node->record->time == 0 || node->record->time == 3) {
            node = module.remove(previous, node);
        } else {
            // previous advances only past nodes that are kept. After a removal it must stay, as it
            // is still the node in front of the next one.
            previous = node;
            node = node->next;
        }
    }
    const std::vector<CAudioParamTimedChange*> left = recordsOf(module);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->time, 1);
    EXPECT_EQ(module.tail()->record, left[1]);
    // The module gave back its reference to the first record, which leaves the pending queue's
    // own.
    EXPECT_EQ(recordsOf(pending)[0]->references(), 1);
    EXPECT_EQ(left[0]->references(), 2);

    // Clearing the pending queue leaves the module the only holder; the tail stays right.
    pending.clear();
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_EQ(left[1]->references(), 1);
    // Takes out the second of two nodes, so head and tail become the same. It also gives up the
    // last reference to left[1], which must not be used from here on.
    module.remove(module.head(), module.head()->next);
    EXPECT_EQ(module.tail(), module.head());
    TestChange more(0, 9, {9}, false, formatOf(1, 0));
    // Queueing after the tail was removed shows that the tail is usable: a stale one would link
    // the new node behind an entry that is no longer in the queue.
    module.addChange(kParamA, more.change, 9);
    EXPECT_EQ(module.tail()->record->time, 9);
    EXPECT_EQ(module.head()->next, module.tail());
}

TEST(AudioParamChangeHandOver, TheAudioThreadTakesPendingChangesWithoutWaitingOrAllocating) {
    CCriticalSection audioLock;
    CAudioParamChangeHandOver handOver(audioLock);
    // Nothing was queued yet, so there is no queue to take and the caller must be ready for null.
    EXPECT_EQ(handOver.take(), nullptr);

    TestChange c(0, 0, {1}, false, formatOf(1, 0));
    // Changes are added to the pending queue under the same lock that take has to obtain, since
    // take swaps that queue. addChange does not merge, so count changes make count records.
    auto queueChanges = [&](int count) {
        CCriticalSectionLock guard(audioLock);
        for (int i = 0; i < count; ++i) handOver.pending().addChange(kParamA, c.change, i);
    };
    queueChanges(3);
    CAudioParamChangeQueue* first = handOver.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(recordsOf(*first).size(), 3u);
    EXPECT_NE(&handOver.pending(), first);
    EXPECT_TRUE(handOver.pending().isEmpty());

    // While another thread holds the audio lock, nothing is handed over and nothing waits.
    queueChanges(3);
    {
        // held makes sure the lock is taken before take is tried, and release keeps it taken until
        // take has returned. Without the first, take could run too early and succeed.
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread holder([&] {
            CCriticalSectionLock guard(audioLock);
            held = true;
            while (!release) std::this_thread::yield();
        });
        while (!held) std::this_thread::yield();
        EXPECT_EQ(handOver.take(), nullptr);
        // Set only after take came back. If take waited for the lock, the two threads would wait
        // for each other and the test would hang instead of passing.
        release = true;
        holder.join();
    }
    // The queue taken before has been emptied; now the two queues swap again.
    EXPECT_TRUE(first->isEmpty());
    // The three changes queued before the refused attempt are still pending, so this attempt gets
    // them.
    CAudioParamChangeQueue* second = handOver.take();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(&handOver.pending(), first);

    // Once both queues have grown, taking a queue (which empties the one taken before) and walking
    // it allocate nothing.
    for (int block = 0; block < 10; ++block) {
        // Queueing stays outside the measured part: only the taking side has to do without
        // allocation.
        queueChanges(3);
        int seen = 0;
        expectNoAllocation([&] {
            CAudioParamChangeQueue* taken = handOver.take();
            // A null queue leaves seen at 0, so a failed take shows up in the check below and not
            // as a crash.
            for (auto* node = taken ? taken->head() : nullptr; node; node = node->next) ++seen;
        });
        EXPECT_EQ(seen, 3);
    }
    handOver.finish();
}

// take may fail whenever the producer holds the lock. The test shows that such misses only delay
// changes: none is lost, repeated or reordered.
TEST(AudioParamChangeHandOver, ChangesQueuedOnOneThreadReachTheAudioThreadInOrder) {
    CCriticalSection audioLock;
    CAudioParamChangeHandOver handOver(audioLock);
    constexpr int kChanges = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kChanges; ++i) {
            TestChange c(0, 0, {double(i)}, false, formatOf(1, 0));
            // The change is built before the lock is taken, so the lock is held just for the
            // queueing.
            CCriticalSectionLock guard(audioLock);
            handOver.pending().addChange(kParamA, c.change, 0);
        }
        done = true;
    });
    int expected = 0;
    bool ordered = true;
    for (;;) {
        // Must be read before take. Read afterwards, it could turn true after an empty take
        // although the producer had queued its last changes in between, and the loop would leave
        // them behind. Once it is true the producer no longer uses the lock, so null really means
        // that nothing is left.
        const bool finished = done;
        if (CAudioParamChangeQueue* taken = handOver.take()) {
            // The counter stands behind the &&, so it stops at the first value out of order and
            // the final count then fails as well.
            for (auto* node = taken->head(); node; node = node->next)
                ordered = ordered && node->record->change().values[0] == expected++;
        } else if (finished) {
            break;
        }
    }
    producer.join();
    handOver.finish();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(expected, kChanges);
}
