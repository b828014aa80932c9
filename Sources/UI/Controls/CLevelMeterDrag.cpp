// CLevelMeter: the threshold drag. Pointer events go to the threshold knob named by "target-knob"
// while the meter shows a threshold, and a finished drag puts the pointer at the threshold's place
// on the meter. Without a target nothing happens, not even the view's own handling of the event.
#include "UI/Controls/CLevelMeter.h"

#include "Core/CAttrMap.h"
#include "UI/CHIDInfo.h"
#include "UI/CKnob.h"
#include "UI/CRuler.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace tml {

// With no thresholds it returns before reading the attribute or searching. A "target-knob" of
// "comp" looks up "comp.knob-base". A path that finds nothing, or an object of another class,
// leaves the dynamic_cast with nullptr, so callers test the result before use.
CKnob* CLevelMeter::findTargetKnob() {
    if (thresholds.count() == 0) return nullptr;
    CString path = getAttrString(CString("target-knob"));
    if (path.isEmpty()) return nullptr;
    path.append(".knob-base");
    return dynamic_cast<CKnob*>(findObject(path));
}

// The knob is looked up again for each event instead of being stored, so a changed attribute
// counts from the next event and no old pointer is kept.
CErrorList* CLevelMeter::onMouseEnter() {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    TML_CHECK_OWNER(knob->onMouseEnter(), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::onMouseExit() {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    TML_CHECK_OWNER(knob->onMouseExit(), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::onMouseMove(CAttrMap* arguments) {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    // Written as 0 too, so a map used again cannot bring an earlier 1 to the knob.
    if (arguments) arguments->setInt("is-from-level-meter-and-inverse", thresholdInverse ? 1 : 0);
    TML_CHECK_OWNER(knob->onMouseMove(arguments), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::onMousePress(CAttrMap* arguments) {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    // The mark goes into the caller's own map, the same one handed to the knob, so it has to be
    // set before the call.
    if (arguments) arguments->setInt("is-from-level-meter", 1);
    TML_CHECK_OWNER(knob->onMousePress(arguments), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::onMousePressR(CAttrMap* arguments) {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    if (arguments) arguments->setInt("is-from-level-meter", 1);
    TML_CHECK_OWNER(knob->onMousePressR(arguments), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::onMouseRelease(CAttrMap* arguments) {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    TML_CHECK_OWNER(knob->onMouseRelease(arguments), fullName());
    // Follows the knob's handling, so the threshold is read as the release left it.
    placeCursorAtThreshold();
    return nullptr;
}

CErrorList* CLevelMeter::onMouseReleaseR(CAttrMap* arguments) {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    TML_CHECK_OWNER(knob->onMouseReleaseR(arguments), fullName());
    placeCursorAtThreshold();
    return nullptr;
}

CErrorList* CLevelMeter::onMouseWheel(CAttrMap* arguments) {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    TML_CHECK_OWNER(knob->onMouseWheel(arguments), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::onMouseXButtonRelease(CAttrMap* arguments) {
    CKnob* knob = findTargetKnob();
    if (!knob) return nullptr;
    TML_CHECK_OWNER(knob->onMouseXButtonRelease(arguments), fullName());
    return nullptr;
}

// Each missing piece (entry, ruler, range, view area, window, pointer state) ends the method with
// the pointer left where it is.
void CLevelMeter::placeCursorAtThreshold() {
    const auto* entry = thresholds.find(thresholdChannel);
    if (!entry) return;
    const CRuler* ruler = rulerScale.resolve();
    if (!ruler || !minMax.resolve() || !viewArea) return;
    const double p = ruler->scale.valueToPosition(entry->value(), false, false);
    const CView* root = placementRoot;
    if (!root) return;
    const CString& windowPath = root->getAttrString(CString("window"));
    if (windowPath.isEmpty()) return;
    CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(findObject(windowPath));
    if (!window || !window->isWindowCreated()) return;
    // Must come before actualX and actualY are read, or a window that has moved would give the
    // place from its old origin.
    CErrorList::logAndDelete(window->updateWindowOrigin());
    const CHIDInfo* hid = getHIDInfo();
    if (!hid) return;
    CPoint point = hid->cursorPos;
    const CRect& total = viewArea->totalRect();
    // Only the coordinate along the meter is replaced; the other keeps the pointer's current
    // value. For a vertical meter with total.y 40, p 25 and actualY 300, point.y becomes 365.
    if (isVertical)
        point.y = total.y + p + window->actualY();
    else
        point.x = total.x + p + window->actualX();
    setCursorPos(point, true);
}

} // namespace tml
