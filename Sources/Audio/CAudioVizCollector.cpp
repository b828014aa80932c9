/*
 * Carries visualisation data from the audio thread to the user interface, and listener counts the
 * other way. submitData puts items into per-slot queues of two generations; writeVizData flips the
 * generation and writes out the one just closed. listenSlot and unlistenSlot queue count changes,
 * which update applies on the audio side, switching a slot's enable parameter as listeners come
 * and go. For item queues and listener changes the audio side uses tryEnter and puts the work off
 * rather than wait. Export slots, shared between instances through the slot manager, carry cloned
 * items and listener counts in the same two directions.
 */
#include "Audio/CAudioVizCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cmath>

namespace tml {

namespace {

// The parameters that name an instance's export slots.
const char* const kGroupNamesParam = "plugin.modMain.io-params.group-names";
const char* const kInstanceNameParam = "plugin.modMain.instance-name";

// The parameter's address serves as its bridge key, so two parameters that exist at the same time
// cannot share one.
int64_t keyOf(const CAudioParam* param) {
    return int64_t(reinterpret_cast<intptr_t>(param));
}

} // namespace

// ---- Construction and set-up -------------------------------------------------------------------------

CAudioVizCollector::CAudioVizCollector() {
    // -1 means no export slot and equals what wantedExportSlot returns for none, so
    // updateExportSlots has nothing to do for a group that never asks for one.
    for (int32_t& index : m_exportSlotOfGroup) index = -1;
    // Reserved up front because submitData adds to this array on the audio thread; it checks the
    // same limit before adding, so the array does not grow there.
    m_deferred.buffer().setCapacity(kMaxDeferredItems);
}

CAudioVizCollector::~CAudioVizCollector() {
    // No notification reaches a collector that is going.
    closeBridges();
    delete m_exportSlotParamListener;
    delete m_groupNamesListener;
    delete m_instanceNameListener;
    delete m_exportColorListener;
    releaseExportSlots();
    delete m_pendingExportListen;
    // The collector owns a reference to each item still queued, in both generations as well as in
    // m_deferred. The slots live inside the nodes of m_slots, so this walk has to finish before
    // the map is cleared.
    for (CAudioVizSlot* slot = firstSlot(); slot; slot = slot->next.load(std::memory_order_acquire))
        for (ItemArray& items : slot->queued) releaseItems(items);
    for (const CDeferredItem& deferred : m_deferred) deferred.item->release();
    m_slots.clear();
}

CErrorList* CAudioVizCollector::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    CAudioParamDef* definition = nullptr;
    TML_CHECK_OWNER(findObjectChecked(definition, CString("shared::audio.param-enable-viz")), fullName());
    // Kept for applyListenerDelta, which uses it to define an enable parameter that has no info
    // yet.
    m_enableVizParamDef = definition;
    TML_CHECK_OWNER(findObjectByAttr(m_env, CString("env"), true), fullName());
    TML_CHECK_OWNER(findObjectByAttr(m_paramCollector, CString("param-collector"), true), fullName());

    const CString exportSlotParam = getAttrString(CString("export-slot-param"));
    // Without this attribute the instance takes no part in exporting: the manager stays null, no
    // listeners are attached, and the export paths test that pointer or the claimed count before
    // doing anything.
    if (exportSlotParam.isEmpty()) {
        m_slotManager = nullptr;
        return nullptr;
    }
    m_slotManager = CAudioVizSlotManager::join(m_instanceId);
    m_seenNamesRevision = -1;
    m_exportSlotParam = m_paramCollector->getParam(exportSlotParam);
    attachListener(m_exportSlotParamListener, m_exportSlotParam, true);
    m_groupNamesParam = m_paramCollector->getParam(CString(kGroupNamesParam));
    attachListener(m_groupNamesListener, m_groupNamesParam, false);
    m_instanceNameParam = m_paramCollector->getParam(CString(kInstanceNameParam));
    attachListener(m_instanceNameListener, m_instanceNameParam, false);
    m_exportColorParam = m_paramCollector->getParam(getAttrString(CString("export-color-param")));
    attachListener(m_exportColorListener, m_exportColorParam, false);
    // Makes the first claims directly instead of waiting for the dirty flag, which is raised by a
    // later notification of the export slot parameter.
    updateExportSlots();
    return nullptr;
}

