#pragma once
// Establishes the framework's floating-point mode for the length of a scope: every entry from the
// host, from a window procedure or the message loop, the start-up, the unload and the entry of a
// worker thread holds one.
//
// On x86-64 the mode lives in MXCSR. The guard compares the six exception masks and the rounding
// control with "every exception masked, round to nearest". If they differ, the guard sets that mode
// (the invalid, divide-by-zero, overflow, underflow and inexact masks on, rounding to nearest) and
// gives the caller's masks and rounding back when it ends. The denormal-operand mask, flush-to-zero,
// denormals-are-zero and the exception flags are never changed by the guard. A caller whose word
// already matches is neither changed nor restored. On other processors the guard does nothing.
#include <cstdint>

namespace tml {

class CFloatingPointGuard {
public:
    // MXCSR fields.
    static constexpr uint32_t kInvalidMask = 1u << 7;
    static constexpr uint32_t kDenormalMask = 1u << 8;
    static constexpr uint32_t kDivideByZeroMask = 1u << 9;
    static constexpr uint32_t kOverflowMask = 1u << 10;
    static constexpr uint32_t kUnderflowMask = 1u << 11;
    static constexpr uint32_t kInexactMask = 1u << 12;
    static constexpr uint32_t kRoundingControl = 3u << 13; // 0 is round to nearest
    static constexpr uint32_t kRoundTowardZero = 3u << 13;
    static constexpr uint32_t kFlushToZero = 1u << 15;
    static constexpr uint32_t kDenormalsAreZero = 1u << 6;

    // The bits compared, and the value they must have.
    static constexpr uint32_t kCompareMask = kInvalidMask | kDenormalMask | kDivideByZeroMask |
                                             kOverflowMask | kUnderflowMask | kInexactMask | kRoundingControl;
    static constexpr uint32_t kCompareValue =
        kInvalidMask | kDenormalMask | kDivideByZeroMask | kOverflowMask | kUnderflowMask | kInexactMask;
    // The bits set on entry and restored on leaving (the compared ones without the denormal mask).
    static constexpr uint32_t kControlMask = kCompareMask & ~kDenormalMask;
    static constexpr uint32_t kControlValue = kCompareValue & ~kDenormalMask;

    CFloatingPointGuard();
    ~CFloatingPointGuard();
    CFloatingPointGuard(const CFloatingPointGuard&) = delete;
    CFloatingPointGuard& operator=(const CFloatingPointGuard&) = delete;

    // The guard set the mode and will restore the caller's on leaving.
    bool changed() const { return m_changed; }

    // The current word (0 where there is none) and setting it, for tests and diagnostics.
    static uint32_t readControlWord();
    static void writeControlWord(uint32_t word);

private:
    uint32_t m_saved = 0;
    bool m_changed = false;
};

} // namespace tml
