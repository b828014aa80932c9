#include "Audio/KOLMA/KOLMAMeterKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMASmoothing.h"
#include "Audio/KOLMA/KOLMAVectorMath.h"

#include <cmath>

namespace tml {

namespace {

// Seconds of a meter's time constants to the -3 dB angle's divisor.
constexpr double kMeterTimeScale = 1.3643161;

double maxOf(double a, double b) {
    return a < b ? b : a;
}
double minOf(double a, double b) {
    return b < a ? b : a;
}

void meterInit(CKOLMATask* task) {
    double* ring = task->operand(0);
    auto& st = *static_cast<CKOLMAMeterState*>(task->data[1]);
    const double omega0 = kKOLMATwoPi / task->constant;
    // Angles past pi (times shorter than the sample rate can follow) are limited to pi.
    st.integrationCoef = kolmaOnePoleCoefLimited(omega0 / (st.integrationTime * kMeterTimeScale));
    st.releaseCoef =
        st.releaseTime < 0.0001 ? 1.0 : kolmaOnePoleCoefLimited(omega0 / (st.releaseTime * kMeterTimeScale));
    st.referenceCoef = kolmaOnePoleCoefLimited(omega0 / (st.referenceTime * kMeterTimeScale));

    const double v = st.startValue;
    st.meanSquare = v;
    st.meanSquare2 = v;
    st.level = v;
    st.reference = v;
    st.windowExtreme = v;
    st.subBlockExtreme = v;
    st.startCopy = v;
    st.heldExtreme = v;

    // The ring holds at least one entry and a sub-block at least one sample.
    const int32_t length = st.ringLength >= 1 ? st.ringLength : 1;
    for (int32_t i = 0; i < length; ++i) ring[i] = v;
    st.ringLast = length - 1;
    st.ringMaxIndex = length - 1;
    st.ringCount = length;
    st.ringIndex = length - 1;
    st.holdCount = length;
    st.subBlockRemaining = st.subBlockLength >= 1 ? st.subBlockLength : 1;
}

// Completes a sub-block: its extreme goes into the ring and the window extreme follows. Peaks
// (Max) or troughs (!Max).
template <bool Max> void endSubBlock(CKOLMAMeterState& st, double* ring) {
    const double e = st.subBlockExtreme;
    const int32_t last = st.ringMaxIndex;
    ring[st.ringIndex] = e;
    st.ringIndex = st.ringIndex == 0 ? last : st.ringIndex - 1;

    auto takesOver = [](double candidate, double held) {
        return Max ? candidate >= held : candidate <= held;
    };
    double result;
    if (takesOver(e, st.heldExtreme)) {
        st.heldExtreme = e;
        st.holdCount = st.ringCount - 1;
        result = e;
    } else if (st.holdCount > 0) {
        --st.holdCount;
        result = st.heldExtreme;
    } else {
        // Rescan from the oldest entry toward the newest; among equal values the newest wins.
        int32_t index = st.ringIndex;
        double best = ring[index];
        int32_t bestStep = 0;
        for (int32_t step = 1; step < st.ringCount; ++step) {
            index = index == 0 ? last : index - 1;
            if (takesOver(ring[index], best)) {
                best = ring[index];
                bestStep = step;
            }
        }
        st.heldExtreme = best;
        st.holdCount = bestStep;
        result = best;
    }
    st.windowExtreme = result;
    st.subBlockExtreme = st.level;
}

// Feeds n samples in pieces that end at sub-block boundaries; Piece(from, count) runs the
// per-sample steps.
template <bool Max, class Piece>
void inSubBlocks(CKOLMAMeterState& st, double* ring, int32_t n, Piece piece) {
    const int32_t length = st.subBlockLength >= 1 ? st.subBlockLength : 1;
    for (int32_t i = 0; i < n;) {
        int32_t remaining = st.subBlockRemaining >= 1 ? st.subBlockRemaining : length;
        const int32_t count = remaining < n - i ? remaining : n - i;
        piece(i, count);
        i += count;
        remaining -= count;
        if (remaining == 0) {
            endSubBlock<Max>(st, ring);
            remaining = length;
        }
        st.subBlockRemaining = remaining;
    }
}

// The maximum meter's samples.
void peakSamples(CKOLMAMeterState& st, double* ring, const double* in, int32_t n) {
    inSubBlocks<true>(st, ring, n, [&](int32_t from, int32_t count) {
        const double ic = st.integrationCoef, rc = st.releaseCoef;
        double m = st.meanSquare, l = st.level, e = st.subBlockExtreme;
        for (int32_t i = from; i < from + count; ++i) {
            const double x2 = in[i] * in[i];
            m = m + (x2 - m) * ic;
            if (l < m)
                l = m;
            else
                l = l + (m - l) * rc;
            e = maxOf(l, maxOf(x2, e));
        }
        st.meanSquare = m, st.level = l, st.subBlockExtreme = e;
    });
}

// The minimum meter's samples.
void troughSamples(CKOLMAMeterState& st, double* ring, const double* in, int32_t n) {
    inSubBlocks<false>(st, ring, n, [&](int32_t from, int32_t count) {
        const double ic = st.integrationCoef, rc = st.releaseCoef, fc = st.referenceCoef;
        const bool relative = st.isRelative;
        double m = st.meanSquare, l = st.level, e = st.subBlockExtreme, r = st.reference;
        for (int32_t i = from; i < from + count; ++i) {
            const double x2 = in[i] * in[i];
            double q = x2;
            if (relative) {
                q = x2 / r;
                r = r + (x2 - r) * fc;
            }
            m = m + (q - m) * ic;
            if (l > m)
                l = m;
            else
                l = l + (m - l) * rc;
            e = minOf(l, minOf(q, e));
        }
        st.meanSquare = m, st.level = l, st.subBlockExtreme = e, st.reference = r;
    });
}

// The ratio meter's samples.
void ratioSamples(CKOLMAMeterState& st, double* ring, const double* in, const double* ref, int32_t n) {
    const double ic = st.integrationCoef;
    if (!st.isRelative) {
        double m = st.meanSquare, m2 = st.meanSquare2;
        for (int32_t i = 0; i < n; ++i) {
            m = m + (in[i] * in[i] - m) * ic;
            m2 = m2 + (ref[i] * ref[i] - m2) * ic;
        }
        st.meanSquare = m, st.meanSquare2 = m2;
        return;
    }
    inSubBlocks<false>(st, ring, n, [&](int32_t from, int32_t count) {
        const double fc = st.referenceCoef;
        double m = st.meanSquare, m2 = st.meanSquare2, r = st.reference, l = st.level, e = st.subBlockExtreme;
        for (int32_t i = from; i < from + count; ++i) {
            m = m + (in[i] * in[i] - m) * ic;
            m2 = m2 + (ref[i] * ref[i] - m2) * ic;
            const double q = m2 == 0.0 ? 1.0 : m / m2;
            r = r + (q - r) * fc;
            l = q / r;
            e = minOf(q / r, e);
        }
        st.meanSquare = m, st.meanSquare2 = m2, st.reference = r, st.level = l, st.subBlockExtreme = e;
    });
}

// The two readings of a meter from its mean squares: the level and the held extreme as
// amplitudes, times the gain.
void writeReadings(double* readings, double level, double extreme, double gain) {
    readings[0] = std::sqrt(level) * gain;
    readings[1] = std::sqrt(extreme) * gain;
}

void meterPeak(CKOLMATask* task) {
    if (task->samples <= 0) return;
    peakSamples(*static_cast<CKOLMAMeterState*>(task->data[1]), task->operand(0), task->operand(2),
                task->samples);
}

void meterPeakReadings(CKOLMATask* task) {
    if (task->samples <= 0) return;
    auto& st = *static_cast<CKOLMAMeterState*>(task->data[1]);
    peakSamples(st, task->operand(0), task->operand(3), task->samples);
    writeReadings(task->operand(2), st.level, maxOf(st.subBlockExtreme, st.windowExtreme), task->constant);
}

void meterTrough(CKOLMATask* task) {
    if (task->samples <= 0) return;
    troughSamples(*static_cast<CKOLMAMeterState*>(task->data[1]), task->operand(0), task->operand(2),
                  task->samples);
}

void meterTroughReadings(CKOLMATask* task) {
    if (task->samples <= 0) return;
    auto& st = *static_cast<CKOLMAMeterState*>(task->data[1]);
    troughSamples(st, task->operand(0), task->operand(3), task->samples);
    writeReadings(task->operand(2), st.level, minOf(st.subBlockExtreme, st.windowExtreme), task->constant);
}

void meterRatio(CKOLMATask* task) {
    if (task->samples <= 0) return;
    ratioSamples(*static_cast<CKOLMAMeterState*>(task->data[1]), task->operand(0), task->operand(2),
                 task->operand(3), task->samples);
}

void meterRatioReadings(CKOLMATask* task) {
    if (task->samples <= 0) return;
    auto& st = *static_cast<CKOLMAMeterState*>(task->data[1]);
    ratioSamples(st, task->operand(0), task->operand(3), task->operand(4), task->samples);
    double* readings = task->operand(2);
    if (st.isRelative) {
        readings[0] = std::sqrt(st.level);
        readings[1] = std::sqrt(minOf(st.subBlockExtreme, st.windowExtreme));
    } else {
        const double v = st.meanSquare2 == 0.0 ? 1.0 : std::sqrt(st.meanSquare / st.meanSquare2);
        readings[0] = v;
        readings[1] = v;
    }
}

void rmsInit(CKOLMATask* task) {
    auto& st = *static_cast<CKOLMARmsState*>(task->data[0]);
    const double omega = kKOLMATwoPi * st.cutoff / task->constant;
    const double d = 2.0 - std::cos(omega);
    st.smoothCoef = std::sqrt(d * d - 1.0) + (1.0 - d);
    st.meanSquare = 0.0;
    st.meanSquare2 = 0.0;
}

void rmsOnePole(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& st = *static_cast<CKOLMARmsState*>(task->data[1]);
    const double* in = task->operand(2);
    const double c = st.smoothCoef;
    double m = st.meanSquare;
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i];
        m = m + (x * x - m) * c;
        out[i] = std::sqrt(m) + 1e-15;
    }
    st.meanSquare = m;
}

