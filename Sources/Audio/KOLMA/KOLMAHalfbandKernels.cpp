#include "Audio/KOLMA/KOLMAHalfbandKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"

#include <cmath>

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

template <int K> void halfbandProcess(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMAHalfbandState<K>*>(task->data[1]);
    const double* in = task->operand(2);

    double ca[K];
    double cb[K];
    for (int j = 0; j < K; ++j) {
        ca[j] = s.coef[j];
        cb[j] = s.coef[K + j];
    }
    double lastB = s.lastB;
    int rd = s.ringPos & 3;
    for (int32_t i = 0; i < n; ++i) {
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
    const CKOLMAKernelDesc KOLMA_flthbf##N{halfbandProcess<N / 2>, 3, 0x3, "KOLMA_flthbf" #N};               \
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

KOLMAHalfbandStateCheck kolmaHalfbandStateCheck(int coefficientCount) {
    return kolmaHalfbandStateBytes(coefficientCount) ? kStateChecks[coefficientCount / 2 - 1] : nullptr;
}

} // namespace tml
