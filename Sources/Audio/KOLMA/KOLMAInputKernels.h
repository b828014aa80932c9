#pragma once
// The host's input samples into kernel buffers, and kernel buffers into the host's output.
//
// Host audio is not trusted: hosts, other plug-ins and faulty hardware send NaN and infinite
// samples, and one of them reaching a recursive state (a filter, a detector, a valve stage) would
// spoil every later sample of that state. kolmaTakeInput copies a channel's samples (doubles) or
// converts them (floats) and replaces, in the same pass, every NaN or infinite sample by +0.0; a
// finite sample passes with its bits unchanged (a -0.0 and a subnormal included, under the caller's
// floating-point mode), except a double further from 0 than the largest float, which is taken as
// that float of its sign: beyond it the graph's squares and sums could overflow.
//
// Forms (KOLMAKernelForms.h): the reference loop, and the faster forms that pay (floats: SSE2,
// which the AVX2 selection runs too; doubles: AVX2), writing the same bits and answering the same
// count. The input and output buffers must not overlap.
//
// kolmaGiveOutput narrows a channel's samples to the host's floats (each rounded as a scalar
// conversion rounds it under the caller's floating-point mode) or copies them (doubles), so that
// every sample a host receives is finite: a sample beyond the largest float (the largest double)
// gives that value of its sign, and a NaN gives 0; every other sample gives the bits it gave
// without the limit. Forms: the reference loop and, for floats, AVX2, writing the same bits.
#include <cstdint>

namespace tml {

// Writes n samples of in to out, each NaN or infinite one as 0.0; answers how many were replaced
// (0 for n <= 0).
int32_t kolmaTakeInput(double* out, const float* in, int32_t n);
int32_t kolmaTakeInput(double* out, const double* in, int32_t n);

// Writes n samples of in to out, as floats or as they are; nothing for n <= 0. The buffers must not
// overlap.
void kolmaGiveOutput(float* out, const double* in, int32_t n);
void kolmaGiveOutput(double* out, const double* in, int32_t n);

} // namespace tml
