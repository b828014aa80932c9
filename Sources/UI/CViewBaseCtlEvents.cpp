/*
 * Connects input event names to handlers and supplies their default behaviour. The pointer
 * handlers turn an event into the command of the same name, while the others here accept the event
 * and do nothing. Entering and leaving also share the "hover" state, which one sets and the other
 * removes after its command. The routing flags are loaded from attributes once the lower layers
 * have initialised, and a failed step hands its error to the caller.
 */
#include "UI/CViewBaseCtlEvents.h"

#include "Core/ObjectClass.h"
#include "UI/CView.h"

namespace tml {

// Handlers that take a CAttrMap are bound with the ARGS form, the others with the plain one, so a
// changed signature needs a change here too. A new handler is reached by its event name only once
// it is bound here.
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
    // A failure in the lower layers returns before any flag is read, so the flags keep their
    // member defaults. That matters for isClickThrough, which defaults to true but after a
    // successful init holds what the attribute says.
    TML_CHECK(CViewBaseState::init());
    isClickThrough = getAttrBool(CString("is-click-through"));
    isFocusable = getAttrBool(CString("is-focusable"));
    isIntercepting = getAttrBool(CString("is-intercepting"));
    isInterceptingAllowChilds = getAttrBool(CString("is-intercepting-allow-childs"));
    return nullptr;
}

// Tells the window named by the root view's "window" attribute that the focus is gone. A name that
// finds no object counts as success, so a view without a window can call this freely.
CErrorList* CView::sendFocusLost() {
    const CString window(placementRoot ? placementRoot->getAttrString(CString("window")) : CString());
    CObject* target = findObject(window);
    if (!target) return nullptr;
    TML_CHECK_OWNER(target->runEvent(CString("focus-lost")), fullName());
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

CErrorList* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue* value) {
    isClickThrough = value->getBool();
    return nullptr;
}

// Passes null for the arguments, so a command bound to a cancel must not expect a pointer
// position.
CErrorList* CViewBaseCtlEvents::onMouseCancel() {
    TML_CHECK(runCommand(CString("mouse-cancel"), nullptr));
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseCancelR() {
    TML_CHECK(runCommand(CString("mouse-cancel-r"), nullptr));
    return nullptr;
}

// The command runs before the state is set, so it still sees the view without "hover". If the
// command fails, the state is not set.
CErrorList* CViewBaseCtlEvents::onMouseEnter() {
    TML_CHECK(runCommand(CString("mouse-enter"), nullptr));
    TML_CHECK(setStates(CString("hover"), false));
    return nullptr;
}

// Mirrors onMouseEnter: the command still sees "hover", which is removed only once the command has
// succeeded.
CErrorList* CViewBaseCtlEvents::onMouseExit() {
    TML_CHECK(runCommand(CString("mouse-exit"), nullptr));
    TML_CHECK(unsetStates(CString("hover"), false));
    return nullptr;
}

// The event's argument map goes to the command unchanged.
CErrorList* CViewBaseCtlEvents::onMouseMove(CAttrMap* arguments) {
    TML_CHECK(runCommand(CString("mouse-move"), arguments));
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMousePress(CAttrMap* arguments) {
    TML_CHECK(runCommand(CString("mouse-press"), arguments));
    return nullptr;
}

// The "-r" events run commands of their own, so a command bound to "mouse-press" does not run for
// them.
CErrorList* CViewBaseCtlEvents::onMousePressR(CAttrMap* arguments) {
    TML_CHECK(runCommand(CString("mouse-press-r"), arguments));
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseRelease(CAttrMap* arguments) {
    TML_CHECK(runCommand(CString("mouse-release"), arguments));
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap* arguments) {
    TML_CHECK(runCommand(CString("mouse-release-r"), arguments));
    return nullptr;
}

} // namespace tml
