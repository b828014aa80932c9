/*
 * Checks, on x86-64 only, a scope guard for the floating-point control word. Each test writes a
 * caller's word, opens a guard in a block and reads the word inside and after it. The guard masks
 * five exceptions and rounds to nearest, and at the end of the block puts back a word it found
 * different.
 */
#include "Platform/CFloatingPointGuard.h"

#include <gtest/gtest.h>

using tml::CFloatingPointGuard;

#if defined(__x86_64__)

namespace {

using G = CFloatingPointGuard;
constexpr uint32_t kDefault = 0x1F80; // every exception masked, round to nearest
constexpr uint32_t kFlags = 0x3F;     // the sticky exception flags
constexpr uint32_t kFiveMasks =
    G::kInvalidMask | G::kDivideByZeroMask | G::kOverflowMask | G::kUnderflowMask | G::kInexactMask;

class FloatingPointGuardTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = G::readControlWord(); }
    // Some cases unmask exceptions, which would otherwise trap in later code on this thread.
    void TearDown() override { G::writeControlWord(m_saved); }

private:
    uint32_t m_saved = 0;
};

} // namespace

TEST_F(FloatingPointGuardTest, SetsTheFrameworkModeAndPutsTheCallersWordBack) {
    struct Case {
        const char* what;
        uint32_t caller;
        bool changes;
    };
    const Case cases[] = {
        {"the framework's own mode", kDefault, false},
        {"overflow unmasked, round toward zero", (kDefault & ~G::kOverflowMask) | G::kRoundTowardZero, true},
        {"flush-to-zero and denormals-are-zero, invalid unmasked",
         (kDefault & ~G::kInvalidMask) | G::kFlushToZero | G::kDenormalsAreZero, true},
        {"round up only", kDefault | (2u << 13), true},
        {"denormal exception unmasked", kDefault & ~G::kDenormalMask, true},
        {"every exception unmasked, flush-to-zero", G::kFlushToZero | G::kRoundTowardZero, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        G::writeControlWord(c.caller);
        {
            G guard;
            // True even when only the denormal mask differs, a bit the guard then leaves as it is.
            EXPECT_EQ(guard.changed(), c.changes);
            const uint32_t inside = G::readControlWord() & ~kFlags;
            EXPECT_EQ(inside & kFiveMasks, kFiveMasks);
            EXPECT_EQ(inside & G::kRoundingControl, 0u);
            // Left as the caller had them.
            const uint32_t untouched = G::kDenormalMask | G::kFlushToZero | G::kDenormalsAreZero;
            EXPECT_EQ(inside & untouched, c.caller & untouched);
        }
        EXPECT_EQ(G::readControlWord() & ~kFlags, c.caller);
    }
}

TEST_F(FloatingPointGuardTest, AMatchingWordIsNeitherChangedNorRestoredAndFlagsSurviveTheRestore) {
    G::writeControlWord(kDefault);
    {
        G guard;
        EXPECT_FALSE(guard.changed());
        // A change made inside the block outlives it, which shows that a guard with nothing to
        // restore writes nothing.
        G::writeControlWord(kDefault | G::kRoundTowardZero);
    }
    EXPECT_EQ(G::readControlWord() & ~kFlags, kDefault | G::kRoundTowardZero);

    const uint32_t caller = (kDefault & ~G::kOverflowMask) | G::kRoundTowardZero;
    G::writeControlWord(caller);
    {
        G guard;
        // volatile keeps the multiplication at run time: 1e-300 squared is 1e-600, far below the
        // smallest double.
        volatile double tiny = 1e-300;
        volatile double product = tiny * tiny; // raises underflow and inexact
        (void)product;
        EXPECT_NE(G::readControlWord() & kFlags, 0u);
    }
    EXPECT_EQ(G::readControlWord() & ~kFlags, caller);
    // The caller's word had no flags set, so the restore must keep those raised inside the block.
    EXPECT_NE(G::readControlWord() & kFlags, 0u);
}

#endif
