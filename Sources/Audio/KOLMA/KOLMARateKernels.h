#pragma once
// Two-fold rate change; with the half-band filters they make the interpolators and decimators of
// the oversampling path. n counts the samples of the shorter side.
//
//   KOLMA_interp2  operand 0 out (2n samples), 1 in (n samples): out[2i] = 2 * in[i],
//                  out[2i+1] = 0 (zero stuffing with a gain of 2). The output must not be the
//                  input buffer.
//   KOLMA_decim2   operand 0 out (n samples), 1 in (2n samples): out[i] = in[2i].
//   KOLMA_decim2s  the same with out[i] = in[2i+1].
//   The decimators may run in place (output = input).
//
// SSE2 and AVX2 forms (KOLMAKernelForms.h); for buffers that overlap in any other way they run the
// reference loop.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

extern const CKOLMAKernelDesc KOLMA_interp2;
extern const CKOLMAKernelDesc KOLMA_decim2;
extern const CKOLMAKernelDesc KOLMA_decim2s;

} // namespace tml
