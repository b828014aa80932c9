/*
 * Turns a control surface's attribute changes and named events into changes of its own state, its
 * layers' parameters and its scroller base views. describe ties each name to a handler, and
 * several handlers only pass the work on to the model in the base class. Auto-scrolling takes two
 * stages per tick: scrollAxisTowards settles the targets scrollOffsetX and scrollOffsetY, then
 * stepAutoScroll eases the views towards them. While the selection is followed,
 * scrollOffsetsChanged keeps those ticks working until neither view moves. Handlers that find no
 * layer, client or range to work on return null, which counts as success.
 */
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CMinMax.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace controlsurfaceevents {

// A dragging pointer is kept this many pixels inside the visible part.
constexpr double kAutoScrollMargin = 20.0;
// The share of the remaining distance one auto-scroll step covers.
constexpr double kAutoScrollStep = 0.15;
// Surfaces or views smaller than this on an axis do not scroll.
constexpr double kAutoScrollMinSize = 0.1;
// The zoom-in label shows once the rubber band's diagonal of a square of its width reaches this.
constexpr double kZoomLabelMinDiagonal = 10.0;

} // namespace controlsurfaceevents

using namespace controlsurfaceevents;

// The _ARGS form is for handlers that take the event's argument list, the plain form for those
// without parameters, so a handler whose signature changes needs its binding changed too.
void CControlSurfaceEvents::describe(CClassBinder<CControlSurfaceEvents>& binder) {
    TML_BIND_ATTR(binder, "is-crosshair-shown", attrIsCrosshairShown);
    TML_BIND_ATTR(binder, "is-slider-mode", attrIsSliderMode);
    TML_BIND_ATTR(binder, "ui-style-shadow-hidden", attrUiStyleShadowHidden);
    TML_BIND_ATTR(binder, "update-fps", attrUpdateFps);
    TML_BIND_EVENT(binder, "auto-scroll-timer", onAutoScrollTimer);
    TML_BIND_EVENT_ARGS(binder, "copy-group", onCopyGroup);
    TML_BIND_EVENT(binder, "csv-load", onCsvLoad);
    TML_BIND_EVENT(binder, "csv-save", onCsvSave);
    TML_BIND_EVENT(binder, "disable-freeform-drawing", onDisableFreeformDrawing);
    TML_BIND_EVENT_ARGS(binder, "min-max-update", onMinMaxUpdate);
    TML_BIND_EVENT_ARGS(binder, "perform-csv-load", onPerformCsvLoad);
    TML_BIND_EVENT_ARGS(binder, "perform-csv-save", onPerformCsvSave);
    TML_BIND_EVENT_ARGS(binder, "reset", onReset);
    TML_BIND_EVENT(binder, "sel-next", onSelNext);
    TML_BIND_EVENT(binder, "sel-prev", onSelPrev);
    TML_BIND_EVENT_ARGS(binder, "toggle-freeform-drawing", onToggleFreeformDrawing);
    TML_BIND_EVENT(binder, "unhold-timer", onUnholdTimer);
    TML_BIND_EVENT(binder, "update-timer", onUpdateTimer);
}

// eventsDragInfo is declared in this class, so the base class cannot end it; that happens here,
// before the base tears down the rest.
CErrorList* CControlSurfaceEvents::deinit() {
    if (eventsDragInfo.isActive) eventsDragInfo.endDrag();
    return CControlSurfaceBase::deinit();
}

// ---- Attributes ---------------------------------------------------------------------------------

CErrorList* CControlSurfaceEvents::attrIsCrosshairShown(CAttrValue* value) {
    // A null value counts as false, here and in the other two switches.
    const bool shown = value && value->getBool();
    if (shown == isCrosshairShown) return nullptr;
    isCrosshairShown = shown;
    requestRedraw();
    return nullptr;
}

CErrorList* CControlSurfaceEvents::attrIsSliderMode(CAttrValue* value) {
    const bool on = value && value->getBool();
    if (on == isSliderMode) return nullptr;
    isSliderMode = on;
    requestLayout();
    return nullptr;
}

CErrorList* CControlSurfaceEvents::attrUiStyleShadowHidden(CAttrValue* value) {
    isShadowHidden = value && value->getBool();
    requestRedraw();
    return nullptr;
}