// Replaces the listener in the given member, so a second init does not leak the first one. The
// export slot kind marks the claims as out of date and rebuilds the names; the other kind just
// rebuilds the names.
void CAudioVizCollector::attachListener(CBridge*& listener, CAudioParam* param, bool exportSlot) {
    delete listener;
    if (exportSlot)
        listener = new CExportSlotParamListener(this);
    else
        listener = new CNameParamListener(this);
    listener->attach(m_paramCollector, keyOf(param));
}

CErrorList* CAudioVizCollector::deinit() {
    // Detached before the export slots are released, so that a parameter change cannot publish
    // names again for slots being given up. The pointers are null if init found no export slot
    // parameter; the objects themselves stay until the destructor or the next attachListener.
    for (CBridge* listener :
         {m_exportSlotParamListener, m_groupNamesListener, m_instanceNameListener, m_exportColorListener})
        if (listener) listener->detach();
    releaseExportSlots();
    return CObject::deinit();
}

void CAudioVizCollector::releaseExportSlots() {
    // Called from both deinit and the destructor; the count is 0 after the first call, so the
    // second does nothing. A positive count also implies a manager, since claims are made through
    // it.
    if (m_claimedExportCount <= 0) return;
    for (int g = 0; g < kGroupCount; ++g) {
        CAudioVizExportSlot* held = m_exportRecordOfGroup[g];
        if (!held) continue;
        // The published name is blanked while the record is still held, and the reference is given
        // back after that.
        m_slotManager->setExportSlotName(m_exportSlotOfGroup[g], CString(), -1);
        held->release();
        m_exportRecordOfGroup[g] = nullptr;
    }
    m_claimedExportCount = 0;
}

// ---- Slots and listeners -------------------------------------------------------------------------------

CAudioVizSlot* CAudioVizCollector::getSlot(const CString& name) {
    return findOrMakeSlot(name);
}

CAudioVizSlot* CAudioVizCollector::findOrMakeSlot(const CString& name) {
    CCriticalSectionLock guard(m_slotLock);
    auto* node = m_slots.findOrInsert(name);
    CAudioVizSlot* slot = &node->value();
    // A null collector marks a node that was inserted just now. Its fields and queues are filled
    // in before the release store below links it into the list, so a thread that follows the list
    // with acquire loads, without m_slotLock, sees a complete slot. Slots stay in the map until
    // the destructor, which keeps such pointers valid.
    if (!slot->collector) {
        slot->collector = this;
        slot->name = &node->key();
        // Room for a full queue in both generations: queueing an item never takes memory.
        for (ItemArray& items : slot->queued) items.buffer().setCapacity(kMaxQueuedItems);
        if (m_lastSlot)
            m_lastSlot->next.store(slot, std::memory_order_release);
        else
            m_firstSlot.store(slot, std::memory_order_release);
        m_lastSlot = slot;
    }
    return slot;
}

CAudioParam* CAudioVizCollector::enableParamOf(CAudioVizSlot* slot) {
    // The parameter is looked up once and then cached in the slot. A slot named "scope" is
    // switched by the parameter "scope-enable".
    CAudioParam* param = slot->enableParam.load(std::memory_order_acquire);
    if (param) return param;
    CString name = *slot->name;
    name.append("-enable");
    param = m_paramCollector->getParam(name);
    slot->enableParam.store(param, std::memory_order_release);
    return param;
}

void CAudioVizCollector::listenSlot(CAudioVizSlot* slot) {
    if (!slot) return;
    // Found or made here, on the listener's thread, so that update does not enter the parameter
    // collector's map.
    enableParamOf(slot);
    queueListenDelta(slot, +1);
}

