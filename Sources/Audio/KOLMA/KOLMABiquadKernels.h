#pragma once
// The biquad kernels: a second-order section in direct form II whose coefficient changes fade over
// 25 ms (a raised-cosine cross-fade from the old filter to one whose coefficients morph to the new
// set), with one queued set for changes that arrive during a fade.
//
// KOLMA_fltbiqi    0 CKOLMABiquadState, 1 coefficients; constant: sample rate
// KOLMA_fltbiqu    0 CKOLMABiquadState, 1 coefficients
// KOLMA_fltbiqcommon, KOLMA_fltbiqlp, KOLMA_fltbiqhp, KOLMA_fltbiqbp, KOLMA_fltbiqnotch
//                  0 out, 1 CKOLMABiquadState, 2 in (may be run in place)
//
// The coefficient operand holds b0, b1, b2, a1, a2 of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 +
// a2 z^-2). The special forms read only b0 (and b1 for the notch) of each set and assume the
// numerators b0 (1 + 2 z^-1 + z^-2), b0 (1 - 2 z^-1 + z^-2), b0 (1 - z^-2) and
// b0 (1 + z^-2) + b1 z^-1.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstddef>
#include <cstdint>

namespace tml {

// The coefficient operand of the initialiser and the updater.
struct CKOLMABiquadCoefs {
    double b0, b1, b2, a1, a2;
};

// A coefficient set as the state holds it: the denominator terms negated.
struct CKOLMABiquadSet {
    double b0, b1, b2, negA1, negA2;
};

// The state record (200 bytes; the emitter takes a slot of kBytes).
struct CKOLMABiquadState {
    static constexpr int32_t kBytes = 200;

    // The set in force.
    CKOLMABiquadSet coef;
    // The running filter's delay line.
    double w1, w2;
    // The old filter's delay line during a fade.
    double fadeW1, fadeW2;
    // The target set of the current fade.
    CKOLMABiquadSet nextCoef;
    // 0.5, written with each fade.
    double fadeOffset;
    // The fade weight m = 0.5 cos(pi k / N) as a two-term recursion.
    double fadeCurrent, fadePrevious, fadeTwoCos;
    // Samples left in the current fade; 0 when none runs.
    int32_t fadeRemaining;
    // The set queued while a fade runs.
    CKOLMABiquadSet pendingCoef;
    uint8_t hasPending;
    // N, the fade length in samples (0.025 s, rounded).
    int32_t fadeLength;
};
static_assert(sizeof(CKOLMABiquadState) == CKOLMABiquadState::kBytes);
static_assert(offsetof(CKOLMABiquadState, fadeRemaining) == 144);
static_assert(offsetof(CKOLMABiquadState, pendingCoef) == 152);
static_assert(offsetof(CKOLMABiquadState, fadeLength) == 196);

// The fade length for a sample rate: 0.025 fs rounded, halves away from zero; 0 when that is not a
// positive number, and at most 2^30.
int32_t kolmaBiquadFadeLength(double sampleRate);

// The delay lines of a CKOLMABiquadState (the running filter's and the old one's) hold numbers.
bool kolmaBiquadStateIsFinite(const void* state);

// Two channels' calls of one processing kernel at once (CKOLMAContext::runTaskPair), with the bits
// of the calls one after the other; null for a kernel that is none of the processing kernels.
KOLMAPairRoutine kolmaBiquadPairRoutine(const CKOLMAKernelDesc* processKernel);

extern const CKOLMAKernelDesc KOLMA_fltbiqi;
extern const CKOLMAKernelDesc KOLMA_fltbiqu;
extern const CKOLMAKernelDesc KOLMA_fltbiqcommon;
extern const CKOLMAKernelDesc KOLMA_fltbiqlp;
extern const CKOLMAKernelDesc KOLMA_fltbiqhp;
extern const CKOLMAKernelDesc KOLMA_fltbiqbp;
extern const CKOLMAKernelDesc KOLMA_fltbiqnotch;

} // namespace tml
