#include "Audio/KOLMA/KOLMACompressorKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAEnvelopePairKernels.h"
#include "Audio/KOLMA/KOLMAEnvelopeSteps.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMASmoothing.h"
#include "Audio/KOLMA/KOLMAVectorMath.h"

#include <cmath>

namespace tml {

namespace {

// 20 / ln 10 and ln 10 / 20.
constexpr double kNepersToDb = 8.685889638065037;
constexpr double kDbToNepers = 0.11512925464970228;

void compInit(CKOLMATask* task) {
    auto& c = *static_cast<CKOLMACompState*>(task->data[0]);
    const double r = c.ratioFactor;
    const double w = c.kneeWidth;
    double s;
    if (r > 0.9999)
        s = 0.9999 - 1.0;
    else if (r > 0.002)
        s = -1.0 - (0.0 - r);
    else
        s = -1.0;
    c.slope = s;
    const double b = -0.5 * w;
    c.kneeStart = b;
    const double phi = kKOLMAPi - std::atan(0.0 - s);
    const double h = 0.5 * phi;
    const double centre = std::tan(h) * b;
    c.arcCentre = centre;
    c.kneeEnd = std::sin(2.0 * h) * (0.0 - centre) + b;
    c.arcRadiusSquared = centre * centre;
    c.slopePlusOne = s + 1.0;
}

// The gain computers. A level whose offset is no number (a NaN or negative level) lies below the
// knee; the gain in dB is kept at or above kKOLMACompMinGainDb, so a level of 0 or infinity gives
// a finite gain and a finite reciprocal.
//
// The SSE2 form skips the logarithm and the exponential for a level
// that lies clearly on the unity side of the knee (below its start, or for the downward computers
// above it), whose gain is exp(0) = 1 exactly: the level is compared with the edge of the knee in
// the linear domain, moved by a millionth towards the knee (about 9e-6 dB, far beyond the rounding
// of the logarithm and of the subtractions at any level the product uses). Every other level, and
// every level when the edge is outside the normal range of doubles, runs the reference steps.
template <bool Below, bool Reciprocal, bool Shortcut> void compLoop(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    const CKOLMACompState c = *static_cast<const CKOLMACompState*>(task->data[1]);
    const double* in = task->operand(2);
    double unityBound = 0.0;
    bool useBound = false;
    if constexpr (Shortcut) {
        const double edge = Below ? c.threshold - c.kneeStart : c.threshold + c.kneeStart;
        unityBound = std::exp(edge * kDbToNepers) * (Below ? 1.0 + 1e-6 : 1.0 - 1e-6);
        useBound = std::isnormal(unityBound);
    }
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (Shortcut) {
            if (useBound && (Below ? in[i] > unityBound : in[i] < unityBound)) {
                out[i] = 1.0;
                continue;
            }
        }
        const double level = std::log(in[i]) * kNepersToDb;
        const double o = Below ? c.threshold - level : level - c.threshold;
        double g;
        if (!(o > c.kneeStart)) {
            g = 0.0;
        } else if (o >= c.kneeEnd) {
            g = c.slope * o;
        } else {
            const double d = o - c.kneeStart;
            g = std::sqrt(c.arcRadiusSquared - d * d) + c.arcCentre;
        }
        if (!(g >= kKOLMACompMinGainDb)) g = kKOLMACompMinGainDb;
        const double gain = std::exp(g * kDbToNepers);
        out[i] = Reciprocal ? 1.0 / gain : gain;
    }
}
template <bool Below, bool Reciprocal> void compReference(CKOLMATask* task) {
    compLoop<Below, Reciprocal, false>(task);
}
template <bool Below, bool Reciprocal> void compShortcut(CKOLMATask* task) {
    compLoop<Below, Reciprocal, true>(task);
}

// The AVX2 form takes four levels at a time, the AVX-512 form eight: a vector whose levels all lie
// clearly on the unity side gives 1 as the shortcut does; any other takes the logarithm and the
// exponential of all its lanes at once (the polynomials of KOLMAVectorMath.h, each within 2 ulp of
// the scalar function's value), and the curve's steps per lane as the reference form takes them, so
// a gain lies within about 1e-13 of the reference form's, relative. A lane whose gain in dB is 0
// gives exactly 1, as exp(0) does. The last samples of a block go through a vector padded with 1.
// The body is written once over the lane type V and takes the instruction set of the routine that
// runs it; both forms need fused multiply-add (a processor without it runs the SSE2 form).
template <class V, bool Below, bool Reciprocal> KOLMA_LANES_INLINE void compLanes(CKOLMATask* task) {
    constexpr int32_t lanes = kKOLMALaneCount<V>;
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    const double* in = task->operand(2);
    if (!kolmaLaneSafe(out, in, n)) {
        compShortcut<Below, Reciprocal>(task);
        return;
    }
    const CKOLMACompState c = *static_cast<const CKOLMACompState*>(task->data[1]);
    const double edge = Below ? c.threshold - c.kneeStart : c.threshold + c.kneeStart;
    const double bound = std::exp(edge * kDbToNepers) * (Below ? 1.0 + 1e-6 : 1.0 - 1e-6);
    const bool useBound = std::isnormal(bound);
    V unityBound, threshold, kneeStart, kneeEnd, slope, arcCentre, arcRadiusSquared, minGain, zero, one, toDb,
        toNepers;
    kolmaFill(unityBound, bound), kolmaFill(threshold, c.threshold);
    kolmaFill(kneeStart, c.kneeStart), kolmaFill(kneeEnd, c.kneeEnd);
    kolmaFill(slope, c.slope), kolmaFill(arcCentre, c.arcCentre);
    kolmaFill(arcRadiusSquared, c.arcRadiusSquared), kolmaFill(minGain, kKOLMACompMinGainDb);
    kolmaFill(zero, 0.0), kolmaFill(one, 1.0);
    kolmaFill(toDb, kNepersToDb), kolmaFill(toNepers, kDbToNepers);
    for (int32_t i = 0; i < n; i += lanes) {
        const int32_t count = n - i < lanes ? n - i : lanes;
        V x;
        if (count == lanes) {
            x = kolmaLoad<V>(in + i);
        } else {
            double padded[lanes];
            kolmaStore(padded, one);
            for (int32_t j = 0; j < count; ++j) padded[j] = in[i + j];
            x = kolmaLoad<V>(padded);
        }
        V y;
        if (useBound && (Below ? kolmaAllAbove(x, unityBound) : kolmaAllAbove(unityBound, x))) {
            y = one;
        } else {
            V level = x;
            kolmaLogInPlace(level);
            level *= toDb;
            const V o = Below ? threshold - level : level - threshold;
            const V d = o - kneeStart;
            V arc = arcRadiusSquared - d * d;
            kolmaSqrtInPlace(arc);
            V g = o >= kneeEnd ? slope * o : arc + arcCentre;
            g = o > kneeStart ? g : zero;
            g = g >= minGain ? g : minGain;
            V gain = g * toNepers;
            kolmaExpInPlace(gain);
            y = g == zero ? one : (Reciprocal ? one / gain : gain);
        }
        if (count == lanes) {
            kolmaStore(out + i, y);
        } else {
            for (int32_t j = 0; j < count; ++j) out[i + j] = y[j];
        }
    }
}
template <bool Below, bool Reciprocal> KOLMA_TARGET_AVX2_FMA void compAvx2Fused(CKOLMATask* task) {
    compLanes<KOLMALanes4, Below, Reciprocal>(task);
}
template <bool Below, bool Reciprocal> KOLMA_TARGET_AVX512_FMA void compAvx512Fused(CKOLMATask* task) {
    compLanes<KOLMALanes8, Below, Reciprocal>(task);
}
template <bool Below, bool Reciprocal> void compAvx2(CKOLMATask* task) {
    if (kolmaHasFusedMultiplyAdd())
        compAvx2Fused<Below, Reciprocal>(task);
    else
        compShortcut<Below, Reciprocal>(task);
}
template <bool Below, bool Reciprocal> void compAvx512(CKOLMATask* task) {
    if (kolmaHasFusedMultiplyAdd())
        compAvx512Fused<Below, Reciprocal>(task);
    else
        compShortcut<Below, Reciprocal>(task);
}

template <bool Below, bool Reciprocal>
constexpr KOLMAKernelRoutine compProcess =
    kolmaFormDispatch<compReference<Below, Reciprocal>, compShortcut<Below, Reciprocal>,
                      compAvx2<Below, Reciprocal>, compAvx512<Below, Reciprocal>>;

void envInit(CKOLMATask* task) {
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[0]);
    kolmaEnvelopeDerive(e, task->constant);
    kolmaEnvelopeRestart(e);
}

