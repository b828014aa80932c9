#pragma once
// Keeps the subscriptions of one object tree and routes its events. The root of each tree
// that needs one (a plug-in instance's, the editor's) owns a server; every object attached below it
// holds the same server with a listener id of its own. Subscriptions name the sender by its full
// name and the event by its name, so a sender need not exist when it is listened to.
//
// Delivery: the subscribers of (sender, event) are visited in ascending order of their addresses.
// A subscriber whose event bridge runs on the calling thread is called at once (after every
// subscriber has been looked at), one whose bridge runs on another thread, or every one when the
// sender forces it, gets the event posted through its bridge. A subscriber with no event bridge at
// or above it gets nothing.
//
// Locks, in this order: the global server list, a server's lock (only around the lookup of an event
// record), an event record's lock (around gathering a delivery's subscribers, taking its next call,
// an addition or a removal, never around a handler), then the bridge's lock inside its post. All
// are re-entrant. A handler called during a delivery may subscribe, withdraw and deliver again, the
// same event too; a withdrawal also drops the pending calls of every delivery of that event in
// progress.
//
// Since no lock is held around a handler, a withdrawal cannot wait for one that is running: a
// listener is withdrawn on the thread its direct calls run on (its event bridge's), or while no
// delivery on another thread is calling it. Once the withdrawal has returned the listener may go.
// Debug builds stop at a withdrawal that breaks this rule.
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassDescription.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CObject;

// One subscription: the binding of the handler the listener named, and that name, which posted
// deliveries carry as "listener-proc".
struct CNotifyListener {
    CEventBinding binding;
    CString listenerProc;
};

// One direct call of a delivery: the listener and a copy of its binding taken when the delivery
// started.
struct CNotifyCall {
    CObject* listener;
    CEventBinding::Handler handler;
    CEventBinding::AlternateHandler alternateHandler;
    uint8_t flag;
};

// One running delivery: its direct calls in listener order and the index of the next to make, the
// thread that makes them and the listener whose handler it is in (null between calls).
struct CNotifyDelivery {
    TML_POOL_OBJECT

    CArray<CNotifyCall, 15> calls; // fifteen inline
    int32_t cursor = 0;
    int32_t thread = 0;
    CObject* calling = nullptr;
};

// One event name's record. It is kept until the server goes, listeners or not, so that a pointer
// taken under the server lock can still be used after the lock is released.
struct CNotifyEvent {
    using ListenerMap = CMap<CObject*, CNotifyListener>;

    CCriticalSection lock;
    // Sender full name to its listeners; a sender entry exists only while it has a listener.
    CMap<CString, ListenerMap> senders;
    // The deliveries of this event in progress, the innermost last.
    CArray<CNotifyDelivery*, 3> deliveries; // three inline
};

class CNotifyServer : public CCheckedObject {
public:
    // A new server with an empty register; it takes the next id of the global server list (the
    // first server gets 1) and is entered there.
    CNotifyServer();
    // Leaves the global list and frees every record. The server must no longer be in use.
    ~CNotifyServer() override;
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    int32_t id() const { return m_id; }
    // The next listener id (0 first); ids are never handed out twice.
    int32_t takeListenerId();

    // Subscribes the listener to the event of sender; a subscription of the same listener to the
    // same sender and event is replaced. A delivery already running does not call it.
    void addListener(CObject* listener, const CEventBinding& binding, const CString& listenerProc,
                     const CString& sender, const CString& event);
    // Withdraws the subscription and drops the listener's calls still to come in every delivery of
    // the event in progress that use the same handler. Nothing when it does not exist. Not while a
    // delivery on another thread is in the listener's handler (see above).
    void removeListener(CObject* listener, const CString& sender, const CString& event);
    // Delivers an event of sender. Sets "sender" and "event-name" in the arguments when the event
    // has ever been subscribed, and for each post "listener", "listener-id" and "listener-proc".
    // The first failing post or handler ends the delivery; its error is returned.
    [[nodiscard]] CErrorList* notify(const CString& sender, const CString& event, CAttrMap& arguments,
                                     bool force);
    // Delivers with force through the server of that id, when it still exists; success otherwise.
    [[nodiscard]] static CErrorList* notifyById(int32_t serverId, const CString& sender, const CString& event,
                                                CAttrMap& arguments);
    // Whether the server of that id still exists (its tree has not been destroyed).
    static bool exists(int32_t serverId);
    // The number of servers in the global list.
    static int serverCount();

private:
    struct GlobalList;
    static GlobalList& globalList();

    int32_t m_id = 0;
    CCriticalSection m_idLock;
    int32_t m_nextListenerId = 0;
    CCriticalSection m_lock;
    CMap<CString, CNotifyEvent> m_events;
};

} // namespace tml
