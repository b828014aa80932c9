#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioStream.h"

#include <gtest/gtest.h>

#include <memory>

namespace tml {
namespace {

struct QueueContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};

TEST(AudioBlockQueue, GrowsInsteadOfWrappingWhenFullAndKeepsEveryBlock) {
    std::unique_ptr<CKOLMAContext, QueueContextDeleter> context(CKOLMAContext::create());
    CAudioBlockQueue queue;
    queue.setChannel(17, 2, 64);
    int grown = 0;
    for (int i = 0; i < 20; ++i) grown += queue.append(context->acquireSlot(8), i + 1);
    EXPECT_EQ(grown, 1); // the 16th block
    EXPECT_EQ(queue.capacity(), 32);
    EXPECT_EQ(queue.queuedSamples(), 20 * 21 / 2);

    // A block put before the head of a full ring grows it too, and becomes the head.
    CAudioBlockQueue full;
    for (int i = 0; i < 15; ++i) full.append(context->acquireSlot(8), 1);
    ASSERT_TRUE(full.isFull());
    EXPECT_TRUE(full.prepend(context->acquireSlot(8), 441));
    EXPECT_EQ(full.head->samples, 441);
    EXPECT_EQ(full.queuedSamples(), 441 + 15);

    // Grown records carry the queue's channel; releasing returns every slot.
    int count = 0;
    for (const CAudioBlock* block = queue.head; block != queue.tail; block = block->next, ++count) {
        EXPECT_EQ(block->address, 17);
        EXPECT_EQ(block->group, 2);
        EXPECT_EQ(block->latency, 64);
    }
    EXPECT_EQ(count, 20);
    queue.releaseAll(context.get());
    full.releaseAll(context.get());
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(context->slotsInUse(), 0);
}

TEST(AudioStream, AvailableCountAndSegments) {
    std::unique_ptr<CKOLMAContext, QueueContextDeleter> context(CKOLMAContext::create());
    int32_t changes = 0;
    auto stream = std::make_unique<CAudioStream>(context.get(), 0, 0.0, &changes);
    EXPECT_EQ(stream->refresh(), 0); // nothing written yet

    // A segment never written is replaced, not added to.
    CAudioStreamSegment* first = stream->segmentList.beginSegment(48000.0);
    EXPECT_EQ(stream->segmentList.segments.count(), 1);
    first->addChannel(0, 0, 0)->append(context->acquireSlot(256 * 8), 256);
    EXPECT_EQ(stream->refresh(), -256); // entering the segment
    stream->startMark = stream->startMask = 0;
    EXPECT_EQ(stream->refresh(), 256);

    // While the reader's segment holds blocks it stays; the new one waits behind it.
    CAudioStreamSegment* second = stream->segmentList.beginSegment(96000.0);
    EXPECT_EQ(stream->segmentList.segments.count(), 2);
    EXPECT_EQ(stream->firstSegment(), first);
    EXPECT_EQ(stream->lastSegment, second);
    EXPECT_EQ(stream->refresh(), 256);
    stream.reset();
    EXPECT_EQ(context->slotsInUse(), 0); // queued blocks released with the stream
}

} // namespace
} // namespace tml
