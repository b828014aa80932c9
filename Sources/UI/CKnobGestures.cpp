// CKnob: presses, moves, releases and the wheel, and the pointer's angle as a value.
#include "UI/CKnob.h"

#include "UI/CUIParamController.h"

#include <cmath>

namespace tml {

namespace knobgestures {

constexpr double kTurn = 6.283185307179586;
// "button" carries the character code of the button pressed last.
constexpr int32_t kButtonLeft = 'L';
constexpr int32_t kButtonRight = 'R';

// Missing arguments read as false here and as 0 in real, so the handlers need no null test of
// their own for these.
bool flag(CAttrMap* arguments, const char* name) {
    return arguments && arguments->getBool(CString(name));
}

double real(CAttrMap* arguments, const char* name) {
    return arguments ? arguments->getReal(CString(name)) : 0.0;
}

} // namespace knobgestures

using namespace knobgestures;

// Turns the pointer's angle into a share of the zone. The zone has to run through the left side,
// where a wraps from 1 to 0, so zoneEnd is expected below zoneStart; its length is then 1 - s + e.
// The examples below use a start of 0.875 (lower left) and an end of 0.625 (lower right), a length
// of 0.75.
double CKnob::angleToValue(double x, double y) const {
    // 0 (or 1) left of the centre, 0.25 above, 0.5 right, 0.75 below: clockwise on the screen.
    const double a = std::atan2(y - center.y, x - center.x) / kTurn + 0.5;
    const double s = zoneStart;
    const double e = zoneEnd;
    // The dead zone lies between 0.625 and 0.875 with its middle at 0.75: an angle of 0.8 gives 0,
    // one of 0.7 gives 1.
    if (a > e && a < s) return a > (s + e) / 2.0 ? 0.0 : 1.0;
    // The zone's end itself is the top of the range, as the points just before it.
    if (a <= e) return (a + 1.0 - s) / (1.0 - s + e);
    // Between the start and the wrap: 0.95 gives 0.075 / 0.75 = 0.1. Past the wrap the branch
    // above adds the turn back, so straight up, 0.25, gives 0.375 / 0.75 = 0.5.
    return (a - s) / (1.0 - s + e);
}

namespace knobgestures {

// Where and how a press came.
struct PressPoint {
    double x;
    double y;
    bool isDoubleClick;
    bool isFromLevelMeter;
};

// A press inside the inner radius (or from the level meter) starts a linear drag, one on the ring a
// radial gesture or a linear drag; a double click resets; outside the ring nothing happens.
void pressKnob(CKnob& knob, const PressPoint& press, bool follow) {
    const double dx = press.x - knob.center.x;
    const double dy = press.y - knob.center.y;
    // Squared distances are compared, which spares the root. With radii 10 and 20, a press 12
    // right of and 9 below the centre gives 225, between 100 and 400, and so lies on the ring. A
    // point exactly on the outer radius is outside.
    const double d2 = dx * dx + dy * dy;
    // A level meter press counts as inner wherever it lands, so it never becomes a radial gesture.
    const bool inner = d2 < knob.innerRadius * knob.innerRadius || press.isFromLevelMeter;
    const bool ring = !inner && d2 < knob.outerRadius * knob.outerRadius;
    if (inner || ring) {
        if (knob.element >= 0) {
            if (press.isDoubleClick) {
                // A reset opens no drag and leaves gestureKind alone, so moves after the double
                // click change nothing when no gesture was running.
                knob.controller->resetValues(knob.element, 1);
            } else {
                CGlobalSettings* settings = knob.globalSettings.resolve();
                if (ring && settings && settings->radialKnobMode()) {
                    knob.gestureKind = CKnob::kRadial;
                    knob.controller->startDrag(CUIParamController::kAbsolute, knob.element, 1, nullptr);
                    // Set at the press itself, so the knob jumps to the pointer without waiting
                    // for a move.
                    knob.controller->setDragValue(knob.angleToValue(press.x, press.y));
                } else {
                    knob.gestureKind = CKnob::kLinear;
                    knob.controller->startDrag(CUIParamController::kOffset, knob.element, 1, nullptr);
                }
            }
            // Each press starts with no followers engaged and no inversion; the links must be
            // bound before setLinkedGesture below can reach them.
            knob.isLinkedActive = false;
            knob.isLinkedInversed = false;
            knob.bindLinkedKnobs();
        }
        knob.setLinkedGesture(follow, press.x, press.y, press.isDoubleClick);
    }
}

} // namespace knobgestures

CErrorList* CKnob::onMousePress(CAttrMap* arguments) {
    if (isDisabledInChain() || !controller) return nullptr;
    const PressPoint press{real(arguments, "x"), real(arguments, "y"), flag(arguments, "is-double-click"),
                           flag(arguments, "is-from-level-meter")};
    // With the left button the linked knobs follow only while Ctrl is held.
    pressKnob(*this, press, flag(arguments, "is-ctrl"));
    TML_CHECK_OWNER(showMultiChange(flag(arguments, "is-alt")), fullName());
    TML_CHECK_OWNER(updateMultiChange(), fullName());
    return nullptr;
}

CErrorList* CKnob::onMousePressR(CAttrMap* arguments) {
    if (isDisabledInChain() || !controller) return nullptr;
    const PressPoint press{real(arguments, "x"), real(arguments, "y"), flag(arguments, "is-double-click"),
                           flag(arguments, "is-from-level-meter")};
    // The right button always carries the linked knobs along.
    pressKnob(*this, press, true);
    TML_CHECK_OWNER(showMultiChange(flag(arguments, "is-alt")), fullName());
    TML_CHECK_OWNER(updateMultiChange(), fullName());
    return nullptr;
}

CErrorList* CKnob::onMouseMove(CAttrMap* arguments) {
    if (isDisabledInChain() || gestureKind == kNoGesture || !controller) return nullptr;
    const int32_t button = arguments ? arguments->getInt(CString("button")) : 0;
    const bool left = flag(arguments, "is-button-l");
    const bool right = flag(arguments, "is-button-r");
    const bool shift = flag(arguments, "is-shift");
    const bool ctrl = flag(arguments, "is-ctrl");
    const bool meterInverse = flag(arguments, "is-from-level-meter-and-inverse");
    const double x = real(arguments, "x");
    const double y = real(arguments, "y");

    // Holding the other button as well works like Shift.
    const bool fine = shift || (button == kButtonLeft && right) || (button == kButtonRight && left);
    const bool follow = button == kButtonRight ? true : ctrl;
    // With the right button, Ctrl inverts the followers; with isLinkInversed set it is the right
    // button without Ctrl that does. The left button alone never inverts. The meter's flag then
    // flips the outcome, so two inversions cancel out.
    bool invert = button == kButtonRight ? (ctrl != isLinkInversed) : false;
    invert = invert != meterInverse;
    if (invert != isLinkedInversed) {
        // The followers start again from their current values in the new direction.
        isLinkedInversed = invert;
        setLinkedGesture(false, x, y, false);
        setLinkedGesture(true, x, y, false);
    }
    // Called on every move, so Ctrl pressed or let go in mid-drag takes the followers in or drops
    // them. It also settles a restart made just above when they should not follow at all.
    setLinkedGesture(follow, x, y, false);
    if (CErrorList* error = syncFollowersMultiChange(isMultiChangeShown && isLinkedActive))
        return TML_PASS(TML_PASS(error, fullName()), fullName());

    if (gestureKind == kLinear) {
        // This knob is turned round by the meter's flag alone; its followers get invert, which
        // already contains that flag.
        controller->updateDrag(fine, meterInverse, !isLinkedActive);
        if (isLinkedActive)
            for (CTarget<CKnob*>* link : linkedKnobs)
                if (CKnob* knob = link->resolve(); knob && knob->controller)
                    knob->controller->updateDrag(fine, invert, false);
    } else if (gestureKind == kRadial) {
        // The same point goes to every follower, but each maps it through its own centre and zone.
        controller->setDragValue(angleToValue(x, y));
        if (isLinkedActive)
            for (CTarget<CKnob*>* link : linkedKnobs)
                if (CKnob* knob = link->resolve(); knob && knob->controller)
                    knob->controller->setDragValue(knob->angleToValue(x, y));
    }

    TML_CHECK_OWNER(updateMultiChange(), fullName());
    for (CTarget<CKnob*>* link : linkedKnobs)
        if (CKnob* knob = link->resolve()) TML_CHECK_OWNER(knob->updateMultiChange(), fullName());
    return nullptr;
}

CErrorList* CKnob::onMouseRelease(CAttrMap*) {
    if (isDisabledInChain()) return nullptr;
    // gestureKind is not tested, so a release after a double click or a press outside the ring
    // also reaches the controller's endDrag.
    endOwnGesture();
    if (isLinkedActive) {
        for (CTarget<CKnob*>* link : linkedKnobs)
            if (CKnob* knob = link->resolve()) finishGesture(knob);
        isLinkedActive = false;
        isLinkedInversed = false;
    }
    // Hiding the view also switches the controller's all-groups mode off, so it comes after the
    // drags have ended.
    TML_CHECK_OWNER(showMultiChange(false), fullName());
    if (CErrorList* error = syncFollowersMultiChange(false))
        return TML_PASS(TML_PASS(error, fullName()), fullName());
    return nullptr;
}

CErrorList* CKnob::onMouseReleaseR(CAttrMap* arguments) {
    if (isDisabledInChain()) return nullptr;
    TML_CHECK_OWNER(onMouseRelease(arguments), fullName());
    return nullptr;
}

CErrorList* CKnob::onMouseWheel(CAttrMap* arguments) {
    if (isDisabledInChain() || element < 0 || !controller) return nullptr;
    const double delta = real(arguments, "delta");
    const bool fine = flag(arguments, "is-shift");
    // A wheel step opens no gesture: gestureKind and the linked flags stay as they are.
    controller->stepValues(delta, element, 1, fine);
    bindLinkedKnobs();
    if (flag(arguments, "is-ctrl"))
        for (CTarget<CKnob*>* link : linkedKnobs)
            if (CKnob* knob = link->resolve(); knob && knob->controller)
                knob->controller->stepValues(delta, element, 1, fine);
    return nullptr;
}

void CKnob::endOwnGesture() {
    gestureKind = kNoGesture;
    if (controller) controller->endDrag();
    // Reads the value back once the drag is over; without a registered parameter this does
    // nothing.
    if (CErrorList* error = updateParamState(uiParam, 0, 0))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

} // namespace tml
