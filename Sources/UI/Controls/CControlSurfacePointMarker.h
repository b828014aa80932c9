#pragma once
// One shown point of a control surface, as painting lays it out: the marker's centre in view
// pixels, the centre's x in window pixels rounded to an integer, the point, its hit area in view
// pixels, the colour name of its swatch entry (the colour prefix its image is drawn under), the
// image (relative to the surface's image-set range, its half-pixel variant chosen) with the window
// pixel it is drawn at, whether it is an anchor (drawn with a vertical line through it) and whether
// its position lies within the plot (else it is drawn faded at the nearest edge).
#include "Core/CString.h"
#include "UI/CRect.h"
#include "UI/Controls/CControlSurfacePointRef.h"

#include <cstdint>

namespace tml {

struct CControlSurfacePointMarker {
    double x = 0.0;
    double y = 0.0;
    int32_t screenX = 0;
    CControlSurfacePointRef ref;
    CRect hitRect;
    CString label;
    int32_t image = 0;
    int32_t imageX = 0;
    int32_t imageY = 0;
    uint8_t isLineMarker = 0;
    uint8_t isInRange = 1;
};

} // namespace tml
