/*
 * Connects the audio side and the user interface inside one process by direct calls. A client
 * connector finds its base connector in init(), registers and receives an id. Base data then goes
 * through the client table to queueBaseData(), while client data runs in processClientData()
 * before sendClientData() returns.
 */
#include "Other/CParamInterfaceUni.h"

namespace tml {

// ---- Base connector ------------------------------------------------------------------------------

void CParamInterfaceBaseConnectorUni::sendBaseData(int32_t clientId, CMemoryBlock& message) {
    CCriticalSectionLock guard(m_clientTableLock);
    if (clientId != -1) {
        // A message for an id no longer in the table is dropped.
        if (auto* node = m_clients.find(clientId)) node->value()->queueBaseData(message);
        return;
    }
    int remaining = m_clients.count();
    for (auto* node : m_clients) {
        // With three clients, remaining runs 3, 2, 1: the first two get copies and the last the
        // caller's block.
        if (remaining >= 2) {
            CMemoryBlock copy(message);
            node->value()->queueBaseData(copy);
        } else {
            node->value()->queueBaseData(message);
        }
        --remaining;
    }
}

bool CParamInterfaceBaseConnectorUni::isClientRegistered(int32_t clientId) {
    CCriticalSectionLock guard(m_clientTableLock);
    return m_clients.find(clientId) != nullptr;
}

int32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* connector) {
    CCriticalSectionLock guard(m_clientTableLock);
    const int32_t id = ++m_lastClientId;
    m_clients.findOrInsert(id)->value() = connector;
    return id;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int32_t clientId) {
    CCriticalSectionLock guard(m_clientTableLock);
    m_clients.remove(clientId);
}

int32_t CParamInterfaceBaseConnectorUni::clientCount() {
    CCriticalSectionLock guard(m_clientTableLock);
    return m_clients.count();
}

// ---- Client connector ----------------------------------------------------------------------------

CErrorList* CParamInterfaceClientConnectorUni::init() {
    TML_CHECK_OWNER(CParamInterfaceClientConnector::init(), fullName());
    // The editor's tree finds the instance's tree through a slot that its root points at.
    CObject* start = root();
    // The attribute holds the address of a pointer, hence the double step; a missing attribute or
    // null pointer leaves the search at this tree's root.
    if (void* slot = root()->getAttrPointer(CString("BaseConnectorRootPtr"))) {
        if (CObject* instanceRoot = *static_cast<CObject**>(slot)) start = instanceRoot;
    }
    CParamInterfaceBaseConnectorUni* base = nullptr;
    TML_CHECK_OWNER(start->findObjectChecked(base, getAttrString(CString("base-connector"))), fullName());
    m_baseConnector = base;
    // Registering comes last, so a failed lookup leaves no entry behind.
    clientId = base->registerClient(this);
    return nullptr;
}

void CParamInterfaceClientConnectorUni::detach() {
    if (m_baseConnector) {
        // Waits for the table lock, so a running sendBaseData() has finished with this connector
        // before the parent detaches.
        m_baseConnector->unregisterClient(clientId);
        m_baseConnector = nullptr;
    }
    CParamInterfaceClientConnector::detach();
}

bool CParamInterfaceClientConnectorUni::sendClientData(CMemoryBlock& message) {
    if (!m_baseConnector) return false;
    // Reads the caller's bytes in place, so the block must stay unchanged until the call below
    // returns.
    CMemoryReader reader(message.data(), message.size());
    CErrorList* error = m_baseConnector->processClientData(reader);
    if (!error) return true;
    delete error; // the client learns only that the request failed
    return false;
}

} // namespace tml