// What a stage of the relative law holds: the input it follows is the gain divided by the last
// output y, so a stage value s stands for the gain s * y, and the blend's output y for the gain
// y * y. A change of law carries every stage over as the gain it stands for, in the form of the new
// law: s * y into the plain law, s / y out of it with y the square root of the plain output. Only
// settled stages equal the output, so squaring them (or taking their root) is right for settled
// stages alone: the stages ahead of a moving output hold quotients far from their gains, and squared
// they jumped the gain far past any level of the settings before or after the change. A plain output
// of 0 (no gain at all) has no quotients; its stages are taken over as their square roots.
void carryIntoRelativeLaw(CKOLMAEnvState& e, const CKOLMAEnvState& previous) {
    const double y = previous.output > 0.0 ? std::sqrt(previous.output) : 0.0;
    for (int k = 0; k < 4; ++k) {
        const double stage = previous.stage[k];
        e.stage[k] = y > 0.0 ? stage / y : stage > 0.0 ? std::sqrt(stage) : 0.0;
    }
    e.output = y;
}
void carryIntoPlainLaw(CKOLMAEnvState& e, const CKOLMAEnvState& previous) {
    const double y = previous.output;
    for (int k = 0; k < 4; ++k) e.stage[k] = previous.stage[k] * y;
    e.output = y * y;
}

