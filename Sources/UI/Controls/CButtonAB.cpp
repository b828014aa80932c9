/*
 * Keeps one flag, the live side, in step with a UI parameter, the plug-in control, the view states
 * of two buttons and two letters. Each change of side goes through setABState: a release calls it
 * with notify, while a parameter update and the copy button's ready event call it without, so
 * neither of these writes the parameter or runs "on-ab". The look is applied on every call, which
 * lets initChilds and a late copy button catch up by passing the current side again.
 */
#include "UI/Controls/CButtonAB.h"

#include "Core/ObjectClass.h"
#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"

#include <cmath>

namespace tml {

void CButtonAB::describe(CClassBinder<CButtonAB>& binder) {
    TML_BIND_EVENT(binder, "copy-button-ready", onCopyButtonReady);
}

CErrorList* CButtonAB::init() {
    TML_CHECK_OWNER(CButton::init(), fullName());
    // The switch has no activity parameter: its declaration must not keep the handler inactive.
    missingAllowed = true;
    abStateParamId = registerUIParamName(CString(".ui-param-ab-state"), true);
    copyButton.init(this, CString(), CString(), this, CString("copy-button-path"));
    // When the copy button cannot be resolved yet, its "view-ready" arrives here as
    // "copy-button-ready" and onCopyButtonReady applies the look.
    if (!copyButton.resolve())
        listenObject(getFullName(getAttrString(CString("copy-button-path"))), CString("view-ready"),
                     CString("copy-button-ready"));
    CPluginControl* control = nullptr;
    TML_CHECK_OWNER(findObjectChecked(control, CString("ui.plugin-control")), fullName());
    pluginControl = control;
    return nullptr;
}

CErrorList* CButtonAB::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    TML_CHECK_OWNER(findObjectChecked(labelsView, CString(".labels")), fullName());
    TML_CHECK_OWNER(findObjectChecked(labelA, CString(".labels.a")), fullName());
    TML_CHECK_OWNER(findObjectChecked(labelB, CString(".labels.b")), fullName());
    TML_CHECK_OWNER(setABState(isStateA, false), fullName());
    return nullptr;
}

CErrorList* CButtonAB::setABState(bool stateA, bool notify) {
    if (stateA != isStateA) {
        // Stored before the parameter is written: if that write comes back through
        // updateNamedParamState, the side already matches and only the look is repeated.
        isStateA = stateA;
        if (notify) {
            // The qualifier matters: a plain "active" would find CButton::active, the button's
            // on-state, instead of the handler's flag.
            if (namedMode && CUIParamUpdateHandler::active) {
                const CNamedParam* entry = namedParam(abStateParamId);
                if (CUIParam* param = entry ? entry->param : nullptr) {
                    CUIParamValue value;
                    value[0] = stateA ? 0.0 : 1.0;
                    param->setValue(0, value, -1);
                }
            }
            if (pluginControl) TML_CHECK_OWNER(pluginControl->runEvent(CString("on-ab")), fullName());
        }
    }
    const CString state("b-state");
    CButton* copy = copyButton.resolve();
    if (stateA) {
        TML_CHECK_OWNER(unsetStates(state, false), fullName());
        if (copy) TML_CHECK_OWNER(copy->unsetStates(state, false), fullName());
    } else {
        TML_CHECK_OWNER(setStates(state, false), fullName());
        if (copy) TML_CHECK_OWNER(copy->setStates(state, false), fullName());
    }
    // Both letters are null until initChilds has found them, and a call before that changes only
    // the view states.
    if (labelA && labelB) {
        TML_CHECK_OWNER(labelA->setAttribute(CString("title"), CString(stateA ? "[B]A[/B]" : "A"), true),
                        fullName());
        TML_CHECK_OWNER(labelB->setAttribute(CString("title"), CString(stateA ? "B" : "[B]B[/B]"), true),
                        fullName());
    }
    return nullptr;
}

CErrorList* CButtonAB::onMouseRelease(CAttrMap* arguments) {
    // Flipped first, so whatever the button's release does already finds the new side.
    TML_CHECK_OWNER(setABState(!isStateA, true), fullName());
    TML_CHECK_OWNER(CButton::onMouseRelease(arguments), fullName());
    return nullptr;
}

CErrorList* CButtonAB::onPushedChanged(bool held) {
    if (labelsView)
        TML_CHECK_OWNER(
            labelsView->setAttribute(CString("inner-border"), CString(held ? "LT1" : "BR1"), true),
            fullName());
    return nullptr;
}

CErrorList* CButtonAB::onCopyButtonReady() {
    TML_CHECK_OWNER(setABState(isStateA, false), fullName());
    return nullptr;
}

CErrorList* CButtonAB::updateNamedParamState(const CUIParamUpdate& update) {
    TML_CHECK_OWNER(CButton::updateNamedParamState(update), fullName());
    if (update.id != abStateParamId || !update.param) return nullptr;
    CUIParamValue value;
    const double v = update.param->getValue(value, 0, -1)[0];
    // Rounding splits at one half: 0.4 gives 0 and shows A, 0.5 gives 1 and shows B.
    TML_CHECK_OWNER(setABState(std::round(v) == 0.0, false), fullName());
    return nullptr;
}

} // namespace tml