void CAudioVizCollector::unlistenSlot(CAudioVizSlot* slot) {
    if (slot) queueListenDelta(slot, -1);
}

void CAudioVizCollector::queueListenDelta(CAudioVizSlot* slot, int32_t delta) {
    CCriticalSectionLock guard(m_pendingLock);
    CArray<CAudioVizListenDelta>& pending = m_listenDeltas[m_pendingIndex];
    // Set under the lock, as update clears it under the same lock, so a change queued around the
    // hand-over is not lost. update reads the flag first to skip the lock in blocks with no
    // changes.
    m_listenPending.store(true, std::memory_order_release);
    // Changes to one slot are summed into one entry. A listen and an unlisten between two blocks
    // give 0, which applyListenerDelta ignores, so the enable parameter is not switched on and off
    // again.
    for (CAudioVizListenDelta& queued : pending) {
        if (queued.slot == slot) {
            queued.delta += delta;
            return;
        }
    }
    pending.add(CAudioVizListenDelta{slot, delta});
}

void CAudioVizCollector::listenExportSlot(int32_t index, const CString& name) {
    queueExportListen(index, name, +1);
}

void CAudioVizCollector::unlistenExportSlot(int32_t index, const CString& name) {
    queueExportListen(index, name, -1);
}

void CAudioVizCollector::queueExportListen(int32_t index, const CString& name, int32_t delta) {
    // The index comes from the user interface: only the 48 export slots are addressed.
    if (!CAudioVizSlotManager::isSlotIndex(index)) return;
    // The change goes two ways: through the manager towards the instance that holds the export
    // slot, so that it produces data, and into this collector's pending map, which tells
    // writeVizData what to collect.
    if (m_slotManager) {
        if (delta > 0)
            m_slotManager->listenExportSlot(index, name);
        else
            m_slotManager->unlistenExportSlot(index, name);
    }
    CCriticalSectionLock guard(m_exportListenLock);
    if (!m_pendingExportListen) m_pendingExportListen = new ExportListenMap();
    CArray<CAudioVizExportListenEntry>& entries = m_pendingExportListen->findOrInsert(name)->value();
    // Entries are summed per slot index under one name: two listens and one unlisten on slot 5
    // leave a single entry with a count of 1.
    for (CAudioVizExportListenEntry& entry : entries) {
        if (entry.exportSlot == index) {
            entry.count += delta;
            return;
        }
    }
    entries.add(CAudioVizExportListenEntry{index, delta});
}

void CAudioVizCollector::applyListenerDelta(CAudioVizSlot* slot, int32_t delta, int g) {
    // Decides from the count before and after whether the slot's enable parameter must change.
    // From 0 with +2 it is set to 1.0, from 2 with -2 to 0.0, and from 1 with +1 it is left alone.
    // Local and exported listeners share this count, so the parameter stays on while either kind
    // remains. The counters are updated by a load and a separate store, so two calls must not
    // overlap.
    const int32_t old = slot->listenerCount.load(std::memory_order_relaxed);
    bool decided = false;
    double enable = 0.0;
    if (old == 0 && delta > 0) {
        decided = true;
        enable = 1.0;
    } else if (delta != 0 && old + delta == 0) {
        decided = true;
    }
    // update passes -1 for listeners of this instance's own interface; a real group index marks
    // listeners behind an export slot, and submitData reads these two counters to decide whether
    // to clone an item.
    if (g >= 0 && g < kGroupCount) {
        slot->exportListenerTotal.store(slot->exportListenerTotal.load(std::memory_order_relaxed) + delta,
                                        std::memory_order_relaxed);
        slot->exportListeners[g].store(slot->exportListeners[g].load(std::memory_order_relaxed) + delta,
                                       std::memory_order_relaxed);
    }
    slot->listenerCount.store(old + delta < 0 ? 0 : old + delta, std::memory_order_relaxed);
    if (!decided) return;

    // Changes of the audio side: no control lock, straight into the current block. A parameter
    // without info is defined first, in the same block: its definition's rows reach the audio side
    // and the modules' copies before the value does, which they would otherwise take as a change
    // of a parameter they do not know and drop.
    CAudioParam* param = enableParamOf(slot);
    CAudioParamChangeContext context;
    context.deliverNow = true;
    context.time = m_env->streamTime.load(std::memory_order_relaxed);
    bool valid = false;
    {
        CCriticalSectionLock guard(param->lock);
        valid = param->info.valid;
    }
    if (!valid && m_enableVizParamDef) param->setInfo(m_enableVizParamDef->info(), nullptr, context);
    CAudioParamChange change;
    {
        // Read after setInfo, so it is the format that holds once the parameter has been defined.
        CCriticalSectionLock guard(param->lock);
        change.format = param->values.format();
    }
    change.group = 0;
    change.firstElement = 0;
    change.elementCount = 1;
    change.resize = true;
    change.origin = this;
    // Points at a local variable, so the pointer is good just for the duration of this call.
    change.values = &enable;
    param->applyChange(change, nullptr, context);
}

