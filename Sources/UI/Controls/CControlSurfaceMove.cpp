// CControlSurfaceEvents: pointer movement (hover, panning, the bandwidth adjustment, the point
// drag, freeform strokes, the rubber band) and the pointer leaving the surface.
#include "Core/CAttrMap.h"
#include "Core/UnitInterval.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceEvents.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace controlsurfacemove {

// A bandwidth this far past 0 or 1 stops the adjustment's drag at the pointer.
constexpr double kBandwidthOvershoot = 0.0001;
// Simple x-y points stay this far inside the first and the last point.
constexpr double kEndGap = 0.001;
// No neighbour on one side of a stroke candidate.
constexpr double kNoGap = 10000000000.0;
constexpr double kStrokeTolerance = 2.220446049250313e-16;

// Moves one scroller base view by a fraction of its size, within 0 .. 1 - its visible ratio; a
// view that is not scrollable counts as showing everything from offset 0.
CErrorList* scrollAxis(CView* view, double by, bool vertical) {
    // A missing view counts as nothing to scroll and is not an error, so an axis without a
    // scroller is skipped.
    if (!view) return nullptr;
    double ratio = 1.0;
    double offset = 0.0;
    if (const CViewArea* area = view->viewArea; area && area->isScrollable()) {
        ratio = area->value(vertical ? CViewArea::varRatioY : CViewArea::varRatioX);
        offset = area->value(vertical ? CViewArea::varOffsetY : CViewArea::varOffsetX);
    }
    // The lower limit is applied first, then the upper one. With a visible ratio of 0.25, an
    // offset of 0.7 and a step of 0.1, the sum 0.8 would show past the end (1.05), so the offset
    // becomes 0.75. A view that is not scrollable has ratio 1, so a forward step ends at 0 again.
    double next = std::max(0.0, offset + by);
    if (ratio + next > 1.0) next = 1.0 - ratio;
    TML_CHECK_OWNER(view->setAttrReal(CString(vertical ? "offset-y" : "offset-x"), next, true),
                    view->fullName());
    return nullptr;
}

} // namespace controlsurfacemove

using namespace controlsurfacemove;