void rmsTwoPole(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& st = *static_cast<CKOLMARmsState*>(task->data[1]);
    const double* in = task->operand(2);
    const double c = st.smoothCoef;
    double m = st.meanSquare, m2 = st.meanSquare2;
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i];
        m = m + (x * x - m) * c;
        m2 = m2 + (m - m2) * c;
        out[i] = std::sqrt(m2) + 1e-15;
    }
    st.meanSquare = m;
    st.meanSquare2 = m2;
}

// Two RMS calls in the lanes of one register: the loops of rmsOnePole and rmsTwoPole per lane.
template <bool TwoPole> void rmsLanes(CKOLMATask* a, CKOLMATask* b) {
    typedef KOLMALanes2 V;
    CKOLMARmsState* st[2] = {static_cast<CKOLMARmsState*>(a->data[1]),
                             static_cast<CKOLMARmsState*>(b->data[1])};
    double* out[2] = {a->operand(0), b->operand(0)};
    const double* in[2] = {a->operand(2), b->operand(2)};
    const V c{st[0]->smoothCoef, st[1]->smoothCoef}, tiny = kolmaSplat<V>(1e-15);
    V m{st[0]->meanSquare, st[1]->meanSquare}, m2{st[0]->meanSquare2, st[1]->meanSquare2};
    const int32_t n = a->samples;
    for (int32_t i = 0; i < n; ++i) {
        const V x{in[0][i], in[1][i]};
        m = m + (x * x - m) * c;
        V y;
        if constexpr (TwoPole) {
            m2 = m2 + (m - m2) * c;
            y = kolmaSqrt(m2) + tiny;
        } else {
            y = kolmaSqrt(m) + tiny;
        }
        out[0][i] = y[0];
        out[1][i] = y[1];
    }
    for (int l = 0; l < 2; ++l) {
        st[l]->meanSquare = m[l];
        if constexpr (TwoPole) st[l]->meanSquare2 = m2[l];
    }
}

