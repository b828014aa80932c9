#pragma once
// The visualisation collector of a plug-in instance (class tag "audio:viz-collector", the child
// "viz-collector" of the instance's "plugin" object): it keeps named visualisation slots, queues
// the items that the analysis modules submit per slot (the newest 1024), counts the listeners of
// each slot, holds the slot's enable parameter (slot name + "-enable") at 1.0 while anyone listens
// to the slot and at 0.0 otherwise, writes the queued items as
// the "viz-data" payload, and takes part in the process's export slots (CAudioVizSlotManager).
//
// Attributes, read by init as text: "env" (the instance's CAudioEnv, required), "param-collector"
// (the instance's CAudioParamCollector, required), "export-slot-param" (the parameter that gives
// each channel group's export slot, 1 to 48, 0 for none; empty turns export slots off) and
// "export-color-param" (the parameter that gives each group's colour number). Init also finds the
// shared definition "audio.param-enable-viz", whose info every enable parameter gets.
//
// Payload of "viz-data" (after the event name): double current time of the audio environment; slot
// records {int32 n (1 to 1024), string slot name, n framed items}, then export records {int32 1,
// string visualisation name, one framed item}; int32 0.
//
// Threads and locks:
// - the audio thread runs update and submitData; the user-interface thread getSlot, the listen
//   and unlisten requests, writeVizData and writeExportSlotNames; clear runs while processing is
//   suspended or after set-up. Listen requests are queued as deltas and applied by update, so
//   counts and enable parameters change only there. The first listen of a slot finds or makes its
//   enable parameter on the requesting thread; update installs the parameter's info, when it has
//   none, in the block of its first value, so that the definition always comes before the value.
// - The audio thread never waits for the user interface: it takes pendingLock and queueLock only by
//   trying them. Listener changes are handed over between two arrays used in turn (the audio
//   thread exchanges them under pendingLock); items are queued per slot into one of two
//   generations, each with room for a full queue from the slot's making on, and writeVizData
//   makes the current generation its own by switching generations under queueLock. When a lock is
//   held elsewhere, the listener changes wait for the next block and the items for the next
//   submission or block, in a room of kMaxDeferredItems; both are counted as deferrals in the
//   environment's counters (setCounters), and items beyond that room as dropped records. So
//   update and submitData take no memory and never wait, unless a slot's first listener or its
//   last one changes its enable parameter (or export slots are on).
// - pendingLock, slotLock, queueLock and exportListenLock are each held for one short map or array
//   operation and never together, except that clear takes export slots' data locks under
//   queueLock; writeLock serialises the writers of the payload. An enable parameter changes with
//   no collector lock held.
// - The bridge base (null key) tells the export slot name listeners that the names changed. It is
//   always notified with no lock of the collector or of the slot manager held, and the manager's
//   lock is always the innermost, so the base lock and the manager's lock are only ever taken in
//   that order.
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizSlot.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CArray.h"
#include "Core/CBridge.h"
#include "Core/CBridgeBase.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Platform/CCriticalSection.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CMemoryWriteBuffer;
struct CAudioProcessCounters;

class CAudioVizCollector : public CObject, public CBridgeBase {
    TML_OBJECT_CLASS(CAudioVizCollector)

public:
    TML_POOL_OBJECT

    static constexpr int32_t kGroupCount = CAudioVizSlot::kGroupCount;
    // The most items queued per slot; a full queue keeps the newest.
    static constexpr int32_t kMaxQueuedItems = CAudioVizSlot::kMaxQueuedItems;
    // The most items the audio thread holds back while the user interface's side holds queueLock.
    static constexpr int32_t kMaxDeferredItems = 256;

    using ItemArray = CAudioVizSlot::ItemArray;
    using ExportListenMap = CMap<CString, CArray<CAudioVizExportListenEntry>>;

    CAudioVizCollector();
    ~CAudioVizCollector() override;

    // The object's init, then the enable definition, "env", "param-collector" and, when
    // "export-slot-param" is not empty, the export slots.
    [[nodiscard]] CErrorList* init() override;
    // Detaches the parameter listeners and gives back the held export slots, then the object's
    // deinit.
    [[nodiscard]] CErrorList* deinit() override;

