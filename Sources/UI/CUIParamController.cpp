/*
 * Turns drags, steps, resets and scale events into changes of the normalised values of a range of
 * elements. A drag records the start values once; updateDrag computes each new value from them and
 * the distance moved, while setDragValue sets one given value. With an update timer, drag values
 * wait in pendingValues until a tick or endDrag writes them. Apart from resets, writes go through
 * applyValue, which also moves the other active groups. A drag opens its edit gesture at its first
 * write and closes it in endDrag; stepValues and onScale open and close their own.
 */
#include "UI/CUIParamController.h"

#include "Audio/CAudioParamConverter.h"
#include "Core/COwnedArray.h"
#include "Core/ObjectClass.h"
#include "Core/UnitInterval.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <cmath>

namespace tml {

namespace uiparamcontroller {

// A value past an end by more than this stops a drag with stop at ends.
constexpr double kEndTolerance = 0.0001;
// No parameter holds more elements; a larger count is taken as this.
constexpr double kMaxElements = 65536.0;

// An integer event argument given as text; -1 when it is not a whole number.
int32_t intArgument(CAttrMap* arguments, const char* name) {
    if (!arguments) return -1;
    bool ok = false;
    const int32_t value = arguments->getString(CString(name)).toInt(0, &ok);
    // rangeOf reads -1 as the whole parameter, so a scale event whose "element" or "element-count"
    // is absent or unreadable addresses all elements.
    return ok ? value : -1;
}

} // namespace uiparamcontroller

using namespace uiparamcontroller;

void CUIParamController::describe(CClassBinder<CUIParamController>& binder) {
    TML_BIND_ATTR(binder, "update-fps", attrUpdateFps);
    TML_BIND_EVENT_ARGS(binder, "start-scale", onStartScale);
    TML_BIND_EVENT_ARGS(binder, "advance-scale", onAdvanceScale);
    TML_BIND_EVENT(binder, "finish-scale", onFinishScale);
    TML_BIND_EVENT_ARGS(binder, "scale", onScale);
    TML_BIND_EVENT(binder, "update-timer", onUpdateTimer);
}

CErrorList* CUIParamController::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    isAxisZero = getAttrBool(CString("is-axis-zero"));
    useFirstElementReset = getAttrBool(CString("use-first-element-reset"));
    sensitivity = getAttrReal(CString("sensitivity"));
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.setReportMissing(true);
    return nullptr;
}

CErrorList* CUIParamController::deinit() {
    // Values still waiting for a tick are dropped here, not written as endDrag would do, since the
    // UI parameter may already have left the tree.
    pendingValues.clear();
    if (isEditOpen) {
        if (CUIParam* param = liveParam()) param->endEdit();
        isEditOpen = false;
    }
    if (isDragging) dragInfo.endDrag();
    isDragging = false;
    startValues.clear();
    linked = nullptr;
    if (updateTimer) {
        unlistenObject(updateTimer->fullName(), CString("tick"));
        // The child goes with the tree.
        updateTimer = nullptr;
    }
    return CView::deinit();
}

// Returns the UI parameter only if its path still leads to the same object. The stored pointer is
// compared without being followed, so the check also works after the parameter has been destroyed;
// deinit relies on this before it calls endEdit.
CUIParam* CUIParamController::liveParam() {
    if (!uiParam) return nullptr;
    const CString& path = getAttrString(CString("ui-param"));
    return !path.isEmpty() && findObject(path) == static_cast<CObject*>(uiParam) ? uiParam : nullptr;
}

// ---- Targets and helpers -------------------------------------------------------------------------

void CUIParamController::resolveTargets() {
    // A target that was not found stays null and is looked up again at the next gesture, so the
    // targets may appear later than this view. One that was found is kept and not looked up again.
    if (!controlSurface) {
        if (CErrorList* error = findObjectByAttr(controlSurface, CString("control-surface"), false)) {
            controlSurface = nullptr;
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
        }
    }
    if (!uiParam) {
        if (CErrorList* error = findObjectByAttr(uiParam, CString("ui-param"), false)) {
            uiParam = nullptr;
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
        }
    }
    // Asked each time: the size is known only once the bridge has its parameter's info.
    if (uiParam) isSecondComponent = uiParam->getElementSize() == 2;
    if (!countParam) {
        if (CErrorList* error = findObjectByAttr(countParam, CString("ui-param-count"), false)) {
            countParam = nullptr;
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
        }
    }
}

