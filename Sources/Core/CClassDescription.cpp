/*
 * Stores a class's attribute and event handlers by name for later look-up, where binding a bound
 * name again overwrites its entry.
 */
#include "Core/CClassDescription.h"

namespace tml {

void CClassDescription::bindAttr(const CString& name, AttrHandler handler) {
    m_attrMap.findOrInsert(name)->value() = handler;
}

void CClassDescription::bindEvent(const CString& name, CEventBinding::Handler handler) {
    CEventBinding& binding = m_eventMap.findOrInsert(name)->value();
    // All three fields are written because the entry may hold an earlier binding of the other
    // kind.
    binding.handler = handler;
    binding.alternateHandler = nullptr;
    binding.flag = 0;
}

void CClassDescription::bindEvent(const CString& name, CEventBinding::AlternateHandler handler) {
    CEventBinding& binding = m_eventMap.findOrInsert(name)->value();
    binding.handler = nullptr;
    binding.alternateHandler = handler;
    binding.flag = 1;
}

bool CClassDescription::findAttrHandler(const CString& name, AttrHandler& out) const {
    const AttrMap::Node* node = m_attrMap.find(name);
    if (!node) return false;
    // Reached only for a bound name; otherwise out keeps the caller's value.
    out = node->value();
    return true;
}

const CEventBinding* CClassDescription::findEvent(const CString& name) const {
    const EventMap::Node* node = m_eventMap.find(name);
    // Points into the map, so it must not outlive the entry.
    return node ? &node->value() : nullptr;
}

} // namespace tml
