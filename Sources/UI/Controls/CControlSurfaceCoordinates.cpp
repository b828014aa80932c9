// CControlSurfaceBase: plot coordinates and parameter values. A point's plot coordinate on an axis
// is the position of its parameter's display value in the layer's range of that axis: the
// parameter runs linearly (linear range) or geometrically (logarithmic range) between its display
// values at the normalised ends.
#include "UI/CMinMax.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <cmath>

namespace tml {

namespace controlsurfacecoordinates {

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

double clampUnitPosition(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

} // namespace controlsurfacecoordinates

using namespace controlsurfacecoordinates;

double clampExchange(double& value, double lo, double hi) {
    const double previous = value;
    if (lo > value)
        value = lo;
    else if (hi < value)
        value = hi;
    return previous;
}

double CControlSurfaceBase::mapAxisValue(bool isY, int32_t layer, double value, bool toParam) {
    if (isSimpleXyParamMode && isSimpleXyIgnoreMinmax) return value;
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return value;
    CUIParam* param = info->xyParam;
    int32_t component = isY ? 1 : 0;
    if (!param) {
        param = isY ? info->yParam : info->xParam;
        component = 0;
    }
    const CMinMax* range = (isY ? info->minMaxY : info->minMaxX).resolve();
    if (!param || !range) return value;

    const double lo = param->getDisplayValue(0.0, component);
    const double hi = param->getDisplayValue(1.0, component);
    // A logarithmic scale needs positive ends: otherwise the parameter's minimum stands for every
    // value, as a range of zero width does.
    const bool logParam = range->isLog && lo > kTolerance && hi > kTolerance;
    if (toParam) {
        const double v = range->fromNormalized(value);
        if (range->isLog) {
            if (!logParam || !(v > 0.0)) return 0.0;
            return finiteOrZero((std::log(v) - std::log(lo)) / std::log(hi / lo));
        }
        return finiteOrZero((v - lo) / (hi - lo));
    }
    double v = lo;
    if (!range->isLog)
        v = lo + (hi - lo) * value;
    else if (logParam)
        v = std::exp(std::log(hi / lo) * value + std::log(lo));
    return range->toNormalized(finiteOrZero(v));
}

bool CControlSurfaceBase::getPressAnchor(CPoint& out) {
    double x = 0.0;
    double y = 0.0;
    bool found = false;
    if (pressSegmentIndex == -1 || segmentPoints.count() != 2) {
        if (pointExists(pressSegment)) {
            const CControlSurfacePoint* point = layers[pressSegment.layer]->pointAt(pressSegment.point);
            x = point->x;
            y = point->y;
            found = true;
        }
    } else if (pointExists(segmentPoints[0]) && pointExists(segmentPoints[1])) {
        const CControlSurfacePoint* a = layers[segmentPoints[0].layer]->pointAt(segmentPoints[0].point);
        const CControlSurfacePoint* b = layers[segmentPoints[1].layer]->pointAt(segmentPoints[1].point);
        double f = pressSegmentFraction;
        // The segment lists its ends the other way round.
        if (pressSegmentIndex >= 0 && pressSegmentIndex < segments.count()) {
            const CControlSurfaceSegment* segment = segments[pressSegmentIndex];
            if (segment->first != segmentPoints[0] && segment->second != segmentPoints[1]) f = 1.0 - f;
        }
        x = a->x + (b->x - a->x) * f;
        y = a->y + (b->y - a->y) * f;
        found = true;
    }
    out.x = clampUnitPosition(x) * plotWidth + plotX;
    out.y = (1.0 - clampUnitPosition(y)) * plotHeight + plotY;
    return found;
}

bool CControlSurfaceBase::isCursorOutside() {
    if (isMouseOutside || isRightButtonDown) return true;
    CPoint position;
    return !getLocalCursorPos(position, true);
}

} // namespace tml
