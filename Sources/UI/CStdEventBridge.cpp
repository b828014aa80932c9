/*
 * Ties an event bridge to the thread that creates the object, and runs each posted event on the
 * listener named in its arguments.
 */
#include "UI/CStdEventBridge.h"

#include "UI/CUIEventBridge.h"

#include <unistd.h>

namespace tml {

CStdEventBridge* CStdEventBridge::create(CClassDescription* description) {
    CStdEventBridge* object = new CStdEventBridge();
    object->setClassDescription(description);
    object->m_bridge = new CUIEventBridge(object);
    object->becomeEventBridge(object->m_bridge, int32_t(gettid()));
    return object;
}

CStdEventBridge::~CStdEventBridge() {
    delete m_bridge;
    m_bridge = nullptr;
}

CErrorList* CStdEventBridge::handleBridgedEvent(CAttrMap& arguments) {
    CObject* listener = findObject(arguments.getString(CString("listener")));
    if (!listener) return nullptr;
    // The name alone is not enough: another object may have taken the same full name since the
    // event was posted.
    if (arguments.getInt(CString("listener-id")) != listener->listenerId()) return nullptr;
    // A copy: the event may change the list.
    const CString event(arguments.getString(CString("listener-proc")));
    TML_CHECK_OWNER(listener->runEvent(event, arguments), fullName());
    return nullptr;
}

} // namespace tml
