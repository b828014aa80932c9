#pragma once
// The junction process (class tag "audio:modNode"): input port 0 goes out as it came, channel by
// channel, on each outgoing link. The block start has already summed the producers of a channel,
// which makes a node the place where branches merge; and, having as many outgoing links as it
// likes, it is the point where a signal fans out too. Blocks are handed on by
// reference only: no kernel, no copy, no allocation per block.
#include "Audio/Process/CAudioProcessBase.h"

namespace tml {

class CModNode : public CAudioProcessBase {
public:
    CModNode() = default;

    // On an input format change: re-opens the outputs at the input rate and declares one output
    // channel per channel of input port 0 (same number and group, the process's input latency).
    void update() override;
    // The block loop: each remembered input channel's block goes to every outgoing stream.
    void process() override;

    // Input port 0's current-block cells and channel entries at the last format change.
    CAudioBlock* const* inputChannels = nullptr;
    const CAudioPortChannel* inputEntries = nullptr;
    int32_t inputChannelCount = 0;
};

} // namespace tml
