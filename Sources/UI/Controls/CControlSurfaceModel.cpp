// CControlSurfaceBase: the point model. Layers register and bind their UI parameters; parameter
// changes are read back into the points; the selection and its publication through the layers'
// selection parameters; removing a point and resetting its height; the layer setters.
#include "Audio/CAudioParamInfo.h"
#include "Core/Log.h"
#include "UI/CColorSwatch.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tml {

namespace controlsurfacemodel {

// Rounds half away from zero into an int32; NaN gives 0, values beyond the range its ends.
int32_t roundToInt(double value) {
    // NaN is the one value that differs from itself; it has to go before the cast below, which is
    // undefined for it.
    if (!(value == value)) return 0;
    const double r = roundHalfAway(value);
    // Both ends are checked while the value is still a double, since casting one outside the int32
    // range is undefined.
    if (r >= double(INT32_MAX)) return INT32_MAX;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(r);
}

double unitClamped(double value) {
    // The negated test sends NaN to 0 as well, which a plain value <= 0.0 would let through.
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

} // namespace controlsurfacemodel

using namespace controlsurfacemodel;

// ---- Layers -------------------------------------------------------------------------------------

int32_t CControlSurfaceBase::addLayer(const CString& name) {
    CControlSurfaceLayerInfo* info = layers.addNew();
    info->name = name;
    // The index is the handle the other methods take as their layer argument, so a record must
    // keep its place once added.
    return layers.count() - 1;
}

// The first match wins. addLayer does not look for duplicates, so a second layer of the same name
// can be reached by its index but not from here.
int32_t CControlSurfaceBase::findLayerByName(const CString& name) const {
    for (int32_t i = 0; i < layers.count(); ++i)
        if (layers[i]->name == name) return i;
    return -1;
}

CControlSurfaceLayerInfo* CControlSurfaceBase::layerAt(int32_t layer) const {
    // An index out of range, such as the -1 of a failed name search, gives null; callers turn that
    // into "do nothing".
    return layer >= 0 && layer < layers.count() ? layers[layer] : nullptr;
}

bool CControlSurfaceBase::pointExists(const CControlSurfacePointRef& ref) const {
    const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
    // The limit is pointCount, not points.count(): the record array never shrinks and can hold
    // records past the points in use.
    return info && ref.point >= 0 && ref.point < info->pointCount;
}

double CControlSurfaceBase::firstValue(CUIParam* param, int32_t group) {
    CUIParamValue value;
    return param->getValue(value, 0, group)[0];
}

void CControlSurfaceBase::onLayerParamActivated(int32_t layer, CUIParam*) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return;
    // One activated parameter does not make the layer active by itself, so the flag is worked out
    // anew: a single bound per-point parameter that is still inactive sets it again.
    info->isInactive = 0;
    CUIParam* params[7];
    info->pointParams(params);
    for (CUIParam* param : params) {
        if (param && !param->isActive()) {
            info->isInactive = 1;
            break;
        }
    }
    requestLayout();
}

void CControlSurfaceBase::onLayerParamDeactivated(int32_t layer, CUIParam*) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return;
    // No scan is needed in this direction; the flag is set at once and the next activation
    // recomputes it.
    info->isInactive = 1;
    requestLayout();
}

CErrorList* CControlSurfaceBase::getPointCount(int32_t layer, int32_t& count, int32_t& maximum,
                                               int32_t group) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) {
        // An unknown layer is not an error: it simply has no points and room for none.
        count = 0;
        maximum = 0;
        return nullptr;
    }
    // A count parameter takes precedence in both modes. Without one, simple x-y mode counts the
    // elements of a position parameter, and the other mode reports an error.
    if (info->countParam) {
        count = roundToInt(firstValue(info->countParam, group));
        maximum = roundToInt(info->countParam->getMaxValue(0));
        return nullptr;
    }
    if (!isSimpleXyParamMode)
        return TML_ERROR(
            fullName(), "@tmlstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
    // One parameter decides the count: xy before x before y. With none of them bound, count and
    // maximum are both 0.
    CUIParam* positions = info->xyParam ? info->xyParam : info->xParam ? info->xParam : info->yParam;
    count = positions ? positions->getElementCount(group) : 0;
    maximum = positions ? kSimpleXyMaxPoints : 0;
    return nullptr;
}

