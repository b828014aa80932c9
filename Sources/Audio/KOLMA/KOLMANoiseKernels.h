#pragma once
// Noise: anti-denormal noise and low-pass filtered uniform noise.
//
//   KOLMA_denorm     operand 0 out, 1 seed, 2 in: per sample the seed (a uint32 at the start of
//                    operand 1) advances as s = s * 30013 + 30011 (mod 2^32), then
//                    out[i] = (in[i] - 1e-11) + (s & 0x800000) * 2.38418579101563e-18, adding about
//                    -1e-11 or +1e-11 as bit 23 of s is clear or set. May run in place.
//   KOLMA_denormn    operand 0 out, 1 seed: out[i] = ((s & 0xFFFFFF) >> 23) * 2e-11 - 1e-11.
//   KOLMA_fltnoisei  operand 0 CKOLMANoiseState; constant: sample rate fs. Seeds the
//                    Marsaglia-Zaman universal generator from seed (a negative seed, or one out of
//                    range, takes the fixed pair 1802, 9373), sets the one-pole coefficient for
//                    cutoff, doubles amplitude in place (the emitter writes it afresh before each
//                    initialisation) and clears smoothed.
//   KOLMA_fltnoise   operand 0 out, 1 CKOLMANoiseState: a uniform r in [0, 1) per sample,
//                    smoothed = smoothed + ((r - 0.5) * amplitude - smoothed) * smoothCoef,
//                    out[i] = smoothed.
//
// Seed and state move on by one step per sample, in order, so any split of the signal into blocks
// gives the same noise. Reference forms only: each sample depends on the previous one.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstddef>
#include <cstdint>

namespace tml {

// In 8-byte words: 0 seed, 1 amplitude, 2 cutoff, 3-99 table, 100 carry, 101 carryStep,
// 102 carryModulus, 103 indexI and indexJ, 104 smoothed, 105 smoothCoef.
struct CKOLMANoiseState {
    static constexpr int kTableSize = 97;

    int32_t seed;             // written by the emitter
    int32_t seedPadding;      // unused
    double amplitude;         // peak amplitude A, written by the emitter; 2A after the initialiser
    double cutoff;            // smoothing frequency in Hz, written by the emitter
    double table[kTableSize]; // u[1] .. u[97]
    double carry;
    double carryStep;
    double carryModulus;
    int32_t indexI; // 1 .. 97, into u[]
    int32_t indexJ;
    double smoothed;
    double smoothCoef;
};
static_assert(offsetof(CKOLMANoiseState, table) == 3 * 8);
static_assert(offsetof(CKOLMANoiseState, carry) == 100 * 8);
static_assert(offsetof(CKOLMANoiseState, indexI) == 103 * 8);
static_assert(offsetof(CKOLMANoiseState, indexJ) == 103 * 8 + 4);
static_assert(offsetof(CKOLMANoiseState, smoothCoef) == 105 * 8);
static_assert(sizeof(CKOLMANoiseState) == 106 * 8);

extern const CKOLMAKernelDesc KOLMA_denorm;
extern const CKOLMAKernelDesc KOLMA_denormn;
extern const CKOLMAKernelDesc KOLMA_fltnoisei;
extern const CKOLMAKernelDesc KOLMA_fltnoise;

} // namespace tml
