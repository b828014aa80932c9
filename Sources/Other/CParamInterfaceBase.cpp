/*
 * Serves the requests of clients on the audio side and reports changes back to them. A message
 * runs a bound event, whose handler reads its fields from messageReader in a fixed order, checks
 * them and then acts on a parameter, a registry or an undo record. Listeners are kept by id, and
 * the upper part of that id (id >> 16) is the client the answers go to. Locks nest from the
 * collector's control lock through the undo lock to a parameter's lock, while registries are asked
 * for names and presets with the undo lock released. Notifications that arrive in a heap-free
 * scope are only marked, and sendDeferredUpdates sends them later.
 */
#include "Other/CParamInterfaceBase.h"

#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBroadcast.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockScope.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Core/CArray.h"
#include "Core/CPoolAllocator.h"
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceMessage.h"

namespace tml {

namespace {

// The key of an element in an undo record's table of edits begun: element << 8 | group.
int32_t editKey(int32_t element, int32_t group) {
    // Element 3 of group 2 gives 3 * 256 + 2 = 770. The unsigned casts keep the shift defined
    // whatever the element.
    return int32_t((uint32_t(element) << 8) | (uint32_t(group) & 0xFFu));
}

// The builders below have no error to return, so a failed save ends here in the log, which also
// frees the error.
void logWrite(CErrorList* error) {
    if (error) CErrorList::logAndDelete(error);
}

// "update-param-info" into a block: the listener id, the info, the has-change flag and the change.
void buildParamInfo(CMemoryBlock& out, int32_t id, const CAudioParamInfo& info,
                    const CAudioParamChange* change) {
    CParamInterfaceMessage message("update-param-info");
    message.writeInt(id);
    logWrite(info.save(message.out()));
    // The flag tells the reader of the message whether a change follows, so a null change still
    // gives a complete message.
    message.writeFlag(change != nullptr);
    if (change) logWrite(change->save(message.out()));
    message.take(out);
}

// Unlike the info message, this one has no flag, because a change is always present.
void buildParamUpdate(CMemoryBlock& out, int32_t id, const CAudioParamChange& change) {
    CParamInterfaceMessage message("update-param");
    message.writeInt(id);
    logWrite(change.save(message.out()));
    message.take(out);
}

} // namespace

// Each name here is what a client's message must carry as its first string: deliverMessage passes
// that string to runEvent, and the binding leads from it to the handler.
void CParamInterfaceBase::describe(CClassBinder<CParamInterfaceBase>& binder) {
    TML_BIND_EVENT(binder, "create-undo-data", onCreateUndoData);
    TML_BIND_EVENT(binder, "remove-undo-data", onRemoveUndoData);
    TML_BIND_EVENT(binder, "submit-undo-data", onSubmitUndoData);
    TML_BIND_EVENT(binder, "request-undo-history", onRequestUndoHistory);
    TML_BIND_EVENT(binder, "set-undo-history-pos", onSetUndoHistoryPos);
    TML_BIND_EVENT(binder, "listen-param", onListenParam);
    TML_BIND_EVENT(binder, "unlisten-param", onUnlistenParam);
    TML_BIND_EVENT(binder, "change-param", onChangeParam);
    TML_BIND_EVENT(binder, "reset-param", onResetParam);
    TML_BIND_EVENT(binder, "listen-registry", onListenRegistry);
    TML_BIND_EVENT(binder, "unlisten-registry", onUnlistenRegistry);
    TML_BIND_EVENT(binder, "set-current-program", onSetCurrentProgram);
    TML_BIND_EVENT(binder, "rename-preset", onRenamePreset);
    TML_BIND_EVENT(binder, "activate-factory-preset", onActivateFactoryPreset);
    TML_BIND_EVENT(binder, "activate-preset", onActivatePreset);
    TML_BIND_EVENT(binder, "request-preset", onRequestPreset);
    TML_BIND_EVENT(binder, "request-bank", onRequestBank);
    TML_BIND_EVENT(binder, "set-default-preset", onSetDefaultPreset);
    TML_BIND_EVENT(binder, "activate-default-preset", onActivateDefaultPreset);
    TML_BIND_EVENT(binder, "exchange-shadow-preset", onExchangeShadowPreset);
    TML_BIND_EVENT(binder, "update-shadow-preset", onUpdateShadowPreset);
}

// The tables own their entries. Deleting a listener also detaches it, so it cannot be notified
// with an owner that is gone.
CParamInterfaceBase::~CParamInterfaceBase() {
    for (auto* node : registryListeners) delete node->value();
    for (auto* node : paramListeners) delete node->value();
    for (auto* node : undoRecords) delete node->value(); // their edits are not ended
}

// ---- Life cycle ----------------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::init() {
    TML_CHECK_OWNER(CAudioParamUndo::init(), fullName());
    // An error from either lookup fails init. Nothing here attaches this object to the connector:
    // client messages reach it only after the connector's setBaseObject has been called with it.
    TML_CHECK_OWNER(findObjectByAttr(connector, CString("base-connector"), true), fullName());
    CAudioParamCollector* paramCollector = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(paramCollector, CString("param-collector"), true), fullName());
    collector = paramCollector;
    return nullptr;
}

