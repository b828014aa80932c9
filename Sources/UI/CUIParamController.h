#pragma once
// The pointer controller of one UI parameter (class tag "ui:ui-param-controller"): knobs and
// read-outs hand it their pointer gestures, and it turns them into changes of a range of elements
// of its CUIParam ("ui-param"):
//  - drags (startDrag, updateDrag or setDragValue, endDrag) in three modes: offset (every value
//    moves by the vertical distance dragged), scale (the values spread from or gather towards a
//    pivot: 0.5 with "is-axis-zero", else the middle between the smallest and the largest value of
//    elements 0 to N-1) and absolute (every value takes the position given);
//  - wheel steps (stepValues): one notch of the wheel, one unit of a discrete parameter;
//  - resets to the defaults (resetValues), each element one undo step;
//  - the events "start-scale", "advance-scale", "finish-scale" (a scale drag driven by a row of
//    buttons) and "scale" (every value scaled once about the pivot by the argument "scale").
// Each drag, notch and scale event is one edit gesture of the UI parameter (beginEdit / endEdit):
// one undo step, and one host edit gesture per element changed. A drag opens its gesture at its
// first change and closes it at endDrag, which a release, a lost capture and the controller's
// deinit all reach.
//
// The element count N is the rounded value of the parameter "ui-param-count" when one is named,
// else the UI parameter's element count in its current group; a count below 0 counts as 0. Every
// value sent is a normalised position clamped to [0, 1], component 1 of each element for a
// parameter of two components, else component 0.
//
// With "isMultiChange" (set by a knob while its multi-change overlay shows) every change is also
// applied to the channel groups that the value list "active-audio-groups" names (the number
// behind each item's ';', counted from 1; an item without such a number names none): each moves
// by the step the current group made, clamped on its own. A drag over a control surface ("control-surface")
// changes only the points the surface has selected. With "update-fps" of 1 or more, a child timer
// "update-timer" (from the run-time template "timer-tag") sends the latest value of each dragged element at
// each tick and once more at the end of the drag, so that a fast drag sends at most one change per element
// per tick.
//
// The drag factor (normalised change per pixel) is the drag precision of "ui.global-settings"
// times "sensitivity" (the leading controller's when the drag follows another); wheel steps use
// its wheel precision, fine steps its Shift precision. While "ui.global-settings" does not
// resolve, drags, wheel steps and scale events do nothing.
//
// Targets are looked up when an operation needs them and kept once found; a lookup that fails is
// logged and tried again by the next operation, and without the UI parameter every operation does
// nothing. The controller is a view so that its parent view owns its drags (the pointer is hidden,
// wrapped around and put back relative to it); it draws nothing. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "UI/CDragInfo.h"
#include "UI/CGlobalSettings.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CControlSurfaceBase;
class CUIParam;

class CUIParamController : public CView {
    TML_OBJECT_CLASS(CUIParamController)

public:
    enum DragMode : int32_t { kScale = 0, kOffset = 1, kAbsolute = 2 };

    CUIParamController() = default;
    // An active drag ends through the drag member (the pointer put back and shown); pending values
    // are dropped.
    ~CUIParamController() override = default;

    static void describe(CClassBinder<CUIParamController>& binder);

    // The view's init; then "is-axis-zero", "use-first-element-reset" and "sensitivity" (0 when
    // absent), and the reference to "ui.global-settings".
    [[nodiscard]] CErrorList* init() override;
    // Closes a running drag without sending what waits for the timer: the gesture is submitted
    // with the changes already sent, the pointer put back and shown.
    [[nodiscard]] CErrorList* deinit() override;

    // "update-fps": below 1 the timer is released (what waits is sent first); otherwise the timer
    // gets the rate, made first when there is none. Errors of making or re-timing it are returned.
    [[nodiscard]] virtual CErrorList* attrUpdateFps(CAttrValue* value);
    // "advance-scale" {is-shift}: one step of the scale drag, as updateDrag without stop at ends.
    [[nodiscard]] virtual CErrorList* onAdvanceScale(CAttrMap* arguments);
    // "finish-scale": endDrag.
    [[nodiscard]] virtual CErrorList* onFinishScale();
    // "scale" {scale, element, element-count}: every value of the range scaled about the pivot by
    // "scale" in one gesture; no selection filter.
    [[nodiscard]] virtual CErrorList* onScale(CAttrMap* arguments);
    // "start-scale" {element, element-count}: starts a scale drag over that range (the whole
    // parameter unless both are whole numbers other than -1).
    [[nodiscard]] virtual CErrorList* onStartScale(CAttrMap* arguments);
    // "update-timer", the timer's tick: sends every waiting value, in element order.
    [[nodiscard]] virtual CErrorList* onUpdateTimer();

