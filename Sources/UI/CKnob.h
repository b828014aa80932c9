#pragma once
// The knob (class tag "ui:knob"): the editor's rotary control. It shows one element of its UI
// parameter (the child named "ui-param") as one frame of its image set and turns pointer gestures
// into changes of that element through its parameter controller (the child ".ui-param-controller"),
// which makes every gesture one undo step and one host edit gesture.
//
// Showing: the value (component 0 of the element in the current group, normalised) picks frame
// round((last - first) x value) of the current image-set range; every layer of the frame is tinted
// with the colour its colour slot names in the knob's colour table: slot 0 the view's colour itself,
// slot 1 "Indicator", slot 2 the accent "/<swatch colour>" of "color-index" in "color-swatch" ("/"
// alone when the swatch lacks the index or cannot be found). The geometry (image position, centre,
// inner and outer radius) follows the view area: the centre at "center-x", "center-y" of the width
// and height, both radii fractions ("inner-radius", "outer-radius") of the width.
//
// Gestures (CKnobGestures.cpp): a press inside the inner radius (or any press forwarded by the
// level meter, "is-from-level-meter") starts a linear drag; a press on the ring starts a radial
// gesture that jumps to the pointer's angle when the user's "radial-knob-mode" is on, else a linear
// drag; a double click in either resets the element; presses outside start nothing. Moves continue
// the gesture (fine with Shift or both buttons), the release ends it, the wheel steps it. The
// pointer's angle maps to the value along the zone from "zone-start" clockwise to "zone-end"; the
// dead zone between them gives its nearer end.
//
// Multi-change and linked knobs (CKnobMultiChange.cpp): with Alt held at the press the controller
// changes every active channel group ("active-audio-groups") by the same amount and the view
// "knob-multichange" (state "show", child "items") lists each group's value; the knobs named in
// "linked-knob" (blank-separated container paths, each container's "knob-base") follow a gesture
// made with the right button or with Ctrl, the other way round with the right button and Ctrl unless
// "is-link-inversed".
//
// The element ("element") is an offset on the UI parameter's own element; a negative one disables
// the knob, as does a UI parameter that is not active. Entering and leaving show and hide the knob
// labels (".knob-labels", state "show"; shown only with the user's "show-knob-labels") and add and
// remove the knob's own state "hover". User-interface thread only.
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPoint.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CUIParam;
class CUIParamController;

class CKnob : public CView, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CKnob)

public:
    enum GestureKind : int32_t { kNoGesture = 0, kLinear = 1, kRadial = 2 };

    CKnob() = default;
    ~CKnob() override = default;

    // Binds "element".
    static void describe(CClassBinder<CKnob>& binder);

    // ---- Class and parameter (CKnob.cpp) ------------------------------------------------------

    // The view's init; then the references, the options and the colour table.
    [[nodiscard]] CErrorList* init() override;
    // The view's; then the controller (required), the labels and multi-change references, and the
    // disabled state.
    [[nodiscard]] CErrorList* initChilds() override;
    // "element": a new element re-evaluates the disabled state and refreshes the value.
    [[nodiscard]] virtual CErrorList* attrElement(CAttrValue* value);
    // Disabled while the element is negative or the UI parameter is not active.
    [[nodiscard]] CErrorList* updateDisabledState();

    void performRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    // Refreshes the shown value when the report covers the element (count 0: any element); a
    // change above 2^-52 redraws the knob.
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseExit() override;

    // ---- Gestures (CKnobGestures.cpp) ---------------------------------------------------------

    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CAttrMap* arguments) override;
    // The value of the pointer's angle at (x, y) (view pixels) around the centre, unclamped.
    double angleToValue(double x, double y) const;

    // ---- Painting (CKnobPainting.cpp) ---------------------------------------------------------

    // The view's hand-over; then the geometry and the frame range.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    // The value's frame, each layer tinted by the colour table.
    void paint() override;
    // The colour of a layer's slot in the current colour state; past the resolved table the
    // palette's default colour, with "WRONG COLOR INDEX" in the log.
    const CColor* tableColor(int32_t slot);

    // ---- Multi-change and linked knobs (CKnobMultiChange.cpp) ---------------------------------

    // Shows or hides the multi-change view and switches the controller's all-groups mode with it.
    [[nodiscard]] CErrorList* showMultiChange(bool show);
    // Fills the multi-change view's items with each active group's label and value, and places it.
    [[nodiscard]] CErrorList* updateMultiChange();
    // Each active group's label and the element's display text in that group.
    [[nodiscard]] CErrorList* collectMultiChangeItems(COwnedArray<CString>& labels,
                                                      COwnedArray<CString>& values);
    // Binds "linked-knob" once it names any knob other than this one.
    void bindLinkedKnobs();
    // Starts (follow) or ends the followers' gestures; reset resets them instead of starting.
    void setLinkedGesture(bool follow, double x, double y, bool reset);
    // Ends a follower's gesture and, recursively, those of its own followers.
    static void finishGesture(CKnob* knob);
    // Shows or hides every follower's multi-change view as this knob's is shown while they follow.
    [[nodiscard]] CErrorList* syncFollowersMultiChange(bool show);

    // ---- Fields -------------------------------------------------------------------------------

    double centerXFraction = 0.0;
    double centerYFraction = 0.0;
    int32_t gestureKind = kNoGesture;
    CTarget<CColorSwatch*> colorSwatch;
    int32_t colorIndex = 0;
    // The normalised value shown.
    double value = 0.0;
    // The top-left point of the frame in window pixels.
    int32_t imageX = 0;
    int32_t imageY = 0;
    // The knob's centre relative to the view's top-left corner, and its radii, in view pixels.
    CPoint center;
    double innerRadius = 0.0;
    double outerRadius = 0.0;
    // The current range's images; (0, -1) for none.
    int32_t firstFrame = 0;
    int32_t lastFrame = -1;
    int32_t element = 0;
    CTarget<CGlobalSettings*> globalSettings;
    double innerRadiusFraction = 0.0;
    bool isLinkInversed = false;
    bool isMultiChangeShown = false;
    bool isLinkedInversed = false;
    bool isLinkedActive = false;
    CTarget<CView*> knobLabels;
    CTarget<CView*> multiChangeView;
    COwnedArray<CTarget<CKnob*>> linkedKnobs;
    double outerRadiusFraction = 0.0;
    // Children, not owned.
    CUIParam* uiParam = nullptr;
    CUIParamController* controller = nullptr;
    double zoneStart = 0.0;
    double zoneEnd = 0.0;
    // Multi-change items asked to be released that may still exist: they are no longer counted
    // among the items, and never asked for twice.
    CArray<CObject*, 4> releasingItems;

private:
    // Ends this knob's own gesture: kind 0, the controller's drag ended, the value refreshed.
    void endOwnGesture();
};

} // namespace tml
