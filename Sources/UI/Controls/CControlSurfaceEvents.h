#pragma once
// The control surface's attribute and event handlers, on top of its model. The class description
// of a surface binds, after every name a view understands, four attributes and fourteen events,
// each to one virtual operation here; an error a handler returns gets the location of the binding.
//
// Attributes: "is-crosshair-shown" (a change redraws), "is-slider-mode" (a change re-lays out the
// surface), "ui-style-shadow-hidden" (redraws, also when unchanged) and "update-fps" (the rate of
// the child timer "update-timer", made from the run-time template "timer-tag" on the first positive
// rate, re-timed by later ones and released by 0, a negative rate or one that is no number).
//
// Events: "auto-scroll-timer" (the auto-scroll timer's tick), "copy-group", "csv-load", "csv-save",
// "disable-freeform-drawing", "min-max-update" (a layer's range named by "sender" changed: the
// layers bound to it read their points again), "perform-csv-load", "perform-csv-save", "reset",
// "sel-next", "sel-prev" (nothing in simple x-y mode), "toggle-freeform-drawing", "unhold-timer"
// and "update-timer". Handlers with arguments get an empty list when the event comes without one.
//
// "copy-group" copies each editable, active layer's first bound parameter into the group "text"
// names (1-based); "reset" resets every active layer's parameters as one undo entry ("Control
// surface reset", or "TITLE (GROUP NAME) reset"); "toggle-freeform-drawing" and
// "disable-freeform-drawing" switch the active layer; "update-timer" writes the pending point
// changes; the pointer entering the surface only refreshes the read-outs (no "mouse-enter"
// commands run). The auto-scroll timer keeps a dragging pointer 20 pixels inside the visible part
// of the scroller base views, or the selection in sight once the offsets were taken over, and
// moves the views 15 % of the remaining way per tick. The CSV point files are
// CControlSurfaceCsv.cpp's.
//
// Pointer gestures (CControlSurfacePress.cpp, CControlSurfaceRelease.cpp, CControlSurfaceMove.cpp,
// CControlSurfaceWheel.cpp): the left press selects (Shift toggles) and grabs the point or segment
// under the pointer, then drags the selection (Ctrl: vertical only, Ctrl + Alt: horizontal only,
// Shift: fine), draws a selection rectangle (Shift on empty ground with
// "is-selection-area-enabled") or a zoom rectangle (Alt with "is-zooming-enabled"), or starts a
// sweep (Ctrl on empty ground); its double click resets the zoom (with Alt), resets the selected
// heights (with Ctrl), switches a band's filter off and on (removes a simple x-y point) or adds a
// point. Left and right button together, or Alt alone, over a hovered point turn the drag into a
// bandwidth adjustment of the selection. The right button pans with Alt and "is-zooming-enabled",
// draws freehand where that is allowed, else opens the point popup; its click away from the
// selection selects the current layer's points. A freeform stroke paints the points it passes.
// The wheel changes bandwidths (slider mode and simple x-y mode: the value), the extra buttons
// step the hovered band's filter type, and a popup result sets the selection's filter type,
// removes a point or adds one. Every gesture is one undo entry.
//
// User-interface thread only.
#include "Core/CArray.h"
#include "UI/CIntPoint.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace tml {

class CControlSurfaceEvents : public CControlSurfaceBase {
    TML_OBJECT_CLASS(CControlSurfaceEvents)

public:
    CControlSurfaceEvents() = default;
    ~CControlSurfaceEvents() override = default;

    static void describe(CClassBinder<CControlSurfaceEvents>& binder);

    // Ends the drag of the event handlers too.
    [[nodiscard]] CErrorList* deinit() override;