CErrorList* CParamInterfaceBase::deinit() {
    // Detaching ends the notifications; the listeners themselves stay in the tables until they are
    // removed or the destructor deletes them.
    for (auto* node : paramListeners) node->value()->detach();
    for (auto* node : registryListeners) node->value()->detach();
    // Another base may have been attached to the connector in the meantime, and that one must not
    // be cut off.
    if (connector && connector->baseObject() == this) connector->setBaseObject(nullptr);
    return CAudioParamUndo::deinit();
}

// Empty here. onChangeParam calls it once for each element that an undo record touches, before the
// element's first change under that record. The matching endParamEdit follows when the record is
// removed or submitted.
void CParamInterfaceBase::beginParamEdit(CAudioParam*, int32_t, int32_t) {}

void CParamInterfaceBase::endParamEdit(CAudioParam*, int32_t, int32_t) {}

// Empty here. The handlers call it after a change with the parameter, the group, the first element
// and the element count. A null parameter with group -1 and count -1 means that no single
// parameter can be named, as after activating a preset.
void CParamInterfaceBase::userChangedParams(CAudioParam*, int32_t, int32_t, int32_t) {}

// The least number of groups that a parameter request may address, and the limit for the group of
// an activated preset.
int32_t CParamInterfaceBase::channelGroupCount() {
    return 1;
}

// ---- Senders -------------------------------------------------------------------------------------

void CParamInterfaceBase::sendMessage(int32_t clientId, CParamInterfaceMessage& message) {
    CMemoryBlock block;
    // The finished message moves into the block. Client id -1 addresses every registered client,
    // and without a connector the message is dropped.
    message.take(block);
    if (connector) connector->sendBaseData(clientId, block);
}

CErrorList* CParamInterfaceBase::checkClient(int32_t clientId) {
    if (connector && connector->isClientRegistered(clientId)) return nullptr;
    return TML_ERROR(fullName(),
                     "@tmlstr_CParamInterfaceBase_checkClient_UnknownClient Unknown client id %1.",
                     CString::fromInt(clientId));
}

CErrorList* CParamInterfaceBase::checkGroup(int32_t group, int32_t count, const CString& what) {
    // With two groups, 0 and 1 pass while -1 and 2 fail. A handler that gives a negative group a
    // meaning of its own therefore has to skip this call.
    if (group >= 0 && group < count) return nullptr;
    return TML_ERROR(fullName(),
                     "@tmlstr_CParamInterfaceBase_checkGroup_GroupError Group %1 lies outside the %2 groups "
                     "of '%3'.",
                     CString::fromInt(group), CString::fromInt(count), what);
}

CErrorList* CParamInterfaceBase::checkElement(int32_t element, int32_t group, int32_t count,
                                              const CString& what) {
    // An element equal to the count passes, so a change can begin right behind the last one: with
    // 4 elements, 4 passes and 5 fails. Negative elements pass as well; onResetParam reports them
    // as the whole group.
    if (element <= count) return nullptr;
    return TML_ERROR(fullName(),
                     "@tmlstr_CParamInterfaceBase_checkElement_ElementError Element %1 lies beyond the %2 "
                     "elements of group %3 of '%4'.",
                     CString::fromInt(element), CString::fromInt(count), CString::fromInt(group), what);
}

