/*
 * Turns a frequency, a gain and a bandwidth into the coefficients of one biquad, by one of six
 * closed-form designs. init stores the design number, and generate reads it to choose the routine,
 * so init has to succeed first. generate expresses the frequency as a fraction of the sample rate
 * and halves the bandwidth. The chosen routine works out the analog prototype's gain at half the
 * sample rate and solves for coefficients that reproduce it there. The result goes to emitBiquad,
 * and no state is kept between calls.
 */
#include "Audio/Filters/CAudioFilterTensaGen.h"

#include "Audio/KOLMA/KOLMASmoothing.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace {

constexpr double kPi2 = 9.869604401089358;        // π²
constexpr double kTwoPi2 = 19.739208802178716;    // 2π²
constexpr double kPi4 = 97.40909103400243;        // π⁴
constexpr double kInvTwoPi = 0.15915494309189535; // 1/(2π)
constexpr double kNegHalfPi2 = -4.93480220054468; // -π²/2, one unit in the last place beyond
// This and kHalfAbove stand for 1/2 in the band-pass designs; a plain 0.5 can change the last bits
// of the coefficients.
constexpr double kHalfBelow = 0.4999999999999999; // 0.5 - 2^-53
constexpr double kHalfAbove = 0.5000000000000001; // 0.5 + 2^-53
// The frequency caps of the A designs: the single-precision values of 0.49 and 0.48, widened.
constexpr double kCapCentre = 0.49000000953674316;
constexpr double kCapEdge = 0.47999998927116394;

