// CReadOut: its children, the element and the disabled state, the shown text, commits and the
// pointer gestures handed to the controller.
#include "UI/CReadOut.h"

#include "Core/CAttrMap.h"
#include "Core/ObjectClass.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"

namespace tml {

namespace readoutclass {

// The text of an attribute, or fallback when it is missing or empty.
CString attrTextOr(const CObject& object, const char* name, const char* fallback) {
    const CString& text = object.getAttrString(CString(name));
    return text.isEmpty() ? CString(fallback) : text;
}

} // namespace readoutclass

void CReadOut::describe(CClassBinder<CReadOut>& binder) {
    TML_BIND_ATTR(binder, "element", attrElement);
}

// ---- Children ------------------------------------------------------------------------------------

CErrorList* CReadOut::init() {
    TML_CHECK_OWNER(CTextView::init(), fullName());
    element = -1;
    const CString bridgePath = getAttrString(CString("bridge"));
    const CString selectorPath = getAttrString(CString("group-selector"));
    const CString sharedPath = getAttrString(CString("shared-attribute"));
    hasSharedAttribute = !sharedPath.isEmpty();
    if (bridgePath.isEmpty() && sharedPath.isEmpty()) return nullptr;

    CAttrMap attributes;
    attributes.setFromText("bridge", bridgePath);
    attributes.setFromText("group-selector", selectorPath);
    attributes.setFromText("shared-attribute", sharedPath);
    const CString& sharedName = getAttrString(CString("shared-attribute-name"));
    if (!sharedName.isEmpty()) {
        // The UI parameter's value follows that attribute of the shared object.
        CString reference("{*/");
        reference.append(sharedPath);
        reference.append(" ");
        reference.append(sharedName);
        reference.append("}");
        attributes.setFromText("shared-attribute-value", reference);
    }
    // The element is not passed on: the read-out adds its own to every call.
    CUIParam* made = nullptr;
    TML_CHECK_OWNER(createChild(made, readoutclass::attrTextOr(*this, "ui-param-tag", "ui:ui-param"),
                                CString("ui-param"), true, nullptr, &attributes),
                    fullName());

    if (!getAttrBool(CString("needs-ui-param-controller")) || !uiParam) return nullptr;
    CAttrMap controllerAttributes;
    controllerAttributes.setFromText("ui-param", uiParam->fullName());
    CObject* madeController = nullptr;
    if (CErrorList* error =
            createChild(madeController,
                        readoutclass::attrTextOr(*this, "ui-param-controller-tag", "ui:ui-param-controller"),
                        CString("ui-param-controller"), true, nullptr, &controllerAttributes)) {
        // Without a controller the read-out still shows and takes typed values.
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
    }
    controller = dynamic_cast<CUIParamController*>(madeController);
    return nullptr;
}

CErrorList* CReadOut::initChilds() {
    TML_CHECK_OWNER(CTextView::initChilds(), fullName());
    TML_CHECK_OWNER(setElement(getAttrInt(CString("element"))), fullName());
    return nullptr;
}

// ---- Element and disabled state ----------------------------------------------------------------

CErrorList* CReadOut::attrElement(CAttrValue* value) {
    TML_CHECK_OWNER(setElement(value ? value->getInt() : 0), fullName());
    return nullptr;
}

CErrorList* CReadOut::setElement(int32_t next) {
    // Before init made the UI parameter the value only waits in the attribute for initChilds.
    if (!uiParam || next == element) return nullptr;
    element = next;
    TML_CHECK_OWNER(updateDisabledState(), fullName());
    TML_CHECK_OWNER(updateParamState(uiParam, 0, 0), fullName());
    return nullptr;
}

CErrorList* CReadOut::updateDisabledState() {
    bool disabled = element < 0;
    if (uiParam && !uiParam->isActive()) disabled = true;
    TML_CHECK_OWNER(setDisabled(disabled), fullName());
    return nullptr;
}

// ---- The UI parameter's reports ------------------------------------------------------------------

void CReadOut::performRegisterUIParam(CUIParam* param) {
    uiParam = param;
}

void CReadOut::onUIParamActivated(CUIParam* param) {
    if (!param || param != uiParam) return;
    if (CErrorList* error = updateDisabledState()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

void CReadOut::onUIParamDeactivated(CUIParam* param) {
    onUIParamActivated(param);
}

CString CReadOut::currentText() {
    CString text;
    if (uiParam && element != -1) uiParam->formatValue(element, text, -1, -1, 0);
    return text;
}

CErrorList* CReadOut::updateParamState(CUIParam* param, int32_t, int32_t) {
    if (!param) return nullptr;
    CString text;
    if (element != -1) param->formatValue(element, text, -1, -1, 0);
    if (text.isEmpty()) text = getAttrString(CString("default-value"));
    valueText = text;
    TML_CHECK_OWNER(setTitleText(valueText), fullName());
    return nullptr;
}

CErrorList* CReadOut::setTitleText(const CString& text) {
    // Stored as it is: braces in a value or a typed text are not attribute references.
    TML_CHECK_OWNER(setAttrText(CString("title"), text, true), fullName());
    return nullptr;
}

// ---- Commits -------------------------------------------------------------------------------------

CErrorList* CReadOut::notifyTextChanged() {
    CString typed;
    if (textWrapper) typed = textWrapper->getParagraph(0)->text.trim();
    if (uiParam) {
        const CString current = currentText().trim();
        if (typed.isEmpty()) typed = getAttrString(CString("default-value"));
        // The field falls back to the present value; a change shows when the audio side reports it.
        TML_CHECK_OWNER(setTitleText(current), fullName());
        if (typed != current) {
            uiParam->beginEdit(false, -1, nullptr);
            uiParam->setValueText(element, typed, 0);
            uiParam->endEdit();
        }
    } else if (!hasSharedAttribute) {
        TML_CHECK_OWNER(setTitleText(typed), fullName());
    }
    TML_CHECK_OWNER(CTextView::notifyTextChanged(), fullName());
    return nullptr;
}

// ---- Pointer -------------------------------------------------------------------------------------

CErrorList* CReadOut::onMousePress(CAttrMap* arguments) {
    if (controller) controller->startDrag(CUIParamController::kOffset, element, 1, nullptr);
    TML_CHECK_OWNER(CTextView::onMousePress(arguments), fullName());
    return nullptr;
}

CErrorList* CReadOut::onMouseMove(CAttrMap* arguments) {
    if (controller) controller->updateDrag(argumentFlag(arguments, "is-shift"), false, true);
    TML_CHECK_OWNER(CTextView::onMouseMove(arguments), fullName());
    return nullptr;
}

CErrorList* CReadOut::onMouseRelease(CAttrMap* arguments) {
    if (controller) controller->endDrag();
    TML_CHECK_OWNER(CTextView::onMouseRelease(arguments), fullName());
    return nullptr;
}

CErrorList* CReadOut::onMouseWheel(CAttrMap* arguments) {
    if (controller)
        controller->stepValues(argumentReal(arguments, "delta"), element, 1,
                               argumentFlag(arguments, "is-shift"));
    TML_CHECK_OWNER(CTextView::onMouseWheel(arguments), fullName());
    return nullptr;
}

} // namespace tml
