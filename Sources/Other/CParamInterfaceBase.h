#pragma once
// The audio side's end of the parameter protocol. Clients never touch parameters, registries or
// the undo history: their requests arrive as events that the base connector runs on this object
// (CParamInterface.h), each handler reading its payload from messageReader, and the base answers
// and pushes updates back through the same connector. It is the instance's undo object too
// (CAudioParamUndo), so the registries name it as their "param-undo".
//
// Attributes, read at init: "base-connector" (a CParamInterfaceBaseConnector, required),
// "param-collector" (the instance's CAudioParamCollector, required) and the undo's
// "undo-count-max". It has no class tag: CAudioInterfaceBase ("audio:interface-base") derives
// from it and attaches it to its connector.
//
// Ids. Param listener, registry listener and undo-data ids are made by the clients: the client id
// stands in their upper 16 bits, so what concerns a listener goes to client id >> 16. The base makes
// no ids. A listen request whose id names a client that is not registered, and a request that
// names such a client for its answer, is refused with "Unknown client id %1.".
//
// What the base sends, by event name, each payload field in turn:
//  "update-param-info"   the listener's id (int32), the parameter's info record, then an int32 that
//                        is non-zero when a change record follows, and that record
//  "update-param"        the listener's id (int32) and one change record
//  "update-registry"     the listener's id (int32); which bank (int32: 0 the session's, 1 the
//                        factory's); the registry's id (string); the current index (int32); the
//                        name count (int32) and the names (strings)
//  "update-undo-history" the position (int32); the count (int32) and the titles (strings), the
//                        first "Undo history start"
//  "registry-data"       the listener's id (int32); the tag the request carried (int32); what
//                        follows (int32: 1 a preset, 0 a bank) and it, as stored
//
// Sizes. A request is refused, changing nothing, when it names a group outside the channel groups
// (channelGroupCount) and the groups the parameter already holds, or an element beyond the elements
// its group holds: "change-param" may start a run at the group's end but not behind it (a client
// fills the elements before its run with their template values), and "reset-param" may reset the
// element at the group's end but none behind it. "activate-preset" names -1 (every group) or a
// channel group. A "change-param" that does not fit the parameter's format is dropped first.
//
// Locks, in this order: the base connector's lock and deliveryLock around a request (taken by the
// connector); the collector's control lock (every request that may change the parameter layer
// enters it before the undo lock, as the parameter layer's own operations do, CAudioControlLock.h);
// the undo lock (the three tables of this class and the undo history); a parameter's lock, only
// for reading its info and values; then, for the messages sent, the connector's queueing locks.
// Parameter notifications (any thread) take no lock of this class; registry notifications neither.
// A notification that comes inside a heap-free scope (the audio thread's: a change the host made
// there, or the core's own in a block) sends nothing there, where no lock of the user-interface
// side may be waited for: it marks its listener, and sendDeferredUpdates, which the editor calls on
// the user-interface thread, sends the listener's parameter or registry as it then is.
// Every request handler reads its whole payload before it changes anything: a payload that ends
// early fails with the reader's error and changes nothing.
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CBridge.h"
#include "Core/CMap.h"
#include "Other/CParamInterface.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioParam;
class CAudioParamInfo;
class CAudioParamRegistry;
class CParamInterfaceMessage;
struct CAudioParamChange;

class CParamInterfaceBase : public CAudioParamUndo, public CParamInterfaceReceiver {
    TML_OBJECT_CLASS(CParamInterfaceBase)

public:
    // A client's listener of one parameter, attached to the collector's bridge base under it.
    class CParamListener : public CBridge {
    public:
        CParamListener(CParamInterfaceBase* owner, CAudioParam* param, int32_t id)
            : owner(owner), param(param), id(id) {}
        ~CParamListener() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;

        CParamInterfaceBase* const owner;
        CAudioParam* const param;
        const int32_t id;
        // A change left for sendDeferredUpdates, and whether one of them redefined the parameter.
        std::atomic<bool> deferred{false};
        std::atomic<bool> deferredRedefinition{false};
    };

    // A client's listener of one registry (null when the name named none), attached to the
    // registry's bridge base under the null key.
    class CRegistryListener : public CBridge {
    public:
        CRegistryListener(CParamInterfaceBase* owner, CAudioParamRegistry* registry, int32_t id)
            : owner(owner), registry(registry), id(id) {}
        ~CRegistryListener() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;

