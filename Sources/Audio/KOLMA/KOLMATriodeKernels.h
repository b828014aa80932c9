#pragma once
// The triode kernels: a small tube-stage model. The grid drive is raised to the power 1.5, the
// current saturates with the plate voltage, the cathode follows the current through a smoother,
// the plate follows the current, and a slow coupling stage removes the plate's standing level.
//
// KOLMA_triode2i  0 CKOLMATriodeState; constant: sample rate   derives the coefficients, starts at
//                                                              the operating point
// KOLMA_triode2   0 out, 1 state, 2 in                         the plain stage
// KOLMA_triode2b  0 out, 1 state, 2 in, 3 control              input times the control signal, and a
//                                                              supply that sags with the output level
//                                                              (more where the control lies below 1)
// KOLMA_triode2c  0 CKOLMATriodeState                          back to the operating point
// The processing kernels may run in place.
//
// The model keeps every running value bounded for any finite input: the plate term stops at full
// headroom, the grid drive at a whole supply above the cathode, and the supply factor of
// KOLMA_triode2b between 0.01 and 1 (the supply sags, it never rises). The coupling feedback a
// module hands over must stay below kolmaTriodeFeedbackLimit.
//
// The sagging supply lowers the stage's gain: its factor scales the current's swing about the
// current at the operating point, not the standing current itself. Scaled whole, every change of
// the factor stepped the plate's standing level; the coupling passed the step on as output, and the
// level follower, which drives the sag, took it for program and sagged the supply further. The
// level's m^(3/8) grows ever steeper towards silence, so on a quiet grid that loop gained more
// than it lost: a rise of the drive by a tenth of a dB latched the stage up by some 30 dB until
// the coupling and the level follower's release let it go half a second later.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tml {

class CKOLMAContext;
struct CKOLMATask;

struct CKOLMATriodeState {
    // Running values: cathode k, plate drop p, coupling c (the plate's slow level).
    double cathode;
    double plate;
    double coupling;
    // Written by the emitter: the operating point and the parameters.
    double cathodeStart;
    double plateStart;
    double couplingStart;
    double cathodeFreq;
    double cathodeGain;
    double plateFreq;
    double couplingFreq;
    double feedback;
    double supply;
    double gridBias;
    uint8_t isOutputInverted;
    double outputGain;
    // Derived by the initialiser.
    double signedGain;
    double cathodeCoef;
    double plateCoef;
    double couplingCoef;
    double supplyScale;
    double gridScale;
    // The output's mean square (KOLMA_triode2b) and its coefficient.
    double outputMeanSquare;
    double meanSquareCoef;
    // Envelopes following the output level and the supply factor; their attack and release modes
    // are the emitter's, the rest the initialiser's.
    CKOLMAEnvState levelEnv;
    CKOLMAEnvState sagEnv;
    // levelEnv's last output.
    double sag;
    // Derived by the initialiser: the current at the operating point, about which the supply
    // factor scales the current of KOLMA_triode2b.
    double restingCurrent;
};
static_assert(offsetof(CKOLMATriodeState, isOutputInverted) == 104);
static_assert(offsetof(CKOLMATriodeState, levelEnv) == 184);
static_assert(offsetof(CKOLMATriodeState, sag) == 632);
static_assert(sizeof(CKOLMATriodeState) == 648);

// The plate term 1 - (1 - d)^3 of the supply headroom d = (P - k - p) / P, with d limited to
// [0, 1]: at full headroom the curve reaches its top with zero slope. Beyond it (a plate drop below
// zero) the cubic would keep growing, and the current it gave would push the plate and coupling
// loop into growing swings.
inline double kolmaTriodePlateTerm(double supply, double cathode, double plate, double supplyScale) {
    const double half = ((supply - cathode) - plate) * supplyScale;
    const double d = half > 0.0 ? (half < 0.5 ? half + half : 1.0) : 0.0;
    return d * ((d - 3.0) * d + 3.0);
}

// The grid term g^1.5 from half the grid drive, t = (G + x - k) / (2G): g is twice the positive
// part of t (no number gives none), at most the drive at which the grid stands a whole supply above
// the cathode, halfLimit = |P / (2G)| (kolmaTriodeGridHalfLimit).
inline double kolmaTriodeGridTerm(double halfDrive, double halfLimit) {
    const double g =
        halfDrive > 0.0 ? (halfDrive < halfLimit ? halfDrive + halfDrive : halfLimit + halfLimit) : 0.0;
    return g * std::sqrt(g);
}

inline double kolmaTriodeGridHalfLimit(const CKOLMATriodeState& s) {
    return std::fabs(s.supply * s.gridScale);
}

// The largest coupling feedback g3 with which the plate and coupling smoothers (coefficients kp
// and kc) stay a stable pair: their loop's determinant (1 - kp)(1 - kc) + kp kc g3 then stays at
// or below 0.9 + 0.1 (1 - kp)(1 - kc), below 1. Only a high coupling frequency with a feedback far
// above 1 comes near it.
inline double kolmaTriodeFeedbackLimit(double plateCoef, double couplingCoef) {
    return 0.9 * (1.0 / couplingCoef + 1.0 / plateCoef - 1.0);
}

// The running values (the three stage values, the output's mean square, both followers and the
// sag) are all numbers.
bool kolmaTriodeStateIsFinite(const CKOLMATriodeState& s);

// Runs two calls of KOLMA_triode2, or two of KOLMA_triode2b, on two stage records (two channels)
// with the results of running first, then second. The faster forms step both stages in the two
// lanes of one register when the calls have the same count and neither writes what the other
// touches; other pairs run one after the other. Only the routines run: the caller's context
// completes both calls (CKOLMAContext::runTaskPair).
void kolmaTriodeRunPair(CKOLMATask* first, CKOLMATask* second);

// Whether the selected form runs two stacked stages' pairs in one loop (kolmaTriodeRunStacked):
// AVX2 with fused multiply-add. Other forms run the pairs one after the other.
bool kolmaTriodeStacksInOneLoop();

// Runs and completes, through the context, the calls of two stacked stages of two channels: sag,
// two calls of KOLMA_triode2b, and plain, two of KOLMA_triode2 whose inputs are the sag calls'
// outputs. With what running the sag pair, then the plain pair (kolmaTriodeRunPair) gives: the
// fused form steps both stages per sample in one loop, where each pair's fused form would run and
// the calls touch nothing of each other's but that output; else the pairs run one after the other.
void kolmaTriodeRunStacked(CKOLMAContext* context, CKOLMATask* const* sag, CKOLMATask* const* plain);

extern const CKOLMAKernelDesc KOLMA_triode2;
extern const CKOLMAKernelDesc KOLMA_triode2b;
extern const CKOLMAKernelDesc KOLMA_triode2i;
extern const CKOLMAKernelDesc KOLMA_triode2c;

} // namespace tml
