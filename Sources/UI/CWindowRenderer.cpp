#include "UI/CWindowRenderer.h"

#include "UI/RenderClock.h"

#include "Core/ObjectClass.h"

namespace tml {

CWindowRenderer::CWindowRenderer() = default;
CWindowRenderer::~CWindowRenderer() = default;

void CWindowRenderer::describe(CClassBinder<CWindowRenderer>& binder) {
    TML_BIND_ATTR(binder, "x", attrXY);
    TML_BIND_ATTR(binder, "y", attrXY);
    TML_BIND_EVENT(binder, "activate-window", onActivateWindow);
    TML_BIND_EVENT(binder, "auto-click-timer", onAutoClickTimer);
    TML_BIND_EVENT_ARGS(binder, "change-key-focus", onChangeKeyFocus);
    TML_BIND_EVENT(binder, "close-app", onCloseApp);
    TML_BIND_EVENT(binder, "close-window", onCloseWindow);
    TML_BIND_EVENT(binder, "constrain-window", onConstrainWindow);
    TML_BIND_EVENT(binder, "content-ready", onContentReady);
    TML_BIND_EVENT(binder, "deactivate-timer", onDeactivateTimer);
    TML_BIND_EVENT(binder, "deactivate-window", onDeactivateWindow);
    TML_BIND_EVENT(binder, "focus-lost", onFocusLost);
    TML_BIND_EVENT_ARGS(binder, "key-press", onKeyPress);
    TML_BIND_EVENT_ARGS(binder, "key-release", onKeyRelease);
    TML_BIND_EVENT_ARGS(binder, "mouse-button", onMouseButton);
    TML_BIND_EVENT(binder, "mouse-button-reset", onMouseButtonReset);
    TML_BIND_EVENT(binder, "mouse-exit", onMouseExit);
    TML_BIND_EVENT_ARGS(binder, "mouse-move", onMouseMove);
    TML_BIND_EVENT_ARGS(binder, "mouse-wheel", onMouseWheel);
    TML_BIND_EVENT_ARGS(binder, "mouse-xbutton", onMouseXButton);
    TML_BIND_EVENT_ARGS(binder, "paint", onPaint);
    TML_BIND_EVENT(binder, "perform-close-window", onPerformCloseWindow);
    TML_BIND_EVENT_ARGS(binder, "popup-changed", onPopupChanged);
    TML_BIND_EVENT(binder, "popup-close", onPopupClose);
    TML_BIND_EVENT(binder, "popup-position-timer", onPopupPositionTimer);
    TML_BIND_EVENT(binder, "render-timer", onRenderTimer);
    TML_BIND_EVENT(binder, "reset-auto-click", onResetAutoClick);
    TML_BIND_EVENT_ARGS(binder, "update-window-bounds", onUpdateWindowBounds);
    TML_BIND_EVENT(binder, "update-window-origin", onUpdateWindowOrigin);
    TML_BIND_EVENT(binder, "winpos-store-timer", onWinposStoreTimer);
}

CErrorList* CWindowRenderer::updateWindowOrigin() {
    return onUpdateWindowOrigin();
}

double CWindowRenderer::renderTime() {
    return renderClock();
}

// Handlers of the window layer's operations. Until those exist, each succeeds and changes nothing.

CErrorList* CWindowRenderer::attrXY(CAttrValue* value) {
    return nullptr;
}
CErrorList* CWindowRenderer::onActivateWindow() {
    return nullptr;
}
CErrorList* CWindowRenderer::onAutoClickTimer() {
    return nullptr;
}
CErrorList* CWindowRenderer::onChangeKeyFocus(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onCloseApp() {
    return nullptr;
}
CErrorList* CWindowRenderer::onCloseWindow() {
    return nullptr;
}
CErrorList* CWindowRenderer::onConstrainWindow() {
    return nullptr;
}
CErrorList* CWindowRenderer::onContentReady() {
    return nullptr;
}
CErrorList* CWindowRenderer::onDeactivateTimer() {
    return nullptr;
}
CErrorList* CWindowRenderer::onDeactivateWindow() {
    return nullptr;
}
CErrorList* CWindowRenderer::onFocusLost() {
    return nullptr;
}
CErrorList* CWindowRenderer::onKeyPress(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onKeyRelease(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onMouseButton(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onMouseExit() {
    return nullptr;
}
CErrorList* CWindowRenderer::onMouseMove(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onPaint(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onPerformCloseWindow() {
    return nullptr;
}
CErrorList* CWindowRenderer::onPopupChanged(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onPopupClose() {
    return nullptr;
}
CErrorList* CWindowRenderer::onRenderTimer() {
    return nullptr;
}
CErrorList* CWindowRenderer::onResetAutoClick() {
    return nullptr;
}
CErrorList* CWindowRenderer::onUpdateWindowBounds(CAttrMap* arguments) {
    return nullptr;
}
CErrorList* CWindowRenderer::onUpdateWindowOrigin() {
    return nullptr;
}
CErrorList* CWindowRenderer::onWinposStoreTimer() {
    return nullptr;
}

// ---- The operations that are this object's alone -----------------------------------------------

CErrorList* CWindowRenderer::onMouseButtonReset() {
    return nullptr;
}

CErrorList* CWindowRenderer::onPopupPositionTimer() {
    return nullptr;
}

CErrorList* CWindowRenderer::onMouseWheel(CAttrMap* arguments) {
    TML_CHECK(onMouseMove(arguments));
    return nullptr;
}

CErrorList* CWindowRenderer::onMouseXButton(CAttrMap* arguments) {
    TML_CHECK(onMouseButton(arguments));
    return nullptr;
}

} // namespace tml
