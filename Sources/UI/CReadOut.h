#pragma once
// The read-out (class tag "ui:readout"): a text view showing one element of a UI parameter as its
// display text; what the user types there becomes a change of the parameter.
//
// Binding: init makes the child "ui-param" from the run-time template "ui-param-tag" (default
// "ui:ui-param") with the read-out's "bridge", "group-selector" and "shared-attribute" (and, with
// "shared-attribute-name", a "shared-attribute-value" that follows that attribute of the shared
// object); without a bridge and a shared attribute the read-out stays a plain text view. With
// "needs-ui-param-controller" it also makes the child "ui-param-controller" (template
// "ui-param-controller-tag", default "ui:ui-param-controller"), whose failure is logged and leaves
// the read-out without drags and wheel steps.
//
// The element ("element") is an offset passed to every UI parameter call; -1 until initChilds
// applies the attribute. A negative element or an inactive UI parameter disables the view and
// shows "default-value"; otherwise the title is the element's display text in the current group.
//
// A commit (notifyTextChanged, which the text view calls when editing ends) trims the typed text
// (an empty one becomes "default-value"), shows the current value again and, when the typed text
// differs from it, hands it to the converter exactly as typed, inside one edit gesture: one undo
// step and one host gesture. Without a UI parameter the typed text becomes the title (unless a
// shared attribute was named). Every commit notifies "text-changed" once.
//
// With a controller a press starts a linear drag of the element, moves drag it (fine with Shift),
// the release ends it, and the wheel steps it; the text view's handlers run after.
//
// User-interface thread only; no lock.
#include "Core/CString.h"
#include "UI/CTextView.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace tml {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CReadOut)

public:
    CReadOut() = default;
    ~CReadOut() override = default;

    // Binds "element", after the text view's own names.
    static void describe(CClassBinder<CReadOut>& binder);

    // The text view's init; then the element -1 and the children "ui-param" and, when asked for,
    // "ui-param-controller". A UI parameter that cannot be made fails the read-out.
    [[nodiscard]] CErrorList* init() override;
    // The text view's; then the element from the attribute (0 when absent).
    [[nodiscard]] CErrorList* initChilds() override;

    // "element": the value as an integer (0 when it does not convert), through setElement.
    [[nodiscard]] virtual CErrorList* attrElement(CAttrValue* value);
    // A new element (with a UI parameter) updates the disabled state and the text.
    [[nodiscard]] CErrorList* setElement(int32_t next);
    // Disabled while the element is negative or the UI parameter is not active.
    [[nodiscard]] CErrorList* updateDisabledState();

    // ---- The UI parameter's reports -----------------------------------------------------------

    // The last UI parameter that registers is the read-out's.
    void performRegisterUIParam(CUIParam* param) override;
    // Both run the disabled-state rule for the read-out's own UI parameter; errors are logged.
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    // Every report rewrites the title from the element's display text (or "default-value").
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    // ---- Editing and the pointer ----------------------------------------------------------------

    [[nodiscard]] CErrorList* notifyTextChanged() override;
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CAttrMap* arguments) override;

    // The element's display text in the current group; empty for element -1 or an inactive
    // parameter.
    CString currentText();
    // Sets "title" at once, the text taken literally: parameter values and typed texts come from
    // outside, and braces in them are never expanded as attribute references.
    [[nodiscard]] CErrorList* setTitleText(const CString& text);

    // ---- Fields -------------------------------------------------------------------------------

    // The text the last refresh set as the title.
    CString valueText;
    int32_t element = 0;
    // "shared-attribute" was named.
    bool hasSharedAttribute = false;
    // Children, not owned; null until made.
    CUIParam* uiParam = nullptr;
    CUIParamController* controller = nullptr;
};

} // namespace tml