void CParamInterfaceBase::sendParamInfo(int32_t id, const CAudioParamInfo* info,
                                        const CAudioParamChange* change) {
    if (!info || !connector) return;
    CMemoryBlock block;
    buildParamInfo(block, id, *info, change);
    // The upper bits of a listener id name the client: 131077 is 2 * 65536 + 5, so its messages go
    // to client 2.
    connector->sendBaseData(id >> 16, block);
}

void CParamInterfaceBase::sendRegistryUpdate(int32_t id, bool factoryNames) {
    CRegistryListener* listener = nullptr;
    {
        CCriticalSectionLock guard(lock);
        if (auto* node = registryListeners.find(id)) listener = node->value();
    }
    // The names are read under the registry's lock, which is never taken inside the undo lock.
    if (listener && listener->registry) sendRegistryNames(*listener, factoryNames);
}

void CParamInterfaceBase::sendRegistryNames(const CRegistryListener& listener, bool factoryNames) {
    CAudioParamRegistry* registry = listener.registry;
    // Factory names are sent for a master registry alone; for another registry the call ends
    // without a message.
    if (factoryNames && !registry->isMaster()) return;
    COwnedArray<CString> names;
    int32_t current = -1;
    registry->getPresetNames(factoryNames, names, current);
    // The count goes ahead of the names so that the receiver knows how many strings to read. The
    // flag before the registry's id tells factory names (1) from the others (0).
    CParamInterfaceMessage message("update-registry");
    message.writeInt(listener.id);
    message.writeInt(factoryNames ? 1 : 0);
    message.writeString(registry->id());
    message.writeInt(current);
    message.writeInt(names.count());
    for (CString* name : names) message.writeString(*name);
    sendMessage(listener.id >> 16, message);
}

void CParamInterfaceBase::sendUndoHistory(int32_t clientId) {
    COwnedArray<CString> entries;
    int32_t position = 0;
    getUndoHistory(entries, position);
    CParamInterfaceMessage message("update-undo-history");
    message.writeInt(position);
    message.writeInt(entries.count());
    for (CString* entry : entries) message.writeString(*entry);
    sendMessage(clientId, message);
}

void CParamInterfaceBase::onUndoHistoryChanged() {
    // The id -1 reaches every registered client, whereas the answer to "request-undo-history" goes
    // to the asking client alone.
    sendUndoHistory(-1);
}

void CParamInterfaceBase::endParamEdits(CAudioParamUndoData* record) {
    // A record holds a table of begun edits per parameter, filled by onChangeParam. Each key has
    // the group in its low byte and the element above it, the reverse of editKey: 770 ends element
    // 3 of group 2.
    CArray<CAudioParamUndoData::EditsBegun*> tables;
    record->getEntries(tables);
    for (CAudioParamUndoData::EditsBegun* table : tables)
        for (auto* node : *table) endParamEdit(node->value(), node->key() & 0xFF, node->key() >> 8);
}

// Leaves messageReader just behind the id, so a handler must call this before it reads its other
// fields.
CErrorList* CParamInterfaceBase::readRegistry(int32_t& id, CAudioParamRegistry** registry) {
    if (CErrorList* error = messageReader.readInt(id)) return error;
    return getRegistry(id, registry);
}

CErrorList* CParamInterfaceBase::getRegistry(int32_t id, CAudioParamRegistry** registry) {
    {
        // The pointer is fetched under the undo lock, but the caller uses the registry after the
        // lock is released, since a registry may take the undo lock inside its own. A listener
        // whose registry was not found counts as missing.
        CCriticalSectionLock guard(lock);
        auto* node = registryListeners.find(id);
        if (node && node->value()->registry) {
            *registry = node->value()->registry;
            return nullptr;
        }
    }
    return TML_ERROR(
        fullName(),
        "@tmlstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.",
        CString::fromInt(id));
}

// ---- Request headers -----------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::readListenRequest(CString& name, int32_t& id) {
    if (CErrorList* error = messageReader.readString(name)) return error;
    if (CErrorList* error = messageReader.readInt(id)) return error;
    // Refusing an unregistered client here keeps a listener from being created whose answers
    // nobody would receive.
    return checkClient(id >> 16);
}

