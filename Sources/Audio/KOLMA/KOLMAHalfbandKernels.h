#pragma once
// The half-band kernels: polyphase low-pass filters of two branches of first-order all-pass
// sections in z^-2, H(z) = 0.5 (A(z^2) + z^-1 B(z^2)), with K = 1 to 8 sections per branch.
// Each section with coefficient c maps s to t[k] = (s[k] - t[k-2]) * c + s[k-2].
//
// KOLMA_flthbf2i ... KOLMA_flthbf16i   0 CKOLMAHalfbandState, 1 coefficients (2K doubles: the K of
//                                      branch A, then the K of branch B); initialise and update
//                                      alike, restarting the filter from silence
// KOLMA_flthbf2 ... KOLMA_flthbf16     0 out, 1 CKOLMAHalfbandState, 2 in; out and in must be
//                                      different buffers
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstddef>
#include <cstdint>

namespace tml {

class CKOLMAContext;

// The state record for K sections per branch: 80 (K + 1) bytes. Every ring holds the last four
// values of a branch's input (ring 0) or of one section's output (rings 1 to K); all rings share
// one position.
template <int K> struct CKOLMAHalfbandState {
    static_assert(K >= 1 && K <= 8);
    static constexpr int32_t kBytes = 80 * (K + 1);

    double coef[2 * K];
    // Branch B's output at the previous sample.
    double lastB;
    double ringA[K + 1][4];
    double ringB[K + 1][4];
    // The ring index the next sample reads (the values of two samples back); it writes at
    // (ringPos - 2) mod 4.
    int32_t ringPos;
};

// Bytes of the state record for a coefficient count N = 2K; 0 for a count without kernels.
constexpr int32_t kolmaHalfbandStateBytes(int coefficientCount) {
    return coefficientCount >= 2 && coefficientCount <= 16 && coefficientCount % 2 == 0
               ? 80 * (coefficientCount / 2 + 1)
               : 0;
}

// The processing kernel and the initialiser for a coefficient count N = 2K; null for a count
// without kernels (odd, below 2 or above 16).
const CKOLMAKernelDesc* kolmaHalfbandKernel(int coefficientCount);
const CKOLMAKernelDesc* kolmaHalfbandInitKernel(int coefficientCount);
// Two channels' calls of one processing kernel at once (CKOLMAContext::runTaskPair): what running
// the first, then the second leaves, bit for bit. Only the fused AVX2 form gains from it (each
// call's recursion is bound by the latency of its fused steps, which the other call's steps fill);
// every other form runs the calls one after the other. Null for a descriptor that is not a
// half-band processing kernel.
KOLMAPairRoutine kolmaHalfbandPairRoutine(const CKOLMAKernelDesc* processKernel);
// The check that a CKOLMAHalfbandState's running values (the last branch output and the rings)
// are all numbers, for a coefficient count N = 2K; null for a count without kernels.
using KOLMAHalfbandStateCheck = bool (*)(const void* state);
KOLMAHalfbandStateCheck kolmaHalfbandStateCheck(int coefficientCount);

// Whether the selected form runs a half-band pair and its decimation in one loop
// (kolmaHalfbandRunDecimating): AVX2 with fused multiply-add.
bool kolmaHalfbandJoinsDecimation();
// Runs and completes, through the context, two channels' calls of one half-band processing kernel
// (filter) and the calls of KOLMA_decim2, or of KOLMA_decim2s, that decimate their outputs (decim,
// reading the filter calls' outputs), with the decimated outputs of running the filter pair
// (kolmaHalfbandPairRoutine), then the decimators. Where the joined loop runs (an even length, and
// no call writes what another one touches) it computes only the branch values the kept outputs
// read and leaves the filter calls' outputs unwritten, and the state values only the dropped
// outputs read as they were: a caller joins a filter only to the decimator that is its output's one
// reader, on the grid it keeps for the filter's life. Else the calls run one after the other.
void kolmaHalfbandRunDecimating(CKOLMAContext* context, CKOLMATask* const* filter, CKOLMATask* const* decim);

// Runs and completes, through the context, two zero-stuffing interpolator calls (KOLMA_interp2,
// interp) and two channels' calls of one half-band processing kernel over their outputs (filter),
// with what running the interpolators, then the filter pair gives. Where the joined loop runs (the
// selected form joins, the filter states' odd phases are silent, and no filter call writes what
// another call touches) it filters only the even phase straight from the interpolators' inputs and
// leaves the interpolators' outputs unwritten: a caller joins an interpolator only to the filter
// that is its output's one reader. Else the calls run one after the other.
void kolmaHalfbandRunInterpolated(CKOLMAContext* context, CKOLMATask* const* interp,
                                  CKOLMATask* const* filter);

extern const CKOLMAKernelDesc KOLMA_flthbf2i;
extern const CKOLMAKernelDesc KOLMA_flthbf4i;
extern const CKOLMAKernelDesc KOLMA_flthbf6i;
extern const CKOLMAKernelDesc KOLMA_flthbf8i;
extern const CKOLMAKernelDesc KOLMA_flthbf10i;
extern const CKOLMAKernelDesc KOLMA_flthbf12i;
extern const CKOLMAKernelDesc KOLMA_flthbf14i;
extern const CKOLMAKernelDesc KOLMA_flthbf16i;
extern const CKOLMAKernelDesc KOLMA_flthbf2;
extern const CKOLMAKernelDesc KOLMA_flthbf4;
extern const CKOLMAKernelDesc KOLMA_flthbf6;
extern const CKOLMAKernelDesc KOLMA_flthbf8;
extern const CKOLMAKernelDesc KOLMA_flthbf10;
extern const CKOLMAKernelDesc KOLMA_flthbf12;
extern const CKOLMAKernelDesc KOLMA_flthbf14;
extern const CKOLMAKernelDesc KOLMA_flthbf16;

} // namespace tml
