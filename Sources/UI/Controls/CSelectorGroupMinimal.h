#pragma once
// The compact channel-group selector (class tag "ui:selector-group-minimal"): a plain view holding
// one drop-down, a one-element control array in attribute mode (its "value-selector"), whose popup
// lists the active channel groups of the value list "audio-group-list". Each item of that list ends
// in ';' and the group's 1-based number (read with parseIndexSuffix). A choice in the popup makes
// that group current in the group selector ("group-selector"); a group change made elsewhere, or a
// change of the group list, is shown in the drop-down.
//
// Showing a group sends "popup-result" ("index" = the group's position in the list, 0 when it is
// not listed; "object-value-string" = ';' and the group's number) to the value selector, which
// passes it back through its view command with its item's text. That echo is no choice: while a
// group is being shown, a popup result selects nothing (the first item's text would otherwise
// replace a group the list does not hold, and the group selector would switch to it and back).
//
// The view's "hint" is its template (read once in initChilds) with every "%s" replaced by the
// texts of "audio-channel-list" joined with ", " ("N/A" when the joined text is empty); it is
// rebuilt when that list changes. "is-min-infrastructure" shows the view when true and hides it
// otherwise.
//
// A missing group list or group selector is reported by its reference; the operations that need
// it then do nothing. A missing value selector fails with the lookup's error. User-interface
// thread only.
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CParamGroupSelector;

class CSelectorGroupMinimal : public CView {
    TML_OBJECT_CLASS(CSelectorGroupMinimal)

public:
    CSelectorGroupMinimal() = default;
    // The references withdraw their subscriptions.
    ~CSelectorGroupMinimal() override;

    static void describe(CClassBinder<CSelectorGroupMinimal>& binder);

    // The view's initChilds, the template, the three references, then the current group shown and
    // the hint built.
    [[nodiscard]] CErrorList* initChilds() override;
    // The view's handler, then the group the item text ("object-value-string") names is selected.
    [[nodiscard]] CErrorList* onPopupResult(CAttrMap* arguments) override;

    // "is-min-infrastructure": visible when the value is true.
    [[nodiscard]] virtual CErrorList* attrIsMinInfrastructure(CAttrValue* value);
    // "update": the group selector's current group is shown again.
    [[nodiscard]] virtual CErrorList* onUpdate();
    // "update-hint": the hint is rebuilt from the channel list.
    [[nodiscard]] virtual CErrorList* onUpdateHint();

    // Shows group in the value selector (when the group or its position changed) and makes it the
    // group selector's current group.
    [[nodiscard]] CErrorList* selectGroup(int32_t group);

    // The position of the first item of list naming group, 0 when none does.
    static int32_t positionOf(const CValueList* list, int32_t group);

    CTarget<CValueList*> channelList;
    CTarget<CValueList*> groupList;
    CString hintTemplate;
    int32_t shownGroup = 0;
    int32_t shownPosition = 0;
    CTarget<CParamGroupSelector*> groupSelector;
    // While selectGroup sends "popup-result" to the value selector.
    bool showing = false;
};

} // namespace tml
