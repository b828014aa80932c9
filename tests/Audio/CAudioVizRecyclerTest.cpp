#include "Audio/CAudioVizRecycler.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataSpectrum.h"

#include <gtest/gtest.h>

namespace tml {
namespace {

// A released record comes back blank with its block, and the next take hands it out again.
TEST(VizRecycler, ReleasedRecordsAreTakenAgain) {
    auto* recycler = new CAudioVizRecycler(CAudioVizData::kSpectrum);
    recycler->reserve(2, 600);
    EXPECT_EQ(recycler->recordCount(), 2);
    auto* first = static_cast<CAudioVizDataSpectrum*>(recycler->take(600));
    auto* second = static_cast<CAudioVizDataSpectrum*>(recycler->take(600));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->type, CAudioVizData::kSpectrum);
    ASSERT_GE(first->capacity(), 600);
    first->setCount(600);
    const double* block = first->values();
    first->values()[599] = 7.0;
    first->channel = 3;
    first->group = 2;
    first->time = 1.5;
    first->exportSlot = 4;
    first->fftSize = 1024;
    first->mode = 2;
    first->sampleRate = 48000.0;
    first->averagingTime = 0.3;
    CAudioVizData* item = first;
    item->release();

    auto* again = static_cast<CAudioVizDataSpectrum*>(recycler->take(600));
    EXPECT_EQ(recycler->recordCount(), 2);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->count(), 0);
    EXPECT_EQ(again->channel, 0);
    EXPECT_EQ(again->group, 0);
    EXPECT_EQ(again->time, 0.0);
    EXPECT_EQ(again->exportSlot, -1);
    EXPECT_EQ(again->fftSize, 0);
    EXPECT_EQ(again->mode, 0);
    EXPECT_EQ(again->sampleRate, 0.0);
    EXPECT_EQ(again->averagingTime, 0.0);
    again->setCount(600);
    EXPECT_EQ(again->values(), block);
    EXPECT_EQ(again->values()[599], 0.0);

    // Every record out: none is made, whatever is asked for.
    EXPECT_EQ(recycler->take(2000), nullptr);
    EXPECT_EQ(recycler->recordCount(), 2);
    second->release();
    again->release();
    // The store grows to what reserve asks for, and its free records to a larger room.
    recycler->reserve(3, 3000);
    EXPECT_EQ(recycler->recordCount(), 3);
    auto* grown = static_cast<CAudioVizDataSpectrum*>(recycler->take(10));
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(grown->capacity(), 3000);
    grown->release();
    recycler->releaseOwner();
}

// Meter records come back blank too; a store of two hands out two until one is back.
TEST(VizRecycler, MeterRecordsComeBackBlank) {
    auto* recycler = new CAudioVizRecycler(CAudioVizData::kMeter);
    recycler->reserve(2);
    auto* a = static_cast<CAudioVizDataMeter*>(recycler->take());
    auto* b = static_cast<CAudioVizDataMeter*>(recycler->take());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type, CAudioVizData::kMeter);
    EXPECT_EQ(recycler->take(), nullptr);
    a->value = 0.5;
    a->peak = 0.75;
    a->band = 2;
    a->release();
    auto* again = static_cast<CAudioVizDataMeter*>(recycler->take());
    ASSERT_EQ(again, a);
    EXPECT_EQ(again->value, 0.0);
    EXPECT_EQ(again->peak, 0.0);
    EXPECT_EQ(again->band, 0);
    again->release();
    b->release();
    recycler->releaseOwner();
}

// Records out when the owner lets go keep the store until the last of them is back or destroyed
// (the sanitizers see any block left or used after it went).
TEST(VizRecycler, RecordsOutliveTheOwner) {
    auto* recycler = new CAudioVizRecycler(CAudioVizData::kSpectrum);
    recycler->reserve(2, 1000);
    auto* kept = static_cast<CAudioVizDataSpectrum*>(recycler->take(1000));
    CAudioVizData* destroyed = recycler->take(1000);
    ASSERT_TRUE(kept && destroyed);
    EXPECT_EQ(recycler->recordCount(), 2);
    recycler->releaseOwner();
    delete destroyed;
    EXPECT_EQ(recycler->recordCount(), 1);
    kept->setCount(1000);
    kept->values()[999] = 1.0;
    kept->release();
}

} // namespace
} // namespace tml
