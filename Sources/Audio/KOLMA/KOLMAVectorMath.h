#pragma once
// The natural logarithm and exponential of four lanes at once, for the AVX2 forms, and of eight
// lanes at once, for the AVX-512 forms: the vector functions of the C library's vector math library
// (libmvec, part of the C library), each lane within 4 ulp of the correctly rounded value and the
// special values (0, infinities, NaN, negative arguments) as the scalar functions give them. The
// four-lane functions only from routines compiled for AVX2 (KOLMA_TARGET_AVX2) or AVX-512, the
// eight-lane ones only from routines compiled for AVX-512 (KOLMA_TARGET_AVX512), on a processor
// that has it.
#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <cstring>

extern "C" {
KOLMA_TARGET_AVX2 tml::KOLMALanes4 _ZGVdN4v_log(tml::KOLMALanes4 x);
KOLMA_TARGET_AVX2 tml::KOLMALanes4 _ZGVdN4v_exp(tml::KOLMALanes4 x);
KOLMA_TARGET_AVX512 tml::KOLMALanes8 _ZGVeN8v_log(tml::KOLMALanes8 x);
KOLMA_TARGET_AVX512 tml::KOLMALanes8 _ZGVeN8v_exp(tml::KOLMALanes8 x);
}

namespace tml {

// Four-lane splat, load and store for routines compiled for AVX2 (the generic helpers of
// KOLMAKernelForms.h carry no target and may not hand a four-lane vector to such a routine).
KOLMA_TARGET_AVX2 KOLMA_LANES_INLINE KOLMALanes4 kolmaSplat4(double c) {
    return KOLMALanes4{c, c, c, c};
}
KOLMA_TARGET_AVX2 KOLMA_LANES_INLINE KOLMALanes4 kolmaLoad4(const double* p) {
    KOLMALanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KOLMA_TARGET_AVX2 KOLMA_LANES_INLINE void kolmaStore4(double* p, KOLMALanes4 v) {
    std::memcpy(p, &v, sizeof v);
}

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

// The same for eight lanes, for routines compiled for AVX-512 (KOLMA_TARGET_AVX512).
KOLMA_TARGET_AVX512 KOLMA_LANES_INLINE KOLMALanes8 kolmaSplat8(double c) {
    return KOLMALanes8{c, c, c, c, c, c, c, c};
}
KOLMA_TARGET_AVX512 KOLMA_LANES_INLINE KOLMALanes8 kolmaLoad8(const double* p) {
    KOLMALanes8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KOLMA_TARGET_AVX512 KOLMA_LANES_INLINE void kolmaStore8(double* p, KOLMALanes8 v) {
    std::memcpy(p, &v, sizeof v);
}
KOLMA_TARGET_AVX512 KOLMA_LANES_INLINE KOLMALanes8 kolmaLog8(KOLMALanes8 x) {
    return _ZGVeN8v_log(x);
}
KOLMA_TARGET_AVX512 KOLMA_LANES_INLINE KOLMALanes8 kolmaExp8(KOLMALanes8 x) {
    return _ZGVeN8v_exp(x);
}
// Rounding 4 is the current direction (to nearest: the library never changes it).
KOLMA_TARGET_AVX512 KOLMA_LANES_INLINE KOLMALanes8 kolmaSqrt8(KOLMALanes8 x) {
#if defined(__clang__)
    return __builtin_ia32_sqrtpd512(x, 4);
#else
    return __builtin_ia32_sqrtpd512_mask(x, x, 0xFF, 4);
#endif
}
// Whether a > b in every lane (predicate 30, greater than, ordered and quiet: false where either
// is NaN, as a > b is).
KOLMA_TARGET_AVX512 KOLMA_LANES_INLINE bool kolmaAllAbove8(KOLMALanes8 a, KOLMALanes8 b) {
    return __builtin_ia32_cmppd512_mask(a, b, 30, 0xFF, 4) == 0xFF;
}

} // namespace tml
