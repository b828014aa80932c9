#pragma once
// The junction process (class tag "audio:modNode"): whatever arrives on input port 0 leaves
// unchanged, channel for channel, on every outgoing link. Several producers of one channel are
// already summed by the block start, so a node is where branches join; and since a process can
// have any number of links, it is also where one signal fans out. Blocks are handed on by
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
