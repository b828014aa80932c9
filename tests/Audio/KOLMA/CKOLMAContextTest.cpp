#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMABlockReserve.h"
#include "Audio/KOLMA/CKOLMAContextWorkspace.h"
#include "Core/CPoolAllocator.h"
#include "Platform/PagePrefault.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tml {
namespace {

// Records what it was called with: the first operand's first value is incremented, the second
// operand (when present) is read into the record.
struct CallRecord {
    int calls = 0;
    int samples = 0;
    double constant = 0.0;
};
CallRecord gRecord;

void recordingRoutine(CKOLMATask* task) {
    ++gRecord.calls;
    gRecord.samples = task->samples;
    gRecord.constant = task->constant;
    task->operand(0)[0] += 1.0;
}

const CKOLMAKernelDesc kRecordOne{recordingRoutine, 1, 1, "KOLMA_test1"};
const CKOLMAKernelDesc kRecordTwo{recordingRoutine, 2, 1, "KOLMA_test2"};

struct ContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};
using ContextPtr = std::unique_ptr<CKOLMAContext, ContextDeleter>;

class KOLMAContextTest : public ::testing::Test {
protected:
    void SetUp() override { gRecord = {}; }
    ContextPtr context{CKOLMAContext::create()};
};

TEST_F(KOLMAContextTest, HandsOutSlotsInIndexOrderAndReusesTheLastReleased) {
    ASSERT_TRUE(context);
    EXPECT_EQ(context->acquireSlot(8), 0);
    EXPECT_EQ(context->acquireSlot(8), 1);
    EXPECT_EQ(context->acquireSlot(8), 2);
    context->releaseSlot(1);
    EXPECT_EQ(context->acquireSlot(8), 1);
    EXPECT_EQ(context->slotsInUse(), 3);
}

TEST_F(KOLMAContextTest, BlocksOnlyGrowAndHoldAtLeastOneAudioBlock) {
    const KOLMAHandle small = context->acquireSlot(16);
    EXPECT_EQ(context->slot(small).capacity, CKOLMAContext::kMinBlockBytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(context->slotData(small)) % CKOLMAContext::kBlockAlignment, 0u);
    const void* block = context->slot(small).data;
    context->releaseSlot(small);

    // A state record that comes back as a sample buffer of 256 samples keeps its block.
    const KOLMAHandle buffer = context->acquireSlot(256 * 8);
    EXPECT_EQ(buffer, small);
    EXPECT_EQ(context->slot(buffer).data, block);
    context->releaseSlot(buffer);

    // A larger request replaces the block with one of exactly that size; a smaller one keeps it.
    EXPECT_EQ(context->acquireSlot(8192), small);
    EXPECT_EQ(context->slot(small).capacity, 8192);
    context->releaseSlot(small);
    EXPECT_EQ(context->acquireSlot(64), small);
    EXPECT_EQ(context->slot(small).capacity, 8192);
}

// A request that the block of the slot released last does not suit (too small, or grown to twice
// the request or more) takes the free slot whose block fits it best, out of the list's order, and
// only grows a block when no free block is large enough.
TEST_F(KOLMAContextTest, RequestsTakeTheBestFittingFreeBlockBeforeGrowingOne) {
    const KOLMAHandle small = context->acquireSlot(16);
    const KOLMAHandle large = context->acquireSlot(32768);
    const KOLMAHandle middle = context->acquireSlot(16384);
    EXPECT_EQ(context->growthCount(), 3);
    const void* largeBlock = context->slot(large).data;
    context->releaseSlot(large);
    context->releaseSlot(middle);
    context->releaseSlot(small); // the list: small, middle, large, then the untouched slots
    EXPECT_EQ(context->acquireSlot(20000), large);
    EXPECT_EQ(context->slot(large).data, largeBlock);
    EXPECT_EQ(context->acquireSlot(10000), middle);
    EXPECT_EQ(context->freeHead(), small) << "the slots passed over keep their places";
    // A grown block at the head is kept for a request that needs it.
    context->releaseSlot(large); // the list: large, small
    EXPECT_EQ(context->acquireSlot(64), small);
    EXPECT_EQ(context->acquireSlot(32768), large);
    EXPECT_EQ(context->growthCount(), 3);
    // Nothing free is large enough: the slot released last grows.
    context->releaseSlot(small);
    EXPECT_EQ(context->acquireSlot(16384), small);
    EXPECT_EQ(context->slot(small).capacity, 16384);
    EXPECT_EQ(context->growthCount(), 4);
    EXPECT_EQ(context->slotsInUse(), 3);
    for (KOLMAHandle h : {small, large, middle}) context->releaseSlot(h);
    EXPECT_EQ(context->slotsInUse(), 0);
}

