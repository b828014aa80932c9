#pragma once
// The control surface's record of one of its layers: what the layer object passed on from its
// attributes (the template of its points, editing options, axis ranges, colour swatch), the UI
// parameters its points are bound to, and the points themselves with their display order. Made
// when the layer object registers with its surface and owned by the surface until it is destroyed;
// the references are bound with the surface as owner.
//
// The UI parameters (not owned: children of the layer object) are filed by their "name":
// "ui-param-count" (element 0: the number of points; its maximum: the largest allowed),
// "ui-param-xy" (per point: x and y), "ui-param-x", "ui-param-y", "ui-param-bw" (the bandwidth),
// "ui-param-dyn", "ui-param-filter-mode", "ui-param-prev-filter-mode" (per point), "ui-param-sel"
// (element 0: the selected point's number + 1, 0 for none), "ui-param-reset",
// "ui-param-freeform-drawing" and "ui-param-hide-points" (element 0 above 0.5 switches the mode on).
// Element i of a per-point parameter belongs to point i.
//
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Controls/CControlSurfacePoint.h"

#include <cstdint>

namespace tml {

class CColorSwatch;
class CMinMax;
class CUIParam;

class CControlSurfaceLayerInfo {
public:
    TML_POOL_OBJECT

    CControlSurfaceLayerInfo() = default;
    CControlSurfaceLayerInfo(const CControlSurfaceLayerInfo&) = delete;
    CControlSurfaceLayerInfo& operator=(const CControlSurfaceLayerInfo&) = delete;

    // Point i (0 or more), the array growing with copies of defaultPoint up to it; null for a
    // negative index. The array never shrinks.
    CControlSurfacePoint* pointAt(int32_t i);

    // The per-point parameters whose inactivity makes the layer inactive, in the order they are
    // checked: xy, x, y, bw, dyn, filter mode, previous filter mode (null entries where unbound).
    void pointParams(CUIParam* out[7]) const;

    CTarget<CColorSwatch*> colorSwatch;
    CControlSurfacePoint defaultPoint;
    CString filterModeValueListName;
    double freeformDrawingDistanceThreshold = 0.05;
    int32_t freeformDrawingPointCount = 60;
    uint8_t isInactive = 0;
    uint8_t isDragSegments = 0;
    uint8_t isEditable = 0;
    uint8_t isFreeformDrawing = 0;
    uint8_t arePointsHidden = 0;
    uint8_t isSorted = 0;
    uint8_t isVertical = 0;
    uint8_t isVisible = 1;
    CString linkedLayer;
    double minDistance = -1.0;
    CTarget<CMinMax*> minMaxX;
    CTarget<CMinMax*> minMaxY;
    CTarget<CMinMax*> minMaxYAlt;
    CString name;
    // The points in use; never negative.
    int32_t pointCount = 0;
    CArray<int32_t, 4> pointOrder;

    CUIParam* countParam = nullptr;
    CUIParam* xyParam = nullptr;
    CUIParam* xParam = nullptr;
    CUIParam* yParam = nullptr;
    CUIParam* bwParam = nullptr;
    CUIParam* dynParam = nullptr;
    CUIParam* filterModeParam = nullptr;
    CUIParam* prevFilterModeParam = nullptr;
    CUIParam* selParam = nullptr;
    CUIParam* resetParam = nullptr;
    CUIParam* freeformDrawingParam = nullptr;
    CUIParam* hidePointsParam = nullptr;

    CArray<CControlSurfacePoint, 1> points;
};

} // namespace tml
