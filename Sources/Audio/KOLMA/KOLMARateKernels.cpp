/*
 * Doubles a signal's sample count by putting a zero after each sample, or halves it by keeping
 * every second one. Two loop templates do the work, each built for one, two or four doubles per
 * step, and the descriptors dispatch between these builds. No filtering happens here and no state
 * is kept. Because phase counts from the start of each call, a longer signal must be cut at even
 * positions on its double-rate side.
 */
#include "Audio/KOLMA/KOLMARateKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"

namespace tml {

namespace {

// __builtin_shuffle wants an integer mask with as many elements as the data, each of the same
// size, hence 64-bit integers for doubles. Indices below the lane count pick from the first vector
// and higher ones from the second.
typedef long long Mask2 __attribute__((vector_size(16)));
typedef long long Mask4 __attribute__((vector_size(32)));

bool disjoint(const double* a, int32_t na, const double* b, int32_t nb) {
    // The ranges are half-open, so buffers that merely touch count as disjoint.
    return a + na <= b || b + nb <= a;
}

template <class V> KOLMA_LANES_INLINE void interp2Loop(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    const double* in = task->operand(1);
    int32_t i = 0;
    if constexpr (kKOLMALaneCount < V >> 1) {
        constexpr int32_t lanes = kKOLMALaneCount<V>;
        // The two sides have different lengths, so each range is given its own count: 2n written,
        // n read.
        if (disjoint(out, 2 * n, in, n)) {
            const V two = kolmaSplat<V>(2.0);
            const V zero = kolmaSplat<V>(0.0);
            for (; i + lanes <= n; i += lanes) {
                const V a = two * kolmaLoad<V>(in + i);
                if constexpr (lanes == 2) {
                    kolmaStore(out + 2 * i, __builtin_shuffle(a, zero, Mask2{0, 2}));
                    kolmaStore(out + 2 * i + 2, __builtin_shuffle(a, zero, Mask2{1, 2}));
                } else {
                    // Index 4 is the first lane of zero. Inputs 1, 2, 3, 4 are stored as 2, 0, 4,
                    // 0 and then 6, 0, 8, 0.
                    kolmaStore(out + 2 * i, __builtin_shuffle(a, zero, Mask4{0, 4, 1, 4}));
                    kolmaStore(out + 2 * i + 4, __builtin_shuffle(a, zero, Mask4{2, 4, 3, 4}));
                }
            }
        }
    }
    for (; i < n; ++i) {
        out[2 * i] = 2.0 * in[i];
        out[2 * i + 1] = 0.0;
    }
}

// Phase 0 keeps the even samples, phase 1 the odd ones.
template <class V, int Phase> KOLMA_LANES_INLINE void decim2Loop(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    const double* in = task->operand(1);
    int32_t i = 0;
    if constexpr (kKOLMALaneCount < V >> 1) {
        constexpr int32_t lanes = kKOLMALaneCount<V>;
        // In place, each step reads samples 2i .. 2i + 2 lanes - 1 before it writes i .. i + lanes - 1,
        // and later steps read only beyond those.
        if (out == in || disjoint(out, n, in, 2 * n)) {
            for (; i + lanes <= n; i += lanes) {
                // Two loads cover the 2 * lanes inputs behind one output vector. With four lanes
                // and phase 1, the shuffle picks inputs 1, 3, 5 and 7 of the eight.
                const V lo = kolmaLoad<V>(in + 2 * i);
                const V hi = kolmaLoad<V>(in + 2 * i + lanes);
                if constexpr (lanes == 2)
                    kolmaStore(out + i, __builtin_shuffle(lo, hi, Mask2{Phase, 2 + Phase}));
                else
                    kolmaStore(out + i,
                               __builtin_shuffle(lo, hi, Mask4{Phase, 2 + Phase, 4 + Phase, 6 + Phase}));
            }
        }
    }
    // In place this order is sound too: sample i is written after 2i + Phase is read, and later
    // steps read from 2i + 2 upwards.
    for (; i < n; ++i) out[i] = in[2 * i + Phase];
}

void interp2Reference(CKOLMATask* task) {
    interp2Loop<double>(task);
}
void interp2Sse2(CKOLMATask* task) {
    interp2Loop<KOLMALanes2>(task);
}
KOLMA_TARGET_AVX2 void interp2Avx2(CKOLMATask* task) {
    interp2Loop<KOLMALanes4>(task);
}

// Phase is a template argument so that the shuffle masks are compile-time constants.
template <int Phase> void decim2Reference(CKOLMATask* task) {
    decim2Loop<double, Phase>(task);
}
template <int Phase> void decim2Sse2(CKOLMATask* task) {
    decim2Loop<KOLMALanes2, Phase>(task);
}
template <int Phase> KOLMA_TARGET_AVX2 void decim2Avx2(CKOLMATask* task) {
    decim2Loop<KOLMALanes4, Phase>(task);
}

} // namespace

const CKOLMAKernelDesc KOLMA_interp2{kolmaFormDispatch<interp2Reference, interp2Sse2, interp2Avx2>, 2, 1,
                                     "KOLMA_interp2"};
const CKOLMAKernelDesc KOLMA_decim2{kolmaFormDispatch<decim2Reference<0>, decim2Sse2<0>, decim2Avx2<0>>, 2, 1,
                                    "KOLMA_decim2"};
// Shares its loop with KOLMA_decim2 and differs in the phase alone, so a change to decim2Loop
// affects both.
const CKOLMAKernelDesc KOLMA_decim2s{kolmaFormDispatch<decim2Reference<1>, decim2Sse2<1>, decim2Avx2<1>>, 2,
                                     1, "KOLMA_decim2s"};

} // namespace tml
