#include "Audio/KOLMA/KOLMATriodeKernels.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAEnvelopeSteps.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMASmoothing.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <initializer_list>

namespace tml {

namespace {

void setFollower(CKOLMAEnvState& e, double attack, double release, bool inverted, double sampleRate) {
    e.attackTime = attack;
    e.releaseTime = release;
    e.minRate = 0.1;
    e.punch = 1.0;
    e.isRelative = 0;
    e.isInverted = inverted;
    kolmaEnvelopeDerive(e, sampleRate);
}

void restart(CKOLMATriodeState& s) {
    s.cathode = s.cathodeStart;
    s.plate = s.plateStart;
    s.coupling = s.couplingStart;
    s.outputMeanSquare = 0.0;
    kolmaEnvelopeRestart(s.levelEnv);
    kolmaEnvelopeRestart(s.sagEnv);
    s.sag = 0.0;
}

void triodeInit(CKOLMATask* task) {
    auto& s = *static_cast<CKOLMATriodeState*>(task->data[0]);
    const double fs = task->constant;
    s.cathodeCoef = kolmaMatchedSmoothingCoef(s.cathodeFreq, fs);
    s.plateCoef = kolmaMatchedSmoothingCoef(s.plateFreq, fs);
    s.couplingCoef = kolmaOnePoleCoef(kKOLMATwoPi * s.couplingFreq / fs);
    s.meanSquareCoef = kolmaOnePoleCoef(kKOLMATwoPi * 3000.0 / fs);
    s.supplyScale = 0.5 / s.supply;
    s.gridScale = 0.5 / s.gridBias;
    s.signedGain = s.isOutputInverted ? -s.outputGain : s.outputGain;
    setFollower(s.levelEnv, 0.005, 0.2, false, fs);
    setFollower(s.sagEnv, 0.002, 0.05, true, fs);
    // The current of a step from the operating point with no grid input, as the kernels take it.
    s.restingCurrent =
        kolmaTriodePlateTerm(s.supply, s.cathodeStart, s.plateStart, s.supplyScale) *
        kolmaTriodeGridTerm((s.gridBias - s.cathodeStart) * s.gridScale, kolmaTriodeGridHalfLimit(s));
    restart(s);
}

void triodeClear(CKOLMATask* task) {
    restart(*static_cast<CKOLMATriodeState*>(task->data[0]));
}

void triodePlainReference(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMATriodeState*>(task->data[1]);
    const double* in = task->operand(2);
    const double v = s.supply, b = s.gridBias, supplyScale = s.supplyScale, gridScale = s.gridScale;
    const double pc = s.plateCoef, kc = s.cathodeCoef, cc = s.couplingCoef;
    const double feedback = s.feedback, cathodeGain = s.cathodeGain, gain = s.signedGain;
    const double gridLimit = kolmaTriodeGridHalfLimit(s);
    double k = s.cathode, p = s.plate, c = s.coupling;
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i];
        const double d = kolmaTriodePlateTerm(v, k, p, supplyScale);
        const double current = d * kolmaTriodeGridTerm(((b + x) - k) * gridScale, gridLimit);
        const double p1 = ((current - p) - feedback * c) * pc + p;
        const double k1 = (cathodeGain * current - k) * kc + k;
        const double c1 = (p - c) * cc + c;
        out[i] = (p1 - c1) * gain;
        p = p1, k = k1, c = c1;
    }
    s.cathode = k, s.plate = p, s.coupling = c;
}

void triodeSagReference(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    auto& s = *static_cast<CKOLMATriodeState*>(task->data[1]);
    const double* in = task->operand(2);
    const double* control = task->operand(3);
    const double v = s.supply, b = s.gridBias, supplyScale = s.supplyScale, gridScale = s.gridScale;
    const double pc = s.plateCoef, kc = s.cathodeCoef, cc = s.couplingCoef, mc = s.meanSquareCoef;
    const double feedback = s.feedback, cathodeGain = s.cathodeGain, gain = s.signedGain;
    const double gridLimit = kolmaTriodeGridHalfLimit(s), resting = s.restingCurrent;
    double k = s.cathode, p = s.plate, c = s.coupling, m = s.outputMeanSquare, sag = s.sag;
    CKOLMAEnvelopeRun level(s.levelEnv);
    CKOLMAEnvelopeRun supply(s.sagEnv);
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i];
        const double u = control[i];
        // The supply sags with the gain reduction; a gain above 1 reduces nothing and leaves it at 1.
        double raw = 1.0 - ((1.0 - u) * 190.0 * sag) / v;
        if (!(raw >= 0.01))
            raw = 0.01;
        else if (raw > 1.0)
            raw = 1.0;
        const double factor = supply.stepFalling(raw);

        const double d = kolmaTriodePlateTerm(v, k, p, supplyScale);
        const double unsupplied = d * kolmaTriodeGridTerm(((x * u - k) + b) * gridScale, gridLimit);
        const double current = resting + (unsupplied - resting) * factor;
        const double p1 = ((current - p) - feedback * c) * pc + p;
        const double k1 = (cathodeGain * current - k) * kc + k;
        const double c1 = (p - c) * cc + c;
        const double l = p1 - c1;
        p = p1, k = k1, c = c1;

        m = (l * l - m) * mc + m;
        const double root = std::sqrt(m);
        sag = level.stepRising(std::sqrt(root * std::sqrt(root)));
        out[i] = l * gain;
    }
    s.cathode = k, s.plate = p, s.coupling = c, s.outputMeanSquare = m, s.sag = sag;
    level.store(s.levelEnv);
    supply.store(s.sagEnv);
}

