#pragma once
// A single biquad (class tag "audio:fltgen-tensa") whose response close to Nyquist stays near its
// analog prototype's rather than drifting to its 0 Hz gain. Attribute "type", read by
// init: 0 to 2 peaking (gain 1 at 0 Hz, "gain" at "freq") in designs A, B and the parametric
// section with prescribed gain at half the sample rate; 3 to 5 band-pass in the same three designs
// (gain 0 at 0 Hz; "gain" at "freq" for 3, 1 for 4 and 5). "bw" is the bandwidth in octaves. Every
// stage runs on the general biquad kernels.
#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace tml {

class CAudioFilterTensaGen : public CAudioFilterGen {
public:
    static constexpr int32_t kTypeCount = 6;

    CAudioFilterTensaGen() = default;

    // Runs the object's init, then reads "type"; outside 0 to 5 it fails with "Invalid filter type
    // '%1' specified.".
    [[nodiscard]] CErrorList* init() override;

    // Appends at most one biquad stage; needs "freq", "gain" and "bw".
    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override;

    int32_t type() const { return m_type; }

private:
    int32_t m_type = 0;
};

} // namespace tml
