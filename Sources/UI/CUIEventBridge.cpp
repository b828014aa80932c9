#include "UI/CUIEventBridge.h"

#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CSystem.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CBridgeWindowClass.h"

namespace tml {

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler) : m_handler(handler) {
    // A window that cannot be made is not reported: the bridge is made without one.
    if (m_window.create(CBridgeWindowClass::registryName()) == 0)
        CWindowRegistry::setUserData(m_window.handle(), this);
}

CUIEventBridge::~CUIEventBridge() {
    // The window no longer leads to the bridge, also should it outlive this call.
    if (m_window.isCreated()) CWindowRegistry::setUserData(m_window.handle(), nullptr);
    m_window.destroy();
    CCriticalSectionLock guard(m_lock);
    m_events.clear();
}

CErrorList* CUIEventBridge::post(CAttrMap& arguments) {
    const WindowHandle window = m_window.handle();
    if (!window) {
        // Nothing would ever dispatch a stored list: nothing is stored.
        if (CErrorList* error = CSystem::sendEvent(window, WM_UI_BRIDGE_EVENT, 0))
            return TML_PASS(error, CString::empty());
        return nullptr;
    }
    int32_t number;
    {
        CCriticalSectionLock guard(m_lock);
        number = m_nextNumber;
        bool inserted = false;
        auto* entry = m_events.findOrInsert(number, &inserted);
        // A number still stored after the counter has wrapped: its list is replaced.
        if (!inserted) entry->value().clear();
        entry->value() = arguments;
        m_nextNumber = int32_t(uint32_t(m_nextNumber) + 1u);
    }
    if (CErrorList* error = CSystem::sendEvent(window, WM_UI_BRIDGE_EVENT, number))
        return TML_PASS(error, CString::empty());
    return nullptr;
}

CErrorList* CUIEventBridge::dispatchEvent(int32_t number) {
    CAttrMap arguments;
    {
        CCriticalSectionLock guard(m_lock);
        auto* entry = m_events.find(number);
        if (!entry) return nullptr;
        arguments = entry->value();
        m_events.erase(entry);
    }
    if (CErrorList* error = m_handler->handleBridgedEvent(arguments))
        return TML_PASS(error, CString::empty());
    return nullptr;
}

int CUIEventBridge::storedCount() const {
    CCriticalSectionLock guard(m_lock);
    return m_events.count();
}

int32_t CUIEventBridge::nextNumber() const {
    CCriticalSectionLock guard(m_lock);
    return m_nextNumber;
}

} // namespace tml