// ---- The faster forms ----------------------------------------------------------------------------
//
// The sagging stage spends most of its time in the eight divisions of its two followers: each
// stage of a follower divides to find its rate. The triode stage's followers have flat rate laws
// (zero slopes), so the quotient is a signed zero and the rate the law's offset, which the least
// rate then makes exactly 1: the stage is v + (u - v) * coef, with the reference form's bits. The
// quotient is not a signed zero only where its dividend (zero times a stage value or input) or its
// divisor (1e-15 plus the input or the stage value, or one of them alone) is no number or zero.
// With every stage value at or above zero (infinity and NaN included) and every coefficient in
// [0, 1] neither happens but where the stage's new value is NaN in both forms (a NaN, or infinity
// met by infinity); and a new value is again at or above zero (or NaN), since the supply
// follower's input lies in [0.01, 1] and the level follower's is a square root. A block whose
// followers are not flat or whose values lie outside those ranges runs the reference loop.
//
// Two stages of one kernel (two channels) also run in the two lanes of SSE2 registers, each lane
// with the reference form's operations: the per-sample chain of the model (a follower feeds the
// next sample's supply) leaves the processor idle most of the time, and the second lane fills it.

// Every lane of a stage record's field, from one record per lane.
template <class V, class Field> KOLMA_LANES_INLINE V fieldLanes(CKOLMATriodeState* const* s, Field field) {
    if constexpr (kKOLMALaneCount<V> == 1)
        return field(*s[0]);
    else
        return V{field(*s[0]), field(*s[1])};
}
template <class V> KOLMA_LANES_INLINE double laneOf(V v, int l) {
    if constexpr (kKOLMALaneCount<V> == 1)
        return v;
    else
        return v[l];
}

// Whether a follower's stages take the rate 1 whatever their input: zero slopes, and each law's
// offset held at the least rate is 1.
bool followerIsFlat(const CKOLMAEnvState& e) {
    const auto atLeastMinRate = [&](double rate) { return e.minRate < rate ? rate : e.minRate; };
    return e.attackRateSlope == 0.0 && e.releaseRateSlope == 0.0 &&
           atLeastMinRate(e.attackRateOffset) == 1.0 && atLeastMinRate(e.releaseRateOffset) == 1.0;
}

// Whether the running values lie where the flat stages give the reference form's bits: every
// coefficient in [0, 1] and no stage value below zero.
bool followerStaysInRange(const CKOLMAEnvState& e) {
    for (int k = 0; k < 4; ++k) {
        if (e.stage[k] < 0.0) return false;
        for (double coef : e.stageCoef[k])
            if (!(coef >= 0.0 && coef <= 1.0)) return false;
    }
    return true;
}

bool sagFastApplies(const CKOLMATriodeState& s) {
    return followerIsFlat(s.levelEnv) && followerIsFlat(s.sagEnv) && followerStaysInRange(s.levelEnv) &&
           followerStaysInRange(s.sagEnv);
}

// A flat follower in lanes: four stages, each v + (u - v) * coef with the attack coefficient
// where the input moves in the attack direction (rising: u >= v; falling: u <= v).
template <class V> struct FlatFollowerLanes {
    V s[4], attackCoef[4], releaseCoef[4];
    V w1, w2, w3, norm, output;

    template <class Env> KOLMA_LANES_INLINE void load(CKOLMATriodeState* const* states, Env env) {
        for (int k = 0; k < 4; ++k) {
            s[k] = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stage[k]; });
            attackCoef[k] =
                fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageCoef[k][0]; });
            releaseCoef[k] =
                fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageCoef[k][1]; });
        }
        w1 = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageWeight[0]; });
        w2 = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageWeight[1]; });
        w3 = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageWeight[2]; });
        norm = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).weightNorm; });
        output = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).output; });
    }
    template <class Env> KOLMA_LANES_INLINE void store(CKOLMATriodeState* const* states, Env env) const {
        for (int l = 0; l < kKOLMALaneCount<V>; ++l) {
            CKOLMAEnvState& e = env(*states[l]);
            for (int k = 0; k < 4; ++k) e.stage[k] = laneOf(s[k], l);
            e.output = laneOf(output, l);
        }
    }
    template <bool Rising> KOLMA_LANES_INLINE V step(V u) {
        for (int k = 0; k < 4; ++k) {
            const V v = s[k];
            const V d = u - v;
            s[k] = (Rising ? u >= v : u <= v) ? v + d * attackCoef[k] : v + d * releaseCoef[k];
            u = s[k];
        }
        output = (((w1 * s[0] + w2 * s[1]) + w3 * s[2]) + s[3]) * norm;
        return output;
    }
};

