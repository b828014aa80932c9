#include "UI/CUIParam.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamConverter.h"
#include "Core/CSharedAttribute.h"
#include "Core/ObjectClass.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"

namespace tml {

namespace {

// A held change of more elements than this is held as a change of everything.
constexpr int32_t kMaxHeldRun = 1024;

} // namespace

void CUIParam::describe(CClassBinder<CUIParam>& binder) {
    TML_BIND_ATTR(binder, "bridge", attrBridge);
    TML_BIND_ATTR(binder, "element", attrElement);
    TML_BIND_ATTR(binder, "shared-attribute-value", attrSharedAttributeValue);
    TML_BIND_EVENT_ARGS(binder, "group-change", onGroupChange);
    TML_BIND_EVENT_ARGS(binder, "param-change", onParamChange);
}

CErrorList* CUIParam::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_updateOnAnyGroup = getAttrBool(CString("is-update-on-any-group"));
    m_simpleAttr = getAttrBool(CString("is-simple-attr"));
    m_handler = dynamic_cast<CUIParamUpdateHandler*>(parent());
    if (!m_handler)
        return TML_ERROR(fullName(),
                         "@tmlstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");

    const CString& sharedPath = getAttrString(CString("shared-attribute"));
    if (!sharedPath.isEmpty()) {
        m_sharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedPath));
        if (!m_sharedAttribute)
            return TML_ERROR(
                fullName(),
                "@tmlstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                sharedPath);
        m_active = true;
    } else {
        TML_CHECK_OWNER(findObjectByAttr(m_bridge, CString("bridge"), false), fullName());
        m_element = getAttrInt(CString("element"));
        m_active = m_bridge != nullptr;
        // A group selector keeps the current group; without one it stays 0.
        TML_CHECK_OWNER(findObjectByAttr(m_groupSelector, CString("group-selector"), false), fullName());
        currentGroup = 0;
        if (m_groupSelector) {
            currentGroup = m_groupSelector->currentGroup;
            listenObject(m_groupSelector->fullName(), CString("group-change"), CString("group-change"));
        }
    }

    TML_CHECK_OWNER(m_handler->registerUIParam(this), fullName());
    if (m_bridge) {
        m_active = m_bridge->isActive();
        if (m_bridge->isSingleGroup()) m_updateOnAnyGroup = true;
        if (m_active)
            TML_CHECK_OWNER(m_handler->activateUIParam(this), fullName());
        else
            TML_CHECK_OWNER(m_handler->deactivateUIParam(this), fullName());
    } else if (m_sharedAttribute) {
        TML_CHECK_OWNER(m_handler->activateUIParam(this), fullName());
    }
    return nullptr;
}

CErrorList* CUIParam::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    if (m_bridge) listenObject(m_bridge->fullName(), CString("param-change"), CString("param-change"));
    TML_CHECK_OWNER(reportAll(), fullName());
    TML_CHECK_OWNER(notifyEvent(CString("ui-param-ready"), false), fullName());
    return nullptr;
}

// ---- Binding and change reports ------------------------------------------------------------------

CErrorList* CUIParam::reportActivity() {
    if (!m_handler) return nullptr;
    TML_CHECK_OWNER(m_active ? m_handler->activateUIParam(this) : m_handler->deactivateUIParam(this),
                    fullName());
    return nullptr;
}

CErrorList* CUIParam::reportAll() {
    if (m_holding) {
        m_held.findOrInsert(-1);
        return nullptr;
    }
    if (m_handler) TML_CHECK_OWNER(m_handler->handleUIParam(this, 0, 0), fullName());
    return nullptr;
}

CErrorList* CUIParam::attrBridge(CAttrValue*) {
    // The value given at construction is bound by init.
    if (initState() < kChildsDone) return nullptr;
    if (m_bridge) unlistenObject(m_bridge->fullName(), CString("param-change"));
    m_bridge = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(m_bridge, CString("bridge"), false), fullName());
    m_active = m_bridge && m_bridge->isActive();
    TML_CHECK_OWNER(reportActivity(), fullName());
    TML_CHECK_OWNER(reportAll(), fullName());
    if (m_bridge) listenObject(m_bridge->fullName(), CString("param-change"), CString("param-change"));
    return nullptr;
}