// A thread that must not reach the heap grows blocks from the blocks in store: a new slot takes a
// block of the smallest class, a larger request one of the class that holds it, and the block given
// up goes back to its class. Only a request above every class reaches the heap (and is counted). A
// top-up afterwards makes the store hold at least what was lent.
TEST_F(KOLMAContextTest, HeapFreeThreadsGrowBlocksFromTheStore) {
    using Reserve = CKOLMABlockReserve;
    const int seeds[Reserve::kClassCount] = {3, 2, 0, 0, 0, 0};
    Reserve::seedTargets(seeds);
    Reserve::topUp();
    ASSERT_GE(Reserve::classInfo(0).count, 3);
    ASSERT_GE(Reserve::classInfo(1).count, 2);
    const int smallBefore = Reserve::classInfo(0).count;
    const int middleBefore = Reserve::classInfo(1).count;
    {
        CPoolAllocator::HeapFreeScope scope;
        const KOLMAHandle a = context->acquireSlot(16);
        const KOLMAHandle b = context->acquireSlot(16);
        EXPECT_EQ(context->slot(a).capacity, Reserve::classBytes(0));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(context->slotData(b)) % CKOLMAContext::kBlockAlignment, 0u);
        EXPECT_EQ(Reserve::classInfo(0).count, smallBefore - 2);
        context->releaseSlot(b);
        // Grown past the smallest class: the next class lends, the smallest block returns to store.
        EXPECT_EQ(context->acquireSlot(Reserve::classBytes(0) + 1000), b);
        EXPECT_EQ(context->slot(b).capacity, Reserve::classBytes(1));
        EXPECT_EQ(Reserve::classInfo(1).count, middleBefore - 1);
        EXPECT_EQ(Reserve::classInfo(0).count, smallBefore - 1);
        EXPECT_EQ(context->growthCount(), 0);
        EXPECT_EQ(scope.heapCalls(), 0);
        // Larger than every class: the heap, counted as growth.
        const KOLMAHandle c = context->acquireSlot(Reserve::kLargestBytes + 8);
        EXPECT_EQ(context->slot(c).capacity, Reserve::kLargestBytes + 8);
        EXPECT_EQ(context->growthCount(), 1);
        // A top-up on the heap-free thread itself changes nothing.
        Reserve::topUp();
        EXPECT_EQ(Reserve::classInfo(0).count, smallBefore - 1);
        for (KOLMAHandle h : {a, b, c}) context->releaseSlot(h);
    }
    Reserve::topUp();
    EXPECT_GE(Reserve::classInfo(0).count, std::max(Reserve::classInfo(0).target, 2));
    EXPECT_GE(Reserve::classInfo(1).count, std::max(Reserve::classInfo(1).target, 1));
}

// An empty class is served by the nearest larger class that holds a block, up to the largest; the
// block goes back to its own class, and the next top-up raises the target of the class asked.
TEST_F(KOLMAContextTest, AnEmptyClassLendsFromTheNearestLargerClass) {
    using Reserve = CKOLMABlockReserve;
    // The three largest classes: k asked, k + 1 empty, k + 2 the largest.
    const int k = Reserve::kClassCount - 3;
    int seeds[Reserve::kClassCount] = {};
    seeds[k] = 1;
    seeds[k + 2] = 1;
    Reserve::seedTargets(seeds);
    Reserve::topUp();
    std::vector<std::pair<void*, int32_t>> taken;
    int lentByK = 0;
    {
        CPoolAllocator::HeapFreeScope scope;
        auto take = [&](int32_t bytes) {
            int32_t capacity = 0;
            void* block = Reserve::take(bytes, capacity);
            if (block) taken.push_back({block, capacity});
            return capacity;
        };
        while (Reserve::classInfo(k).count > 0) {
            ASSERT_EQ(take(Reserve::classBytes(k)), Reserve::classBytes(k));
            ++lentByK;
        }
        while (Reserve::classInfo(k + 1).count > 0)
            ASSERT_EQ(take(Reserve::classBytes(k + 1)), Reserve::classBytes(k + 1));
        const int largest = Reserve::classInfo(k + 2).count;
        ASSERT_GE(largest, 1);
        EXPECT_EQ(take(Reserve::classBytes(k - 1) + 1000), Reserve::classBytes(k + 2));
        ++lentByK;
        EXPECT_EQ(Reserve::classInfo(k + 2).count, largest - 1);
        while (Reserve::classInfo(k + 2).count > 0)
            ASSERT_EQ(take(Reserve::classBytes(k + 2)), Reserve::classBytes(k + 2));
        EXPECT_EQ(take(Reserve::classBytes(k - 1) + 1000), 0);
        for (const auto& [block, capacity] : taken) Reserve::giveBack(block, capacity);
        EXPECT_GE(Reserve::classInfo(k + 2).count, largest);
    }
    Reserve::topUp();
    EXPECT_GE(Reserve::classInfo(k).target, lentByK);
    EXPECT_GE(Reserve::classInfo(k).count, lentByK);
}

