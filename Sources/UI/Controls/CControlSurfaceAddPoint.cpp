// CControlSurfaceBase: adding a point. Outside simple x-y mode the new point is element n of every
// bound parameter, n being the count, and the count grows by one; in simple x-y mode the point is
// inserted into the xy parameter in x order. A double click or the popup records one undo entry
// "Control point add"; a sweep adds to several groups and records its own.
#include "Core/UnitInterval.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <climits>

namespace tml {

namespace controlsurfaceaddpoint {

// The smallest distance in plot units of a new simple x-y point from the first and last point.
constexpr double kEndMargin = 0.001;

int32_t addRoundedInt(double value) {
    if (!(value == value)) return 0;
    const double r = roundHalfAway(value);
    if (r >= double(INT32_MAX)) return INT32_MAX;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(r);
}

} // namespace controlsurfaceaddpoint

using namespace controlsurfaceaddpoint;

CErrorList* CControlSurfaceBase::addPoint(int32_t layer, double x, double y, bool isSweep, int32_t group) {
    lastAddedPoint = CControlSurfacePointRef();
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return nullptr;
    if (!info->countParam && !isSimpleXyParamMode) return nullptr;

    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    graphPointDirty = true;
    requestRedraw();
    selectedPoints.clear();
    flaggedSelection.clear();
    publishSelectedPoint(selectedPoint);
    graphPointDirty = true;
    requestRedraw();

    if (isSimpleXyParamMode && pointsFromDefaults) {
        layersToRewrite.findOrInsert(layer)->value() = 1;
        if (auto* node = pointsToRewrite.find(layer)) pointsToRewrite.erase(node);
        TML_CHECK_OWNER(applyPointChanges(), fullName());
    }

    const double nx = (x - plotX) / plotWidth;
    const double ny = 1.0 - (y - plotY) / plotHeight;
    int32_t n = 0;
    if (isSimpleXyParamMode && !isSweep) {
        // A new point lies strictly between the first and the last; without two points there is
        // no such place.
        if (info->pointCount < 2) return nullptr;
        const double firstX = info->pointAt(0)->x;
        const double lastX = info->pointAt(info->pointCount - 1)->x;
        if (!(nx >= firstX + kEndMargin) || !(nx <= lastX - kEndMargin)) return nullptr;
        int32_t maximum = 0;
        TML_CHECK_OWNER(getPointCount(layer, n, maximum, group), fullName());
        CUIParamValue v;
        v[0] = clampUnit(mapAxisValue(false, layer, nx, true));
        v[1] = clampUnit(mapAxisValue(true, layer, ny, true));
        if (info->xyParam) changeCombiner.addUIParam(info->xyParam);
        TML_CHECK_OWNER(sortLayerPoints(layer, true, group, &v), fullName());
    } else {
        if (!info->countParam) return nullptr;
        CUIParamValue count;
        n = addRoundedInt(info->countParam->getValue(count, 0, group)[0]);
        if (n < 0 || n >= kMaxPoints) return nullptr;
        for (CUIParam* param : {info->xParam, info->yParam, info->bwParam, info->dynParam,
                                info->filterModeParam, info->prevFilterModeParam, info->countParam}) {
            if (!param) continue;
            if (!isSweep) changeCombiner.addUIParam(param);
            CUIParamValue value;
            if (param == info->countParam) {
                param->getValue(value, 0, group);
                value[0] += 1.0;
                param->setValue(0, value, group);
            } else if (param == info->xParam || param == info->yParam) {
                const bool isY = param == info->yParam;
                value[0] = clampUnit(mapAxisValue(isY, layer, isY ? ny : nx, true));
                param->setNormValue(n, value, group);
            } else if (param == info->filterModeParam && info->xParam) {
                int32_t mode = sweep.tempPointFilterMode;
                if (!isSweep || mode == -1) {
                    const double position = mapAxisValue(false, layer, nx, true);
                    CUIParam* shown = isSimpleXyParamMode && info->xyParam ? info->xyParam : info->xParam;
                    const int32_t v = addRoundedInt(shown->getDisplayValue(position, 0));
                    mode = 0;
                    for (int32_t r = 0; r < addBandAutoTypes.count(); ++r) {
                        const CAddBandAutoType* row = addBandAutoTypes[r];
                        if (row->rangeFrom <= v && v <= row->rangeTo) {
                            mode = row->filterType;
                            break;
                        }
                    }
                }
                value[0] = double(mode);
                param->setValue(n, value, group);
            } else if (param == info->bwParam && isSweep) {
                value[0] = sweep.tempPointBandwidth;
                param->setValue(n, value, group);
            } else {
                value[0] = param->getDefaultNormValue(n, 0);
                param->setNormValue(n, value, group);
            }
        }
        if (!isSweep) {
            changeCombiner.commit(CString("Control point add"));
            if (info->bwParam) info->bwParam->resetValue(n, false, true, group, 0);
        }
        if (info->dynParam) info->dynParam->resetValue(n, false, true, group, 0);
    }

    reloadLayer(layer);
    if (!isSimpleXyParamMode) publishSelectedPoint(CControlSurfacePointRef{layer, n});
    updatePointLabels();
    lastAddedPoint = CControlSurfacePointRef{layer, n};
    return nullptr;
}

} // namespace tml
