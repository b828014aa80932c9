#pragma once
// The natural logarithm and exponential of four lanes at once, for the AVX2 forms, and of eight
// lanes at once, for the AVX-512 forms, with the lane helpers those forms share.
//
// The logarithm and the exponential are polynomials evaluated with fused multiply-adds (so they
// run only inside routines compiled for FMA: KOLMA_TARGET_AVX2_FMA, KOLMA_TARGET_AVX512_FMA):
//   - log x: x = 2^e m with m in [sqrt(1/2), sqrt(2)), f = m - 1, s = f / (2 + f); then
//     log(1 + f) = f - s (f - R(s^2)) with R a polynomial of degree 7 in s^2, by Estrin's scheme (a
//     near-minimax fit of log((1 + s) / (1 - s)) - 2 s, 1.6e-18 at most), and log x = e ln 2 + log(1 + f)
//     with ln 2 split into a part whose products with e are exact and the rest;
//   - exp x: x = n ln 2 + r with n the nearest integer to x / ln 2, |r| <= ln 2 / 2 (r exact, the
//     same split of ln 2), exp r from a polynomial of degree 11 (a near-minimax fit, 4.5e-18
//     relative at most; Estrin's scheme), times 2^n built in the exponent field.
// Measured against the C library's scalar functions over the whole ranges the kernels meet
// (KOLMAVectorMathTest): the logarithm within 1 ulp plus 2e-16 absolute near 1, the exponential
// within 2 ulp. The polynomials take arguments of a limited range: the logarithm a positive
// normal number or zero (log 0 = -infinity), the exponential |x| <= 700 (a normal result). A
// vector with any lane outside takes the scalar std::log or std::exp in every lane, so the special
// values (denormals, infinities, NaN, negative arguments) are the scalar functions' own.
//
// Each function has one overload a width; the lane bodies that use them are written once as a
// template over the lane type with the KOLMA_LANES_INLINE helpers of KOLMAKernelForms.h, and
// instantiated in a target-attributed routine for four lanes and in one for eight, on a processor
// that has them. The vectors go by reference: a vector of four or eight lanes passed by value
// between a routine with AVX and one without would change the calling convention, which the
// compiler refuses. Everything here is inline and is inlined into the routine that instantiates
// the body (the instruction sets agree there); the kernels' hot loops hold no call.
#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <cfloat>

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
    return __builtin_ia32_movmskpd256((KOLMALanes4)(a > b)) == 0xF;
}
KOLMA_TARGET_AVX512 inline bool kolmaAllAbove(const KOLMALanes8& a, const KOLMALanes8& b) {
    return __builtin_ia32_cmppd512_mask(a, b, 30, 0xFF, 4) == 0xFF;
}
// Whether a >= b in every lane: false where either is NaN (for eight lanes predicate 29, greater
// than or equal, ordered and quiet).
KOLMA_TARGET_AVX2 inline bool kolmaAllAtLeast(const KOLMALanes4& a, const KOLMALanes4& b) {
    return __builtin_ia32_movmskpd256((KOLMALanes4)(a >= b)) == 0xF;
}
KOLMA_TARGET_AVX512 inline bool kolmaAllAtLeast(const KOLMALanes8& a, const KOLMALanes8& b) {
    return __builtin_ia32_cmppd512_mask(a, b, 29, 0xFF, 4) == 0xFF;
}

