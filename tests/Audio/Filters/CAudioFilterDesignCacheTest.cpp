// The process's cache of FIR designs: a design is found by its generator, sample rate and values
// only, a destroyed generator's designs are never found again, and the cache keeps a bounded number.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterDesignCache.h"
#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include <vector>

using namespace tml;

namespace {

using Design = CAudioFilterDesignCache::Design;

// Exercises the process-wide design cache through its static functions. Because the cache is
// shared state that outlives a single test, the fixture empties it before and after each one,
// which lets the tests rely on exact counts. Tests add designs under a generator address, a rate
// and a list of values, then look them up through one helper.
class FilterDesignCacheTest : public ::testing::Test {
protected:
    void SetUp() override { CAudioFilterDesignCache::releaseAll(); }
    void TearDown() override { CAudioFilterDesignCache::releaseAll(); }

    // The number of values is taken from the vector, so a shorter list makes a different key. The
    // caller's design is overwritten on a miss as well.
    static bool found(const CAudioFilterGen* generator, double rate, std::vector<double> values,
                      Design* design = nullptr) {
        Design d;
        const bool hit =
            CAudioFilterDesignCache::find(generator, rate, values.data(), int32_t(values.size()), d);
        if (design) *design = d;
        return hit;
    }
};

} // namespace

TEST_F(FilterDesignCacheTest, ADesignIsFoundByItsWholeKey) {
    CAudioFilterFIRLPGen generator, other;
    const double taps[] = {0.25, 0.5, 0.25};
    const std::vector<double> values = {0.005, 10788.0, 1.0};
    CAudioFilterDesignCache::add(&generator, 44100.0, values.data(), 3, Design{taps, 3, 1});
    Design design;
    // The taps are read next, so a miss has to end the test here.
    ASSERT_TRUE(found(&generator, 44100.0, values, &design));
    EXPECT_EQ(std::vector<double>(design.taps, design.taps + design.tapCount),
              std::vector<double>(taps, taps + 3));
    EXPECT_NE(design.taps, taps) << "the taps are copied";
    EXPECT_EQ(design.latency, 1);
    // Each lookup changes one part of the key: the generator, the rate, one value, and the number
    // of values.
    EXPECT_FALSE(found(&other, 44100.0, values));
    EXPECT_FALSE(found(&generator, 48000.0, values));
    EXPECT_FALSE(found(&generator, 44100.0, {0.005, 10788.0, 2.0}));
    EXPECT_FALSE(found(&generator, 44100.0, {0.005, 10788.0}));
    // The same key again keeps the first design.
    const double changed[] = {1.0};
    CAudioFilterDesignCache::add(&generator, 44100.0, values.data(), 3, Design{changed, 1, 0});
    ASSERT_TRUE(found(&generator, 44100.0, values, &design));
    EXPECT_EQ(design.tapCount, 3);
    EXPECT_EQ(CAudioFilterDesignCache::count(), 1);
}

TEST_F(FilterDesignCacheTest, ADestroyedGeneratorsDesignsAreForgotten) {
    const double taps[] = {1.0};
    const double value = 1.0;
    // Keeps the address beyond the generator's life. A later generator could be placed at the same
    // address, and a surviving entry would then be taken for its own.
    const CAudioFilterGen* address = nullptr;
    {
        CAudioFilterFIRLPGen generator;
        address = &generator;
        CAudioFilterDesignCache::add(&generator, 44100.0, &value, 1, Design{taps, 1, 0});
        EXPECT_TRUE(found(&generator, 44100.0, {value}));
    }
    EXPECT_FALSE(found(address, 44100.0, {value}));
}

TEST_F(FilterDesignCacheTest, AtMostTheMaximumIsKept) {
    CAudioFilterFIRLPGen generator;
    const double taps[] = {1.0};
    // Offers three designs more than fit, with k as the value that tells their keys apart.
    for (int k = 0; k < CAudioFilterDesignCache::kMaxDesigns + 3; ++k) {
        const double value = double(k);
        CAudioFilterDesignCache::add(&generator, 44100.0, &value, 1, Design{taps, 1, 0});
    }
    EXPECT_EQ(CAudioFilterDesignCache::count(), CAudioFilterDesignCache::kMaxDesigns);
    // The first design is still there and the first one past the limit is not: a full cache turns
    // new designs away instead of dropping old ones.
    EXPECT_TRUE(found(&generator, 44100.0, {0.0}));
    EXPECT_FALSE(found(&generator, 44100.0, {double(CAudioFilterDesignCache::kMaxDesigns)}));
}