// Serves both kinds of listener. An id that is not in the table is no error, so a repeated request
// to stop listening does nothing.
template <typename Listener>
CErrorList* CParamInterfaceBase::removeListener(CMap<int32_t, Listener*>& listeners) {
    int32_t id = 0;
    if (CErrorList* error = messageReader.readInt(id)) return error;
    // As a listener is attached: under the control lock, which keeps the audio thread's changes
    // (whose notifications it might be waiting behind) out meanwhile.
    CAudioControlLockGuard control(collector->controlLock);
    CCriticalSectionLock guard(lock);
    if (auto* node = listeners.find(id)) {
        Listener* listener = node->value();
        listeners.erase(node);
        delete listener; // detaches
    }
    return nullptr;
}

// Gathers what a handler checks before it touches the parameter. The caller holds the undo lock
// for the two tables; the parameter's own lock is held only while its state is copied. False means
// that no listener has this id. An unknown undo id merely leaves the record null, and the change
// then runs without one.
bool CParamInterfaceBase::findParamTarget(int32_t id, int32_t group, int32_t undoId, int32_t channels,
                                          ParamTarget& target) {
    auto* node = paramListeners.find(id);
    if (!node) return false;
    CAudioParam* param = node->value()->param;
    target.param = param;
    {
        CCriticalSectionLock paramGuard(param->lock);
        target.valid = param->info.valid;
        target.format = param->info.format;
        target.storable = param->info.isStorable;
        // The larger number counts: a parameter that stores one group may still be addressed in
        // groups 0 and 1 when there are two channel groups.
        target.groups = param->values.groupCount() > channels ? param->values.groupCount() : channels;
        target.elements = param->values.elementCount(group);
    }
    auto* open = undoRecords.find(undoId);
    target.record = open ? open->value() : nullptr;
    return true;
}

CErrorList* CParamInterfaceBase::checkPlace(const ParamTarget& target, int32_t group, int32_t element) {
    // The group is judged first, because the element count compared next is the one of that group.
    if (CErrorList* error = checkGroup(group, target.groups, *target.param->name)) return error;
    return checkElement(element, group, target.elements, *target.param->name);
}

// Hands the record over to the caller, who deletes or submits it. Its open edits are ended on the
// way, so each one begun under the record is closed in both cases. An unknown id gives null.
CAudioParamUndoData* CParamInterfaceBase::takeUndoRecord(int32_t id) {
    auto* node = undoRecords.find(id);
    if (!node) return nullptr;
    CAudioParamUndoData* record = node->value();
    endParamEdits(record);
    undoRecords.erase(node);
    return record;
}

CErrorList* CParamInterfaceBase::readRegistryDataRequest(RegistryDataRequest& request) {
    // The order is that of the message, and fields special to one request follow behind, like
    // index and group in onRequestPreset. The tag is not interpreted here; it goes back in the
    // reply.
    if (CErrorList* error = messageReader.readInt(request.id)) return error;
    if (CErrorList* error = messageReader.readInt(request.tag)) return error;
    return messageReader.readInt(request.factory);
}

// Builds the common frame of preset and bank replies: listener id, the request's tag, the kind,
// then whatever write appends. If write fails, the reply is discarded unsent and the request fails
// with that error.
template <typename Write>
CErrorList* CParamInterfaceBase::answerRegistryData(const RegistryDataRequest& request, int32_t kind,
                                                    Write write) {
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(getRegistry(request.id, &registry), fullName());
    CParamInterfaceMessage reply("registry-data");
    reply.writeInt(request.id);
    reply.writeInt(request.tag);
    reply.writeInt(kind);
    TML_CHECK_OWNER(write(*registry, reply.out()), fullName());
    sendMessage(request.id >> 16, reply);
    return nullptr;
}

// ---- Listeners -----------------------------------------------------------------------------------

void CParamInterfaceBase::CParamListener::onBridgeNotify(const CBridgeNotification* notification) {
    const auto* broadcast = static_cast<const CAudioParamBroadcast*>(notification);
    if (!broadcast || !broadcast->change || !owner->connector) return;
    // Building a message allocates, so in a heap-free scope only flags are set. The redefinition
    // mark is stored before deferred, whose release store makes it visible to the thread that then
    // takes deferred.
    if (CPoolAllocator::inHeapFreeScope()) {
        if (broadcast->change->group == CAudioParamChange::kRedefine)
            deferredRedefinition.store(true, std::memory_order_relaxed);
        deferred.store(true, std::memory_order_release);
        // Set after the listener's own mark, so that a sender who sees this flag finds the mark as
        // well.
        owner->m_deferredUpdates.store(true, std::memory_order_release);
        return;
    }
    CMemoryBlock block;
    if (broadcast->change->group == CAudioParamChange::kRedefine) {
        // The info is read under the parameter's lock; the message leaves without it.
        CCriticalSectionLock guard(param->lock);
        buildParamInfo(block, id, param->info, broadcast->change);
    } else {
        buildParamUpdate(block, id, *broadcast->change);
    }
    owner->connector->sendBaseData(id >> 16, block);
}