// The model's coefficients and running values in lanes.
template <class V> struct TriodeLanes {
    V supply, bias, supplyScale, gridScale, plateCoef, cathodeCoef, couplingCoef, meanSquareCoef;
    V feedback, cathodeGain, gain, gridLimit, resting;
    V k, p, c, m, sag;

    KOLMA_LANES_INLINE explicit TriodeLanes(CKOLMATriodeState* const* s) {
        supply = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.supply; });
        bias = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.gridBias; });
        supplyScale = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.supplyScale; });
        gridScale = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.gridScale; });
        plateCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.plateCoef; });
        cathodeCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.cathodeCoef; });
        couplingCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.couplingCoef; });
        meanSquareCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.meanSquareCoef; });
        feedback = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.feedback; });
        cathodeGain = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.cathodeGain; });
        gain = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.signedGain; });
        gridLimit = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return kolmaTriodeGridHalfLimit(t); });
        resting = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.restingCurrent; });
        k = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.cathode; });
        p = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.plate; });
        c = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.coupling; });
        m = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.outputMeanSquare; });
        sag = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.sag; });
    }
    KOLMA_LANES_INLINE void store(CKOLMATriodeState* const* s) const {
        for (int l = 0; l < kKOLMALaneCount<V>; ++l) {
            s[l]->cathode = laneOf(k, l), s[l]->plate = laneOf(p, l), s[l]->coupling = laneOf(c, l);
            s[l]->outputMeanSquare = laneOf(m, l), s[l]->sag = laneOf(sag, l);
        }
    }

    // The plate current without the supply factor: kolmaTriodePlateTerm times kolmaTriodeGridTerm
    // of the half grid drive, lane-wise.
    KOLMA_LANES_INLINE V current(V halfDrive) const {
        const V zero = kolmaSplat<V>(0.0), half = ((supply - k) - p) * supplyScale;
        const V d = half > zero ? (half < kolmaSplat<V>(0.5) ? half + half : kolmaSplat<V>(1.0)) : zero;
        const V g =
            halfDrive > zero ? (halfDrive < gridLimit ? halfDrive + halfDrive : gridLimit + gridLimit) : zero;
        return d * ((d - kolmaSplat<V>(3.0)) * d + kolmaSplat<V>(3.0)) * (g * kolmaSqrt(g));
    }
    // One step of the smoothers from the current; answers the stage's signal p' - c'.
    KOLMA_LANES_INLINE V advance(V current) {
        const V p1 = ((current - p) - feedback * c) * plateCoef + p;
        const V k1 = (cathodeGain * current - k) * cathodeCoef + k;
        const V c1 = (p - c) * couplingCoef + c;
        p = p1, k = k1, c = c1;
        return p1 - c1;
    }
};

// The sagging stage on one record per lane.
template <class V>
KOLMA_LANES_INLINE void sagLanes(CKOLMATriodeState* const* s, double* const* out, const double* const* in,
                                 const double* const* control, int32_t n) {
    TriodeLanes<V> t(s);
    FlatFollowerLanes<V> level, supply;
    const auto levelEnv = [](CKOLMATriodeState& r) -> CKOLMAEnvState& { return r.levelEnv; };
    const auto sagEnv = [](CKOLMATriodeState& r) -> CKOLMAEnvState& { return r.sagEnv; };
    level.load(s, levelEnv);
    supply.load(s, sagEnv);
    const V one = kolmaSplat<V>(1.0), floor = kolmaSplat<V>(0.01), sagScale = kolmaSplat<V>(190.0);
    for (int32_t i = 0; i < n; ++i) {
        V x, u;
        if constexpr (kKOLMALaneCount<V> == 1)
            x = in[0][i], u = control[0][i];
        else
            x = V{in[0][i], in[1][i]}, u = V{control[0][i], control[1][i]};
        V raw = one - (((one - u) * sagScale) * t.sag) / t.supply;
        raw = raw >= floor ? (raw > one ? one : raw) : floor;
        const V factor = supply.template step<false>(raw);
        const V unsupplied = t.current(((x * u - t.k) + t.bias) * t.gridScale);
        const V l = t.advance(t.resting + (unsupplied - t.resting) * factor);
        t.m = (l * l - t.m) * t.meanSquareCoef + t.m;
        const V root = kolmaSqrt(t.m);
        t.sag = level.template step<true>(kolmaSqrt(root * kolmaSqrt(root)));
        const V y = l * t.gain;
        if constexpr (kKOLMALaneCount<V> == 1) {
            out[0][i] = y;
        } else {
            out[0][i] = y[0];
            out[1][i] = y[1];
        }
    }
    t.store(s);
    level.store(s, levelEnv);
    supply.store(s, sagEnv);
}

template <class V>
KOLMA_LANES_INLINE void plainLanes(CKOLMATriodeState* const* s, double* const* out, const double* const* in,
                                   int32_t n) {
    TriodeLanes<V> t(s);
    for (int32_t i = 0; i < n; ++i) {
        V x;
        if constexpr (kKOLMALaneCount<V> == 1)
            x = in[0][i];
        else
            x = V{in[0][i], in[1][i]};
        const V y = t.advance(t.current(((t.bias + x) - t.k) * t.gridScale)) * t.gain;
        if constexpr (kKOLMALaneCount<V> == 1) {
            out[0][i] = y;
        } else {
            out[0][i] = y[0];
            out[1][i] = y[1];
        }
    }
    t.store(s);
}

// The single-stage faster form: the flat followers in scalar registers.
void triodeSagFast(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    CKOLMATriodeState* s = static_cast<CKOLMATriodeState*>(task->data[1]);
    if (!sagFastApplies(*s)) {
        triodeSagReference(task);
        return;
    }
    double* out = task->operand(0);
    const double* in = task->operand(2);
    const double* control = task->operand(3);
    sagLanes<double>(&s, &out, &in, &control, n);
}

// Whether two byte ranges share no byte.
bool rangesDisjoint(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x + aBytes <= y || y + bBytes <= x;
}

// Whether two calls may run in lanes: the same count, and nothing one call writes (its output and
// stage record) is anything the other reads or writes, so that running them side by side gives
// what running one after the other gives.
bool pairIsLaneSafe(const CKOLMATask* a, const CKOLMATask* b, int operands) {
    if (a->samples != b->samples) return false;
    const size_t samples = size_t(a->samples) * sizeof(double);
    const auto bytes = [&](int operand) { return operand == 1 ? sizeof(CKOLMATriodeState) : samples; };
    for (int written : {0, 1})
        for (int k = 0; k < operands; ++k)
            if (!rangesDisjoint(a->data[written], bytes(written), b->data[k], bytes(k)) ||
                !rangesDisjoint(b->data[written], bytes(written), a->data[k], bytes(k)))
                return false;
    return true;
}

