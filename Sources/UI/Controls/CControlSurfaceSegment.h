#pragma once
// One drawn segment of a control surface: the line between two consecutive points of a layer's
// point order, with its two ends (first, second) and the line's end points in window pixels.
#include "Core/CArray.h"
#include "UI/CPoint.h"
#include "UI/Controls/CControlSurfacePointRef.h"

namespace tml {

struct CControlSurfaceSegment {
    CControlSurfacePointRef first;
    CControlSurfacePointRef second;
    CArray<CPoint, 2> line;
};

} // namespace tml
