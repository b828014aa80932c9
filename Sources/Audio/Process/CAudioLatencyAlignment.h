#pragma once
// The delay of one input channel whose latency is below its process's input latency: the channel's
// blocks run through a delay line (1024-sample ring blocks, 512-sample cross-fades, never-written
// samples repeating the first input sample) before the block start mixes or publishes them.
#include "Audio/Process/CAudioBlock.h"
#include "Audio/Process/CModUtilDelay.h"

namespace tml {

struct CAudioLatencyAlignment {
    TML_POOL_OBJECT

    static constexpr int32_t kBlockSize = 1024;
    static constexpr int32_t kFadeLength = 512;
    static constexpr double kTapGain = 0.5;

    // A fresh record with delay 0.
    explicit CAudioLatencyAlignment(CKOLMAContext* context)
        : delay(context, kBlockSize, kFadeLength, 0.0, true, false) {
        delay.setDelay(0, kTapGain);
    }

    // Still needed during a rebuild.
    bool used = false;
    // The stream's current-block cell of the channel.
    CAudioBlock** cell = nullptr;
    CModUtilDelay delay;
};

} // namespace tml