void envUpdate(CKOLMATask* task) {
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[0]);
    const auto& previous = *static_cast<const CKOLMAEnvState*>(task->data[1]);
    kolmaEnvelopeDerive(e, task->constant);
    const bool relative = e.isRelative != 0;
    if (relative == (previous.isRelative != 0)) {
        for (int k = 0; k < 4; ++k) e.stage[k] = previous.stage[k];
        e.output = previous.output;
    } else if (relative) {
        carryIntoRelativeLaw(e, previous);
    } else {
        carryIntoPlainLaw(e, previous);
    }
    // New stage weights blend the carried stages differently: stages still on their way up
    // (releasing ahead of the output) may lift the new blend above the last output at once. Then
    // those stages start again from the last output, so the gain goes on from where it was.
    bool sameBlend = true;
    for (int k = 0; k < 3; ++k) sameBlend = sameBlend && e.stageWeight[k] == previous.stageWeight[k];
    const double blend =
        (((e.stageWeight[0] * e.stage[0] + e.stageWeight[1] * e.stage[1]) + e.stageWeight[2] * e.stage[2]) +
         e.stage[3]) *
        e.weightNorm;
    if (!sameBlend && blend > e.output && std::isfinite(e.output))
        for (double& stage : e.stage)
            if (stage > e.output) stage = e.output;
}

void envClear(CKOLMATask* task) {
    kolmaEnvelopeRestart(*static_cast<CKOLMAEnvState*>(task->data[0]));
}

// Scales the running gain: the plain law's stages and output by the factor, the relative law's (whose
// output is the product of two successive blends) by its square root.
void envScale(CKOLMATask* task) {
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[0]);
    const double factor = task->constant;
    if (!(factor > 0.0) || !std::isfinite(factor)) return;
    const double f = e.isRelative ? std::sqrt(factor) : factor;
    for (double& s : e.stage) s *= f;
    e.output *= f;
}

// Starts the plain law's stages again at its output, or at the constant where that is lower. Every
// stage moves towards its input by at most the whole way, so an envelope whose stages and input all
// lie at or below a gain stays there; left as they were, a stage ahead of the output (released
// above it) would pass its value down the cascade and lift the stages after it. All stages at the
// output blend to that output, so the gain goes on without a step. The relative law's stages hold
// quotients, whose blend the inverse kernels bound themselves (limitRelativeBlend); it is left as it
// is.
void envLimit(CKOLMATask* task) {
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[0]);
    const double gain = task->constant;
    if (e.isRelative || std::isnan(gain)) return;
    const double level = e.output < gain ? e.output : gain;
    for (double& s : e.stage) s = level;
    e.output = level;
}

