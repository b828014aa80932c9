#include "Audio/KOLMA/KOLMAHalfbandKernels.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMARateKernels.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tml {

namespace {

template <int K> void halfbandInit(CKOLMATask* task) {
    auto& s = *static_cast<CKOLMAHalfbandState<K>*>(task->data[0]);
    const double* coef = task->operand(1);
    for (int j = 0; j < 2 * K; ++j) s.coef[j] = coef[j];
    s.lastB = 0.0;
    for (int j = 0; j <= K; ++j) {
        for (int r = 0; r < 4; ++r) {
            s.ringA[j][r] = 0.0;
            s.ringB[j][r] = 0.0;
        }
    }
    s.ringPos = 3;
}

// One branch for one sample: writes the input and each section's output at index wr, reading
// the values of two samples back at index rd. Answers the branch output.
template <int K>
inline double branch(double (&ring)[K + 1][4], const double (&c)[K], double x, int wr, int rd) {
    ring[0][wr] = x;
    double s = x;
    for (int j = 1; j <= K; ++j) {
        const double t = (s - ring[j][rd]) * c[j - 1] + ring[j - 1][rd];
        ring[j][wr] = t;
        s = t;
    }
    return s;
}

// The reference loop from sample `from` to n - 1, starting at the state's ring position and last
// branch B output.
template <int K>
void halfbandTail(CKOLMAHalfbandState<K>& s, double* out, const double* in, int32_t from, int32_t n) {
    double ca[K];
    double cb[K];
    for (int j = 0; j < K; ++j) {
        ca[j] = s.coef[j];
        cb[j] = s.coef[K + j];
    }
    double lastB = s.lastB;
    int rd = s.ringPos & 3;
    for (int32_t i = from; i < n; ++i) {
        const int wr = (rd + 2) & 3;
        const double x = in[i];
        const double a = branch<K>(s.ringA, ca, x, wr, rd);
        out[i] = (a + lastB) * 0.5;
        lastB = branch<K>(s.ringB, cb, x, wr, rd);
        rd = (rd + 3) & 3;
    }
    s.lastB = lastB;
    s.ringPos = rd;
}

template <int K> void halfbandReference(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    halfbandTail<K>(*static_cast<CKOLMAHalfbandState<K>*>(task->data[1]), task->operand(0), task->operand(2),
                    0, n);
}

// The pair (sample i - 2, sample i - 1) of a ring at position rd, of one ring (two lanes) or of
// branch A's then branch B's ring (four lanes).
template <class V> KOLMA_LANES_INLINE V ringPair(const double (&ring)[4], int rd, const double (&ringB)[4]) {
    if constexpr (kKOLMALaneCount<V> == 4)
        return V{ring[rd], ring[(rd + 3) & 3], ringB[rd], ringB[(rd + 3) & 3]};
    else
        return V{ring[rd], ring[(rd + 3) & 3]};
}

// The faster forms. A section in z^-2 couples sample i only to sample i - 2, so the even and the
// odd samples run as two independent recursions: a pair of samples (i, i + 1) goes through every
// section at once, from the pair before it, with the reference form's operations per lane. The
// two branches are independent as well. Lanes hold one branch's pair (SSE2, two registers per
// section) or both branches' pairs (AVX2, {A i, A i+1, B i, B i+1}). An odd last sample runs the
// reference loop.
//
// The rings keep their layout: at ring position rd the value of sample i - 2 is at rd and that of
// sample i - 1 at rd - 1; the last four values are written back where the reference loop leaves
// them.
template <int K, class V> KOLMA_LANES_INLINE void halfbandPairsProcess(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMAHalfbandState<K>*>(task->data[1]);
    const double* in = task->operand(2);
    const int32_t pairs = n / 2;
    if (pairs == 0 || !kolmaLaneSafe(out, in, n)) {
        halfbandTail<K>(s, out, in, 0, n);
        return;
    }
    // Registers per level: one for both branches, or one per branch.
    constexpr int G = kKOLMALaneCount<V> == 4 ? 1 : 2;
    const int rd0 = s.ringPos & 3;
    V coef[G][K];
    V old[G][K + 1];
    V older[G][K + 1];
    for (int j = 0; j < K; ++j) {
        if constexpr (G == 1) {
            coef[0][j] = V{s.coef[j], s.coef[j], s.coef[K + j], s.coef[K + j]};
        } else {
            coef[0][j] = V{s.coef[j], s.coef[j]};
            coef[1][j] = V{s.coef[K + j], s.coef[K + j]};
        }
    }
    for (int j = 0; j <= K; ++j) {
        if constexpr (G == 1) {
            old[0][j] = ringPair<V>(s.ringA[j], rd0, s.ringB[j]);
        } else {
            old[0][j] = ringPair<V>(s.ringA[j], rd0, s.ringA[j]);
            old[1][j] = ringPair<V>(s.ringB[j], rd0, s.ringB[j]);
        }
        // The pair before the old one sits two places on (sample i - 4 at rd + 2, i - 3 at
        // rd + 1).
        if constexpr (G == 1) {
            older[0][j] = ringPair<V>(s.ringA[j], (rd0 + 2) & 3, s.ringB[j]);
        } else {
            older[0][j] = ringPair<V>(s.ringA[j], (rd0 + 2) & 3, s.ringA[j]);
            older[1][j] = ringPair<V>(s.ringB[j], (rd0 + 2) & 3, s.ringB[j]);
        }
    }
    double lastB = s.lastB;
    for (int32_t p = 0; p < pairs; ++p) {
        const int32_t i = 2 * p;
        V t[G];
        if constexpr (G == 1)
            t[0] = V{in[i], in[i + 1], in[i], in[i + 1]};
        else
            t[0] = t[1] = V{in[i], in[i + 1]};
        for (int g = 0; g < G; ++g) {
            V prevInput = old[g][0];
            older[g][0] = old[g][0];
            old[g][0] = t[g];
            for (int j = 1; j <= K; ++j) {
                const V u = (t[g] - old[g][j]) * coef[g][j - 1] + prevInput;
                prevInput = old[g][j];
                older[g][j] = old[g][j];
                old[g][j] = u;
                t[g] = u;
            }
        }
        double a0, a1, b0, b1;
        if constexpr (G == 1) {
            a0 = t[0][0], a1 = t[0][1], b0 = t[0][2], b1 = t[0][3];
        } else {
            a0 = t[0][0], a1 = t[0][1], b0 = t[1][0], b1 = t[1][1];
        }
        out[i] = (a0 + lastB) * 0.5;
        out[i + 1] = (a1 + b0) * 0.5;
        lastB = b1;
    }
    // Ring position after 2 * pairs samples, and the last four values of every level where the
    // reference loop keeps them.
    const int rd = (rd0 - 2 * pairs) & 3;
    const int at1 = (rd + 3) & 3, at2 = rd, at3 = (rd + 1) & 3, at4 = (rd + 2) & 3;
    for (int j = 0; j <= K; ++j) {
        if constexpr (G == 1) {
            s.ringA[j][at2] = old[0][j][0], s.ringA[j][at1] = old[0][j][1];
            s.ringB[j][at2] = old[0][j][2], s.ringB[j][at1] = old[0][j][3];
            s.ringA[j][at4] = older[0][j][0], s.ringA[j][at3] = older[0][j][1];
            s.ringB[j][at4] = older[0][j][2], s.ringB[j][at3] = older[0][j][3];
        } else {
            s.ringA[j][at2] = old[0][j][0], s.ringA[j][at1] = old[0][j][1];
            s.ringB[j][at2] = old[1][j][0], s.ringB[j][at1] = old[1][j][1];
            s.ringA[j][at4] = older[0][j][0], s.ringA[j][at3] = older[0][j][1];
            s.ringB[j][at4] = older[1][j][0], s.ringB[j][at3] = older[1][j][1];
        }
    }
    s.lastB = lastB;
    s.ringPos = rd;
    if (n > 2 * pairs) halfbandTail<K>(s, out, in, 2 * pairs, n);
}

template <int K> void halfbandSse2(CKOLMATask* task) {
    halfbandPairsProcess<K, KOLMALanes2>(task);
}
template <int K> KOLMA_TARGET_AVX2 void halfbandAvx2Pairs(CKOLMATask* task) {
    halfbandPairsProcess<K, KOLMALanes4>(task);
}

// The fused form (AVX2 with FMA), lanes {A i, A i+1, B i, B i+1} as in the AVX2 pair form. A
// section is evaluated as t = (c s + s2) - c t2, two fused multiply-adds, instead of
// (s - t2) c + s2. The section's own output two samples back, the one value a section carries
// from pair to pair, then passes through one dependent operation instead of three (a subtraction,
// a multiplication and an addition), and the pair form's recursion was bound by that latency: the
// kernel runs in about 55 % of the pair form's time. The sums are re-associated: a lane differs
// from the reference form's by rounding only (within 1e-14 of the signal's scale; the all-pass
// sections are stable and of unit gain, so rounding does not grow).

// The lanes of t through every all-pass section, two fused multiply-adds each; old holds each
// level's values a step before (the section's input first) and receives this step's. Answers the
// last section's output.
template <int K>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE __m256d halfbandSections(__m256d (&old)[K + 1],
                                                                  const __m256d (&coef)[K], __m256d t) {
    __m256d prevInput = old[0];
    old[0] = t;
    for (int j = 1; j <= K; ++j) {
        const __m256d u = _mm256_fnmadd_pd(coef[j - 1], old[j], _mm256_fmadd_pd(coef[j - 1], t, prevInput));
        prevInput = old[j];
        old[j] = u;
        t = u;
    }
    return t;
}

// One pair (in[0], in[1]) through every section; old holds each level's pair before it, and
// receives this pair's. lastB's upper lane is branch B's output at the sample before the pair.
template <int K>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void halfbandFusedPair(__m256d (&old)[K + 1],
                                                                const __m256d (&coef)[K], const double* in,
                                                                double* out, __m128d& lastB) {
    const __m128d x = _mm_loadu_pd(in);
    __m256d t = _mm256_set_m128d(x, x);
    t = halfbandSections<K>(old, coef, t);
    // out[i] = (A i + B i-1) * 0.5, out[i + 1] = (A i+1 + B i) * 0.5.
    const __m128d a = _mm256_castpd256_pd128(t), b = _mm256_extractf128_pd(t, 1);
    _mm_storeu_pd(out, _mm_mul_pd(_mm_add_pd(a, _mm_shuffle_pd(lastB, b, 0x1)), _mm_set1_pd(0.5)));
    lastB = b;
}

// The fused form's scalar loop, for an odd last sample and for buffers that overlap: the same
// two fused steps per section, so that the output does not depend on how a signal is split into
// blocks.
template <int K>
KOLMA_TARGET_AVX2_FMA void halfbandFusedTail(CKOLMAHalfbandState<K>& s, double* out, const double* in,
                                             int32_t from, int32_t n) {
    double lastB = s.lastB;
    int rd = s.ringPos & 3;
    for (int32_t i = from; i < n; ++i) {
        const int wr = (rd + 2) & 3;
        const double x = in[i];
        double branchOut[2];
        for (int b = 0; b < 2; ++b) {
            double(&ring)[K + 1][4] = b == 0 ? s.ringA : s.ringB;
            const double* c = s.coef + b * K;
            ring[0][wr] = x;
            double v = x;
            for (int j = 1; j <= K; ++j) {
                v = std::fma(-c[j - 1], ring[j][rd], std::fma(c[j - 1], v, ring[j - 1][rd]));
                ring[j][wr] = v;
            }
            branchOut[b] = v;
            if (b == 0) out[i] = (v + lastB) * 0.5;
        }
        lastB = branchOut[1];
        rd = (rd + 3) & 3;
    }
    s.lastB = lastB;
    s.ringPos = rd;
}

// One call's running values in the fused form's registers: the coefficients, each level's last
// pair and the one before it, branch B's last output (upper lane) and the ring position read.
template <int K> struct HalfbandFusedLanes {
    __m256d coef[K];
    __m256d old[K + 1];
    __m256d older[K + 1];
    __m128d lastB;
    int rd0;
};

template <int K>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void halfbandFusedLoad(HalfbandFusedLanes<K>& v,
                                                                const CKOLMAHalfbandState<K>& s) {
    const int rd0 = s.ringPos & 3;
    const int r1 = (rd0 + 3) & 3;
    for (int j = 0; j < K; ++j)
        v.coef[j] = _mm256_setr_pd(s.coef[j], s.coef[j], s.coef[K + j], s.coef[K + j]);
    for (int j = 0; j <= K; ++j)
        v.old[j] = _mm256_setr_pd(s.ringA[j][rd0], s.ringA[j][r1], s.ringB[j][rd0], s.ringB[j][r1]);
    v.lastB = _mm_set_pd(s.lastB, 0.0);
    v.rd0 = rd0;
}

// The pair before the last one is the older half of the rings: kept before the last pair runs.
template <int K>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void halfbandFusedKeepOlder(HalfbandFusedLanes<K>& v) {
    for (int j = 0; j <= K; ++j) v.older[j] = v.old[j];
}

// Writes the values back after `pairs` pairs, where the reference loop keeps them.
template <int K>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void halfbandFusedStore(const HalfbandFusedLanes<K>& v,
                                                                 CKOLMAHalfbandState<K>& s, int32_t pairs) {
    const int rd = (v.rd0 - 2 * pairs) & 3;
    const int at1 = (rd + 3) & 3, at2 = rd, at3 = (rd + 1) & 3, at4 = (rd + 2) & 3;
    for (int j = 0; j <= K; ++j) {
        alignas(32) double now[4], before[4];
        _mm256_store_pd(now, v.old[j]);
        _mm256_store_pd(before, v.older[j]);
        s.ringA[j][at2] = now[0], s.ringA[j][at1] = now[1], s.ringB[j][at2] = now[2],
        s.ringB[j][at1] = now[3];
        s.ringA[j][at4] = before[0], s.ringA[j][at3] = before[1];
        s.ringB[j][at4] = before[2], s.ringB[j][at3] = before[3];
    }
    s.lastB = _mm_cvtsd_f64(_mm_unpackhi_pd(v.lastB, v.lastB));
    s.ringPos = rd;
}

template <int K> KOLMA_TARGET_AVX2_FMA void halfbandAvx2Fused(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMAHalfbandState<K>*>(task->data[1]);
    const double* in = task->operand(2);
    const int32_t pairs = n / 2;
    if (pairs == 0 || !kolmaLaneSafe(out, in, n)) {
        halfbandFusedTail<K>(s, out, in, 0, n);
        return;
    }
    HalfbandFusedLanes<K> v;
    halfbandFusedLoad<K>(v, s);
    for (int32_t p = 0; p + 1 < pairs; ++p)
        halfbandFusedPair<K>(v.old, v.coef, in + 2 * p, out + 2 * p, v.lastB);
    halfbandFusedKeepOlder<K>(v);
    halfbandFusedPair<K>(v.old, v.coef, in + 2 * (pairs - 1), out + 2 * (pairs - 1), v.lastB);
    halfbandFusedStore<K>(v, s, pairs);
    if (n > 2 * pairs) halfbandFusedTail<K>(s, out, in, 2 * pairs, n);
}

// Whether two byte ranges overlap.
inline bool halfbandOverlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}

