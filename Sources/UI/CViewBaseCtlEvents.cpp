#include "UI/CViewBaseCtlEvents.h"

#include "Core/ObjectClass.h"

namespace tml {

void CViewBaseCtlEvents::describe(CClassBinder<CViewBaseCtlEvents>& binder) {
    TML_BIND_ATTR(binder, "is-click-through", attrIsClickThrough);
    TML_BIND_EVENT(binder, "blur", onBlur);
    TML_BIND_EVENT_ARGS(binder, "focus", onFocus);
    TML_BIND_EVENT_ARGS(binder, "key-press", onKeyPress);
    TML_BIND_EVENT_ARGS(binder, "key-release", onKeyRelease);
    TML_BIND_EVENT(binder, "mouse-cancel", onMouseCancel);
    TML_BIND_EVENT(binder, "mouse-cancel-r", onMouseCancelR);
    TML_BIND_EVENT(binder, "mouse-enter", onMouseEnter);
    TML_BIND_EVENT(binder, "mouse-exit", onMouseExit);
    TML_BIND_EVENT(binder, "mouse-top-exit", onMouseTopExit);
    TML_BIND_EVENT_ARGS(binder, "mouse-move", onMouseMove);
    TML_BIND_EVENT_ARGS(binder, "mouse-press", onMousePress);
    TML_BIND_EVENT_ARGS(binder, "mouse-press-r", onMousePressR);
    TML_BIND_EVENT_ARGS(binder, "mouse-release", onMouseRelease);
    TML_BIND_EVENT_ARGS(binder, "mouse-release-r", onMouseReleaseR);
    TML_BIND_EVENT_ARGS(binder, "mouse-wheel", onMouseWheel);
    TML_BIND_EVENT_ARGS(binder, "mouse-xbutton-press", onMouseXButtonPress);
    TML_BIND_EVENT_ARGS(binder, "mouse-xbutton-release", onMouseXButtonRelease);
}

CErrorList* CViewBaseCtlEvents::init() {
    TML_CHECK(CViewBaseState::init());
    return nullptr;
}

// ---- What a plain view does not handle ---------------------------------------------------------

CErrorList* CViewBaseCtlEvents::onBlur() {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onFocus(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onKeyPress(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onKeyRelease(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseTopExit() {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseWheel(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseXButtonPress(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseXButtonRelease(CAttrMap*) {
    return nullptr;
}

// ---- Commands and states -----------------------------------------------------------------------
// Each succeeds doing nothing until the view's commands and states are built.

CErrorList* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseCancel() {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseCancelR() {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseEnter() {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseExit() {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseMove(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMousePress(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMousePressR(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseRelease(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap*) {
    return nullptr;
}

} // namespace tml
