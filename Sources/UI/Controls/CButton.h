#pragma once
// The editor's button (class tag "ui:button-base"): push button, switch, check box, picture button
// and list button. What a click does is up to the description, through the view commands bound to
// the button's pointer events; the button keeps its looks consistent with the pointer and its
// attributes:
//
// - held ("pushed"): from a press (a right press too with "is-right-click-allowed") to a release or
//   cancel, or until a popup opened through "popup-toggle" shows; leaving a held button removes
//   "hover pushed" and coming back adds both again;
// - hover ("hover"), skipped altogether while the button is disabled in its chain;
// - on ("is-active"; the view state "active" shows it, or its opposite with "is-inverse"); a child
//   UI parameter "ui-param-activity" follows it (1.0 or 0.0) and drives it (|value| >= 0.5 is on)
//   without being written back;
// - temporarily pressed ("is-temp-pushed", the view state "temp-pushed");
// - disabled: "is-disabled", an inactive activity parameter or an empty item list;
// - shadowless ("is-shadow-hidden" 0/1): while held, while on unless a check box, and always with
//   "ui-style-shadow-hidden".
//
// A button with "item-list" stands for a choice out of list 0 of that dynamic list: it flags
// "is-item-list-empty" (no items, or the single item "---") and "is-value-undefined" (that, or the
// title "---" or "?"); "popup-toggle-check-press" opens the list as a popup unless it has at most
// two items, which "popup-toggle-check-release" steps through instead; the wheel and the x-buttons
// step the selection (past items marked "[N/A]" or flagged unavailable). A choice runs
// "popup-result" ("index", and "combine-changes" 1 for steps) on the button itself, which passes it
// on to its "popup-result-target"; the button never writes "selected-item" itself.
// "shared-attr-toggle" stores the opposite boolean in the shared attribute named by
// "shared-attribute".
//
// A picture button ("is-picture") draws image "image-set-index" of its current image-set range,
// aligned by "pic-alignment-h" ("center", "right", else left) and "pic-alignment-v" ("center",
// "bottom", else top), and measures as that image; any other button draws as a frame.
//
// The options ("is-picture", "is-checkbox", "is-inverse", "is-x-button-allowed",
// "is-right-click-allowed", the alignments, "item-list", "shared-attribute") are read once by init.
// User-interface thread only.
#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CIntPoint.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CFrame.h"

#include <cstdint>

namespace tml {

class CButton : public CFrame, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CButton)

public:
    CButton() = default;
    ~CButton() override = default;

    static void describe(CClassBinder<CButton>& binder);

    // ---- Set-up and states -------------------------------------------------------------------

    // The frame's init; the references, the activity parameter's declaration, the options; then
    // the item-list flags.
    [[nodiscard]] CErrorList* init() override;

    [[nodiscard]] CErrorList* attrIsDisabled(CAttrValue* value) override;
    // A number, else 0; a picture button redraws at the point of the last layout.
    [[nodiscard]] virtual CErrorList* attrImageSetIndex(CAttrValue* value);
    // Re-applies the disabled state with the current "is-disabled".
    [[nodiscard]] virtual CErrorList* attrIsItemListEmpty(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsActive(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsTempPushed(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrSelectedItem(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTitle(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrUiStyleShadowHidden(CAttrValue* value);

    // Disabled when requested, when the attached activity parameter is inactive, or while the item
    // list is empty.
    [[nodiscard]] CErrorList* updateDisabled(bool requested);
    // Writes "is-shadow-hidden" (every time, also unchanged).
    [[nodiscard]] CErrorList* updateShadowHidden(bool held);
    // A new on-state: shadow, the activity parameter (with writeBack) and the view state "active".
    // The same state again does nothing.
    [[nodiscard]] CErrorList* setActive(bool active, bool writeBack);

    // ---- Pointer and popups ------------------------------------------------------------------

    [[nodiscard]] CErrorList* onMouseCancel() override;
    [[nodiscard]] CErrorList* onMouseCancelR() override;
    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CAttrMap* arguments) override;
    // A positive "delta" acts as x-button 1, any other as x-button 2.
    [[nodiscard]] CErrorList* onMouseWheel(CAttrMap* arguments) override;
    // Runs the commands; with x-buttons allowed, 1 steps the item list forward and 2 back.
    [[nodiscard]] CErrorList* onMouseXButtonRelease(CAttrMap* arguments) override;
    // "is-active" 0.
    [[nodiscard]] CErrorList* onPopupClosed() override;
    // The view's toggle; an open popup then shows the button on and not held.
    [[nodiscard]] CErrorList* onPopupToggle(CAttrMap* arguments) override;
    // Called right after the held look was set or cleared; does nothing here.
    [[nodiscard]] virtual CErrorList* onPushedChanged(bool held);

    // ---- Item list and shared attribute ------------------------------------------------------

    // Recomputes "is-value-undefined" and "is-item-list-empty".
    [[nodiscard]] CErrorList* updateValueState();
    [[nodiscard]] virtual CErrorList* onItemListUpdated();
    // Opens the list ("popup-toggle" with these arguments) unless it has one or two items.
    [[nodiscard]] virtual CErrorList* onPopupToggleCheckPress(CAttrMap* arguments);
    // A list of one or two items: chooses the item after the selected one, unless it is marked
    // unavailable.
    [[nodiscard]] virtual CErrorList* onPopupToggleCheckRelease();
    [[nodiscard]] virtual CErrorList* onSharedAttrToggle();
    // Chooses the next available item step by step from "selected-item", wrapping around; nothing
    // when none is found or the search ends where it started.
    [[nodiscard]] virtual CErrorList* selectNextItem(int32_t step, bool combineChanges);
    // Follows ".ui-param-activity" into "is-active" without writing it back.
    [[nodiscard]] CErrorList* updateNamedParamState(const CUIParamUpdate& update) override;
    // Requested, or the item list is empty: a parameter that becomes active does not enable it.
    bool isDisableRequested() override;

    // ---- Picture -----------------------------------------------------------------------------

    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    [[nodiscard]] CErrorList* measureContent() override;
    void paint() override;
    bool isPaintable(int32_t pass) override;

    // ---- Fields ------------------------------------------------------------------------------

    // Picture alignment: -1 left / top, 0 centre, 1 right / bottom.
    int32_t picAlignH = -1;
    int32_t picAlignV = -1;
    int32_t imageSetIndex = 0;
    bool active = false;
    bool isInverse = false;
    bool isCheckbox = false;
    bool isPicture = false;
    bool pushed = false;
    bool isRightClickAllowed = false;
    bool tempPushed = false;
    bool isXButtonAllowed = false;
    CTarget<CDynListObject*> itemList;
    // The aligned picture's top-left point in window pixels.
    CIntPoint picturePos;
    CTarget<CSharedAttribute*> sharedAttribute;
    int32_t activityParamId = -1;

private:
    // The number of items of list 0, or -1 without a list.
    int32_t itemCount();
    // The text of item index of list 0; empty outside the list.
    CString itemText(int32_t index);
    // Runs "popup-result" on the button with "index" (and "combine-changes" when combine >= 0).
    [[nodiscard]] CErrorList* sendPopupResult(int32_t index, int32_t combine);
    // The shared steps of press, release and cancel of either button.
    [[nodiscard]] CErrorList* pressOrRelease(const char* eventName, bool press);
};

} // namespace tml
