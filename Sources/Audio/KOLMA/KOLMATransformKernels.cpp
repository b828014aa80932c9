#include "Audio/KOLMA/KOLMATransformKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Platform/RealFFT.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace tml {

namespace {

void rdftf(CKOLMATask* task) {
    realFFT::forward(task->operand(0), task->data[1], task->data[2]);
}

void rdfti(CKOLMATask* task) {
    realFFT::inverse(task->operand(0), task->data[1], task->data[2]);
}

void convacquire(CKOLMATask* task) {
    const int32_t samples = task->samples;
    if (samples <= 0) return;
    const int32_t count = samples & 0xFFFFFF;
    const int32_t order = samples >> 24;
    // A frame of 2^31 doubles or more lies beyond any buffer a handle reaches.
    if (order > 30) return;
    const int64_t half = int64_t(1) << order;
    double* frame = task->operand(0);
    double* history = task->operand(1);
    const double* input = task->operand(2);
    const double gain = task->constant;
    for (int32_t i = 0; i < count; ++i) {
        const double x = input[i] * gain;
        frame[half + i] = history[i];
        history[i] = x;
        frame[i] = x;
    }
}

template <bool kAdd> inline void store(double& out, double product) {
    if constexpr (kAdd)
        out = out + product;
    else
        out = product;
}

// The complex products of the bins between the two real ones: realFFT's loops (the reference
// form), or two products per AVX2 register with the same operations per bin: the real part
// ar br - ai bi and the imaginary part ar bi + ai br (addsub subtracts in the even lane and adds in
// the odd one), each added to the output's bin after it is formed.
template <bool kAdd> void complexProductsReference(const double* a, const double* b, double* out, int pairs) {
    if constexpr (kAdd)
        realFFT::complexMulAdd(a, b, out, pairs);
    else
        realFFT::complexMul(a, b, out, pairs);
}

template <bool kAdd>
KOLMA_TARGET_AVX2 void complexProductsAvx2(const double* a, const double* b, double* out, int pairs) {
    int k = 0;
    for (; k + 2 <= pairs; k += 2) {
        const __m256d av = _mm256_loadu_pd(a + 2 * k), bv = _mm256_loadu_pd(b + 2 * k);
        const __m256d realParts = _mm256_mul_pd(_mm256_movedup_pd(av), bv);
        const __m256d imagParts = _mm256_mul_pd(_mm256_permute_pd(av, 0xF), _mm256_permute_pd(bv, 0x5));
        __m256d product = _mm256_addsub_pd(realParts, imagParts);
        if constexpr (kAdd) product = _mm256_add_pd(_mm256_loadu_pd(out + 2 * k), product);
        _mm256_storeu_pd(out + 2 * k, product);
    }
    if (k < pairs) complexProductsReference<kAdd>(a + 2 * k, b + 2 * k, out + 2 * k, pairs - k);
}

template <bool kAdd> void convmult(CKOLMATask* task) {
    const int32_t samples = task->samples;
    if (samples <= 0) return;
    const int64_t count = samples & 0xFFFFFF;
    const int32_t order = samples >> 24;
    // The first bin, halves away from zero. A first bin that is no number, or lies beyond any
    // spectrum, selects nothing.
    const double first = std::round(task->constant);
    if (count == 0 || !(first > -1e12 && first < 1e12) || order > 30) return;
    const int64_t nyquist = int64_t(1) << order;
    // The bins [begin, end), cut to the spectrum's bins 0 .. nyquist.
    int64_t begin = int64_t(first);
    int64_t end = begin + count;
    if (begin < 0) begin = 0;
    if (end > nyquist + 1) end = nyquist + 1;
    if (begin >= end) return;

    double* out = task->operand(0);
    const double* a = task->operand(1);
    const double* b = task->operand(2);
    if (begin == 0) {
        store<kAdd>(out[0], a[0] * b[0]);
        begin = 1;
    }
    if (end == nyquist + 1 && begin < end) {
        store<kAdd>(out[1], a[1] * b[1]);
        end = nyquist;
    }
    if (begin >= end) return;
    const int pairs = int(end - begin);
    // Lane-wise only where the output is an input itself or overlaps neither.
    const bool lanes = kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2 &&
                       kolmaLaneSafe(out + 2 * begin, a + 2 * begin, 2 * pairs) &&
                       kolmaLaneSafe(out + 2 * begin, b + 2 * begin, 2 * pairs);
    (lanes ? complexProductsAvx2<kAdd> : complexProductsReference<kAdd>)(a + 2 * begin, b + 2 * begin,
                                                                         out + 2 * begin, pairs);
}

} // namespace

const CKOLMAKernelDesc KOLMA_rdftf = {&rdftf, 3, 0b111, "KOLMA_rdftf"};
const CKOLMAKernelDesc KOLMA_rdfti = {&rdfti, 3, 0b111, "KOLMA_rdfti"};
const CKOLMAKernelDesc KOLMA_convacquire = {&convacquire, 3, 0b011, "KOLMA_convacquire"};
const CKOLMAKernelDesc KOLMA_convmult = {&convmult<false>, 3, 0b001, "KOLMA_convmult"};
const CKOLMAKernelDesc KOLMA_convmultadd = {&convmult<true>, 3, 0b001, "KOLMA_convmultadd"};

} // namespace tml