CErrorList* CControlSurfaceBase::setLayerPointCount(int32_t layer, int32_t count) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return nullptr;
    // A count below 0 (a count parameter at -0.5 rounds to -1) is no point at all: later steps
    // take pointCount - 1 as the last index.
    const int32_t n = std::clamp(count, int32_t(0), kMaxPoints);
    // This return also ends a recursion: in simple x-y mode onLayerParamChanged, called below,
    // comes back here with the same count.
    if (n == info->pointCount) return nullptr;
    const int32_t old = info->pointCount;
    // The new count must be stored before the loop. onLayerParamChanged checks the run against
    // pointCount and, with the old count, would reread the old points and miss the new ones.
    info->pointCount = n;
    // Growing from 2 to 5 reads elements 2, 3 and 4. Shrinking reads nothing: the surplus records
    // stay and the lower count hides them.
    if (n > old) {
        for (CUIParam* param : {info->xyParam, info->xParam, info->yParam, info->bwParam, info->dynParam})
            if (param) TML_CHECK_OWNER(onLayerParamChanged(layer, param, old, n - old), fullName());
    }
    // Needed even though the calls above rebuild the order too: none of them runs when the count
    // drops or no position parameter is bound.
    rebuildPointOrder(layer);
    requestLayout();
    return nullptr;
}

void CControlSurfaceBase::rebuildPointOrder(int32_t layer) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return;
    info->pointOrder.clear();
    const int32_t n = info->pointCount;
    // The order starts as plain indexes, and an unsorted layer keeps it that way.
    for (int32_t i = 0; i < n; ++i) info->pointOrder.add(i);
    if (!info->isSorted || n <= 0) return;
    const bool vertical = info->isVertical != 0;
    // A point without a record yet sorts as the layer's template; the records are not grown here,
    // so that a rebuild of the templates that follows still places its new points.
    auto key = [&](int32_t i) {
        const CControlSurfacePoint& point = i < info->points.count() ? info->points[i] : info->defaultPoint;
        const double k = vertical ? point.y : point.x;
        // NaN sorts as 0, because a NaN key would break the consistent ordering std::stable_sort
        // requires.
        return k == k ? k : 0.0;
    };
    // Points at x 0.5, 0.2 and 0.9 give the order 1, 0, 2. Points with equal keys stay in index
    // order, so they do not swap places between rebuilds.
    std::stable_sort(info->pointOrder.begin(), info->pointOrder.end(),
                     [&](int32_t a, int32_t b) { return key(a) < key(b); });
}

void CControlSurfaceBase::replaceLayerPoints(int32_t layer, const CArray<CControlSurfacePoint, 1>& points) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return;
    // A copy, because the next line overwrites the positions that the loop then restores.
    const CArray<CControlSurfacePoint, 1> old = info->points;
    info->points = points;
    const int32_t common = std::min(old.count(), points.count());
    for (int32_t i = 0; i < common; ++i) {
        CControlSurfacePoint& point = info->points[i];
        // A fixed axis takes the template's position, a free one keeps the old. Going from 2
        // points to 3, the third has no old position and stays where its template puts it.
        if (!point.isFixedX) point.x = old[i].x;
        if (!point.isFixedY) point.y = old[i].y;
    }
    // Hover references are layer and point indexes and may no longer fit the new set.
    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    graphPointDirty = true;
    requestRedraw();
    // The check is against pointCount, which has not been changed here, and not against the size
    // of the new array.
    if (pointExists(currentBand)) addToSelection(currentBand, false);
    // Comes last so that values held by bound parameters win over the template positions just
    // stored.
    reloadLayer(layer);
}

void CControlSurfaceBase::reloadLayer(int32_t layer) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return;
    // With no parameter bound the loop below does nothing, so the order has to be rebuilt here.
    rebuildPointOrder(layer);
    // The count parameter comes first, so pointCount is up to date when the per-point parameters
    // are read.
    for (CUIParam* param : {info->countParam, info->xyParam, info->xParam, info->yParam, info->bwParam,
                            info->dynParam, info->filterModeParam, info->prevFilterModeParam}) {
        if (!param) continue;
        // A count of 0 asks for the whole parameter. An error is logged and deleted instead of
        // returned, so one failing parameter does not keep the rest from loading.
        if (CErrorList* error = onLayerParamChanged(layer, param, 0, 0))
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
    }
    requestLayout();
}