// Whether two RMS calls may run in lanes: the same count, and nothing one call writes (its output
// and state) is anything the other reads or writes.
bool rmsPairIsLaneSafe(const CKOLMATask* a, const CKOLMATask* b) {
    if (a->samples != b->samples) return false;
    const size_t samples = size_t(a->samples) * sizeof(double);
    const auto bytes = [&](int operand) { return operand == 1 ? sizeof(CKOLMARmsState) : samples; };
    const auto disjoint = [](const void* x, size_t xBytes, const void* y, size_t yBytes) {
        const auto p = reinterpret_cast<uintptr_t>(x), q = reinterpret_cast<uintptr_t>(y);
        return p + xBytes <= q || q + yBytes <= p;
    };
    for (int written : {0, 1})
        for (int k = 0; k < 3; ++k)
            if (!disjoint(a->data[written], bytes(written), b->data[k], bytes(k)) ||
                !disjoint(b->data[written], bytes(written), a->data[k], bytes(k)))
                return false;
    return true;
}

void rmsClear(CKOLMATask* task) {
    auto& st = *static_cast<CKOLMARmsState*>(task->data[0]);
    st.meanSquare = 0.0;
    st.meanSquare2 = 0.0;
}

// Two RMS calls in the lanes of one register with the steps rearranged around fused multiply-adds:
// m (1 - c) + c x^2 for m + (x^2 - m) c, so that each running value waits on one operation per
// sample instead of three, within rounding of the reference form's values (the pole 1 - c is
// rounded once). The chains write the mean squares; the caller then takes their roots four or
// eight at a time (one root per sample and channel otherwise bounds the pair as much as the
// chains). Only where the inputs are finite and their squares too, and the running values finite:
// answers false, having done nothing, otherwise (the reference steps then give what they give for
// infinities and NaN).
template <bool TwoPole> KOLMA_TARGET_AVX2_FMA bool rmsMeanSquaresFused(CKOLMATask* a, CKOLMATask* b) {
    typedef KOLMALanes2 V;
    CKOLMARmsState* st[2] = {static_cast<CKOLMARmsState*>(a->data[1]),
                             static_cast<CKOLMARmsState*>(b->data[1])};
    double* out[2] = {a->operand(0), b->operand(0)};
    const double* in[2] = {a->operand(2), b->operand(2)};
    const int32_t n = a->samples;
    int32_t outside = 0;
    for (int l = 0; l < 2; ++l) {
        outside += !std::isfinite(st[l]->meanSquare) + !std::isfinite(st[l]->meanSquare2) +
                   !std::isfinite(st[l]->smoothCoef);
        for (int32_t i = 0; i < n; ++i) outside += !(std::fabs(in[l][i]) <= 1e150);
    }
    if (outside != 0) return false;
    const V c{st[0]->smoothCoef, st[1]->smoothCoef};
    const V pole = kolmaSplat<V>(1.0) - c;
    V m{st[0]->meanSquare, st[1]->meanSquare}, m2{st[0]->meanSquare2, st[1]->meanSquare2};
    for (int32_t i = 0; i < n; ++i) {
        const V x{in[0][i], in[1][i]};
        m = __builtin_ia32_vfmaddpd(m, pole, (x * x) * c);
        if constexpr (TwoPole) {
            m2 = __builtin_ia32_vfmaddpd(m2, pole, m * c);
            out[0][i] = m2[0];
            out[1][i] = m2[1];
        } else {
            out[0][i] = m[0];
            out[1][i] = m[1];
        }
    }
    for (int l = 0; l < 2; ++l) {
        st[l]->meanSquare = m[l];
        if constexpr (TwoPole) st[l]->meanSquare2 = m2[l];
    }
    return true;
}

