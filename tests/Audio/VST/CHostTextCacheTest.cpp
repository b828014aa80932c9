// The texts kept for the host's audio thread: what a load gives back, and loads racing stores that
// never see a text torn between two.
#include "Audio/VST/CHostTextCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace tml;

TEST(HostTextCache, GivesBackTheLastTextOfEachIndexCutToTheAnswersRoom) {
    CHostTextCache cache;
    cache.setCount(3);
    char out[32];
    EXPECT_FALSE(cache.load(0, out, sizeof out)) << "nothing kept yet";
    // The buffer starts uninitialised, so the empty text shows that a failed load still writes a
    // terminator.
    EXPECT_STREQ(out, "");
    cache.store(0, "-12.5");
    cache.store(2, "Program with a long name");
    cache.store(0, "-3.0");
    // With a count of 3 the valid indexes are 0 to 2; stores just outside on either side must
    // leave the kept texts alone.
    cache.store(3, "outside");
    cache.store(-1, "outside");
    ASSERT_TRUE(cache.load(0, out, sizeof out));
    EXPECT_STREQ(out, "-3.0");
    EXPECT_FALSE(cache.load(1, out, sizeof out));
    ASSERT_TRUE(cache.load(2, out, sizeof out));
    EXPECT_EQ(std::string(out),
              std::string("Program with a long name").substr(0, CHostTextCache::kMaxTextBytes));
    // Five bytes hold four characters and the terminator: "-3.0" just fits, the program name is
    // cut to "Prog".
    char small[5];
    ASSERT_TRUE(cache.load(0, small, sizeof small));
    EXPECT_STREQ(small, "-3.0");
    ASSERT_TRUE(cache.load(2, small, sizeof small));
    EXPECT_STREQ(small, "Prog");
    EXPECT_FALSE(cache.load(3, out, sizeof out));
}

TEST(HostTextCache, ALoadMeetingStoresGetsOneWholeTextOrNone) {
    CHostTextCache cache;
    cache.setCount(1);
    // The texts differ in letter and length, so a mix of both equals neither. Each must fit in
    // kMaxTextBytes, or its cut form would count as torn.
    const std::string texts[2] = {"aaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbb"};
    cache.store(0, texts[0].c_str());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int k = 0; !stop.load(); ++k) cache.store(0, texts[k % 2].c_str());
    });
    int torn = 0, loaded = 0;
    for (int k = 0; k < 200000; ++k) {
        char out[CHostTextCache::kMaxTextBytes + 1];
        // A load may fail while a store is under way; that is no tear.
        if (!cache.load(0, out, sizeof out)) continue;
        ++loaded;
        if (out != texts[0] && out != texts[1]) ++torn;
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(torn, 0);
    // Without one successful load, the zero torn count would prove nothing.
    EXPECT_GT(loaded, 0);
}
