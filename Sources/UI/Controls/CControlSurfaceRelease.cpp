// CControlSurfaceEvents: the left and the right release, which end what the presses started,
// close the gesture's undo entry and restart the unhold timer; the zoom to a rectangle.
#include "Core/CAttrMap.h"
#include "Core/UnitInterval.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/Controls/CSpectrumContainer.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace controlsurfacerelease {

// A release closer than this (pixels) to its press is a click; a zoom rectangle needs this
// diagonal (pixels).
constexpr double kClickDistance = 1.0;
// Compared with the drawn diagonal, so a long flat rectangle also passes.
constexpr double kMinZoomSpan = 10.0;
// A selection rectangle narrower or lower than this was never drawn.
constexpr double kNoArea = 1e-5;

// One axis of a zoom: the ratio (at least the view's minimum) and the offset that keeps the
// visible part within 0 .. 1.
CErrorList* zoomAxis(CView* view, double start, double end, bool vertical) {
    if (!view) return nullptr;
    // The rectangle may be drawn in either direction, so the lower end is found here and the ratio
    // takes the absolute difference.
    const double lowest = std::min(start, end);
    double ratio = std::fabs(end - start);
    double minimum = 0.0;
    if (view->viewArea) minimum = vertical ? view->viewArea->minRatioY() : view->viewArea->minRatioX();
    if (ratio < minimum) ratio = minimum;
    TML_CHECK_OWNER(view->setAttrReal(CString(vertical ? "ratio-y" : "ratio-x"), ratio, true),
                    view->fullName());
    // Raising the ratio to the minimum can push the window past the end, so the offset is pulled
    // back. From 0.9 to 0.95 with a minimum of 0.2, the ratio becomes 0.2 and the offset 1 - 0.2 =
    // 0.8.
    const double offset = ratio + lowest > 1.0 ? 1.0 - ratio : lowest;
    TML_CHECK_OWNER(view->setAttrReal(CString(vertical ? "offset-y" : "offset-x"), offset, true),
                    view->fullName());
    return nullptr;
}

} // namespace controlsurfacerelease

using namespace controlsurfacerelease;

// Takes the end corner in the same plot fractions as zoomStart and measures the diagonal in
// pixels. In a 400 by 200 plot, a drag of 0.01 by 0.03 is 4 by 6 pixels, about 7.2, and leaves the
// zoom alone without an error.
CErrorList* CControlSurfaceEvents::applyZoomRect(double ex, double ey) {
    const double sx = zoomStart.x;
    const double sy = zoomStart.y;
    if (std::hypot((ex - sx) * plotWidth, (ey - sy) * plotHeight) < kMinZoomSpan) return nullptr;
    TML_CHECK_OWNER(zoomAxis(scrollerBaseViewX.resolve(), sx, ex, false), fullName());
    TML_CHECK_OWNER(zoomAxis(scrollerBaseViewYAlt.resolve(), sy, ey, true), fullName());
    return nullptr;
}

