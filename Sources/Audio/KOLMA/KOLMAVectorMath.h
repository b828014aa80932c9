#pragma once
// The natural logarithm and exponential of four lanes at once, for the AVX2 forms, and of eight
// lanes at once, for the AVX-512 forms: the vector functions of the C library's vector math library
// (libmvec, part of the C library), each lane within 4 ulp of the correctly rounded value and the
// special values (0, infinities, NaN, negative arguments) as the scalar functions give them.
//
// Each function has one overload a width, compiled for the instruction set of that width, and
// replaces its argument in place. The lane bodies that use them are written once as a template
// over the lane type with the KOLMA_LANES_INLINE helpers of KOLMAKernelForms.h, and instantiated
// in a KOLMA_TARGET_AVX2 routine for four lanes and in a KOLMA_TARGET_AVX512 routine for eight,
// on a processor that has it. The vectors go by reference: a vector of four or eight lanes passed
// by value between a routine with AVX and one without would change the calling convention, which
// the compiler refuses. These overloads are small and inline, and the optimiser inlines them into
// the routine that instantiates the body (the instruction sets agree there); the kernels' hot
// loops hold no call but the library's.
#include "Audio/KOLMA/KOLMAKernelForms.h"

extern "C" {
KOLMA_TARGET_AVX2 tml::KOLMALanes4 _ZGVdN4v_log(tml::KOLMALanes4 x);
KOLMA_TARGET_AVX2 tml::KOLMALanes4 _ZGVdN4v_exp(tml::KOLMALanes4 x);
KOLMA_TARGET_AVX512 tml::KOLMALanes8 _ZGVeN8v_log(tml::KOLMALanes8 x);
KOLMA_TARGET_AVX512 tml::KOLMALanes8 _ZGVeN8v_exp(tml::KOLMALanes8 x);
}

namespace tml {

// Every lane c, bit for bit. (The generic kolmaSplat of KOLMAKernelForms.h, written in a body that
// is compiled without AVX-512, would assemble eight lanes one at a time.)
KOLMA_TARGET_AVX2 inline void kolmaFill(KOLMALanes4& x, double c) {
    x = KOLMALanes4{c, c, c, c};
}
KOLMA_TARGET_AVX512 inline void kolmaFill(KOLMALanes8& x, double c) {
    x = KOLMALanes8{c, c, c, c, c, c, c, c};
}
// Whether a > b in every lane: false where either is NaN, as a > b is (for eight lanes predicate
// 30, greater than, ordered and quiet, into a mask).
KOLMA_TARGET_AVX2 inline bool kolmaAllAbove(const KOLMALanes4& a, const KOLMALanes4& b) {
    const auto above = a > b;
    return above[0] & above[1] & above[2] & above[3];
}
KOLMA_TARGET_AVX512 inline bool kolmaAllAbove(const KOLMALanes8& a, const KOLMALanes8& b) {
    return __builtin_ia32_cmppd512_mask(a, b, 30, 0xFF, 4) == 0xFF;
}
KOLMA_TARGET_AVX2 inline void kolmaLogInPlace(KOLMALanes4& x) {
    x = _ZGVdN4v_log(x);
}
KOLMA_TARGET_AVX512 inline void kolmaLogInPlace(KOLMALanes8& x) {
    x = _ZGVeN8v_log(x);
}
KOLMA_TARGET_AVX2 inline void kolmaExpInPlace(KOLMALanes4& x) {
    x = _ZGVdN4v_exp(x);
}
KOLMA_TARGET_AVX512 inline void kolmaExpInPlace(KOLMALanes8& x) {
    x = _ZGVeN8v_exp(x);
}
// The IEEE square root of every lane (the scalar std::sqrt's value). Rounding 4 is the current
// direction (to nearest: the library never changes it).
KOLMA_TARGET_AVX2 inline void kolmaSqrtInPlace(KOLMALanes4& x) {
    x = __builtin_ia32_sqrtpd256(x);
}
KOLMA_TARGET_AVX512 inline void kolmaSqrtInPlace(KOLMALanes8& x) {
#if defined(__clang__)
    x = __builtin_ia32_sqrtpd512(x, 4);
#else
    x = __builtin_ia32_sqrtpd512_mask(x, x, 0xFF, 4);
#endif
}

} // namespace tml