void CControlSurfaceBase::updateContextKey(int32_t layer) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return;
    CUIParam* param = isSimpleXyParamMode ? info->xyParam : info->xParam;
    // Without a bridge there is no name to build from, and the previous key stays.
    if (!param || !param->bridge()) return;
    CString key("Group=");
    key.append(CString::fromInt(param->currentGroup));
    key.append(",Bridge=");
    key.append(param->bridge()->getAttrString(CString("name")));
    // Group 2 on a bridge named "eq" gives "Group=2,Bridge=eq".
    contextKey = key;
}

CErrorList* CControlSurfaceBase::onLayerParamChanged(int32_t layer, CUIParam* param, int32_t first,
                                                     int32_t count) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info || !param) return nullptr;
    // Nothing of this parameter is kept in the point records, so a change leaves nothing to read
    // back.
    if (param == info->dynParam) return nullptr;
    if (param == info->freeformDrawingParam) {
        info->isFreeformDrawing = firstValue(param, -1) > 0.5;
        requestLayout();
        return nullptr;
    }
    if (param == info->hidePointsParam) {
        info->arePointsHidden = firstValue(param, -1) > 0.5;
        // The flag is set before the selection is cleared; from then on addToSelection refuses
        // points of this layer until they are shown again.
        if (info->arePointsHidden) clearSelection(true);
        requestLayout();
        return nullptr;
    }
    // The key follows the active layer, and only while that layer is editable.
    if (info->isEditable && layer == activeLayer) updateContextKey(layer);
    if (param == info->countParam) {
        // Nothing more to do for a count: setLayerPointCount reads the added points and rebuilds
        // the order itself.
        TML_CHECK_OWNER(setLayerPointCount(layer, roundToInt(firstValue(param, -1))), fullName());
        return nullptr;
    }
    // Here the element count of a position parameter can be the point count, so any change may
    // alter it. It is brought up to date before the run below is checked against pointCount.
    if (isSimpleXyParamMode) {
        int32_t n = 0;
        int32_t maximum = 0;
        TML_CHECK_OWNER(getPointCount(layer, n, maximum, -1), fullName());
        TML_CHECK_OWNER(setLayerPointCount(layer, n), fullName());
    }
    if (param == info->selParam) {
        // The parameter holds the point's number plus one: 3 gives index 2, and 0 gives -1, no
        // point.
        const int32_t k = roundToInt(firstValue(param, -1)) - 1;
        const CControlSurfacePointRef ref{layer, k};
        // A real point is only noted in pendingCurrentBand, while "no point" is applied at once.
        if (layer != -1 && k != -1)
            pendingCurrentBand = ref;
        else
            TML_CHECK_OWNER(setCurrentBand(ref), fullName());
        return nullptr;
    }

    // The elements to read: all of them, or the changed run when it lies within the points.
    int64_t from = first;
    int64_t last = 0;
    // Below 1 means the whole parameter. The larger of the two counts is used, so elements beyond
    // the points in use are read as well; when both are 0, last is -1 and the loops do not run.
    if (count < 1) {
        from = 0;
        last = int64_t(std::max(info->pointCount, param->getElementCount(-1))) - 1;
    } else if (first < 0 || int64_t(info->pointCount) < int64_t(first) + count) {
        // With 4 points, a run of 2 from element 3 does not fit (4 < 5), so elements 0 to 3 are
        // read instead. The sum is taken in 64 bits and cannot overflow.
        from = 0;
        last = int64_t(info->pointCount) - 1;
    } else {
        last = int64_t(first) + count - 1;
    }
    // No layer holds more points; the rest of a larger parameter is not shown.
    if (last > kMaxPoints - 1) last = kMaxPoints - 1;

    if (param == info->filterModeParam) {
        TML_CHECK_OWNER(updateCurrentGraphPoint(false), fullName());
        // One event per element in the range, so a full reload sends it for modes that did not
        // change, too.
        for (int64_t i = from; i <= last; ++i) {
            CAttrMap arguments;
            arguments.setInt("index", int32_t(i));
            TML_CHECK_OWNER(notifyEvent(CString("band-mode-changed"), arguments, false), fullName());
        }
    }

    // An empty range means pointCount is 0. A simple curve then shows the default points of its
    // parameter.
    if (isSimpleXyParamMode && from == 0 && last == -1 && info->xyParam && info->xyParam->bridge()) {
        // Marks the points as shown but not yet held by the parameter; removePoint has them
        // applied before it takes one away.
        pointsFromDefaults = 1;
        const CParamBridge* bridge = info->xyParam->bridge();
        const COwnedArray<CAudioParamValueArray>& rows = bridge->info().defaultRows;
        const CAudioParamValueArray* row = nullptr;
        // The first row with at least one x, y pair is used.
        for (int r = 0; r < rows.count() && !row; ++r)
            if (rows[r] && rows[r]->count() >= 2) row = rows[r];
        if (!row) return nullptr;
        // Values alternate x, y: a row of 6 gives 3 points, and an odd last value is dropped.
        const int32_t n = std::min(row->count() / 2, kMaxPoints);
        // Set directly and not through setLayerPointCount, which would call back into this method,
        // where the empty parameter could put the count back to 0.
        info->pointCount = n;
        for (int32_t i = 0; i < n; ++i) {
            CControlSurfacePoint* point = info->pointAt(i);
            point->x = unitClamped(bridge->toNormalized((*row)[2 * i], 0));
            point->y = unitClamped(bridge->toNormalized((*row)[2 * i + 1], 1));
        }
        rebuildPointOrder(layer);
        requestLayout();
        return nullptr;
    }

    for (int64_t e = from; e <= last; ++e) {
        const int32_t i = int32_t(e);
        // One element read from a parameter is enough: the points are no longer mere defaults.
        pointsFromDefaults = 0;
        CUIParamValue value;
        if (param == info->xyParam) {
            param->getNormValue(value, i, -1);
            // Indexes at or past pointCount also get a record; it stays out of use until the count
            // reaches it.
            CControlSurfacePoint* point = info->pointAt(i);
            point->x = mapAxisValue(false, layer, value[0], false);
            point->y = mapAxisValue(true, layer, value[1], false);
        } else if (param == info->xParam || param == info->yParam) {
            param->getNormValue(value, i, -1);
            const bool isY = param == info->yParam;
            const double position = mapAxisValue(isY, layer, value[0], false);
            CControlSurfacePoint* point = info->pointAt(i);
            (isY ? point->y : point->x) = position;
        } else if (param == info->bwParam) {
            // The bandwidth is stored normalized, without the axis mapping the positions go
            // through.
            info->pointAt(i)->bandwidth = param->getNormValue(value, i, -1)[0];
        }
    }

    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    refreshSliders();
    // In a sorted layer the order depends on the positions just read.
    rebuildPointOrder(layer);
    requestLayout();
    updateScrollOffsets();
    return nullptr;
}