// A null value reads as rate 0 and so takes the release path. A positive rate either re-times the
// existing timer or creates one, so there is at most one bound at a time.
CErrorList* CControlSurfaceEvents::attrUpdateFps(CAttrValue* value) {
    const int32_t fps = value ? value->getInt() : 0;
    if (fps <= 0) {
        if (CObject* timer = updateTimer.resolve()) timer->releaseBridged();
        // Without the reset the target would go on naming the released timer; cleared, it lets the
        // next positive rate build a new one.
        updateTimer.reset();
        return nullptr;
    }
    if (CObject* timer = updateTimer.resolve()) {
        TML_CHECK_OWNER(timer->setAttrInt(CString("fps"), fps, true), fullName());
        return nullptr;
    }
    // The rate goes in as an override at creation, so the timer does not first need the template's
    // own rate replaced.
    CAttrMap overrides;
    overrides.setInt("fps", fps);
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString(CString("timer-tag")), CString("update-timer"),
                                        true, &overrides, nullptr)) {
        // createChild can fail after it has already handed out a child, which must then be
        // destroyed here because updateTimer is not bound to it yet.
        if (timer) destroyTree(timer);
        return TML_PASS(error, fullName());
    }
    updateTimer.init(this, timer->fullName(), CString(), nullptr, CString());
    updateTimer.setReportMissing(true);
    return nullptr;
}

// ---- Events -------------------------------------------------------------------------------------

CErrorList* CControlSurfaceEvents::onAutoScrollTimer() {
    // These states leave the views where they are, even when a scroll towards the selection is
    // still pending.
    if (isSliderMode || isHiddenCursorDrag || isDragging || !viewArea) return nullptr;
    const CRect total = viewArea->totalRect();
    // Besides skipping tiny areas, this keeps the divisions by total.width and total.height below
    // away from zero.
    if (total.width < kAutoScrollMinSize || total.height < kAutoScrollMinSize) return nullptr;
    if (isAutoScrollDrag) {
        CPoint cursor;
        getLocalCursorPos(cursor, false);
        // The targets are first set to the present offsets. scrollAxisTowards leaves a target
        // alone when the pointer is well inside, so an older target would otherwise keep pulling
        // that axis.
        updateScrollOffsets();
        scrollAxisTowards(false, cursor.x / total.width, false);
        scrollAxisTowards(true, cursor.y / total.height, false);
        TML_CHECK_OWNER(stepAutoScroll(), fullName());
        TML_CHECK_OWNER(updateSelectionArea(cursor.x, cursor.y), fullName());
        return nullptr;
    }
    if (!scrollOffsetsChanged) return nullptr;
    // The first point found is measured from the view's real offset, later ones from the target
    // built so far. The requests therefore add up, and when the points do not all fit into the
    // visible part, the later ones win.
    bool found = false;
    for (int32_t i = 0; i < selectedPoints.count(); ++i) {
        const CControlSurfacePoint* point = getPoint(selectedPoints[i]);
        if (!point) continue;
        scrollAxisTowards(false, point->x, found);
        // Point heights count from the bottom, scroll offsets from the top, hence 1 - y: a point
        // at y 0.9 lies at 0.1 of the surface.
        scrollAxisTowards(true, 1.0 - point->y, found);
        found = true;
    }
    // The current band comes last, so it has the final say over the targets.
    if (const CControlSurfacePoint* point = getPoint(currentBand)) {
        scrollAxisTowards(false, point->x, found);
        scrollAxisTowards(true, 1.0 - point->y, found);
    }
    TML_CHECK_OWNER(stepAutoScroll(), fullName());
    return nullptr;
}

// Offset and ratio are fractions of the total size: the visible part runs from start to start +
// ratio. With size 1000, start 0.2 and ratio 0.5 it spans pixels 200 to 700. For f = 0.69, p = 690
// lies beyond 680, so p becomes 690 + 20 - 500 = 210 and the target 0.21. For f = 0.21, p = 210 is
// below 220 and gives 190, so 0.19. Between the margins the target stays as it is.
void CControlSurfaceEvents::scrollAxisTowards(bool vertical, double f, bool fromTarget) {
    CView* base = vertical ? scrollerBaseViewY.resolve() : scrollerBaseViewX.resolve();
    if (!base || !base->viewArea) return;
    const CViewArea* area = base->viewArea;
    const double size = vertical ? area->totalRect().height : area->totalRect().width;
    double offset = 0.0;
    // A view that does not scroll shows everything: with offset 0 and ratio 1 the clamping below
    // can only give the target 0.
    double ratio = 1.0;
    if (area->isScrollable()) {
        offset = area->value(vertical ? CViewArea::varOffsetY : CViewArea::varOffsetX);
        ratio = area->value(vertical ? CViewArea::varRatioY : CViewArea::varRatioX);
    }
    double& target = vertical ? scrollOffsetY : scrollOffsetX;
    const double start = fromTarget ? target : offset;
    if (size < kAutoScrollMinSize) return;
    double p = f * size;
    if (p > size * start - kAutoScrollMargin + size * ratio)
        p = p + kAutoScrollMargin - size * ratio;
    else if (p < size * start + kAutoScrollMargin)
        p = p - kAutoScrollMargin;
    else
        return;
    // p now holds the wanted first visible pixel, so this is p / size, held at 0 or above. The
    // next line stops the visible part from running past the end: with ratio 0.5 the target is at
    // most 0.5.
    double v = std::max(0.0, start + (p - size * start) / size);
    if (ratio + v > 1.0) v = 1.0 - ratio;
    target = v;
}

