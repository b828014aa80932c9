/*
 * Turns calls from user-interface objects into messages for the connector, and incoming update
 * events back into listener calls. A request builds a CParamInterfaceMessage, writes its fields in
 * a fixed order and passes it to send(). In the other direction, a parameter or registry handler
 * reads an id from messageReader, looks it up in the matching listener table and calls the
 * listener it finds. init() has to run first, because it supplies both the connector and the
 * clientId that new ids are built from.
 */
#include "Other/CParamInterfaceClient.h"

#include "Audio/CAudioParamChangeBuffer.h"
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceMessage.h"

namespace tml {

// ---- Registry listener ---------------------------------------------------------------------------

void CParamInterfaceRegistryListener::onUpdateRegistry(bool, const CString&, const CArray<CString*>&,
                                                       int32_t) {}
// The empty defaults let a listener that asks for no presets or banks leave these two out.
void CParamInterfaceRegistryListener::onPresetData(int32_t, CAudioPreset&) {}
void CParamInterfaceRegistryListener::onBankData(int32_t, CAudioPresetBank&) {}

// ---- Client --------------------------------------------------------------------------------------

void CParamInterfaceClient::describe(CClassBinder<CParamInterfaceClient>& binder) {
    // Each event name must match the text the sender puts at the start of its message, or the
    // update does not reach its handler. The handlers take no arguments and read their payload
    // from messageReader.
    TML_BIND_EVENT(binder, "update-undo-history", onUpdateUndoHistory);
    TML_BIND_EVENT(binder, "update-param-info", onUpdateParamInfo);
    TML_BIND_EVENT(binder, "update-param", onUpdateParam);
    TML_BIND_EVENT(binder, "update-registry", onUpdateRegistry);
    TML_BIND_EVENT(binder, "registry-data", onRegistryData);
}

CParamInterfaceClient::~CParamInterfaceClient() {
    clearUndoHistoryNames();
}

void CParamInterfaceClient::clearUndoHistoryNames() {
    // The array holds raw pointers that this client owns, so the strings go first. Setting the
    // count to 0 then keeps a later call, such as the destructor's, from deleting them twice.
    for (int i = undoHistoryNames.count() - 1; i >= 0; --i) delete undoHistoryNames[i];
    undoHistoryNames.setCount(0);
}

CErrorList* CParamInterfaceClient::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    CParamInterfaceClientConnector* found = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(found, CString("client-connector"), true), fullName());
    connector = found;
    {
        // The connector's lock covers both steps, so other code that takes it sees the client
        // either not attached or attached with its id already taken.
        CCriticalSectionLock guard(connector->lock);
        connector->client = this;
        clientId = connector->clientId;
    }
    // Goes out only now because the message carries clientId and send() needs the connector. The
    // result of send() is ignored, so a refused request does not make init() fail.
    CParamInterfaceMessage m("request-undo-history");
    m.writeInt(clientId);
    send(m);
    return nullptr;
}

CErrorList* CParamInterfaceClient::deinit() {
    // The loops send without erasing, so the iterators stay on live entries. Both loops must run
    // before the connector is told to drop this client.
    for (auto it = m_paramListeners.begin(); it != m_paramListeners.end(); ++it) {
        CParamInterfaceMessage m("unlisten-param");
        m.writeInt(it->key());
        send(m);
    }
    for (auto it = m_registryListeners.begin(); it != m_registryListeners.end(); ++it)
        sendUnlistenRegistry(it->key());
    // The connector is null when init() failed to find it; the sends above were then dropped as
    // well.
    if (connector) connector->setClient(nullptr);
    return CObject::deinit();
}

bool CParamInterfaceClient::send(CParamInterfaceMessage& message) {
    if (!connector) return false;
    CMemoryBlock block;
    // take() moves the bytes out, so a message can be sent only once; a second send would need a
    // newly built one.
    message.take(block);
    return connector->sendClientData(block);
}