// ---- Layer setters ------------------------------------------------------------------------------

void CControlSurfaceBase::setLayerColorSwatch(int32_t layer, CColorSwatch* swatch) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    // Compares with what the binding resolves to now, so setting the same swatch again neither
    // rebinds nor asks for a layout.
    if (!info || info->colorSwatch.resolve() == swatch) return;
    if (swatch) {
        info->colorSwatch.init(this, swatch->fullName(), CString(), nullptr, CString());
        info->colorSwatch.setReportMissing(true);
    } else {
        // An emptied attribute leaves the layer without a swatch.
        info->colorSwatch.reset();
    }
    requestLayout();
}

void CControlSurfaceBase::setLayerDragSegments(int32_t layer, bool on) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    // The stored byte is compared as a bool; a repeated value causes no new layout.
    if (!info || bool(info->isDragSegments) == on) return;
    info->isDragSegments = on;
    requestLayout();
}

void CControlSurfaceBase::setLayerEditable(int32_t layer, bool on) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info || bool(info->isEditable) == on) return;
    info->isEditable = on;
    requestLayout();
}

void CControlSurfaceBase::setLayerSorted(int32_t layer, bool on) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info || bool(info->isSorted) == on) return;
    info->isSorted = on;
    // Switching sorting off does not reorder at once; plain index order returns with the next
    // rebuildPointOrder.
    if (on) rebuildPointOrder(layer);
}

void CControlSurfaceBase::setLayerVertical(int32_t layer, bool on) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info || bool(info->isVertical) == on) return;
    info->isVertical = on;
    // The direction picks the sort key, y when vertical and x otherwise, so an unsorted order is
    // unaffected.
    if (info->isSorted) rebuildPointOrder(layer);
}

void CControlSurfaceBase::setLayerVisible(int32_t layer, bool visible) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info || bool(info->isVisible) == visible) return;
    info->isVisible = visible;
    requestLayout();
}

void CControlSurfaceBase::setFreeformDrawingDistanceThreshold(int32_t layer, double value) {
    // Stored as given, with no range check and no layout request; an unknown layer is ignored.
    if (CControlSurfaceLayerInfo* info = layerAt(layer)) info->freeformDrawingDistanceThreshold = value;
}

