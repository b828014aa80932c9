/*
 * Turns a stereo pair into half-sum and half-difference signals and back, one sample pair at a
 * time. The arithmetic sits in two small structs that plug into one shared loop, built for one,
 * two or four doubles per step, and each descriptor dispatches between those three builds. No
 * state is kept between calls, so a signal may be cut into blocks anywhere.
 */
#include "Audio/KOLMA/KOLMAMidSideKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"

namespace tml {

namespace {

struct Encode {
    template <class T> KOLMA_LANES_INLINE static void apply(T l, T r, T& mid, T& side) {
        // side has to come first because mid is built from it: l = 1, r = 0.5 gives side 0.25 and
        // mid 0.75, which Decode turns back into 1 and 0.5.
        side = (r - l) * kolmaSplat<T>(-0.5);
        mid = r + side;
    }
};

struct Decode {
    template <class T> KOLMA_LANES_INLINE static void apply(T m, T s, T& left, T& right) {
        left = m + s;
        right = m - s;
    }
};

// Two outputs from two inputs, sample by sample; lanes while every output is lane-safe for every
// input.
template <class V, class Op> KOLMA_LANES_INLINE void twoByTwo(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out0 = task->operand(0);
    double* out1 = task->operand(1);
    const double* in0 = task->operand(2);
    const double* in1 = task->operand(3);
    int32_t i = 0;
    if constexpr (kKOLMALaneCount < V >> 1) {
        constexpr int32_t lanes = kKOLMALaneCount<V>;
        // Both outputs are tested against both inputs, since a whole group of lanes is stored
        // before the next is loaded. If one test fails, i stays 0 and the scalar loop does all the
        // work.
        if (kolmaLaneSafe(out0, in0, n) && kolmaLaneSafe(out0, in1, n) && kolmaLaneSafe(out1, in0, n) &&
            kolmaLaneSafe(out1, in1, n)) {
            for (; i + lanes <= n; i += lanes) {
                V a, b;
                Op::apply(kolmaLoad<V>(in0 + i), kolmaLoad<V>(in1 + i), a, b);
                kolmaStore(out0 + i, a);
                kolmaStore(out1 + i, b);
            }
        }
    }
    // With n = 7 and four lanes, the lane loop covers samples 0 to 3 and this one 4 to 6.
    for (; i < n; ++i) {
        double a, b;
        Op::apply(in0[i], in1[i], a, b);
        out0[i] = a;
        out1[i] = b;
    }
}

template <class Op> void twoByTwoReference(CKOLMATask* task) {
    twoByTwo<double, Op>(task);
}
template <class Op> void twoByTwoSse2(CKOLMATask* task) {
    twoByTwo<KOLMALanes2, Op>(task);
}
template <class Op> KOLMA_TARGET_AVX2 void twoByTwoAvx2(CKOLMATask* task) {
    twoByTwo<KOLMALanes4, Op>(task);
}

} // namespace

const CKOLMAKernelDesc KOLMA_msenc{
    kolmaFormDispatch<twoByTwoReference<Encode>, twoByTwoSse2<Encode>, twoByTwoAvx2<Encode>>, 4, 3,
    "KOLMA_msenc"};
const CKOLMAKernelDesc KOLMA_msdec{
    kolmaFormDispatch<twoByTwoReference<Decode>, twoByTwoSse2<Decode>, twoByTwoAvx2<Decode>>, 4, 3,
    "KOLMA_msdec"};

} // namespace tml