void CAudioVizCollector::update() {
    // Export changes come first: a slot claimed or dropped here alters listener counts before this
    // instance's own changes are added below.
    if (m_slotManager) updateExports();
    // Items put off in the last block join their queues.
    if (!m_deferred.isEmpty() && m_queueLock.tryEnter()) {
        flushDeferred();
        m_queueLock.leave();
    }
    if (!m_listenPending.load(std::memory_order_acquire)) return;
    // The listeners' thread holds the lock only to queue a change; while it does, the changes
    // wait for the next block.
    if (!m_pendingLock.tryEnter()) {
        countDeferral();
        return;
    }
    // The index flips under the lock, after which the listeners' thread fills the other array and
    // this one can be read without a lock. It must be empty again before the next flip, or its
    // changes would be applied twice.
    CArray<CAudioVizListenDelta>& taken = m_listenDeltas[m_pendingIndex];
    m_pendingIndex = 1 - m_pendingIndex;
    m_listenPending.store(false, std::memory_order_relaxed);
    m_pendingLock.leave();
    for (const CAudioVizListenDelta& pending : taken) applyListenerDelta(pending.slot, pending.delta, -1);
    // Emptied for the listeners' thread, which fills it again after the next hand-over.
    taken.clear();
}

void CAudioVizCollector::setCounters(CAudioProcessCounters* counters) {
    // May be null, which turns counting off. The collector does not delete the counters, so they
    // must outlive their use here.
    m_counters = counters;
}

void CAudioVizCollector::countDeferral() {
    if (m_counters) m_counters->countVizDeferral();
}

// ---- Items ------------------------------------------------------------------------------------------------

void CAudioVizCollector::submitData(CAudioVizSlot* slot, CAudioVizData* item) {
    // Takes over the caller's reference to the item: on each path it is queued, held back or
    // released.
    if (!item) return;
    if (!slot) {
        item->release();
        return;
    }
    const int32_t g = item->group;
    CAudioVizData* copy = nullptr;
    CAudioVizExportSlot* target = nullptr;
    int32_t expectedReaders = 0;
    // Only the 8 channel groups have export slots.
    if (g >= 0 && g < kGroupCount && m_exportRecordOfGroup[g]) {
        expectedReaders = slot->exportListeners[g].load(std::memory_order_relaxed);
        // The clone is made before the item is handed over, because from then on the item may be
        // released by a full queue, a clear or a writer. Without listeners for this group no clone
        // is made.
        if (slot->exportListenerTotal.load(std::memory_order_relaxed) > 0 && expectedReaders > 0) {
            copy = item->clone();
            copy->exportSlot = m_exportSlotOfGroup[g];
            copy->time = 0.0;
            target = m_exportRecordOfGroup[g];
        }
    }
    // The user interface's side holds the lock only to switch or count the queues; while it does,
    // the item waits for the next submission or block.
    if (m_queueLock.tryEnter()) {
        // Held-back items are older than this one, so they are queued first to keep the order of
        // submission.
        flushDeferred();
        queueItem(slot, item);
        m_queueLock.leave();
    } else {
        countDeferral();
        // When the holding array is full the new item is dropped, whereas a full slot queue drops
        // its oldest. The clear count is stored with the item so that flushDeferred can tell
        // whether a clear came in between.
        if (m_deferred.count() < kMaxDeferredItems) {
            m_deferred.add(CDeferredItem{slot, item, m_clearCount.load(std::memory_order_acquire)});
        } else {
            item->release();
            if (m_counters) m_counters->countDroppedVizRecord();
        }
    }
    if (copy)
        target->postItem(*slot->name, copy, m_env->streamTime.load(std::memory_order_relaxed),
                         expectedReaders);
}