// Both polynomials are in rising powers of the delay, and a0 is not normalised to 1. The sum of
// the b terms over the sum of the a terms is the gain at 0 Hz.
struct Coefficients {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

// The terms both A designs share, from u = f/Fs and R = half the bandwidth.
struct DesignA {
    DesignA(double u, double R) {
        // The cap keeps w / 2 below π/2, where the tangent in T would blow up at u = 0.5.
        const double w = kKOLMATwoPi * std::min(kCapCentre, u);
        Omega = w * w;
        // The lower band edge lies R octaves under the centre: u = 0.25 and R = 0.5 give 0.1768.
        const double wl = kKOLMATwoPi * std::min(kCapEdge, u * std::pow(0.5, R));
        Phi = wl * wl;
        const double t = std::tan(w / 2.0);
        T = t * t;
        // The tangent of half the angle w²/π, which mirrors π about w on a logarithmic axis (w =
        // π/2 gives π/4). The prototype has the same gain there as at half the sample rate, so the
        // designs can match it at a second point.
        X = std::tan(Omega * kInvTwoPi);
    }
    double Omega, Phi, T, X;
};

// The terms both B designs share.
struct DesignB {
    DesignB(double u, double R) {
        V = std::min(0.99, 2.0 * u);
        D = std::min(0.98, 2.0 * u * std::pow(0.5, R));
        // With V at exactly 0.5 the centre is a quarter of the sample rate, the point where the B
        // designs also match the prototype, and their divisor w2 - B or K2 - 1 would be zero. V =
        // 0.5 becomes 0.495; D is scaled alike to keep the bandwidth in octaves.
        if (std::fabs(V - 0.5) < 0.01) {
            V = 0.99 * V;
            D = 0.99 * D;
        }
        q = V * V;
        p = D * D;
        const double t = std::tan(V * kKOLMAHalfPi);
        C = t * t;
    }
    double V, D, q, p, C;
};

// Peaking, design A.
Coefficients peakingA(double G, double u, double R) {
    const DesignA d(u, R);
    const double sqrtG = std::sqrt(G);
    const double h = sqrtG * sqrtG;
    const double m = G * G;
    const double l = m - 1.0;
    const double P1 = kTwoPi2 * d.Phi * l * d.Omega;
    const double P2 = (h - m) * d.Phi * (kPi4 + d.Omega * d.Omega);
    const double P3 = (1.0 - h) * kPi2 * (d.Phi * d.Phi + d.Omega * d.Omega);
    // The prototype's squared gain at half the sample rate, with gain sqrt(G) at the band edge. G
    // = 2, u = 0.25 and R = 0.5 give H = 1.3, a gain of about 1.14.
    const double H = (h * P1 + P2 + m * P3) / (P1 + P2 + P3);
    const double X2 = d.X * d.X;
    const double c = 1.0 / (l * X2);
    // X2 * c equals 1 / l but for rounding, so M is sqrt((m - H) / (m - 1)). The product under the
    // root stays positive for cuts too, as both factors change sign.
    const double M = std::sqrt((m - H) * l) * std::fabs(X2 * c);
    const double Q = d.T * ((M - 1.0) * 2.0 - d.T * (1.0 - H) * c);
    const double Tm = d.T * M;
    const double sqrtQ = std::sqrt(Q);
    const double F = std::sqrt(H);
    // L is solved so that the squared gain at the mirrored angle is H.
    const double L = std::sqrt((2.0 * F * (1.0 - F) - l * Tm * (1.0 - H) * c) * Tm + H * Q);
    Coefficients k;
    k.a0 = 1.0 + sqrtQ + Tm;
    k.a1 = 2.0 * (Tm - 1.0);
    k.a2 = 1.0 - sqrtQ + Tm;
    k.b0 = F + L + Tm;
    k.b1 = 2.0 * (Tm - F);
    k.b2 = F - L + Tm;
    return k;
}

// Band-pass, design A.
Coefficients bandPassA(double G, double u, double R) {
    const DesignA d(u, R);
    const double E1 = kTwoPi2 * d.Phi * d.Omega;
    const double E2 = (d.Phi * d.Phi + d.Omega * d.Omega) * kNegHalfPi2;
    // The squared gain at half the sample rate for a peak of 1 and half power at the band edge; u
    // = 0.25 and R = 0.5 give about 0.18.
    const double E = (kHalfAbove * E1 + E2) / (d.Phi * (-kHalfBelow) * (kPi4 + d.Omega * d.Omega) + E1 + E2);
    const double X2 = d.X * d.X;
    const double c = 1.0 / X2;
    const double Xs = std::sqrt(1.0 - E) * std::fabs(X2 * c);
    const double Q = d.T * ((Xs - 1.0) * 2.0 - d.T * (0.0 - E) * c);
    const double Tm = d.T * Xs;
    const double sqrtQ = std::sqrt(Q);
    const double z = std::sqrt(E);
    const double Z = std::sqrt((2.0 * z * (-z) - (0.0 - E) * Tm * c) * Tm + E * Q);
    Coefficients k;
    k.a0 = sqrtQ + 1.0 + Tm;
    k.a1 = 2.0 * (Tm - 1.0);
    k.a2 = 1.0 - sqrtQ + Tm;
    // G scales only the numerator, so the shape does not depend on it. The three b terms sum to
    // zero, which puts the zero at 0 Hz.
    k.b0 = (z + Z) * G;
    k.b1 = -2.0 * z * G;
    k.b2 = G * (z - Z);
    return k;
}

// Peaking, design B.
Coefficients peakingB(double G, double u, double R) {
    const DesignB d(u, R);
    const double q = d.q, p = d.p, C = d.C;
    const double B = G * G;
    const double sqrtG = std::sqrt(G);
    const double A = sqrtG * sqrtG;
    const double Kk = (A - 1.0) * (p * p + q * q);
    const double Kj = p * (1.0 - B) * 2.0 * q;
    const double w = B * Kk + A * Kj;
    const double e = (B - A) * p;
    // v is the prototype's squared gain at half the sample rate, and w2 below is the one at a
    // quarter of it, where the half-angle tangent is 1.
    const double v = (w + (1.0 + q * q) * e) / ((1.0 + q * q) * e + Kk + Kj);
    const double e2 = e * (4.0 * q * q + 0.25);
    const double w2 = (w + e2) / (Kk + Kj + e2);
    const double U = v - B;
    const double t = std::sqrt((1.0 - B) / U);
    const double i = 1.0 / ((w2 - B) * U);
    const double g1 = (1.0 - B) * (v - w2) + C * C * U * (1.0 - w2);
    const double U2 = 2.0 * C * U;
    const double g2 = (B - 1.0) * U2;
    const double U3 = (w2 - B) * t * U2;
    const double r = std::sqrt(i * (g1 + g2 + U3));
    const double sqrtV = std::sqrt(v);
    // r and Bs together make the squared gain at a quarter of the sample rate equal w2, while s /
    // t = sqrtV sets the gain at half the rate.
    const double Bs = std::sqrt((B * g1 + w2 * g2 + sqrtV * U3) * i);
    const double s = sqrtV * t;
    Coefficients k;
    k.a0 = r + t + C;
    k.a1 = 2.0 * (C - t);
    k.a2 = t - r + C;
    k.b0 = Bs + C + s;
    k.b1 = 2.0 * (C - s);
    k.b2 = C - Bs + s;
    return k;
}

// Band-pass, design B.
Coefficients bandPassB(double u, double R) {
    const DesignB d(u, R);
    const double q = d.q, p = d.p, C = d.C;
    const double aw = -p * 2.0 * q;
    const double av = (p * p + q * q) * kHalfAbove;
    const double K = kHalfAbove * aw + av;
    const double au = kHalfBelow * p;
    // J and K2 play the parts of v and w2 in peakingB, for a peak of 1 over a floor of 0.
    const double J = K / ((1.0 + q * q) * au + (av + aw));
    const double K2 = K / ((4.0 * q * q + 0.25) * au + (av + aw));
    const double I = J - 1.0;
    const double H = std::sqrt(-1.0 / I);
    const double at = 1.0 / (I * (K2 - 1.0));
    const double s = 2.0 * C * I;
    const double Ib = (K2 - J) + C * C * I * (-K2);
    const double r = std::sqrt(at * ((K2 - 1.0) * H * s + Ib + s));
    const double Kb = std::sqrt((K2 * s + Ib) * at);
    const double Jh = std::sqrt(J) * H;
    Coefficients k;
    k.a0 = r + H + C;
    k.a1 = 2.0 * (C - H);
    k.a2 = H - r + C;
    k.b0 = Kb + Jh;
    k.b1 = -2.0 * Jh;
    k.b2 = Jh - Kb;
    return k;
}

// The parametric section with prescribed gain at half the sample rate: reference gain G0 at 0 Hz,
// peak gain Gp at f0, band-edge gain GB, bandwidth dF (f0 and dF in cycles per sample). The analog
// prototype's gain at half the sample rate becomes the digital filter's gain there.
Coefficients parametric(double G0, double Gp, double GB, double f0, double dF) {
    const double w0 = kKOLMATwoPi * f0;
    const double dw = kKOLMATwoPi * dF;
    const double G02 = G0 * G0, Gp2 = Gp * Gp, GB2 = GB * GB;
    // The absolute differences let the same formulas serve boosts and cuts. GB has to differ from
    // both G0 and Gp, since o is a divisor and r scales the bandwidth term.
    const double r = std::fabs(GB2 - G02);
    const double o = std::fabs(Gp2 - GB2);
    const double t = kPi2 * r * dw * dw;
    const double n = w0 * w0 - kPi2;
    const double n2 = n * n;
    const double G1 = std::sqrt((G02 * n2 * o + Gp2 * t) / (n2 * o + t));
    const double G12 = G1 * G1;
    const double v = std::fabs(Gp2 - G12);
    const double y = std::fabs(GB2 - G12);
    const double x = std::fabs(Gp2 - G02);
    const double tw = std::tan(w0 / 2.0);
    const double W = std::sqrt(v / x) * (tw * tw);
    const double Dv = (std::sqrt(r / y) * W + 1.0) * std::tan(dw / 2.0);
    const double Cc = Dv * Dv * y - 2.0 * W * (std::fabs(GB2 - G0 * G1) - std::sqrt(r * y));
    const double Dd = 2.0 * W * (std::fabs(Gp2 - G0 * G1) - std::sqrt(x * v));
    const double Bb = std::sqrt((Cc * Gp2 + Dd * GB2) / o);
    const double Aa = std::sqrt((Cc + Dd) / o);
    Coefficients k;
    k.b0 = G1 + Bb + G0 * W;
    k.b1 = -2.0 * (G1 - G0 * W);
    k.b2 = G1 - Bb + G0 * W;
    k.a0 = 1.0 + Aa + W;
    k.a1 = -2.0 * (1.0 - W);
    k.a2 = 1.0 - Aa + W;
    return k;
}

} // namespace