// Runs the mouse-move command, then gives the movement to one gesture. Panning comes first and
// returns early. After it come the bandwidth adjustment, a freeform stroke, the rubber band, a
// point drag and, when none of these is on, plain hovering. The axis locks are set before the
// gestures because the drag update in dragPoints has to see them.
CErrorList* CControlSurfaceEvents::onMouseMove(CAttrMap* arguments) {
    TML_CHECK_OWNER(runCommand(CString("mouse-move"), arguments), fullName());
    const int32_t button = arguments ? arguments->getInt(CString("button")) : 0;
    const bool left = argumentFlag(arguments, "is-button-l");
    const bool right = argumentFlag(arguments, "is-button-r");
    const bool alt = argumentFlag(arguments, "is-alt");
    const bool ctrl = argumentFlag(arguments, "is-ctrl");
    const bool shift = argumentFlag(arguments, "is-shift");
    const double x = argumentReal(arguments, "x");
    const double y = argumentReal(arguments, "y");
    // Fine movement is Shift, or in slider mode the right button held in addition to the left one.
    const bool fine = shift || (isSliderMode && button == 'L' && right);

    if (isPanning) {
        dragInfo.updateDrag(fine);
        CPoint local;
        if (!getLocalCursorPos(local, false)) dragInfo.wrapCursor(false);
        // scrollBy adds to the offset the view has now, so it gets the latest step (delta) and not
        // the whole way since the drag began (position). Dividing by the plot size turns the step
        // into a fraction.
        TML_CHECK_OWNER(scrollBy(dragInfo.delta.x / plotWidth, dragInfo.delta.y / plotHeight), fullName());
        return nullptr;
    }

    const bool sweeping = sweep.isActive();
    // Ctrl: vertical movement only; Ctrl + Alt: horizontal only.
    if (!isSliderMode && !sweeping) {
        // The locks are set again on each move, at the position reached so far, so pressing or
        // releasing Ctrl in the middle of a drag takes effect from there without a jump back to
        // the start.
        dragInfo.lockPos = dragInfo.position;
        dragInfo.isLockX = ctrl && !alt;
        dragInfo.isLockY = ctrl && alt;
    }
    if (dragInfo.isActive) {
        if (pressSegmentIndex >= 0) {
            // Without Ctrl a pressed segment is held at horizontal offset 0, so its points change
            // only in height. This replaces the lock set just above; with Ctrl that lock stands.
            if (!ctrl) {
                dragInfo.isLockX = true;
                dragInfo.lockPos.x = 0.0;
            }
        } else if (isSimpleXyParamMode && isDrawSegments && selectedPoints.count() > 1) {
            // Counts the markers in the first selected point's layer. With three or more, a drag
            // of several points is held at vertical offset 0 unless Ctrl is down; with two, it
            // stays free in both directions.
            int32_t shown = 0;
            for (int32_t i = 0; i < pointMarkers.count(); ++i)
                if (pointMarkers[i]->ref.layer == selectedPoints[0].layer) ++shown;
            if (shown > 2 && !ctrl) {
                dragInfo.isLockY = true;
                dragInfo.lockPos.y = 0.0;
            }
        }
    }

    // Left then right button, or Alt with the left one: the bandwidth adjustment.
    bool bothButtons = left && right && button == 'L';
    // Ctrl is excluded because Ctrl + Alt already means a drag that is horizontal only.
    bool altButton = left && !right && button == 'L' && alt && !ctrl;
    if (isSimpleXyParamMode && !sweeping) bothButtons = altButton = false;
    // Ends the adjustment as soon as its buttons no longer match. Clearing the flag here lets the
    // same event go on to the other gestures below.
    if (isBandwidthDrag && !bothButtons && !altButton) {
        isBandwidthDrag = false;
        eventsDragInfo.endDrag();
        dragInfo.wrapCursor(true);
    }

    // Read before the gestures run, so the sliders are still refreshed after a step that clears
    // the flag.
    const bool wasDragGesture = isPointDragGesture;
    bool refresh = false;
    // The adjustment needs a hovered point. While it is on, updateHover is not reached, so the
    // pointer may travel away from the point without the hovered points being recalculated.
    if (!isSliderMode && (bothButtons || altButton) && !hoveredPoints.isEmpty()) {
        if (!isBandwidthDrag) TML_CHECK_OWNER(beginBandwidthDrag(), fullName());
        eventsDragInfo.updateDrag(shift);
        eventsDragInfo.wrapCursor(false);
        // The whole plot width stands for a bandwidth change of 1. With a plot 400 wide, an offset
        // of 40 gives 0.1, so a start value of 0.3 becomes 0.4.
        const double d = eventsDragInfo.position.x / plotWidth;
        for (int i = 0; i < selectedPoints.count() && i < startBandwidths.count(); ++i) {
            CControlSurfacePoint* point = getPoint(selectedPoints[i]);
            if (!point) continue;
            double bandwidth = startBandwidths[i] + d;
            // The small overshoot keeps rounding noise around exactly 0 or 1 from stopping the
            // drag. A start of 0.95 with an offset of 0.1 gives 1.05, which stops the drag here
            // and stores 1.
            if (bandwidth < -kBandwidthOvershoot || bandwidth > 1.0 + kBandwidthOvershoot)
                eventsDragInfo.limitAtCurrentPosition();
            point->bandwidth = clampUnit(bandwidth);
            markPointForRewrite(selectedPoints[i]);
        }
    } else if (!isBandwidthDrag) {
        if (isDragging) {
            drawFreeform(x, y, ctrl);
            refresh = true;
        } else if (isSelectionAreaActive) {
            TML_CHECK_OWNER(updateSelectionArea(x, y), fullName());
        } else if (isPointDragGesture) {
            CPoint local;
            const bool inside = getLocalCursorPos(local, false);
            // Linked layers take part only in slider mode with Ctrl held. A cursor outside the
            // surface is passed on so that dragPoints can wrap it.
            dragPoints(isSliderMode && ctrl, fine, !inside);
        } else {
            const int32_t before = hoverSegment;
            updateHover(x, y);
            // Plain hovering refreshes the sliders only when the pointer reaches another segment,
            // not on each move.
            refresh = hoverSegment != before;
        }
    }
    if (refresh || wasDragGesture) refreshSliders();
    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    return nullptr;
}

// Drops what depends on the pointer being over the surface: hovered points, hover point and hover
// segment. The selection is left alone. The dirty flag makes the next isPaintable update the
// current graph point.
CErrorList* CControlSurfaceEvents::onMouseExit() {
    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    graphPointDirty = true;
    requestRedraw();
    hoverSegment = -1;
    isMouseOutside = true;
    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    refreshSliders();
    return nullptr;
}

