#pragma once
// The compressor kernels: the soft-knee gain computer and the four-stage program-dependent
// envelope.
//
// KOLMA_alphacompi    0 CKOLMACompState                       derives fields 4 to 9
// KOLMA_alphacomp     0 gain out, 1 CKOLMACompState, 2 level   gain above the threshold
// KOLMA_alphacompe    as KOLMA_alphacomp                      its reciprocal
// KOLMA_alphacompd    as KOLMA_alphacomp                      gain from the distance below the threshold
// KOLMA_alphacompde   as KOLMA_alphacomp                      its reciprocal
// KOLMA_alphaenvi     0 CKOLMAEnvState; constant: sample rate  derives the working fields, starts the
//                                                             running values
// KOLMA_alphaenvu     0 new CKOLMAEnvState, 1 previous one;    as KOLMA_alphaenvi, then takes the running
//                     constant: sample rate                   values of the previous state (in the
//                                                             form of the new law, see below)
// KOLMA_alphaenvc     0 CKOLMAEnvState                        restarts the running values
// KOLMA_alphaenvs     0 CKOLMAEnvState; constant: factor       scales the running gain by the factor
// KOLMA_alphaenvl     0 CKOLMAEnvState; constant: gain         starts the plain law's stages again at
//                                                             its output, at most the gain
// KOLMA_alphaenv      0 out, 1 CKOLMAEnvState, 2 in            envelope attacking on rises
// KOLMA_alphaenvinv   0 out, 1 CKOLMAEnvState, 2 in            envelope attacking on falls
// KOLMA_alphaenvinv2  0 out, 1 CKOLMAEnvState, 2 in,           as KOLMA_alphaenvinv; its first stage
//                     3 release ceiling                       releases only up to the ceiling
// The processing kernels may run in place.
//
// In relative (feedback) mode the stages follow the input divided by the last output and the
// output is the last output times the new blend, so settled stages hold the square root of what
// they hold in the plain law. KOLMA_alphaenvu therefore takes the running values over as square
// roots when the law turns relative and squared when it turns plain: the envelope's output goes on
// from where it was instead of jumping to the square or the root of it. For the same reason
// KOLMA_alphaenvs scales the running values by the square root of its factor in the relative law.
//
// In the inverse envelopes the relative law's blend never rises above the larger of its previous
// value and the square root of the input (the value it settles at for that input), and stages above
// that bound are brought down to it: without the bound a release much shorter than the attack let
// the product overshoot its input many times over before the slow attack brought it back.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstddef>
#include <cstdint>

namespace tml {

// The gain computer state: nine doubles.
struct CKOLMACompState {
    // Written by the emitter: threshold T in dB, r = 1 / ratio, knee width w in dB.
    double threshold;
    double ratioFactor;
    double kneeWidth;
    // Derived: the slope s in [-1, 0), s + 1, the knee start b = -w / 2, the arc centre's gain
    // coordinate c = -rho, the knee end and rho^2 (all in dB, relative to the threshold).
    double slope;
    double slopePlusOne;
    double kneeStart;
    double arcCentre;
    double kneeEnd;
    double arcRadiusSquared;
};
static_assert(sizeof(CKOLMACompState) == 72);

// The envelope state. The int32 pair shares one 8-byte word; each flag byte starts a word of its
// own.
struct CKOLMAEnvState {
    // Written by the emitter (the times are halved by the initialiser).
    double attackTime;
    double releaseTime;
    int32_t attackMode;
    int32_t releaseMode;
    uint8_t isInverted;
    double minRate;
    double punch;
    uint8_t isRelative;
    // The running values of the four cascaded smoothers.
    double stage[4];
    // Per stage the attack coefficient, then the release coefficient.
    double stageCoef[4][2];
    // The blend weights of stages 1 to 3 (stage 4 weighs 1) and 1 / (w1 + 1 + w2 + w3).
    double stageWeight[3];
    double weightNorm;
    // The last blended output.
    double output;
    double attackRateOffset;
    double attackRateSlope;
    double releaseRateOffset;
    double releaseRateSlope;
};
static_assert(offsetof(CKOLMAEnvState, attackMode) == 16);
static_assert(offsetof(CKOLMAEnvState, isInverted) == 24);
static_assert(offsetof(CKOLMAEnvState, minRate) == 32);
static_assert(offsetof(CKOLMAEnvState, isRelative) == 48);
static_assert(offsetof(CKOLMAEnvState, stage) == 56);
static_assert(offsetof(CKOLMAEnvState, output) == 184);
static_assert(sizeof(CKOLMAEnvState) == 224);

// The smallest gain the gain computers write, in dB: 10^(-6000/20) = 1e-300, so neither a gain
// nor its reciprocal is ever 0 or infinite.
inline constexpr double kKOLMACompMinGainDb = -6000.0;

// Steps shared with the kernels that embed envelopes. Derive: the rate offsets and slopes, the
// halved times, the stage coefficients (both angles limited to pi) and the weights, for a sample
// rate, with the base time scale 2 in relative mode and 1 otherwise. Restart: the stages and the
// output to 1 when inverted, else 0.
void kolmaEnvelopeDerive(CKOLMAEnvState& state, double sampleRate);
void kolmaEnvelopeRestart(CKOLMAEnvState& state);
// The running values (the four stages and the output) are all numbers.
bool kolmaEnvelopeStateIsFinite(const CKOLMAEnvState& state);

extern const CKOLMAKernelDesc KOLMA_alphacomp;
extern const CKOLMAKernelDesc KOLMA_alphacompe;
extern const CKOLMAKernelDesc KOLMA_alphacompd;
extern const CKOLMAKernelDesc KOLMA_alphacompde;
extern const CKOLMAKernelDesc KOLMA_alphacompi;
extern const CKOLMAKernelDesc KOLMA_alphaenv;
extern const CKOLMAKernelDesc KOLMA_alphaenvinv;
extern const CKOLMAKernelDesc KOLMA_alphaenvinv2;
extern const CKOLMAKernelDesc KOLMA_alphaenvi;
extern const CKOLMAKernelDesc KOLMA_alphaenvu;
extern const CKOLMAKernelDesc KOLMA_alphaenvc;
extern const CKOLMAKernelDesc KOLMA_alphaenvs;
extern const CKOLMAKernelDesc KOLMA_alphaenvl;

} // namespace tml