// The notification's content is not used: the names are read anew from the registry. Factory names
// are not sent again here, only on listening or through sendRegistryUpdate.
void CParamInterfaceBase::CRegistryListener::onBridgeNotify(const CBridgeNotification*) {
    // A listener that was removed is detached first, so a notification never reaches it.
    if (!registry) return;
    if (CPoolAllocator::inHeapFreeScope()) {
        deferred.store(true, std::memory_order_release);
        owner->m_deferredUpdates.store(true, std::memory_order_release);
        return;
    }
    owner->sendRegistryNames(*this, false);
}

// Sends what onBridgeNotify could only mark, and returns at once when nothing is marked. Several
// changes marked on one listener become one set of messages with the parameter's present state, so
// values in between are not sent.
void CParamInterfaceBase::sendDeferredUpdates() {
    if (!m_deferredUpdates.load(std::memory_order_acquire) || !connector || !collector) return;
    // Listeners come and go under the control lock only, so those taken here stay until it is left.
    CAudioControlLockGuard control(collector->controlLock);
    CArray<CRegistryListener*> registries;
    {
        CCriticalSectionLock guard(lock);
        // Cleared before the listeners are searched: a mark made during the search sets it again
        // for the next call, whereas clearing it afterwards could lose that mark.
        m_deferredUpdates.store(false, std::memory_order_release);
        COwnedArray<CMemoryBlock> messages;
        for (auto* node : paramListeners) {
            CParamListener* listener = node->value();
            // The exchange reads and clears the mark in one step, so a notification that arrives
            // after it marks the listener afresh.
            if (!listener || !listener->deferred.exchange(false, std::memory_order_acq_rel)) continue;
            const bool withInfo = listener->deferredRedefinition.exchange(false, std::memory_order_acq_rel);
            buildParamState(messages, listener->param, listener->id, withInfo);
            for (CMemoryBlock* message : messages) connector->sendBaseData(listener->id >> 16, *message);
            // Emptied for the next listener, whose client would otherwise be sent these blocks
            // too.
            messages.clear();
        }
        for (auto* node : registryListeners) {
            CRegistryListener* listener = node->value();
            if (listener && listener->registry &&
                listener->deferred.exchange(false, std::memory_order_acq_rel))
                registries.add(listener);
        }
    }
    // The names are read under the registry's lock, which is never taken inside the undo lock.
    for (CRegistryListener* listener : registries) sendRegistryNames(*listener, false);
}

void CParamInterfaceBase::buildParamState(COwnedArray<CMemoryBlock>& messages, CAudioParam* param, int32_t id,
                                          bool withInfo) {
    // The change points straight into the parameter's storage, so the lock is held until the
    // messages are written. A valid parameter with two groups gives three messages with info and
    // two without; an invalid one gives its bare info or nothing.
    CCriticalSectionLock paramGuard(param->lock);
    const CAudioParamStorage& values = param->values;
    if (!param->info.valid) {
        if (withInfo) buildParamInfo(*messages.addNew(), id, param->info, nullptr);
        return;
    }
    CAudioParamChange change;
    // The redefinition carries the template values. The loop below then reuses the same change for
    // the rows, giving it another group, count and values each time.
    change.group = CAudioParamChange::kRedefine;
    change.firstElement = 0;
    change.elementCount = values.templateElementCount();
    change.resize = true;
    change.origin = this;
    change.format = values.format();
    change.values = change.elementCount > 0 ? values.templateValues().data() : nullptr;
    change.data = &values.data();
    if (withInfo) buildParamInfo(*messages.addNew(), id, param->info, &change);
    for (int32_t g = 0; g < values.groupCount(); ++g) {
        // An undefined parameter still gets one message per group, with a count of 0 and null
        // values.
        const int32_t count = values.isDefined() ? values.elementCount(g) : 0;
        change.group = g;
        change.elementCount = count > 0 ? count : 0;
        change.values = count > 0 ? values.row(g) : nullptr;
        buildParamUpdate(*messages.addNew(), id, change);
    }
}

