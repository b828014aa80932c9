#pragma once
// The envelope's faster forms: two calls (two channels) of the relative law in the lanes of one
// register, and one call under the program-dependent laws in fewer steps, both with the reference
// form's bits; and one call of the plain program-dependent laws in fused steps (the AVX2 form),
// within rounding of the reference form's values.
//
// In the relative (feedback) law each sample's input is divided by the last output, so the whole
// sample, four stages each with a division, is one chain that the next sample waits for. Two
// envelopes side by side, one per lane of an SSE2 register, fill that wait: both take about the
// time of one. Each lane applies the reference form's IEEE operations in its order (the choice
// between the attack and the release law selects the operands of the one division, it does not
// change them).
//
// In the plain law the processor already overlaps the stages of successive samples (their branches
// are well predicted), and the lanes' selections measured no faster than two calls one after the
// other: a pair of plain calls runs one after the other, each in the shorter steps where its laws
// allow.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

struct CKOLMATask;

// Runs two calls of KOLMA_alphaenv, KOLMA_alphaenvinv or KOLMA_alphaenvinv2 with the results of
// running first, then second. The faster forms step both envelopes in the two lanes of one
// register when the calls are of one kernel, have the same count, both run the relative law and
// neither writes what the other touches; other pairs run one after the other. Only the routines
// run: the caller's context completes both calls (CKOLMAContext::runTaskPair).
void kolmaEnvelopeRunPair(CKOLMATask* first, CKOLMATask* second);

// The faster form of one call of KOLMA_alphaenv, KOLMA_alphaenvinv or KOLMA_alphaenvinv2 when
// both laws are the program-dependent one (the rate is the quotient alone, without its slope of 1
// and offset of 0), with the reference form's bits; answers false, having done nothing, for other
// laws.
bool kolmaEnvelopeRisingProgram(CKOLMATask* task);
bool kolmaEnvelopeFallingProgram(CKOLMATask* task);
bool kolmaEnvelopeFallingCeilingProgram(CKOLMATask* task);

// The AVX2 form of one call of KOLMA_alphaenv, KOLMA_alphaenvinv or KOLMA_alphaenvinv2 under the
// plain law with both rates program-dependent: the steps rearranged so that a stage's new value
// waits on at most one division, a comparison and a fused multiply-add (the reference form's waits
// on a division and four operations), each step within rounding of the reference form's (on
// program material the values stay within 1e-13 of its values, relative). It runs where the
// processor has fused multiply-add, the least rate lies from 0 to 1 and the inputs and running
// values are finite and not negative; answers false, having done nothing, otherwise.
bool kolmaEnvelopeRisingFused(CKOLMATask* task);
bool kolmaEnvelopeFallingFused(CKOLMATask* task);
bool kolmaEnvelopeFallingCeilingFused(CKOLMATask* task);

} // namespace tml
