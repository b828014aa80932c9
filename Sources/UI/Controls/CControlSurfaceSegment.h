#pragma once
// One drawn segment of a control surface: the line between two consecutive points of a layer's
// point order, with its two ends (first, second), the line's end points in window pixels and the
// surface's colour slot it is stroked in (the segment colour, or the underlay colour for a layer
// that is not editable).
#include "Core/CArray.h"
#include "UI/CPoint.h"
#include "UI/Controls/CControlSurfacePointRef.h"

#include <cstdint>

namespace tml {

struct CControlSurfaceSegment {
    CControlSurfacePointRef first;
    CControlSurfacePointRef second;
    CArray<CPoint, 2> line;
    int32_t colorSlot = 2;
};

} // namespace tml