void CParamInterfaceClient::logWrite(CErrorList* error) {
    // Takes over the error and deletes it after logging, so a caller must not touch it afterwards.
    // Null means the record was written.
    if (error) CErrorList::logAndDelete(TML_PASS(error, CString::empty()));
}

// ---- Requests ------------------------------------------------------------------------------------

int32_t CParamInterfaceClient::listenParam(const CString& name, CParamInterfaceParamListener* listener) {
    // The client id fills the part above 65536: the first parameter listener of client 0 gets 1,
    // and that of client 2 gets 2 x 65536 + 1 = 131073.
    const int32_t id = nextId(m_paramListenerSeq);
    // The entry is complete before the request goes out, so an update that arrives during the send
    // already finds its listener.
    CParamListenerEntry& entry = m_paramListeners.findOrInsert(id)->value();
    entry.name = name;
    entry.listener = listener;
    CParamInterfaceMessage m("listen-param");
    m.writeString(name);
    m.writeInt(id);
    send(m);
    return id;
}

void CParamInterfaceClient::unlistenParam(int32_t id) {
    auto* node = m_paramListeners.find(id);
    if (!node) return;
    // An unknown or already removed id has returned by now, so unlistening twice sends one
    // message. The node is looked up again after the send instead of being reused.
    CParamInterfaceMessage m("unlisten-param");
    m.writeInt(id);
    send(m);
    // The send may have run handlers, but none of them touches the table.
    if ((node = m_paramListeners.find(id))) m_paramListeners.erase(node);
}

void CParamInterfaceClient::changeParam(int32_t id, const CAudioParamChange& change, int32_t undoDataId) {
    CParamInterfaceMessage m("change-param");
    m.writeInt(id);
    m.writeInt(undoDataId);
    // The record comes after the two ids and is written straight into the message's stream. If
    // saving fails, the message still goes out with whatever was written.
    logWrite(change.save(m.out()));
    send(m);
}

void CParamInterfaceClient::resetParam(int32_t id, int32_t group, int32_t element, int32_t undoDataId,
                                       bool firstDefault) {
    CParamInterfaceMessage m("reset-param");
    m.writeInt(id);
    m.writeInt(group);
    m.writeInt(element);
    m.writeInt(undoDataId);
    m.writeFlag(firstDefault);
    send(m);
}

int32_t CParamInterfaceClient::createUndoData(const CString& title, bool merge, int32_t mergeId) {
    // The id is made on this side, so the caller can use it in changeParam() or submitUndoData()
    // at once, without waiting for a reply. It is returned even if the send fails.
    const int32_t id = nextId(m_undoDataSeq);
    CParamInterfaceMessage m("create-undo-data");
    m.writeInt(id);
    m.writeString(title);
    m.writeFlag(merge);
    m.writeInt(mergeId);
    send(m);
    return id;
}

void CParamInterfaceClient::removeUndoData(int32_t undoDataId) {
    CParamInterfaceMessage m("remove-undo-data");
    m.writeInt(undoDataId);
    send(m);
}

void CParamInterfaceClient::submitUndoData(int32_t undoDataId, const CString& title) {
    CParamInterfaceMessage m("submit-undo-data");
    m.writeInt(undoDataId);
    m.writeString(title);
    send(m);
}

void CParamInterfaceClient::setUndoHistoryPos(int32_t position) {
    CParamInterfaceMessage m("set-undo-history-pos");
    m.writeInt(position);
    send(m);
}

void CParamInterfaceClient::listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener,
                                           int32_t& id) {
    // The audio side knows its registries by object name: a path ("plugin.param-registry") names
    // the last of its parts.
    const int lastDot = name.findLast(CString("."));
    // For "plugin.param-registry" the last dot is at 6 and the length is 21, so mid(7, 14) yields
    // "param-registry". A name without a dot is used whole, and one ending in a dot gives an empty
    // name.
    const CString objectName = lastDot < 0 ? name : name.mid(lastDot + 1, name.length() - lastDot - 1);
    const int32_t made = nextId(m_registryListenerSeq);
    CRegistryListenerEntry& entry = m_registryListeners.findOrInsert(made)->value();
    entry.name = objectName;
    entry.listener = listener;
    // Set before the send and before onListen(), so a listener that keeps its id in this variable
    // can already make requests with it in either.
    id = made;
    CParamInterfaceMessage m("listen-registry");
    m.writeString(objectName);
    m.writeInt(made);
    send(m);
    if (listener) listener->onListen();
}

