#pragma once
// What one registered class handles: its attribute and event names, each tied to a thunk that
// calls one of the class's virtual operations.
// One description is made per row of the class-tag table by running the row's describe function;
// classes bind their names through CClassBinder and the TML_BIND_* thunks (Core/ObjectClass.h).
#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CObject;
class CAttrMap;

// The binding of one event name: either a handler that takes only the object, or an alternate one
// that also takes the event's arguments; flag picks.
struct CEventBinding {
    using Handler = CErrorList* (*)(CObject* object);
    using AlternateHandler = CErrorList* (*)(CObject* object, CAttrMap* arguments);

    Handler handler = nullptr;
    AlternateHandler alternateHandler = nullptr;
    // 1 calls alternateHandler, 0 calls handler.
    uint8_t flag = 0;
};

class CClassDescription : public CCheckedObject {
public:
    using AttrMap = CMap<CString, AttrHandler>;
    using EventMap = CMap<CString, CEventBinding>;

    CClassDescription() = default;
    CClassDescription(const CClassDescription&) = delete;
    CClassDescription& operator=(const CClassDescription&) = delete;

    // Binds an attribute name; a name bound again takes the new handler.
    void bindAttr(const CString& name, AttrHandler handler);
    // Binds an event name to a handler (flag 0) or an alternate handler (flag 1); a name bound
    // again takes the new binding.
    void bindEvent(const CString& name, CEventBinding::Handler handler);
    void bindEvent(const CString& name, CEventBinding::AlternateHandler handler);

    // The handler bound to an attribute name; false when the name is not bound.
    bool findAttrHandler(const CString& name, AttrHandler& out) const;
    // The binding of an event name, or null.
    const CEventBinding* findEvent(const CString& name) const;

    AttrMap& attrMap() { return m_attrMap; }
    const AttrMap& attrMap() const { return m_attrMap; }
    EventMap& eventMap() { return m_eventMap; }
    const EventMap& eventMap() const { return m_eventMap; }

private:
    AttrMap m_attrMap;
    EventMap m_eventMap;
};

} // namespace tml
