// Noted ranges get their pages, and only they, from a prefault on a thread that does not run audio
// blocks; on one that does, or under a hold, nothing is asked of the system until another thread
// answers the request.
#include "Platform/PagePrefault.h"
#include "Platform/AudioThreadMark.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

namespace tml {
namespace {

TEST(PagePrefault, NotedRangesGetTheirPagesOnlyOffTheAudioThread) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    constexpr int kPages = 40;
    auto* region = static_cast<unsigned char*>(
        mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    auto present = [&] {
        std::vector<unsigned char> state(kPages);
        EXPECT_EQ(mincore(region, kPages * page, state.data()), 0);
        std::vector<bool> result;
        for (unsigned char s : state) result.push_back((s & 1) != 0);
        return result;
    };
    // Written bytes stay what they are.
    std::memset(region + 2 * page + 100, 0x5a, 16);

    prefaultNotedPages();
    ASSERT_EQ(notedPrefaultRanges(), 0);
    // Pages 2 to 9 and 9 to 12 (touching: one range, ending inside page 12), and 30.
    notePagesToPrefault(region + 2 * page + 64, 7 * page);
    notePagesToPrefault(region + 9 * page, 3 * page + 1);
    notePagesToPrefault(region + 30 * page + 8, 16);
    EXPECT_EQ(notedPrefaultRanges(), 2);

    int64_t audioCalls = -1;
    std::thread audio([&] {
        markAudioThread();
        prefaultNotedPages();
        prefaultRequestedPages();
        audioCalls = prefaultCallsOfThisThread();
    });
    audio.join();
    EXPECT_EQ(audioCalls, 0);
    EXPECT_EQ(notedPrefaultRanges(), 2);
    std::vector<bool> before = present();
    for (int p = 3; p < kPages; ++p) EXPECT_FALSE(before[size_t(p)]) << "page " << p;

    const int64_t callsBefore = prefaultCallsOfThisThread();
    {
        PagePrefaultHold hold;
        prefaultNotedPages();
        EXPECT_EQ(prefaultCallsOfThisThread(), callsBefore);
        EXPECT_EQ(notedPrefaultRanges(), 2);
    }
    prefaultRequestedPages();
    EXPECT_EQ(notedPrefaultRanges(), 0);
    EXPECT_EQ(prefaultCallsOfThisThread() - callsBefore, 2);
    std::vector<bool> after = present();
    for (int p = 0; p < kPages; ++p)
        EXPECT_EQ(after[size_t(p)], (p >= 2 && p <= 12) || p == 30) << "page " << p;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(region[2 * page + 100 + size_t(i)], 0x5a);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(region[9 * page + size_t(i)], 0);

    // Answered: a later answer has nothing to do.
    prefaultRequestedPages();
    EXPECT_EQ(prefaultCallsOfThisThread() - callsBefore, 2);
    munmap(region, kPages * page);
}

} // namespace
} // namespace tml
