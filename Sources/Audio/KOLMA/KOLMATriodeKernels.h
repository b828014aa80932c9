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
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"

#include <cstddef>
#include <cstdint>

namespace tml {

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
};
static_assert(offsetof(CKOLMATriodeState, isOutputInverted) == 104);
static_assert(offsetof(CKOLMATriodeState, levelEnv) == 184);
static_assert(offsetof(CKOLMATriodeState, sag) == 632);
static_assert(sizeof(CKOLMATriodeState) == 640);

extern const CKOLMAKernelDesc KOLMA_triode2;
extern const CKOLMAKernelDesc KOLMA_triode2b;
extern const CKOLMAKernelDesc KOLMA_triode2i;
extern const CKOLMAKernelDesc KOLMA_triode2c;

} // namespace tml
