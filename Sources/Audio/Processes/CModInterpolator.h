#pragma once
// The interpolator (class tag "audio:modInterpolator"): doubles the sample rate of every channel
// of input port 0 by zero stuffing, each input sample becoming twice itself followed by a zero. It
// filters nothing; in an oversampling chain a low-pass stage follows it at the doubled rate, and
// the factor 2 restores the pass-band level that the inserted zeros halve. Input latency L becomes
// 2L output samples, the same time; output sample 2k carries input sample k.
#include "Audio/Processes/CModDecimator.h"

#include <cstdint>

namespace tml {

class CModInterpolator : public CAudioProcessBase {
public:
    static constexpr int kMaxChannels = CModDecimator::kMaxChannels;

    // After an input format change only: the output format at twice the rate.
    void update() override;
    void process() override;

    CAudioProcessPort* inputChannels = nullptr;
    int32_t channelCount = 0;
    CModOutputChannel outputs[kMaxChannels];
};

} // namespace tml