// The caller must hold m_queueLock. At kMaxQueuedItems the oldest item is released to make room,
// so a slot nobody collects from keeps its latest items and does not grow.
void CAudioVizCollector::queueItem(CAudioVizSlot* slot, CAudioVizData* item) {
    ItemArray& items = slot->queued[m_queueGeneration];
    if (items.count() >= kMaxQueuedItems) {
        items[0]->release();
        items.removeAt(0);
    }
    items.add(item);
    item->exportSlot = -1;
}

void CAudioVizCollector::flushDeferred() {
    if (m_deferred.isEmpty()) return;
    // An item put off when the count was 3 is released if a clear has since raised it to 4;
    // otherwise it joins its queue. The caller holds m_queueLock, which clear also holds while it
    // raises the count.
    const int32_t clears = m_clearCount.load(std::memory_order_acquire);
    for (const CDeferredItem& deferred : m_deferred) {
        if (deferred.clears != clears)
            deferred.item->release();
        else
            queueItem(deferred.slot, deferred.item);
    }
    m_deferred.clear();
}

void CAudioVizCollector::releaseItems(ItemArray& items) {
    for (CAudioVizData* item : items) item->release();
    items.clear();
}

void CAudioVizCollector::clear() {
    CCriticalSectionLock guard(m_queueLock);
    // Just the generation being filled is emptied. The other may be in the hands of a writer,
    // which releases those items itself.
    for (CAudioVizSlot* slot = firstSlot(); slot; slot = slot->next.load(std::memory_order_acquire))
        releaseItems(slot->queued[m_queueGeneration]);
    // The items the audio thread still holds back go at its next hand-over.
    m_clearCount.fetch_add(1, std::memory_order_acq_rel);
    if (m_claimedExportCount > 0)
        for (CAudioVizExportSlot* held : m_exportRecordOfGroup)
            if (held) held->clearQueues();
}

int32_t CAudioVizCollector::queuedItemCount(CAudioVizSlot* slot) {
    // Counts the generation being filled; items in a running write or still held back by the audio
    // thread are not included.
    CCriticalSectionLock guard(m_queueLock);
    return slot ? slot->queued[m_queueGeneration].count() : 0;
}

// ---- Payloads -----------------------------------------------------------------------------------------

