#pragma once
// The object of the class tag "ui:ui-event-bridge": an event-bridge object that owns a
// CUIEventBridge made on the thread that creates it. Every object below it (that has no nearer
// event-bridge object) has its bridged events and its notifications from other threads run on that
// thread. Its class description is the default one.
#include "Core/CObjectEventBridgeHandler.h"

namespace tml {

class CUIEventBridge;

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    // The creator of the class-tag row: the object, its bridge with the object as handler, and the
    // calling thread as the bridge's thread.
    static CStdEventBridge* create(CClassDescription* description);
    // Deletes the bridge (and with it its window and the events not yet run) before the object.
    ~CStdEventBridge() override;

    // Runs the posted event on its listener: the object whose full name is "listener", found from
    // this object, runs the event "listener-proc" with the whole list, as runEvent does. A listener
    // that no longer exists, or that carries another listener id than "listener-id", is passed
    // over without an error.
    [[nodiscard]] CErrorList* handleBridgedEvent(CAttrMap& arguments) override;

    CUIEventBridge* bridge() const { return m_bridge; }

private:
    CUIEventBridge* m_bridge = nullptr;
};

} // namespace tml