// The pages that lie wholly inside a block (no neighbour shares them).
struct InteriorPages {
    char* start;
    size_t length;
    explicit InteriorPages(void* block, int32_t bytes) {
        const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        const auto first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<uintptr_t>(block) + uintptr_t(bytes)) & ~(page - 1);
        start = reinterpret_cast<char*>(first);
        length = end > first ? end - first : 0;
    }
    // How many of them are present.
    int present() const {
        std::vector<unsigned char> state(length / size_t(sysconf(_SC_PAGESIZE)));
        if (mincore(start, length, state.data()) != 0) return -1;
        return int(std::count_if(state.begin(), state.end(), [](unsigned char s) { return (s & 1) != 0; }));
    }
    int count() const { return int(length / size_t(sysconf(_SC_PAGESIZE))); }
};

// A top-up notes every block it puts in store for the next prefault, which makes the block's pages
// present without changing a byte of it.
TEST_F(KOLMAContextTest, TopUpsNoteTheirBlocksForTheNextPrefault) {
    using Reserve = CKOLMABlockReserve;
    const int k = Reserve::kClassCount - 1;
    const int32_t bytes = Reserve::classBytes(k);
    constexpr int kNew = 3;
    prefaultNotedPages();
    ASSERT_EQ(notedPrefaultRanges(), 0);
    int seeds[Reserve::kClassCount] = {};
    seeds[k] = std::max(Reserve::classInfo(k).count, Reserve::classInfo(k).target) + kNew;
    Reserve::seedTargets(seeds);
    Reserve::topUp();
    EXPECT_GT(notedPrefaultRanges(), 0);

    // The new blocks are the class's top; their inner pages are given back to the system (their
    // content is undefined while stored) and a mark is left in each first page.
    void* blocks[kNew];
    {
        CPoolAllocator::HeapFreeScope scope;
        for (void*& block : blocks) {
            int32_t capacity = 0;
            block = Reserve::take(bytes, capacity);
            ASSERT_EQ(capacity, bytes);
        }
    }
    for (int i = kNew - 1; i >= 0; --i) {
        const InteriorPages pages(blocks[i], bytes);
        ASSERT_GT(pages.count(), 8);
        ASSERT_EQ(madvise(pages.start, pages.length, MADV_DONTNEED), 0);
        EXPECT_EQ(pages.present(), 0);
        std::memset(static_cast<char*>(blocks[i]) + 8, 0x5a, 32);
        Reserve::giveBack(blocks[i], bytes);
    }

    prefaultNotedPages();
    EXPECT_EQ(notedPrefaultRanges(), 0);
    for (void* block : blocks) {
        const InteriorPages pages(block, bytes);
        EXPECT_EQ(pages.present(), pages.count());
        for (int i = 8; i < 40; ++i) EXPECT_EQ(static_cast<unsigned char*>(block)[i], 0x5a);
    }
}

TEST_F(KOLMAContextTest, ReferencesKeepASlotUntilTheLastRelease) {
    const KOLMAHandle handle = context->acquireSlot(64);
    context->retainSlot(handle);
    context->releaseSlot(handle);
    EXPECT_EQ(context->slot(handle).link, 1);
    EXPECT_EQ(context->slotsInUse(), 1);
    context->releaseSlot(handle);
    EXPECT_EQ(context->slotsInUse(), 0);
    EXPECT_EQ(context->freeHead(), handle);
}

