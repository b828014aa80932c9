#pragma once
// One complete pair of the mid/side coder: the pair number less one and, for each of its two
// channels, the position in input port 0's channel list, the current-block cell, the channel
// number, the group and the block being produced.
#include "Audio/Process/CAudioBlock.h"

#include <cstdint>

namespace tml {

struct CMSPair {
    struct Member {
        int32_t position = -1;
        CAudioBlock* const* source = nullptr;
        int32_t channel = 0;
        int32_t group = 0;
        KOLMAHandle output = kKOLMANoHandle;
    };

    int32_t index = 0;
    Member first;
    Member second;
};

} // namespace tml
