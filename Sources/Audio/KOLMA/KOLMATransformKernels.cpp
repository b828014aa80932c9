#include "Audio/KOLMA/KOLMATransformKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Platform/RealFFT.h"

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
    if constexpr (kAdd)
        realFFT::complexMulAdd(a + 2 * begin, b + 2 * begin, out + 2 * begin, pairs);
    else
        realFFT::complexMul(a + 2 * begin, b + 2 * begin, out + 2 * begin, pairs);
}

} // namespace

const CKOLMAKernelDesc KOLMA_rdftf = {&rdftf, 3, 0b111, "KOLMA_rdftf"};
const CKOLMAKernelDesc KOLMA_rdfti = {&rdfti, 3, 0b111, "KOLMA_rdfti"};
const CKOLMAKernelDesc KOLMA_convacquire = {&convacquire, 3, 0b011, "KOLMA_convacquire"};
const CKOLMAKernelDesc KOLMA_convmult = {&convmult<false>, 3, 0b001, "KOLMA_convmult"};
const CKOLMAKernelDesc KOLMA_convmultadd = {&convmult<true>, 3, 0b001, "KOLMA_convmultadd"};

} // namespace tml