TEST_F(KOLMAContextTest, AdvancedHandleKeepsItsSlotAndMovesItsAddress) {
    const KOLMAHandle handle = context->acquireSlot(4096);
    const KOLMAHandle advanced = kolmaAdvance(handle, 100);
    EXPECT_EQ(advanced & kKOLMASlotMask, handle & kKOLMASlotMask);
    EXPECT_EQ(static_cast<char*>(context->slotData(advanced)) - static_cast<char*>(context->slotData(handle)),
              800);
    EXPECT_EQ(kolmaAdvance(kKOLMANoHandle, 100), kKOLMANoHandle);
}

TEST_F(KOLMAContextTest, ACallRunsAtOnceAndDropsItsOwnReferences) {
    const KOLMAHandle handle = context->acquireSlot(64);
    context->slotSamples(handle)[0] = 0.0;
    CKOLMATask* task = context->newTask(&kRecordTwo);
    task->samples = 7;
    task->constant = 0.25;
    // The same slot as both operands: two references taken, two dropped.
    task->setOperand(0, handle);
    task->setOperand(1, handle);
    EXPECT_EQ(context->slot(handle).link, 3);
    context->runTask(task);
    EXPECT_EQ(gRecord.calls, 1);
    EXPECT_EQ(gRecord.samples, 7);
    EXPECT_EQ(gRecord.constant, 0.25);
    EXPECT_EQ(context->slotSamples(handle)[0], 1.0);
    EXPECT_EQ(context->slot(handle).link, 1);

    // The emitter may release its own reference once the call is issued; the record is recycled.
    CKOLMATask* again = context->newTask(&kRecordOne);
    EXPECT_EQ(again, task);
    EXPECT_EQ(again->samples, 0);
    again->setOperand(0, handle);
    context->releaseSlot(handle);
    context->runTask(again);
    EXPECT_EQ(context->slotsInUse(), 0);
    context->runTasks();
}

TEST_F(KOLMAContextTest, CompletionNoticeFiresOnceAfterTheNextCallThatUsesTheSlot) {
    const KOLMAHandle watched = context->acquireSlot(64);
    const KOLMAHandle other = context->acquireSlot(64);
    uint8_t ready[2] = {0, 0};
    const CKOLMANotice notice{&ready[0], &ready[1]};
    context->requestNotice(watched, &notice);

    CKOLMATask* unrelated = context->newTask(&kRecordOne);
    unrelated->setOperand(0, other);
    context->runTask(unrelated);
    EXPECT_EQ(ready[0] + ready[1], 0);

    // Read-only use fires the notice as well.
    CKOLMATask* reading = context->newTask(&kRecordTwo);
    reading->setOperand(0, other);
    reading->setOperand(1, watched);
    context->runTask(reading);
    EXPECT_EQ(ready[0], 1);
    EXPECT_EQ(ready[1], 1);
    EXPECT_EQ(context->slot(watched).notice, nullptr);

    ready[0] = ready[1] = 0;
    CKOLMATask* later = context->newTask(&kRecordOne);
    later->setOperand(0, watched);
    context->runTask(later);
    EXPECT_EQ(ready[0] + ready[1], 0);
}

