#pragma once
// Mid/side coding.
//
//   KOLMA_msenc  operand 0 mid out, 1 side out, 2 left in, 3 right in:
//                side = (R - L) * -0.5, mid = R + side (mid = (L + R) / 2, side = (L - R) / 2).
//   KOLMA_msdec  operand 0 left out, 1 right out, 2 mid in, 3 side in:
//                left = M + S, right = M - S.
//
// Both read the two inputs of sample i before they write either output of it, so either output
// may be the buffer of either input (in place, or crossed). KOLMA_msdec once read its inputs again
// after writing the left output, so a left output on an input buffer corrupted the right output;
// it now takes both values first and gives the same samples for disjoint buffers. The two outputs
// must be different buffers. SSE2 and AVX2 forms (KOLMAKernelForms.h).
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

extern const CKOLMAKernelDesc KOLMA_msenc;
extern const CKOLMAKernelDesc KOLMA_msdec;

} // namespace tml
