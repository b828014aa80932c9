#pragma once
// One slider bar of a slider-mode control surface, as painting draws it: the knob image (image 100
// when the layer is vertical, else 200; the bar's start cap, body and end cap are base + 2, + 3
// and + 4), the window pixels of the start cap (where the body starts too), of the end cap and of
// the knob, the view cell that clips the body (0 until first used, then kept), the bar's rectangle
// in view pixels and its point.
#include "UI/CIntPoint.h"
#include "UI/CRect.h"
#include "UI/Controls/CControlSurfacePointRef.h"

#include <cstdint>

namespace tml {

struct CControlSurfaceSliderBar {
    int32_t baseImage = 0;
    CIntPoint endPos;
    int32_t barCell = 0;
    CIntPoint startPos;
    CIntPoint knobPos;
    CRect barRect;
    CControlSurfacePointRef ref;
};

} // namespace tml
