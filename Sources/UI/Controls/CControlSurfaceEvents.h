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
// Not filled in yet, so succeeding without effect: the auto-scroll timer's tick (it has nothing
// to scroll while no drag can run), copying to a group, the CSV dialogs and files, the freeform
// switches, the reset and the update timer's tick. "sel-next" and "sel-prev" step the selection;
// "unhold-timer" stops the unhold timer, releasing the held updates.
//
// User-interface thread only.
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

    // The drag of the pointer handlers.
    CDragInfo eventsDragInfo;
};

} // namespace tml