// Two calls of the fused form as the two-call loops below take them: each call's buffers, and
// whether they may run side by side (the same length, at least one pair, and nothing one call
// writes is anything the other uses); else both run the fused form one after the other.
template <int K> struct HalfbandFusedCalls {
    int32_t n = 0, pairs = 0;
    double* out[2];
    const double* in[2];
    CKOLMAHalfbandState<K>* s[2];

    bool takeSideBySide(CKOLMATask* first, CKOLMATask* second) {
        n = first->samples;
        out[0] = first->operand(0), out[1] = second->operand(0);
        in[0] = first->operand(2), in[1] = second->operand(2);
        s[0] = static_cast<CKOLMAHalfbandState<K>*>(first->data[1]);
        s[1] = static_cast<CKOLMAHalfbandState<K>*>(second->data[1]);
        const size_t bytes = size_t(n > 0 ? n : 0) * sizeof(double),
                     stateBytes = sizeof(CKOLMAHalfbandState<K>);
        pairs = n / 2;
        if (second->samples == n && pairs > 0 && kolmaLaneSafe(out[0], in[0], n) &&
            kolmaLaneSafe(out[1], in[1], n) && !halfbandOverlap(out[0], bytes, in[1], bytes) &&
            !halfbandOverlap(out[0], bytes, out[1], bytes) && !halfbandOverlap(out[1], bytes, in[0], bytes) &&
            !halfbandOverlap(s[0], stateBytes, s[1], stateBytes))
            return true;
        halfbandAvx2Fused<K>(first);
        halfbandAvx2Fused<K>(second);
        return false;
    }
    // An odd last sample in each call's scalar loop.
    void finish() {
        if (n > 2 * pairs) {
            halfbandFusedTail<K>(*s[0], out[0], in[0], 2 * pairs, n);
            halfbandFusedTail<K>(*s[1], out[1], in[1], 2 * pairs, n);
        }
    }
};

