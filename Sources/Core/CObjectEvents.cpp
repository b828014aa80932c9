// CObject: running events, subscriptions, sending events through the notify server and posting
// them through event bridges.
#include "Core/CObject.h"

#include "Core/CNotifyServer.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CObjectExtras.h"
#include "Core/Log.h"

#include <cassert>

namespace tml {

namespace {

// Events are looked up by name in the class event map, and both direct runs and subscriptions
// start from the binding found there. A subscription lives as a binding in the object's own
// listenMap and, if a notify server is set, as a listener registered with it; notifyEvent passes
// that server the sender's full name. Counted subscriptions keep a list of handler names per
// sender and event on top of that single binding. Bridged sends pack names and the listener id
// into an argument map and post it, and a failed post is logged because those callers return
// nothing.
void logPostFailure(CErrorList* error, const CString& owner) {
    CErrorList::logAndDelete(TML_PASS(error, owner));
}

} // namespace

// ---- Notify server and event bridge ------------------------------------------------------------

void CObject::setNotifyServer(CNotifyServer* server) {
    m_notifyServer = server;
    // The id travels as "listener-id" in bridged argument lists; -1 stands for no server. This
    // call does not register subscriptions already in listenMap with the new server.
    m_listenerId = server ? server->takeListenerId() : -1;
}

int32_t CObject::getNotifyServerId() const {
    return m_notifyServer ? m_notifyServer->id() : 0;
}

void CObject::becomeEventBridge(CObjectEventBridge* bridge, int32_t threadId) {
    m_eventBridge = bridge;
    m_bridgeThreadId = threadId;
    // Cleared so that a mark set earlier does not contradict the bridge this object now holds.
    m_hasNoEventBridge = false;
}

// ---- Running events ----------------------------------------------------------------------------

CErrorList* CObject::runEvent(const CString& name, CAttrMap& arguments) {
    // A class without an event map is treated like one that lacks the name: both end in the
    // unknown event error.
    const auto* node = m_classEventMap ? m_classEventMap->find(name) : nullptr;
    if (!node)
        return TML_ERROR(m_fullName, "@tmlstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", name);
    const CEventBinding& binding = node->value();
    // A handler may destroy this object: its error is located with the name taken before the call.
    const CString owner(m_fullName);
    CErrorList* error = nullptr;
    // The flag alone picks the handler, with no fallback to the other one. If the picked handler
    // is null the event still counts as known and the run succeeds without doing anything. Only
    // the alternate handler receives the arguments.
    if (binding.flag) {
        if (binding.alternateHandler) error = binding.alternateHandler(this, &arguments);
    } else if (binding.handler) {
        error = binding.handler(this);
    }
    if (error) return TML_PASS(error, owner);
    return nullptr;
}

CErrorList* CObject::runEvent(const CString& name) {
    // Whatever a handler writes into this map is lost when the call returns.
    CAttrMap arguments;
    return runEvent(name, arguments);
}

// ---- Subscriptions -----------------------------------------------------------------------------

void CObject::listenObject(const CString& sender, const CString& event, const CString& handlerName) {
    const auto* node = m_classEventMap ? m_classEventMap->find(handlerName) : nullptr;
    if (!node) {
        const CString handler8 = handlerName.narrowed();
        if (m_fullName.isEmpty()) {
            logLine("Event handler '%s' not found in listenObject().", handler8.chars8());
        } else {
            const CString context8 = m_fullName.narrowed();
            logLine("Event handler '%s' not found in listenObject(). // %s", handler8.chars8(),
                    context8.chars8());
        }
        // Handler names are written in code: one that the class does not bind is a mistake there,
        // which debug builds stop at (the name is in the line above).
        assert(!"listenObject: the receiver's class binds no event of the handler's name");
        return;
    }
    const CEventBinding& binding = node->value();
    // There is one binding per sender and event, so subscribing again to the same pair replaces
    // the earlier handler. The binding is copied, and the handler name is not looked up again
    // later.
    extras().listenMap.findOrInsert(sender)->value().findOrInsert(event)->value() = binding;
    if (m_notifyServer) m_notifyServer->addListener(this, binding, handlerName, sender, event);
}

const CObject::ListenMap& CObject::listenMap() const {
    // Reading must not create the extras record, so an object without one shares this empty map. A
    // reference kept from that time does not show subscriptions made afterwards.
    static const ListenMap kNoSubscriptions;
    return m_extras ? m_extras->listenMap : kNoSubscriptions;
}

void CObject::unlistenObject(const CString& sender, const CString& event) {
    if (!m_extras) return;
    auto* senderEntry = m_extras->listenMap.find(sender);
    if (!senderEntry) return;
    auto* eventEntry = senderEntry->value().find(event);
    if (!eventEntry) return;
    senderEntry->value().erase(eventEntry);
    // Empty sender entries are dropped so that the map holds only senders with a live
    // subscription. The parameters are still read below, so a caller must not pass references to
    // keys stored in this map.
    if (senderEntry->value().isEmpty()) m_extras->listenMap.erase(senderEntry);
    if (m_notifyServer) m_notifyServer->removeListener(this, sender, event);
}

void CObject::listenObjectCounted(const CString& sender, const CString& event, const CString& handlerName) {
    // The name is appended even when it is already listed, so a handler subscribed twice must be
    // released twice. The last name in the list is the one listenObject makes current.
    extras().countedListens.findOrInsert(sender)->value().findOrInsert(event)->value().add(handlerName);
    listenObject(sender, event, handlerName);
}

// With A, B, A listed, releasing A removes the last entry and B becomes current again; releasing B
// instead leaves A, A and the binding untouched. A name that is not listed changes nothing.
void CObject::unlistenObjectCounted(const CString& sender, const CString& event, const CString& handlerName) {
    if (!m_extras) return;
    auto* senderEntry = m_extras->countedListens.find(sender);
    if (!senderEntry) return;
    auto* eventEntry = senderEntry->value().find(event);
    if (!eventEntry) return;
    COwnedArray<CString>& handlers = eventEntry->value();
    // The search runs from the end, so the newest of several equal names goes first.
    int index = handlers.count() - 1;
    while (index >= 0 && *handlers[index] != handlerName) --index;
    if (index < 0) return;
    // Must be worked out before removeAt, which changes the count it is compared with.
    const bool wasNewest = index == handlers.count() - 1;
    handlers.removeAt(index);
    if (handlers.isEmpty()) {
        unlistenObject(sender, event);
        // This destroys the list that handlers refers to, so handlers must not be used after it.
        senderEntry->value().erase(eventEntry);
        if (senderEntry->value().isEmpty()) m_extras->countedListens.erase(senderEntry);
    } else if (wasNewest && *handlers[handlers.count() - 1] != handlerName) {
        // The subscription goes back to the handler of the newest one left.
        const CString handler(*handlers[handlers.count() - 1]);
        // listenObject overwrites the binding in place, so no unlisten is needed first. The
        // counted variant would be wrong here, as it would list the remaining name a second time.
        listenObject(sender, event, handler);
    }
}

// ---- Sending -----------------------------------------------------------------------------------

CErrorList* CObject::notifyEvent(const CString& event, CAttrMap& arguments, bool force) {
    // Without a server nobody can be told, which counts as success.
    if (!m_notifyServer) return nullptr;
    // A listener may destroy this object during the delivery: the sender's name is a copy.
    const CString sender(m_fullName);
    if (CErrorList* error = m_notifyServer->notify(sender, event, arguments, force))
        return TML_PASS(error, sender);
    return nullptr;
}

CErrorList* CObject::notifyEvent(const CString& event, bool force) {
    CAttrMap arguments;
    return notifyEvent(event, arguments, force);
}

void CObject::runEventBridged(const CString& sender, const CString& event, CAttrMap& arguments) {
    int32_t threadId = 0;
    CObjectEventBridge* bridge = nullptr;
    // Without a bridge the event is dropped and the arguments stay unchanged.
    if (!findEventBridge(threadId, bridge) || !bridge) return;
    // These four entries are written into the caller's own map, replacing values of the same
    // names, and remain there after the call.
    arguments.setFromText("sender", sender);
    arguments.setFromText("listener", m_fullName);
    arguments.setInt("listener-id", m_listenerId);
    arguments.setFromText("listener-proc", event);
    if (CErrorList* error = bridge->post(arguments)) logPostFailure(error, m_fullName);
}

void CObject::releaseBridged() {
    // The event runs on the parent, which is therefore the listener, with this object as the
    // sender. A root has no parent to release it, so nothing is posted.
    if (!m_parent) return;
    int32_t threadId = 0;
    CObjectEventBridge* bridge = nullptr;
    if (!m_parent->findEventBridge(threadId, bridge) || !bridge) return;
    CAttrMap arguments;
    arguments.setFromText("sender", m_fullName);
    arguments.setFromText("listener", m_parent->m_fullName);
    arguments.setInt("listener-id", m_parent->m_listenerId);
    arguments.setFromText("listener-proc", CString("release-child-bridged"));
    // After a successful post this object may be released on the bridge's thread, so its name is
    // read only on failure.
    if (CErrorList* error = bridge->post(arguments)) logPostFailure(error, m_fullName);
}

} // namespace tml
