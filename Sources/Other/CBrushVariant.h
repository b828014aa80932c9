#pragma once
#include "Core/CMemoryBlock.h"

#include <cstdint>

namespace tml {

// One stored scale of a brush, in the form that is written: its coverage masks, the side of one
// mask and the distance from a mask's top-left corner to the pen's centre.
class CBrushVariant {
public:
    TML_POOL_OBJECT

    CMemoryBlock data;
    int32_t extent = 0;
    double radius = 0.0;
};

} // namespace tml