    // Finds or makes the slot of a name (case-sensitive); never null, same slot for the same name.
    CAudioVizSlot* getSlot(const CString& name);
    // A listener of this instance arrives or goes; takes effect at the next update. The first
    // listen of a slot finds or makes its enable parameter on the calling thread.
    void listenSlot(CAudioVizSlot* slot);
    void unlistenSlot(CAudioVizSlot* slot);
    // A listener of this instance starts or stops reading a name inside export slot index (0 to
    // 47; other indexes are ignored); takes effect at the next writeVizData.
    void listenExportSlot(int32_t index, const CString& name);
    void unlistenExportSlot(int32_t index, const CString& name);
    // Audio thread: queues an item of the slot (ownership passes to the collector, which releases
    // the item once it has written or dropped it).
    void submitData(CAudioVizSlot* slot, CAudioVizData* item);
    // Audio thread, at the start of every host block: the export step, then the queued listener
    // changes.
    void update();
    // Destroys every queued item (those the audio thread holds back at its next hand-over), and
    // the queues of the held export slots.
    void clear();
    // Writes the "viz-data" payload.
    [[nodiscard]] CErrorList* writeVizData(COutputStream& out);
    // Where the audio thread counts what it put off or dropped (the plug-in core's process
    // environment); null: not counted.
    void setCounters(CAudioProcessCounters* counters);
    // Writes the "export-slot-names" payload: the registry's names, or int32 0 without a registry.
    [[nodiscard]] CErrorList* writeExportSlotNames(COutputStream& out);

    // Releases and claims export slots after the export-slot parameter changed.
    void updateExportSlots();
    // Rebuilds this instance's export slot names from the four parameters.
    void updateExportSlotNames();

    // The registry, or null with export slots off; this collector's number in it.
    CAudioVizSlotManager* slotManager() const { return m_slotManager; }
    int32_t instanceId() const { return m_instanceId; }
    // The export slot group g exports to (-1 none) and holds (null none).
    int32_t exportSlotOfGroup(int g) const { return m_exportSlotOfGroup[g]; }
    CAudioVizExportSlot* exportRecordOfGroup(int g) const { return m_exportRecordOfGroup[g]; }
    // The applied export listen counts of a name (tests, diagnostics).
    CArray<CAudioVizExportListenEntry> exportListenOf(const CString& name);
    // Items queued for a slot (tests, diagnostics).
    int32_t queuedItemCount(CAudioVizSlot* slot);
    // The locks of the user interface's side that the audio thread only tries (tests: to hold them
    // while the audio thread runs).
    CCriticalSection& pendingLock() { return m_pendingLock; }
    CCriticalSection& queueLock() { return m_queueLock; }

private:
    // A parameter listener: the export-slot parameter, or one of the three name parameters.
    class CExportSlotParamListener : public CBridge {
    public:
        explicit CExportSlotParamListener(CAudioVizCollector* owner) : m_owner(owner) {}
        ~CExportSlotParamListener() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;

    private:
        CAudioVizCollector* m_owner;
    };
    class CNameParamListener : public CBridge {
    public:
        explicit CNameParamListener(CAudioVizCollector* owner) : m_owner(owner) {}
        ~CNameParamListener() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;

    private:
        CAudioVizCollector* m_owner;
    };

    // An item the audio thread holds back until it gets queueLock, with the number of clears
    // made before it was submitted.
    struct CDeferredItem {
        CAudioVizSlot* slot;
        CAudioVizData* item;
        int32_t clears;
    };