        CParamInterfaceBase* const owner;
        CAudioParamRegistry* const registry;
        const int32_t id;
        // A change of the registry left for sendDeferredUpdates.
        std::atomic<bool> deferred{false};
    };

    static void describe(CClassBinder<CParamInterfaceBase>& binder);

    CParamInterfaceBase() = default;
    ~CParamInterfaceBase() override;

    // The undo's init, then "base-connector" and "param-collector".
    [[nodiscard]] CErrorList* init() override;
    // Detaches every listener (the entries stay) and detaches from the connector.
    [[nodiscard]] CErrorList* deinit() override;
    // "update-undo-history" to every client.
    void onUndoHistoryChanged() override;
    CObject* receiverObject() override { return this; }

    // An edit gesture under an undo record begins on an element (its first change under the
    // record) or ends (the record is submitted or removed). Nothing here.
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element);
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element);
    // A request changed count elements from first of a group of a parameter (group -1: every
    // group, count -1: every element), or, with a null parameter, any parameters (an undo move, a
    // preset, the A/B exchange). Called under the control lock when the request holds it. Nothing
    // here.
    virtual void userChangedParams(CAudioParam* param, int32_t group, int32_t first, int32_t count);
    // The channel groups of the instance: a request may name groups 0 to this count - 1 of any
    // parameter or registry, and the groups a parameter already holds. One here.
    virtual int32_t channelGroupCount();

    // ---- Requests (messageReader holds the payload) -------------------------------------------

    [[nodiscard]] virtual CErrorList* onCreateUndoData();
    [[nodiscard]] virtual CErrorList* onRemoveUndoData();
    [[nodiscard]] virtual CErrorList* onSubmitUndoData();
    [[nodiscard]] virtual CErrorList* onRequestUndoHistory();
    [[nodiscard]] virtual CErrorList* onSetUndoHistoryPos();
    [[nodiscard]] virtual CErrorList* onListenParam();
    [[nodiscard]] virtual CErrorList* onUnlistenParam();
    [[nodiscard]] virtual CErrorList* onChangeParam();
    [[nodiscard]] virtual CErrorList* onResetParam();
    [[nodiscard]] virtual CErrorList* onListenRegistry();
    [[nodiscard]] virtual CErrorList* onUnlistenRegistry();
    [[nodiscard]] virtual CErrorList* onSetCurrentProgram();
    [[nodiscard]] virtual CErrorList* onRenamePreset();
    [[nodiscard]] virtual CErrorList* onActivateFactoryPreset();
    [[nodiscard]] virtual CErrorList* onActivatePreset();
    [[nodiscard]] virtual CErrorList* onRequestPreset();
    [[nodiscard]] virtual CErrorList* onRequestBank();
    [[nodiscard]] virtual CErrorList* onSetDefaultPreset();
    [[nodiscard]] virtual CErrorList* onActivateDefaultPreset();
    [[nodiscard]] virtual CErrorList* onExchangeShadowPreset();
    [[nodiscard]] virtual CErrorList* onUpdateShadowPreset();

    // ---- Senders ------------------------------------------------------------------------------

    // The user-interface thread: sends what the notifications in heap-free scopes left, each marked
    // parameter's values (with its info when a redefinition was left) and each marked registry's
    // names as they are now, under the control lock, so that no change from another thread is sent
    // before them. One atomic load when nothing was left.
    void sendDeferredUpdates();

    // The registry behind a registry listener id; "No param registry object '%1' found." when the
    // id is not registered or named no registry.
    [[nodiscard]] CErrorList* getRegistry(int32_t id, CAudioParamRegistry** registry);
    // Reads a registry listener id from the message and finds its registry.
    [[nodiscard]] CErrorList* readRegistry(int32_t& id, CAudioParamRegistry** registry);
    // "update-param-info" (change may be null).
    void sendParamInfo(int32_t id, const CAudioParamInfo* info, const CAudioParamChange* change);
    // "update-registry" of the listener under id; nothing for an id not registered, and nothing for
    // factory names of a registry that is not master.
    void sendRegistryUpdate(int32_t id, bool factoryNames);
    // "update-undo-history" to one client or, with -1, to every client.
    void sendUndoHistory(int32_t clientId);
    // endParamEdit for every element the record began an edit of, in parameter-name and key order.
    void endParamEdits(CAudioParamUndoData* record);
    // Hands a message to the connector for one client (-1: every client); nothing without one.
    void sendMessage(int32_t clientId, CParamInterfaceMessage& message);
    // "Unknown client id %1." unless a client connector is registered under the id.
    [[nodiscard]] CErrorList* checkClient(int32_t clientId);
    // "Group %1 lies outside the %2 groups of '%3'." for a group that is negative or not below
    // count; what names the parameter or registry.
    [[nodiscard]] CErrorList* checkGroup(int32_t group, int32_t count, const CString& what);
    // "Element %1 lies beyond the %2 elements of group %3 of '%4'." for an element above count, the
    // elements the group holds.
    [[nodiscard]] CErrorList* checkElement(int32_t element, int32_t group, int32_t count,
                                           const CString& what);

    CParamInterfaceBaseConnector* connector = nullptr;
    // Owned records, by undo-data id; guarded by the undo lock.
    CMap<int32_t, CAudioParamUndoData*> undoRecords;
    // Owned listeners, by id; guarded by the undo lock.
    CMap<int32_t, CParamListener*> paramListeners;
    CMap<int32_t, CRegistryListener*> registryListeners;

