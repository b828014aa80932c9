/*
 * Computes one biquad from a frequency, a gain and a bandwidth. init fixes the type and flags;
 * generate derives the terms the formulas share into a local Design, and the routine picked by
 * type turns them into raw coefficients and a kind. emitBiquad then divides by a0 and appends the
 * stage. The Design lives on the stack, so concurrent calls share no working state.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include <cmath>

namespace tml {

namespace {

// What one call of generate designs: the raw coefficients and kind that the type's routine writes,
// from the terms computed before it.
struct Design {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    // Routines that set no kind (all-pass, peaking, shelves, band boost) run on the general
    // kernel.
    int32_t kind = CAudioFilterGen::kBiquadGeneral;
    double A = 0.0;     // √G
    double B = 0.0;     // the "bw" value
    double c = 0.0;     // cos ω0
    double s = 0.0;     // sin ω0
    double alpha = 0.0; // the bandwidth term
    double beta = 0.0;  // 2·√A·α
    bool inverted = false;
};

// Flips the polarity and leaves the magnitude response as it was. Only lowPass and highPass call
// it, so the flag has no effect on other types.
void invertNumerator(Design& d) {
    if (!d.inverted) return;
    d.b0 = -d.b0;
    d.b1 = -d.b1;
    d.b2 = -d.b2;
}

// At a quarter of the sample rate with Q = 1, c is 0 and α is 0.5: b is 0.5, 1, 0.5 and a is 1.5,
// 0, 0.5. Divided by a0, both sides sum to 4/3, so the gain at 0 Hz is 1.
void lowPass(Design& d) {
    d.b0 = (1.0 - d.c) / 2.0;
    d.b1 = 1.0 - d.c;
    d.b2 = (1.0 - d.c) / 2.0;
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha;
    d.kind = CAudioFilterGen::kBiquadLowPass;
    invertNumerator(d);
}

void highPass(Design& d) {
    d.b0 = (1.0 + d.c) / 2.0;
    d.b1 = -(1.0 + d.c);
    d.b2 = (1.0 + d.c) / 2.0;
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha;
    d.kind = CAudioFilterGen::kBiquadHighPass;
    invertNumerator(d);
}

void bandPassUnitPeak(Design& d) {
    d.b0 = d.alpha;
    d.b1 = 0.0;
    d.b2 = -d.alpha;
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha;
    d.kind = CAudioFilterGen::kBiquadBandPass;
}

// The peak gain is (s/2) / α, which equals Q when α = s / (2Q).
void bandPassSkirt(Design& d) {
    d.b0 = d.s / 2.0;
    d.b1 = 0.0;
    d.b2 = -d.s / 2.0;
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha;
    d.kind = CAudioFilterGen::kBiquadBandPass;
}

void notch(Design& d) {
    d.b0 = 1.0;
    d.b1 = -2.0 * d.c;
    d.b2 = 1.0;
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha;
    d.kind = CAudioFilterGen::kBiquadNotch;
}

// The numerator is the denominator reversed, which holds the magnitude at 1 for every frequency.
void allPass(Design& d) {
    d.b0 = 1.0 - d.alpha;
    d.b1 = -2.0 * d.c;
    d.b2 = 1.0 + d.alpha;
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha;
}

// The gain at ω0 is αA / (α/A) = A², the requested G: a gain of 4 gives A = 2 and a peak of 4. At
// 0 Hz and at half the rate it is 1.
void peaking(Design& d) {
    d.b0 = 1.0 + d.alpha * d.A;
    d.b1 = -2.0 * d.c;
    d.b2 = 1.0 - d.alpha * d.A;
    d.a0 = 1.0 + d.alpha / d.A;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha / d.A;
}

// At 0 Hz the sums reduce to 4A²(1 - c) over 4(1 - c), a gain of G; at half the rate the gain is
// 1.
void lowShelf(Design& d) {
    const double A = d.A, c = d.c, beta = d.beta;
    d.b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
    d.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
    d.b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
    d.a0 = (A + 1.0) + (A - 1.0) * c + beta;
    d.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
    d.a2 = (A + 1.0) + (A - 1.0) * c - beta;
}

// Mirrors lowShelf by changing the sign of the cosine terms: gain 1 at 0 Hz and G at half the
// rate.
void highShelf(Design& d) {
    const double A = d.A, c = d.c, beta = d.beta;
    d.b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
    d.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
    d.b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
    d.a0 = (A + 1.0) - (A - 1.0) * c + beta;
    d.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
    d.a2 = (A + 1.0) - (A - 1.0) * c - beta;
}

// Poles at radius r = "bw" and angle ω0, zeros at radius 1/r.
void allPassByRadius(Design& d) {
    // r is a divisor below, so it must not be zero, and stable poles need a magnitude below 1.
    // With r = 0.5, b0 and a2 are 0.25 and b2 is 1.
    const double r = d.B, c = d.c, s = d.s;
    const double r2 = r * r;
    d.b0 = r2;
    d.b1 = -2.0 * r2 * (c / r);
    d.b2 = r2 * ((c / r) * (c / r) + (s / r) * (s / r));
    d.a0 = 1.0;
    d.a1 = -2.0 * r * c;
    d.a2 = (r * c) * (r * c) + (r * s) * (r * s);
}

// Unit gain at 0 Hz, -1 at half the sample rate, magnitude 2Q at ω0.
void bandBoost(Design& d) {
    d.b0 = -d.c;
    d.b1 = 2.0;
    d.b2 = -d.c;
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.c;
    d.a2 = 1.0 - d.alpha;
}

using TypeRoutine = void (*)(Design&);
// Indexed by "type", so the order here must follow the attribute's numbering.
const TypeRoutine kRoutines[CAudioFilterRBJGen::kTypeCount] = {
    lowPass, highPass, bandPassUnitPeak, bandPassSkirt,   notch,     allPass,
    peaking, lowShelf, highShelf,        allPassByRadius, bandBoost,
};

} // namespace

CErrorList* CAudioFilterRBJGen::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_type = getAttrInt(CString("type"));
    if (m_type < 0 || m_type >= kTypeCount)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified.",
                         getAttrString(CString("type")));
    m_isQ = getAttrBool(CString("is-q"));
    m_isType2 = getAttrBool(CString("is-type2"));
    m_isInverted = getAttrBool(CString("is-inverted"));
    return nullptr;
}

void CAudioFilterRBJGen::generate(CAudioFilterStageList& stages, double sampleRate, const double* values,
                                  int32_t valueCount, const ValueIndex& valueIndex, CKOLMAContext* context,
                                  void* reserved) const {
    double f = 0.0, G = 0.0, B = 0.0;
    // A frequency of exactly half the rate still passes. "gain" and "bw" are required even by
    // types whose formulas ignore them.
    if (!findValue(values, valueCount, valueIndex, "freq", f) || 2.0 * f > sampleRate) return;
    if (!findValue(values, valueCount, valueIndex, "gain", G) ||
        !findValue(values, valueCount, valueIndex, "bw", B))
        return;
    // At 48000 Hz the limit is 23520 Hz: 23900 is lowered to it, while 25000 has already returned
    // without a stage.
    const double fMax = sampleRate * kMaxFrequencyRatio;
    if (f > fMax) f = fMax;

    Design d;
    d.A = std::sqrt(G);
    d.B = B;
    d.inverted = m_isInverted;
    const double w0 = f * 6.283185307179586 / sampleRate;
    d.s = std::sin(w0);
    d.c = std::cos(w0);
    const double sqrtA = std::sqrt(d.A);
    const double ln2 = std::log(2.0);
    if (m_isQ) {
        // Here β is 2·√A·α with the factor 2 cancelled, the same relation as in the other
        // branches.
        d.alpha = d.s / (2.0 * B);
        d.beta = d.s * sqrtA / B;
    } else if (m_isType2) {
        d.alpha = d.s * std::sinh(B * 0.5 * ln2);
        d.beta = d.alpha * 2.0 * sqrtA;
    } else {
        // The factor ω0 / sin ω0 widens the bandwidth to offset the warping. For one octave at a
        // quarter of the rate, α is about 0.572 here and 0.354 in the branch above; at low
        // frequencies the two agree.
        d.alpha = d.s * std::sinh(B * 0.5 * w0 * ln2 / d.s);
        d.beta = d.alpha * 2.0 * sqrtA;
    }
    kRoutines[m_type](d);
    emitBiquad(stages, context, d.kind, d.b0, d.b1, d.b2, d.a0, d.a1, d.a2);
}

} // namespace tml