// ---- Parameter requests --------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::onListenParam() {
    CString name;
    int32_t id = 0;
    TML_CHECK_OWNER(readListenRequest(name, id), fullName());
    CAudioControlLockGuard control(collector->controlLock);
    CCriticalSectionLock guard(lock);
    // A second request for an id in use neither replaces the listener nor sends the state again.
    if (paramListeners.find(id)) return nullptr;
    CAudioParam* param = collector->getParam(name);
    CParamListener* listener = new CParamListener(this, param, id);
    paramListeners.findOrInsert(id)->value() = listener;
    // Attaching before the state is built leaves no gap: an earlier change is part of the state,
    // and a later one is notified.
    listener->attach(collector, int64_t(reinterpret_cast<intptr_t>(param)));

    // The answers are built from one state of the parameter, under its lock, and queued after it
    // is left (the parameter's lock is never held across a queueing). The control lock keeps every
    // other change out until they are queued.
    COwnedArray<CMemoryBlock> answers;
    buildParamState(answers, param, id, true);
    for (CMemoryBlock* answer : answers) connector->sendBaseData(id >> 16, *answer);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onUnlistenParam() {
    TML_CHECK_OWNER(removeListener(paramListeners), fullName());
    return nullptr;
}

CErrorList* CParamInterfaceBase::onChangeParam() {
    // The whole message is read before a lock is taken, so a malformed one fails without having
    // changed anything.
    int32_t id = 0;
    int32_t undoId = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    TML_CHECK_OWNER(messageReader.readInt(undoId), fullName());
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    TML_CHECK_OWNER(CAudioParamChange::load(buffer, messageReader, change), fullName());
    change.origin = this;
    const int32_t channels = channelGroupCount();

    // The control lock before the undo lock, as every operation of the parameter layer takes them.
    CAudioParamLockScope scope(nullptr, &collector->controlLock, false);
    {
        CCriticalSectionLock guard(lock);
        ParamTarget target;
        // A change for a parameter that is not listened to under this id is dropped without an
        // error.
        if (!findParamTarget(id, change.group, undoId, channels, target)) return nullptr;
        if (!target.valid || change.format != target.format)
            return nullptr; // built against another format: dropped
        // Nothing has changed yet; the control lock keeps the sizes until the change is applied.
        TML_CHECK_OWNER(checkPlace(target, change.group, change.firstElement), fullName());
        CAudioParam* param = target.param;
        CAudioParamUndoData* record = target.record;
        if (record) {
            // Edits are begun once per element and record: a change of 3 elements from element 2
            // begins 2, 3 and 4, and a second one from element 3 under the same record begins only
            // 5. Without a record no edit is begun.
            CAudioParamUndoData::EditsBegun& begun =
                record->entries.findOrInsert(*param->name)->value().editsBegun;
            for (int32_t e = change.firstElement; e < change.firstElement + change.elementCount; ++e) {
                const int32_t key = editKey(e, change.group);
                if (begun.find(key)) continue;
                // Must come before applyChange, so that the edit is already open when the new
                // value arrives.
                beginParamEdit(param, change.group, e);
                begun.findOrInsert(key)->value() = param;
            }
        }
        // Parameters that are not storable leave the preset names alone. The call gets the same
        // record as the change itself.
        if (target.storable) param->setPresetNamesToUser(change.group, record);
        CAudioParamChangeContext context;
        context.undoData = record;
        param->applyChange(change, &scope, context);
        userChangedParams(param, change.group, change.firstElement, change.elementCount);
    }
    scope.release(); // host notices go out once no lock is held
    return nullptr;
}

