#pragma once
// Mid/side coding.
//
//   KOLMA_msenc  outputs 0 mid, 1 side; inputs 2 left, 3 right:
//                side = (R - L) * -0.5, mid = R + side (mid = (L + R) / 2, side = (L - R) / 2).
//   KOLMA_msdec  outputs 0 left, 1 right; inputs 2 mid, 3 side:
//                left = M + S, right = M - S.
//
// Both read the two inputs of sample i before they write either output of it, so either output
// may be the buffer of either input (in place, or crossed). KOLMA_msdec once read its inputs again
// after writing the left output, so a left output on an input buffer corrupted the right output;
// it now takes both values first and gives the same samples for disjoint buffers. The two outputs
// must be different buffers. An AVX2 form (KOLMAKernelForms.h).
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

extern const CKOLMAKernelDesc KOLMA_msenc;
extern const CKOLMAKernelDesc KOLMA_msdec;

} // namespace tml
