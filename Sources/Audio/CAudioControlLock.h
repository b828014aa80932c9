#pragma once
// The control lock of a plug-in instance (one per parameter collector): it serialises every
// mutation of the parameter layer that does not run on the audio thread, whichever thread it comes
// from (the host's user-interface thread, its automation thread, the editor's messages, timers).
// It is re-entrant; host automation notices queued while it is held are sent after its outermost
// release, by the releasing thread, never under it.
//
// Lock order of an instance's parameter layer, outermost first. A thread that holds a lock of the
// list takes only locks further down:
//  1. control lock (this class). Taken by every change outside the audio thread (through an
//     outermost CAudioParamLockScope), by CAudioParamCollector::start, by undo's moves and
//     submissions, and by the registries and parameter filters around their walks. The audio thread
//     never takes it, nor does anything the audio thread calls (bridges, registry binding).
//  2. collector lock (CAudioParamCollector: parameter map, registry lists, remap table, started
//     flag).
//  3. registry lock -> undo lock -> registry map lock. Taken only with the control lock held, so the
//     registries' two orders of their registry and map locks (activating the default preset against
//     selecting a preset) and the filters' chains cannot deadlock: one thread at a time is inside.
//  4. registry pending lock -> preset-name link lock (registry binding, which the collector runs
//     under its own lock, also on the audio thread while it builds processes).
//  5. bridge base lock of the collector (the broadcast) -> the bridges' own locks.
//  6. parameter lock (CAudioParam::lock: values, defaults, info, filter list, preset selector). Held
//     only for the store of a change and its undo captures, for reading those fields, never across
//     a queueing, a broadcast, a registry or filter call, or a host notice.
//  7. audio lock (CAudioEnv::lock): pending changes and the active flag. Never held together with a
//     parameter lock; held for the hand-over of a record and, while processing is suspended, a
//     merge. The audio thread only tries it (CAudioParamChangeHandOver) and never waits for it.
//
// The audio thread only ever tries the control lock (tryEnter), between its blocks. What it could
// not do for want of the lock (a host's change made there) waits in the lock's hand-off, which the
// next outermost holder runs: on entering, before its own work, so that the waiting changes keep
// their place before it, and again before it leaves, for those that came meanwhile.
#include "Audio/CAudioExtParamHostBridge.h"
#include "Core/CArray.h"
#include "Platform/CCriticalSection.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioParam;

// Work left for the next holder of a control lock by a thread that may not wait for it.
class CAudioControlHandOff {
public:
    virtual ~CAudioControlHandOff() = default;
    // Readies what the audio side takes once a change reaches it (the stores it lends from, the
    // plans of transforms it asked for). Run as a thread that may wait and use the heap enters the
    // lock at its outermost level with a waiting entry (enter), before any change of its own or of
    // the hand-off is made; never for a try.
    virtual void prepare() {}
    // Readies the stores for what a change of the parameter, about to be filed for the audio side
    // by a thread that may use the heap, lets the next changes take (a larger switch that becomes
    // reachable), before the audio side can see it.
    virtual void prepareForChange(CAudioParam* param) {}
    // Whether work waits; wait-free, on any thread.
    virtual bool hasWork() const = 0;
    // Does the waiting work; the calling thread holds the lock, at its outermost level.
    virtual void runWork() = 0;
    // Sends the notices that the work queued on the lock, once the lock has been left.
    virtual void sendWorkNotices(const CArray<CAudioHostNotice, 4>& notices) = 0;
};

class CAudioControlLock {
public:
    CAudioControlLock() = default;
    CAudioControlLock(const CAudioControlLock&) = delete;
    CAudioControlLock& operator=(const CAudioControlLock&) = delete;

    void enter();
    // Enters only when no other thread holds the lock; never waits. With prepare, an outermost
    // entry readies the stores as a waiting entry does (CAudioControlHandOff::prepare): for a thread
    // that may use the heap but must not wait for another one.
    bool tryEnter(bool prepare = false);
    // Leaves once; the outermost release leaves the lock and then sends the queued notices, in the
    // order they were queued, and then those of the hand-off's work. Should work have been handed
    // off while the lock was held, after the holder's last look, the releasing thread takes the lock
    // again, when it is free, to run it.
    void leave();
    // The hand-off that outermost holders run; null for none. Set while no other thread uses the
    // lock.
    void setHandOff(CAudioControlHandOff* handOff) { m_handOff = handOff; }
    // Queues a host notice; the caller holds the lock. With replaceQueued, a notice queued before
    // for the same bridge and host index takes the new value instead.
    void defer(const CAudioHostNotice& notice, bool replaceQueued = false);
    // The calling thread holds the lock.
    bool isHeld() const;
    // Called before a change of the parameter made off the audio side is filed for it: the
    // hand-off readies the stores (CAudioControlHandOff::prepareForChange). Nothing inside a
    // heap-free scope.
    void prepareForChange(CAudioParam* param);
    // The entries that could wait made inside an audio block (a heap-free scope). The audio thread
    // never waits for the control side, so this stays 0; counted, as the audio thread's other faults
    // are. A try and the holder's own nested entries never wait and are not counted.
    int64_t audioBlockEntries() const { return m_audioBlockEntries.load(std::memory_order_relaxed); }

private:
    // The outermost holder's start: notes the owner, readies the stores when the holder entered with
    // a waiting entry or asked for it (prepare), and runs the hand-off.
    void beginOutermost(bool prepare);
    // Runs the hand-off's work when some waits, keeping the notices it queues apart.
    void runHandOff();

    CCriticalSection m_section;
    std::atomic<uint64_t> m_owner{0};            // id of the holding thread, 0 when free
    int32_t m_depth = 0;                         // guarded by the lock
    CArray<CAudioHostNotice, 4> m_deferred;      // guarded by the lock
    CArray<CAudioHostNotice, 4> m_handOffQueued; // the hand-off's notices; guarded by the lock
    bool m_inHandOff = false;                    // guarded by the lock
    CAudioControlHandOff* m_handOff = nullptr;
    std::atomic<int64_t> m_audioBlockEntries{0};
};

// Holds the control lock for the lifetime of a scope; given a null lock, nothing (an operation of
// the audio side, which never enters it).
class CAudioControlLockGuard {
public:
    explicit CAudioControlLockGuard(CAudioControlLock& lock) : m_lock(&lock) { m_lock->enter(); }
    explicit CAudioControlLockGuard(CAudioControlLock* lock) : m_lock(lock) {
        if (m_lock) m_lock->enter();
    }
    ~CAudioControlLockGuard() {
        if (m_lock) m_lock->leave();
    }
    CAudioControlLockGuard(const CAudioControlLockGuard&) = delete;
    CAudioControlLockGuard& operator=(const CAudioControlLockGuard&) = delete;

private:
    CAudioControlLock* m_lock;
};

} // namespace tml
