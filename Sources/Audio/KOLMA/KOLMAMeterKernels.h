#pragma once
// The meter and RMS kernels.
//
// Meters work on squares and keep, per call, a smoothed level and the extreme over a window: a ring
// of L per-sub-block extremes (operand 0, L doubles). The "sub" forms also write two readings
// (operand 2: the level and the held extreme, as square roots) after the call's samples.
//
// KOLMA_meteri     0 ring, 1 CKOLMAMeterState; constant: sample rate
// KOLMA_meter      0 ring, 1 state, 2 in                    maximum meter (held peaks)
// KOLMA_metersub   0 ring, 1 state, 2 readings, 3 in;       the same, with readings times g
//                  constant: reading gain g
// KOLMA_meterc     0 ring, 1 state, 2 in                    minimum meter (held troughs)
// KOLMA_metersubc  0 ring, 1 state, 2 readings, 3 in; g     the same, with readings
// KOLMA_meterd     0 ring, 1 state, 2 in, 3 reference in    ratio of two mean squares (held troughs)
// KOLMA_metersubd  0 ring, 1 state, 2 readings, 3 in,       the same, with readings
//                  4 reference in
// KOLMA_rmsi       0 CKOLMARmsState; constant: sample rate
// KOLMA_rms        0 out, 1 CKOLMARmsState, 2 in            one-pole RMS (may run in place)
// KOLMA_rms2       0 out, 1 CKOLMARmsState, 2 in            two-pole RMS (may run in place)
// KOLMA_rmsc       0 CKOLMARmsState                         clears the running values
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstddef>
#include <cstdint>

namespace tml {

// The meter state (160 bytes).
struct CKOLMAMeterState {
    static constexpr int32_t kBytes = 160;

    // Written by the emitter: the value every level, ring entry and extreme starts from; L, the
    // ring's entries (the hold window in sub-blocks); samples per ring entry; the integration,
    // release and reference times in seconds; relative measuring (minimum and ratio meters).
    double startValue;
    int32_t ringLength;
    int32_t subBlockLength;
    double integrationTime;
    double releaseTime;
    double referenceTime;
    uint8_t isRelative;
    // Running values.
    double meanSquare;
    double meanSquare2;
    double level;
    double reference;
    double windowExtreme;
    // Derived by the initialiser.
    double integrationCoef;
    double releaseCoef;
    double referenceCoef;
    double subBlockExtreme;
    int32_t ringLast;
    int32_t subBlockRemaining;
    double startCopy;
    double heldExtreme;
    // Sub-blocks for which heldExtreme stays in the window without a rescan.
    int32_t holdCount;
    // The ring entry written next.
    int32_t ringIndex;
    int32_t ringCount;
    int32_t ringMaxIndex;
};
static_assert(offsetof(CKOLMAMeterState, isRelative) == 40);
static_assert(offsetof(CKOLMAMeterState, meanSquare) == 48);
static_assert(offsetof(CKOLMAMeterState, ringLast) == 120);
static_assert(offsetof(CKOLMAMeterState, holdCount) == 144);
static_assert(sizeof(CKOLMAMeterState) == CKOLMAMeterState::kBytes);

// The RMS state: the cutoff in Hz (emitter), the smoothing coefficient and the running means.
struct CKOLMARmsState {
    double cutoff;
    double smoothCoef;
    double meanSquare;
    double meanSquare2;
};
static_assert(sizeof(CKOLMARmsState) == 32);

// Both running means are numbers.
bool kolmaRmsStateIsFinite(const CKOLMARmsState& state);

struct CKOLMATask;

// Runs two calls of KOLMA_rms, or two of KOLMA_rms2, on two states (two channels) with the results
// of running first, then second. Each running mean is a chain of dependent steps, so a single call
// leaves the processor waiting most of the time: the faster forms step both calls in the two lanes
// of one register when the calls have the same count and neither writes what the other touches;
// other pairs run one after the other. The SSE2 form's lanes take the reference form's operations
// (its bits); the AVX2 and AVX-512 forms', on a processor with fused multiply-add, rearrange them
// so that a running mean waits on one fused multiply-add per sample and take the roots four or eight
// samples at a time afterwards, within rounding of the reference form's values, where the inputs,
// their squares and the running values are finite.
// Only the routines run: the caller's context completes both calls (CKOLMAContext::runTaskPair).
void kolmaRmsRunPair(CKOLMATask* first, CKOLMATask* second);

extern const CKOLMAKernelDesc KOLMA_meteri;
extern const CKOLMAKernelDesc KOLMA_meter;
extern const CKOLMAKernelDesc KOLMA_metersub;
extern const CKOLMAKernelDesc KOLMA_meterc;
extern const CKOLMAKernelDesc KOLMA_metersubc;
extern const CKOLMAKernelDesc KOLMA_meterd;
extern const CKOLMAKernelDesc KOLMA_metersubd;
extern const CKOLMAKernelDesc KOLMA_rmsi;
extern const CKOLMAKernelDesc KOLMA_rms;
extern const CKOLMAKernelDesc KOLMA_rms2;
extern const CKOLMAKernelDesc KOLMA_rmsc;

} // namespace tml