namespace kolma_detail {

// The 64-bit integer vector of a lane type's width (the bits of its lanes).
template <class V> struct KOLMABitLanes;
template <> struct KOLMABitLanes<KOLMALanes4> {
    typedef int64_t type __attribute__((vector_size(32)));
    typedef uint64_t unsignedType __attribute__((vector_size(32)));
};
template <> struct KOLMABitLanes<KOLMALanes8> {
    typedef int64_t type __attribute__((vector_size(64)));
    typedef uint64_t unsignedType __attribute__((vector_size(64)));
};

// out = a * b + c, rounded once (b and c a vector or a constant in every lane).
KOLMA_TARGET_AVX2_FMA inline void fusedMultiplyAdd(KOLMALanes4& out, const KOLMALanes4& a,
                                                   const KOLMALanes4& b, const KOLMALanes4& c) {
    out = __builtin_ia32_vfmaddpd256(a, b, c);
}
KOLMA_TARGET_AVX512_FMA inline void fusedMultiplyAdd(KOLMALanes8& out, const KOLMALanes8& a,
                                                     const KOLMALanes8& b, const KOLMALanes8& c) {
    out = __builtin_ia32_vfmaddpd512_mask(a, b, c, 0xFF, 4);
}
template <class V> KOLMA_LANES_INLINE void fusedMultiplyAdd(V& out, const V& a, const V& b, double c) {
    V lanes;
    kolmaFill(lanes, c);
    fusedMultiplyAdd(out, a, b, lanes);
}
template <class V> KOLMA_LANES_INLINE void fusedMultiplyAdd(V& out, const V& a, double b, const V& c) {
    V lanes;
    kolmaFill(lanes, b);
    fusedMultiplyAdd(out, a, lanes, c);
}
template <class V> KOLMA_LANES_INLINE void fusedMultiplyAdd(V& out, const V& a, double b, double c) {
    V lanes;
    kolmaFill(lanes, b);
    fusedMultiplyAdd(out, a, lanes, c);
}

// ln 2 in two parts: the first has 20 significant bits (its product with an integer below 2^32 in
// magnitude is exact), the second the rest.
inline constexpr double kLn2High = 0x1.62e42p-1;
inline constexpr double kLn2Low = 4.7493250390316726e-07;
// 1.5 * 2^52: added to a value of magnitude below 2^51, rounds it to an integer held in the low bits.
inline constexpr double kRoundingShift = 0x1.8p52;

// The logarithm of lanes that are each positive and normal, or zero, in place.
template <class V> KOLMA_LANES_INLINE void logNormal(V& x) {
    typedef typename KOLMABitLanes<V>::type I;
    typedef typename KOLMABitLanes<V>::unsignedType U;
    const I bits = (I)x;
    // The exponent field after moving sqrt(1/2) to the bits of 1: 1023 + e with x = 2^e m.
    const I field = (I)((U)(bits + 0x00095f619980c433LL) >> 52);
    const V m = (V)(bits - ((field - 1023) << 52));
    // e exactly, through the bits of 2^52 + field.
    const V e = ((V)(field | 0x4330000000000000LL) - 0x1p52) - 1023.0;
    const V f = m - 1.0;
    const V s = f / (f + 2.0);
    const V z = s * s;
    // R(z) / z by Estrin's scheme (three multiply-adds deep instead of six).
    const V z2 = z * z, z4 = z2 * z2;
    V a0, a1, a2, b0, b1, p;
    fusedMultiplyAdd(a0, z, 0.39999999999899505, 0.666666666666667);
    fusedMultiplyAdd(a1, z, 0.2222221113479508, 0.28571428625975487);
    fusedMultiplyAdd(a2, z, 0.15331721600556042, 0.18182889125261723);
    fusedMultiplyAdd(b0, z2, a1, a0);
    fusedMultiplyAdd(b1, z2, 0.14616449685043406, a2);
    fusedMultiplyAdd(p, z4, b1, b0);
    const V r = p * z;
    // f - s (f - r), then e ln 2 added as its exact high part and its low part.
    const V minusS = -s, fMinusR = f - r;
    V log1p, low, y;
    fusedMultiplyAdd(log1p, minusS, fMinusR, f);
    fusedMultiplyAdd(low, e, kLn2Low, log1p);
    fusedMultiplyAdd(y, e, kLn2High, low);
    V minusInfinity;
    kolmaFill(minusInfinity, -__builtin_inf());
    x = x == 0.0 ? minusInfinity : y;
}

// The exponential of lanes that each lie within [-700, 700], in place.
template <class V> KOLMA_LANES_INLINE void expBounded(V& x) {
    typedef typename KOLMABitLanes<V>::type I;
    V t, r0, r;
    fusedMultiplyAdd(t, x, 1.4426950408889634, kRoundingShift);
    const V n = t - kRoundingShift;
    fusedMultiplyAdd(r0, n, -kLn2High, x);
    fusedMultiplyAdd(r, n, -kLn2Low, r0);
    // The polynomial by Estrin's scheme (four multiply-adds deep instead of eleven).
    const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    V a0, a1, a2, a3, a4, a5, b0, b1, b2, d, p;
    fusedMultiplyAdd(a0, r, 1.0, 1.0);
    fusedMultiplyAdd(a1, r, 0.1666666666666668, 0.5000000000000019);
    fusedMultiplyAdd(a2, r, 0.008333333333319601, 0.0416666666664881);
    fusedMultiplyAdd(a3, r, 0.00019841269890047113, 0.0013888888952314775);
    fusedMultiplyAdd(a4, r, 2.755724091857897e-06, 2.4801485482328494e-05);
    fusedMultiplyAdd(a5, r, 2.5110037605963777e-08, 2.763263963904103e-07);
    fusedMultiplyAdd(b0, r2, a1, a0);
    fusedMultiplyAdd(b1, r2, a3, a2);
    fusedMultiplyAdd(b2, r2, a5, a4);
    fusedMultiplyAdd(d, r4, b1, b0);
    fusedMultiplyAdd(p, r8, b2, d);
    // 2^n: n + 1023 into the exponent field (the low bits of t hold n).
    const V scale = (V)(((I)t + 1023) << 52);
    x = p * scale;
}

} // namespace kolma_detail

// The natural logarithm of every lane, in place.
template <class V> KOLMA_LANES_INLINE void kolmaLogInPlace(V& x) {
    V lowest, highest;
    kolmaFill(lowest, DBL_MIN), kolmaFill(highest, DBL_MAX);
    V zero;
    kolmaFill(zero, 0.0);
    // Zero or normal and positive (x >= DBL_MIN or x == 0, and x <= DBL_MAX), in every lane.
    const V checked = x == zero ? lowest : x;
    if (kolmaAllAtLeast(checked, lowest) && kolmaAllAtLeast(highest, checked)) {
        kolma_detail::logNormal(x);
        return;
    }
    for (int l = 0; l < kKOLMALaneCount<V>; ++l) x[l] = std::log(x[l]);
}
// The exponential of every lane, in place.
template <class V> KOLMA_LANES_INLINE void kolmaExpInPlace(V& x) {
    V lowest, highest;
    kolmaFill(lowest, -700.0), kolmaFill(highest, 700.0);
    if (kolmaAllAtLeast(x, lowest) && kolmaAllAtLeast(highest, x)) {
        kolma_detail::expBounded(x);
        return;
    }
    for (int l = 0; l < kKOLMALaneCount<V>; ++l) x[l] = std::exp(x[l]);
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