    // ---- Gestures ---------------------------------------------------------------------------

    // Starts a drag of mode over count elements from first (-1 in either: the whole parameter),
    // following linked's drag when given. A drag still running is ended first.
    void startDrag(int32_t mode, int32_t first, int32_t count, CUIParamController* linked);
    // One pointer move of an offset or scale drag: the values follow the vertical distance dragged
    // (inverted with invert; fine steps with fine). With stopAtEnds the drag stops growing where a
    // value goes past an end, so that moving back changes it at once. Returns whether a drag runs.
    bool updateDrag(bool fine, bool invert, bool stopAtEnds);
    // An absolute drag: every element of the range takes x (clamped). Returns whether a drag runs.
    bool setDragValue(double x);
    // Ends the drag: sends what waits for the timer, closes the gesture, puts the pointer back.
    void endDrag();
    // Resets count elements from first (-1 in either: all) to their defaults, in every group of
    // the last gesture's group list (or the current group), each reset one undo step.
    void resetValues(int32_t first, int32_t count);
    // One wheel notch on count elements from first: one step in one undo entry that merges with
    // the previous notch on the same element. Ignored while a drag holds an open gesture; a drag
    // that has not changed anything yet continues from the stepped values.
    void stepValues(double delta, int32_t first, int32_t count, bool fine);
    // Fills groups from "active-audio-groups" while isMultiChange is set; empty otherwise.
    void collectGroups();

    // The element count N (0 or more).
    int32_t elementCount();
    // The component changed: 1 for a parameter of two components, else 0.
    int32_t component() const { return isSecondComponent ? 1 : 0; }

    // ---- State --------------------------------------------------------------------------------

    // Normalised change per pixel of the running drag.
    double dragFactor = 0.0;
    double pivot = 0.5;
    int32_t dragMode = kOffset;
    // Not owned; null when none.
    CControlSurfaceBase* controlSurface = nullptr;
    // Element offset -> normalised value waiting for the timer.
    CMap<int32_t, double> pendingValues;
    CDragInfo dragInfo;
    // Per element of the range, the changed component's value at the start of the drag.
    CArray<double, 4> startValues;
    int32_t firstElement = 0;
    CTarget<CGlobalSettings*> globalSettings;
    bool isAxisZero = false;
    // beginEdit was called for the running gesture; endEdit is owed.
    bool isEditOpen = false;
    bool isDragging = false;
    bool isCursorWrapped = false;
    // Written by the owning knob while its multi-change overlay shows.
    bool isMultiChange = false;
    bool isSecondComponent = false;
    bool useFirstElementReset = false;
    // While a drag runs, the controller it follows (not owned).
    CUIParamController* linked = nullptr;
    // Channel groups that change together with the UI parameter's current group.
    CArray<int32_t, 8> groups;
    double sensitivity = 1.0;
    // Not owned.
    CUIParam* uiParam = nullptr;
    CUIParam* countParam = nullptr;
    // The child timer of "update-fps"; null when none.
    CObject* updateTimer = nullptr;

private:
    // Binds what is still missing: the control surface, the UI parameter and the count parameter.
    void resolveTargets();
    // The settings, or null (reported as a missing target).
    CGlobalSettings* settings();
    // The range of first and count: the whole parameter when either is -1; no negative count.
    void rangeOf(int32_t first, int32_t count, int32_t& rangeFirst, int32_t& rangeCount);
    // The scale pivot over elements 0 to N-1.
    double computePivot();
    // The parameter's first converter counts whole units.
    bool isDiscrete();
    // Opens the drag's gesture before its first change (a follower on the leader's bridge opens
    // none: the leader's covers its changes).
    void openGesture();
    // Sets component c of element e to v in the current group, and moves the listed groups by the
    // same step.
    void applyValue(int32_t element, double value);
    // Starts the drag once the targets and the settings are there.
    void beginDrag(int32_t mode, int32_t first, int32_t count, CUIParamController* leader,
                   CGlobalSettings* globalSettings);
    // The UI parameter when it is still the object "ui-param" names (deinit: it may be gone).
    CUIParam* liveParam();
};

} // namespace tml
