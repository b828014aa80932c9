// CControlSurfaceEvents: the wheel, the extra buttons, the popup's result and the scroll offsets
// the auto-scroll starts from.
#include "Core/CAttrMap.h"
#include "Core/UnitInterval.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceEvents.h"

namespace tml {

namespace controlsurfacewheel {

// The scroll offset of a scroller base view's area on one axis; 0 for a view that is not
// scrollable.
double baseViewOffset(const CView* view, bool vertical) {
    if (!view || !view->viewArea || !view->viewArea->isScrollable()) return 0.0;
    return view->viewArea->value(vertical ? CViewArea::varOffsetY : CViewArea::varOffsetX);
}

} // namespace controlsurfacewheel

using namespace controlsurfacewheel;

// Turns the wheel into a change of bandwidth, or of a slider's or simple x-y point's value,
// depending on the mode. Without arguments the delta is 0, so the step is 0 as well.
CErrorList* CControlSurfaceEvents::onMouseWheel(CAttrMap* arguments) {
    const bool shift = arguments && arguments->getBool(CString("is-shift"));
    const double delta = arguments ? arguments->getReal(CString("delta")) : 0.0;
    const double x = arguments ? arguments->getReal(CString("x")) : 0.0;
    const double y = arguments ? arguments->getReal(CString("y")) : 0.0;
    // Without global settings a notch is not scaled.
    const CGlobalSettings* settings = globalSettings.get();
    // Shift multiplies in a further factor: a delta of 1 with a wheel precision of 0.05 and a
    // shift precision of 0.1 gives a step of 0.005.
    const double fine = shift && settings ? settings->shiftKeyPrecision() : 1.0;
    const double step = delta * fine * (settings ? settings->mouseWheelPrecision() : 1.0);

    // Simple x-y mode reaches the bandwidth branch only while a sweep runs; slider mode never
    // does.
    if (!isSliderMode && !(isSimpleXyParamMode && !sweep.isActive())) {
        // The bandwidth: of the selection during a drag (whose entry gathers it), else of the
        // hovered point as an undo entry of its own.
        const bool dragging = isPointDragGesture;
        if (!dragging) changeCombiner.restart();
        CArray<CControlSurfacePointRef, 4> targets;
        if (dragging)
            targets = selectedPoints;
        else
            targets.add(hoverPoint);
        bool first = true;
        for (int i = 0; i < targets.count(); ++i) {
            const CControlSurfacePointRef ref = targets[i];
            // A reference without a point is passed over and does not use up first, so the
            // selection below goes to the first target that was really changed.
            CControlSurfacePoint* point = getPoint(ref);
            if (!point) continue;
            point->bandwidth = clampUnit(point->bandwidth + step);
            markPointForRewrite(ref);
            TML_CHECK_OWNER(applyPointChanges(), fullName());
            // Outside a drag the changed point becomes the selection. During a drag the selection
            // is the set being edited and must stay as it is.
            if (first && !dragging) {
                clearSelection(true);
                publishSelectedPoint(ref);
            }
            first = false;
        }
        if (!dragging) changeCombiner.commit(CString());
    } else {
        // The value of the hovered slider, or of the simple x-y point nearest in x.
        if (isPointDragGesture) return nullptr;
        CControlSurfacePointRef target;
        // Plain slider mode needs a hovered slider. With simple x-y mode on, the nearest marker is
        // searched from the pointer, so the pointer need not be on a point.
        if (isSliderMode && !isSimpleXyParamMode) {
            target = hoverSlider;
            if (!target.isValid()) return nullptr;
        } else {
            const int32_t marker = nearestMarker(x, y, true, true);
            if (marker < 0) return nullptr;
            // nearestMarker gives an index into pointMarkers, which follows the drawing order, so
            // the point itself has to be taken from the marker's reference.
            target = pointMarkers[marker]->ref;
        }
        const CControlSurfaceLayerInfo* info = layerAt(target.layer);
        CControlSurfacePoint* point = getPoint(target);
        // The target comes from hover or marker state, so its index is checked against the layer's
        // present count, and a layer that is not editable is left alone.
        if (info && target.point < info->pointCount && isEditableLayer(target.layer) && point) {
            changeCombiner.restart();
            // The wheel moves x where x is free. A point with fixed x, and every point in simple
            // x-y mode, moves in y.
            if (!point->isFixedX && !isSimpleXyParamMode)
                point->x = clampUnit(point->x + step);
            else
                point->y = clampUnit(point->y + step);
            markPointForRewrite(target);
            TML_CHECK_OWNER(applyPointChanges(), fullName());
            refreshSliders();
            changeCombiner.commit(CString());
        }
    }
    if (hoverPoint.isValid()) TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    return nullptr;
}

// Steps the hovered point's filter type through the entries of the layer's value list, as one undo
// entry.
CErrorList* CControlSurfaceEvents::onMouseXButtonRelease(CAttrMap* arguments) {
    // This test comes first because the layer record is used below without a null check.
    if (!pointExists(hoverPoint)) return nullptr;
    const int32_t button = arguments ? arguments->getInt(CString("xbutton")) : 0;
    if (button != 1 && button != 2) return nullptr;
    const CControlSurfaceLayerInfo* info = layerAt(hoverPoint.layer);
    CUIParam* param = info->filterModeParam;
    const auto* list = info->filterModeValueListName.isEmpty()
                           ? nullptr
                           : dynamic_cast<const CValueList*>(findObject(info->filterModeValueListName));
    if (!param || !list) return nullptr;
    // The fixed entries are not types: a count of 6 with 2 of them fixed leaves the types 0 to 3,
    // so last is 3.
    const int32_t last = list->count() - list->fixedCount - 1;
    if (last < 0) return nullptr;
    CUIParamValue value;
    // Rounding to a whole type makes the comparisons with 0 and last below exact.
    const double current = roundHalfAway(param->getValue(value, hoverPoint.point, -1)[0]);
    // Forward (1) and back (2) through the types, wrapping around.
    double next = current + (button == 1 ? 1.0 : -1.0);
    // With last at 3, forward from 3 gives 4 and wraps to 0, and back from 0 gives -1 and wraps to
    // 3.
    if (next < 0.0)
        next = last;
    else if (next > last)
        next = 0.0;
    changeCombiner.restart();
    // The parameter is handed to the combiner before its value changes, and commit closes the
    // entry after the change.
    changeCombiner.addUIParam(param);
    CUIParamValue type;
    type[0] = next;
    param->setValue(hoverPoint.point, type, -1);
    changeCombiner.commit(CString());
    return nullptr;
}

// With nothing selected, any result adds a point where the popup was opened, whatever the index.
// Otherwise the index is applied to the selected points.
CErrorList* CControlSurfaceEvents::onPopupResult(CAttrMap* arguments) {
    TML_CHECK_OWNER(CControlSurfaceBase::onPopupResult(arguments), fullName());
    if (selectedPoints.isEmpty()) {
        TML_CHECK_OWNER(addPoint(popupLayer, popupPosition.x, popupPosition.y, false, -1), fullName());
        return nullptr;
    }
    const int32_t index = arguments ? arguments->getInt(CString("index")) : 0;
    // A copy: removing a point changes the selection.
    const CArray<CControlSurfacePointRef, 4> selection = selectedPoints;
    for (int i = 0; i < selection.count(); ++i) {
        const CControlSurfacePointRef ref = selection[i];
        // An earlier pass may have changed the points, so each reference of the copy is checked
        // again before its layer is used.
        if (!getPoint(ref)) continue;
        const CControlSurfaceLayerInfo* info = layers[ref.layer];
        const auto* list = info->filterModeValueListName.isEmpty()
                               ? nullptr
                               : dynamic_cast<const CValueList*>(findObject(info->filterModeValueListName));
        if (!list) continue;
        // Types count from the first entry after the fixed ones. With 2 fixed entries index 0
        // gives -2, the removal entry outside simple x-y mode, and index 4 gives type 2; with 1
        // fixed entry index 0 gives -1, the removal entry in simple x-y mode.
        const int32_t type = index - list->fixedCount;
        if (type == (isSimpleXyParamMode ? -1 : -2)) {
            TML_CHECK_OWNER(removePoint(ref, false, -1), fullName());
            break;
        }
        // Other negative values and those past the list's end change nothing. The commit stands
        // inside the loop, so it runs once for each changed point.
        if (type >= 0 && type < list->count() - list->fixedCount && info->filterModeParam) {
            changeCombiner.addUIParam(info->filterModeParam);
            CUIParamValue value;
            value[0] = type;
            info->filterModeParam->setValue(ref.point, value, -1);
            changeCombiner.commit(CString());
        }
    }
    return nullptr;
}

// Before the surface is built the offsets and the flag keep their values. Afterwards an axis
// without a scrollable base view gets 0, and the flag is set even when both offsets come out the
// same.
void CControlSurfaceEvents::updateScrollOffsets() {
    if (initState() < kBuilt) return;
    scrollOffsetX = baseViewOffset(scrollerBaseViewX.resolve(), false);
    scrollOffsetY = baseViewOffset(scrollerBaseViewY.resolve(), true);
    scrollOffsetsChanged = true;
}

} // namespace tml