inline uint64_t halfbandBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Whether a call's odd phase is silent: every odd input sample of its pairs (in[1], in[3], ...) and
// every value its state keeps of the sample before the first pair (each level's ring and branch B's
// last output) is +0, as after the zero-stuffing interpolator in a chain of even-length blocks.
// A section in z^-2 couples a sample only to the one two before it, so the odd phase then stays +0
// through every section, in the fused form's steps as in the reference form's ((+0) c + (+0) and
// -((+0) c) + (+0) are +0 for every finite c), and only the even phase carries signal.
// The state's part: branch B's last output and each level's value of the sample before are +0, and
// the coefficients finite.
template <int K> bool halfbandOddStateIsZero(const CKOLMAHalfbandState<K>& s) {
    uint64_t bits = halfbandBits(s.lastB);
    const int r1 = (s.ringPos + 3) & 3;
    for (int j = 0; j <= K; ++j) bits |= halfbandBits(s.ringA[j][r1]) | halfbandBits(s.ringB[j][r1]);
    for (int j = 0; j < K; ++j) bits |= uint64_t(!std::isfinite(s.coef[j]) || !std::isfinite(s.coef[K + j]));
    return bits == 0;
}

template <int K>
bool halfbandOddPhaseIsZero(const CKOLMAHalfbandState<K>& s, const double* in, int32_t pairs) {
    if (pairs <= 0 || halfbandBits(in[1]) != 0) return false;
    uint64_t bits = 0;
    for (int32_t p = 0; p < pairs; ++p) bits |= halfbandBits(in[2 * p + 1]);
    return bits == 0 && halfbandOddStateIsZero<K>(s);
}