private:
    // Builds the messages of a parameter's whole state into messages: its info (with its template
    // values) when withInfo, then every group's values; the info alone while the info is not valid.
    // The parameter's lock is taken here.
    void buildParamState(COwnedArray<CMemoryBlock>& messages, CAudioParam* param, int32_t id, bool withInfo);

    // Whether a notification left something for sendDeferredUpdates.
    std::atomic<bool> m_deferredUpdates{false};

    // A parameter request's target, found under the undo lock: the listened parameter; its info's
    // validity, format and storability and the groups and elements a request may name of it, read
    // under the parameter's lock; the open undo record the request names (null for none).
    struct ParamTarget {
        CAudioParam* param = nullptr;
        bool valid = false;
        CAudioParamFormat format;
        bool storable = false;
        int32_t groups = 0;
        int32_t elements = 0;
        CAudioParamUndoData* record = nullptr;
    };
    // The header of "request-preset" and "request-bank": registry listener id, request tag and
    // factory flag.
    struct RegistryDataRequest {
        int32_t id = 0;
        int32_t tag = 0;
        int32_t factory = 0;
    };

    // "update-registry" of a listener that has a registry.
    void sendRegistryNames(const CRegistryListener& listener, bool factoryNames);

    // The readers of the requests' headers. Each reads its part of the payload from messageReader
    // and returns the reader's or the check's error as it is (the handler passes it on).
    // A listen request: the name listened to and the listener id, whose client must be registered.
    [[nodiscard]] CErrorList* readListenRequest(CString& name, int32_t& id);
    // An unlisten request: reads the listener id and deletes the listener under it (which detaches
    // it), under the undo lock; nothing for an id not registered.
    template <typename Listener>
    [[nodiscard]] CErrorList* removeListener(CMap<int32_t, Listener*>& listeners);
    // The target of "change-param" or "reset-param" (the caller holds the undo lock): false when
    // the param listener id is not registered. The groups are at least channels; the elements are
    // those of group.
    bool findParamTarget(int32_t id, int32_t group, int32_t undoId, int32_t channels, ParamTarget& target);
    // checkGroup and checkElement of a place in the target.
    [[nodiscard]] CErrorList* checkPlace(const ParamTarget& target, int32_t group, int32_t element);
    // The open undo record under id, taken out of the table with its edits ended (the caller holds
    // the control lock and the undo lock); null when there is none.
    CAudioParamUndoData* takeUndoRecord(int32_t id);
    [[nodiscard]] CErrorList* readRegistryDataRequest(RegistryDataRequest& request);
    // "registry-data" to the client of the request's listener: id, tag, kind (1 preset, 0 bank) and
    // what write(registry, out) adds; nothing is sent when the registry is not found or write fails.
    template <typename Write>
    [[nodiscard]] CErrorList* answerRegistryData(const RegistryDataRequest& request, int32_t kind,
                                                 Write write);
};

} // namespace tml