// The roots of a block of mean squares, in place: sqrt(m) + 1e-15 per sample (IEEE square roots,
// the scalar loop's bits), four or eight samples at a time.
template <class V> KOLMA_LANES_INLINE void rmsRoots(double* out, int32_t n) {
    constexpr int32_t lanes = kKOLMALaneCount<V>;
    V tiny;
    kolmaFill(tiny, 1e-15);
    int32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        V m = kolmaLoad<V>(out + i);
        kolmaSqrtInPlace(m);
        kolmaStore(out + i, m + tiny);
    }
    for (; i < n; ++i) out[i] = std::sqrt(out[i]) + 1e-15;
}
KOLMA_TARGET_AVX2 void rmsRoots4(double* out, int32_t n) {
    rmsRoots<KOLMALanes4>(out, n);
}
KOLMA_TARGET_AVX512 void rmsRoots8(double* out, int32_t n) {
    rmsRoots<KOLMALanes8>(out, n);
}

template <bool TwoPole> bool rmsLanesFusedForm(CKOLMATask* a, CKOLMATask* b) {
    const KOLMAKernelForm form = kolmaSelectedKernelForm();
    if (form < KOLMAKernelForm::avx2 || !kolmaHasFusedMultiplyAdd() || !rmsMeanSquaresFused<TwoPole>(a, b))
        return false;
    void (*roots)(double*, int32_t) = form == KOLMAKernelForm::avx512 ? rmsRoots8 : rmsRoots4;
    roots(a->operand(0), a->samples);
    roots(b->operand(0), b->samples);
    return true;
}

} // namespace

