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
// User-interface thread only.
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

    // One step of the scroller base views towards scrollOffsetX and scrollOffsetY (15 % of the
    // distance); scrollOffsetsChanged is cleared once neither moves.
    [[nodiscard]] CErrorList* stepAutoScroll();
    // The rubber band from selectionAnchor to the pointer at (x, y) (view pixels): its cell, the
    // corner images' positions and, for a zoom rectangle, the zoom-in label.
    [[nodiscard]] CErrorList* updateSelectionArea(double x, double y);

    // The drag of the pointer handlers.
    CDragInfo eventsDragInfo;

    // Set by the pointer handlers: a point drag that hides the cursor, a press-and-drag the view
    // follows, a rubber band that zooms, and the rubber band's first corner (view pixels).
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