void runSagPairLanes(CKOLMATask* a, CKOLMATask* b) {
    CKOLMATriodeState* s[2] = {static_cast<CKOLMATriodeState*>(a->data[1]),
                               static_cast<CKOLMATriodeState*>(b->data[1])};
    double* out[2] = {a->operand(0), b->operand(0)};
    const double* in[2] = {a->operand(2), b->operand(2)};
    const double* control[2] = {a->operand(3), b->operand(3)};
    sagLanes<KOLMALanes2>(s, out, in, control, a->samples);
}

void runPlainPairLanes(CKOLMATask* a, CKOLMATask* b) {
    CKOLMATriodeState* s[2] = {static_cast<CKOLMATriodeState*>(a->data[1]),
                               static_cast<CKOLMATriodeState*>(b->data[1])};
    double* out[2] = {a->operand(0), b->operand(0)};
    const double* in[2] = {a->operand(2), b->operand(2)};
    plainLanes<KOLMALanes2>(s, out, in, a->samples);
}

// ---- The fused form (AVX2 with FMA) ---------------------------------------------------------------
//
// The stage's speed is bound by the latency of its per-sample chain: in the sagging stage the level
// follower's output sets the next sample's supply, which runs through the supply follower, the
// current, the smoothers, the mean square and three square roots back to the level follower. This
// form shortens the chain, each step on a number of the same model:
//   - the supply factor multiplies by 190 / P instead of dividing by P;
//   - a smoother step v + (u - v) a is u a + v (1 - a): the product of the old value is formed ahead
//     and the step is one fused multiply-add of the input; a follower stage forms its attack and
//     its release value at once and the comparison only picks one;
//   - the blend of a follower's stages has the norm folded into the weights;
//   - the stage's signal p' - c' is one fused multiply-add of the current, and so are the grid
//     drive, the plate headroom, the cathode and the mean square (whose l^2 mc is l times a
//     second multiply-add of the supply factor formed beside l);
//   - the level follower's input m^(3/8) comes from the exponent of m and a polynomial of its
//     mantissa instead of three square roots in a row (powThreeEighths).
// These re-associate sums and round fused products once: each step differs from the reference
// form's in its last bits, and the stage's output stays within 1e-11 of its scale (its peak, or 1
// where that is smaller) of the reference form's, measured 2e-13 (TriodeKernelForms tests); through
// the whole effect every form stays within 1e-6 of full scale of the reference forms. Special values
// meet the same comparisons and clamps as in the reference form. The form runs while the running
// values are numbers, the smoother coefficients lie in [0, 1] and the followers are flat; other
// blocks take the SSE2 form.

template <class V> KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V fusedMulAdd(V a, V b, V c) {
    if constexpr (kKOLMALaneCount<V> == 1)
        return __builtin_fma(a, b, c);
    else
        return V(_mm_fmadd_pd(__m128d(a), __m128d(b), __m128d(c)));
}

// m^(3/8) for the level follower's input, the reference form's sqrt(sqrt(m) sqrt(sqrt(m))) without
// its three square roots in a row: for a normal m = 2^e f with f in [1, 2), 2^(3e/8) from the
// exponent's bits (2^(r/8) for its eighths r from three factors) times f^(3/8) from a polynomial of
// degree 13 in f - 1.5 (a Chebyshev fit, within 5e-13 relative in double arithmetic). Zero,
// subnormal numbers (whose power lies below 1e-115), infinity, NaN and negative numbers take the
// square root of m instead: 0, a number as small, infinity or NaN, as the reference form gives
// or within those 1e-115.
constexpr double kPowThreeEighths[14] = {
    1.1642177654606041,      0.29105444136540343,   -0.060636341835895162,   0.021896456745638056,
    -0.00957970719339854,    0.0046301927242212758, -0.0023792279248787541,  0.001274573807670668,
    -0.00070568872003137003, 0.0003986675550269374, -0.00021740265501317023, 0.00012654842662244495,
    -0.00010910123891892681, 6.5373822770375552e-05};
constexpr double kEighthRoot2 = 1.0905077326652577, kFourthRoot2 = 1.189207115002721,
                 kSquareRoot2 = 1.4142135623730951;
constexpr double kSmallestNormal = 2.2250738585072014e-308, kLargestFinite = 1.7976931348623157e308;

typedef uint64_t KOLMATriodeBits2 __attribute__((vector_size(16)));

template <class V> KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V powThreeEighthsPolynomial(V z) {
    const auto c = [](int k) { return kolmaSplat<V>(kPowThreeEighths[k]); };
    const V z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const V p01 = fusedMulAdd(c(1), z, c(0)), p23 = fusedMulAdd(c(3), z, c(2));
    const V p45 = fusedMulAdd(c(5), z, c(4)), p67 = fusedMulAdd(c(7), z, c(6));
    const V p89 = fusedMulAdd(c(9), z, c(8)), p1011 = fusedMulAdd(c(11), z, c(10));
    const V p1213 = fusedMulAdd(c(13), z, c(12));
    const V p03 = fusedMulAdd(p23, z2, p01), p47 = fusedMulAdd(p67, z2, p45);
    const V p811 = fusedMulAdd(p1011, z2, p89);
    const V p07 = fusedMulAdd(p47, z4, p03), p813 = fusedMulAdd(p1213, z4, p811);
    return fusedMulAdd(p813, z8, p07);
}

KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE double powThreeEighths(double m) {
    if (!(m >= kSmallestNormal && m <= kLargestFinite)) return std::sqrt(m);
    uint64_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    const uint64_t eighths = (bits >> 52) * 3 + 3;
    const uint64_t scaleBits = ((eighths >> 3) + 639) << 52,
                   mantissaBits = (bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u;
    double scale, f;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    std::memcpy(&f, &mantissaBits, sizeof f);
    const double a = eighths & 1 ? kEighthRoot2 : 1.0, b = eighths & 2 ? kFourthRoot2 : 1.0,
                 c = eighths & 4 ? kSquareRoot2 : 1.0;
    return powThreeEighthsPolynomial(f - 1.5) * ((a * b) * c) * scale;
}

KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE KOLMALanes2 powThreeEighths(KOLMALanes2 m) {
    using Bits = KOLMATriodeBits2;
    const Bits bits = Bits(m);
    const Bits eighths = (bits >> 52) * 3 + 3;
    const KOLMALanes2 scale = KOLMALanes2(((eighths >> 3) + 639) << 52);
    const KOLMALanes2 f = KOLMALanes2((bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
    const KOLMALanes2 one = kolmaSplat<KOLMALanes2>(1.0);
    const KOLMALanes2 a = (eighths & 1) != 0 ? kolmaSplat<KOLMALanes2>(kEighthRoot2) : one;
    const KOLMALanes2 b = (eighths & 2) != 0 ? kolmaSplat<KOLMALanes2>(kFourthRoot2) : one;
    const KOLMALanes2 c = (eighths & 4) != 0 ? kolmaSplat<KOLMALanes2>(kSquareRoot2) : one;
    const KOLMALanes2 y = powThreeEighthsPolynomial(f - kolmaSplat<KOLMALanes2>(1.5)) * ((a * b) * c) * scale;
    const auto normal =
        (m >= kolmaSplat<KOLMALanes2>(kSmallestNormal)) & (m <= kolmaSplat<KOLMALanes2>(kLargestFinite));
    return normal ? y : kolmaSqrt(m);
}

bool allFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

bool coefInUnitRange(double coef) {
    return coef >= 0.0 && coef <= 1.0;
}

bool fusedPlainApplies(const CKOLMATriodeState& s) {
    return allFinite({s.cathode, s.plate, s.coupling, s.supply, s.gridBias, s.supplyScale, s.gridScale,
                      s.feedback, s.cathodeGain, s.signedGain}) &&
           coefInUnitRange(s.plateCoef) && coefInUnitRange(s.cathodeCoef) && coefInUnitRange(s.couplingCoef);
}

bool followerIsFinite(const CKOLMAEnvState& e) {
    return allFinite({e.stage[0], e.stage[1], e.stage[2], e.stage[3], e.output, e.stageWeight[0],
                      e.stageWeight[1], e.stageWeight[2], e.weightNorm});
}

bool fusedSagApplies(const CKOLMATriodeState& s) {
    return fusedPlainApplies(s) && allFinite({s.outputMeanSquare, s.sag, s.restingCurrent}) &&
           s.outputMeanSquare >= 0.0 && coefInUnitRange(s.meanSquareCoef) && sagFastApplies(s) &&
           followerIsFinite(s.levelEnv) && followerIsFinite(s.sagEnv);
}

// A flat follower whose stage steps are u a + v (1 - a).
template <class V> struct FusedFollowerLanes {
    V s[4], attackCoef[4], attackKeep[4], releaseCoef[4], releaseKeep[4];
    V w1, w2, w3, norm, output;

    template <class Env>
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void load(CKOLMATriodeState* const* states, Env env) {
        const V one = kolmaSplat<V>(1.0);
        for (int k = 0; k < 4; ++k) {
            s[k] = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stage[k]; });
            attackCoef[k] =
                fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageCoef[k][0]; });
            releaseCoef[k] =
                fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageCoef[k][1]; });
            attackKeep[k] = one - attackCoef[k];
            releaseKeep[k] = one - releaseCoef[k];
        }
        norm = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).weightNorm; });
        w1 = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageWeight[0]; }) * norm;
        w2 = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageWeight[1]; }) * norm;
        w3 = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).stageWeight[2]; }) * norm;
        output = fieldLanes<V>(states, [&](CKOLMATriodeState& t) { return env(t).output; });
    }
    template <class Env>
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void store(CKOLMATriodeState* const* states, Env env) const {
        for (int l = 0; l < kKOLMALaneCount<V>; ++l) {
            CKOLMAEnvState& e = env(*states[l]);
            for (int k = 0; k < 4; ++k) e.stage[k] = laneOf(s[k], l);
            e.output = laneOf(output, l);
        }
    }
    template <bool Rising> KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V step(V u) {
        for (int k = 0; k < 4; ++k) {
            const V v = s[k];
            const V attack = fusedMulAdd(u, attackCoef[k], v * attackKeep[k]);
            const V release = fusedMulAdd(u, releaseCoef[k], v * releaseKeep[k]);
            s[k] = (Rising ? u >= v : u <= v) ? attack : release;
            u = s[k];
        }
        output = fusedMulAdd(s[3], norm, fusedMulAdd(w3, s[2], fusedMulAdd(w2, s[1], w1 * s[0])));
        return output;
    }
};

