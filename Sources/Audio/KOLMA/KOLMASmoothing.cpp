/*
 * Derives smoothing coefficients in double precision, in closed form or by bisection, without
 * keeping state between calls.
 */
#include "Audio/KOLMA/KOLMASmoothing.h"

#include <cmath>

namespace tml {

double kolmaOnePoleCoef(double omega) {
    const double c = std::cos(omega);
    const double d = 2.0 - c;
    // Since d lies in [1, 3], the root never sees a negative number except through rounding.
    return (c - 1.0) + std::sqrt(d * d - 1.0);
}

double kolmaOnePoleCoefLimited(double omega) {
    return kolmaOnePoleCoef(omega <= kKOLMAPi ? omega : kKOLMAPi);
}

double kolmaMatchedSmoothingCoef(double frequency, double sampleRate, int* steps) {
    if (steps) *steps = 0;
    // The negated comparison also catches a NaN rate.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) return 1.0;
    const double nyquist = sampleRate * 0.5;
    const double least = sampleRate * 1e-9;
    double f = frequency;
    if (std::isnan(f) || f < least) f = least;
    if (f > nyquist) f = nyquist;

    const double omega = kKOLMATwoPi * f / sampleRate;
    const double s = std::sin(omega);
    const double co = std::cos(omega);
    double low = 0.0;
    double high = 1.0;
    double a = 0.5;
    for (int step = 1; step <= kKOLMAMatchedCoefMaxSteps; ++step) {
        a = (low + high) * 0.5;
        if (steps) *steps = step;
        const double p = co * a + (1.0 - co);
        const double q = (a - 1.0) * s;
        // A ratio below 1 means the gain is too high, so a must shrink. At Nyquist, a = 0.5 gives
        // 1.5 * 0.9512 / 0.5, about 2.85, so low becomes 0.5 and 0.75 is tried next.
        const double r = std::sqrt(p * p + q * q) * 0.951229424500714 / a;
        if (r < 1.0) {
            if (r >= 0.999) break;
            high = a;
        } else {
            if (r <= 1.001) break;
            low = a;
        }
    }
    return a;
}

} // namespace tml