// The inverse relative law's bound on a new blend: at most the larger of the previous blend and the
// square root of the input, the blend that the input settles at. Stages above the bound are brought
// down to it with the blend, so that they do not hold the gain up through the slow attack that
// follows.
void limitRelativeBlend(CKOLMAEnvelopeRun& run, double previous, double in) {
    const double settled = in > 0.0 ? std::sqrt(in) : 0.0;
    const double bound = settled > previous ? settled : previous;
    if (!(run.output > bound)) return;
    for (double& stage : run.s)
        if (stage > bound) stage = bound;
    run.output = bound;
}

void envRising(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[1]);
    const double* in = task->operand(2);
    CKOLMAEnvelopeRun run(e);
    if (e.isRelative) {
        for (int32_t i = 0; i < n; ++i) {
            const double previous = run.output;
            out[i] = previous * run.stepRising(in[i] / (1e-15 + previous));
        }
    } else {
        for (int32_t i = 0; i < n; ++i) out[i] = run.stepRising(in[i]);
    }
    run.store(e);
}

void envFalling(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[1]);
    const double* in = task->operand(2);
    CKOLMAEnvelopeRun run(e);
    if (e.isRelative) {
        for (int32_t i = 0; i < n; ++i) {
            const double previous = run.output;
            run.stepFalling(in[i] / kolmaInverseFeedbackDivisor(previous));
            limitRelativeBlend(run, previous, in[i]);
            out[i] = previous * run.output;
        }
    } else {
        for (int32_t i = 0; i < n; ++i) out[i] = run.stepFalling(in[i]);
    }
    run.store(e);
}

void envFallingCeiling(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& e = *static_cast<CKOLMAEnvState*>(task->data[1]);
    const double* in = task->operand(2);
    const double* ceiling = task->operand(3);
    CKOLMAEnvelopeRun run(e);
    if (e.isRelative) {
        for (int32_t i = 0; i < n; ++i) {
            const double previous = run.output;
            const double divisor = kolmaInverseFeedbackDivisor(previous);
            run.stepFallingCeiling(in[i] / divisor, ceiling[i] / divisor);
            limitRelativeBlend(run, previous, in[i]);
            out[i] = previous * run.output;
        }
    } else {
        for (int32_t i = 0; i < n; ++i) out[i] = run.stepFallingCeiling(in[i], ceiling[i]);
    }
    run.store(e);
}

// The faster forms (KOLMAEnvelopePairKernels.h), the shorter exact steps or the reference loops
// where a form's steps do not apply.
void envRisingFast(CKOLMATask* task) {
    if (!kolmaEnvelopeRisingProgram(task)) envRising(task);
}
void envFallingFast(CKOLMATask* task) {
    if (!kolmaEnvelopeFallingProgram(task)) envFalling(task);
}
void envFallingCeilingFast(CKOLMATask* task) {
    if (!kolmaEnvelopeFallingCeilingProgram(task)) envFallingCeiling(task);
}
void envRisingAvx2(CKOLMATask* task) {
    if (!kolmaEnvelopeRisingFused(task)) envRisingFast(task);
}
void envFallingAvx2(CKOLMATask* task) {
    if (!kolmaEnvelopeFallingFused(task)) envFallingFast(task);
}
void envFallingCeilingAvx2(CKOLMATask* task) {
    if (!kolmaEnvelopeFallingCeilingFused(task)) envFallingCeilingFast(task);
}

// The rate offset and slope of a mode; answers the factor of the time scale (0.5 for the slow
// mode).
double setRateMode(int32_t mode, double& offset, double& slope) {
    if (mode == 0) {
        offset = 1.0, slope = 0.0;
        return 1.0;
    }
    if (mode == 1) {
        offset = 0.0, slope = 1.0;
        return 1.0;
    }
    offset = 1.0, slope = -1.0;
    return 0.5;
}

} // namespace