// The model in lanes with the fused steps.
template <class V> struct FusedTriodeLanes {
    V supplyScaled, negSupplyScale, gridScale, negGridScale, bias, gridLimit;
    V plateCoef, plateKeep, negFeedbackPlate, cathodeGainCoef, cathodeKeep, couplingCoef, couplingKeep;
    V meanSquareCoef, meanSquareKeep, sagScale, gain, resting, restingPlateStep, restingCathodeStep;
    V k, p, c, m, sag;

    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE explicit FusedTriodeLanes(CKOLMATriodeState* const* s) {
        const V one = kolmaSplat<V>(1.0);
        const V supply = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.supply; });
        const V supplyScale = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.supplyScale; });
        supplyScaled = supply * supplyScale;
        negSupplyScale = -supplyScale;
        gridScale = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.gridScale; });
        negGridScale = -gridScale;
        bias = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.gridBias; });
        gridLimit = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return kolmaTriodeGridHalfLimit(t); });
        plateCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.plateCoef; });
        plateKeep = one - plateCoef;
        negFeedbackPlate = -(fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.feedback; }) * plateCoef);
        const V cathodeCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.cathodeCoef; });
        cathodeGainCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.cathodeGain; }) * cathodeCoef;
        cathodeKeep = one - cathodeCoef;
        couplingCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.couplingCoef; });
        couplingKeep = one - couplingCoef;
        meanSquareCoef = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.meanSquareCoef; });
        meanSquareKeep = one - meanSquareCoef;
        sagScale = kolmaSplat<V>(190.0) / supply;
        gain = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.signedGain; });
        resting = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.restingCurrent; });
        restingPlateStep = resting * plateCoef;
        restingCathodeStep = resting * cathodeGainCoef;
        k = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.cathode; });
        p = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.plate; });
        c = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.coupling; });
        m = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.outputMeanSquare; });
        sag = fieldLanes<V>(s, [](CKOLMATriodeState& t) { return t.sag; });
    }
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void store(CKOLMATriodeState* const* s) const {
        for (int l = 0; l < kKOLMALaneCount<V>; ++l) {
            s[l]->cathode = laneOf(k, l), s[l]->plate = laneOf(p, l), s[l]->coupling = laneOf(c, l);
            s[l]->outputMeanSquare = laneOf(m, l), s[l]->sag = laneOf(sag, l);
        }
    }

    // The plate current without the supply factor, for the grid drive's part that does not depend
    // on the cathode, (b + x) g (the plain stage) or (x u + b) g (the sagging one).
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V current(V scaledDrive) const {
        const V zero = kolmaSplat<V>(0.0);
        // max(x, 0) then min(., limit): a NaN drive or headroom gives 0, as in the reference form.
        const V halfHeadroom =
            kolmaMin(kolmaMax(fusedMulAdd(k + p, negSupplyScale, supplyScaled), zero), kolmaSplat<V>(0.5));
        const V d = halfHeadroom + halfHeadroom;
        const V halfGrid = kolmaMin(kolmaMax(fusedMulAdd(k, negGridScale, scaledDrive), zero), gridLimit);
        const V g = halfGrid + halfGrid;
        return d * fusedMulAdd(d - kolmaSplat<V>(3.0), d, kolmaSplat<V>(3.0)) * (g * kolmaSqrt(g));
    }
    // One step of the smoothers from the current without the supply factor and the factor; answers
    // the stage's signal p' - c' and steps the mean square, whose input l^2 mc is l times a second
    // multiply-add of the factor formed beside l. The factor scales the current's swing about the
    // resting current, whose share of each step is formed ahead.
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V advanceSagging(V unsupplied, V factor) {
        const V c1 = fusedMulAdd(p, couplingCoef, c * couplingKeep);
        const V rest = fusedMulAdd(c, negFeedbackPlate, p * plateKeep) + restingPlateStep;
        const V swing = unsupplied - resting;
        const V toSignal = rest - c1, plateStep = swing * plateCoef;
        const V l = fusedMulAdd(factor, plateStep, toSignal);
        const V lmc = fusedMulAdd(factor, plateStep * meanSquareCoef, toSignal * meanSquareCoef);
        p = fusedMulAdd(factor, plateStep, rest);
        k = fusedMulAdd(factor, swing * cathodeGainCoef, fusedMulAdd(k, cathodeKeep, restingCathodeStep));
        c = c1;
        m = fusedMulAdd(l, lmc, m * meanSquareKeep);
        return l;
    }
    // One sample of the sagging stage from its input and control: the supply factor from the last
    // level through the supply follower, the model's step and the level follower; answers the output.
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V stepSagging(V x, V u, FusedFollowerLanes<V>& level,
                                                           FusedFollowerLanes<V>& supply) {
        const V one = kolmaSplat<V>(1.0);
        // min(1, raw) then max(., 0.01): a NaN gives 0.01, as in the reference form.
        const V raw =
            kolmaMax(kolmaMin(one, fusedMulAdd((u - one) * sagScale, sag, one)), kolmaSplat<V>(0.01));
        const V factor = supply.template step<false>(raw);
        const V l = advanceSagging(current(fusedMulAdd(x, u, bias) * gridScale), factor);
        sag = level.template step<true>(powThreeEighths(m));
        return l * gain;
    }
    // One sample of the plain stage; answers the output.
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V stepPlain(V x) {
        return advance(current((bias + x) * gridScale)) * gain;
    }
    // One step of the smoothers from the current; answers the stage's signal p' - c'.
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V advance(V current) {
        const V c1 = fusedMulAdd(p, couplingCoef, c * couplingKeep);
        const V rest = fusedMulAdd(c, negFeedbackPlate, p * plateKeep);
        const V l = fusedMulAdd(current, plateCoef, rest - c1);
        p = fusedMulAdd(current, plateCoef, rest);
        k = fusedMulAdd(current, cathodeGainCoef, k * cathodeKeep);
        c = c1;
        return l;
    }
};

// The sagging stage in lanes: the model with its level and supply followers, loaded from the
// records and stored back.
template <class V> struct FusedSaggingLanes {
    FusedTriodeLanes<V> model;
    FusedFollowerLanes<V> level, supply;

    static CKOLMAEnvState& levelEnv(CKOLMATriodeState& r) { return r.levelEnv; }
    static CKOLMAEnvState& sagEnv(CKOLMATriodeState& r) { return r.sagEnv; }

    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE explicit FusedSaggingLanes(CKOLMATriodeState* const* s)
        : model(s) {
        level.load(s, levelEnv);
        supply.load(s, sagEnv);
    }
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void store(CKOLMATriodeState* const* s) const {
        model.store(s);
        level.store(s, levelEnv);
        supply.store(s, sagEnv);
    }
    KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE V step(V x, V u) {
        return model.stepSagging(x, u, level, supply);
    }
};