CGlobalSettings* CUIParamController::settings() {
    return globalSettings.resolve();
}

int32_t CUIParamController::elementCount() {
    if (!uiParam) return 0;
    double n = 0.0;
    if (countParam) {
        CUIParamValue value;
        n = roundHalfAway(countParam->getValue(value, 0, -1)[0]);
    } else {
        n = uiParam->getElementCount(-1);
    }
    // A negative count (or one that is not a number) is no element at all.
    if (!(n > 0.0)) return 0;
    // The limit is applied before the conversion because a double beyond the int32_t range has no
    // defined integer result.
    return int32_t(n < kMaxElements ? n : kMaxElements);
}

// Turns a requested range into a first element and a count that is never negative. If either
// argument is -1 the range is the whole parameter; otherwise it is taken as given, without a check
// against elementCount.
void CUIParamController::rangeOf(int32_t first, int32_t count, int32_t& rangeFirst, int32_t& rangeCount) {
    if (first == -1 || count == -1) {
        rangeFirst = 0;
        rangeCount = elementCount();
        return;
    }
    rangeFirst = first;
    rangeCount = count > 0 ? count : 0;
}

// The pivot is the middle between the lowest and highest value of all elements, not just of the
// range being scaled: 0.2, 0.3 and 0.6 give 0.4. The start values 1 and 0 make it 0.5 when there
// are no elements.
double CUIParamController::computePivot() {
    if (isAxisZero) return 0.5;
    const int32_t c = component();
    const int32_t n = elementCount();
    double low = 1.0;
    double high = 0.0;
    for (int32_t e = 0; e < n; ++e) {
        CUIParamValue value;
        const double x = uiParam->getNormValue(value, e, -1)[c];
        if (x < low) low = x;
        if (x > high) high = x;
    }
    return (low + high) / 2.0;
}

// The first converter decides for the whole parameter. Needs a resolved uiParam, which the callers
// check beforehand.
bool CUIParamController::isDiscrete() {
    if (!uiParam->isActive()) return false;
    const CParamBridge* bridge = uiParam->bridge();
    if (!bridge) return false;
    const CArray<CAudioParamConverter*>& converters = bridge->info().converters;
    return !converters.isEmpty() && converters[0] && converters[0]->isDiscrete();
}

void CUIParamController::collectGroups() {
    groups.clear();
    if (!isMultiChange) return;
    const CString& path = getAttrString(CString("active-audio-groups"));
    if (path.isEmpty()) return;
    const CValueList* list = dynamic_cast<const CValueList*>(findObject(path));
    if (!list) return;
    for (int i = 0; i < list->count(); ++i) {
        COwnedArray<CString> pieces;
        // An item must have exactly two pieces, the second being a group number counted from 1:
        // "Lead;3" adds group 2. Other items are skipped.
        list->rawValue(i).split(pieces, ';', true);
        if (pieces.count() != 2) continue;
        // An item whose number names no group (not a number, 0 or below) adds none: -1 would
        // stand for the current group and move it twice.
        bool ok = false;
        const int32_t number = pieces[1]->toInt(0, &ok);
        if (ok && number >= 1) groups.add(number - 1);
    }
}

// Does nothing while a gesture is open, so it can precede every write, and the group list stays
// fixed for the whole gesture. In the follower case isEditOpen stays false, so endDrag will not
// end a gesture that belongs to the leader.
void CUIParamController::openGesture() {
    if (isEditOpen) return;
    collectGroups();
    // A follower on the leader's parameter: the leader's gesture takes its changes.
    if (groups.isEmpty() && linked && linked->uiParam && uiParam->bridge() &&
        linked->uiParam->bridge() == uiParam->bridge())
        return;
    uiParam->beginEdit(false, -1, &groups);
    isEditOpen = true;
}

