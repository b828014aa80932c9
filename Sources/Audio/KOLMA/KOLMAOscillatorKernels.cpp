/*
 * Generates sampled sinusoids by a two-term recursion and uses them as a tone, as a window applied
 * to a signal, or as the weights of a cross-fade. An initialiser computes the sinusoid's value at
 * the start, its value one step earlier and twice the cosine of the step angle. The matching
 * sample kernel loads these, advances them once per sample and writes the last two values back, so
 * it must run after its initialiser and on the same record.
 */
#include "Audio/KOLMA/KOLMAOscillatorKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMASmoothing.h"

#include <cmath>

namespace tml {

namespace {

// The records are read and written through the slot's bytes as the structs laid out above.
template <class State> State* stateOf(CKOLMATask* task, int operand) {
    // The record is operand 0 of an initialiser but operand 1 of a sample kernel, whose operand 0
    // is the output. The cast is unchecked, so State must match the kernel.
    return static_cast<State*>(task->data[operand]);
}

void sineInit(CKOLMATask* task) {
    CKOLMASineState* s = stateOf<CKOLMASineState>(task, 0);
    const double fs = task->constant;
    s->gain = (2.0 * s->amplitude) * 0.5;
    s->current = std::sin(0.0) * s->gain;
    const double w = kKOLMATwoPi * s->frequency / fs;
    // The value one step before phase 0 makes the first advance give sin(w) * gain. At a frequency
    // of fs / 4, twoCos is about 0 and the samples run about 0, gain, 0, -gain.
    s->previous = std::sin(0.0 - w) * s->gain;
    s->twoCos = 2.0 * std::cos(w);
}

void sine(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    CKOLMASineState* s = stateOf<CKOLMASineState>(task, 1);
    double current = s->current;
    double previous = s->previous;
    const double twoCos = s->twoCos;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = current;
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    }
    s->current = current;
    s->previous = previous;
}

void windowInit(CKOLMATask* task) {
    CKOLMAWindowState* s = stateOf<CKOLMAWindowState>(task, 0);
    const double half = 0.5 * task->constant;
    s->offset = half;
    s->current = std::sin(-kKOLMAHalfPi) * half;
    // Here samples is the window length, not a block to process, and it must not be 0 because it
    // divides.
    const double w = kKOLMATwoPi / double(task->samples);
    s->previous = std::sin(-kKOLMAHalfPi - w) * half;
    s->twoCos = 2.0 * std::cos(w);
}

void window(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    CKOLMAWindowState* s = stateOf<CKOLMAWindowState>(task, 1);
    const double* in = task->operand(2);
    const double offset = s->offset;
    const double twoCos = s->twoCos;
    double current = s->current;
    double previous = s->previous;
    for (int32_t i = 0; i < n; ++i) {
        // For length 4 and gain 1 the factors are about 0, 0.5, 1, 0.5, and then the cycle
        // repeats.
        out[i] = (offset + current) * in[i];
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    }
    s->current = current;
    s->previous = previous;
}

void xfadeInit(CKOLMATask* task) {
    CKOLMAXfadeState* s = stateOf<CKOLMAXfadeState>(task, 0);
    const double b = (2.0 * task->constant + 0.5) * kKOLMAPi;
    s->current = std::sin(b) * 0.5;
    const double w = kKOLMAPi / double(task->samples);
    s->previous = std::sin(b - w) * 0.5;
    s->twoCos = 2.0 * std::cos(w);
}

void xfade(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    CKOLMAXfadeState* s = stateOf<CKOLMAXfadeState>(task, 1);
    const double* in = task->operand(2);
    const double* from = task->operand(3);
    const double twoCos = s->twoCos;
    double current = s->current;
    double previous = s->previous;
    for (int32_t i = 0; i < n; ++i) {
        // The two weights add up to 1. For length 4 and phase 0, in is weighted about 0, 0.146,
        // 0.5, 0.854, so full weight would fall on the sample after the fade.
        out[i] = (0.5 - current) * in[i] + (current + 0.5) * from[i];
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    }
    s->current = current;
    s->previous = previous;
}

} // namespace

const CKOLMAKernelDesc KOLMA_sinei{sineInit, 1, 1, "KOLMA_sinei"};
const CKOLMAKernelDesc KOLMA_sine{sine, 2, 3, "KOLMA_sine"};
const CKOLMAKernelDesc KOLMA_windowi{windowInit, 1, 1, "KOLMA_windowi"};
const CKOLMAKernelDesc KOLMA_window{window, 3, 3, "KOLMA_window"};
const CKOLMAKernelDesc KOLMA_xfadei{xfadeInit, 1, 1, "KOLMA_xfadei"};
const CKOLMAKernelDesc KOLMA_xfade{xfade, 4, 3, "KOLMA_xfade"};

} // namespace tml
