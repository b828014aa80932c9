#pragma once
// Real transforms and uniformly partitioned block convolution. Spectra are in the packed layout of
// Platform/RealFFT.h: [X0, X(N/2), Re X1, Im X1, ...]. In every kernel the three operands are
// distinct buffers.
//
//   KOLMA_rdftf        operand 0 data (N doubles, transformed in place), 1 the set-up's descriptor,
//                      2 its work area (CKOLMARealDFT); forward, unscaled. samples: N, not read.
//   KOLMA_rdfti        the same, inverse: rdfti(rdftf(x)) = N * x.
//   KOLMA_convacquire  operand 0 the frame at the write position, 1 the history at the write
//                      position, 2 the input. samples: bits 0-23 the count c, bits 24-31 the block
//                      order m (M = 2^m); constant: the gain g. For i = 0 .. c-1:
//                      x = input[i] * g; frame[M + i] = history[i]; history[i] = x; frame[i] = x.
//                      A block collected in pieces is taken with one call per piece, the three
//                      handles advanced by the samples collected before.
//   KOLMA_convmult     operand 0 the product spectrum, 1 spectrum A, 2 spectrum B, of a transform of
//                      2^(m+1) samples. samples: bits 0-23 the bin count c, bits 24-31 m (2^m is the
//                      Nyquist bin); constant: the first bin s, rounded half away from zero. Bins
//                      s .. s+c-1: bin 0 and the Nyquist bin are real products (elements 0 and 1),
//                      the others complex products (realFFT::complexMul). Bins outside 0 .. 2^m are
//                      never touched: a range that reaches beyond them is cut at their ends.
//   KOLMA_convmultadd  as KOLMA_convmult, adding each product to the output (realFFT::complexMulAdd).
//
// One form each: the transforms are FFTW's, the products the transform layer's loops (a vector
// form of them did not pay), and acquisition is a copy.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

extern const CKOLMAKernelDesc KOLMA_rdftf;
extern const CKOLMAKernelDesc KOLMA_rdfti;
extern const CKOLMAKernelDesc KOLMA_convacquire;
extern const CKOLMAKernelDesc KOLMA_convmult;
extern const CKOLMAKernelDesc KOLMA_convmultadd;

// The samples field of KOLMA_convacquire, KOLMA_convmult and KOLMA_convmultadd: a count and an order.
constexpr int32_t kolmaConvSamples(int32_t count, int32_t order) {
    return int32_t(uint32_t(order) << 24 | (uint32_t(count) & 0xFFFFFFu));
}

} // namespace tml