CErrorList* CControlSurfaceEvents::stepAutoScroll() {
    bool moving = false;
    for (int axis = 0; axis < 2; ++axis) {
        const bool vertical = axis == 1;
        CView* base = vertical ? scrollerBaseViewY.resolve() : scrollerBaseViewX.resolve();
        if (!base) continue;
        const CViewArea* area = base->viewArea;
        const double current =
            area ? double(area->value(vertical ? CViewArea::varOffsetY : CViewArea::varOffsetX)) : 0.0;
        const double target = vertical ? scrollOffsetY : scrollOffsetX;
        // With a current offset of 0.2 and a target of 0.4 the next one is 0.15 * 0.4 + 0.85 * 0.2
        // = 0.23. Each step shrinks with the distance left, so the movement slows down and needs
        // the tolerance below to come to an end.
        const double next = kAutoScrollStep * target + (1.0 - kAutoScrollStep) * current;
        const CString name(vertical ? "offset-y" : "offset-x");
        const double old = base->getAttrReal(name);
        if (std::fabs(old - next) > kTolerance) {
            moving = true;
            TML_CHECK_OWNER(base->setAttrReal(name, next, true), fullName());
        }
    }
    // Reached only when both axes are within the tolerance or have no base view; one axis still
    // moving keeps the flag.
    if (!moving) scrollOffsetsChanged = false;
    return nullptr;
}

