/*
 * Carries messages between the two ends: the base connector runs a client's message on the base
 * within the calling thread, while the client connector collects the base's messages and delivers
 * them in a batch. Both paths end in deliverMessage, which runs the named event on the receiver.
 * Each connector keeps its lock for the whole delivery, so another thread that attaches or
 * detaches a receiver waits until a running delivery has finished.
 */
#include "Other/CParamInterface.h"

#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceBase.h"

namespace tml {

// ---- Receiver ------------------------------------------------------------------------------------

CErrorList* CParamInterfaceReceiver::deliverMessage(const uint8_t* data, int32_t size) {
    // The reader is left just behind the event name, where the handler picks up the payload, so
    // data must stay valid until runEvent returns.
    messageReader = CMemoryReader(data, size);
    CString event;
    TML_CHECK(messageReader.readString(event));
    TML_CHECK(receiverObject()->runEvent(event));
    return nullptr;
}

// ---- Base connector ------------------------------------------------------------------------------

CErrorList* CParamInterfaceBaseConnector::processClientData(CMemoryReader& reader) {
    CCriticalSectionLock guard(lock);
    if (!m_baseObject)
        return TML_ERROR(fullName(), "@tmlstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No "
                                     "base object defined.");
    CCriticalSectionLock delivery(m_baseObject->deliveryLock);
    int64_t position = 0;
    int64_t size = 0;
    TML_CHECK(reader.getPosition(position));
    TML_CHECK(reader.getSize(size));
    // The base reads from its own reader, over the bytes the caller's reader has not read yet.
    const uint8_t* rest = reader.getDataPointer();
    // With 100 bytes in all and the caller's reader at 20, the base gets the last 80; a null
    // pointer counts as an empty message.
    TML_CHECK(m_baseObject->deliverMessage(rest, rest ? int32_t(size - position) : 0));
    return nullptr;
}

void CParamInterfaceBaseConnector::setBaseObject(CParamInterfaceBase* base) {
    CCriticalSectionLock guard(lock);
    m_baseObject = base;
}

// ---- Client connector ----------------------------------------------------------------------------

void CParamInterfaceClientConnector::describe(CClassBinder<CParamInterfaceClientConnector>& binder) {
    TML_BIND_EVENT(binder, "process-base-data", onProcessBaseData);
}

CParamInterfaceClientConnector::~CParamInterfaceClientConnector() {
    delete m_pending; // messages never delivered
}

CErrorList* CParamInterfaceClientConnector::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    listenObject(fullName(), CString("process-base-data-proxy"), CString("process-base-data"));
    return nullptr;
}

void CParamInterfaceClientConnector::queueBaseData(CMemoryBlock& message) {
    {
        CCriticalSectionLock guard(m_pendingLock);
        if (!m_pending) m_pending = new COwnedArray<CMemoryBlock>();
        CMemoryBlock* block = new CMemoryBlock();
        block->take(message);
        m_pending->add(block);
    }
    // Raised after the pending lock is released, since the event may run onProcessBaseData at
    // once, which takes that lock and then the others.
    if (CErrorList* error = notifyEvent(CString("process-base-data-proxy"), false))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

CErrorList* CParamInterfaceClientConnector::onProcessBaseData() {
    COwnedArray<CMemoryBlock>* taken;
    {
        CCriticalSectionLock guard(m_pendingLock);
        // Taking the whole list keeps the lock short: messages queued during the delivery go into
        // a new list and wait for their own event.
        taken = m_pending;
        m_pending = nullptr;
    }
    if (!taken) return nullptr;
    CErrorList* error = nullptr;
    {
        CCriticalSectionLock guard(lock);
        // The messages taken are deleted below in this case too, so they do not wait for a later
        // client.
        if (!client) {
            error = TML_ERROR(fullName(),
                              "@tmlstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject "
                              "No client object defined.");
        } else {
            CCriticalSectionLock delivery(client->deliveryLock);
            for (CMemoryBlock* message : *taken) {
                if (CErrorList* failed = client->deliverMessage(message->data(), message->size())) {
                    error = TML_PASS(failed, fullName());
                    break; // the rest of this drain is dropped
                }
            }
        }
    }
    delete taken;
    return error;
}

void CParamInterfaceClientConnector::setClient(CParamInterfaceReceiver* receiver) {
    CCriticalSectionLock guard(lock);
    client = receiver;
}

int32_t CParamInterfaceClientConnector::pendingCount() {
    CCriticalSectionLock guard(m_pendingLock);
    return m_pending ? m_pending->count() : 0;
}

} // namespace tml
