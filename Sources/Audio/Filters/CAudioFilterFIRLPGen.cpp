/*
 * Designs a low-pass FIR filter as a windowed sinc and appends it as one stage. The length and
 * cutoff values set the number of taps; an optional power convolves the result with itself for a
 * steeper response. Sines and cosines come from recurrences instead of a library call per tap.
 */
#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include "Audio/Filters/CRealFFT.h"
#include "Audio/KOLMA/KOLMASmoothing.h"

#include <cmath>

namespace tml {

namespace {

// A sinusoid walked one step at a time by s(k+1) = 2·cos θ·s(k) - s(k-1), seeded from the library
// at k0 and k0 - 1.
class Recurrence {
public:
    // sin (or cos, when cosine) of θ·k, from k = k0 on.
    Recurrence(double theta, double k0, bool cosine)
        : m_current(cosine ? std::cos(theta * k0) : std::sin(theta * k0)),
          m_previous(cosine ? std::cos(theta * (k0 - 1.0)) : std::sin(theta * (k0 - 1.0))),
          m_twoCos(2.0 * std::cos(theta)) {}

    double value() const { return m_current; }
    void advance() {
        const double next = m_twoCos * m_current - m_previous;
        m_previous = m_current;
        m_current = next;
    }

private:
    double m_current;
    double m_previous;
    double m_twoCos;
};

// Convolves the M taps in b with themselves 2^P-fold: the P-fold squaring of their spectrum.
void sharpen(CArray<double>& b, int32_t P) {
    const int32_t M = b.count();
    // The full convolution has (M - 1) * 2^P + 1 taps, which always fits in J, so the circular
    // transform does not wrap around. For M = 5 and P = 2 that is 17 taps in J = 20, with n = 32.
    const int32_t J = M << P;
    int32_t order = 1;
    while ((int32_t(1) << order) < J) ++order;
    const int32_t n = int32_t(1) << order;
    CArray<double> work;
    work.setCount(n);
    for (int32_t j = 0; j < M; ++j) work[j] = b[j];

    CRealFFT fft(order);
    fft.transform(1, work.data());
    for (int32_t p = 0; p < P; ++p) {
        // The first two slots are squared as separate real numbers, the others as complex pairs.
        work[0] = work[0] * work[0];
        work[1] = work[1] * work[1];
        for (int32_t k = 2; k < n; k += 2) {
            const double re = work[k], im = work[k + 1];
            work[k] = re * re - im * im;
            work[k + 1] = 2.0 * re * im;
        }
    }
    fft.transform(-1, work.data());

    b.setCount(J);
    const double scale = fft.inverseScale();
    for (int32_t j = 0; j < J; ++j) b[j] = work[j] * scale;
}

} // namespace

void CAudioFilterFIRLPGen::generate(CAudioFilterStageList& stages, double sampleRate, const double* values,
                                    int32_t valueCount, const ValueIndex& valueIndex, CKOLMAContext* context,
                                    void* reserved) const {
    double L = 0.0, fc = 0.0;
    if (!findValue(values, valueCount, valueIndex, "length", L) ||
        !findValue(values, valueCount, valueIndex, "freq", fc))
        return;
    if (!(sampleRate > 0.0 && L > 0.0 && fc > 0.0)) return;
    const double fs = sampleRate;
    const double wc = kKOLMATwoPi * fc / fs;
    // Half the window's width in samples: a rate of 48000, a length of 0.0005 and a cutoff of 1000
    // give 144, hence 289 taps.
    const double h = fs * fs * L / fc * 0.125;
    // Beyond the longest filter (or not finite) there is nothing to design.
    if (!(h < double(kMaxTaps / 2))) return;
    const int32_t v = int32_t(std::floor(h));

    double power = 0.0;
    int32_t P = 0;
    if (findValue(values, valueCount, valueIndex, "power", power)) {
        const double rounded = roundHalfAway(power);
        if (rounded >= 1.0) {
            // The product is tested in double before the cast and the shifts, so a huge power is
            // refused instead of overflowing.
            if (!(double(2 * v + 1) * std::exp2(rounded) <= double(kMaxTaps))) return;
            P = int32_t(rounded);
        }
    }

    // Every early return lies above, so a refused design adds no stage and no latency.
    CAudioFilterStage* stage = stages.addStage();
    CArray<double>& b = stage->b;
    b.setCount(2 * v + 1);
    const double first = -double(v);
    Recurrence sine(wc, first, false);
    Recurrence window1(kKOLMAPi / h, first, true);
    Recurrence window2(kKOLMATwoPi / h, first, true);
    for (int32_t j = 0; j <= 2 * v; ++j) {
        const int32_t k = j - v;
        if (k == 0) {
            // The limit of sin(wc * k) / (pi * k) at k = 0, where the formula itself would divide
            // zero by zero; the window is 1 there.
            b[j] = wc / kKOLMAPi;
        } else {
            // Blackman window; it falls to 0.42 - 0.5 + 0.08 = 0 at k = h.
            const double w = 0.42 + 0.5 * window1.value() + 0.08 * window2.value();
            b[j] = sine.value() / (kKOLMAPi * double(k)) * w;
        }
        // The recurrences step at the centre tap too, or the taps after it would use values one
        // step behind.
        sine.advance();
        window1.advance();
        window2.advance();
    }

    if (P >= 1) sharpen(b, P);
    // The delay is the centre of the symmetric taps, and each squaring doubles it: v = 144 with P
    // = 2 adds 576.
    stages.latency += v << P;
}

} // namespace tml