CErrorList* CAudioFilterTensaGen::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_type = getAttrInt(CString("type"));
    // generate sends every number outside 0 to 4 to its default case, so this check is what
    // reserves that case for type 5.
    if (m_type < 0 || m_type >= kTypeCount)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioFilterTensaGen_init_InvalidType Invalid filter type '%1' specified.",
                         getAttrString(CString("type")));
    return nullptr;
}

void CAudioFilterTensaGen::generate(CAudioFilterStageList& stages, double sampleRate, const double* values,
                                    int32_t valueCount, const ValueIndex& valueIndex, CKOLMAContext* context,
                                    void* reserved) const {
    double f = 0.0, G = 0.0, N = 0.0;
    // A frequency of exactly half the sample rate passes, giving u = 0.5; above it no stage is
    // appended.
    if (!findValue(values, valueCount, valueIndex, "freq", f) || 2.0 * f > sampleRate) return;
    // The gain must be present even for types 4 and 5, which do not use it.
    if (!findValue(values, valueCount, valueIndex, "gain", G) ||
        !findValue(values, valueCount, valueIndex, "bw", N))
        return;
    const double u = f / sampleRate;
    const double R = N * 0.5;
    // A peaking stage of unit gain would divide by zero: it gets a peak of 0.999 instead.
    if (m_type <= 2 && std::fabs(G - 1.0) < 0.001) G = 0.999;

    Coefficients k;
    switch (m_type) {
    case 0:
        k = peakingA(G, u, R);
        break;
    case 1:
        k = peakingB(G, u, R);
        break;
    case 2:
        // The bandwidth is the distance between the edges u·2^-R and u·2^R; one octave at u = 0.25
        // gives 0.1768. The edge gain sqrt(G) is half the peak gain in decibels.
        k = parametric(1.0, G, std::sqrt(G), u, u * (std::exp2(R) - std::pow(0.5, R)));
        break;
    case 3:
        k = bandPassA(G, u, R);
        break;
    case 4:
        k = bandPassB(u, R);
        break;
    default: {
        const double f0 = std::min(0.5, u);
        // The upper edge stops at half the sample rate: u = 0.4 with one octave would reach 0.566,
        // so the width becomes 0.5 - 0.283 = 0.217.
        k = parametric(0.0, 1.0, 0.7071067811865476, f0,
                       std::min(0.5, std::exp2(R) * f0) - std::pow(0.5, R) * f0);
        break;
    }
    }
    emitBiquad(stages, context, kBiquadGeneral, k.b0, k.b1, k.b2, k.a0, k.a1, k.a2);
}

} // namespace tml