CErrorList* CParamInterfaceBase::onResetParam() {
    int32_t id = 0;
    int32_t group = 0;
    int32_t element = 0;
    int32_t undoId = 0;
    int32_t firstDefault = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    TML_CHECK_OWNER(messageReader.readInt(group), fullName());
    TML_CHECK_OWNER(messageReader.readInt(element), fullName());
    TML_CHECK_OWNER(messageReader.readInt(undoId), fullName());
    TML_CHECK_OWNER(messageReader.readInt(firstDefault), fullName());

    const int32_t channels = channelGroupCount();
    CAudioParamLockScope scope(nullptr, &collector->controlLock, false);
    {
        CCriticalSectionLock guard(lock);
        ParamTarget target;
        // Unlike a change, a reset brings no values in a format of their own, so a valid parameter
        // is all that is asked for.
        if (!findParamTarget(id, group, undoId, channels, target) || !target.valid) return nullptr;
        // A negative group resets every group, whatever the element.
        if (group >= 0) TML_CHECK_OWNER(checkPlace(target, group, element), fullName());
        CAudioParamChangeContext context;
        context.undoData = target.record;
        target.param->resetToDefault(group, element, &scope, context, firstDefault != 0);
        // A count of -1 stands for more than one place: group 1 with element 3 reports 1, while a
        // negative element or a negative group reports -1.
        userChangedParams(target.param, group, element, element < 0 || group < 0 ? -1 : 1);
    }
    scope.release();
    return nullptr;
}