void kolmaEnvelopeDerive(CKOLMAEnvState& e, double sampleRate) {
    const double omega0 = kKOLMATwoPi / sampleRate;
    const double base = e.isRelative ? 2.0 : 1.0;
    double ga = base;
    double gr = base;
    if (setRateMode(e.attackMode, e.attackRateOffset, e.attackRateSlope) != 1.0) ga = ga * 0.5;
    if (setRateMode(e.releaseMode, e.releaseRateOffset, e.releaseRateSlope) != 1.0) gr = gr * 0.5;
    const double a = e.attackTime / 2.0;
    const double r = e.releaseTime / 2.0;
    e.attackTime = a;
    e.releaseTime = r;

    static constexpr double kMultiplier[4] = {0.25, 0.5, 1.0, 2.0};
    for (int k = 0; k < 4; ++k) {
        // Both angles are limited to pi: an unlimited release angle past pi would give a smaller
        // coefficient, down to 0 at 2 pi (an envelope that never releases).
        e.stageCoef[k][0] = kolmaOnePoleCoefLimited(omega0 / (ga * kMultiplier[k] * a));
        e.stageCoef[k][1] = kolmaOnePoleCoefLimited(omega0 / (gr * kMultiplier[k] * r));
    }

    static constexpr int kFlags[3][6] = {{1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0}};
    const double f = 6.0 * e.punch - 0.5;
    const double p = std::floor(f);
    if (!(p >= 0.0)) {
        e.stageWeight[0] = 1.0, e.stageWeight[1] = 0.0, e.stageWeight[2] = 0.0;
    } else if (p >= 5.0) {
        e.stageWeight[0] = 0.0, e.stageWeight[1] = 0.0, e.stageWeight[2] = 0.0;
    } else {
        const int at = int(p);
        const double c = 0.5 + 0.5 * std::cos((f - p) * kKOLMAPi);
        for (int j = 0; j < 3; ++j) {
            const int from = kFlags[j][at];
            if (from == kFlags[j][at + 1])
                e.stageWeight[j] = from ? 1.0 : 0.0;
            else
                e.stageWeight[j] = from ? c : 1.0 - c;
        }
    }
    e.weightNorm = 1.0 / (((e.stageWeight[0] + 1.0) + e.stageWeight[1]) + e.stageWeight[2]);
}

void kolmaEnvelopeRestart(CKOLMAEnvState& e) {
    const double start = e.isInverted ? 1.0 : 0.0;
    for (double& s : e.stage) s = start;
    e.output = start;
}

bool kolmaEnvelopeStateIsFinite(const CKOLMAEnvState& e) {
    for (double v : e.stage)
        if (!std::isfinite(v)) return false;
    return std::isfinite(e.output);
}

const CKOLMAKernelDesc KOLMA_alphacomp{compProcess<false, false>, 3, 0x3, "KOLMA_alphacomp"};
const CKOLMAKernelDesc KOLMA_alphacompe{compProcess<false, true>, 3, 0x3, "KOLMA_alphacompe"};
const CKOLMAKernelDesc KOLMA_alphacompd{compProcess<true, false>, 3, 0x3, "KOLMA_alphacompd"};
const CKOLMAKernelDesc KOLMA_alphacompde{compProcess<true, true>, 3, 0x3, "KOLMA_alphacompde"};
const CKOLMAKernelDesc KOLMA_alphacompi{compInit, 1, 0x1, "KOLMA_alphacompi"};
const CKOLMAKernelDesc KOLMA_alphaenv{kolmaFormDispatch<envRising, envRisingFast, envRisingAvx2>, 3, 0x3,
                                      "KOLMA_alphaenv"};
const CKOLMAKernelDesc KOLMA_alphaenvinv{kolmaFormDispatch<envFalling, envFallingFast, envFallingAvx2>, 3,
                                         0x3, "KOLMA_alphaenvinv"};
const CKOLMAKernelDesc KOLMA_alphaenvinv2{
    kolmaFormDispatch<envFallingCeiling, envFallingCeilingFast, envFallingCeilingAvx2>, 4, 0x3,
    "KOLMA_alphaenvinv2"};
const CKOLMAKernelDesc KOLMA_alphaenvi{envInit, 1, 0x1, "KOLMA_alphaenvi"};
const CKOLMAKernelDesc KOLMA_alphaenvu{envUpdate, 2, 0x1, "KOLMA_alphaenvu"};
const CKOLMAKernelDesc KOLMA_alphaenvc{envClear, 1, 0x1, "KOLMA_alphaenvc"};
const CKOLMAKernelDesc KOLMA_alphaenvs{envScale, 1, 0x1, "KOLMA_alphaenvs"};
const CKOLMAKernelDesc KOLMA_alphaenvl{envLimit, 1, 0x1, "KOLMA_alphaenvl"};

} // namespace tml