// Two calls whose odd phases are silent (halfbandOddPhaseIsZero): only the even phase of each
// branch runs, lanes {A, B} of the first call and {A, B} of the second, with the fused form's steps
// per lane; half the work of the two-call loop and the same bits. The outputs are
// out[i] = (A i + 0) * 0.5 and out[i + 1] = (0 + B i) * 0.5, as the fused form adds the odd phase's
// +0, and the odd phase's places in the rings are written +0, where the fused form leaves them.
//
// Interpolating, the calls' inputs are those of the zero-stuffing interpolators before them (c.in
// their inputs, of c.pairs samples), and the even samples are taken as the interpolator makes them,
// twice the input sample: the same bits without the stuffed signal.
template <int K, bool Interpolating = false>
KOLMA_TARGET_AVX2_FMA void halfbandEvenPhaseTwo(HalfbandFusedCalls<K>& c) {
    const CKOLMAHalfbandState<K>&s0 = *c.s[0], &s1 = *c.s[1];
    const int rd0[2] = {s0.ringPos & 3, s1.ringPos & 3};
    __m256d coef[K], old[K + 1], older[K + 1];
    for (int j = 0; j < K; ++j)
        coef[j] = _mm256_setr_pd(s0.coef[j], s0.coef[K + j], s1.coef[j], s1.coef[K + j]);
    for (int j = 0; j <= K; ++j) {
        old[j] = _mm256_setr_pd(s0.ringA[j][rd0[0]], s0.ringB[j][rd0[0]], s1.ringA[j][rd0[1]],
                                s1.ringB[j][rd0[1]]);
        older[j] = old[j];
    }
    const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5);
    const double *in0 = c.in[0], *in1 = c.in[1];
    double *out0 = c.out[0], *out1 = c.out[1];
    for (int32_t p = 0; p < c.pairs; ++p) {
        if (p + 1 == c.pairs)
            for (int j = 0; j <= K; ++j) older[j] = old[j];
        __m256d t;
        if constexpr (Interpolating)
            t = _mm256_mul_pd(_mm256_setr_pd(in0[p], in0[p], in1[p], in1[p]), _mm256_set1_pd(2.0));
        else
            t = _mm256_setr_pd(in0[2 * p], in0[2 * p], in1[2 * p], in1[2 * p]);
        t = halfbandSections<K>(old, coef, t);
        const __m256d y = _mm256_mul_pd(_mm256_add_pd(t, zero), half);
        _mm_storeu_pd(out0 + 2 * p, _mm256_castpd256_pd128(y));
        _mm_storeu_pd(out1 + 2 * p, _mm256_extractf128_pd(y, 1));
    }
    for (int k = 0; k < 2; ++k) {
        CKOLMAHalfbandState<K>& s = *c.s[k];
        const int rd = (rd0[k] - 2 * c.pairs) & 3;
        const int at1 = (rd + 3) & 3, at2 = rd, at3 = (rd + 1) & 3, at4 = (rd + 2) & 3;
        for (int j = 0; j <= K; ++j) {
            alignas(32) double now[4], before[4];
            _mm256_store_pd(now, old[j]);
            _mm256_store_pd(before, older[j]);
            s.ringA[j][at2] = now[2 * k], s.ringB[j][at2] = now[2 * k + 1];
            s.ringA[j][at4] = before[2 * k], s.ringB[j][at4] = before[2 * k + 1];
            s.ringA[j][at1] = 0.0, s.ringB[j][at1] = 0.0, s.ringA[j][at3] = 0.0, s.ringB[j][at3] = 0.0;
        }
        s.lastB = 0.0;
        s.ringPos = rd;
    }
}

// Takes two calls side by side for a two-call loop: false where they ran already (one after the
// other, or their even phases alone where both odd phases are silent).
template <int K>
KOLMA_TARGET_AVX2_FMA bool halfbandTwoTakeWholeLoop(HalfbandFusedCalls<K>& c, CKOLMATask* first,
                                                    CKOLMATask* second) {
    if (!c.takeSideBySide(first, second)) return false;
    if (!halfbandOddPhaseIsZero<K>(*c.s[0], c.in[0], c.pairs) ||
        !halfbandOddPhaseIsZero<K>(*c.s[1], c.in[1], c.pairs))
        return true;
    halfbandEvenPhaseTwo<K>(c);
    c.finish();
    return false;
}

// Two calls of the fused form (two channels) in one loop: each call's recursion waits on its
// fused steps' latency, and the other call's steps fill the wait. Each lane runs exactly the
// single call's operations, so both calls leave the bits the fused form leaves running them one
// after the other. Calls of other lengths or on buffers the other call uses run one after the
// other; calls whose odd phases are silent run their even phases alone.
template <int K> KOLMA_TARGET_AVX2_FMA void halfbandAvx2FusedTwo(CKOLMATask* first, CKOLMATask* second) {
    HalfbandFusedCalls<K> c;
    if (!halfbandTwoTakeWholeLoop<K>(c, first, second)) return;
    const int32_t pairs = c.pairs;
    double* const* out = c.out;
    const double* const* in = c.in;
    CKOLMAHalfbandState<K>* const* s = c.s;
    HalfbandFusedLanes<K> v0, v1;
    halfbandFusedLoad<K>(v0, *s[0]);
    halfbandFusedLoad<K>(v1, *s[1]);
    for (int32_t p = 0; p + 1 < pairs; ++p) {
        halfbandFusedPair<K>(v0.old, v0.coef, in[0] + 2 * p, out[0] + 2 * p, v0.lastB);
        halfbandFusedPair<K>(v1.old, v1.coef, in[1] + 2 * p, out[1] + 2 * p, v1.lastB);
    }
    halfbandFusedKeepOlder<K>(v0);
    halfbandFusedKeepOlder<K>(v1);
    const int32_t last = 2 * (pairs - 1);
    halfbandFusedPair<K>(v0.old, v0.coef, in[0] + last, out[0] + last, v0.lastB);
    halfbandFusedPair<K>(v1.old, v1.coef, in[1] + last, out[1] + last, v1.lastB);
    halfbandFusedStore<K>(v0, *s[0], pairs);
    halfbandFusedStore<K>(v1, *s[1], pairs);
    c.finish();
}

