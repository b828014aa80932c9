#pragma once
// One queued block of samples of one channel: a range of doubles in a kernel buffer slot, named by
// a handle that the consumer advances as it takes samples. The records of a queue share address,
// group and latency; appending a block sets only handle and samples.
#include "Audio/KOLMA/KOLMAHandle.h"

#include <cstdint>

namespace tml {

struct CAudioBlock {
    // (output port << 4) | channel of the producer.
    int32_t address = 0;
    // The channel's parameter group: per-channel modules read their parameter rows at it.
    int32_t group = 0;
    // Samples by which the channel lags the plug-in input.
    int32_t latency = 0;
    // The block's samples; -1 for none.
    KOLMAHandle handle = kKOLMANoHandle;
    // Samples left in the block.
    int32_t samples = 0;
    // The following record of the queue's ring.
    CAudioBlock* next = nullptr;
};

// One channel a process produces.
struct CAudioOutputChannel {
    int32_t address = 0;
    int32_t group = 0;
    int32_t latency = 0;
};

} // namespace tml
