/*
 * Defines the arithmetic kernels as constant descriptors, each pairing a routine with its operand
 * count and write mask. Most routines are templates given a per-sample expression struct, a flag
 * for where the constant comes from, and the operand indices that feed the expression's inputs in
 * order. The copy has its own two forms, chosen between by the form dispatch.
 */
#include "Audio/KOLMA/KOLMAArithKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <cstring>

namespace tml {

namespace {

// The per-sample expressions, once for double and the lane types. c is the constant; the inputs
// follow in the order the descriptors below list their operands.
#define KOLMA_OP(NAME, PARAMS, EXPR)                                                                         \
    struct NAME {                                                                                            \
        template <class T> KOLMA_LANES_INLINE static T apply PARAMS { return EXPR; }                         \
    }

// The unnamed first parameter is the constant, which every expression receives even when it has no
// use for it.
KOLMA_OP(OpAdd, (T, T a, T b), a + b);
KOLMA_OP(OpAdd3, (T, T a, T b, T d), (a + b) + d);
KOLMA_OP(OpAdd4, (T, T a, T b, T d, T e), ((a + b) + d) + e);
KOLMA_OP(OpAddConstant, (T c, T a), a + c);
KOLMA_OP(OpMulAddConstant, (T c, T a, T b), a* c + b);
KOLMA_OP(OpAddMul, (T c, T a, T b), (a + b) * c);
KOLMA_OP(OpAdd3Mul, (T c, T a, T b, T d), ((a + b) + d) * c);
// With c = 0.25, a = 3 and b = 1 the result is 1.5; c = 0 gives b for finite inputs, while c = 1
// can miss a by rounding.
KOLMA_OP(OpMix, (T c, T a, T b), (a - b) * c + b);
KOLMA_OP(OpMulConstant, (T c, T a), a* c);
KOLMA_OP(OpMul, (T, T a, T b), a* b);
KOLMA_OP(OpMulAdd, (T, T a, T b, T o), a* b + o);
KOLMA_OP(OpDiv, (T, T a, T b), a / b);
KOLMA_OP(OpMax2, (T, T a, T b), kolmaMax(a, b));
KOLMA_OP(OpMax3, (T, T a, T b, T d), kolmaMax(kolmaMax(a, b), d));
// Pairing decides where a NaN survives: one in b wins its own pair but is then dropped as the left
// side of the outer comparison, while one in e reaches the result.
KOLMA_OP(OpMax4, (T, T a, T b, T d, T e), kolmaMax(kolmaMax(a, b), kolmaMax(d, e)));
KOLMA_OP(OpMin2, (T, T a, T b), kolmaMin(a, b));
KOLMA_OP(OpMin3, (T, T a, T b, T d), kolmaMin(kolmaMin(a, b), d));
KOLMA_OP(OpMin4, (T, T a, T b, T d, T e), kolmaMin(kolmaMin(a, b), kolmaMin(d, e)));
KOLMA_OP(OpConstant, (T c), c);
KOLMA_OP(OpZero, (T), kolmaSplat<T>(0.0));

#undef KOLMA_OP

// Copy: the reference loop in sample order; the fast form copies the block as memory when the
// buffers do not overlap and n exceeds 12 (the same bits), and keeps the loop otherwise.
void copyReference(CKOLMATask* task) {
    const int32_t n = task->samples;
    double* out = task->operand(0);
    const double* in = task->operand(1);
    for (int32_t i = 0; i < n; ++i) out[i] = in[i];
}

void copyBlock(CKOLMATask* task) {
    const int32_t n = task->samples;
    double* out = task->operand(0);
    const double* in = task->operand(1);
    // memcpy needs separate buffers: with n = 16 and out = in + 8 both tests fail and the loop
    // runs. The lower bound on n also keeps a negative count from becoming a huge size_t.
    if (n > 12 && (out + n <= in || in + n <= out)) {
        std::memcpy(out, in, size_t(n) * sizeof(double));
        return;
    }
    if (out == in) return;
    // Ascending order matters on overlap: out = in + 1 spreads in[0] over the whole block, just as
    // the reference form does.
    for (int32_t i = 0; i < n; ++i) out[i] = in[i];
}

} // namespace

// The 2 is the operand count; the 1 is the write mask, whose bit 0 marks operand 0 as the only one
// written.
const CKOLMAKernelDesc KOLMA_copy{kolmaFormDispatch<copyReference, copyBlock>, 2, 1, "KOLMA_copy"};
// The true flag takes the constant from operand 1's first element instead of the task's constant;
// index 0 makes the output its own input.
const CKOLMAKernelDesc KOLMA_addcid{kolmaElementwiseKernel<OpAddConstant, true, 0>, 2, 1, "KOLMA_addcid"};
const CKOLMAKernelDesc KOLMA_add2{kolmaElementwiseKernel<OpAdd, false, 1, 2>, 3, 1, "KOLMA_add2"};
const CKOLMAKernelDesc KOLMA_add2i{kolmaElementwiseKernel<OpAdd, false, 0, 1>, 2, 1, "KOLMA_add2i"};
const CKOLMAKernelDesc KOLMA_add3{kolmaElementwiseKernel<OpAdd3, false, 1, 2, 3>, 4, 1, "KOLMA_add3"};
const CKOLMAKernelDesc KOLMA_add4{kolmaElementwiseKernel<OpAdd4, false, 1, 2, 3, 4>, 5, 1, "KOLMA_add4"};
// With op1 = 2, op2 = 4 and c = 3 this gives 2 * 3 + 4 = 10, whereas KOLMA_add2mul gives (2 + 4) *
// 3 = 18.
const CKOLMAKernelDesc KOLMA_add2mul1c{kolmaElementwiseKernel<OpMulAddConstant, false, 1, 2>, 3, 1,
                                       "KOLMA_add2mul1c"};
const CKOLMAKernelDesc KOLMA_max2{kolmaElementwiseKernel<OpMax2, false, 1, 2>, 3, 1, "KOLMA_max2"};
const CKOLMAKernelDesc KOLMA_max3{kolmaElementwiseKernel<OpMax3, false, 1, 2, 3>, 4, 1, "KOLMA_max3"};
const CKOLMAKernelDesc KOLMA_max4{kolmaElementwiseKernel<OpMax4, false, 1, 2, 3, 4>, 5, 1, "KOLMA_max4"};
const CKOLMAKernelDesc KOLMA_min2{kolmaElementwiseKernel<OpMin2, false, 1, 2>, 3, 1, "KOLMA_min2"};
const CKOLMAKernelDesc KOLMA_min3{kolmaElementwiseKernel<OpMin3, false, 1, 2, 3>, 4, 1, "KOLMA_min3"};
const CKOLMAKernelDesc KOLMA_min4{kolmaElementwiseKernel<OpMin4, false, 1, 2, 3, 4>, 5, 1, "KOLMA_min4"};
const CKOLMAKernelDesc KOLMA_mix{kolmaElementwiseKernel<OpMix, false, 1, 2>, 3, 1, "KOLMA_mix"};
const CKOLMAKernelDesc KOLMA_add2mul{kolmaElementwiseKernel<OpAddMul, false, 1, 2>, 3, 1, "KOLMA_add2mul"};
const CKOLMAKernelDesc KOLMA_add3mul{kolmaElementwiseKernel<OpAdd3Mul, false, 1, 2, 3>, 4, 1,
                                     "KOLMA_add3mul"};
const CKOLMAKernelDesc KOLMA_mulc{kolmaElementwiseKernel<OpMulConstant, false, 1>, 2, 1, "KOLMA_mulc"};
const CKOLMAKernelDesc KOLMA_mul2{kolmaElementwiseKernel<OpMul, false, 1, 2>, 3, 1, "KOLMA_mul2"};
// The trailing index 0 feeds the old output in as the addend: 10 in the output with inputs 2 and 3
// becomes 16.
const CKOLMAKernelDesc KOLMA_mul2addi{kolmaElementwiseKernel<OpMulAdd, false, 1, 2, 0>, 3, 1,
                                      "KOLMA_mul2addi"};
const CKOLMAKernelDesc KOLMA_div2{kolmaElementwiseKernel<OpDiv, false, 1, 2>, 3, 1, "KOLMA_div2"};
const CKOLMAKernelDesc KOLMA_fill0{kolmaElementwiseReference<OpZero, false>, 1, 1, "KOLMA_fill0"};
const CKOLMAKernelDesc KOLMA_fillc{kolmaElementwiseReference<OpConstant, false>, 1, 1, "KOLMA_fillc"};
const CKOLMAKernelDesc KOLMA_filld{kolmaElementwiseReference<OpConstant, true>, 2, 1, "KOLMA_filld"};

} // namespace tml