// The half-band pair and its decimation in one loop: out[i] = (A i + B i-1) * 0.5 is kept at the
// samples of one parity only (Phase 0 the even places of the block, 1 the odd ones), and a section
// in z^-2 couples a sample only to the one two before it, so the kept outputs read branch A at the
// kept samples and branch B at the others, nothing else. Lanes {A, B} of the first call and {A, B}
// of the second each run one of those four recursions, with the fused form's steps per lane: half
// the work of the two-call loop, the kept outputs' bits, and no pass over the filter's output,
// which stays unwritten. The rings receive the values the fused form leaves on those recursions;
// the others (branch A at the dropped samples, branch B at the kept ones, and with Phase 1 branch
// B's last output) keep what they held. Nothing reads them while the filter's every output goes
// through a decimator on the same grid: the plain loops compute the dropped outputs from them,
// and those are never kept. The block length is even, so the kept samples' parity runs on.
// One pair of each call through the joined loop's four recursions (lanes {A, B} of the first call,
// {A, B} of the second): answers the kept outputs in lanes 0 and 2.
template <int K, int Phase>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE __m256d halfbandDecimatingPair(__m256d (&old)[K + 1],
                                                                        const __m256d (&coef)[K],
                                                                        const double* in0, const double* in1,
                                                                        __m256d& lastB, __m256d half) {
    // The pair's two samples: {x i, x i+1} of each call, branch A's first where it keeps the even
    // sample.
    __m256d t = _mm256_set_m128d(_mm_loadu_pd(in1), _mm_loadu_pd(in0));
    if constexpr (Phase == 1) t = _mm256_permute_pd(t, 0x5);
    t = halfbandSections<K>(old, coef, t);
    // Lanes 0 and 2: A + B (A i + B i-1, or A i+1 + B i), then halved.
    const __m256d y = _mm256_mul_pd(_mm256_add_pd(t, _mm256_permute_pd(Phase == 0 ? lastB : t, 0x5)), half);
    if constexpr (Phase == 0) lastB = t;
    return y;
}

template <int K, int Phase>
KOLMA_TARGET_AVX2_FMA void halfbandDecimatingTwo(CKOLMAHalfbandState<K>* const* s, const double* const* in,
                                                 double* const* out, int32_t pairs) {
    const CKOLMAHalfbandState<K>&s0 = *s[0], &s1 = *s[1];
    const int rd0[2] = {s0.ringPos & 3, s1.ringPos & 3};
    // Branch A reads the ring at sample i - 2 of its kept sample, branch B at the other's.
    const int ra[2] = {Phase == 0 ? rd0[0] : (rd0[0] + 3) & 3, Phase == 0 ? rd0[1] : (rd0[1] + 3) & 3};
    const int rb[2] = {Phase == 0 ? (rd0[0] + 3) & 3 : rd0[0], Phase == 0 ? (rd0[1] + 3) & 3 : rd0[1]};
    __m256d coef[K], old[K + 1], older[K + 1];
    for (int j = 0; j < K; ++j)
        coef[j] = _mm256_setr_pd(s0.coef[j], s0.coef[K + j], s1.coef[j], s1.coef[K + j]);
    for (int j = 0; j <= K; ++j) {
        old[j] =
            _mm256_setr_pd(s0.ringA[j][ra[0]], s0.ringB[j][rb[0]], s1.ringA[j][ra[1]], s1.ringB[j][rb[1]]);
        older[j] = old[j];
    }
    // Phase 0: branch B's output at the sample before the pair, in the B lanes.
    __m256d lastB = _mm256_setr_pd(0.0, s0.lastB, 0.0, s1.lastB);
    const __m256d half = _mm256_set1_pd(0.5);
    const double *in0 = in[0], *in1 = in[1];
    double *out0 = out[0], *out1 = out[1];
    // Two pairs a step, so that each call's two kept outputs are stored at once; the last pair
    // keeps the levels' pairs before it.
    int32_t p = 0;
    for (; p + 2 < pairs; p += 2) {
        const __m256d y0 = halfbandDecimatingPair<K, Phase>(old, coef, in0 + 2 * p, in1 + 2 * p, lastB, half);
        const __m256d y1 =
            halfbandDecimatingPair<K, Phase>(old, coef, in0 + 2 * p + 2, in1 + 2 * p + 2, lastB, half);
        const __m256d y = _mm256_unpacklo_pd(y0, y1);
        _mm_storeu_pd(out0 + p, _mm256_castpd256_pd128(y));
        _mm_storeu_pd(out1 + p, _mm256_extractf128_pd(y, 1));
    }
    if (p + 2 == pairs) {
        const __m256d y0 = halfbandDecimatingPair<K, Phase>(old, coef, in0 + 2 * p, in1 + 2 * p, lastB, half);
        for (int j = 0; j <= K; ++j) older[j] = old[j];
        const __m256d y1 =
            halfbandDecimatingPair<K, Phase>(old, coef, in0 + 2 * p + 2, in1 + 2 * p + 2, lastB, half);
        const __m256d y = _mm256_unpacklo_pd(y0, y1);
        _mm_storeu_pd(out0 + p, _mm256_castpd256_pd128(y));
        _mm_storeu_pd(out1 + p, _mm256_extractf128_pd(y, 1));
    } else {
        for (int j = 0; j <= K; ++j) older[j] = old[j];
        const __m256d y = halfbandDecimatingPair<K, Phase>(old, coef, in0 + 2 * p, in1 + 2 * p, lastB, half);
        out0[p] = _mm256_cvtsd_f64(y);
        out1[p] = _mm_cvtsd_f64(_mm256_extractf128_pd(y, 1));
    }
    for (int k = 0; k < 2; ++k) {
        CKOLMAHalfbandState<K>& state = *s[k];
        const int rd = (rd0[k] - 2 * pairs) & 3;
        // The last pair's places (samples n - 2, n - 1) and the pair's before (n - 4, n - 3).
        const int lastA = Phase == 0 ? rd : (rd + 3) & 3, lastOfB = Phase == 0 ? (rd + 3) & 3 : rd;
        const int olderA = (lastA + 2) & 3, olderB = (lastOfB + 2) & 3;
        for (int j = 0; j <= K; ++j) {
            alignas(32) double now[4], before[4];
            _mm256_store_pd(now, old[j]);
            _mm256_store_pd(before, older[j]);
            state.ringA[j][lastA] = now[2 * k], state.ringB[j][lastOfB] = now[2 * k + 1];
            state.ringA[j][olderA] = before[2 * k], state.ringB[j][olderB] = before[2 * k + 1];
        }
        if constexpr (Phase == 0) {
            alignas(32) double now[4];
            _mm256_store_pd(now, old[K]);
            state.lastB = now[2 * k + 1];
        }
        state.ringPos = rd;
    }
}

