#include "Core/CNotifyServer.h"

#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"

#include <cassert>
#include <unistd.h>

namespace tml {

// Every living server by id. Made by the first server, so it goes after the last static one.
struct CNotifyServer::GlobalList {
    CCriticalSection lock;
    CMap<int32_t, CNotifyServer*> servers;
    int32_t counter = 0;
};

CNotifyServer::GlobalList& CNotifyServer::globalList() {
    static GlobalList list;
    return list;
}

namespace {

// A pending call stands for the subscription when it calls the same handler the same way.
bool sameHandler(const CNotifyCall& call, const CEventBinding& binding) {
    if (call.flag) return binding.flag == 1 && call.alternateHandler == binding.alternateHandler;
    return binding.flag == 0 && call.handler == binding.handler;
}

} // namespace

CNotifyServer::CNotifyServer() {
    GlobalList& list = globalList();
    CCriticalSectionLock guard(list.lock);
    list.counter = int32_t(uint32_t(list.counter) + 1u);
    m_id = list.counter;
    list.servers.findOrInsert(m_id)->value() = this;
}

CNotifyServer::~CNotifyServer() {
    {
        GlobalList& list = globalList();
        CCriticalSectionLock guard(list.lock);
        auto* entry = list.servers.find(m_id);
        if (entry && entry->value() == this) list.servers.erase(entry);
    }
    // No event lock is taken: nobody may use the server any more. The records of deliveries that
    // never finished are freed with their events.
    for (auto* event = m_events.begin().node(); event; event = event->next()) {
        CArray<CNotifyDelivery*, 3>& deliveries = event->value().deliveries;
        for (int i = deliveries.count() - 1; i >= 0; --i) delete deliveries[i];
        deliveries.clear();
    }
    m_events.clear();
}

int CNotifyServer::serverCount() {
    GlobalList& list = globalList();
    CCriticalSectionLock guard(list.lock);
    return list.servers.count();
}

int32_t CNotifyServer::takeListenerId() {
    CCriticalSectionLock guard(m_idLock);
    const int32_t id = m_nextListenerId;
    m_nextListenerId = int32_t(uint32_t(m_nextListenerId) + 1u);
    return id;
}

void CNotifyServer::addListener(CObject* listener, const CEventBinding& binding, const CString& listenerProc,
                                const CString& sender, const CString& event) {
    CNotifyEvent* record;
    {
        CCriticalSectionLock guard(m_lock);
        record = &m_events.findOrInsert(event)->value();
    }
    CCriticalSectionLock guard(record->lock);
    CNotifyListener& entry = record->senders.findOrInsert(sender)->value().findOrInsert(listener)->value();
    entry.binding = binding;
    entry.listenerProc = listenerProc;
}

void CNotifyServer::removeListener(CObject* listener, const CString& sender, const CString& event) {
    CNotifyEvent* record;
    {
        CCriticalSectionLock guard(m_lock);
        auto* node = m_events.find(event);
        if (!node) return;
        record = &node->value();
    }
    CCriticalSectionLock guard(record->lock);
    auto* senderEntry = record->senders.find(sender);
    if (!senderEntry) return;
    auto* listenerEntry = senderEntry->value().find(listener);
    if (!listenerEntry) return;

    // Calls already made stay; of those still to come, the listener's calls of this handler go.
    const CEventBinding& binding = listenerEntry->value().binding;
    for (CNotifyDelivery* delivery : record->deliveries) {
        // A handler running on another thread would go on with a listener its owner may now free.
        assert((delivery->calling != listener || delivery->thread == int32_t(gettid())) &&
               "listener withdrawn while another thread runs its handler");
        int kept = delivery->cursor;
        for (int i = delivery->cursor; i < delivery->calls.count(); ++i) {
            const CNotifyCall& call = delivery->calls[i];
            if (call.listener == listener && sameHandler(call, binding)) continue;
            delivery->calls[kept++] = call;
        }
        delivery->calls.setCount(kept);
    }

    senderEntry->value().erase(listenerEntry);
    if (senderEntry->value().isEmpty()) record->senders.erase(senderEntry);
}

CErrorList* CNotifyServer::notify(const CString& sender, const CString& event, CAttrMap& arguments,
                                  bool force) {
    CNotifyEvent* record;
    {
        CCriticalSectionLock guard(m_lock);
        auto* node = m_events.find(event);
        if (!node) return nullptr;
        record = &node->value();
    }
    arguments.setFromText("sender", sender);
    arguments.setFromText("event-name", event);

    const int32_t thread = int32_t(gettid());
    CNotifyDelivery* delivery = nullptr;
    CErrorList* error = nullptr;
    {
        CCriticalSectionLock guard(record->lock);
        auto* senderEntry = record->senders.find(sender);
        if (!senderEntry) return nullptr;

        delivery = new CNotifyDelivery();
        delivery->thread = thread;
        record->deliveries.add(delivery);

        for (auto* entry = senderEntry->value().begin().node(); entry; entry = entry->next()) {
            CObject* listener = entry->key();
            const CNotifyListener& subscription = entry->value();
            int32_t bridgeThread = 0;
            CObjectEventBridge* bridge = nullptr;
            if (!listener->findEventBridge(bridgeThread, bridge)) continue;
            if (force || bridgeThread != thread) {
                if (!bridge) continue; // an event-bridge object without a bridge has nowhere to post
                arguments.setFromText("listener", listener->fullName());
                arguments.setFromText("listener-proc", subscription.listenerProc);
                arguments.setInt("listener-id", listener->listenerId());
                if (CErrorList* postError = bridge->post(arguments)) {
                    error = TML_PASS(postError, CString::empty());
                    break;
                }
            } else {
                const CEventBinding& binding = subscription.binding;
                delivery->calls.add(
                    CNotifyCall{listener, binding.handler, binding.alternateHandler, binding.flag});
            }
        }
    }

    // The calls are made from the delivery's record, which a handler's withdrawal may shorten. The
    // record's lock is held only to take the next call: a handler may take other locks (a connector's,
    // a window's) that another path holds while it adds a listener, and holding both would let the
    // two paths wait on each other.
    while (!error) {
        CNotifyCall call{};
        {
            CCriticalSectionLock guard(record->lock);
            delivery->calling = nullptr;
            if (delivery->cursor >= delivery->calls.count()) break;
            call = delivery->calls[delivery->cursor];
            ++delivery->cursor;
            delivery->calling = call.listener;
        }
        CErrorList* callError = nullptr;
        if (call.flag) {
            if (call.alternateHandler) callError = call.alternateHandler(call.listener, &arguments);
        } else if (call.handler) {
            callError = call.handler(call.listener);
        }
        if (callError) error = TML_PASS(callError, CString::empty());
    }

    {
        CCriticalSectionLock guard(record->lock);
        const int index = record->deliveries.indexOf(delivery);
        if (index >= 0) record->deliveries.removeAt(index);
    }
    delete delivery;
    return error;
}

bool CNotifyServer::exists(int32_t serverId) {
    GlobalList& list = globalList();
    CCriticalSectionLock guard(list.lock);
    return list.servers.find(serverId) != nullptr;
}

CErrorList* CNotifyServer::notifyById(int32_t serverId, const CString& sender, const CString& event,
                                      CAttrMap& arguments) {
    GlobalList& list = globalList();
    CCriticalSectionLock guard(list.lock);
    auto* entry = list.servers.find(serverId);
    if (!entry) return nullptr;
    if (CErrorList* error = entry->value()->notify(sender, event, arguments, true))
        return TML_PASS(error, CString::empty());
    return nullptr;
}

} // namespace tml