template <class V>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void sagFused(CKOLMATriodeState* const* s, double* const* out,
                                                       const double* const* in, const double* const* control,
                                                       int32_t n) {
    FusedSaggingLanes<V> t(s);
    for (int32_t i = 0; i < n; ++i) {
        V x, u;
        if constexpr (kKOLMALaneCount<V> == 1)
            x = in[0][i], u = control[0][i];
        else
            x = V{in[0][i], in[1][i]}, u = V{control[0][i], control[1][i]};
        const V y = t.step(x, u);
        if constexpr (kKOLMALaneCount<V> == 1) {
            out[0][i] = y;
        } else {
            out[0][i] = y[0];
            out[1][i] = y[1];
        }
    }
    t.store(s);
}

template <class V>
KOLMA_TARGET_AVX2_FMA KOLMA_LANES_INLINE void plainFused(CKOLMATriodeState* const* s, double* const* out,
                                                         const double* const* in, int32_t n) {
    FusedTriodeLanes<V> t(s);
    for (int32_t i = 0; i < n; ++i) {
        V x;
        if constexpr (kKOLMALaneCount<V> == 1)
            x = in[0][i];
        else
            x = V{in[0][i], in[1][i]};
        const V y = t.stepPlain(x);
        if constexpr (kKOLMALaneCount<V> == 1) {
            out[0][i] = y;
        } else {
            out[0][i] = y[0];
            out[1][i] = y[1];
        }
    }
    t.store(s);
}

KOLMA_TARGET_AVX2_FMA void triodeSagFusedPass(CKOLMATriodeState* s, double* out, const double* in,
                                              const double* control, int32_t n) {
    sagFused<double>(&s, &out, &in, &control, n);
}

void triodeSagFused(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    auto* s = static_cast<CKOLMATriodeState*>(task->data[1]);
    if (!kolmaHasFusedMultiplyAdd() || !fusedSagApplies(*s)) {
        triodeSagFast(task);
        return;
    }
    triodeSagFusedPass(s, task->operand(0), task->operand(2), task->operand(3), n);
}

KOLMA_TARGET_AVX2_FMA void triodePlainFusedPass(CKOLMATriodeState* s, double* out, const double* in,
                                                int32_t n) {
    plainFused<double>(&s, &out, &in, n);
}

void triodePlainFused(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    auto* s = static_cast<CKOLMATriodeState*>(task->data[1]);
    if (!kolmaHasFusedMultiplyAdd() || !fusedPlainApplies(*s)) {
        triodePlainReference(task);
        return;
    }
    triodePlainFusedPass(s, task->operand(0), task->operand(2), n);
}

KOLMA_TARGET_AVX2_FMA void runSagPairFused(CKOLMATask* a, CKOLMATask* b) {
    CKOLMATriodeState* s[2] = {static_cast<CKOLMATriodeState*>(a->data[1]),
                               static_cast<CKOLMATriodeState*>(b->data[1])};
    double* out[2] = {a->operand(0), b->operand(0)};
    const double* in[2] = {a->operand(2), b->operand(2)};
    const double* control[2] = {a->operand(3), b->operand(3)};
    sagFused<KOLMALanes2>(s, out, in, control, a->samples);
}

KOLMA_TARGET_AVX2_FMA void runPlainPairFused(CKOLMATask* a, CKOLMATask* b) {
    CKOLMATriodeState* s[2] = {static_cast<CKOLMATriodeState*>(a->data[1]),
                               static_cast<CKOLMATriodeState*>(b->data[1])};
    double* out[2] = {a->operand(0), b->operand(0)};
    const double* in[2] = {a->operand(2), b->operand(2)};
    plainFused<KOLMALanes2>(s, out, in, a->samples);
}

// Two stacked stages of two channels in one loop: the sagging stage's pair, then the plain stage's
// pair on its output sample as it comes. Each pair's steps are those of its own loop, so the bits are
// those of the two pair loops one after the other; the second stage's chain (its smoothers and the
// current) overlaps the first one's instead of waiting for the whole block.
KOLMA_TARGET_AVX2_FMA void runStackedFused(CKOLMATask* const* sag, CKOLMATask* const* plain) {
    using V = KOLMALanes2;
    CKOLMATriodeState* s[2] = {static_cast<CKOLMATriodeState*>(sag[0]->data[1]),
                               static_cast<CKOLMATriodeState*>(sag[1]->data[1])};
    CKOLMATriodeState* t[2] = {static_cast<CKOLMATriodeState*>(plain[0]->data[1]),
                               static_cast<CKOLMATriodeState*>(plain[1]->data[1])};
    double* out[2] = {sag[0]->operand(0), sag[1]->operand(0)};
    double* last[2] = {plain[0]->operand(0), plain[1]->operand(0)};
    const double* in[2] = {sag[0]->operand(2), sag[1]->operand(2)};
    const double* control[2] = {sag[0]->operand(3), sag[1]->operand(3)};
    const int32_t n = sag[0]->samples;
    FusedSaggingLanes<V> first(s);
    FusedTriodeLanes<V> second(t);
    for (int32_t i = 0; i < n; ++i) {
        const V y = first.step(V{in[0][i], in[1][i]}, V{control[0][i], control[1][i]});
        out[0][i] = y[0];
        out[1][i] = y[1];
        const V z = second.stepPlain(y);
        last[0][i] = z[0];
        last[1][i] = z[1];
    }
    first.store(s);
    second.store(t);
}

