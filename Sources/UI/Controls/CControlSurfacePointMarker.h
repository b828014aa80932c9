#pragma once
// One shown point of a control surface, as painting lays it out: the marker's centre in view
// pixels, the centre's x in window pixels rounded to an integer, the point, its hit area in view
// pixels and the text of its label.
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
};

} // namespace tml
