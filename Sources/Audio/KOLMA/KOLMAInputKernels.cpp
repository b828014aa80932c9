#include "Audio/KOLMA/KOLMAInputKernels.h"

#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace tml {

namespace {

// Four floats and the comparison results of their lanes (-1 where true, else 0).
typedef float InputFloats4 __attribute__((vector_size(16)));
typedef int32_t InputFloatMask4 __attribute__((vector_size(16)));

// The reference loop: per sample in order, the sample widened to double and kept when finite.
template <class In> int32_t takeInputReference(double* out, const In* in, int32_t n) {
    int32_t replaced = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = double(in[i]);
        if (std::isfinite(x)) {
            out[i] = x;
        } else {
            out[i] = 0.0;
            ++replaced;
        }
    }
    return replaced;
}

// The vector forms take whole steps, then the reference loop for the rest. x - x is 0 exactly for
// every finite x and NaN for a NaN or an infinity, so the lanes where it is not 0 are replaced;
// their mask (-1) is subtracted from a running count per lane.

// Floats, four at a time: checked and replaced before they are widened (a finite float widens
// exactly, and 0.0f to 0.0), then widened a pair at a time with cvtps2pd (GCC's generic conversion
// of two floats widens them one by one).
int32_t takeInputSse2(double* out, const float* in, int32_t n) {
    const InputFloats4 zero = {};
    InputFloatMask4 counts = {};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        InputFloats4 f;
        std::memcpy(&f, in + i, sizeof f);
        const InputFloatMask4 bad = (f - f) != zero;
        counts -= bad;
        const InputFloats4 kept = bad ? zero : f;
        kolmaStore(out + i, KOLMALanes2(_mm_cvtps_pd(kept)));
        kolmaStore(out + i + 2, KOLMALanes2(_mm_cvtps_pd(_mm_movehl_ps(kept, kept))));
    }
    return (counts[0] + counts[1]) + (counts[2] + counts[3]) + takeInputReference(out + i, in + i, n - i);
}

// Doubles, two vectors of lane type V at a time (the lane types as in KOLMAKernelForms.h, so that
// the steps take the instruction set of the routine they are inlined into).
template <class V> KOLMA_LANES_INLINE int32_t takeInputLanes(double* out, const double* in, int32_t n) {
    constexpr int32_t lanes = kKOLMALaneCount<V>;
    // The comparison results of V's lanes: 64-bit integers, -1 where true, else 0.
    typedef decltype(V() != V()) Mask;
    const V zero = kolmaSplat<V>(0.0);
    Mask counts = {};
    int32_t i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes) {
        const V a = kolmaLoad<V>(in + i);
        const V b = kolmaLoad<V>(in + i + lanes);
        const Mask badA = (a - a) != zero;
        const Mask badB = (b - b) != zero;
        kolmaStore(out + i, badA ? zero : a);
        kolmaStore(out + i + lanes, badB ? zero : b);
        counts -= badA;
        counts -= badB;
    }
    int64_t replaced = 0;
    for (int32_t lane = 0; lane < lanes; ++lane) replaced += counts[lane];
    return int32_t(replaced) + takeInputReference(out + i, in + i, n - i);
}

KOLMA_TARGET_AVX2 int32_t takeInputAvx2(double* out, const double* in, int32_t n) {
    return takeInputLanes<KOLMALanes4>(out, in, n);
}

} // namespace

// Floats: reference and SSE2 forms. An AVX2 form measured no faster than SSE2 (the compiler widens
// four floats to four doubles in two halves), so the AVX2 selection runs the SSE2 form.
int32_t kolmaTakeInput(double* out, const float* in, int32_t n) {
    if (n <= 0) return 0;
    if (kolmaSelectedKernelForm() == KOLMAKernelForm::reference) return takeInputReference(out, in, n);
    return takeInputSse2(out, in, n);
}

// Doubles: reference and AVX2 forms. An SSE2 form measured no faster than the optimised reference
// loop, which the compiler already turns into two-lane steps, so the SSE2 selection runs that.
int32_t kolmaTakeInput(double* out, const double* in, int32_t n) {
    if (n <= 0) return 0;
    if (kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2) return takeInputAvx2(out, in, n);
    return takeInputReference(out, in, n);
}

} // namespace tml