CErrorList* CUIParam::attrElement(CAttrValue* value) {
    const int32_t element = value ? value->getInt() : 0;
    if (element == m_element) return nullptr;
    m_element = element;
    TML_CHECK_OWNER(reportAll(), fullName());
    return nullptr;
}

CErrorList* CUIParam::attrSharedAttributeValue(CAttrValue* value) {
    m_valueText = value ? value->getString() : CString();
    TML_CHECK_OWNER(reportAll(), fullName());
    return nullptr;
}

CErrorList* CUIParam::onGroupChange(CAttrMap* arguments) {
    // A whole number, decimal or hexadecimal after "0x", "0X", "#" or "$"; anything else (an
    // empty or missing index included) selects no group.
    const CAttrValue* index = arguments ? arguments->findAttr(CString("index")) : nullptr;
    bool ok = false;
    int32_t group = index ? index->getString().toInt(0, &ok) : 0;
    if (!ok) group = -1;
    if (group == currentGroup) return nullptr;
    currentGroup = group;
    isActive();
    TML_CHECK_OWNER(reportAll(), fullName());
    return nullptr;
}

CErrorList* CUIParam::onParamChange(CAttrMap* arguments) {
    if (!arguments) return nullptr;
    const int32_t group = arguments->getInt(CString("group"));
    // A single-group parameter's changes are those of group 0, whatever group is shown; the bridge
    // is asked each time, since its info may arrive after init.
    const bool anyGroup = m_updateOnAnyGroup || (m_bridge && m_bridge->isSingleGroup());
    if (group != currentGroup && !anyGroup && group != CAudioParamChange::kRedefine) return nullptr;
    isActive();
    const bool replacing = arguments->getBool(CString("is-replacing"));
    const int32_t first = arguments->getInt(CString("element-offset"));
    const int32_t count = replacing ? 0 : arguments->getInt(CString("element-count"));
    if (!m_holding) {
        if (m_handler) TML_CHECK_OWNER(m_handler->handleUIParam(this, first, count), fullName());
        return nullptr;
    }
    // A replaced group may have another element count: its release is a change of everything, as
    // is a run too long to hold element by element.
    if (replacing || count > kMaxHeldRun) {
        m_held.findOrInsert(-1);
        return nullptr;
    }
    for (int32_t e = first; e < first + count; ++e) m_held.findOrInsert(e);
    return nullptr;
}

void CUIParam::holdUpdates() {
    if (m_holding) return;
    m_holding = true;
    m_held.clear();
}

CErrorList* CUIParam::releaseHeldUpdates() {
    if (!m_holding) return nullptr;
    m_holding = false;
    if (m_handler) {
        if (m_held.find(-1)) {
            TML_CHECK_OWNER(m_handler->handleUIParam(this, 0, 0), fullName());
        } else {
            // Runs of consecutive elements, ascending.
            auto* node = m_held.begin().node();
            while (node) {
                const int32_t first = node->key();
                int32_t count = 1;
                node = node->next();
                while (node && node->key() == first + count) {
                    ++count;
                    node = node->next();
                }
                TML_CHECK_OWNER(m_handler->handleUIParam(this, first, count), fullName());
            }
        }
    }
    m_held.clear();
    return nullptr;
}

// ---- Edit gestures -------------------------------------------------------------------------------

void CUIParam::beginEdit(bool merge, int32_t mergeElement, const CArray<int32_t, 8>* groups) {
    if (m_editNesting == 0) {
        m_undoRequestPending = true;
        m_requestMerge = merge;
        m_requestMergeElement = mergeElement;
        m_requestGroups.clear();
        if (groups)
            for (int32_t group : *groups) m_requestGroups.add(group);
    }
    ++m_editNesting;
}

void CUIParam::endEdit() {
    // An end without its begin changes nothing.
    if (m_editNesting <= 0) return;
    if (--m_editNesting != 0) return;
    if (!m_bridge) return;
    if (isActive() && m_changedInGesture) {
        m_bridge->submitUndo();
        m_changedInGesture = false;
        m_undoRequestPending = false;
        m_requestMerge = false;
        m_requestMergeElement = -1;
    }
}

