#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CMinMax.h"

namespace tml {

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

CErrorList* CControlSurfaceEvents::deinit() {
    if (eventsDragInfo.isActive) eventsDragInfo.endDrag();
    return CControlSurfaceBase::deinit();
}

// ---- Attributes ---------------------------------------------------------------------------------

CErrorList* CControlSurfaceEvents::attrIsCrosshairShown(CAttrValue* value) {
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

CErrorList* CControlSurfaceEvents::attrUpdateFps(CAttrValue* value) {
    const int32_t fps = value ? value->getInt() : 0;
    if (fps <= 0) {
        if (CObject* timer = updateTimer.resolve()) timer->releaseBridged();
        updateTimer.reset();
        return nullptr;
    }
    if (CObject* timer = updateTimer.resolve()) {
        TML_CHECK_OWNER(timer->setAttrInt(CString("fps"), fps, true), fullName());
        return nullptr;
    }
    CAttrMap overrides;
    overrides.setInt("fps", fps);
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString(CString("timer-tag")), CString("update-timer"),
                                        true, &overrides, nullptr)) {
        if (timer) destroyTree(timer);
        return TML_PASS(error, fullName());
    }
    updateTimer.init(this, timer->fullName(), CString(), nullptr, CString());
    updateTimer.setReportMissing(true);
    return nullptr;
}

// ---- Events -------------------------------------------------------------------------------------

CErrorList* CControlSurfaceEvents::onAutoScrollTimer() {
    // Nothing scrolls without a drag held near an edge.
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onCopyGroup(CAttrMap*) {
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onCsvLoad() {
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onCsvSave() {
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onDisableFreeformDrawing() {
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap* arguments) {
    const CString sender = arguments ? arguments->getString(CString("sender")) : CString();
    // Bound as the layers bind their ranges, so that it equals exactly those that name the sender.
    CTarget<CMinMax*> changed;
    changed.init(this, sender, CString(), nullptr, CString());
    if (!changed.resolve()) {
        logLine("Unable to find min/max object: %s // %s", sender.narrowed().chars8(),
                fullName().narrowed().chars8());
        return nullptr;
    }
    for (int32_t layer = 0; layer < layers.count(); ++layer) {
        CControlSurfaceLayerInfo* info = layers[layer];
        const bool onX = info->minMaxX.equals(changed);
        const bool onY = info->minMaxY.equals(changed);
        if (info->xyParam && (onX || onY))
            TML_CHECK_OWNER(onLayerParamChanged(layer, info->xyParam, 0, 0), fullName());
        if (onX && info->xParam) TML_CHECK_OWNER(onLayerParamChanged(layer, info->xParam, 0, 0), fullName());
        if (onY && info->yParam) TML_CHECK_OWNER(onLayerParamChanged(layer, info->yParam, 0, 0), fullName());
    }
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onPerformCsvLoad(CAttrMap*) {
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onPerformCsvSave(CAttrMap*) {
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onReset(CAttrMap*) {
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
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onUnholdTimer() {
    TML_CHECK_OWNER(stopUnholdTimer(), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onUpdateTimer() {
    return nullptr;
}

} // namespace tml
