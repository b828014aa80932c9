// The numbers that tell threads apart.
#include "Platform/AudioThreadMark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

using namespace tml;

// The C library hands a joined thread's stack and thread-local block to the next thread it starts:
// a number taken from either would be the ended thread's again. Each thread keeps the number it was
// given, and no later thread gets it.
TEST(AudioThreadMarkTest, AThreadsTagIsNeverGivenToALaterThread) {
    const uint64_t own = currentThreadTag();
    EXPECT_NE(own, 0u);
    EXPECT_EQ(currentThreadTag(), own);
    std::vector<uint64_t> tags{own};
    for (int i = 0; i < 16; ++i) {
        uint64_t first = 0, again = 0;
        std::thread([&] {
            first = currentThreadTag();
            again = currentThreadTag();
        }).join();
        EXPECT_EQ(again, first);
        tags.push_back(first);
    }
    EXPECT_EQ(std::set<uint64_t>(tags.begin(), tags.end()).size(), tags.size());
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 0u), 0);
}