CErrorList* CAudioVizCollector::writeVizData(COutputStream& out) {
    // One writer at a time: a second one would flip the generation back, and the audio thread
    // would then queue into arrays that are still being written out.
    CCriticalSectionLock writing(m_writeLock);
    // The items queued so far become the past generation, which is this writer's alone: the audio
    // thread queues into the other one from now on.
    int32_t past = 0;
    {
        CCriticalSectionLock guard(m_queueLock);
        past = m_queueGeneration;
        m_queueGeneration = 1 - m_queueGeneration;
    }
    ExportListenMap* taken = nullptr;
    CErrorList* error = [&]() -> CErrorList* {
        TML_CHECK(out.writeDouble(m_env->streamTime.load(std::memory_order_relaxed)));
        // Empty slots are skipped because a count of 0 is what ends the payload below. A payload
        // is the stream time, then groups of count, name and framed items, then that 0.
        for (CAudioVizSlot* slot = firstSlot(); slot; slot = slot->next.load(std::memory_order_acquire))
            if (!slot->queued[past].isEmpty())
                TML_CHECK(writeSlotItems(out, *slot->name, slot->queued[past]));
        if (m_slotManager) {
            // The revision is read under the manager's lock, the listeners are told after it is
            // left: they take the manager's lock themselves, after the bridge base's.
            const int32_t revision = m_slotManager->namesRevision();
            if (revision != m_seenNamesRevision) {
                m_seenNamesRevision = revision;
                notifyBridges(nullptr);
            }
            {
                CCriticalSectionLock guard(m_exportListenLock);
                // The pending map changes owner here and is deleted after the write. If an earlier
                // write fails, this is not reached and the changes stay pending for the next call.
                taken = m_pendingExportListen;
                m_pendingExportListen = nullptr;
            }
            TML_CHECK(writeExportItems(out, taken));
        }
        TML_CHECK(out.writeInt(0));
        return nullptr;
    }();
    // Written or not, the items are given up; the emptied arrays keep their room.
    for (CAudioVizSlot* slot = firstSlot(); slot; slot = slot->next.load(std::memory_order_acquire))
        releaseItems(slot->queued[past]);
    delete taken;
    return error ? TML_PASS(error, fullName()) : nullptr;
}

CErrorList* CAudioVizCollector::writeSlotItems(COutputStream& out, const CString& name,
                                               const ItemArray& items) {
    TML_CHECK(out.writeInt(items.count()));
    TML_CHECK(out.writeString(name));
    CMemoryWriteBuffer staging;
    for (const CAudioVizData* item : items) TML_CHECK(CAudioVizData::writeFramed(out, *item, staging));
    return nullptr;
}

// Writes the same layout as writeSlotItems with a fixed count of 1, so exported items and the
// instance's own items share one form in the payload.
CErrorList* CAudioVizCollector::writeExportItem(COutputStream& out, const CString& name,
                                                const CAudioVizData& item, CMemoryWriteBuffer& staging) {
    TML_CHECK(out.writeInt(1));
    TML_CHECK(out.writeString(name));
    TML_CHECK(CAudioVizData::writeFramed(out, item, staging));
    return nullptr;
}

CErrorList* CAudioVizCollector::writeExportItems(COutputStream& out, ExportListenMap* taken) {
    // The changes are merged into m_exportListen before anything is written, so a failing stream
    // does not lose them. A count of 1 with a change of -1 reaches 0 and the entry goes; a name
    // left without entries is erased. A negative change for an unknown slot is ignored.
    if (taken) {
        for (auto* node : *taken) {
            auto* mine = m_exportListen.find(node->key());
            for (const CAudioVizExportListenEntry& delta : node->value()) {
                if (delta.count == 0) continue;
                if (!mine) mine = m_exportListen.findOrInsert(node->key());
                CArray<CAudioVizExportListenEntry>& entries = mine->value();
                int i = 0;
                while (i < entries.count() && entries[i].exportSlot != delta.exportSlot) ++i;
                if (i < entries.count()) {
                    entries[i].count += delta.count;
                    if (entries[i].count <= 0) entries.removeAt(i);
                } else if (delta.count > 0) {
                    entries.add(delta);
                }
            }
            if (mine && mine->value().isEmpty()) m_exportListen.erase(mine);
        }
    }
    CMemoryWriteBuffer staging;
    for (auto* node : m_exportListen) {
        for (const CAudioVizExportListenEntry& entry : node->value()) {
            CAudioVizExportSlot* slot = m_slotManager->exportSlot(entry.exportSlot);
            if (!slot) continue;
            // Held for the whole walk, since other instances sharing this export slot change the
            // same queue and its entries.
            CCriticalSectionLock guard(slot->dataLock);
            auto* queueNode = slot->dataQueues ? slot->dataQueues->find(node->key()) : nullptr;
            if (!queueNode) continue;
            CAudioVizQueue& queue = queueNode->value();
            // Newest first, until an entry this collector has taken before.
            for (CAudioVizQueueEntry* queued = queue.newest; queued;) {
                if (queued->takenBy.indexOf(m_instanceId) >= 0) break;
                TML_CHECK(writeExportItem(out, node->key(), *queued->item, staging));
                // Fetched before the entry may be deleted. With 2 expected readers, the first
                // collector adds its id to takenBy; the second finds 1 + 1 equal to 2, is
                // therefore the last, and removes the entry.
                CAudioVizQueueEntry* older = queued->older;
                if (queued->takenBy.count() + 1 == queued->expectedReaders) {
                    queue.unlink(queued);
                    delete queued;
                } else {
                    queued->takenBy.add(m_instanceId);
                }
                queued = older;
            }
        }
    }
    return nullptr;
}