bool CUIParam::openPendingRequest() {
    if (!m_undoRequestPending) return false;
    bool opened = false;
    if (m_bridge && isActive()) {
        // The entry's title names the current group, whatever group the setter addresses.
        m_bridge->beginUndo(currentGroup, m_requestMerge, m_requestMergeElement, &m_requestGroups);
        m_changedInGesture = true;
        opened = m_editNesting == 0;
    }
    m_undoRequestPending = false;
    m_requestMerge = false;
    m_requestMergeElement = -1;
    m_requestGroups.clear();
    return opened;
}

void CUIParam::submitOutsideGesture(bool opened) {
    // No endEdit will come for an entry opened outside a gesture: it is one step of its own, and
    // submitting it ends the host's edit gestures its change began.
    if (!opened || !m_bridge) return;
    m_bridge->submitUndo();
    m_changedInGesture = false;
}

void CUIParam::copyToGroup(int32_t targetGroup) {
    // A group the audio side does not have would be added to the stored state by the copy.
    if (targetGroup == currentGroup || !m_bridge || !m_bridge->hasGroup(targetGroup)) return;
    if (!isActive()) return;
    m_bridge->beginUndo(targetGroup, false, -1, nullptr);
    const int32_t count = m_bridge->getElementCount(currentGroup);
    CArray<CUIParamValue> values;
    values.setCount(count);
    for (int32_t e = 0; e < count; ++e) m_bridge->getNormValue(currentGroup, e, values[e]);
    m_bridge->setNormValues(targetGroup, 0, count, values.data(), true);
    m_bridge->submitUndo();
}

// ---- Activity and numbers ------------------------------------------------------------------------

bool CUIParam::isActive() {
    const bool now =
        m_sharedAttribute || m_simpleAttr || (m_bridge && m_element >= 0 && m_bridge->isActive());
    if (now != m_active) {
        m_active = now;
        if (m_handler) {
            CErrorList* error = now ? m_handler->activateUIParam(this) : m_handler->deactivateUIParam(this);
            if (error) CErrorList::logAndDelete(TML_PASS(error, fullName()));
        }
    }
    return m_active;
}

double CUIParam::textToNumber(const CString& text) {
    bool ok = false;
    const double value = CAudioParamConverter::parseNumber(text, ok);
    // "-" alone reads as 0, not as -0.
    return ok ? value + 0.0 : 0.0;
}

