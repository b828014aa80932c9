#pragma once
// The row of channel-group buttons (class tag "ui:selector-group"): one button per channel group,
// the button of the editor's current group active. A button's group key is the text after the last
// ';' of its "real-title" (a title without ';' is its own key): the group's number from 1.
//
// The row follows the group selector named by "group-selector" ("group-change") and sets its group
// whenever the active button changes (an empty row sets group 0); when the selector keeps another
// group (one that holds no channels is not taken), the row goes back to the selector's group, so
// that the row never shows a group the controls do not edit. The text view "group-label" reads
// "Group" while a button is active and "No groups" otherwise. The extra mouse buttons and the wheel
// ("button-xbutton": 1 forwards, 2 backwards) step through the row, wrapping at both ends.
//
// With the right button the row drives the opposite row named by "group-selector-opposite": held
// over button i, that row's button i shows pushed ("is-temp-pushed"); released, it becomes active
// there as if clicked. The opposite row is looked up at each use, so a destroyed one is never
// touched.
//
// User-interface thread only.
#include "Core/CTarget.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextView.h"
#include "UI/Controls/CSelector.h"

#include <cstdint>

namespace tml {

class CSelectorGroup : public CSelector {
    TML_OBJECT_CLASS(CSelectorGroup)

public:
    CSelectorGroup() = default;
    ~CSelectorGroup() override;

    // "group-change".
    static void describe(CClassBinder<CSelectorGroup>& binder);

    // The row, then the label and the group selector bound and the row set to the current group.
    [[nodiscard]] CErrorList* initChilds() override;
    // The button of the group selector's current group, without notice; nothing without a selector.
    [[nodiscard]] CErrorList* refreshActiveButton() override;
    // After a change of the active button: the group selector gets the button's group (the row
    // returns to the selector's group when it keeps another) and the label its text.
    [[nodiscard]] CErrorList* setActiveButton(int32_t index, bool notify) override;
    [[nodiscard]] CErrorList* onButtonEnter(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onButtonExit(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onButtonCancelledR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onButtonPressedR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onButtonReleasedR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onButtonXbutton(CAttrMap* arguments) override;
    // The button of the group "index" (-1 when missing or unreadable), without notice.
    [[nodiscard]] virtual CErrorList* onGroupChange(CAttrMap* arguments);

    // The first button whose key is group + 1 (an unreadable key counts as 0) made active; an empty
    // row clears the active button; no match changes nothing.
    [[nodiscard]] CErrorList* selectGroupButton(int32_t group, bool notify);
    // Shows the opposite row's button index pushed or not.
    [[nodiscard]] CErrorList* setOppositeTempPushed(int32_t index, bool pushed);

    // The group key of a full title; ok is false for a key that does not read as a number.
    static int32_t groupKey(const CString& realTitle, bool& ok);

    // The button under a held right button, -1 for none.
    int32_t pressedButton = 0;
    CTarget<CTextView*> groupLabel;
    CTarget<CSelectorGroup*> oppositeSelector;
    CTarget<CParamGroupSelector*> groupSelector;
};

} // namespace tml