CErrorList* CControlSurfaceEvents::updateSelectionArea(double x, double y) {
    // The extra pixel to the right and below takes in the pixel under the pointer. With the anchor
    // at (10, 10) and the pointer at (30, 5) the corner is (31, 5), and the area starts at (10, 5)
    // and measures 21 by 5, whichever way the drag runs.
    selectionCorner = CPoint{x > selectionAnchor.x ? x + 1.0 : x, y > selectionAnchor.y ? y + 1.0 : y};
    selectionArea = CRect{
        std::min(selectionAnchor.x, selectionCorner.x), std::min(selectionAnchor.y, selectionCorner.y),
        std::fabs(selectionCorner.x - selectionAnchor.x), std::fabs(selectionCorner.y - selectionAnchor.y)};
    // The cell must have the new rectangle before the image positions are worked out from it.
    setCellRect(selectionAreaCell, selectionArea);
    getAlignedImageCoords(60, true, -1, -1, selectionAreaCell, selectionImagePos[0].x,
                          selectionImagePos[0].y);
    getAlignedImageCoords(50, true, -1, -1, selectionAreaCell, selectionImagePos[1].x,
                          selectionImagePos[1].y);
    getAlignedImageCoords(60, true, 1, 1, selectionAreaCell, selectionImagePos[2].x, selectionImagePos[2].y);
    getAlignedImageCoords(50, true, 1, 1, selectionAreaCell, selectionImagePos[3].x, selectionImagePos[3].y);
    if (!isZoomSelection) return nullptr;
    CTextView* label = zoomInLabel.resolve();
    if (!label) return nullptr;
    const double w = selectionArea.width;
    // Only the width counts: 7 pixels give a diagonal of about 9.9 and hide the label, 8 give
    // about 11.3 and show it.
    const bool hidden = std::sqrt(2.0 * w * w) < kZoomLabelMinDiagonal;
    TML_CHECK_OWNER(label->setAttrInt(CString("is-hidden"), hidden ? 1 : 0, true), fullName());
    if (!hidden && label->viewArea) {
        label->viewArea->setOuterBorderLeft(selectionArea.x + 4.0 * uiScale);
        label->viewArea->setOuterBorderTop(selectionArea.y + 1.0 * uiScale);
    }
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onCopyGroup(CAttrMap* arguments) {
    const int32_t group = arguments ? arguments->getInt(CString("text")) : 0;
    for (int32_t layer = 0; layer < layers.count(); ++layer) {
        const CControlSurfaceLayerInfo* info = layers[layer];
        if (!info->isEditable || info->isInactive) continue;
        // Copying one parameter of the layer copies the group's whole set of its bridge.
        CUIParam* first = nullptr;
        for (CUIParam* param : {info->countParam, info->xyParam, info->xParam, info->yParam, info->bwParam,
                                info->dynParam, info->filterModeParam, info->prevFilterModeParam})
            if (!first && param) first = param;
        // The event counts groups from 1, copyToGroup from 0: text 3 is passed on as 2.
        if (first) first->copyToGroup(group - 1);
    }
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onDisableFreeformDrawing() {
    TML_CHECK_OWNER(setFreeformDrawing(activeLayer, false), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap* arguments) {
    const CString sender = arguments ? arguments->getString(CString("sender")) : CString();
    // Bound as the layers bind their ranges, so that it equals exactly those that name the sender.
    CTarget<CMinMax*> changed;
    changed.init(this, sender, CString(), nullptr, CString());
    // A sender that cannot be found is only logged; no layer is touched and no error is returned.
    if (!changed.resolve()) {
        logLine("Unable to find min/max object: %s // %s", sender.narrowed().chars8(),
                fullName().narrowed().chars8());
        return nullptr;
    }
    for (int32_t layer = 0; layer < layers.count(); ++layer) {
        CControlSurfaceLayerInfo* info = layers[layer];
        const bool onX = info->minMaxX.equals(changed);
        const bool onY = info->minMaxY.equals(changed);
        // A range can serve both axes of a layer; the xy parameter is still announced once, while
        // separate x and y parameters each get their own call.
        if (info->xyParam && (onX || onY))
            TML_CHECK_OWNER(onLayerParamChanged(layer, info->xyParam, 0, 0), fullName());
        if (onX && info->xParam) TML_CHECK_OWNER(onLayerParamChanged(layer, info->xParam, 0, 0), fullName());
        if (onY && info->yParam) TML_CHECK_OWNER(onLayerParamChanged(layer, info->yParam, 0, 0), fullName());
    }
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onReset(CAttrMap* arguments) {
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client) return nullptr;
    const CString title = arguments ? arguments->getString(CString("title")) : CString();
    const int32_t group = arguments ? arguments->getInt(CString("group")) : 0;
    CString undoTitle("Control surface reset");
    if (!title.isEmpty()) {
        undoTitle = title;
        undoTitle.append(" (");
        undoTitle.append(client->getGroupName(group));
        undoTitle.append(") reset");
    }
    const int32_t id = client->createUndoData(undoTitle, false, -1);
    // The resets below share the entry's id. Only when no entry was opened, with id -1, are they
    // told to create undo data themselves.
    const bool createUndo = id == -1;
    for (int32_t layer = 0; layer < layers.count(); ++layer) {
        const CControlSurfaceLayerInfo* info = layers[layer];
        // Only inactive layers are left out; unlike in onCopyGroup, layers that are not editable
        // take part.
        if (info->isInactive) continue;
        if (info->freeformDrawingParam) info->freeformDrawingParam->resetValue(0, createUndo, false, -1, id);
        for (CUIParam* param : {info->xyParam, info->xParam, info->yParam, info->bwParam, info->dynParam,
                                info->filterModeParam, info->prevFilterModeParam, info->countParam})
            if (param) param->resetValue(-1, createUndo, false, -1, id);
    }
    client->submitUndoData(id, CString());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onSelNext() {
    if (isSimpleXyParamMode) return nullptr;
    TML_CHECK_OWNER(stepSelection(1), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onSelPrev() {
    if (isSimpleXyParamMode) return nullptr;
    TML_CHECK_OWNER(stepSelection(-1), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onToggleFreeformDrawing(CAttrMap*) {
    const CControlSurfaceLayerInfo* info = layerAt(activeLayer);
    if (!info) return nullptr;
    TML_CHECK_OWNER(setFreeformDrawing(activeLayer, !info->isFreeformDrawing), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onUnholdTimer() {
    TML_CHECK_OWNER(stopUnholdTimer(), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onUpdateTimer() {
    TML_CHECK_OWNER(applyPointChanges(), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onMouseEnter() {
    // Cleared before the read-outs are refreshed, so that the pointer already counts as inside by
    // then.
    isMouseOutside = false;
    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    return nullptr;
}

} // namespace tml