// The order matters: the cursor target is read while the held item is still known, a click or
// rectangle then settles the selection, pending moves are written, and the undo entry is closed.
// Only after that does the drag end and the gesture's state get cleared.
CErrorList* CControlSurfaceEvents::onMouseRelease(CAttrMap* arguments) {
    const double x = argumentReal(arguments, "x");
    const double y = argumentReal(arguments, "y");
    const bool alt = argumentFlag(arguments, "is-alt");
    isDragging = false;
    if (isSkipRelease) {
        isSkipRelease = false;
        return nullptr;
    }

    // Where the cursor goes back to: over the grabbed item, where the pointer held it.
    const CGlobalSettings* settings = globalSettings.get();
    CPoint cursorTarget;
    bool hasCursorTarget = false;
    // In tablet mode no target is taken, so the cursor is not moved back.
    if (!(settings && settings->tabletMode()) && getPressAnchor(cursorTarget)) {
        cursorTarget.x += grabOffset.x;
        cursorTarget.y += grabOffset.y;
        hasCursorTarget = true;
    }

    bool sweepRan = false;
    if (sweep.isActive()) {
        TML_CHECK_OWNER(sweep.end(), fullName());
        sweepRan = true;
    }

    // A click: the press did not move.
    if (!isShiftAtPress && std::hypot(dragInfo.position.x, dragInfo.position.y) < kClickDistance &&
        !isBandwidthDrag) {
        const int32_t marker = nearestMarker(x, y, true, false);
        // A click on a point that is already selected keeps the selection; a click on anything
        // else drops it before picking anew.
        if (!(marker >= 0 && selectedPoints.indexOf(pointMarkers[marker]->ref) >= 0)) clearSelection(true);
        // In simple mode a point just added by the press is not picked again.
        if (!isSimpleXyParamMode || !lastAddedPoint.isValid())
            TML_CHECK_OWNER(pickAt(x, y, false, true), fullName());
        // Only a plain click on empty space, with nothing selected before the press and no
        // rectangle drawn, resets the layer's parameter and the spectra. A click that merely
        // dismissed a selection is kept out by hadSelection.
        if (!alt && !hadSelection && (selectionArea.width < kNoArea || selectionArea.height < kNoArea) &&
            selectedPoints.isEmpty() && !layers.isEmpty()) {
            const CControlSurfaceLayerInfo* info = layerAt(activeLayer);
            if (info && info->resetParam) {
                const CUIParamValue zero;
                info->resetParam->setValue(0, zero, -1);
            }
            if (auto* container = dynamic_cast<CSpectrumContainer*>(spectrumContainer.resolve()))
                TML_CHECK_OWNER(container->resetSpectra(), fullName());
        }
    }
    hadSelection = false;

    if (!isSelectionAreaActive) {
        if (pickedSegment != -1) {
            // The segment was selected only for the drag, so the selection from before the grab
            // comes back.
            selectedPoints = selectionBeforeSegmentGrab;
            pickedSegment = -1;
            segmentPoints.clear();
        }
    } else if (!isZoomSelection) {
        // The rectangle replaces the selection, even after a press with Shift. It takes only
        // points that are shown and belong to an editable layer.
        selectedPoints.clear();
        flaggedSelection.clear();
        for (int32_t i = 0; i < pointMarkers.count(); ++i) {
            const CControlSurfacePointMarker* marker = pointMarkers[i];
            const CControlSurfaceLayerInfo* info = layerAt(marker->ref.layer);
            if (info && info->isEditable && isInSelectionArea(marker->x, marker->y))
                addToSelection(marker->ref, true);
        }
        if (selectedPoints.count() == 1 && !pointExists(currentBand)) publishSelectedPoint(selectedPoints[0]);
    } else {
        // Scaled and limited exactly like zoomStart at the press, so that both corners are
        // comparable.
        TML_CHECK_OWNER(applyZoomRect(clampUnit(x / plotWidth), clampUnit(y / plotHeight)), fullName());
    }

    // Counted before slider mode clears the selection, because the name of the undo entry depends
    // on it.
    const int32_t moved = selectedPoints.count();
    if (isSliderMode) clearSelection(true);
    // What the update timer has not written yet belongs to this entry.
    TML_CHECK_OWNER(applyPointChanges(), fullName());
    // A sweep leaves no undo entry; its collected changes are dropped.
    if (sweepRan)
        changeCombiner.discard();
    else
        changeCombiner.commit(
            CString(moved > 1 ? "Control points group position change" : "Control point position change"));

    touchedParams.clear();
    // The bandwidth adjustment puts the cursor back where the drag started, before that ends.
    if (isBandwidthDrag) {
        isBandwidthDrag = false;
        eventsDragInfo.endDrag();
        dragInfo.wrapCursor(true);
    }
    dragInfo.endDrag();
    isPointDragGesture = false;
    isShiftAtPress = false;
    isSelectionAreaActive = false;
    isAutoScrollDrag = false;
    segmentMismatch = 0;
    if (isZoomSelection) {
        isZoomSelection = false;
        if (CTextView* label = zoomInLabel.resolve())
            TML_CHECK_OWNER(label->setAttrInt(CString("is-hidden"), 1, true), fullName());
    }
    TML_CHECK_OWNER(sendFocusLost(), fullName());
    TML_CHECK_OWNER(applyPointChanges(), fullName());
    if (isHiddenCursorDrag) {
        isHiddenCursorDrag = false;
        // Done after endDrag, with the target saved at the start of the release.
        if (hasCursorTarget) setLocalCursorPos(cursorTarget, true);
        // Must precede updateCursorReadouts below, which would otherwise keep showing the held
        // segment's anchor instead of the pointer.
        pressSegment = CControlSurfacePointRef();
        pressSegmentIndex = -1;
    }
    listenUpdateTimer(false);
    TML_CHECK_OWNER(startUnholdTimer(), fullName());
    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    refreshSliders();
    // References hold point indices, so the sorting waits until the drag is over and its moves
    // have been applied.
    if (isSimpleXyParamMode)
        for (int32_t layer = 0; layer < layers.count(); ++layer)
            TML_CHECK_OWNER(sortLayerPoints(layer, true, -1, nullptr), fullName());
    lastAddedPoint = CControlSurfacePointRef();
    // After a sweep, the selection and the current band return to what they were before the press.
    if (sweepRan) {
        selectedPoints = selectionBeforePress;
        selectionBeforePress.clear();
        publishSelectedPoint(previousCurrentBand);
    }
    // Runs last, so the command sees the finished state, whereas the press runs its command first.
    TML_CHECK_OWNER(runCommand(CString("mouse-release"), arguments), fullName());
    return nullptr;
}

// Ends a pan, a freehand stroke or a popup press. A pan held no updates and changed no points, so
// it needs only its drag ended and returns before the undo entry and the timer.
CErrorList* CControlSurfaceEvents::onMouseReleaseR(CAttrMap* arguments) {
    isRightButtonDown = false;
    const double x = argumentReal(arguments, "x");
    const double y = argumentReal(arguments, "y");
    if (isPanning) {
        dragInfo.endDrag();
        isPanning = false;
        return nullptr;
    }
    // Pending moves are written before the commit so that they belong to its undo entry.
    TML_CHECK_OWNER(applyPointChanges(), fullName());
    changeCombiner.commit(CString("Control point position change"));
    touchedParams.clear();
    isDragging = false;
    requestLayout();
    listenUpdateTimer(false);
    TML_CHECK_OWNER(startUnholdTimer(), fullName());
    if (isBandwidthDrag) {
        isBandwidthDrag = false;
        eventsDragInfo.endDrag();
        dragInfo.wrapCursor(true);
    }
    // A click away from the selection, or a stroke too short to draw, selects the current layer.
    if (!isOverSelectedPoint(x, y) && !isSliderMode &&
        (!isFreehandModeAllowed || strokeLength < freehandRightButtonDelta)) {
        // strokeLength counts only where freehand is allowed; elsewhere a release off the
        // selection is enough.
        selectedPoints.clear();
        flaggedSelection.clear();
        for (int32_t i = 0; i < pointMarkers.count(); ++i) {
            const CControlSurfacePointRef ref = pointMarkers[i]->ref;
            const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
            // Works on the shown markers, so points of the active layer without a marker are not
            // selected.
            if (info && info->isEditable && ref.layer == activeLayer) addToSelection(ref, true);
        }
    }
    TML_CHECK_OWNER(runCommand(CString("mouse-release-r"), arguments), fullName());
    return nullptr;
}

} // namespace tml
