#pragma once
// The natural logarithm and exponential of four lanes at once, for the AVX2 forms: the vector
// functions of the C library's vector math library (libmvec, part of the C library), each lane
// within 4 ulp of the correctly rounded value and the special values (0, infinities, NaN, negative
// arguments) as the scalar functions give them. Only from routines compiled for AVX2
// (KOLMA_TARGET_AVX2), on a processor that has it.
#include "Audio/KOLMA/KOLMAKernelForms.h"

extern "C" {
KOLMA_TARGET_AVX2 tml::KOLMALanes4 _ZGVdN4v_log(tml::KOLMALanes4 x);
KOLMA_TARGET_AVX2 tml::KOLMALanes4 _ZGVdN4v_exp(tml::KOLMALanes4 x);
}

namespace tml {

KOLMA_TARGET_AVX2 KOLMA_LANES_INLINE KOLMALanes4 kolmaLog4(KOLMALanes4 x) {
    return _ZGVdN4v_log(x);
}
KOLMA_TARGET_AVX2 KOLMA_LANES_INLINE KOLMALanes4 kolmaExp4(KOLMALanes4 x) {
    return _ZGVdN4v_exp(x);
}
// The IEEE square root of every lane (the scalar std::sqrt's value).
KOLMA_TARGET_AVX2 KOLMA_LANES_INLINE KOLMALanes4 kolmaSqrt4(KOLMALanes4 x) {
    return __builtin_ia32_sqrtpd256(x);
}

} // namespace tml
