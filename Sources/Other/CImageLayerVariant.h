#pragma once
#include "Core/CMemoryBlock.h"

#include <cstdint>

namespace tml {

// One stored scale of an image layer, in the form that is written: its encoded pixels (the layer's
// run-length format) and its geometry at that scale. Colour slot and bytes per pixel are the
// layer's own and shared by every variant.
class CImageLayerVariant {
public:
    TML_POOL_OBJECT

    CMemoryBlock data;
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
    double advance = 0.0;
    int32_t dataX = 0;
    int32_t dataY = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
};

} // namespace tml