// Writes the value to the current group and moves the other groups by the same difference, which
// keeps their offsets until one reaches an end. If the current group goes from 0.4 to 0.6, a group
// at 0.9 stops at 1.0; going back to 0.4 then leaves it at 0.8. The old value must therefore be
// read before the write.
void CUIParamController::applyValue(int32_t element, double value) {
    const int32_t c = component();
    CUIParamValue current;
    uiParam->getNormValue(current, element, -1);
    const double old = current[c];
    current[c] = value;
    uiParam->setNormValue(element, current, -1);
    for (int32_t group : groups) {
        if (group == uiParam->currentGroup) continue;
        CUIParamValue other;
        uiParam->getNormValue(other, element, group);
        other[c] = clampUnit(other[c] + value - old);
        uiParam->setNormValue(element, other, group);
    }
}

// ---- Drags ---------------------------------------------------------------------------------------

void CUIParamController::startDrag(int32_t mode, int32_t first, int32_t count, CUIParamController* leader) {
    // A drag still running (a release that never came) closes its gesture first.
    if (isDragging) endDrag();
    resolveTargets();
    if (!uiParam) return;
    CGlobalSettings* global = settings();
    if (!global) return;
    beginDrag(mode, first, count, leader, global);
}

void CUIParamController::beginDrag(int32_t mode, int32_t first, int32_t count, CUIParamController* leader,
                                   CGlobalSettings* global) {
    // A follower uses the leader's sensitivity so that both move by the same amount for the same
    // distance.
    dragFactor = global->dragPrecision() * (leader ? leader->sensitivity : sensitivity);
    dragMode = mode;
    int32_t n = 0;
    rangeOf(first, count, firstElement, n);
    const int32_t c = component();
    startValues.setCount(n);
    for (int32_t i = 0; i < n; ++i) {
        CUIParamValue value;
        // updateDrag computes from these values rather than from the current ones, so rounding and
        // clamping do not add up over the steps, and dragging back restores the start.
        startValues[i] = uiParam->getNormValue(value, firstElement + i, -1)[c];
    }
    pivot = computePivot();
    linked = leader;
    isCursorWrapped = mode != kAbsolute;
    // A drag that follows another measures through it and leaves the pointer to it: putting the
    // pointer back when a follower stops (a linked gesture restarted mid-drag) would lose the
    // leader's step and show the pointer while the leader still drags.
    const bool ownsPointer = mode != kAbsolute && !leader;
    if (CErrorList* error = dragInfo.startDrag(placementParent, leader ? &leader->dragInfo : nullptr, true,
                                               ownsPointer, ownsPointer))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
    // The gesture is left closed: a click without movement then records no undo step.
    isEditOpen = false;
    isDragging = true;
}

bool CUIParamController::updateDrag(bool fine, bool invert, bool stopAtEnds) {
    if (!isDragging || dragMode == kAbsolute) return isDragging;
    resolveTargets();
    if (!uiParam) return isDragging;
    dragInfo.updateDrag(fine);
    if (isCursorWrapped && !linked) dragInfo.wrapCursor(false);
    // A growing distance lowers the value, or raises it with invert.
    const double d = invert ? -dragInfo.position.y : dragInfo.position.y;
    const int32_t c = component();
    const bool discrete = updateTimer == nullptr && isDiscrete();
    for (int32_t i = 0; i < startValues.count(); ++i) {
        const int32_t e = firstElement + i;
        double h = 0.0;
        if (dragMode == kScale) {
            if (controlSurface && !controlSurface->isPointSelected(uiParam, e)) continue;
            // The distance to the pivot shrinks as d grows. With start 0.8, pivot 0.5, factor 0.01
            // and d = 20 the result is 0.3 * 0.8 + 0.5 = 0.74; at d = 100 every scaled element
            // meets at the pivot.
            h = (startValues[i] - pivot) * (1.0 - dragFactor * d) + pivot;
        } else {
            h = startValues[i] - dragFactor * d;
        }
        // Tested on the value before clamping, since a clamped one could not show that the end was
        // passed. A single element past an end is enough to limit the drag for the whole range.
        if (stopAtEnds && (h < -kEndTolerance || h > 1.0 + kEndTolerance)) dragInfo.limitAtCurrentPosition();
        double v = clampUnit(h);
        if (updateTimer) {
            // Keyed by element, so a later step replaces the waiting value and a tick writes only
            // the newest one.
            pendingValues.findOrInsert(e)->value() = v;
            continue;
        }
        if (discrete) {
            const CParamBridge* bridge = uiParam->bridge();
            // Rounding happens on the plain value: with a linear range of 0 to 10, 0.47 becomes
            // 4.7, then 5, and is written as 0.5.
            v = bridge->toNormalized(roundHalfAway(bridge->fromNormalized(v, c)), c);
        }
        // Until the drag has changed something, a step that leaves the value where it is (no
        // movement yet, or less than one unit of a discrete value) opens no gesture: no undo step,
        // nothing for the host.
        CUIParamValue now;
        if (!isEditOpen && uiParam->getNormValue(now, e, -1)[c] == v) continue;
        openGesture();
        applyValue(e, v);
    }
    return isDragging;
}