    [[nodiscard]] virtual CErrorList* attrIsCrosshairShown(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsSliderMode(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrUiStyleShadowHidden(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrUpdateFps(CAttrValue* value);

    [[nodiscard]] virtual CErrorList* onAutoScrollTimer();
    [[nodiscard]] virtual CErrorList* onCopyGroup(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onCsvLoad();
    [[nodiscard]] virtual CErrorList* onCsvSave();
    [[nodiscard]] virtual CErrorList* onDisableFreeformDrawing();
    [[nodiscard]] virtual CErrorList* onMinMaxUpdate(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPerformCsvLoad(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPerformCsvSave(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onReset(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onSelNext();
    [[nodiscard]] virtual CErrorList* onSelPrev();
    [[nodiscard]] virtual CErrorList* onToggleFreeformDrawing(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onUnholdTimer();
    [[nodiscard]] virtual CErrorList* onUpdateTimer();
    // Clears isMouseOutside and refreshes the read-outs instead of the view's hover handling.
    [[nodiscard]] CErrorList* onMouseEnter() override;

    // ---- Pointer gestures -----------------------------------------------------------------------

    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    // Forgets the hover; the pointer counts as outside.
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CAttrMap* arguments) override;
    // "xbutton" 1 steps the hovered band's filter type forward, 2 back, both wrapping.
    [[nodiscard]] CErrorList* onMouseXButtonRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onPopupResult(CAttrMap* arguments) override;
    // The offsets of the scroller base views' areas become the auto-scroll targets (0 for a view
    // that is not scrollable); nothing before init.
    void updateScrollOffsets() override;

    // "offset-x" and "offset-y" of the scroller base views to 0, "ratio-x" and "ratio-y" to 1.
    [[nodiscard]] CErrorList* resetZoom();
    // Zooms the scroller base views to the rectangle from zoomStart to (ex, ey) (plot fractions)
    // when it spans 10 pixels or more.
    [[nodiscard]] CErrorList* applyZoomRect(double ex, double ey);
    // Moves the scroller base views by fractions of the plot, keeping them within 0 .. 1.
    [[nodiscard]] CErrorList* scrollBy(double dx, double dy);
    // Starts the bandwidth adjustment of the selection (nothing while it runs).
    [[nodiscard]] CErrorList* beginBandwidthDrag();
    // One step of the point drag: the selection moves by the drag's position from where each
    // point was at the press, within its layer's and parameter's limits; linked mirrors the move
    // onto the linked layer's points.
    void dragPoints(bool linked, bool fine, bool outside);
    // One step of a freeform stroke to (x, y) (view pixels); ctrl paints the defaults.
    void drawFreeform(double x, double y, bool ctrl);
    // Starts a freeform stroke at (x, y): hover forgotten, the first step drawn.
    void startStroke(double x, double y, bool ctrl);
    // The update timer's tick writes the pending point changes while a gesture runs.
    void listenUpdateTimer(bool on);

    // One step of the scroller base views towards scrollOffsetX and scrollOffsetY (15 % of the
    // distance); scrollOffsetsChanged is cleared once neither moves.
    [[nodiscard]] CErrorList* stepAutoScroll();
    // The rubber band from selectionAnchor to the pointer at (x, y) (view pixels): its cell, the
    // corner images' positions and, for a zoom rectangle, the zoom-in label.
    [[nodiscard]] CErrorList* updateSelectionArea(double x, double y);

    // The bandwidth adjustment's drag (dragInfo is the point drag's and panning's).
    CDragInfo eventsDragInfo;

    // Gesture state. The left press's gesture runs (cleared by its release); Shift was held at
    // it; the next left release does nothing (after a Ctrl double click reset); the selection was
    // not empty at the press; the drag has moved a pixel; the bandwidth adjustment runs.
    bool isPointDragGesture = false;
    bool isShiftAtPress = false;
    bool isSkipRelease = false;
    bool hadSelection = false;
    bool isDragStarted = false;
    bool isBandwidthDrag = false;
    // A rubber band is being drawn (painted while set), the view is being panned.
    bool isSelectionAreaActive = false;
    bool isPanning = false;
    // Whether the layer of the most recently placed point is vertical; it sets the point drag's
    // axis.
    bool isLastLayerVertical = false;
    // Per selection entry at the press: the point's position (0, 0 for a missing point); at the
    // bandwidth adjustment's start: its bandwidth (0 for a missing point).
    CArray<CPoint, 4> startPositions;
    CArray<double, 4> startBandwidths;
    // The selection at the press and before a segment was grabbed, restored by the release.
    CArray<CControlSurfacePointRef, 4> selectionBeforePress;
    CArray<CControlSurfacePointRef, 4> selectionBeforeSegmentGrab;
    CControlSurfacePointRef previousCurrentBand;
    // The pointer minus the grabbed item's position; the zoom rectangle's first corner (plot
    // fractions).
    CPoint grabOffset;
    CPoint zoomStart;
    // The freeform stroke: the pointer's last position, the length drawn, and the one parameter
    // whose changes its undo entry gathers.
    CPoint lastStrokePos;
    double strokeLength = 0.0;
    CArray<CUIParam*, 4> touchedParams;

    // Set by the left press: a point drag that hides the cursor (the release puts it back over the
    // grabbed item), a press-and-drag the view follows, a rubber band that zooms, and the rubber
    // band's first corner (view pixels).
    bool isHiddenCursorDrag = false;
    bool isAutoScrollDrag = false;
    bool isZoomSelection = false;
    CPoint selectionAnchor;
    // The rubber band's moving corner, and where its corner images go (window pixels): image 60
    // top-left, image 50 top-left, image 60 bottom-right, image 50 bottom-right.
    CPoint selectionCorner;
    CIntPoint selectionImagePos[4];

    // Moves the scroll target of one axis so that the position f (a fraction of the surface) lies
    // 20 pixels inside the visible part of the base view, starting from its own offset or the
    // present target.
    void scrollAxisTowards(bool vertical, double f, bool fromTarget);
};

} // namespace tml
