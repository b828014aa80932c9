#pragma once
// The state a control surface remembers of one slider in slider mode (one per point marker): the
// point's plot position when the slider was last refreshed, the point, and whether it was hovered
// and selected then. CControlSurfaceSliderRect is one slider's rectangle in view pixels with its
// point.
#include "UI/CRect.h"
#include "UI/Controls/CControlSurfacePointRef.h"

#include <cstdint>

namespace tml {

struct CControlSurfaceSlider {
    double x = 0.0;
    double y = 0.0;
    CControlSurfacePointRef ref;
    uint8_t isHovered = 0;
    uint8_t isSelected = 0;
};

struct CControlSurfaceSliderRect {
    CRect rect;
    CControlSurfacePointRef ref;
};

} // namespace tml