void CUIParam::storeNumber(double value) {
    if (CErrorList* error = storeSimpleValue(CString::fromReal(value, 4), false))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

CErrorList* CUIParam::storeSimpleValue(const CString& text, bool immediate) {
    if (m_sharedAttribute) {
        // The stored value comes back through "shared-attribute-value".
        TML_CHECK_OWNER(m_sharedAttribute->storeValue(text), fullName());
        return nullptr;
    }
    if (!m_simpleAttr) return nullptr;
    TML_CHECK_OWNER(setAttribute(CString("shared-attribute-value"), text, immediate), fullName());
    m_valueText = text;
    TML_CHECK_OWNER(notifyEvent(CString("value-changed"), false), fullName());
    return nullptr;
}

// ---- Reading -------------------------------------------------------------------------------------

CUIParamValue& CUIParam::getValue(CUIParamValue& out, int32_t offset, int32_t group) {
    out.clear();
    if (!isActive()) return out;
    if (m_bridge)
        m_bridge->getValue(groupOf(group), m_element + offset, out);
    else
        out[0] = textToNumber(m_valueText);
    return out;
}

CUIParamValue& CUIParam::getNormValue(CUIParamValue& out, int32_t offset, int32_t group) {
    out.clear();
    if (!isActive()) return out;
    if (m_bridge)
        m_bridge->getNormValue(groupOf(group), m_element + offset, out);
    else
        out[0] = textToNumber(m_valueText);
    return out;
}

void CUIParam::formatValue(int32_t offset, CString& text, int32_t displayType, int32_t group,
                           int32_t component) {
    text = CString();
    if (!isActive()) return;
    if (m_bridge)
        m_bridge->formatElementValue(groupOf(group), m_element + offset, component, text,
                                     displayType > 0 ? displayType : 0);
    else
        text = m_valueText;
}

double CUIParam::getMinValue(int32_t component) {
    if (m_simpleAttr) return getAttrReal(CString("simple-min-value"));
    if (!m_bridge || !isActive()) return 0.0;
    const CArray<double>& minimums = m_bridge->info().minimumValues;
    return component >= 0 && component < minimums.count() ? minimums[component] : 0.0;
}

double CUIParam::getMaxValue(int32_t component) {
    if (m_simpleAttr) return getAttrReal(CString("simple-max-value"));
    if (!m_bridge || !isActive()) return 0.0;
    const CArray<double>& maximums = m_bridge->info().maximumValues;
    return component >= 0 && component < maximums.count() ? maximums[component] : 0.0;
}

double CUIParam::getDefaultValue(int32_t offset, int32_t component) const {
    return m_bridge ? m_bridge->getDefaultValue(m_element + offset, component) : 0.0;
}

double CUIParam::getDefaultNormValue(int32_t offset, int32_t component) const {
    return m_bridge ? m_bridge->getNormDefaultValue(m_element + offset, component) : 0.0;
}

void CUIParam::formatDefaultValue(CString& text, int32_t offset, int32_t component,
                                  int32_t displayType) const {
    text = m_bridge
               ? m_bridge->formatNormValue(getDefaultNormValue(offset, component), component, displayType)
               : CString();
}

double CUIParam::getDisplayValue(double normalized, int32_t component) const {
    if (!m_bridge) return 0.0;
    const CString text = m_bridge->formatNormValue(normalized, component, -1);
    const int length = text.length();
    if (length > 1 && (text.unitAt(length - 1) == 'k' || text.unitAt(length - 1) == 'K'))
        return textToNumber(text.mid(0, length - 1)) * 1000.0;
    return textToNumber(text);
}

int32_t CUIParam::getElementCount(int32_t group) {
    if (m_sharedAttribute || m_simpleAttr) return 1;
    if (!m_bridge || !isActive()) return 0;
    return m_bridge->getElementCount(groupOf(group));
}

int32_t CUIParam::getElementSize() {
    if (m_sharedAttribute || m_simpleAttr) return 1;
    if (!m_bridge || !isActive()) return 0;
    return m_bridge->info().format.elementSize;
}

const CMemoryBlock* CUIParam::getDataItem(int32_t offset, int32_t component) {
    if (!isActive() || !m_bridge) return nullptr;
    const int32_t element = m_element + offset;
    if (element < 0 || element >= m_bridge->getElementCount(currentGroup)) return nullptr;
    return &m_bridge->getDataItem(currentGroup, element, component);
}

// ---- Writing -------------------------------------------------------------------------------------

void CUIParam::setValue(int32_t offset, const CUIParamValue& value, int32_t group) {
    const bool opened = openPendingRequest();
    if (isActive()) {
        if (m_bridge)
            m_bridge->setValue(groupOf(group), m_element + offset, value);
        else
            storeNumber(value[0]);
    }
    submitOutsideGesture(opened);
}

void CUIParam::setNormValue(int32_t offset, const CUIParamValue& value, int32_t group) {
    const bool opened = openPendingRequest();
    if (isActive()) {
        if (m_bridge)
            m_bridge->setNormValue(groupOf(group), m_element + offset, value);
        else
            storeNumber(value[0]);
    }
    submitOutsideGesture(opened);
}

void CUIParam::setNormValues(int32_t offset, int32_t count, const CUIParamValue* values, bool replacing,
                             int32_t group) {
    const bool opened = openPendingRequest();
    if (isActive()) {
        if (m_bridge)
            m_bridge->setNormValues(groupOf(group), m_element + offset, count, values, replacing);
        else if (count > 0 && values)
            storeNumber(values[0][0]);
    }
    submitOutsideGesture(opened);
}

void CUIParam::setValueText(int32_t offset, const CString& text, int32_t component) {
    const bool opened = openPendingRequest();
    if (isActive()) {
        if (m_bridge) {
            m_bridge->setValueText(currentGroup, m_element + offset, component, text);
        } else if (CErrorList* error = storeSimpleValue(text, false)) {
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
        }
    }
    submitOutsideGesture(opened);
}

void CUIParam::resetValue(int32_t offset, bool createUndo, bool resetFlag, int32_t group,
                          int32_t undoDataId) {
    if (m_bridge && isActive()) {
        m_bridge->resetParam(groupOf(group), m_element + offset, undoDataId, createUndo, resetFlag);
        return;
    }
    const CString defaultText = m_sharedAttribute ? m_sharedAttribute->getAttrString(CString("def-value"))
                                                  : getAttrString(CString("simple-def-value"));
    if (CErrorList* error = storeSimpleValue(defaultText, true))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

} // namespace tml