void kolmaRmsRunPair(CKOLMATask* first, CKOLMATask* second) {
    const CKOLMAKernelDesc* kernel = first->desc;
    if (kolmaSelectedKernelForm() != KOLMAKernelForm::reference && kernel == second->desc &&
        (kernel == &KOLMA_rms || kernel == &KOLMA_rms2) && first->samples > 0 &&
        rmsPairIsLaneSafe(first, second)) {
        const bool twoPole = kernel == &KOLMA_rms2;
        if (twoPole ? rmsLanesFusedForm<true>(first, second) : rmsLanesFusedForm<false>(first, second))
            return;
        if (twoPole)
            rmsLanes<true>(first, second);
        else
            rmsLanes<false>(first, second);
        return;
    }
    first->desc->routine(first);
    second->desc->routine(second);
}

bool kolmaRmsStateIsFinite(const CKOLMARmsState& state) {
    return std::isfinite(state.meanSquare) && std::isfinite(state.meanSquare2);
}

const CKOLMAKernelDesc KOLMA_meteri{meterInit, 2, 0x3, "KOLMA_meteri"};
const CKOLMAKernelDesc KOLMA_meter{meterPeak, 3, 0x3, "KOLMA_meter"};
const CKOLMAKernelDesc KOLMA_metersub{meterPeakReadings, 4, 0x7, "KOLMA_metersub"};
const CKOLMAKernelDesc KOLMA_meterc{meterTrough, 3, 0x3, "KOLMA_meterc"};
const CKOLMAKernelDesc KOLMA_metersubc{meterTroughReadings, 4, 0x7, "KOLMA_metersubc"};
const CKOLMAKernelDesc KOLMA_meterd{meterRatio, 4, 0x3, "KOLMA_meterd"};
const CKOLMAKernelDesc KOLMA_metersubd{meterRatioReadings, 5, 0x7, "KOLMA_metersubd"};
const CKOLMAKernelDesc KOLMA_rmsi{rmsInit, 1, 0x1, "KOLMA_rmsi"};
const CKOLMAKernelDesc KOLMA_rms{rmsOnePole, 3, 0x3, "KOLMA_rms"};
const CKOLMAKernelDesc KOLMA_rms2{rmsTwoPole, 3, 0x3, "KOLMA_rms2"};
const CKOLMAKernelDesc KOLMA_rmsc{rmsClear, 1, 0x1, "KOLMA_rmsc"};

} // namespace tml
