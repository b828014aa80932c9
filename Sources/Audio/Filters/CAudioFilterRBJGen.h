#pragma once
// One biquad from the cookbook formulas for audio equalizer biquads (class tag "audio:fltgen-rbj"):
// analog prototypes mapped by the bilinear transform, in eleven types.
//
// Attributes, read by init: "type" (0 to 10: low-pass, high-pass, band-pass with 0 dB peak,
// band-pass with peak gain Q, notch, all-pass, peaking, low shelf, high shelf, all-pass by pole
// radius "bw", and a band-pass with unit gain at 0 Hz and -1 at half the sample rate); "is-q"
// ("bw" is a Q instead of a bandwidth in octaves); "is-type2" (the bandwidth form without the
// correction for the frequency warping of the bilinear transform); "is-inverted" (low-pass and
// high-pass with the numerator negated).
//
// generate needs "freq", "gain" and "bw". A frequency above 0.49 of the sample rate is designed at
// 0.49: closer to half the rate the bandwidth form divides by sin ω0, which vanishes there, and
// the coefficients would overflow to NaN or put both poles on the unit circle.
#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace tml {

class CAudioFilterRBJGen : public CAudioFilterGen {
public:
    static constexpr int32_t kTypeCount = 11;
    // The highest design frequency, as a fraction of the sample rate.
    static constexpr double kMaxFrequencyRatio = 0.49;

    CAudioFilterRBJGen() = default;

    // Runs the object's init, then reads the attributes. A "type" outside 0 to 10 fails with
    // "Invalid filter type '%1' specified.".
    [[nodiscard]] CErrorList* init() override;

    // Appends at most one biquad stage.
    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override;

    int32_t type() const { return m_type; }
    bool isQ() const { return m_isQ; }
    bool isType2() const { return m_isType2; }
    bool isInverted() const { return m_isInverted; }

private:
    int32_t m_type = 0;
    bool m_isQ = false;
    bool m_isType2 = false;
    bool m_isInverted = false;
};

} // namespace tml
