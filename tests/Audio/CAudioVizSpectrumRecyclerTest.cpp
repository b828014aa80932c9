#include "Audio/CAudioVizSpectrumRecycler.h"
#include "Audio/CAudioVizDataSpectrum.h"

#include <gtest/gtest.h>

namespace tml {
namespace {

// A released record comes back blank with its block, and the next take hands it out again.
TEST(VizSpectrumRecycler, ReleasedRecordsAreTakenAgain) {
    auto* recycler = new CAudioVizSpectrumRecycler();
    recycler->reserve(2, 600);
    EXPECT_EQ(recycler->recordCount(), 2);
    CAudioVizDataSpectrum* first = recycler->take(600);
    CAudioVizDataSpectrum* second = recycler->take(600);
    EXPECT_NE(first, second);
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

    CAudioVizDataSpectrum* again = recycler->take(600);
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

    // None free: a new one, grown to the room asked for.
    CAudioVizDataSpectrum* third = recycler->take(2000);
    EXPECT_EQ(recycler->recordCount(), 3);
    EXPECT_GE(third->capacity(), 2000);
    third->release();
    second->release();
    again->release();
    // Free records grow to a larger room.
    recycler->reserve(1, 3000);
    EXPECT_EQ(recycler->recordCount(), 3);
    CAudioVizDataSpectrum* grown = recycler->take(10);
    EXPECT_GE(grown->capacity(), 3000);
    grown->release();
    recycler->releaseOwner();
}

// Records out when the owner lets go keep the store until the last of them is back or destroyed
// (the sanitizers see any block left or used after it went).
TEST(VizSpectrumRecycler, RecordsOutliveTheOwner) {
    auto* recycler = new CAudioVizSpectrumRecycler();
    recycler->reserve(1, 1000);
    CAudioVizDataSpectrum* kept = recycler->take(1000);
    CAudioVizDataSpectrum* destroyed = recycler->take(1000);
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
