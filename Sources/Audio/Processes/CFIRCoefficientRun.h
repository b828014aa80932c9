#pragma once
// The taps handed to the FIR block-convolution engine (CFIRConvolver::build): a chain of runs, each
// a stretch of consecutive taps in a kernel buffer, read in chain order. A run names at most
// kMaxTaps taps, so that every tap lies within the reach of a handle's offset.
#include "Audio/KOLMA/KOLMAHandle.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

struct CFIRCoefficientRun {
    // The most taps one run holds (256 KiB of doubles; a handle reaches 512 KiB into its block).
    static constexpr int32_t kMaxTaps = 32768;

    CKOLMAContext* context = nullptr;
    // The first tap of the run.
    KOLMAHandle first = kKOLMANoHandle;
    int32_t count = 0;
    const CFIRCoefficientRun* next = nullptr;
};

} // namespace tml