void CControlSurfaceBase::setFreeformDrawingPointCount(int32_t layer, int32_t value) {
    if (CControlSurfaceLayerInfo* info = layerAt(layer)) info->freeformDrawingPointCount = value;
}

// ---- Selection ----------------------------------------------------------------------------------

bool CControlSurfaceBase::isPointSelected(CUIParam* param, int32_t point) {
    // An empty selection counts as everything selected, whichever parameter or point is asked
    // about.
    if (selectedPoints.isEmpty()) return true;
    for (int32_t layer = 0; layer < layers.count(); ++layer) {
        const CControlSurfaceLayerInfo* info = layers[layer];
        // The parameter tells which layer the point number belongs to. Once something is selected,
        // a null parameter matches nothing.
        if (param && (info->xyParam == param || info->yParam == param) &&
            selectedPoints.indexOf(CControlSurfacePointRef{layer, point}) >= 0)
            return true;
    }
    return false;
}

void CControlSurfaceBase::clearSelection(bool publish) {
    selectedPoints.clear();
    flaggedSelection.clear();
    // Only the two lists are emptied above; selectedPoint keeps its value, and that is what gets
    // published.
    if (publish) publishSelectedPoint(selectedPoint);
    graphPointDirty = true;
    requestRedraw();
}

void CControlSurfaceBase::publishSelectedPoint(const CControlSurfacePointRef& ref) {
    const CControlSurfaceLayerInfo* oldInfo = layerAt(currentBand.layer);
    const CControlSurfaceLayerInfo* newInfo = layerAt(ref.layer);
    CUIParam* oldParam = oldInfo ? oldInfo->selParam : nullptr;
    CUIParam* newParam = newInfo ? newInfo->selParam : nullptr;
    // The old layer's parameter is reset only when the new one is not on the same bridge. On a
    // shared bridge the number written below replaces the old one, with no "none" in between.
    if (oldParam && oldParam->bridge() && (newParam ? newParam->bridge() : nullptr) != oldParam->bridge()) {
        CUIParamValue none;
        oldParam->setValue(0, none, -1);
    }
    if (newParam) {
        CUIParamValue number;
        // Point 2 is written as 3, and a reference with point -1 as 0, which onLayerParamChanged
        // turns back into -1.
        number[0] = double(ref.point) + 1.0;
        newParam->setValue(0, number, -1);
    }
}

void CControlSurfaceBase::addToSelection(const CControlSurfacePointRef& ref, bool flagged) {
    const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
    // pointExists comes first because it is false for an unknown layer, which keeps the null info
    // from being read.
    if (!pointExists(ref) || info->isInactive || info->arePointsHidden) return;
    if (selectedPoints.indexOf(ref) < 0) selectedPoints.add(ref);
    // Adding a selected point again does not duplicate it but can change its flag: with flagged
    // false it leaves flaggedSelection and stays selected.
    const int flaggedAt = flaggedSelection.indexOf(ref);
    if (flagged) {
        if (flaggedAt < 0) flaggedSelection.add(ref);
    } else if (flaggedAt >= 0) {
        flaggedSelection.removeAt(flaggedAt);
    }
}

// ---- Editing ------------------------------------------------------------------------------------