CErrorList* CAudioVizCollector::writeExportSlotNames(COutputStream& out) {
    // An instance without a manager writes a lone 0 instead.
    if (m_slotManager) {
        TML_CHECK_OWNER(m_slotManager->writeExportSlotNames(out), fullName());
        return nullptr;
    }
    TML_CHECK_OWNER(out.writeInt(0), fullName());
    return nullptr;
}

CArray<CAudioVizExportListenEntry> CAudioVizCollector::exportListenOf(const CString& name) {
    // The result is returned by value, and a name nobody listens to gives an empty array.
    const auto* node = m_exportListen.find(name);
    return node ? node->value() : CArray<CAudioVizExportListenEntry>();
}

// ---- Export slots ---------------------------------------------------------------------------------------

int32_t CAudioVizCollector::readGroupValue(CAudioParam* param, int g) {
    if (!param) return 0;
    double value = 0.0;
    {
        CCriticalSectionLock guard(param->lock);
        if (!param->info.valid) return 0;
        const CAudioParamStorage& values = param->values;
        // The group's own first value wins, then the first template value, then 0. A missing or
        // undefined parameter also reads as 0, which wantedExportSlot turns into no slot.
        if (values.groupCount() > g && values.elementCount(g) >= 1 && values.row(g))
            value = values.row(g)[0];
        else if (values.templateValues().count() > 0)
            value = values.templateValues()[0];
    }
    // Halves away from zero; a value no integer holds reads as 0.
    if (!(value > -2147483648.0 && value < 2147483647.0)) return 0;
    return int32_t(std::lround(value));
}

int32_t CAudioVizCollector::wantedExportSlot(int g) {
    // The parameter counts from 1: a value of 1 means index 0, and a value of 0 gives -1, which
    // stands for no slot.
    const int32_t index = readGroupValue(m_exportSlotParam, g) - 1;
    return CAudioVizSlotManager::isSlotIndex(index) ? index : -1;
}

void CAudioVizCollector::updateExportSlotNames() {
    if (!m_slotManager) return;
    int32_t wanted[kGroupCount];
    int32_t colour[kGroupCount];
    for (int g = 0; g < kGroupCount; ++g) {
        wanted[g] = wantedExportSlot(g);
        colour[g] = readGroupValue(m_exportColorParam, g);
    }
    const CString instanceName = m_instanceNameParam->getStringValue(0, 0);
    CMap<int32_t, CString> names;
    for (int g = 0; g < kGroupCount; ++g) {
        if (wanted[g] < 0) continue;
        // Slot index 2, instance "Bass", group "Drums" and colour 5 give "3: Bass
        // (Drums)|color=5". If two groups want the same slot, the later group's text replaces the
        // earlier one.
        CString text = CString::fromInt(wanted[g] + 1);
        text.append(": ");
        text.append(instanceName);
        text.append(" (");
        text.append(m_groupNamesParam->getStringValue(0, g));
        text.append(")|color=");
        text.append(CString::fromInt(colour[g]));
        names.findOrInsert(wanted[g])->value() = text;
    }
    // The name listeners are told with no lock of the manager held.
    if (m_slotManager->setInstanceSlotNames(names, m_instanceId)) notifyBridges(nullptr);
}