void CParamInterfaceClient::unlistenRegistry(int32_t id) {
    if (!m_registryListeners.find(id)) return;
    sendUnlistenRegistry(id);
    if (auto* node = m_registryListeners.find(id)) m_registryListeners.erase(node);
}

void CParamInterfaceClient::sendUnlistenRegistry(int32_t id) {
    CParamInterfaceMessage m("unlisten-registry");
    m.writeInt(id);
    send(m);
}

void CParamInterfaceClient::setCurrentProgram(int32_t id, int32_t index) {
    CParamInterfaceMessage m("set-current-program");
    m.writeInt(id);
    m.writeInt(index);
    send(m);
}

void CParamInterfaceClient::renamePreset(int32_t id, int32_t index, const CString& name) {
    CParamInterfaceMessage m("rename-preset");
    m.writeInt(id);
    m.writeInt(index);
    m.writeString(name);
    send(m);
}

void CParamInterfaceClient::activateFactoryPreset(int32_t id, int32_t index) {
    CParamInterfaceMessage m("activate-factory-preset");
    m.writeInt(id);
    m.writeInt(index);
    send(m);
}

bool CParamInterfaceClient::activatePreset(int32_t id, const CAudioPreset& preset, int32_t group) {
    CParamInterfaceMessage m("activate-preset");
    m.writeInt(id);
    m.writeInt(group);
    logWrite(preset.save(m.out()));
    // Unlike the other requests, this one passes the result of send() on, so the caller can tell
    // whether the preset was accepted.
    return send(m);
}

void CParamInterfaceClient::requestPreset(int32_t id, int32_t requestTag, bool factory, int32_t index,
                                          int32_t group) {
    CParamInterfaceMessage m("request-preset");
    m.writeInt(id);
    m.writeInt(requestTag);
    m.writeFlag(factory);
    m.writeInt(index);
    m.writeInt(group);
    send(m);
}

void CParamInterfaceClient::requestBank(int32_t id, int32_t requestTag, bool factory) {
    CParamInterfaceMessage m("request-bank");
    m.writeInt(id);
    m.writeInt(requestTag);
    m.writeFlag(factory);
    send(m);
}

void CParamInterfaceClient::exchangeShadowPreset(int32_t id) {
    CParamInterfaceMessage m("exchange-shadow-preset");
    m.writeInt(id);
    send(m);
}

void CParamInterfaceClient::updateShadowPreset(int32_t id) {
    CParamInterfaceMessage m("update-shadow-preset");
    m.writeInt(id);
    send(m);
}

void CParamInterfaceClient::activateDefaultPreset(int32_t id) {
    CParamInterfaceMessage m("activate-default-preset");
    m.writeInt(id);
    send(m);
}

void CParamInterfaceClient::setDefaultPreset(int32_t id, const CAudioPreset& preset) {
    CParamInterfaceMessage m("set-default-preset");
    m.writeInt(id);
    logWrite(preset.save(m.out()));
    send(m);
}

// ---- Updates -------------------------------------------------------------------------------------

CErrorList* CParamInterfaceClient::onUpdateUndoHistory() {
    // The old names go before anything is read, so a malformed message leaves a shorter or empty
    // list and no "undo-history-changed" event.
    clearUndoHistoryNames();
    TML_CHECK_OWNER(messageReader.readInt(undoHistoryPos), fullName());
    int32_t count = 0;
    // A stream string takes at least the 4 bytes of its length. With 10 bytes left a count of 2
    // passes (8), while 3 fails (12) before any string is allocated.
    TML_CHECK_OWNER(CParamInterfaceMessage::readCount(messageReader, 4, count), fullName());
    for (int32_t i = 0; i < count; ++i) {
        CString* name = new CString();
        // Added to the array before it is filled, so if the read fails the string is still owned
        // and gets deleted with the rest.
        undoHistoryNames.add(name);
        TML_CHECK_OWNER(messageReader.readString(*name), fullName());
    }
    TML_CHECK_OWNER(notifyEvent(CString("undo-history-changed"), false), fullName());
    return nullptr;
}