// The emitters' direct call: the same run, skip and notices as a record from the pool, while the
// caller's references are all the slots hold.
TEST_F(KOLMAContextTest, ADirectCallRunsAtOnceAndLeavesTheCallersReferences) {
    const KOLMAHandle out = context->acquireSlot(64);
    const KOLMAHandle watched = context->acquireSlot(64);
    const KOLMAHandle advanced = kolmaAdvance(out, 3);
    context->slotSamples(out)[3] = 0.0;
    uint8_t ready[2] = {0, 0};
    const CKOLMANotice notice{&ready[0], &ready[1]};
    context->requestNotice(watched, &notice);
    const int32_t freeHead = context->freeHead();

    const KOLMAHandle operands[] = {advanced, watched};
    context->runCall(&kRecordTwo, 9, 0.5, operands, 2);
    EXPECT_EQ(gRecord.calls, 1);
    EXPECT_EQ(gRecord.samples, 9);
    EXPECT_EQ(gRecord.constant, 0.5);
    EXPECT_EQ(context->slotSamples(out)[3], 1.0);
    EXPECT_EQ(ready[0] + ready[1], 2);
    EXPECT_EQ(context->slot(watched).notice, nullptr);
    EXPECT_EQ(context->slot(out).link, 1);
    EXPECT_EQ(context->slot(watched).link, 1);
    EXPECT_EQ(context->freeHead(), freeHead);
    EXPECT_EQ(context->slotsInUse(), 2);

    // Skipped, and counted, for an operand without a buffer or one not given; a notice still fires.
    struct Case {
        KOLMAHandle second;
        int count;
    };
    for (const Case& c : {Case{kKOLMANoHandle, 2}, Case{watched, 1}}) {
        ready[0] = ready[1] = 0;
        context->requestNotice(out, &notice);
        const KOLMAHandle given[] = {out, c.second};
        context->runCall(&kRecordTwo, 4, 0.0, given, c.count);
        EXPECT_EQ(ready[0] + ready[1], 2);
    }
    EXPECT_EQ(gRecord.calls, 1);
    EXPECT_EQ(context->skippedTaskCount(), 2);
    EXPECT_EQ(context->slot(out).link, 1);
    EXPECT_EQ(context->freeHead(), freeHead);
}

TEST_F(KOLMAContextTest, ExhaustedSlotsDegradeToSkippedCalls) {
    std::vector<KOLMAHandle> held;
    for (int i = 0; i < CKOLMAContext::kSlotCount; ++i) held.push_back(context->acquireSlot(8));
    EXPECT_EQ(held.back(), CKOLMAContext::kSlotCount - 1);
    EXPECT_EQ(context->freeHead(), -1);

    const KOLMAHandle none = context->acquireSlot(8);
    EXPECT_EQ(none, kKOLMANoHandle);
    EXPECT_EQ(context->exhaustionCount(), 1);
    EXPECT_EQ(context->slotData(none), nullptr);
    // Retaining and releasing "no buffer" touch no slot (slot 4095 would be out of range).
    context->retainSlot(none);
    context->releaseSlot(none);

    // A call with an operand without a buffer is skipped and still drops its other references.
    context->slotSamples(held[0])[0] = 0.0;
    CKOLMATask* task = context->newTask(&kRecordTwo);
    task->setOperand(0, held[0]);
    task->setOperand(1, none);
    context->runTask(task);
    EXPECT_EQ(gRecord.calls, 0);
    EXPECT_EQ(context->skippedTaskCount(), 1);
    EXPECT_EQ(context->slot(held[0]).link, 1);

    // Giving every slot back returns all of them.
    for (KOLMAHandle handle : held) context->releaseSlot(handle);
    EXPECT_EQ(context->slotsInUse(), 0);
    int freeCount = 0;
    for (int32_t i = context->freeHead(); i >= 0; i = context->slot(i).link) ++freeCount;
    EXPECT_EQ(freeCount, CKOLMAContext::kSlotCount);
}

class CountingWorkspace : public CKOLMAContextWorkspace {
public:
    CountingWorkspace(CKOLMAContext* context, int* deleted)
        : CKOLMAContextWorkspace(context), m_deleted(deleted) {}
    ~CountingWorkspace() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST_F(KOLMAContextTest, OwnsItsWorkspacesAndFreesHeldSlotsWhenDestroyed) {
    int deleted = 0;
    EXPECT_EQ(context->findWorkspace(57311), nullptr);
    auto* first = new CountingWorkspace(context.get(), &deleted);
    context->addWorkspace(57311, first);
    context->addWorkspace(65535, new CountingWorkspace(context.get(), &deleted));
    EXPECT_EQ(context->findWorkspace(57311), first);
    EXPECT_EQ(first->context(), context.get());
    // Replacing a workspace deletes the one stored before.
    context->addWorkspace(57311, new CountingWorkspace(context.get(), &deleted));
    EXPECT_EQ(deleted, 1);

    // Slots still held, a recycled task: the sanitizer builds see any leak.
    context->acquireSlot(100000);
    context->runTask(context->newTask(&kRecordOne)); // skipped: no operand set
    context.reset();
    EXPECT_EQ(deleted, 3);
}

} // namespace
} // namespace tml