void CAudioVizCollector::applyListenCounts(const CAudioVizExportSlot::NameCounts& counts, int32_t sign,
                                           int g) {
    // Adds or takes back a whole table of listeners when a group gains or gives up an export slot.
    // A table with 2 listeners on "scope" and sign -1 lowers that slot's count by 2.
    for (auto* node : counts) applyListenerDelta(findOrMakeSlot(node->key()), sign * node->value(), g);
}

void CAudioVizCollector::updateExportSlots() {
    if (!m_slotManager) return;
    for (int g = 0; g < kGroupCount; ++g) {
        const int32_t wanted = wantedExportSlot(g);
        if (wanted == m_exportSlotOfGroup[g]) continue;
        // The old slot's listeners are taken back before its record is released, because the table
        // of counts belongs to the record. The new slot's listeners are added after the claim,
        // under the same group index.
        if (CAudioVizExportSlot* held = m_exportRecordOfGroup[g]) {
            --m_claimedExportCount;
            if (held->listenCounts) applyListenCounts(*held->listenCounts, -1, g);
            held->release();
            m_exportRecordOfGroup[g] = nullptr;
        }
        m_exportSlotOfGroup[g] = wanted;
        if (wanted < 0) continue;
        CAudioVizExportSlot* claimed = m_slotManager->claimExportSlot(wanted, m_instanceId);
        m_exportRecordOfGroup[g] = claimed;
        if (!claimed) continue;
        ++m_claimedExportCount;
        if (claimed->listenCounts) applyListenCounts(*claimed->listenCounts, +1, g);
    }
}

void CAudioVizCollector::updateExports() {
    // The flag is cleared before the parameter is read, so a change that arrives during the work
    // raises it again and is handled in the next block.
    if (m_exportSlotsDirty.exchange(false, std::memory_order_acq_rel)) updateExportSlots();
    if (m_claimedExportCount <= 0) return;
    const double now = m_env->streamTime.load(std::memory_order_relaxed);
    for (int g = 0; g < kGroupCount; ++g) {
        CAudioVizExportSlot* held = m_exportRecordOfGroup[g];
        if (!held) continue;
        held->prune(now);
        // Another instance's user interface holds the lock while it queues a change; the changes
        // then wait for the next block.
        if (!held->listenLock.tryEnter()) {
            countDeferral();
            continue;
        }
        // Taking the pointer and leaving null empties the shared table in one short step; the
        // counts are then applied without the lock, and this side deletes the table.
        CAudioVizExportSlot::NameCounts* taken = held->listenDeltas;
        held->listenDeltas = nullptr;
        held->listenLock.leave();
        if (!taken) continue;
        if (!held->listenCounts) held->listenCounts = new CAudioVizExportSlot::NameCounts();
        for (auto* node : *taken) {
            auto* count = held->listenCounts->findOrInsert(node->key());
            count->value() += node->value();
            // Erasing at 0 keeps the table to names that still have listeners. The line after it
            // reads node, which belongs to the taken table and is unaffected.
            if (count->value() == 0) held->listenCounts->erase(count);
            applyListenerDelta(findOrMakeSlot(node->key()), node->value(), g);
        }
        delete taken;
    }
}

void CAudioVizCollector::CExportSlotParamListener::onBridgeNotify(const CBridgeNotification*) {
    // Claims and listener counts are changed by update on the audio side, so the listener just
    // raises a flag for them; the names are rebuilt right here.
    m_owner->m_exportSlotsDirty.store(true, std::memory_order_release);
    m_owner->updateExportSlotNames();
}

void CAudioVizCollector::CNameParamListener::onBridgeNotify(const CBridgeNotification*) {
    m_owner->updateExportSlotNames();
}

} // namespace tml
