#pragma once
// The in-process connector pair: the base connector "other:param-interface-base-connector-uni"
// beside the audio side's interface base, and the client connector
// "other:param-interface-client-connector-uni" beside each client of the user interface.
//
// A client connector registers with its base connector at init ("base-connector", resolved from
// the object that the pointer attribute "BaseConnectorRootPtr" of its root points at, else from
// its own root) and gets the next client id, 0 for the first; ids are never given twice. It leaves
// the client table in detach. The base connector outlives its client connectors and owns none.
#include "Core/CMap.h"
#include "Other/CParamInterface.h"

namespace tml {

class CParamInterfaceClientConnectorUni;

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
    TML_OBJECT_CLASS(CParamInterfaceBaseConnectorUni)

public:
    // Queues the message with the client connector of that id, or with every registered one in
    // ascending id order for -1 (a copy for all but the last, which takes the caller's block).
    // The queueing runs under the client table lock.
    void sendBaseData(int32_t clientId, CMemoryBlock& message) override;
    bool isClientRegistered(int32_t clientId) override;

    // Enters a client connector under a new id and returns the id.
    int32_t registerClient(CParamInterfaceClientConnectorUni* connector);
    void unregisterClient(int32_t clientId);
    int32_t clientCount();

private:
    CCriticalSection m_clientTableLock;
    int32_t m_lastClientId = -1;
    CMap<int32_t, CParamInterfaceClientConnectorUni*> m_clients;
};

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
    TML_OBJECT_CLASS(CParamInterfaceClientConnectorUni)

public:
    // The abstract connector's init, then registering with the base connector. On failure the
    // connector stays unregistered; the errors are "Unable to find object '%1' ('%2')" and
    // "Incompatible type of object '%1' ('%2')".
    [[nodiscard]] CErrorList* init() override;
    // Leaves the base connector's client table, then the parent.
    void detach() override;
    // Hands the message to the base connector's processClientData; an error is dropped and false
    // returned. False without a base connector.
    bool sendClientData(CMemoryBlock& message) override;

    CParamInterfaceBaseConnectorUni* baseConnector() const { return m_baseConnector; }

private:
    CParamInterfaceBaseConnectorUni* m_baseConnector = nullptr;
};

} // namespace tml
