#include "Audio/Process/StampCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace tml {
namespace {

// Graphs of several instances take seeds on several threads at once: no take is lost and no two
// takes get the same seed; one thread's takes in a row are consecutive when nobody else takes.
TEST(StampCounterTest, TakesFromSeveralThreadsAreDistinct) {
    constexpr int kThreads = 4;
    constexpr int kTakes = 20000;
    const uint32_t start = gStampCounter.load();
    std::vector<std::vector<uint32_t>> seeds(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seeds, t] {
            for (int i = 0; i < kTakes; ++i) seeds[size_t(t)].push_back(takeStampSeed());
        });
    for (std::thread& thread : threads) thread.join();
    std::vector<uint32_t> all;
    for (const auto& list : seeds) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(gStampCounter.load(), start + uint32_t(kThreads * kTakes));

    const uint32_t first = takeStampSeed();
    EXPECT_EQ(takeStampSeed(), first + 1);
}

} // namespace
} // namespace tml
