#include "Audio/KOLMA/KOLMABiquadKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMASmoothing.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tml {

namespace {

CKOLMABiquadSet toSet(const CKOLMABiquadCoefs& c) {
    return {c.b0, c.b1, c.b2, 0.0 - c.a1, 0.0 - c.a2};
}

// Starts the fade weight: m runs 0.5 cos(pi k / N) for k = 0, 1, ...
void startFade(CKOLMABiquadState& s) {
    const double step = kKOLMAPi / s.fadeLength;
    s.fadeOffset = 0.5;
    s.fadeCurrent = std::sin(kKOLMAHalfPi) * 0.5;
    s.fadePrevious = std::sin(kKOLMAHalfPi - step) * 0.5;
    s.fadeTwoCos = 2.0 * std::cos(step);
    s.fadeRemaining = s.fadeLength;
    s.fadeW1 = s.w1;
    s.fadeW2 = s.w2;
}

void biquadInit(CKOLMATask* task) {
    auto& s = *static_cast<CKOLMABiquadState*>(task->data[0]);
    const auto& c = *static_cast<const CKOLMABiquadCoefs*>(task->data[1]);
    s.coef = toSet(c);
    s.w1 = 0.0;
    s.w2 = 0.0;
    // The old delay line is read by the state check too, not only during a fade.
    s.fadeW1 = 0.0;
    s.fadeW2 = 0.0;
    s.fadeLength = kolmaBiquadFadeLength(task->constant);
    s.fadeRemaining = 0;
    s.hasPending = 0;
}

void biquadUpdate(CKOLMATask* task) {
    auto& s = *static_cast<CKOLMABiquadState*>(task->data[0]);
    const auto& c = *static_cast<const CKOLMABiquadCoefs*>(task->data[1]);
    if (s.fadeRemaining != 0) {
        s.pendingCoef = toSet(c);
        s.hasPending = 1;
        return;
    }
    if (s.fadeLength <= 0) {
        // No fade can run (no sample rate yet, or one below 20 Hz): the new set takes over at once
        // on the running delay line.
        s.coef = toSet(c);
        return;
    }
    s.nextCoef = toSet(c);
    startFade(s);
}

// The numerator shapes. steady() is the output outside a fade; morph() that of the morphing filter
// during a fade (the general form sums in another order there); old() that of the old filter.
struct ShapeCommon {
    template <class V, class Set> static V steady(const Set& c, V w, V w1, V w2) {
        return (c.b0 * w + c.b1 * w1) + c.b2 * w2;
    }
    static double morph(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return (w2 * c.b2 + w1 * c.b1) + w * c.b0;
    }
    static double old(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
};

struct ShapeLowPass {
    template <class V, class Set> static V steady(const Set& c, V w, V w1, V w2) {
        return (((w + w1) + w1) + w2) * c.b0;
    }
    static double morph(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
    static double old(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
};

struct ShapeHighPass {
    template <class V, class Set> static V steady(const Set& c, V w, V w1, V w2) {
        return (((w - w1) - w1) + w2) * c.b0;
    }
    static double morph(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
    static double old(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
};

struct ShapeBandPass {
    template <class V, class Set> static V steady(const Set& c, V w, V, V w2) { return (w - w2) * c.b0; }
    static double morph(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
    static double old(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
};

struct ShapeNotch {
    template <class V, class Set> static V steady(const Set& c, V w, V w1, V w2) {
        return c.b1 * w1 + (w2 + w) * c.b0;
    }
    static double morph(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
    static double old(const CKOLMABiquadSet& c, double w, double w1, double w2) {
        return steady(c, w, w1, w2);
    }
};

double mixed(double next, double old, double wB, double wA) {
    return next * wB + old * wA;
}

// Runs the fade from sample i on until it ends or the block does; answers the next sample index.
template <class Shape>
int32_t runFade(CKOLMABiquadState& s, double* out, const double* in, int32_t i, int32_t n) {
    while (i < n && s.fadeRemaining > 0) {
        const double x = in[i];
        const double m = s.fadeCurrent;
        const double wA = m + 0.5;
        const double wB = 0.5 - m;
        const CKOLMABiquadSet& o = s.coef;
        const CKOLMABiquadSet& t = s.nextCoef;
        const CKOLMABiquadSet mix{mixed(t.b0, o.b0, wB, wA), mixed(t.b1, o.b1, wB, wA),
                                  mixed(t.b2, o.b2, wB, wA), mixed(t.negA1, o.negA1, wB, wA),
                                  mixed(t.negA2, o.negA2, wB, wA)};

        const double w1 = s.w1;
        const double w2 = s.w2;
        const double w = w1 * mix.negA1 + (mix.negA2 * w2 + x);
        const double y1 = Shape::morph(mix, w, w1, w2);

        const double u1 = s.fadeW1;
        const double u2 = s.fadeW2;
        const double u = (u1 * o.negA1 + x) + o.negA2 * u2;
        const double y2 = Shape::old(o, u, u1, u2);

        out[i] = y1 * wB + y2 * wA;
        s.w2 = w1;
        s.w1 = w;
        s.fadeW2 = u1;
        s.fadeW1 = u;

        s.fadeCurrent = s.fadeTwoCos * m - s.fadePrevious;
        s.fadePrevious = m;
        --s.fadeRemaining;
        ++i;
        if (s.fadeRemaining == 0) {
            s.coef = s.nextCoef;
            if (s.hasPending) {
                s.nextCoef = s.pendingCoef;
                s.hasPending = 0;
                startFade(s);
            }
        }
    }
    return i;
}

template <class Shape> void biquadProcess(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMABiquadState*>(task->data[1]);
    const double* in = task->operand(2);

    int32_t i = 0;
    if (s.fadeRemaining > 0) {
        i = runFade<Shape>(s, out, in, i, n);
        if (i == n) return;
    }

    const CKOLMABiquadSet c = s.coef;
    double w1 = s.w1;
    double w2 = s.w2;
    for (; i < n; ++i) {
        const double x = in[i];
        const double w = (w1 * c.negA1 + w2 * c.negA2) + x;
        out[i] = Shape::steady(c, w, w1, w2);
        w2 = w1;
        w1 = w;
    }
    s.w1 = w1;
    s.w2 = w2;
}

// ---- Two channels at once ------------------------------------------------------------------------
//
// A filter's recursion waits on its last value each sample (a multiply and two adds), which leaves
// the processor idle most of the time; two channels' filters step side by side in the two lanes
// of SSE2 registers, each lane with the steady loop's operations in its order: the same bits as the
// two calls one after the other.

// A coefficient set with one lane per call.
struct CKOLMABiquadLaneSet {
    KOLMALanes2 b0, b1, b2, negA1, negA2;
};

// Whether two byte ranges share no byte.
bool biquadRangesDisjoint(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x + aBytes <= y || y + bBytes <= x;
}

// Whether the two calls may step side by side: the same count, and nothing one call writes (its
// output and state record) is anything the other reads or writes. A call may run in place.
bool biquadPairIsLaneSafe(const CKOLMATask* a, const CKOLMATask* b) {
    if (a->samples != b->samples) return false;
    const size_t samples = size_t(a->samples) * sizeof(double);
    const auto bytes = [&](int operand) {
        return operand == 1 ? size_t(CKOLMABiquadState::kBytes) : samples;
    };
    for (int written : {0, 1})
        for (int k = 0; k < 3; ++k)
            if (!biquadRangesDisjoint(a->data[written], bytes(written), b->data[k], bytes(k)) ||
                !biquadRangesDisjoint(b->data[written], bytes(written), a->data[k], bytes(k)))
                return false;
    return true;
}

template <class Shape>
void biquadSteadyPair(CKOLMABiquadState& sa, CKOLMABiquadState& sb, double* outA, double* outB,
                      const double* inA, const double* inB, int32_t n) {
    using V = KOLMALanes2;
    const CKOLMABiquadLaneSet c{V{sa.coef.b0, sb.coef.b0}, V{sa.coef.b1, sb.coef.b1},
                                V{sa.coef.b2, sb.coef.b2}, V{sa.coef.negA1, sb.coef.negA1},
                                V{sa.coef.negA2, sb.coef.negA2}};
    V w1{sa.w1, sb.w1};
    V w2{sa.w2, sb.w2};
    for (int32_t i = 0; i < n; ++i) {
        const V x{inA[i], inB[i]};
        const V w = (w1 * c.negA1 + w2 * c.negA2) + x;
        const V y = Shape::steady(c, w, w1, w2);
        outA[i] = y[0];
        outB[i] = y[1];
        w2 = w1;
        w1 = w;
    }
    sa.w1 = w1[0], sb.w1 = w1[1];
    sa.w2 = w2[0], sb.w2 = w2[1];
}

// The pair routine: the lanes while neither filter fades (a fade's 25 ms follow a change), else
// both calls' own routines one after the other; the reference form always takes the latter.
template <class Shape> void biquadRunPair(CKOLMATask* first, CKOLMATask* second) {
    auto& sa = *static_cast<CKOLMABiquadState*>(first->data[1]);
    auto& sb = *static_cast<CKOLMABiquadState*>(second->data[1]);
    if (kolmaSelectedKernelForm() == KOLMAKernelForm::reference || first->desc != second->desc ||
        first->samples <= 0 || sa.fadeRemaining > 0 || sb.fadeRemaining > 0 ||
        !biquadPairIsLaneSafe(first, second)) {
        first->desc->routine(first);
        second->desc->routine(second);
        return;
    }
    biquadSteadyPair<Shape>(sa, sb, first->operand(0), second->operand(0), first->operand(2),
                            second->operand(2), first->samples);
}

} // namespace

int32_t kolmaBiquadFadeLength(double sampleRate) {
    const double length = std::round(0.025 * sampleRate);
    if (!(length >= 1.0)) return 0;
    constexpr double kMost = 1073741824.0;
    return length < kMost ? int32_t(length) : int32_t(kMost);
}

bool kolmaBiquadStateIsFinite(const void* state) {
    const auto& s = *static_cast<const CKOLMABiquadState*>(state);
    return std::isfinite(s.w1) && std::isfinite(s.w2) && std::isfinite(s.fadeW1) && std::isfinite(s.fadeW2);
}

const CKOLMAKernelDesc KOLMA_fltbiqi{biquadInit, 2, 0x1, "KOLMA_fltbiqi"};
const CKOLMAKernelDesc KOLMA_fltbiqu{biquadUpdate, 2, 0x1, "KOLMA_fltbiqu"};
const CKOLMAKernelDesc KOLMA_fltbiqcommon{biquadProcess<ShapeCommon>, 3, 0x3, "KOLMA_fltbiqcommon"};
const CKOLMAKernelDesc KOLMA_fltbiqlp{biquadProcess<ShapeLowPass>, 3, 0x3, "KOLMA_fltbiqlp"};
const CKOLMAKernelDesc KOLMA_fltbiqhp{biquadProcess<ShapeHighPass>, 3, 0x3, "KOLMA_fltbiqhp"};
const CKOLMAKernelDesc KOLMA_fltbiqbp{biquadProcess<ShapeBandPass>, 3, 0x3, "KOLMA_fltbiqbp"};
const CKOLMAKernelDesc KOLMA_fltbiqnotch{biquadProcess<ShapeNotch>, 3, 0x3, "KOLMA_fltbiqnotch"};

KOLMAPairRoutine kolmaBiquadPairRoutine(const CKOLMAKernelDesc* processKernel) {
    if (processKernel == &KOLMA_fltbiqcommon) return biquadRunPair<ShapeCommon>;
    if (processKernel == &KOLMA_fltbiqlp) return biquadRunPair<ShapeLowPass>;
    if (processKernel == &KOLMA_fltbiqhp) return biquadRunPair<ShapeHighPass>;
    if (processKernel == &KOLMA_fltbiqbp) return biquadRunPair<ShapeBandPass>;
    if (processKernel == &KOLMA_fltbiqnotch) return biquadRunPair<ShapeNotch>;
    return nullptr;
}

} // namespace tml
