#pragma once
// A linear-phase FIR low-pass designed on every call (class tag "audio:fltgen-firlp"): a windowed
// sinc with a Blackman window, optionally sharpened by convolving it with itself 2^P-fold. It
// appends one stage whose b holds the taps (no kernel set: the FIR modules run the taps through
// their own block convolution) and adds the filter's delay to the list's latency.
//
// Values: "length" (seconds) and "freq" (the cut-off fc in Hz), both required, and "power" (P,
// rounded to the nearest integer, halves away from zero; below 1 or absent, no sharpening). The
// half-length is v = floor(fs·fs·length / fc / 8) taps: 2v + 1 taps with the delay v, or
// (2v + 1)·2^P taps with the delay v·2^P after sharpening. A sample rate, length or frequency that
// is not positive, or a filter too long to hold, gives no stage.
#include "Audio/Filters/CAudioFilterGen.h"

namespace tml {

class CAudioFilterFIRLPGen : public CAudioFilterGen {
public:
    // The longest filter designed, in taps after sharpening.
    static constexpr int32_t kMaxTaps = 1 << 20;

    CAudioFilterFIRLPGen() = default;

    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override;
};

} // namespace tml
