// CControlSurfaceEvents: the left and the right press, which choose the gesture the moves continue
// and the releases end, and the zoom reset.
#include "Core/CAttrMap.h"
#include "Core/UnitInterval.h"
#include "UI/CUIParam.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceEvents.h"

#include <algorithm>

namespace tml {

namespace controlsurfacepress {

// Sets "offset-NAME" to 0 and "ratio-NAME" to 1 on a scroller base view that exists.
CErrorList* resetAxis(CView* view, const char* offset, const char* ratio) {
    // A view that does not resolve counts as nothing to reset, not as a failure, so a surface with
    // only one of the two scroller views still gets that one reset.
    if (!view) return nullptr;
    TML_CHECK_OWNER(view->setAttrReal(CString(offset), 0.0, true), view->fullName());
    TML_CHECK_OWNER(view->setAttrReal(CString(ratio), 1.0, true), view->fullName());
    return nullptr;
}

} // namespace controlsurfacepress

using namespace controlsurfacepress;

// Switched on by the presses that begin a gesture and off by the releases. The timer is looked up
// on every call; if it does not resolve, the call does nothing and reports no error.
void CControlSurfaceEvents::listenUpdateTimer(bool on) {
    CObject* timer = updateTimer.resolve();
    if (!timer) return;
    if (on)
        listenObject(timer->fullName(), CString("tick"), CString("update-timer"));
    else
        unlistenObject(timer->fullName(), CString("tick"));
}

// Begins a freehand stroke, for the left press in simple mode and for the right press where
// freehand is allowed. Hover state is dropped, and strokeLength restarts at 0 because the right
// release compares it with freehandRightButtonDelta. touchedParams is emptied before drawFreeform
// takes the press position as the first sample of the stroke.
void CControlSurfaceEvents::startStroke(double x, double y, bool ctrl) {
    lastStrokePos = CPoint{x, y};
    strokeLength = 0.0;
    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    graphPointDirty = true;
    requestRedraw();
    hoverSlider = CControlSurfacePointRef();
    isDragging = true;
    touchedParams.clear();
    drawFreeform(x, y, ctrl);
}

CErrorList* CControlSurfaceEvents::resetZoom() {
    TML_CHECK_OWNER(resetAxis(scrollerBaseViewX.resolve(), "offset-x", "ratio-x"), fullName());
    TML_CHECK_OWNER(resetAxis(scrollerBaseViewYAlt.resolve(), "offset-y", "ratio-y"), fullName());
    return nullptr;
}

// Special presses are tested first, in order of priority: zoom reset, freehand stroke, slider
// reset, then the double-click actions. Those return before a drag is started. A double click that
// finds nothing to act on continues as an ordinary press, which settles the selection, records
// what the pointer holds and sets the limits of the drag.
CErrorList* CControlSurfaceEvents::onMousePress(CAttrMap* arguments) {
    TML_CHECK_OWNER(runCommand(CString("mouse-press"), arguments), fullName());
    const bool doubleClick = argumentFlag(arguments, "is-double-click");
    const bool alt = argumentFlag(arguments, "is-alt");
    const bool ctrl = argumentFlag(arguments, "is-ctrl");
    const bool shift = argumentFlag(arguments, "is-shift");
    const double x = argumentReal(arguments, "x");
    const double y = argumentReal(arguments, "y");

    if (alt && isZoomingEnabled && doubleClick) {
        isZoomSelection = false;
        TML_CHECK_OWNER(resetZoom(), fullName());
        return nullptr;
    }

    // This stands before the double-click tests, so on a freeform layer an unmodified double click
    // draws as well, instead of removing or adding a point. Ctrl or Shift lets the press through
    // to the code below.
    if (isSimpleXyParamMode) {
        const CControlSurfaceLayerInfo* info = layerAt(activeLayer);
        if (info && info->isFreeformDrawing && !ctrl && !shift) {
            startStroke(x, y, false);
            listenUpdateTimer(true);
            return nullptr;
        }
    }

    if (doubleClick && isSliderMode) {
        resetSliderPoint(x, y, ctrl);
        return nullptr;
    }
    if (doubleClick) {
        if (ctrl) {
            if (isSimpleXyParamMode && selectedPoints.count() == 1) {
                TML_CHECK_OWNER(resetPointY(selectedPoints[0]), fullName());
                return nullptr;
            }
            for (int i = 0; i < selectedPoints.count(); ++i) {
                const CControlSurfacePointRef ref = selectedPoints[i];
                const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
                if (info && info->yParam) info->yParam->resetValue(ref.point, true, false, -1, 0);
            }
            // The next release stops right after clearing isDragging, so it does not treat this
            // press as a click and change the selection that was just reset.
            isSkipRelease = true;
            return nullptr;
        }
        const int32_t marker = nearestMarker(x, y, true, false);
        if (marker >= 0) {
            const CControlSurfacePointRef ref = pointMarkers[marker]->ref;
            if (ref.isValid()) {
                if (isSimpleXyParamMode)
                    TML_CHECK_OWNER(removePoint(ref, false, -1), fullName());
                else
                    toggleFilterType(ref, false, true);
                return nullptr;
            }
        } else if (isDblclickAddPoint && !layers.isEmpty()) {
            int32_t count = 0;
            int32_t maximum = 0;
            TML_CHECK_OWNER(getPointCount(activeLayer, count, maximum, -1), fullName());
            // A full layer ends the press here, without a drag. If adding leaves no valid
            // lastAddedPoint, the press goes on as an ordinary one.
            if (count >= maximum) return nullptr;
            TML_CHECK_OWNER(addPoint(activeLayer, x, y, false, -1), fullName());
            if (lastAddedPoint.isValid()) return nullptr;
        }
    }

    // An ordinary press: the selection first.
    previousCurrentBand = currentBand;
    // Kept for a sweep, whose release puts this selection and previousCurrentBand back.
    // hadSelection tells the release that a click on empty space only dismissed a selection and
    // must not also reset the spectra.
    selectionBeforePress = selectedPoints;
    hadSelection = !selectedPoints.isEmpty();
    isSelectionAreaActive = false;
    if (isOverSelectedPoint(x, y)) {
        if (shift) {
            TML_CHECK_OWNER(pickAt(x, y, true, true), fullName());
        } else if (selectedPoints.count() > 1) {
            // With several points selected there is no clearSelection, so that a press on one of
            // them can drag the whole group.
            TML_CHECK_OWNER(pickAt(x, y, false, true), fullName());
        } else {
            clearSelection(true);
            TML_CHECK_OWNER(pickAt(x, y, false, true), fullName());
        }
    } else {
        const int32_t before = selectedPoints.count();
        // Taken with Shift too: the release restores it whenever a segment was picked.
        selectionBeforeSegmentGrab = selectedPoints;
        const bool onSegment = nearestSegment(x, y, true) >= 0;
        if (!shift && !onSegment) clearSelection(true);
        // A single selected point gives way to the grabbed segment even with Shift; a larger
        // selection stays.
        if (onSegment && selectedPoints.count() == 1) clearSelection(true);
        TML_CHECK_OWNER(pickAt(x, y, shift, true), fullName());
        // Shift on a spot that picks nothing leaves the count as it was, for example 2 before and
        // 2 after, and this starts a selection rectangle.
        if (shift && selectedPoints.count() == before) isSelectionAreaActive = true;
    }

    // stopUnholdTimer lets these updates go again, and the release restarts its timer. This must
    // therefore be reached only on paths whose release calls startUnholdTimer.
    holdLayerParamUpdates();
    isPointDragGesture = true;
    isShiftAtPress = shift;

    if (selectedPoints.isEmpty()) {
        if (ctrl && !isSliderMode && !(isSimpleXyParamMode && sweep.tempPointFilterMode == -1)) {
            isSelectionAreaActive = false;
            TML_CHECK_OWNER(sweep.start(x, y), fullName());
        } else {
            isSelectionAreaActive = true;
        }
    }

    selectionArea = CRect{};
    selectionAnchor = CPoint{x, y};
    clearCellRect(selectionAreaCell);
    // Without selection rectangles the press ends here, before startDrag and the update timer,
    // unless Alt is about to draw a zoom rectangle.
    if (isSelectionAreaActive && !isSelectionAreaEnabled && !(isZoomingEnabled && alt)) {
        isSelectionAreaActive = false;
        return nullptr;
    }

    TML_CHECK_OWNER(dragInfo.startDrag(this, nullptr, isLastLayerVertical, true, false), fullName());
    isDragStarted = false;
    segmentMismatch = 0;
    isAutoScrollDrag = true;

    // What the drag holds.
    if (sweep.isActive()) {
        // pressSegment is a point reference despite its name. The pointer holds either that point
        // or the segment in pressSegmentIndex, so setting one resets the other to its -1 state.
        pressSegment = sweep.tempPoint;
        pressSegmentIndex = -1;
    } else if (const int32_t marker = nearestMarker(x, y, true, false); marker >= 0) {
        pressSegment = pointMarkers[marker]->ref;
        pressSegmentIndex = -1;
    } else {
        pressSegment = CControlSurfacePointRef();
        const int32_t segment = nearestSegment(x, y, true);
        if (segment >= 0 && segment < segments.count()) {
            pressSegmentIndex = segment;
            CPoint foot;
            pressSegmentFraction = getSegmentFraction(x, y, segment, foot);
        } else {
            pressSegmentFraction = 0.0;
            pressSegmentIndex = -1;
        }
    }
    CPoint anchor;
    // The release adds this offset to the item's new anchor to place the cursor. An anchor at
    // (100, 50) pressed at (103, 48) gives (3, -2); if it ends at (140, 50), the cursor returns to
    // (143, 48).
    grabOffset = getPressAnchor(anchor) ? CPoint{x - anchor.x, y - anchor.y} : CPoint{};

    // Where each selected point starts, and the limits that keep all of them inside the plot.
    startPositions.clear();
    double minX = 1.0;
    double maxX = 0.0;
    double minY = 1.0;
    double maxY = 0.0;
    for (int i = 0; i < selectedPoints.count(); ++i) {
        CPoint start;
        if (const CControlSurfacePoint* point = getPoint(selectedPoints[i])) {
            start = CPoint{clampUnit(point->x), clampUnit(point->y)};
            minX = std::min(minX, start.x);
            maxX = std::max(maxX, start.x);
            minY = std::min(minY, 1.0 - start.y);
            maxY = std::max(maxY, 1.0 - start.y);
        }
        // An entry is added even when the point is not found, so that index i here matches index i
        // in selectedPoints.
        startPositions.add(start);
    }
    // View y runs downwards, hence 1 - y above. In a 400 by 200 plot, points at (0.2, 0.25) and
    // (0.5, 0.75) give a rectangle 80 right of and 50 below the plot's corner, 120 wide and 100
    // high.
    const CRect dragged{plotX + minX * plotWidth, plotY + minY * plotHeight, (maxX - minX) * plotWidth,
                        (maxY - minY) * plotHeight};
    dragInfo.setOverlapLimits(CRect{plotX, plotY, plotWidth, plotHeight}, dragged);

    hoveredPoints = selectedPoints;
    isHiddenCursorDrag = !isSelectionAreaActive;
    if (isSelectionAreaActive && alt && isZoomingEnabled) {
        isZoomSelection = true;
        zoomStart = CPoint{clampUnit(x / plotWidth), clampUnit(y / plotHeight)};
    }
    listenUpdateTimer(true);
    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onMousePressR(CAttrMap* arguments) {
    const double x = argumentReal(arguments, "x");
    const double y = argumentReal(arguments, "y");
    const bool alt = argumentFlag(arguments, "is-alt");
    const bool ctrl = argumentFlag(arguments, "is-ctrl");
    TML_CHECK_OWNER(runCommand(CString("mouse-press-r"), arguments), fullName());
    isRightButtonDown = true;

    // Panning returns before parameter updates are held, which is why its release can end the drag
    // without starting the unhold timer.
    if (alt && isZoomingEnabled) {
        TML_CHECK_OWNER(dragInfo.startDrag(this, nullptr, isLastLayerVertical, true, true), fullName());
        isPanning = true;
        return nullptr;
    }

    holdLayerParamUpdates();
    if (isFreehandModeAllowed) {
        startStroke(x, y, ctrl);
    } else {
        if (CWindowSharedData* shared = windowSharedData.resolve()) shared->setPressedView(nullptr);
        // The popup path starts the timer already at the press, so letting go of the held updates
        // does not depend on the release arriving here.
        TML_CHECK_OWNER(startUnholdTimer(), fullName());
        TML_CHECK_OWNER(openPointPopup(x, y), fullName());
    }
    listenUpdateTimer(true);
    requestLayout();
    return nullptr;
}

} // namespace tml