// ---- Undo requests -------------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::onCreateUndoData() {
    int32_t id = 0;
    CString title;
    int32_t merge = 0;
    int32_t mergeId = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    TML_CHECK_OWNER(messageReader.readString(title), fullName());
    TML_CHECK_OWNER(messageReader.readInt(merge), fullName());
    TML_CHECK_OWNER(messageReader.readInt(mergeId), fullName());
    CCriticalSectionLock guard(lock);
    // The slot is a reference into the table, so the assignment below stores the record there. For
    // a new id it starts as null, which delete accepts.
    CAudioParamUndoData*& slot = undoRecords.findOrInsert(id)->value();
    delete slot; // a record replaced under the same id ends no edits
    slot = new CAudioParamUndoData(title, merge != 0, mergeId);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRemoveUndoData() {
    int32_t id = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    // The edits end under the control lock, as on submission, so that the host hears of them only
    // once the lock has been left.
    CAudioControlLockGuard control(collector->controlLock);
    CCriticalSectionLock guard(lock);
    // An unknown id gives null, so removing a record twice does nothing.
    delete takeUndoRecord(id); // the changes made under it stay
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSubmitUndoData() {
    int32_t id = 0;
    CString title;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    TML_CHECK_OWNER(messageReader.readString(title), fullName());
    // Submitting holds the control lock and then the undo lock, as CAudioParamUndo requires.
    CAudioControlLockGuard control(collector->controlLock);
    CCriticalSectionLock guard(lock);
    // The edits begun under the record have ended by the time it is submitted, and it has left the
    // table, so the destructor does not delete it again. An unknown id is ignored.
    if (CAudioParamUndoData* record = takeUndoRecord(id)) {
        // An empty title keeps the one given when the record was created.
        if (!title.isEmpty()) record->title = title;
        submitUndoData(record, true);
    }
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRequestUndoHistory() {
    int32_t clientId = 0;
    TML_CHECK_OWNER(messageReader.readInt(clientId), fullName());
    // Checked up front, because sending to an unregistered client returns no error that could tell
    // the caller.
    TML_CHECK_OWNER(checkClient(clientId), fullName());
    sendUndoHistory(clientId);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSetUndoHistoryPos() {
    int32_t position = 0;
    TML_CHECK_OWNER(messageReader.readInt(position), fullName());
    setUndoHistoryPos(position, true);
    // A move in the history can touch several parameters, so none is named.
    userChangedParams(nullptr, -1, 0, -1);
    return nullptr;
}

// ---- Registry requests ---------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::onListenRegistry() {
    CString name;
    int32_t id = 0;
    TML_CHECK_OWNER(readListenRequest(name, id), fullName());
    CAudioControlLockGuard control(collector->controlLock);
    CRegistryListener* listener = nullptr;
    {
        CCriticalSectionLock guard(lock);
        if (registryListeners.find(id)) return nullptr;
        // A name that leads to no registry still takes the id, with a null registry: the listener
        // is not attached and sends no names, and requests under its id fail in getRegistry.
        auto* registry = dynamic_cast<CAudioParamRegistry*>(collector->findRegistry(name));
        listener = new CRegistryListener(this, registry, id);
        registryListeners.findOrInsert(id)->value() = listener;
        if (registry) listener->attach(registry, 0);
    }
    // The names are read under the registry's lock after the undo lock is left: a registry takes
    // the undo lock inside its own when it replaces the undo history.
    if (listener->registry) {
        // The registry's own names go first; the second call adds the factory names, which only a
        // master registry sends.
        sendRegistryNames(*listener, false);
        sendRegistryNames(*listener, true);
    }
    return nullptr;
}

CErrorList* CParamInterfaceBase::onUnlistenRegistry() {
    TML_CHECK_OWNER(removeListener(registryListeners), fullName());
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSetCurrentProgram() {
    int32_t id = 0;
    int32_t index = 0;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    TML_CHECK_OWNER(messageReader.readInt(index), fullName());
    // Called with the undo lock released and after every field has been read, so a short message
    // selects nothing.
    registry->selectPreset(index, this);
    userChangedParams(nullptr, -1, 0, -1);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRenamePreset() {
    int32_t id = 0;
    int32_t index = 0;
    CString name;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    TML_CHECK_OWNER(messageReader.readInt(index), fullName());
    TML_CHECK_OWNER(messageReader.readString(name), fullName());
    // Renaming is not reported through userChangedParams, unlike the calls that activate a preset.
    registry->renamePreset(index, name, this);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onActivateFactoryPreset() {
    int32_t id = 0;
    int32_t index = 0;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    TML_CHECK_OWNER(messageReader.readInt(index), fullName());
    registry->activateFactoryPreset(index);
    userChangedParams(nullptr, -1, 0, -1);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onActivatePreset() {
    int32_t id = 0;
    int32_t group = 0;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    TML_CHECK_OWNER(messageReader.readInt(group), fullName());
    // The value -1 lies outside what checkGroup accepts and is let through on purpose; other
    // groups must lie below channelGroupCount.
    if (group != -1)
        TML_CHECK_OWNER(checkGroup(group, channelGroupCount(), registry->fullName()), fullName());
    // The registry reads the preset from the rest of the message and applies all of it or nothing.
    TML_CHECK_OWNER(registry->activatePreset(messageReader, false, group), fullName());
    userChangedParams(nullptr, -1, 0, -1);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRequestPreset() {
    RegistryDataRequest request;
    int32_t index = 0;
    int32_t group = 0;
    TML_CHECK_OWNER(readRegistryDataRequest(request), fullName());
    TML_CHECK_OWNER(messageReader.readInt(index), fullName());
    TML_CHECK_OWNER(messageReader.readInt(group), fullName());
    // Kind 1 marks the reply as a preset. The lambda runs before answerRegistryData returns, so it
    // can capture the locals by reference.
    return answerRegistryData(request, 1, [&](CAudioParamRegistry& registry, COutputStream& out) {
        return registry.acquirePreset(request.factory != 0, index, group, out);
    });
}

CErrorList* CParamInterfaceBase::onRequestBank() {
    RegistryDataRequest request;
    TML_CHECK_OWNER(readRegistryDataRequest(request), fullName());
    // Kind 0 marks the reply as a bank, which covers more than one preset and so needs no index or
    // group.
    return answerRegistryData(request, 0, [&](CAudioParamRegistry& registry, COutputStream& out) {
        return registry.acquireBank(request.factory != 0, out);
    });
}

CErrorList* CParamInterfaceBase::onSetDefaultPreset() {
    int32_t id = 0;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    // The registry drops a preset that does not read without telling; the request fails instead.
    CMemoryReader probe = messageReader;
    CAudioPreset preset;
    TML_CHECK_OWNER(preset.load(probe), fullName());
    // This reader still stands at the start of the preset, since the trial read moved only the
    // copy.
    registry->setDefaultPreset(messageReader);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onActivateDefaultPreset() {
    int32_t id = 0;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    registry->activateDefaultPreset();
    userChangedParams(nullptr, -1, 0, -1);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onExchangeShadowPreset() {
    int32_t id = 0;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    registry->exchangeShadowPreset();
    // The exchange may alter more than one parameter, so the notice names none.
    userChangedParams(nullptr, -1, 0, -1);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onUpdateShadowPreset() {
    int32_t id = 0;
    CAudioParamRegistry* registry = nullptr;
    TML_CHECK_OWNER(readRegistry(id, &registry), fullName());
    // No userChangedParams follows here, in contrast to the exchange above.
    registry->updateShadowPreset();
    return nullptr;
}

} // namespace tml
