/*
 * Keeps a drop-down and the group selector on the same channel group. Popup choices arrive through
 * onPopupResult and outside changes through onUpdate, and both end in selectGroup, which tells the
 * drop-down first and the group selector second. The pair shownGroup and shownPosition stops a
 * repeated update from being sent to the drop-down again. The hint follows a separate path, from
 * the channel list through onUpdateHint.
 */
#include "UI/Controls/CSelectorGroupMinimal.h"

#include "Core/ObjectClass.h"
#include "UI/CControlArray.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CWindowSharedData.h"

namespace tml {

void CSelectorGroupMinimal::describe(CClassBinder<CSelectorGroupMinimal>& binder) {
    TML_BIND_ATTR(binder, "is-min-infrastructure", attrIsMinInfrastructure);
    // The names bound here must match those passed to listen in initChilds.
    TML_BIND_EVENT(binder, "update", onUpdate);
    TML_BIND_EVENT(binder, "update-hint", onUpdateHint);
}

CSelectorGroupMinimal::~CSelectorGroupMinimal() {
    groupSelector.reset();
    hintTemplate = CString();
    groupList.reset();
    channelList.reset();
}

CErrorList* CSelectorGroupMinimal::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    // Must be read before onUpdateHint runs, which overwrites "hint" with the filled text.
    hintTemplate = getAttrString(CString("hint"));

    channelList.init(this, CString(), CString(), nullptr, CString("audio-channel-list"));
    channelList.setReportMissing(true);
    channelList.listen(CString("values-changed"), CString("update-hint"));
    groupList.init(this, CString(), CString(), nullptr, CString("audio-group-list"));
    groupList.setReportMissing(true);
    groupList.listen(CString("values-changed"), CString("update"));
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.setReportMissing(true);
    groupSelector.listen(CString("group-change"), CString("update"));

    // positionOf is never negative, so -1 makes the first onUpdate send to the drop-down whatever
    // the current group is.
    shownGroup = -1;
    shownPosition = -1;
    TML_CHECK_OWNER(onUpdate(), fullName());
    TML_CHECK_OWNER(onUpdateHint(), fullName());
    return nullptr;
}

// Groups count from 0 and item numbers from 1: with items ending in ";1" and ";3", group 2 gives
// position 1, while group 1 is not listed and gives 0, the same as the first item.
int32_t CSelectorGroupMinimal::positionOf(const CValueList* list, int32_t group) {
    if (!list) return 0;
    for (int i = 0; i < list->count(); ++i)
        if (parseIndexSuffix(list->rawValue(i)) == group) return i;
    return 0;
}

CErrorList* CSelectorGroupMinimal::selectGroup(int32_t group) {
    CControlArray* valueSelector = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(valueSelector, CString("value-selector"), true), fullName());
    // Without the group list nothing can be shown (the reference reports it).
    const CValueList* list = groupList.get();
    if (!list) return nullptr;
    const int32_t position = positionOf(list, group);
    // Both are compared because a changed list can move a group that stays current, and two
    // unlisted groups share position 0.
    if (position != shownPosition || group != shownGroup) {
        // Stored first: the value selector echoes the choice back into this object.
        shownGroup = group;
        shownPosition = position;
        CAttrMap arguments;
        arguments.setInt("index", position);
        CString suffix(";");
        suffix.append(CString::fromInt(group + 1));
        arguments.setString("object-value-string", suffix);
        showing = true;
        CErrorList* error = valueSelector->runEvent(CString("popup-result"), arguments);
        // Cleared before the error is examined, so that a failed event does not leave later
        // choices ignored.
        showing = false;
        if (error) return TML_PASS(error, fullName());
    }
    // Reached even when the drop-down already shows the group.
    if (CParamGroupSelector* selector = groupSelector.get())
        TML_CHECK_OWNER(selector->setGroupIndex(group), fullName());
    return nullptr;
}

CErrorList* CSelectorGroupMinimal::onPopupResult(CAttrMap* arguments) {
    // Stands in for null arguments, so the base handler and the lookup below always have a map.
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    TML_CHECK_OWNER(CView::onPopupResult(&args), fullName());
    // The value selector passing back what selectGroup shows it: its item text may name another
    // group (the first item stands for a group the list does not hold), which is no choice.
    if (showing) return nullptr;
    const CString text = args.findOrInsertAttr("object-value-string")->value().getString();
    TML_CHECK_OWNER(selectGroup(parseIndexSuffix(text)), fullName());
    return nullptr;
}

CErrorList* CSelectorGroupMinimal::attrIsMinInfrastructure(CAttrValue* value) {
    if (isReadOnly()) return nullptr;
    // A null value counts as false and hides the view.
    const bool visible = value && value->getBool();
    TML_CHECK_OWNER(setAttrInt(CString("is-hidden"), visible ? 0 : 1, true), fullName());
    return nullptr;
}

CErrorList* CSelectorGroupMinimal::onUpdate() {
    CParamGroupSelector* selector = groupSelector.get();
    if (!selector) return nullptr;
    TML_CHECK_OWNER(selectGroup(selector->currentGroup), fullName());
    return nullptr;
}

CErrorList* CSelectorGroupMinimal::onUpdateHint() {
    const CValueList* list = channelList.resolve();
    if (!list) return nullptr;
    TML_CHECK_OWNER(setAttribute(CString("hint"), list->fillTemplate(hintTemplate, "N/A"), true), fullName());
    if (CWindowSharedData* shared = windowSharedData.resolve())
        TML_CHECK_OWNER(shared->refreshHint(), fullName());
    return nullptr;
}

} // namespace tml