CErrorList* CControlSurfaceEvents::beginBandwidthDrag() {
    // The start values are taken once per gesture. onMouseMove adds the whole offset to them, so
    // taking them again during the drag would count the earlier movement twice.
    if (isBandwidthDrag) return nullptr;
    isBandwidthDrag = true;
    TML_CHECK_OWNER(eventsDragInfo.startDrag(this, nullptr, false, true, true), fullName());
    // One start value per selection entry, so that the entries after a missing point keep theirs.
    startBandwidths.clear();
    for (int i = 0; i < selectedPoints.count(); ++i) {
        const CControlSurfacePoint* point = getPoint(selectedPoints[i]);
        // A missing point gets 0 as a placeholder. The value is not used while the point is
        // missing, because onMouseMove skips such entries, but it keeps both arrays in step.
        startBandwidths.add(point ? point->bandwidth : 0.0);
    }
    return nullptr;
}

CErrorList* CControlSurfaceEvents::scrollBy(double dx, double dy) {
    TML_CHECK_OWNER(scrollAxis(scrollerBaseViewX.resolve(), dx, false), fullName());
    TML_CHECK_OWNER(scrollAxis(scrollerBaseViewYAlt.resolve(), dy, true), fullName());
    return nullptr;
}

// Moves the selected points to their start position plus the whole drag offset, limits each result
// and marks the point for rewriting. Working from the start positions keeps rounding and earlier
// limiting from adding up: a point pushed against a limit returns to its place when the pointer
// does.
void CControlSurfaceEvents::dragPoints(bool linked, bool fine, bool outside) {
    // A press that ended after its selection step started no drag: its start positions are an
    // earlier press's.
    if (!dragInfo.isActive) return;
    // Both sizes are divisors below, so a plot smaller than one unit ends the call before any
    // state changes.
    if (plotWidth < 1.0 || plotHeight < 1.0) return;
    const CGlobalSettings* settings = globalSettings.get();
    // In tablet mode the drag pauses while the cursor is outside the surface, before its offset is
    // updated, and so the cursor is not wrapped.
    if (settings && settings->tabletMode()) {
        CPoint local;
        if (!getLocalCursorPos(local, false)) return;
    }
    dragInfo.updateDrag(fine);
    // Less than one unit from the start changes nothing, so a slight tremble during a click
    // neither moves points nor switches filters on.
    if (dragInfo.getDistanceFromStart() < 1.0) return;
    if (outside) dragInfo.wrapCursor(false);

    // The first real movement: filters that are off come on, and the grabbed layer's parameters
    // join the drag's entry; switching on is part of the drag, one gesture and one undo step.
    if (!isDragStarted && (pressSegment.isValid() || pressSegmentIndex != -1)) {
        isDragStarted = true;
        for (int i = 0; i < selectedPoints.count(); ++i) {
            const CControlSurfacePointRef ref = selectedPoints[i];
            if (!ref.isValid()) continue;
            const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
            if (!info || !info->filterModeParam || !info->prevFilterModeParam) continue;
            CUIParamValue mode;
            // The value is rounded the same way as in toggleFilterType, and a filter that is
            // already on is left as it is.
            if (roundHalfAway(info->filterModeParam->getValue(mode, ref.point, -1)[0]) != 0.0) continue;
            toggleFilterType(ref, true, false);
        }
        // The index of the pressed segment decides the layer when it is still within range;
        // otherwise the pressed point's own layer is used.
        const int32_t layer = pressSegmentIndex >= 0 && pressSegmentIndex < segments.count()
                                  ? segments[pressSegmentIndex]->first.layer
                                  : pressSegment.layer;
        if (const CControlSurfaceLayerInfo* info = layerAt(layer)) {
            touchedParams.clear();
            for (CUIParam* param :
                 {info->xyParam, info->xParam, info->yParam, info->bwParam, info->dynParam}) {
                if (!param) continue;
                touchedParams.add(param);
                changeCombiner.addUIParam(param);
            }
        }
    }

    const double dx = dragInfo.position.x / plotWidth;
    const double dy = dragInfo.position.y / plotHeight;
    const bool sweeping = sweep.isActive();
    bool dragsSegments = false;
    for (int i = 0; i < selectedPoints.count(); ++i) {
        const CControlSurfacePointRef ref = selectedPoints[i];
        CControlSurfacePoint* point = getPoint(ref);
        if (!point) continue;
        // The index is used without a check here and relies on getPoint having found the point in
        // that layer.
        CControlSurfaceLayerInfo* info = layers[ref.layer];
        if (info->isDragSegments) dragsSegments = true;
        bool fixedX = point->isFixedX;
        // In simple x-y mode the first and the last point keep their x, so the curve still spans
        // its range. The sweep's temporary layer is exempt.
        const bool simpleEnds = isSimpleXyParamMode && ref.layer != sweep.tempPointLayer;
        if (simpleEnds && (ref.point == 0 || ref.point == info->pointCount - 1)) fixedX = true;
        const double distance = info->minDistance;
        if (!fixedX) {
            // A selected point without a stored start position stays where it is, apart from the
            // limits below.
            double x = i < startPositions.count() ? startPositions[i].x + dx : point->x;
            if (isSimpleXyParamMode && !sweeping)
                x = std::min(std::max(x, info->pointAt(0)->x + kEndGap),
                             info->pointAt(info->pointCount - 1)->x - kEndGap);
            // Points of a layer that is not vertical keep their distance along x, vertical ones
            // along y. With neighbours at 0.40 and 0.60 and a distance of 0.05, x stays within
            // 0.45 .. 0.55. If there is no room for both gaps, the upper neighbour's limit wins
            // because it is applied last.
            if (!info->isVertical && distance > 0.0) {
                if (ref.point > 0) x = std::max(x, info->pointAt(ref.point - 1)->x + distance);
                if (ref.point + 1 < info->pointCount)
                    x = std::min(x, info->pointAt(ref.point + 1)->x - distance);
            }
            x = clampUnit(x);
            // The ends of the normalized range, 0 and 1, are mapped to plot positions, and the
            // point may not leave the stretch between them even if the plot is wider.
            const double lo = mapAxisValue(false, ref.layer, 0.0, false);
            const double hi = mapAxisValue(false, ref.layer, 1.0, false);
            point->x = x < lo ? lo : std::min(x, hi);
            markPointForRewrite(ref);
        }
        if (!point->isFixedY) {
            // Pointer y grows downwards and point y upwards, hence the minus. With a plot 200
            // high, dragging down by 20 takes a point from 0.6 to 0.5.
            double y = i < startPositions.count() ? startPositions[i].y - dy : point->y;
            if (info->isVertical && distance > 0.0) {
                if (ref.point > 0) y = std::max(y, info->pointAt(ref.point - 1)->y + distance);
                if (ref.point + 1 < info->pointCount)
                    y = std::min(y, info->pointAt(ref.point + 1)->y - distance);
            }
            y = clampUnit(y);
            const double lo = mapAxisValue(true, ref.layer, 0.0, false);
            const double hi = mapAxisValue(true, ref.layer, 1.0, false);
            point->y = y < lo ? lo : std::min(y, hi);
            markPointForRewrite(ref);
        }
        if (linked) {
            const int32_t other = findLayerByName(info->linkedLayer);
            // Each linked layer and point pair has one pending entry. Later steps of the drag find
            // it and add to it instead of queueing a second move.
            CControlSurfacePointMove* move = nullptr;
            for (int m = 0; m < pendingMoves.count() && !move; ++m)
                if (pendingMoves[m].layer == other && pendingMoves[m].point == ref.point)
                    move = &pendingMoves[m];
            if (!move) {
                CControlSurfacePointMove added;
                added.layer = other;
                added.point = ref.point;
                pendingMoves.add(added);
                move = &pendingMoves[pendingMoves.count() - 1];
            }
            // An axis is flagged only if the dragged point is free on it, and a flag once set
            // stays set for the entry.
            move->moveX |= point->isFixedX ? 0 : 1;
            move->moveY |= point->isFixedY ? 0 : 1;
            // These sums grow with each call, so they take the latest step, unlike the coordinates
            // above, which are recalculated from the whole offset.
            move->dx -= dragInfo.delta.x / plotWidth;
            move->dy -= dragInfo.delta.y / plotHeight;
        }
    }

    // The order is rebuilt after all selected points have moved, so the neighbour checks in the
    // loop work by index on one unchanged order.
    for (auto it = pointsToRewrite.begin(); it != pointsToRewrite.end(); ++it) rebuildPointOrder(it->key());
    for (auto it = layersToRewrite.begin(); it != layersToRewrite.end(); ++it) rebuildPointOrder(it->key());
    updateScrollOffsets();
    // Changes are applied during the drag only in simple x-y mode with a layer that drags
    // segments; otherwise the points just stay marked for rewriting.
    if (isSimpleXyParamMode && dragsSegments) CErrorList::logAndDelete(applyPointChanges());
}