// Joins two four-lane halves and takes lanes out of eight (vector shuffles: the intrinsics' casts
// start from undefined registers, which the compiler warns about).
KOLMA_TARGET_AVX512_FMA KOLMA_LANES_INLINE __m512d halfbandJoin(__m256d low, __m256d high) {
    return __m512d(__builtin_shufflevector(KOLMALanes4(low), KOLMALanes4(high), 0, 1, 2, 3, 4, 5, 6, 7));
}
template <int First> KOLMA_TARGET_AVX512_FMA KOLMA_LANES_INLINE __m256d halfbandQuarter4(__m512d v) {
    return __m256d(
        __builtin_shufflevector(KOLMALanes8(v), KOLMALanes8(v), First, First + 1, First + 2, First + 3));
}
template <int First> KOLMA_TARGET_AVX512_FMA KOLMA_LANES_INLINE __m128d halfbandPair2(__m512d v) {
    return __m128d(__builtin_shufflevector(KOLMALanes8(v), KOLMALanes8(v), First, First + 1));
}

// The two-call loop in the lanes of one AVX-512 register, {A i, A i+1, B i, B i+1} of the first
// call and of the second: each lane runs the fused form's operations, so the bits are those of the
// AVX2 two-call loop with half its instructions. Silent odd phases run as there.
template <int K> KOLMA_TARGET_AVX512_FMA void halfbandAvx512FusedTwo(CKOLMATask* first, CKOLMATask* second) {
    HalfbandFusedCalls<K> c;
    if (!halfbandTwoTakeWholeLoop<K>(c, first, second)) return;
    HalfbandFusedLanes<K> v0, v1;
    halfbandFusedLoad<K>(v0, *c.s[0]);
    halfbandFusedLoad<K>(v1, *c.s[1]);
    __m512d coef[K], old[K + 1], older[K + 1];
    for (int j = 0; j < K; ++j) coef[j] = halfbandJoin(v0.coef[j], v1.coef[j]);
    for (int j = 0; j <= K; ++j) older[j] = old[j] = halfbandJoin(v0.old[j], v1.old[j]);
    // Lanes 3 and 7 hold each call's branch B output at the sample before the pair.
    __m512d last = _mm512_setr_pd(0.0, 0.0, 0.0, v0.lastB[1], 0.0, 0.0, 0.0, v1.lastB[1]);
    // out[i] = A i + B i-1, out[i + 1] = A i+1 + B i, in lanes 0 and 1 of each call's half.
    const __m512i pick = _mm512_setr_epi64(3, 10, 0, 0, 7, 14, 0, 0);
    const __m512d half = _mm512_set1_pd(0.5);
    const double *in0 = c.in[0], *in1 = c.in[1];
    double *out0 = c.out[0], *out1 = c.out[1];
    for (int32_t p = 0; p < c.pairs; ++p) {
        if (p + 1 == c.pairs)
            for (int j = 0; j <= K; ++j) older[j] = old[j];
        const __m128d x0 = _mm_loadu_pd(in0 + 2 * p), x1 = _mm_loadu_pd(in1 + 2 * p);
        __m512d t = halfbandJoin(_mm256_set_m128d(x0, x0), _mm256_set_m128d(x1, x1));
        __m512d prevInput = old[0];
        old[0] = t;
        for (int j = 1; j <= K; ++j) {
            const __m512d u =
                _mm512_fnmadd_pd(coef[j - 1], old[j], _mm512_fmadd_pd(coef[j - 1], t, prevInput));
            prevInput = old[j];
            old[j] = u;
            t = u;
        }
        const __m512d y = _mm512_mul_pd(_mm512_add_pd(t, _mm512_permutex2var_pd(last, pick, t)), half);
        _mm_storeu_pd(out0 + 2 * p, halfbandPair2<0>(y));
        _mm_storeu_pd(out1 + 2 * p, halfbandPair2<4>(y));
        last = t;
    }
    for (int j = 0; j <= K; ++j) {
        v0.old[j] = halfbandQuarter4<0>(old[j]), v1.old[j] = halfbandQuarter4<4>(old[j]);
        v0.older[j] = halfbandQuarter4<0>(older[j]), v1.older[j] = halfbandQuarter4<4>(older[j]);
    }
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, last);
    v0.lastB = _mm_set_pd(lanes[3], 0.0);
    v1.lastB = _mm_set_pd(lanes[7], 0.0);
    halfbandFusedStore<K>(v0, *c.s[0], c.pairs);
    halfbandFusedStore<K>(v1, *c.s[1], c.pairs);
    c.finish();
}

// The pair routine: the two-call loop where the fused form runs (in the lanes of one AVX-512
// register where the processor has it), else both calls' own routines.
template <int K> void halfbandRunPair(CKOLMATask* first, CKOLMATask* second) {
    const KOLMAKernelForm form = kolmaSelectedKernelForm();
    if (first->desc == second->desc && form >= KOLMAKernelForm::avx2 && kolmaHasFusedMultiplyAdd()) {
        if (form == KOLMAKernelForm::avx512)
            halfbandAvx512FusedTwo<K>(first, second);
        else
            halfbandAvx2FusedTwo<K>(first, second);
        return;
    }
    first->desc->routine(first);
    second->desc->routine(second);
}

// The AVX2 form: fused where the processor has FMA (every AVX2 processor but a few), else the
// pair form.
template <int K> void halfbandAvx2(CKOLMATask* task) {
    if (kolmaHasFusedMultiplyAdd())
        halfbandAvx2Fused<K>(task);
    else
        halfbandAvx2Pairs<K>(task);
}

template <int K> bool halfbandStateIsFinite(const void* state) {
    const auto& s = *static_cast<const CKOLMAHalfbandState<K>*>(state);
    if (!std::isfinite(s.lastB)) return false;
    for (int j = 0; j <= K; ++j)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(s.ringA[j][r]) || !std::isfinite(s.ringB[j][r])) return false;
    return true;
}

} // namespace

