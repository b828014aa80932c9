/*
 * Turns requests from an attribute, a changed group list or a UI parameter's report into one
 * current index. These paths meet in setGroupIndex, which notes the request, corrects it against
 * the list and, on a change, writes the parameter before sending the event. requestedIndex holds
 * what was asked and currentGroup what the list allowed, so the two can differ.
 */
#include "UI/CParamGroupSelector.h"

#include "Core/ObjectClass.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

#include <cmath>
#include <limits>

namespace tml {

void CParamGroupSelector::describe(CClassBinder<CParamGroupSelector>& binder) {
    TML_BIND_ATTR(binder, "group-index", attrGroupIndex);
    TML_BIND_EVENT(binder, "update-group-count", onUpdateGroupCount);
}

CErrorList* CParamGroupSelector::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    groupParamId = registerUIParamName(CString(".ui-param-group"), true);
    currentGroup = 0;
    busy = false;
    requestedIndex = 0;
    m_interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    m_interfaceClient.setReportMissing(true);
    m_interfaceClient.listen(CString("update-group-count"), CString("update-group-count"));
    m_groupList.init(this, CString(), CString("update-group-count"), nullptr, CString("active-groups-list"));
    m_groupList.listen(CString("values-changed"), CString("update-group-count"));
    return nullptr;
}

CErrorList* CParamGroupSelector::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    // The first resolution is a change of target and runs "update-group-count".
    (void)m_groupList.resolve();
    TML_CHECK_OWNER(notifyEvent(CString("group-selector-ready"), false), fullName());
    return nullptr;
}

CErrorList* CParamGroupSelector::attrGroupIndex(CAttrValue* value) {
    TML_CHECK_OWNER(setGroupIndex(value ? value->getInt() : 0), fullName());
    return nullptr;
}

CErrorList* CParamGroupSelector::onUpdateGroupCount() {
    TML_CHECK_OWNER(setGroupIndex(requestedIndex), fullName());
    return nullptr;
}

CErrorList* CParamGroupSelector::updateNamedParamState(const CUIParamUpdate& update) {
    if (update.id != groupParamId || !update.param) return nullptr;
    CUIParamValue value;
    double rounded = std::round(update.param->getValue(value, 0, -1)[0]);
    // The parameter's range is small; anything outside int32 (or no number) is held at the edges.
    if (!(rounded >= double(std::numeric_limits<int32_t>::min())))
        rounded = std::numeric_limits<int32_t>::min();
    // The negated test above also catches NaN, which fails every ordered comparison. Without both
    // limits the cast to int32_t below could be undefined.
    if (rounded > double(std::numeric_limits<int32_t>::max())) rounded = std::numeric_limits<int32_t>::max();
    TML_CHECK_OWNER(setGroupIndex(int32_t(rounded)), fullName());
    return nullptr;
}

int32_t CParamGroupSelector::correctIndex(const CValueList* list, int32_t index) {
    if (!list || index < 0 || list->count() == 0) return index;
    // The fallback is the first usable item in list order, not the nearest or lowest: with items
    // parsed as 4 and 2, index 3 becomes 4, while index 2 is kept. If no item is usable the result
    // is 0.
    int32_t fallback = -1;
    for (int i = 0; i < list->count(); ++i) {
        const int32_t group = parseIndexSuffix(list->rawValue(i));
        if (group < 0) continue;
        if (group == index) return index;
        if (fallback < 0) fallback = group;
    }
    return fallback < 0 ? 0 : fallback;
}

CErrorList* CParamGroupSelector::setGroupIndex(int32_t index) {
    // A nested request is dropped, not queued, and requestedIndex keeps the outer call's value.
    if (busy) return nullptr;
    busy = true;
    // Stored before correction: asking for 2 when the list has 0 and 1 makes currentGroup 0 but
    // leaves 2 here, so onUpdateGroupCount can select it once it is listed.
    requestedIndex = index;
    index = correctIndex(m_groupList.resolve(), index);
    if (index == currentGroup) {
        busy = false;
        return nullptr;
    }
    currentGroup = index;
    CAttrMap arguments;
    arguments.setInt("index", index);
    if (active && namedMode)
        if (CNamedParam* named = namedParam(groupParamId); named && named->param) {
            CUIParamValue value;
            value[0] = double(index);
            named->param->setValue(0, value, -1);
        }
    CErrorList* error = notifyEvent(CString("group-change"), arguments, false);
    // Cleared before the error is passed on; returning earlier would leave later selections
    // ignored.
    busy = false;
    if (error) return TML_PASS(error, fullName());
    return nullptr;
}

} // namespace tml
