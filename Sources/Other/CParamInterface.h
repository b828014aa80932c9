#pragma once
// The abstract connectors of the message interface, which joins the audio side and the editor.
// The two ends never call each other: a client (user-interface side) hands a message to its client
// connector, which runs it at once on the base (audio side) through the base connector; the base
// hands its updates and replies to the base connector, which queues them in the client connectors
// addressed, and each client connector delivers its queue to its client on the user-interface
// thread. CParamInterfaceUni.h implements the pair for one process.
//
// A message is a CMemoryBlock: the event name as a stream string, then the event's payload
// (CParamInterfaceMessage.h). To deliver it, the receiver's messageReader is set to it, the name
// is read, and the receiver runs that event (CObject::runEvent), whose handler reads the payload
// from the same reader. The whole delivery holds the receiver's deliveryLock.
//
// Locks (re-entrant), in the order in which they may be taken:
//  - client to base: the base connector's lock, then the base's deliveryLock (the handler then
//    takes the locks of the parameter layer, CAudioControlLock.h);
//  - base to client: first the lock of the base connector's client table, then the pending lock
//    of one client connector (released before the delivery event is raised);
//  - delivery to a client: the pending lock alone (to take the queue), then the client connector's
//    lock, then the client's deliveryLock.
#include "Core/CErrorList.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CParamInterfaceBase;

// What a connector needs of the end it delivers messages to: the object whose events the messages
// name, the reader its handlers read from and the lock held around a delivery.
class CParamInterfaceReceiver {
public:
    virtual ~CParamInterfaceReceiver() = default;
    virtual CObject* receiverObject() = 0;

    // Points messageReader at size bytes of data, reads the event name and runs the event on the
    // receiver object. The caller holds deliveryLock.
    [[nodiscard]] CErrorList* deliverMessage(const uint8_t* data, int32_t size);

    CCriticalSection deliveryLock;
    CMemoryReader messageReader{nullptr, 0};
};

class CParamInterfaceBaseConnector : public CObject {
    TML_OBJECT_CLASS(CParamInterfaceBaseConnector)

public:
    // Hands a message of the base to the client connector registered under clientId, or to every
    // registered client connector for -1. A message that reaches a connector is taken out of the
    // block; an unregistered id leaves the block as it was.
    virtual void sendBaseData(int32_t clientId, CMemoryBlock& message) = 0;
    // Whether a client connector is registered under the id.
    virtual bool isClientRegistered(int32_t clientId) = 0;
    // Runs a client message (the reader stands at its event name) on the base, on the calling
    // thread. "No base object defined." while no base is attached.
    [[nodiscard]] virtual CErrorList* processClientData(CMemoryReader& reader);

    // Attaches the base that receives client messages; null detaches.
    void setBaseObject(CParamInterfaceBase* base);
    CParamInterfaceBase* baseObject() const { return m_baseObject; }

    CCriticalSection lock; // guards m_baseObject and every delivery to the base

private:
    CParamInterfaceBase* m_baseObject = nullptr;
};

class CParamInterfaceClientConnector : public CObject {
    TML_OBJECT_CLASS(CParamInterfaceClientConnector)

public:
    static void describe(CClassBinder<CParamInterfaceClientConnector>& binder);

    ~CParamInterfaceClientConnector() override;

    // The object's init, then the subscription to its own "process-base-data-proxy".
    [[nodiscard]] CErrorList* init() override;

    // Has the base run a client message right away; true if it did so without an error.
    virtual bool sendClientData(CMemoryBlock& message) = 0;
    // "process-base-data": delivers every pending message to the client, in arrival order.
    [[nodiscard]] virtual CErrorList* onProcessBaseData();

    // Any thread: moves a base message into the pending list and raises
    // "process-base-data-proxy", which runs the delivery on the user-interface thread: at once when
    // raised there, posted through the event bridge above the connector otherwise. Without an event
    // bridge above the connector the messages wait for an explicit delivery.
    void queueBaseData(CMemoryBlock& message);
    // Attaches the client that receives base messages (null detaches), under the lock.
    void setClient(CParamInterfaceReceiver* receiver);
    // The number of messages waiting (tests, diagnostics).
    int32_t pendingCount();

    int32_t clientId = 0;
    CCriticalSection lock; // guards client and every delivery to it
    CParamInterfaceReceiver* client = nullptr;

private:
    CCriticalSection m_pendingLock;
    COwnedArray<CMemoryBlock>* m_pending = nullptr;
};

} // namespace tml
