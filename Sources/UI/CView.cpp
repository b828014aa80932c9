/*
 * Builds plain views, ties their attribute and event names to handlers, and supplies defaults that
 * subclasses can override. A view leaves create with its class description set but not yet
 * initialised, as init is a separate step.
 */
#include "UI/CView.h"

#include "Core/ObjectClass.h"
#include "UI/CViewColorSlots.h"
#include "UI/CWindowSharedData.h"

namespace tml {

// A view destroyed without detaching still releases its own colour slots.
CView::~CView() {
    // Borrowed slots belong to another view, and deleting them here would free them twice. A view
    // that never received slots holds null, which delete accepts.
    if (!sharesColorSlots) delete colorSlots;
}

CView* CView::create(CClassDescription* description) {
    CView* view = new CView();
    view->setClassDescription(description);
    return view;
}

void CView::describe(CClassBinder<CView>& binder) {
    // Handlers taking a CAttrMap use the _ARGS form, so a changed signature needs a changed
    // binding.
    TML_BIND_ATTR(binder, "brush-set", attrBrushSet);
    TML_BIND_ATTR(binder, "color", attrColor);
    TML_BIND_ATTR(binder, "image-set", attrImageSet);
    TML_BIND_ATTR(binder, "image-set-range", attrImageSetRange);
    TML_BIND_ATTR(binder, "is-gradient-animated", attrIsGradientAnimated);
    TML_BIND_ATTR(binder, "palette", attrPalette);
    TML_BIND_EVENT(binder, "close-window", onCloseWindow);
    TML_BIND_EVENT(binder, "dynamic-palette-updated", onDynamicPaletteUpdated);
    TML_BIND_EVENT(binder, "gradient-timer", onGradientTimer);
    TML_BIND_EVENT_ARGS(binder, "pre-close-window", onPreCloseWindow);
    TML_BIND_EVENT(binder, "popup-closed", onPopupClosed);
    TML_BIND_EVENT_ARGS(binder, "popup-created", onPopupCreated);
    TML_BIND_EVENT_ARGS(binder, "popup-result", onPopupResult);
    TML_BIND_EVENT_ARGS(binder, "popup-toggle", onPopupToggle);
    TML_BIND_EVENT(binder, "request-view-area-updates", onRequestViewAreaUpdates);
}

CErrorList* CView::onPopupClosed() {
    return nullptr;
}

void CView::paint() {}

bool CView::isPaintable(int32_t) {
    return true;
}

} // namespace tml