    // Finds or makes the slot of a name under slotLock.
    CAudioVizSlot* findOrMakeSlot(const CString& name);
    // The first slot made; the others follow through CAudioVizSlot::next.
    CAudioVizSlot* firstSlot() const { return m_firstSlot.load(std::memory_order_acquire); }
    // The slot's enable parameter, found or made (without info) at the first call.
    CAudioParam* enableParamOf(CAudioVizSlot* slot);
    // Applies a listener delta to a slot, with a channel group (0 to 7) or none (-1).
    void applyListenerDelta(CAudioVizSlot* slot, int32_t delta, int g);
    // Adds the counts of an export slot's listener map to the slots, as delta sign x count.
    void applyListenCounts(const CAudioVizExportSlot::NameCounts& counts, int32_t sign, int g);
    // The export step of update.
    void updateExports();
    // The value of group g of a numeric parameter, to the nearest integer; 0 without valid info.
    static int32_t readGroupValue(CAudioParam* param, int g);
    // The export slot index group g wants (-1 for none or a value outside 1 to 48).
    int32_t wantedExportSlot(int g);
    void queueListenDelta(CAudioVizSlot* slot, int32_t delta);
    void queueExportListen(int32_t index, const CString& name, int32_t delta);
    // Merges the taken export listen deltas into exportListen and writes the export records.
    [[nodiscard]] CErrorList* writeExportItems(COutputStream& out, ExportListenMap* taken);
    [[nodiscard]] CErrorList* writeSlotItems(COutputStream& out, const CString& name, const ItemArray& items);
    [[nodiscard]] CErrorList* writeExportItem(COutputStream& out, const CString& name,
                                              const CAudioVizData& item, CMemoryWriteBuffer& staging);
    // Under queueLock: appends to the slot's queue of the current generation.
    void queueItem(CAudioVizSlot* slot, CAudioVizData* item);
    // Audio thread, under queueLock: queues the held-back items (releases those a clear came after).
    void flushDeferred();
    void countDeferral();
    // Releases the items of an array and empties it; its room stays.
    static void releaseItems(ItemArray& items);
    // Gives back every held export slot, clearing its name.
    void releaseExportSlots();
    void attachListener(CBridge*& listener, CAudioParam* param, bool exportSlot);

    CAudioVizSlotManager* m_slotManager = nullptr;
    int32_t m_seenNamesRevision = -1;
    const CAudioParamDef* m_enableVizParamDef = nullptr;
    int32_t m_exportSlotOfGroup[kGroupCount];
    CAudioVizExportSlot* m_exportRecordOfGroup[kGroupCount] = {};
    int32_t m_claimedExportCount = 0;
    // The export-slot parameter changed since the last update.
    std::atomic<bool> m_exportSlotsDirty{false};
    int32_t m_instanceId = 0;
    CAudioEnv* m_env = nullptr;
    CAudioParamCollector* m_paramCollector = nullptr;
    CAudioProcessCounters* m_counters = nullptr;
    CCriticalSection m_pendingLock;
    // The listener changes, in two arrays used in turn: the listeners' thread fills the one of
    // m_pendingIndex (under pendingLock), update applies and empties the other.
    CArray<CAudioVizListenDelta> m_listenDeltas[2];
    int m_pendingIndex = 0;
    // Changes wait in the array of m_pendingIndex; read by update before it tries the lock.
    std::atomic<bool> m_listenPending{false};
    CCriticalSection m_slotLock;
    CMap<CString, CAudioVizSlot> m_slots;
    // The slots in the order made, for the readers of the queues, which take no lock to walk them.
    std::atomic<CAudioVizSlot*> m_firstSlot{nullptr};
    CAudioVizSlot* m_lastSlot = nullptr; // under slotLock
    CCriticalSection m_queueLock;
    // The generation (0 or 1) of the slots' queues that submitData appends to; under queueLock.
    int32_t m_queueGeneration = 0;
    CCriticalSection m_writeLock;
    // The audio thread's: items held back while queueLock was held elsewhere, with room for
    // kMaxDeferredItems from construction on.
    CArray<CDeferredItem> m_deferred;
    // The clears made so far: held-back items submitted before the last one are released, not
    // queued.
    std::atomic<int32_t> m_clearCount{0};
    CCriticalSection m_exportListenLock;
    ExportListenMap* m_pendingExportListen = nullptr;
    ExportListenMap m_exportListen;
    CBridge* m_exportSlotParamListener = nullptr;
    CAudioParam* m_exportSlotParam = nullptr;
    CAudioParam* m_groupNamesParam = nullptr;
    CAudioParam* m_instanceNameParam = nullptr;
    CAudioParam* m_exportColorParam = nullptr;
    CBridge* m_groupNamesListener = nullptr;
    CBridge* m_instanceNameListener = nullptr;
    CBridge* m_exportColorListener = nullptr;
};

} // namespace tml