CErrorList* CControlSurfaceBase::removePoint(const CControlSurfacePointRef& ref, bool quiet, int32_t group) {
    CControlSurfaceLayerInfo* info = layerAt(ref.layer);
    if (!info) return nullptr;
    // Hover and selection go first because removal changes which point an index means. They are
    // cleared even when a later check returns without removing anything.
    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    graphPointDirty = true;
    requestRedraw();
    selectedPoints.clear();
    flaggedSelection.clear();
    publishSelectedPoint(selectedPoint);
    graphPointDirty = true;
    requestRedraw();

    // Default points shown for an empty parameter become real before one of them goes.
    if (isSimpleXyParamMode && pointsFromDefaults) TML_CHECK_OWNER(applyPointChanges(), fullName());

    // Simple curves close the gap by moving later points down. The sweep's temporary layer and the
    // other mode fill it with the last point instead.
    const bool shifting = isSimpleXyParamMode && ref.layer != sweep.tempPointLayer;
    int32_t n = 0;
    if (shifting) {
        // The ends of a simple x-y curve stay; their height goes back to the default.
        if (ref.point == 0 || ref.point == info->pointCount - 1) {
            TML_CHECK_OWNER(resetPointY(ref), fullName());
            return nullptr;
        }
        int32_t maximum = 0;
        // The count is read for the given group, which need not match pointCount.
        TML_CHECK_OWNER(getPointCount(ref.layer, n, maximum, group), fullName());
    } else {
        // Without a count parameter there is no count to lower, so nothing is removed.
        if (!info->countParam) return nullptr;
        n = roundToInt(firstValue(info->countParam, group));
    }
    // Only a point the parameters hold can go.
    if (ref.point < 0 || ref.point >= n) return nullptr;

    // A quiet removal takes only a point whose mode equals the sweep's temporary one; -1 turns
    // this check off.
    if (info->filterModeParam && quiet && sweep.tempPointFilterMode != -1) {
        CUIParamValue mode;
        if (roundToInt(info->filterModeParam->getValue(mode, ref.point, group)[0]) !=
            sweep.tempPointFilterMode)
            return nullptr;
    }
    removeFromParams(*info, ref.layer, ref.point, n, quiet, group);
    // removeFromParams has added each parameter it touches, so the whole removal is committed as
    // one change. A quiet removal adds and commits nothing.
    if (!quiet) changeCombiner.commit(CString("Control point remove"));
    // Other points may have changed index, so the records are read again in full.
    reloadLayer(ref.layer);
    return nullptr;
}

void CControlSurfaceBase::removeFromParams(CControlSurfaceLayerInfo& info, int32_t layer, int32_t point,
                                           int32_t count, bool quiet, int32_t group) {
    const bool shifting = isSimpleXyParamMode && layer != sweep.tempPointLayer;
    // The count parameter stands last, so the count drops only after the other parameters have
    // their elements in place.
    for (CUIParam* param : {info.xyParam, info.xParam, info.yParam, info.bwParam, info.dynParam,
                            info.filterModeParam, info.prevFilterModeParam, info.countParam}) {
        if (!param) continue;
        // Added before the first write to the parameter.
        if (!quiet) changeCombiner.addUIParam(param);
        if (param == info.countParam) {
            // The count parameter holds the count: one less, never below 0.
            CUIParamValue value;
            param->getValue(value, 0, group);
            value[0] = std::max(value[0] - 1.0, 0.0);
            param->setValue(0, value, group);
        } else if (!shifting) {
            // The last point takes the removed point's place; the lower count drops the last.
            CUIParamValue last;
            // Of 4 points, removing 1 copies element 3 over element 1 and the count becomes 3.
            // Removing the last copies it onto itself.
            param->getNormValue(last, count - 1, group);
            param->setNormValue(point, last, group);
        } else {
            // The points after it move down by one; the group keeps exactly the others.
            CArray<CUIParamValue, 4> rest;
            // Of 4 points, removing 1 collects elements 0, 2 and 3 and writes them back from 0.
            for (int32_t e = 0; e < count; ++e) {
                if (e == point) continue;
                CUIParamValue value;
                rest.add(param->getNormValue(value, e, group));
            }
            param->setNormValues(0, rest.count(), rest.data(), true, group);
        }
    }
}

CErrorList* CControlSurfaceBase::resetPointY(const CControlSurfacePointRef& ref) {
    CControlSurfaceLayerInfo* info = layerAt(ref.layer);
    // Outside simple mode, without an xy parameter or for a point not in use, this quietly does
    // nothing. info is read only after pointExists has shown that the layer is there.
    if (!isSimpleXyParamMode || !ref.isValid() || !pointExists(ref) || !info->xyParam) return nullptr;
    const double standard = info->xyParam->getDefaultNormValue(ref.point, 1);
    // The default takes the same axis mapping as heights read in onLayerParamChanged and is then
    // held to 0..1; x is left alone.
    info->pointAt(ref.point)->y = unitClamped(mapAxisValue(true, ref.layer, standard, false));
    // The record has its new height before the point is marked and the changes are applied.
    markPointForRewrite(ref);
    TML_CHECK_OWNER(applyPointChanges(), fullName());
    // Reached only when applying succeeded; on an error the selection and hover state stay as they
    // were.
    selectedPoints.clear();
    flaggedSelection.clear();
    publishSelectedPoint(selectedPoint);
    graphPointDirty = true;
    requestRedraw();
    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    graphPointDirty = true;
    requestRedraw();
    requestLayout();
    return nullptr;
}

} // namespace tml
