#pragma once
// The arithmetic kernels: sums, products, mixes, extremes and fills, evaluated per sample in the
// order given below (sums left to right). Operand 0 is the output. Sample i of every input is read
// before sample i is written, so the output can share its buffer with one of the inputs (the
// members ending in "i" work in place by definition). Other overlaps run in sample order. n <= 0
// touches nothing.
//
//   KOLMA_copy       out = op1 (a block copy when the buffers do not overlap)
//   KOLMA_addcid     out = out + op1[0] (one value, read once from op1's first element)
//   KOLMA_add2       out = op1 + op2
//   KOLMA_add2i      out = out + op1
//   KOLMA_add3       out = (op1 + op2) + op3
//   KOLMA_add4       out = ((op1 + op2) + op3) + op4
//   KOLMA_add2mul1c  out = op1 * c + op2
//   KOLMA_add2mul    out = (op1 + op2) * c
//   KOLMA_add3mul    out = ((op1 + op2) + op3) * c
//   KOLMA_mix        out = (op1 - op2) * c + op2
//   KOLMA_mulc       out = op1 * c
//   KOLMA_mul2       out = op1 * op2
//   KOLMA_mul2addi   out = op1 * op2 + out
//   KOLMA_div2       out = op1 / op2 (a zero divisor gives the division's infinity or NaN)
//   KOLMA_max2       out = op1 if op1 > op2, else op2 (a NaN in op1 gives op2, in op2 the NaN)
//   KOLMA_max3       out = max2(max2(op1, op2), op3)
//   KOLMA_max4       out = max2(max2(op1, op2), max2(op3, op4))
//   KOLMA_min2..4    the same with "<": op1 if op1 < op2, else op2
//   KOLMA_fill0      out = 0
//   KOLMA_fillc      out = c
//   KOLMA_filld      out = op1[0] (one value, read once)
//
// Every member but the fills has an AVX2 form; the copy has a block-copy form for SSE2 and AVX2
// (KOLMAKernelForms.h).
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

extern const CKOLMAKernelDesc KOLMA_copy;
extern const CKOLMAKernelDesc KOLMA_addcid;
extern const CKOLMAKernelDesc KOLMA_add2;
extern const CKOLMAKernelDesc KOLMA_add2i;
extern const CKOLMAKernelDesc KOLMA_add3;
extern const CKOLMAKernelDesc KOLMA_add4;
extern const CKOLMAKernelDesc KOLMA_add2mul1c;
extern const CKOLMAKernelDesc KOLMA_max2;
extern const CKOLMAKernelDesc KOLMA_max3;
extern const CKOLMAKernelDesc KOLMA_max4;
extern const CKOLMAKernelDesc KOLMA_min2;
extern const CKOLMAKernelDesc KOLMA_min3;
extern const CKOLMAKernelDesc KOLMA_min4;
extern const CKOLMAKernelDesc KOLMA_mix;
extern const CKOLMAKernelDesc KOLMA_add2mul;
extern const CKOLMAKernelDesc KOLMA_add3mul;
extern const CKOLMAKernelDesc KOLMA_mulc;
extern const CKOLMAKernelDesc KOLMA_mul2;
extern const CKOLMAKernelDesc KOLMA_mul2addi;
extern const CKOLMAKernelDesc KOLMA_div2;
extern const CKOLMAKernelDesc KOLMA_fill0;
extern const CKOLMAKernelDesc KOLMA_fillc;
extern const CKOLMAKernelDesc KOLMA_filld;

} // namespace tml
