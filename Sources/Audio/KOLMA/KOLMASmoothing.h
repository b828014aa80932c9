#pragma once
// One-pole smoothing coefficients shared by the kernel families and the modules that set them up.
//
// The smoother is y <- y + a * (x - y). kolmaOnePoleCoef gives the a whose -3 dB point lies at an
// angle omega (radians per sample); kolmaMatchedSmoothingCoef finds by bisection the a whose gain
// at a frequency is e^-0.05.
#include <cstdint>

namespace tml {

inline constexpr double kKOLMAPi = 3.141592653589793;
inline constexpr double kKOLMAHalfPi = 1.5707963267948966;
inline constexpr double kKOLMATwoPi = 6.283185307179586;

// (cos w - 1) + sqrt((2 - cos w)^2 - 1), the coefficient with its -3 dB point at w, for any w.
double kolmaOnePoleCoef(double omega);

// kolmaOnePoleCoef with w limited to at most pi (a NaN angle counts as pi): angles past pi would
// give smaller coefficients again, down to 0 at 2 pi, a smoother that never moves.
double kolmaOnePoleCoefLimited(double omega);

// The most halvings the matched-coefficient bisection makes.
inline constexpr int kKOLMAMatchedCoefMaxSteps = 100;

// The coefficient a whose smoother gain at the frequency is e^-0.05, by bisection on (0, 1): with
// w = 2 pi f / fs, it stops at the first midpoint a whose ratio
// sqrt((cos w * a + (1 - cos w))^2 + ((a - 1) * sin w)^2) * e^-0.05 / a lies within
// [0.999, 1.001]. The frequency is limited to (0, fs / 2] first (a NaN frequency, or one at or
// below 0, takes the least frequency kept, fs * 1e-9), and the bisection stops after
// kKOLMAMatchedCoefMaxSteps midpoints at the latest, so it ends for every input. A sample rate that
// is not a positive number gives 1 (no smoothing). steps, when given, receives the number of
// midpoints taken.
double kolmaMatchedSmoothingCoef(double frequency, double sampleRate, int* steps = nullptr);

} // namespace tml
