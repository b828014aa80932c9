#pragma once
// The recursive oscillators: a sine generator, a raised-cosine (Hann) window and a raised-cosine
// cross-fade. Each steps v(k+1) = twoCos * v(k) - v(k-1) in its state
// record: a sample uses current, then new = twoCos * current - previous, previous = current,
// current = new. The state carries over, so consecutive calls continue the same sinusoid and a
// signal cut into blocks of any sizes gives the same samples as one call. An initialiser (name
// ending in "i") restarts the state.
//
//   KOLMA_sinei    operand 0 CKOLMASineState; constant: sample rate fs. From frequency and
//                  amplitude: gain = (2 * amplitude) * 0.5, current = sin(0) * gain,
//                  w = 2 pi * frequency / fs, previous = sin(0 - w) * gain, twoCos = 2 cos w.
//   KOLMA_sine     operand 0 out, 1 state: out[i] = current, then advance
//                  (amplitude * sin(k w), k counted from the initialisation).
//   KOLMA_windowi  operand 0 CKOLMAWindowState; n: window length N >= 1; constant: gain g.
//                  offset = 0.5 g, current = sin(-pi/2) * 0.5 g, w = 2 pi / N,
//                  previous = sin(-pi/2 - w) * 0.5 g, twoCos = 2 cos w.
//   KOLMA_window   operand 0 out, 1 state, 2 in: out[i] = (offset + current) * in[i], then advance
//                  (the periodic Hann window of length N with gain g; may run in place).
//   KOLMA_xfadei   operand 0 CKOLMAXfadeState; n: fade length N >= 1; constant: phase p in turns
//                  (0 for the usual fade). b = (2p + 0.5) pi, current = sin(b) * 0.5, w = pi / N,
//                  previous = sin(b - w) * 0.5, twoCos = 2 cos w.
//   KOLMA_xfade    operand 0 out, 1 state, 2 the incoming signal, 3 the outgoing one. Per
//                  sample, w = current: out[i] = (0.5 - w) * op2[i] + (w + 0.5) * op3[i]; advance.
//                  With p = 0 it starts at op3 and reaches op2 after N samples; the recursion does
//                  not stop there, so the emitter runs exactly N samples and then copies. May run
//                  in place on either input.
//
// Reference forms only: the recursion is one dependent chain per sample, which a vector form
// cannot shorten without changing the values.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstddef>

namespace tml {

struct CKOLMASineState {
    double frequency; // Hz, written by the emitter
    double amplitude; // written by the emitter
    double gain;      // copy of the amplitude
    double current;
    double previous;
    double twoCos;
};
static_assert(sizeof(CKOLMASineState) == 6 * sizeof(double));
static_assert(offsetof(CKOLMASineState, twoCos) == 5 * sizeof(double));

struct CKOLMAWindowState {
    double offset;
    double current;
    double previous;
    double twoCos;
};
static_assert(sizeof(CKOLMAWindowState) == 4 * sizeof(double));

struct CKOLMAXfadeState {
    double current;
    double previous;
    double twoCos;
};
static_assert(sizeof(CKOLMAXfadeState) == 3 * sizeof(double));

extern const CKOLMAKernelDesc KOLMA_sinei;
extern const CKOLMAKernelDesc KOLMA_sine;
extern const CKOLMAKernelDesc KOLMA_windowi;
extern const CKOLMAKernelDesc KOLMA_window;
extern const CKOLMAKernelDesc KOLMA_xfadei;
extern const CKOLMAKernelDesc KOLMA_xfade;

} // namespace tml