#define TML_KOLMA_HALFBAND(N)                                                                                \
    const CKOLMAKernelDesc KOLMA_flthbf##N##i{halfbandInit<N / 2>, 2, 0x1, "KOLMA_flthbf" #N "i"};           \
    const CKOLMAKernelDesc KOLMA_flthbf##N{                                                                  \
        kolmaFormDispatch<halfbandReference<N / 2>, halfbandSse2<N / 2>, halfbandAvx2<N / 2>>, 3, 0x3,       \
        "KOLMA_flthbf" #N};                                                                                  \
    static_assert(sizeof(CKOLMAHalfbandState<N / 2>) == CKOLMAHalfbandState<N / 2>::kBytes);                 \
    static_assert(kolmaHalfbandStateBytes(N) == CKOLMAHalfbandState<N / 2>::kBytes);

TML_KOLMA_HALFBAND(2)
TML_KOLMA_HALFBAND(4)
TML_KOLMA_HALFBAND(6)
TML_KOLMA_HALFBAND(8)
TML_KOLMA_HALFBAND(10)
TML_KOLMA_HALFBAND(12)
TML_KOLMA_HALFBAND(14)
TML_KOLMA_HALFBAND(16)

#undef TML_KOLMA_HALFBAND

namespace {
const CKOLMAKernelDesc* const kProcessKernels[8] = {&KOLMA_flthbf2,  &KOLMA_flthbf4,  &KOLMA_flthbf6,
                                                    &KOLMA_flthbf8,  &KOLMA_flthbf10, &KOLMA_flthbf12,
                                                    &KOLMA_flthbf14, &KOLMA_flthbf16};
const CKOLMAKernelDesc* const kInitKernels[8] = {&KOLMA_flthbf2i,  &KOLMA_flthbf4i,  &KOLMA_flthbf6i,
                                                 &KOLMA_flthbf8i,  &KOLMA_flthbf10i, &KOLMA_flthbf12i,
                                                 &KOLMA_flthbf14i, &KOLMA_flthbf16i};
const KOLMAPairRoutine kPairRoutines[8] = {halfbandRunPair<1>, halfbandRunPair<2>, halfbandRunPair<3>,
                                           halfbandRunPair<4>, halfbandRunPair<5>, halfbandRunPair<6>,
                                           halfbandRunPair<7>, halfbandRunPair<8>};
const KOLMAHalfbandStateCheck kStateChecks[8] = {
    halfbandStateIsFinite<1>, halfbandStateIsFinite<2>, halfbandStateIsFinite<3>, halfbandStateIsFinite<4>,
    halfbandStateIsFinite<5>, halfbandStateIsFinite<6>, halfbandStateIsFinite<7>, halfbandStateIsFinite<8>};
} // namespace

const CKOLMAKernelDesc* kolmaHalfbandKernel(int coefficientCount) {
    return kolmaHalfbandStateBytes(coefficientCount) ? kProcessKernels[coefficientCount / 2 - 1] : nullptr;
}

const CKOLMAKernelDesc* kolmaHalfbandInitKernel(int coefficientCount) {
    return kolmaHalfbandStateBytes(coefficientCount) ? kInitKernels[coefficientCount / 2 - 1] : nullptr;
}

KOLMAPairRoutine kolmaHalfbandPairRoutine(const CKOLMAKernelDesc* processKernel) {
    for (int k = 0; k < 8; ++k)
        if (processKernel == kProcessKernels[k]) return kPairRoutines[k];
    return nullptr;
}

