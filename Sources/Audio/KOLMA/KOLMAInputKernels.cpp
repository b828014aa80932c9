#include "Audio/KOLMA/KOLMAInputKernels.h"

#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace tml {

namespace {

// Four floats and the comparison results of their lanes (-1 where true, else 0).
typedef float InputFloats4 __attribute__((vector_size(16)));
typedef int32_t InputFloatMask4 __attribute__((vector_size(16)));

// The largest magnitude a sample takes into the graph and gives to a host's floats.
constexpr double kLargestSample = FLT_MAX;

// The reference loop: per sample in order, the sample widened to double and kept when finite, no
// further from 0 than kLargestSample (only doubles can be).
template <class In> int32_t takeInputReference(double* out, const In* in, int32_t n) {
    int32_t replaced = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = double(in[i]);
        if (std::isfinite(x)) {
            out[i] = x > kLargestSample ? kLargestSample : x < -kLargestSample ? -kLargestSample : x;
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

// Floats, eight at a time: checked and replaced as floats, then each half widened by one
// vcvtps2pd. Where the rest of the routine is written with generic vectors, GCC widens four floats
// to four doubles in two halves, which measured no faster than SSE2; the instructions are spelled.
KOLMA_TARGET_AVX2 int32_t takeInputAvx2(double* out, const float* in, int32_t n) {
    const __m256 zero = _mm256_setzero_ps();
    __m256i counts = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 f = _mm256_loadu_ps(in + i);
        const __m256 bad = _mm256_cmp_ps(_mm256_sub_ps(f, f), zero, _CMP_NEQ_UQ);
        counts = _mm256_sub_epi32(counts, _mm256_castps_si256(bad));
        const __m256 kept = _mm256_andnot_ps(bad, f);
        _mm256_storeu_pd(out + i, _mm256_cvtps_pd(_mm256_castps256_ps128(kept)));
        _mm256_storeu_pd(out + i + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(kept, 1)));
    }
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counts);
    int32_t replaced = 0;
    for (int32_t lane : lanes) replaced += lane;
    return replaced + takeInputReference(out + i, in + i, n - i);
}

// A sample no further from 0 than largest, and 0 for a NaN.
inline double limitSample(double x, double largest) {
    if (x != x) return 0.0;
    return x > largest ? largest : x < -largest ? -largest : x;
}

// The reference loop of the output: per sample in order, the sample limited to the float range and
// narrowed to float (rounded under the caller's floating-point mode). Every sample that narrowed to
// a finite float before the limit narrows to the same float.
void giveOutputReference(float* out, const double* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = float(limitSample(in[i], kLargestSample));
}

// Eight samples at a time: limited by vmaxpd and vminpd (which answer their second operand for a
// NaN, so a NaN lane is cleared after by its ordered comparison with itself), then narrowed by two
// vcvtpd2ps, which round as the scalar conversion does; the optimised reference loop already takes
// two-lane SSE2 steps.
KOLMA_TARGET_AVX2 inline __m256d limitToFloatsAvx2(__m256d x) {
    const __m256d limited =
        _mm256_min_pd(_mm256_max_pd(x, _mm256_set1_pd(-kLargestSample)), _mm256_set1_pd(kLargestSample));
    return _mm256_and_pd(limited, _mm256_cmp_pd(x, x, _CMP_ORD_Q));
}
KOLMA_TARGET_AVX2 void giveOutputAvx2(float* out, const double* in, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 low = _mm256_cvtpd_ps(limitToFloatsAvx2(_mm256_loadu_pd(in + i)));
        const __m128 high = _mm256_cvtpd_ps(limitToFloatsAvx2(_mm256_loadu_pd(in + i + 4)));
        _mm256_storeu_ps(out + i, _mm256_set_m128(high, low));
    }
    giveOutputReference(out + i, in + i, n - i);
}

// Lanes no further from 0 than kLargestSample.
template <class V> KOLMA_LANES_INLINE V limitedLanes(V x) {
    const V largest = kolmaSplat<V>(kLargestSample), lowest = kolmaSplat<V>(-kLargestSample);
    x = x > largest ? largest : x;
    return x < lowest ? lowest : x;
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
        kolmaStore(out + i, badA ? zero : limitedLanes(a));
        kolmaStore(out + i + lanes, badB ? zero : limitedLanes(b));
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

// Floats: reference, SSE2 and AVX2 forms.
int32_t kolmaTakeInput(double* out, const float* in, int32_t n) {
    if (n <= 0) return 0;
    const KOLMAKernelForm form = kolmaSelectedKernelForm();
    if (form >= KOLMAKernelForm::avx2) return takeInputAvx2(out, in, n);
    if (form == KOLMAKernelForm::reference) return takeInputReference(out, in, n);
    return takeInputSse2(out, in, n);
}

// Doubles: reference and AVX2 forms. An SSE2 form measured no faster than the optimised reference
// loop, which the compiler already turns into two-lane steps, so the SSE2 selection runs that.
int32_t kolmaTakeInput(double* out, const double* in, int32_t n) {
    if (n <= 0) return 0;
    if (kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2) return takeInputAvx2(out, in, n);
    return takeInputReference(out, in, n);
}

// Floats: the reference loop (which the optimiser gives two-lane SSE2 steps) and an AVX2 form.
void kolmaGiveOutput(float* out, const double* in, int32_t n) {
    if (n <= 0) return;
    if (kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2)
        giveOutputAvx2(out, in, n);
    else
        giveOutputReference(out, in, n);
}

// Doubles: copied as they are but for a NaN (0) or an infinity (the largest double of its sign).
void kolmaGiveOutput(double* out, const double* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = limitSample(in[i], DBL_MAX);
}

} // namespace tml
