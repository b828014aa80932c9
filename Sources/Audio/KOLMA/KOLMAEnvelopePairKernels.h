#pragma once
// Two envelope calls (two channels) in the lanes of one register.
//
// Each stage of the four-stage envelope divides to find its rate, and the stages run one after the
// other within a sample, so a single envelope leaves the processor waiting on one division chain
// most of the time. Two envelopes side by side, one per lane of an SSE2 register, fill that wait:
// both take the time of one. Each lane applies the reference form's IEEE operations in its order
// (a choice between the attack and the release law selects the operands of the one division, it
// does not change them), so every lane gives the reference form's bits.
//
// A single envelope keeps the reference loop: its branches, predicted, let the processor overlap
// the stages of successive samples, and the lanes' selections measured twice as slow for one.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

struct CKOLMATask;

// Runs two calls of KOLMA_alphaenv, KOLMA_alphaenvinv or KOLMA_alphaenvinv2 with the results of
// running first, then second. The faster forms step both envelopes in the two lanes of one
// register when the calls are of one kernel, have the same count and law (plain or relative), and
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

} // namespace tml