void CControlSurfaceEvents::drawFreeform(double x, double y, bool ctrl) {
    const CPoint previous = lastStrokePos;
    lastStrokePos = CPoint{x, y};
    // This is the length of the path, not the distance from its start, so moving to and fro counts
    // too. Outside slider mode nothing is painted until it reaches the limit, but the last
    // position keeps following, so painting begins with the current piece and not with the whole
    // path.
    strokeLength += std::hypot(x - previous.x, y - previous.y);
    if (!isSliderMode && strokeLength < freehandRightButtonDelta) return;

    CArray<int32_t, 16> candidates;
    for (int32_t i = 0; i < pointMarkers.count(); ++i) {
        const CControlSurfacePointRef ref = pointMarkers[i]->ref;
        const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
        if (info && info->isEditable && !info->isInactive && getPoint(ref)) candidates.add(i);
    }
    for (int c = 0; c < candidates.count(); ++c) {
        const CControlSurfacePointMarker* marker = pointMarkers[candidates[c]];
        const CControlSurfacePointRef ref = marker->ref;
        CControlSurfaceLayerInfo* info = layers[ref.layer];
        const bool vertical = info->isVertical;
        // A vertical layer's points are found along x and painted in y; the others the other way.
        const double u = vertical ? marker->x : marker->y;
        const double a = vertical ? x : y;
        const double w = vertical ? previous.x : previous.y;
        double leftGap = kNoGap;
        double rightGap = kNoGap;
        // Finds the nearest neighbour on each side. Points at the same place are ignored by the
        // strict comparisons, so they do not shrink each other's share and are painted together.
        for (int o = 0; o < candidates.count(); ++o) {
            if (o == c) continue;
            const CControlSurfacePointMarker* other = pointMarkers[candidates[o]];
            const double v = vertical ? other->x : other->y;
            if (u - v > 0.0) leftGap = std::min(leftGap, u - v);
            if (v - u > 0.0) rightGap = std::min(rightGap, v - u);
        }
        double f = 0.0;
        // The point owns the space up to halfway to its neighbours and takes the pointer's own
        // position. Among points at 100, 140 and 200, the middle one owns 120 to 170, both ends
        // excluded.
        if (u - leftGap / 2.0 < a && a < u + rightGap / 2.0)
            f = 1.0;
        else if (std::min(w, a) < u && u < std::max(w, a))
            f = std::fabs(a - w) <= kStrokeTolerance ? 1.0 : std::fabs((u - w) / (a - w));
        else
            continue;

        double value = 0.0;
        CUIParam* param = info->xyParam;
        if (vertical) {
            // Screen y grows downwards, so the fraction is inverted: with the plot at 10 and 200
            // high, y = 60 gives 1 - 0.25 = 0.75.
            value = 1.0 - (previous.y + f * (y - previous.y) - plotY) / plotHeight;
            if (!param) param = info->yParam;
        } else {
            value = (previous.x + f * (x - previous.x) - plotX) / plotWidth;
            if (!param) param = info->xParam;
        }
        value = clampUnit(value);
        // Painting a point also switches its filter on, and that change is committed at once. For
        // a filter that is already on, toggleFilterType returns before its commit.
        toggleFilterType(ref, true, true);
        // Ctrl paints the default height, through the axis the point's coordinate uses.
        if (ctrl && info->yParam)
            value = clampUnit(
                mapAxisValue(vertical, ref.layer, info->yParam->getDefaultNormValue(ref.point, 0), false));
        CControlSurfacePoint* point = info->pointAt(ref.point);
        (vertical ? point->y : point->x) = value;
        markPointForRewrite(ref);
        // Only the first parameter painted is registered; once touchedParams has an entry, later
        // points add none.
        if (touchedParams.isEmpty() && param) {
            changeCombiner.addUIParam(param);
            touchedParams.add(param);
        }
    }
}

} // namespace tml