CErrorList* CParamInterfaceClient::onUpdateParamInfo() {
    int32_t id = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    auto* node = m_paramListeners.find(id);
    // An update may still arrive for an id that was unlistened meanwhile, so an unknown id is
    // dropped without an error.
    if (!node || !node->value().listener) return nullptr;
    CParamInterfaceParamListener* listener = node->value().listener;
    // The listener must consume exactly its info record, because the flag below is read from
    // wherever it leaves the stream. It also learns the info before the value that may follow.
    TML_CHECK_OWNER(listener->onUpdateParamInfo(messageReader), fullName());
    int32_t hasChange = 0;
    TML_CHECK_OWNER(messageReader.readInt(hasChange), fullName());
    if (hasChange) {
        // Declared before the change so that it is destroyed after it; load() is given both, and
        // the values last only as long as this block.
        CAudioParamChangeBuffer buffer;
        CAudioParamChange change;
        TML_CHECK_OWNER(CAudioParamChange::load(buffer, messageReader, change), fullName());
        listener->onUpdateParam(change);
    }
    return nullptr;
}

CErrorList* CParamInterfaceClient::onUpdateParam() {
    int32_t id = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    auto* node = m_paramListeners.find(id);
    if (!node || !node->value().listener) return nullptr;
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    TML_CHECK_OWNER(CAudioParamChange::load(buffer, messageReader, change), fullName());
    node->value().listener->onUpdateParam(change);
    return nullptr;
}

CErrorList* CParamInterfaceClient::onUpdateRegistry() {
    int32_t id = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    auto* node = m_registryListeners.find(id);
    if (!node || !node->value().listener) return nullptr;
    int32_t kind = 0;
    CString registryId;
    int32_t current = 0;
    int32_t count = 0;
    TML_CHECK_OWNER(messageReader.readInt(kind), fullName());
    TML_CHECK_OWNER(messageReader.readString(registryId), fullName());
    TML_CHECK_OWNER(messageReader.readInt(current), fullName());
    TML_CHECK_OWNER(CParamInterfaceMessage::readCount(messageReader, 4, count), fullName());
    CArray<CString*> names;
    CErrorList* error = nullptr;
    // An error ends the loop instead of returning at once, because the strings read so far are raw
    // pointers that must still be deleted below.
    for (int32_t i = 0; i < count && !error; ++i) {
        CString* name = new CString();
        names.add(name);
        error = messageReader.readString(*name);
    }
    // The listener gets a complete list or no call at all.
    if (!error) node->value().listener->onUpdateRegistry(kind != 0, registryId, names, current);
    for (int i = names.count() - 1; i >= 0; --i) delete names[i];
    if (error) return TML_PASS(error, fullName());
    return nullptr;
}

CErrorList* CParamInterfaceClient::onRegistryData() {
    int32_t id = 0;
    int32_t tag = 0;
    int32_t kind = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    TML_CHECK_OWNER(messageReader.readInt(tag), fullName());
    TML_CHECK_OWNER(messageReader.readInt(kind), fullName());
    auto* node = m_registryListeners.find(id);
    if (!node || !node->value().listener) return nullptr;
    // Any nonzero kind means a preset, zero a bank. The object is a local that dies after the
    // call, so a listener must copy what it wants to keep.
    if (kind) {
        CAudioPreset preset;
        TML_CHECK_OWNER(preset.load(messageReader), fullName());
        node->value().listener->onPresetData(tag, preset);
    } else {
        CAudioPresetBank bank;
        TML_CHECK_OWNER(bank.load(messageReader), fullName());
        node->value().listener->onBankData(tag, bank);
    }
    return nullptr;
}

} // namespace tml