namespace {

// A pair routine for calls whose work ran already: completing them is all that is left.
void halfbandRanAlready(CKOLMATask*, CKOLMATask*) {}

bool halfbandTaskIsComplete(const CKOLMATask* task) {
    for (int i = 0; i < task->desc->operandCount; ++i)
        if (task->slot[i] < 0) return false;
    return true;
}

// Whether the joined loop applies: two calls of one half-band kernel of K sections over one even
// length, each decimated by the same kernel from its own output to half the length, and nothing
// any call writes (a decimator's output, a state) is anything another call reads or writes.
template <int K> bool halfbandDecimatingApplies(CKOLMATask* const* filter, CKOLMATask* const* decim) {
    const int32_t n = filter[0]->samples;
    if (n <= 0 || n % 2 != 0 || filter[1]->samples != n || decim[0]->samples != n / 2 ||
        decim[1]->samples != n / 2 || decim[0]->desc != decim[1]->desc ||
        (decim[0]->desc != &KOLMA_decim2 && decim[0]->desc != &KOLMA_decim2s))
        return false;
    for (CKOLMATask* task : {filter[0], filter[1], decim[0], decim[1]})
        if (!halfbandTaskIsComplete(task)) return false;
    const size_t bytes = size_t(n) * sizeof(double), stateBytes = sizeof(CKOLMAHalfbandState<K>);
    // What the joined loop writes: the decimators' outputs and the states (which it reads too).
    const void* const written[4] = {decim[0]->data[0], decim[1]->data[0], filter[0]->data[1],
                                    filter[1]->data[1]};
    const size_t writtenBytes[4] = {bytes / 2, bytes / 2, stateBytes, stateBytes};
    for (int w = 0; w < 4; ++w) {
        for (int c = 0; c < 2; ++c)
            if (halfbandOverlap(written[w], writtenBytes[w], filter[c]->data[2], bytes)) return false;
        for (int v = w + 1; v < 4; ++v)
            if (halfbandOverlap(written[w], writtenBytes[w], written[v], writtenBytes[v])) return false;
    }
    return decim[0]->data[1] == filter[0]->data[0] && decim[1]->data[1] == filter[1]->data[0];
}

template <int K> bool halfbandRunDecimatingK(CKOLMATask* const* filter, CKOLMATask* const* decim) {
    if (!halfbandDecimatingApplies<K>(filter, decim)) return false;
    CKOLMAHalfbandState<K>* const s[2] = {static_cast<CKOLMAHalfbandState<K>*>(filter[0]->data[1]),
                                          static_cast<CKOLMAHalfbandState<K>*>(filter[1]->data[1])};
    const double* const in[2] = {filter[0]->operand(2), filter[1]->operand(2)};
    double* const out[2] = {decim[0]->operand(0), decim[1]->operand(0)};
    if (decim[0]->desc == &KOLMA_decim2)
        halfbandDecimatingTwo<K, 0>(s, in, out, filter[0]->samples / 2);
    else
        halfbandDecimatingTwo<K, 1>(s, in, out, filter[0]->samples / 2);
    return true;
}

using HalfbandDecimatingRoutine = bool (*)(CKOLMATask* const*, CKOLMATask* const*);
const HalfbandDecimatingRoutine kDecimatingRoutines[8] = {
    halfbandRunDecimatingK<1>, halfbandRunDecimatingK<2>, halfbandRunDecimatingK<3>,
    halfbandRunDecimatingK<4>, halfbandRunDecimatingK<5>, halfbandRunDecimatingK<6>,
    halfbandRunDecimatingK<7>, halfbandRunDecimatingK<8>};

// Whether the joined even-phase loop applies: two interpolator calls (KOLMA_interp2) of n samples
// and two calls of one half-band kernel of K sections over their 2n outputs, states whose odd
// phases are silent, and nothing a filter call writes (its output, its state) is anything another
// call reads or writes.
template <int K> bool halfbandInterpolatedApplies(CKOLMATask* const* interp, CKOLMATask* const* filter) {
    const int32_t n = interp[0]->samples;
    if (n <= 0 || interp[1]->samples != n || interp[0]->desc != &KOLMA_interp2 ||
        interp[1]->desc != &KOLMA_interp2 || filter[0]->samples != 2 * n || filter[1]->samples != 2 * n)
        return false;
    for (CKOLMATask* task : {interp[0], interp[1], filter[0], filter[1]})
        if (!halfbandTaskIsComplete(task)) return false;
    if (filter[0]->data[2] != interp[0]->data[0] || filter[1]->data[2] != interp[1]->data[0]) return false;
    const size_t bytes = size_t(2 * n) * sizeof(double), stateBytes = sizeof(CKOLMAHalfbandState<K>);
    const void* const written[4] = {filter[0]->data[0], filter[1]->data[0], filter[0]->data[1],
                                    filter[1]->data[1]};
    const size_t writtenBytes[4] = {bytes, bytes, stateBytes, stateBytes};
    for (int w = 0; w < 4; ++w) {
        for (int c = 0; c < 2; ++c)
            if (halfbandOverlap(written[w], writtenBytes[w], interp[c]->data[1], bytes / 2)) return false;
        for (int v = w + 1; v < 4; ++v)
            if (halfbandOverlap(written[w], writtenBytes[w], written[v], writtenBytes[v])) return false;
    }
    return halfbandOddStateIsZero<K>(*static_cast<const CKOLMAHalfbandState<K>*>(filter[0]->data[1])) &&
           halfbandOddStateIsZero<K>(*static_cast<const CKOLMAHalfbandState<K>*>(filter[1]->data[1]));
}

template <int K> bool halfbandRunInterpolatedK(CKOLMATask* const* interp, CKOLMATask* const* filter) {
    if (!halfbandInterpolatedApplies<K>(interp, filter)) return false;
    HalfbandFusedCalls<K> c;
    c.n = filter[0]->samples;
    c.pairs = interp[0]->samples;
    for (int k = 0; k < 2; ++k) {
        c.out[k] = filter[k]->operand(0);
        c.in[k] = interp[k]->operand(1);
        c.s[k] = static_cast<CKOLMAHalfbandState<K>*>(filter[k]->data[1]);
    }
    halfbandEvenPhaseTwo<K, true>(c);
    return true;
}

const HalfbandDecimatingRoutine kInterpolatedRoutines[8] = {
    halfbandRunInterpolatedK<1>, halfbandRunInterpolatedK<2>, halfbandRunInterpolatedK<3>,
    halfbandRunInterpolatedK<4>, halfbandRunInterpolatedK<5>, halfbandRunInterpolatedK<6>,
    halfbandRunInterpolatedK<7>, halfbandRunInterpolatedK<8>};

} // namespace

void kolmaHalfbandRunInterpolated(CKOLMAContext* context, CKOLMATask* const* interp,
                                  CKOLMATask* const* filter) {
    int k = 0;
    while (k < 8 && filter[0]->desc != kProcessKernels[k]) ++k;
    if (k < 8 && filter[1]->desc == filter[0]->desc && kolmaHalfbandJoinsDecimation() &&
        kInterpolatedRoutines[k](interp, filter)) {
        context->runTaskPair(interp[0], interp[1], halfbandRanAlready);
        context->runTaskPair(filter[0], filter[1], halfbandRanAlready);
        return;
    }
    context->runTask(interp[0]);
    context->runTask(interp[1]);
    const KOLMAPairRoutine pair = kolmaHalfbandPairRoutine(filter[0]->desc);
    if (pair && filter[1]->desc == filter[0]->desc) {
        context->runTaskPair(filter[0], filter[1], pair);
    } else {
        context->runTask(filter[0]);
        context->runTask(filter[1]);
    }
}

bool kolmaHalfbandJoinsDecimation() {
    return kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2 && kolmaHasFusedMultiplyAdd();
}

void kolmaHalfbandRunDecimating(CKOLMAContext* context, CKOLMATask* const* filter, CKOLMATask* const* decim) {
    int k = 0;
    while (k < 8 && filter[0]->desc != kProcessKernels[k]) ++k;
    if (k < 8 && filter[1]->desc == filter[0]->desc && kolmaHalfbandJoinsDecimation() &&
        kDecimatingRoutines[k](filter, decim)) {
        context->runTaskPair(filter[0], filter[1], halfbandRanAlready);
        context->runTaskPair(decim[0], decim[1], halfbandRanAlready);
        return;
    }
    const KOLMAPairRoutine pair = kolmaHalfbandPairRoutine(filter[0]->desc);
    if (pair && filter[1]->desc == filter[0]->desc) {
        context->runTaskPair(filter[0], filter[1], pair);
    } else {
        context->runTask(filter[0]);
        context->runTask(filter[1]);
    }
    context->runTask(decim[0]);
    context->runTask(decim[1]);
}

KOLMAHalfbandStateCheck kolmaHalfbandStateCheck(int coefficientCount) {
    return kolmaHalfbandStateBytes(coefficientCount) ? kStateChecks[coefficientCount / 2 - 1] : nullptr;
}

} // namespace tml