// Whether the fused stacked loop gives what the two pairs give one after the other: the pairs are
// each lane-safe, each plain call reads its sagging call's output, writes nothing either sagging
// call reads or writes but that output (where it runs in place), and the sagging calls write
// nothing the other channel's plain call reads.
bool stackIsLaneSafe(CKOLMATask* const* sag, CKOLMATask* const* plain) {
    if (!pairIsLaneSafe(sag[0], sag[1], 4) || !pairIsLaneSafe(plain[0], plain[1], 3) ||
        plain[0]->samples != sag[0]->samples)
        return false;
    const size_t samples = size_t(sag[0]->samples) * sizeof(double);
    const auto bytes = [&](int operand) { return operand == 1 ? sizeof(CKOLMATriodeState) : samples; };
    for (int c = 0; c < 2; ++c) {
        if (plain[c]->data[2] != sag[c]->data[0]) return false;
        for (int other = 0; other < 2; ++other)
            for (int k = 0; k < 4; ++k) {
                const bool ownOutput = other == c && k == 0;
                if (!(ownOutput && plain[c]->data[0] == sag[c]->data[0]) &&
                    !rangesDisjoint(plain[c]->data[0], samples, sag[other]->data[k], bytes(k)))
                    return false;
                if (!rangesDisjoint(plain[c]->data[1], sizeof(CKOLMATriodeState), sag[other]->data[k],
                                    bytes(k)))
                    return false;
            }
    }
    return true;
}

bool taskIsComplete(const CKOLMATask* task) {
    for (int i = 0; i < task->desc->operandCount; ++i)
        if (task->slot[i] < 0) return false;
    return true;
}

// A pair routine for calls whose work ran already: completing them is all that is left.
void ranAlready(CKOLMATask*, CKOLMATask*) {}

} // namespace

bool kolmaTriodeStacksInOneLoop() {
    return kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2 && kolmaHasFusedMultiplyAdd();
}

void kolmaTriodeRunStacked(CKOLMAContext* context, CKOLMATask* const* sag, CKOLMATask* const* plain) {
    CKOLMATask* const tasks[4] = {sag[0], sag[1], plain[0], plain[1]};
    bool fused = kolmaTriodeStacksInOneLoop() && sag[0]->desc == &KOLMA_triode2b &&
                 sag[1]->desc == &KOLMA_triode2b && plain[0]->desc == &KOLMA_triode2 &&
                 plain[1]->desc == &KOLMA_triode2 && sag[0]->samples > 0;
    for (CKOLMATask* task : tasks) fused = fused && taskIsComplete(task);
    fused = fused && stackIsLaneSafe(sag, plain);
    for (int c = 0; c < 2 && fused; ++c)
        fused = fusedSagApplies(*static_cast<const CKOLMATriodeState*>(sag[c]->data[1])) &&
                fusedPlainApplies(*static_cast<const CKOLMATriodeState*>(plain[c]->data[1]));
    if (!fused) {
        context->runTaskPair(sag[0], sag[1], kolmaTriodeRunPair);
        context->runTaskPair(plain[0], plain[1], kolmaTriodeRunPair);
        return;
    }
    runStackedFused(sag, plain);
    context->runTaskPair(sag[0], sag[1], ranAlready);
    context->runTaskPair(plain[0], plain[1], ranAlready);
}

void kolmaTriodeRunPair(CKOLMATask* first, CKOLMATask* second) {
    const CKOLMAKernelDesc* kernel = first->desc;
    const bool sag = kernel == &KOLMA_triode2b;
    const bool lanes = kolmaSelectedKernelForm() != KOLMAKernelForm::reference && kernel == second->desc &&
                       (sag || kernel == &KOLMA_triode2) && first->samples > 0 &&
                       pairIsLaneSafe(first, second, kernel->operandCount);
    const auto* firstState = static_cast<const CKOLMATriodeState*>(first->data[1]);
    const auto* secondState = static_cast<const CKOLMATriodeState*>(second->data[1]);
    if (lanes && kolmaSelectedKernelForm() >= KOLMAKernelForm::avx2 && kolmaHasFusedMultiplyAdd()) {
        if (!sag && fusedPlainApplies(*firstState) && fusedPlainApplies(*secondState)) {
            runPlainPairFused(first, second);
            return;
        }
        if (sag && fusedSagApplies(*firstState) && fusedSagApplies(*secondState)) {
            runSagPairFused(first, second);
            return;
        }
    }
    if (lanes && !sag) {
        runPlainPairLanes(first, second);
        return;
    }
    if (lanes && sagFastApplies(*static_cast<const CKOLMATriodeState*>(first->data[1])) &&
        sagFastApplies(*static_cast<const CKOLMATriodeState*>(second->data[1]))) {
        runSagPairLanes(first, second);
        return;
    }
    first->desc->routine(first);
    second->desc->routine(second);
}

bool kolmaTriodeStateIsFinite(const CKOLMATriodeState& s) {
    const double running[] = {s.cathode, s.plate, s.coupling, s.outputMeanSquare, s.sag};
    for (double v : running)
        if (!std::isfinite(v)) return false;
    return kolmaEnvelopeStateIsFinite(s.levelEnv) && kolmaEnvelopeStateIsFinite(s.sagEnv);
}

const CKOLMAKernelDesc KOLMA_triode2{kolmaFormDispatch<triodePlainReference, nullptr, triodePlainFused>, 3,
                                     0x3, "KOLMA_triode2"};
const CKOLMAKernelDesc KOLMA_triode2b{kolmaFormDispatch<triodeSagReference, triodeSagFast, triodeSagFused>, 4,
                                      0x3, "KOLMA_triode2b"};
const CKOLMAKernelDesc KOLMA_triode2i{triodeInit, 1, 0x1, "KOLMA_triode2i"};
const CKOLMAKernelDesc KOLMA_triode2c{triodeClear, 1, 0x1, "KOLMA_triode2c"};

} // namespace tml