// The absolute counterpart of updateDrag: every element of the range receives the same value, and
// the start values serve only for their count.
bool CUIParamController::setDragValue(double x) {
    resolveTargets();
    if (!uiParam) return isDragging;
    if (!isDragging || dragMode != kAbsolute) return isDragging;
    const double v = clampUnit(x);
    for (int32_t i = 0; i < startValues.count(); ++i) {
        const int32_t e = firstElement + i;
        if (updateTimer) {
            pendingValues.findOrInsert(e)->value() = v;
            continue;
        }
        openGesture();
        applyValue(e, v);
    }
    return isDragging;
}

void CUIParamController::endDrag() {
    // Waiting values must go out first: writing them may open the gesture that is ended next, and
    // openGesture still needs linked to recognise a follower.
    if (updateTimer)
        if (CErrorList* error = onUpdateTimer()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
    if (isEditOpen) {
        uiParam->endEdit();
        isEditOpen = false;
    }
    if (isDragging) dragInfo.endDrag();
    startValues.clear();
    isDragging = false;
    linked = nullptr;
}

// Runs on each timer tick, and directly from endDrag and attrUpdateFps to send what is waiting.
// Without a UI parameter the waiting values are discarded.
CErrorList* CUIParamController::onUpdateTimer() {
    if (!uiParam) {
        pendingValues.clear();
        return nullptr;
    }
    for (auto* node = pendingValues.begin().node(); node; node = node->next()) {
        openGesture();
        applyValue(node->key(), node->value());
    }
    pendingValues.clear();
    return nullptr;
}

// ---- Single-shot gestures ------------------------------------------------------------------------

void CUIParamController::resetValues(int32_t first, int32_t count) {
    resolveTargets();
    if (!uiParam) return;
    int32_t rangeFirst = 0;
    int32_t n = 0;
    rangeOf(first, count, rangeFirst, n);
    for (int32_t e = rangeFirst; e < rangeFirst + n; ++e) {
        if (groups.isEmpty()) {
            uiParam->resetValue(e, true, useFirstElementReset, -1, -1);
            continue;
        }
        // With a group list only the listed groups are reset; the current group is among them only
        // if it is listed too.
        for (int32_t group : groups) uiParam->resetValue(e, true, useFirstElementReset, group, -1);
    }
}

void CUIParamController::stepValues(double delta, int32_t first, int32_t count, bool fine) {
    // A drag that has changed values holds the gesture.
    if (isEditOpen) return;
    resolveTargets();
    if (!uiParam) return;
    CGlobalSettings* global = settings();
    if (!global) return;
    int32_t rangeFirst = 0;
    int32_t n = 0;
    rangeOf(first, count, rangeFirst, n);
    // No element: no gesture, so that no undo request is left waiting.
    if (n == 0) return;
    const int32_t c = component();
    double step = 0.0;
    if (isDiscrete()) {
        // One unit of the plain value, whatever the parameter's minimum.
        const CParamBridge* bridge = uiParam->bridge();
        const double unit = delta > 0.01 ? 1.0 : -1.0;
        // Subtracting the normalised 0 leaves just the width of one unit: on a linear range of 0
        // to 10 the step is 0.1 up or down.
        step = bridge->toNormalized(unit, c) - bridge->toNormalized(0.0, c);
    } else {
        step = delta * global->mouseWheelPrecision() * (fine ? global->shiftKeyPrecision() : 1.0);
    }
    collectGroups();
    // The undo request is mergeable and carries the element's index when a single element is
    // stepped, -1 for a range.
    uiParam->beginEdit(true, n == 1 ? rangeFirst : -1, &groups);
    for (int32_t e = rangeFirst; e < rangeFirst + n; ++e) {
        CUIParamValue value;
        applyValue(e, clampUnit(uiParam->getNormValue(value, e, -1)[c] + step));
    }
    uiParam->endEdit();
    // A drag that follows continues from the stepped values.
    for (int32_t i = 0; i < startValues.count(); ++i) {
        const int32_t e = firstElement + i;
        if (e >= rangeFirst && e < rangeFirst + n) startValues[i] += step;
    }
}

// ---- Events --------------------------------------------------------------------------------------

CErrorList* CUIParamController::onStartScale(CAttrMap* arguments) {
    const int32_t first = intArgument(arguments, "element");
    const int32_t count = intArgument(arguments, "element-count");
    // Ends a running drag before the targets are looked up again, so its gesture is closed on the
    // parameter it was opened on.
    if (isDragging) endDrag();
    resolveTargets();
    if (!uiParam) return nullptr;
    CGlobalSettings* global = settings();
    if (!global) return nullptr;
    beginDrag(kScale, first, count, nullptr, global);
    return nullptr;
}

CErrorList* CUIParamController::onAdvanceScale(CAttrMap* arguments) {
    updateDrag(arguments && arguments->getBool(CString("is-shift")), false, false);
    return nullptr;
}

CErrorList* CUIParamController::onFinishScale() {
    endDrag();
    return nullptr;
}

CErrorList* CUIParamController::onScale(CAttrMap* arguments) {
    const double k = arguments ? arguments->getReal(CString("scale")) : 0.0;
    resolveTargets();
    if (!uiParam || !settings()) return nullptr;
    // Computed once before the first write; taken again inside the loop it would shift with every
    // element already moved.
    const double center = computePivot();
    int32_t rangeFirst = 0;
    int32_t n = 0;
    rangeOf(intArgument(arguments, "element"), intArgument(arguments, "element-count"), rangeFirst, n);
    if (n == 0) return nullptr;
    const int32_t c = component();
    collectGroups();
    uiParam->beginEdit(false, -1, &groups);
    for (int32_t e = rangeFirst; e < rangeFirst + n; ++e) {
        CUIParamValue value;
        // A scale of 0.5 around 0.4 turns 0.2 and 0.6 into 0.3 and 0.5; a scale of 0 puts every
        // element of the range on the pivot.
        applyValue(e, clampUnit((uiParam->getNormValue(value, e, -1)[c] - center) * k + center));
    }
    uiParam->endEdit();
    return nullptr;
}

// A rate below 1 removes the timer, so that drags write at once; a rate of 1 or more creates it
// or, if it already runs, only changes its "fps".
CErrorList* CUIParamController::attrUpdateFps(CAttrValue* value) {
    const int32_t fps = value ? value->getInt() : 0;
    if (fps < 1) {
        if (!updateTimer) return nullptr;
        // What a running drag holds back goes now: no tick will send it.
        TML_CHECK_OWNER(onUpdateTimer(), fullName());
        unlistenObject(updateTimer->fullName(), CString("tick"));
        updateTimer->releaseBridged();
        updateTimer = nullptr;
        return nullptr;
    }
    if (updateTimer) {
        TML_CHECK_OWNER(updateTimer->setAttrInt(CString("fps"), fps, true), fullName());
        return nullptr;
    }
    CAttrMap overrides;
    overrides.setInt("fps", fps);
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString(CString("timer-tag")), CString("update-timer"),
                                        true, &overrides, nullptr)) {
        // A failed creation may still have left a child behind; it is destroyed, and updateTimer
        // stays null so that drags keep writing directly.
        if (timer) destroyTree(timer);
        return TML_PASS(error, fullName());
    }
    updateTimer = timer;
    // The tick arrives as the event "update-timer", which describe binds to onUpdateTimer.
    listenObject(timer->fullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

} // namespace tml
