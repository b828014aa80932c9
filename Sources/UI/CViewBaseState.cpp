#include "UI/CViewBaseState.h"

#include "Core/ObjectClass.h"

namespace tml {

void CViewBaseState::describe(CClassBinder<CViewBaseState>& binder) {
    TML_BIND_EVENT_ARGS(binder, "set-state", onSetState);
    TML_BIND_EVENT(binder, "timer", onTimer);
    TML_BIND_EVENT_ARGS(binder, "unset-state", onUnsetState);
}

CErrorList* CViewBaseState::init() {
    TML_CHECK(CViewBasePlacement::init());
    return nullptr;
}

CErrorList* CViewBaseState::initChilds() {
    TML_CHECK(CObject::initChilds());
    return nullptr;
}

// The state events succeed doing nothing until the view states are built.

CErrorList* CViewBaseState::onSetState(CAttrMap*) {
    return nullptr;
}

CErrorList* CViewBaseState::onTimer() {
    return nullptr;
}

CErrorList* CViewBaseState::onUnsetState(CAttrMap*) {
    return nullptr;
}

} // namespace tml
