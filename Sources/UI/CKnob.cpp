// CKnob: the class, its options and colour table, its UI parameter and the shown value, and the
// pointer entering and leaving.
#include "UI/CKnob.h"

#include "Core/ObjectClass.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewColorSlots.h"

#include <cmath>

namespace tml {

namespace knobclass {

// A shown value changes only by more than this (2^-52).
constexpr double kValueTolerance = 2.220446049250313e-16;

} // namespace knobclass

void CKnob::describe(CClassBinder<CKnob>& binder) {
    TML_BIND_ATTR(binder, "element", attrElement);
}

CErrorList* CKnob::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.setReportMissing(true);
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.setReportMissing(true);

    isLinkedActive = false;
    isLinkedInversed = false;
    // The links themselves are not bound here: bindLinkedKnobs is tried on entering, leaving,
    // pressing and turning the wheel.
    isLinkInversed = getAttrBool(CString("is-link-inversed"));
    isMultiChangeShown = false;

    centerXFraction = getAttrReal(CString("center-x"));
    centerYFraction = getAttrReal(CString("center-y"));
    zoneStart = getAttrReal(CString("zone-start"));
    zoneEnd = getAttrReal(CString("zone-end"));
    innerRadiusFraction = getAttrReal(CString("inner-radius"));
    outerRadiusFraction = getAttrReal(CString("outer-radius"));
    colorIndex = getAttrInt(CString("color-index"));
    // Stored directly and not through attrElement; the disabled state is worked out at the end of
    // initChilds.
    element = getAttrInt(CString("element"));

    if (colorSlots) {
        colorSlots->setColorName(0, CString());
        colorSlots->setColorName(1, CString("Indicator"));
        // A swatch that cannot be found names the accent "/" alone, as an index it lacks.
        CString accent("/");
        if (const CColorSwatch* swatch = colorSwatch.get()) accent.append(swatch->colorName(colorIndex));
        colorSlots->setColorName(2, accent);
    }
    return nullptr;
}

CErrorList* CKnob::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    CUIParamController* found = nullptr;
    // The lookup goes through a local, so the field is set only after it has succeeded.
    TML_CHECK_OWNER(findObjectChecked(found, CString(".ui-param-controller")), fullName());
    controller = found;
    knobLabels.init(this, CString(".knob-labels"), CString(), nullptr, CString());
    knobLabels.setReportMissing(true);
    multiChangeView.init(this, CString(), CString(), nullptr, CString("knob-multichange"));
    if (CErrorList* error = updateDisabledState()) return TML_PASS(TML_PASS(error, fullName()), fullName());
    return nullptr;
}

CErrorList* CKnob::attrElement(CAttrValue* attrValue) {
    // A missing value counts as element 0.
    const int32_t next = attrValue ? attrValue->getInt() : 0;
    if (next == element) return nullptr;
    element = next;
    if (CErrorList* error = updateDisabledState()) return TML_PASS(TML_PASS(error, fullName()), fullName());
    // A count of 0 skips the range test, so the new element's value is fetched whatever was
    // reported before. With a negative element the call returns at once and the knob keeps the
    // value it last showed.
    TML_CHECK_OWNER(updateParamState(uiParam, 0, 0), fullName());
    return nullptr;
}

CErrorList* CKnob::updateDisabledState() {
    bool disabled = element < 0;
    // Only a registered parameter that is inactive disables the knob; having none registered does
    // not.
    if (uiParam && !uiParam->isActive()) disabled = true;
    TML_CHECK_OWNER(setDisabled(disabled), fullName());
    return nullptr;
}

// ---- UI parameter ----------------------------------------------------------------------------

void CKnob::performRegisterUIParam(CUIParam* param) {
    // Parameters with another name are ignored, which leaves uiParam null until the right one
    // registers.
    if (param && param->getAttrString(CString("name")) == CString("ui-param")) uiParam = param;
}

// Serves deactivation too: the state is read again from the parameter's isActive, so it does not
// matter which of the two calls arrived. Neither can return an error, so it is logged and deleted
// here.
void CKnob::onUIParamActivated(CUIParam* param) {
    if (!param || param != uiParam) return;
    if (CErrorList* error = updateDisabledState()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

void CKnob::onUIParamDeactivated(CUIParam* param) {
    onUIParamActivated(param);
}

CErrorList* CKnob::updateParamState(CUIParam* param, int32_t first, int32_t count) {
    if (element < 0 || !param || param != uiParam) return nullptr;
    // A report with first 2 and count 3 covers elements 2 to 4, so a knob on element 5 leaves here
    // without a redraw.
    if (count > 0 && (element < first || element > first + count - 1)) return nullptr;
    CUIParamValue current;
    const double next = uiParam->getNormValue(current, element, -1)[0];
    // The comparison is with the value shown, not with the last one reported, so a run of tiny
    // changes still redraws once their sum passes the tolerance. A NaN compares false and leaves
    // the shown value alone.
    if (std::fabs(next - value) > knobclass::kValueTolerance) {
        value = next;
        requestRedraw();
    }
    return nullptr;
}

// ---- Enter and exit ----------------------------------------------------------------------------

CErrorList* CKnob::onMouseEnter() {
    if (isDisabledInChain()) return nullptr;
    bindLinkedKnobs();
    TML_CHECK_OWNER(setStates(CString("hover"), false), fullName());
    CGlobalSettings* settings = globalSettings.resolve();
    // The setting is read on each entry, so a change by the user takes effect the next time the
    // pointer comes in.
    if (CView* labels = knobLabels.resolve(); labels && settings && settings->showKnobLabels())
        TML_CHECK_OWNER(labels->setStates(CString("show"), false), fullName());
    return nullptr;
}

CErrorList* CKnob::onMouseExit() {
    if (isDisabledInChain()) return nullptr;
    bindLinkedKnobs();
    TML_CHECK_OWNER(unsetStates(CString("hover"), false), fullName());
    // Unlike on entry, the setting is not asked: labels shown before the user turned it off must
    // still be hidden.
    if (CView* labels = knobLabels.resolve())
        TML_CHECK_OWNER(labels->unsetStates(CString("show"), false), fullName());
    return nullptr;
}

} // namespace tml
