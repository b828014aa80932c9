// CControlSurfaceBase: picking a point or segment after a click, the filter-type popup of a point
// and switching a point's filter off and on.
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <climits>
#include <cmath>

namespace tml {

namespace controlsurfacepicking {

// Half away from zero into an int32; NaN gives 0.
int32_t pickRound(double value) {
    // Only NaN differs from itself. NaN and values beyond the int32 range have to be caught before
    // the cast, where their conversion is undefined. In range, 2.5 gives 3 and -2.5 gives -3.
    if (!(value == value)) return 0;
    const double r = roundHalfAway(value);
    if (r >= double(INT32_MAX)) return INT32_MAX;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(r);
}

} // namespace controlsurfacepicking

using namespace controlsurfacepicking;

// A point wins over a segment, which is looked for only when no marker was found. With toggle, a
// point that is already selected is taken out of the selection; otherwise it is published and
// added.
CErrorList* CControlSurfaceBase::pickAt(double x, double y, bool toggle, bool editableOnly) {
    graphPointDirty = true;
    requestRedraw();
    if (pointMarkers.isEmpty()) return nullptr;
    const int32_t marker = nearestMarker(x, y, editableOnly, false);
    if (marker >= 0) {
        const CControlSurfacePointRef ref = pointMarkers[marker]->ref;
        if (toggle && selectedPoints.indexOf(ref) >= 0) {
            if (ref == currentBand) publishSelectedPoint(selectedPoint);
            // The index is looked up again because publishing the selected point may have changed
            // the selection since the test above.
            const int at = selectedPoints.indexOf(ref);
            if (at >= 0) selectedPoints.removeAt(at);
            // Both lists have to lose the point, or a deselected point would stay flagged.
            const int flaggedAt = flaggedSelection.indexOf(ref);
            if (flaggedAt >= 0) flaggedSelection.removeAt(flaggedAt);
        } else {
            publishSelectedPoint(ref);
            addToSelection(ref, true);
        }
        refreshSliders();
        return nullptr;
    }
    pickedSegment = nearestSegment(x, y, editableOnly);
    if (pickedSegment >= 0) {
        const CControlSurfaceSegment* segment = segments[pickedSegment];
        // The horizontal offset is held at its present value, so the drag that follows moves the
        // segment in height only.
        dragInfo.isLockX = true;
        dragInfo.lockPos.x = dragInfo.position.x;
        addToSelection(segment->first, false);
        addToSelection(segment->second, false);
        segmentPoints.clear();
        segmentPoints.add(segment->first);
        segmentPoints.add(segment->second);
    }
    refreshSliders();
    return nullptr;
}

// Makes the point under the pointer the selection and then opens the list of filter types beside
// it. Slider mode, simple x-y mode, a miss and a layer without a value list end quietly before the
// selection is touched.
CErrorList* CControlSurfaceBase::openPointPopup(double x, double y) {
    if (isSliderMode || isSimpleXyParamMode) return nullptr;
    const int32_t marker = nearestMarker(x, y, true, false);
    if (marker < 0) return nullptr;
    const CControlSurfacePointRef ref = pointMarkers[marker]->ref;
    const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
    if (!info || info->filterModeValueListName.isEmpty()) return nullptr;

    // The old selection goes first, so that the list applies to this point. pickAt searches with
    // the same position and the same restriction to editable points as the search above.
    clearSelection(true);
    TML_CHECK_OWNER(pickAt(x, y, false, true), fullName());
    // Set after pickAt, which marks the graph point dirty; the next isPaintable uses the flag up
    // and skips that refresh.
    skipGraphPointRefresh = true;
    // A point picked from the popup while nothing is selected goes where the popup was opened.
    popupLayer = ref.layer;
    popupPosition = CPoint{x, y};

    const CRect area = viewArea ? viewArea->totalRect() : CRect();
    // Popup shifts are given without the interface scale: x = 300 in a view at 100 with scale 2
    // gives 200. A scale of 0 or less counts as 1, which keeps the division valid.
    const double scale = uiScale > 0.0 ? uiScale : 1.0;
    CAttrMap arguments;
    arguments.setString("popup-tag", getAttrString(CString("popup-list-tag")));
    arguments.setInt("is-manual-coords", 1);
    arguments.setInt("is-popup-toggle-always-create", 1);
    arguments.setReal("shift-x", (x + area.x) / scale);
    arguments.setReal("shift-y", (y + area.y) / scale);
    arguments.setString("popup-inner-border", CString("LR6"));
    arguments.setString("popup-text-source", info->filterModeValueListName);
    if (selectedPoints.count() == 1) {
        const CControlSurfacePointRef only = selectedPoints[0];
        const CControlSurfaceLayerInfo* onlyInfo = layerAt(only.layer);
        if (onlyInfo && onlyInfo->filterModeParam) {
            // A missing object or one of another type gives null; the popup then opens without a
            // preselected item.
            auto* list = dynamic_cast<CValueList*>(findObject(onlyInfo->filterModeValueListName));
            if (list) {
                CUIParamValue type;
                onlyInfo->filterModeParam->getValue(type, only.point, -1);
                // The fixed entries come before the types in the list: type 3 with two fixed
                // entries is item 5.
                arguments.setInt("selected-item", pickRound(type[0]) + list->fixedCount);
            }
        }
    }
    TML_CHECK_OWNER(runEvent(CString("popup-toggle"), arguments), fullName());
    return nullptr;
}

// Switches the filter off by storing its type in the second parameter, or on by bringing that type
// back. With onlySwitchOn, a filter that is on stays as it is. Without commit, the change stays in
// the combiner, which lets dragPoints make it part of the drag's own entry.
void CControlSurfaceBase::toggleFilterType(const CControlSurfacePointRef& ref, bool onlySwitchOn,
                                           bool commit) {
    CControlSurfaceLayerInfo* info = layerAt(ref.layer);
    if (!info || !info->filterModeParam || !info->prevFilterModeParam || ref.point < 0) return;
    CUIParamValue current;
    info->filterModeParam->getValue(current, ref.point, -1);
    CUIParamValue remembered;
    info->prevFilterModeParam->getValue(remembered, ref.point, -1);
    const int32_t type = pickRound(current[0]);
    const int32_t previous = pickRound(remembered[0]);
    changeCombiner.addUIParam(info->filterModeParam);
    if (type != 0) {
        if (onlySwitchOn) return;
        changeCombiner.addUIParam(info->prevFilterModeParam);
        // The type is saved before the filter is switched off, as this is the value the next
        // switching on restores.
        CUIParamValue keep;
        keep[0] = current[0];
        info->prevFilterModeParam->setValue(ref.point, keep, -1);
        CUIParamValue off;
        info->filterModeParam->setValue(ref.point, off, -1);
    } else {
        CUIParamValue on;
        if (previous != 0) {
            on[0] = remembered[0];
        } else {
            // With no remembered type, one is chosen by the point's position. The plot position is
            // mapped back to a normalized value and then to the axis's display value; without an
            // axis parameter the frequency counts as 0.
            const CControlSurfacePoint* point = info->pointAt(ref.point);
            const double normalized = mapAxisValue(false, ref.layer, point ? point->x : 0.0, true);
            CUIParam* axis = isSimpleXyParamMode ? info->xyParam : info->xParam;
            const int32_t frequency = pickRound(axis ? axis->getDisplayValue(normalized, 0) : 0.0);
            for (int32_t i = 0; i < addBandAutoTypes.count(); ++i) {
                const CAddBandAutoType* row = addBandAutoTypes[i];
                // Both ends belong to the range and the first matching row wins. The frequency is
                // already rounded: 99.6 counts as 100 and still matches a row from 20 to 100. If
                // no row matches, the value stays as constructed.
                if (row->rangeFrom <= frequency && frequency <= row->rangeTo) {
                    on[0] = double(row->filterType);
                    break;
                }
            }
        }
        info->filterModeParam->setValue(ref.point, on, -1);
        CErrorList::logAndDelete(updateCurrentGraphPoint(true));
    }
    if (commit) changeCombiner.commit(CString("Filter type change"));
}

} // namespace tml
