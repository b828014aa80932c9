#pragma once
// The interpolator (class tag "audio:modInterpolator"): doubles the sample rate of every channel
// of input port 0 by zero stuffing, each input sample becoming twice itself followed by a zero. It
// filters nothing: an oversampling chain follows it with a low-pass stage at the doubled rate. The
// zeros would halve the level in the pass band, which the factor 2 makes up for. Input latency L
// becomes 2L output samples, the same time; output sample 2k carries input sample k.
//
// Of two channels, where the kernels' form joins them (kolmaHalfbandJoinsDecimation) and the only
// target is a half-band filter process (CModFilterIIR) or a process switch whose one stage is one,
// the block's calls are made and left to that filter, which runs them with its own
// (kolmaHalfbandRunInterpolated). Nothing else reads the calls' output meanwhile; whatever comes
// first of the filter's block, this process's next block, a reset, an update, a disconnection or
// the deletion of either process runs the left calls by themselves.
#include "Audio/Processes/CModDecimator.h"

#include <cstdint>

namespace tml {

class CModInterpolator : public CAudioProcessBase {
public:
    static constexpr int kMaxChannels = CModDecimator::kMaxChannels;

    // Runs the calls left to the filter.
    ~CModInterpolator() override;
    void reset() override;
    void disconnect() override;
    // After an input format change only: the output format at twice the rate.
    void update() override;
    void process() override;

    CAudioProcessPort* inputChannels = nullptr;
    int32_t channelCount = 0;
    CModOutputChannel outputs[kMaxChannels];

    // Runs and completes the calls of this process's block left to the filter, if any.
    void runLeftCalls();

    // The calls left to the filter and their outputs.
    CKOLMATask* leftCalls[2] = {};
    KOLMAHandle leftOutputs[2] = {kKOLMANoHandle, kKOLMANoHandle};
    CKOLMAContext* leftContext = nullptr;
    CModFilterIIR* leftTo = nullptr;

private:
    // The half-band filter process that is this one's only target (directly or as the one stage of
    // a process switch), or null.
    CModFilterIIR* nextFilter() const;
};

} // namespace tml
