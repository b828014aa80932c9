#pragma once
// The editor's current channel group (class tag "ui:param-group-selector"). Controls, lists and
// UI parameters that follow "the current group" name the selector in their "group-selector"
// attribute, read currentGroup and listen to its "group-change" (argument "index").
//
// The index is kept inside the active groups: the value list named by "active-groups-list" holds
// one item per active group, whose full text ends in ';' and the group's 1-based number (read with
// parseIndexSuffix; an item without ';' stands for group 0, one whose number does not parse or is
// below 1 is skipped). An index no item names becomes the first listed group; a missing or empty
// list, or a negative index, takes the index unchanged. The index last asked for is remembered, so
// that the selector returns to it when the list changes ("values-changed", the interface client's
// "update-group-count", or a list re-bound) and names it again.
//
// The index is mirrored in the audio side's group-selection parameter through the child UI
// parameter ".ui-param-group" (named mode of the update handler): every change is written to it
// while it is usable, and every value it reports is adopted, rounded to the nearest integer.
//
// Attributes: "group-index" (selects), "interface-client", "active-groups-list". Events handled:
// "update-group-count". Events sent: "group-change" on every change of the index,
// "group-selector-ready" once the children exist. User-interface thread only; a selection started
// while one is in progress (from a listener or the parameter's report) returns at once.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

#include <cstdint>

namespace tml {

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CParamGroupSelector)

public:
    static void describe(CClassBinder<CParamGroupSelector>& binder);

    CParamGroupSelector() = default;

    // Declares ".ui-param-group" and binds the interface client and the group list.
    [[nodiscard]] CErrorList* init() override;
    // The children, then the group list resolved (which corrects the index), then
    // "group-selector-ready".
    [[nodiscard]] CErrorList* initChilds() override;

    // "group-index": the value as an integer is selected.
    [[nodiscard]] virtual CErrorList* attrGroupIndex(CAttrValue* value);
    // "update-group-count": the requested index is selected again against the current list.
    [[nodiscard]] virtual CErrorList* onUpdateGroupCount();

    // A report of ".ui-param-group": its value, rounded half away from zero, is selected.
    [[nodiscard]] CErrorList* updateNamedParamState(const CUIParamUpdate& update) override;

    // The one way to change the index; see the file comment. An error of a "group-change"
    // listener is returned; the new index stays.
    [[nodiscard]] CErrorList* setGroupIndex(int32_t index);

    // The group the index becomes against list (null or empty: index itself).
    static int32_t correctIndex(const CValueList* list, int32_t index);

    int32_t currentGroup = 0;
    int32_t requestedIndex = 0;
    bool busy = false;
    int32_t groupParamId = -1;

private:
    CTarget<CValueList*> m_groupList;
    CTarget<CAudioInterfaceClient*> m_interfaceClient;
};

} // namespace tml
