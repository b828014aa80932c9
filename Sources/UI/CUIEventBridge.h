#pragma once
// The event bridge of the user-interface thread. post, on any thread, stores a copy of an argument
// list under the bridge's next sequence number and posts WM_UI_BRIDGE_EVENT with that number to the
// bridge's hidden window; when the creating thread's message loop delivers the message, the
// window procedure calls dispatchEvent, which takes the list out again and hands it to the
// handler. Each event runs from a message of its own, in queue order; an event posted by a handler
// therefore runs later, from its own message, never inside the handler.
//
// The hidden window is made on the constructing thread from the bridge window class
// (CBridgeWindowClass); without a message loop or without the class there is no window, and post
// then stores nothing and fails as a post to no window does. Destroying the bridge destroys the
// window first (messages still queued for it are dropped) and frees the stored lists unrun.
#include "Core/CAttrMap.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CObjectEventBridge.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CMessageTarget.h"

#include <cstdint>

namespace tml {

class CObjectEventBridgeHandler;

// The private message of the bridge window: lParam is the number of a stored event.
constexpr uint32_t WM_UI_BRIDGE_EVENT = 0x1400;

class CUIEventBridge : public CObjectEventBridge {
public:
    // Keeps the handler (not owned) and makes the hidden window on the calling thread.
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    // On the creating thread.
    ~CUIEventBridge() override;
    CUIEventBridge(const CUIEventBridge&) = delete;
    CUIEventBridge& operator=(const CUIEventBridge&) = delete;

    // Any thread. Fails with "Post message error %1." when the message cannot be posted; a list
    // stored before that stays until the bridge is destroyed.
    [[nodiscard]] CErrorList* post(CAttrMap& arguments) override;
    // On the window's thread: runs the event stored under number through the handler; nothing
    // when it is not stored. The handler's error is returned.
    [[nodiscard]] CErrorList* dispatchEvent(int32_t number);

    CObjectEventBridgeHandler* handler() const { return m_handler; }
    // The hidden window, 0 when it could not be made.
    WindowHandle window() const { return m_window.handle(); }
    // The number of stored, not yet dispatched events.
    int storedCount() const;
    // The number the next post will take.
    int32_t nextNumber() const;

private:
    CObjectEventBridgeHandler* m_handler;
    CMessageTarget m_window;
    mutable CCriticalSection m_lock; // the next number and the stored events
    int32_t m_nextNumber = 0;
    CMap<int32_t, CAttrMap> m_events;
};

} // namespace tml
