#pragma once
// The user interface's end of the parameter protocol: parameter bridges, preset lists, the undo
// history list and the other user-interface objects reach the audio side's parameters, registries,
// presets and undo history through it. Each request becomes a message handed to the client
// connector named by the attribute "client-connector" (CParamInterface.h); the base's updates and
// replies arrive as events on the user-interface thread and go to the listener whose id they carry.
//
// Ids: the next id of a kind is clientId x 65536 + (count of that kind + 1); param listeners,
// registry listeners and undo data count apart. Listening adds an entry to its table and the
// matching unlisten removes it; deinit unlistens every entry on the audio side, in ascending id
// order, and leaves the tables to the destructor, which sends nothing. Listeners are not owned and
// must be unlistened before they go.
//
// Requests need a successful init; before it (no connector) they are dropped quietly.
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Other/CParamInterface.h"

#include <cstdint>

namespace tml {

class CParamInterfaceMessage;

// Receives the updates of one parameter.
class CParamInterfaceParamListener : public CCheckedObject {
public:
    // Called with the stream standing at the info record of an "update-param-info": reads exactly
    // that record (CAudioParamInfo::load).
    [[nodiscard]] virtual CErrorList* onUpdateParamInfo(CPosInputStream& in) = 0;
    // A change of the parameter; the change and its values exist only during the call.
    virtual void onUpdateParam(const CAudioParamChange& change) = 0;
};

// Receives the updates of one parameter registry and the presets and banks asked of it.
class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    // Called by listenRegistry right after "listen-registry" went out; the id is already set.
    virtual void onListen() = 0;
    // The arguments are temporaries of the handler: a listener that keeps them copies them.
    virtual void onUpdateRegistry(bool isFactoryBank, const CString& registryId,
                                  const CArray<CString*>& presetNames, int32_t currentIndex);
    virtual void onPresetData(int32_t requestTag, CAudioPreset& preset);
    virtual void onBankData(int32_t requestTag, CAudioPresetBank& bank);
};

class CParamInterfaceClient : public CObject, public CParamInterfaceReceiver {
    TML_OBJECT_CLASS(CParamInterfaceClient)

public:
    struct CParamListenerEntry {
        CString name;
        CParamInterfaceParamListener* listener = nullptr;
    };
    struct CRegistryListenerEntry {
        CString name;
        CParamInterfaceRegistryListener* listener = nullptr;
    };

    static void describe(CClassBinder<CParamInterfaceClient>& binder);

    ~CParamInterfaceClient() override;

    // Resolves "client-connector", attaches the client to it, takes its client id and asks for
    // the undo history.
    [[nodiscard]] CErrorList* init() override;
    // Unlistens every param and registry listener (ascending ids) and leaves the connector.
    [[nodiscard]] CErrorList* deinit() override;
    CObject* receiverObject() override { return this; }

    int32_t listenParam(const CString& name, CParamInterfaceParamListener* listener);
    void unlistenParam(int32_t id);
    void changeParam(int32_t id, const CAudioParamChange& change, int32_t undoDataId);
    void resetParam(int32_t id, int32_t group, int32_t element, int32_t undoDataId, bool firstDefault);
    int32_t createUndoData(const CString& title, bool merge, int32_t mergeId);
    void removeUndoData(int32_t undoDataId);
    void submitUndoData(int32_t undoDataId, const CString& title);
    void setUndoHistoryPos(int32_t position);
    // Listens to the registry of that object name; a path to it ("plugin.param-registry") names
    // it by its last part.
    void listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener, int32_t& id);
    void unlistenRegistry(int32_t id);
    void sendUnlistenRegistry(int32_t id);
    void setCurrentProgram(int32_t id, int32_t index);
    void renamePreset(int32_t id, int32_t index, const CString& name);
    void activateFactoryPreset(int32_t id, int32_t index);
    // True when the audio side ran the request without error.
    bool activatePreset(int32_t id, const CAudioPreset& preset, int32_t group);
    void requestPreset(int32_t id, int32_t requestTag, bool factory, int32_t index, int32_t group);
    void requestBank(int32_t id, int32_t requestTag, bool factory);
    void exchangeShadowPreset(int32_t id);
    void updateShadowPreset(int32_t id);
    void activateDefaultPreset(int32_t id);
    void setDefaultPreset(int32_t id, const CAudioPreset& preset);

    // Handlers of the base's updates.
    [[nodiscard]] CErrorList* onUpdateUndoHistory();
    [[nodiscard]] CErrorList* onUpdateParamInfo();
    [[nodiscard]] CErrorList* onUpdateParam();
    [[nodiscard]] CErrorList* onUpdateRegistry();
    [[nodiscard]] CErrorList* onRegistryData();

    const CMap<int32_t, CParamListenerEntry>& paramListeners() const { return m_paramListeners; }
    const CMap<int32_t, CRegistryListenerEntry>& registryListeners() const { return m_registryListeners; }

    int32_t clientId = 0;
    CParamInterfaceClientConnector* connector = nullptr;
    // Names from the latest "update-undo-history": "Undo history start" first, then each step's
    // title.
    CArray<CString*> undoHistoryNames;
    int32_t undoHistoryPos = 0;

protected:
    // Hands a message to the connector; true when the base ran it without error. False, and
    // nothing sent, before a successful init.
    bool send(CParamInterfaceMessage& message);
    // Writes a record into a message; a failure is logged and the message still goes out.
    static void logWrite(CErrorList* error);

private:
    int32_t nextId(int32_t& count) { return clientId * 65536 + ++count; }
    void clearUndoHistoryNames();

    int32_t m_undoDataSeq = 0;
    int32_t m_paramListenerSeq = 0;
    CMap<int32_t, CParamListenerEntry> m_paramListeners;
    int32_t m_registryListenerSeq = 0;
    CMap<int32_t, CRegistryListenerEntry> m_registryListeners;
};

} // namespace tml
