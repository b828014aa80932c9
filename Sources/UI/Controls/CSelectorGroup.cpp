#include "UI/Controls/CSelectorGroup.h"

#include "Core/Log.h"
#include "Core/ObjectClass.h"

namespace tml {

void CSelectorGroup::describe(CClassBinder<CSelectorGroup>& binder) {
    TML_BIND_EVENT_ARGS(binder, "group-change", onGroupChange);
}

CSelectorGroup::~CSelectorGroup() {
    groupSelector.reset();
    oppositeSelector.reset();
    groupLabel.reset();
}

int32_t CSelectorGroup::groupKey(const CString& realTitle, bool& ok) {
    return keyOf(realTitle, CString(";")).toInt(0, &ok);
}

CErrorList* CSelectorGroup::initChilds() {
    TML_CHECK_OWNER(CSelector::initChilds(), fullName());
    pressedButton = -1;
    groupLabel.init(this, CString(), CString(), nullptr, CString("group-label"));
    oppositeSelector.init(this, CString(), CString(), nullptr, CString("group-selector-opposite"));
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.listen(CString("group-change"), CString("group-change"));
    if (groupSelector.resolve()) TML_CHECK_OWNER(refreshActiveButton(), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::refreshActiveButton() {
    if (CParamGroupSelector* selector = groupSelector.resolve())
        TML_CHECK_OWNER(selectGroupButton(selector->currentGroup, false), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::selectGroupButton(int32_t group, bool notify) {
    if (buttons.count() == 0) {
        TML_CHECK_OWNER(setActiveButton(-1, notify), fullName());
        return nullptr;
    }
    for (int32_t i = 0; i < buttons.count(); ++i) {
        bool ok = false;
        const int32_t key = groupKey(buttons[i]->getAttrString(CString("real-title")), ok);
        if ((ok ? key : 0) == group + 1) {
            TML_CHECK_OWNER(setActiveButton(i, notify), fullName());
            return nullptr;
        }
    }
    return nullptr;
}

CErrorList* CSelectorGroup::setActiveButton(int32_t index, bool notify) {
    const int32_t before = activeButton;
    TML_CHECK_OWNER(CSelector::setActiveButton(index, notify), fullName());
    if (activeButton == before) return nullptr;
    if (CParamGroupSelector* selector = groupSelector.resolve()) {
        int32_t group = 0;
        if (activeButton >= 0) {
            bool ok = false;
            const int32_t key = groupKey(buttons[activeButton]->getAttrString(CString("real-title")), ok);
            group = ok ? key - 1 : -1;
        }
        TML_CHECK_OWNER(selector->setGroupIndex(group), fullName());
        // The selector keeps its group when it offers no such group and that group is the current
        // one already (a group without channels): no "group-change" then brings the row back, and
        // the row would show a group that the controls do not edit.
        if (selector->currentGroup != group && !selector->busy)
            TML_CHECK_OWNER(selectGroupButton(selector->currentGroup, false), fullName());
    }
    if (CTextView* label = groupLabel.resolve())
        TML_CHECK_OWNER(
            label->setAttribute(CString("title"), CString(activeButton < 0 ? "No groups" : "Group"), true),
            fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::onGroupChange(CAttrMap* arguments) {
    TML_CHECK_OWNER(selectGroupButton(indexArgument(arguments), false), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::onButtonXbutton(CAttrMap* arguments) {
    const int32_t xbutton = arguments ? arguments->getInt(CString("xbutton")) : 0;
    const int32_t count = buttons.count();
    int32_t index = activeButton < 0 ? -1 : activeButton;
    if (xbutton == 1)
        ++index;
    else if (xbutton == 2)
        --index;
    if (count == 0)
        index = -1;
    else if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    TML_CHECK_OWNER(setActiveButton(index, false), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::onButtonPressedR(CAttrMap* arguments) {
    pressedButton = indexArgument(arguments);
    TML_CHECK_OWNER(setOppositeTempPushed(pressedButton, true), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::onButtonExit(CAttrMap* arguments) {
    const int32_t index = indexArgument(arguments);
    if (index == pressedButton) TML_CHECK_OWNER(setOppositeTempPushed(index, false), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::onButtonEnter(CAttrMap* arguments) {
    const int32_t index = indexArgument(arguments);
    if (index == pressedButton) TML_CHECK_OWNER(setOppositeTempPushed(index, true), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::onButtonCancelledR(CAttrMap* arguments) {
    pressedButton = -1;
    TML_CHECK_OWNER(setOppositeTempPushed(indexArgument(arguments), false), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::onButtonReleasedR(CAttrMap* arguments) {
    const int32_t index = indexArgument(arguments);
    pressedButton = -1;
    TML_CHECK_OWNER(setOppositeTempPushed(index, false), fullName());
    if (CSelectorGroup* opposite = oppositeSelector.resolve())
        TML_CHECK_OWNER(opposite->setActiveButton(index, true), fullName());
    return nullptr;
}

CErrorList* CSelectorGroup::setOppositeTempPushed(int32_t index, bool pushed) {
    const CString path = oppositeSelector.getPath();
    if (path.isEmpty()) return nullptr;
    CSelectorGroup* opposite = oppositeSelector.resolve();
    if (!opposite) {
        const CString line = path.toUTF8();
        if (fullName().isEmpty())
            logLine("Opposite group selector not found: %s", line.chars8());
        else
            logLine("Opposite group selector not found: %s // %s", line.chars8(),
                    fullName().toUTF8().chars8());
        return nullptr;
    }
    if (index < 0 || index >= opposite->buttons.count()) return nullptr;
    TML_CHECK_OWNER(opposite->buttons[index]->setAttrInt(CString("is-temp-pushed"), pushed ? 1 : 0, true),
                    fullName());
    return nullptr;
}

} // namespace tml
