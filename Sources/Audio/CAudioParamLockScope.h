#pragma once
// The lock record handed down a chain of nested parameter operations, so that the chain enters its
// lock once, and the carrier of the host notices that exported parameters queue while a change is
// broadcast.
//
// An operation given no scope builds the outermost one. On the control side (every thread but the
// audio thread) the outermost scope enters the instance's control lock; its notices are queued on
// that lock and sent after the lock's outermost release. On the audio side (a change with
// deliverNow) it takes no control lock and keeps its notices itself, sending them when it is
// released; should its thread hold the control lock all the same (a filter attached under it), the
// notices wait for that lock's outermost release. An operation given a scope takes no lock and builds an
// inner scope whose parent is the outermost one. Parameter locks are not part of a scope: the change
// operation takes its parameter's lock only around the store.
#include "Audio/CAudioExtParamHostBridge.h"
#include "Core/CArray.h"

#include <cstdint>

namespace tml {

class CAudioControlLock;

class CAudioParamLockScope {
public:
    // control: the instance's control lock, entered when there is no caller scope and audioSide is
    // clear; may be null (a parameter outside a collector).
    CAudioParamLockScope(CAudioParamLockScope* caller, CAudioControlLock* control, bool audioSide);
    ~CAudioParamLockScope() { release(); }
    CAudioParamLockScope(const CAudioParamLockScope&) = delete;
    CAudioParamLockScope& operator=(const CAudioParamLockScope&) = delete;

    // Ends the scope once: the outermost scope leaves its lock and then sends its own notices.
    void release();
    // Queues a host notice with the outermost scope (or its control lock). With replaceQueued, a
    // notice queued there before for the same bridge and host index takes the new value instead,
    // so that the host hears once of each exported parameter, with its last value.
    void defer(CAudioExtParamHostBridge* bridge, int32_t hostIndex, double normValue,
               bool replaceQueued = false);

    bool isOutermost() const { return parent == nullptr; }

    // The outermost scope of the chain; null for the outermost scope itself.
    CAudioParamLockScope* const parent;
    // The lock the outermost scope entered, or null.
    CAudioControlLock* section = nullptr;

private:
    CAudioControlLock* const m_control;
    CArray<CAudioHostNotice, 2>* m_deferred = nullptr; // created on first use
    bool m_released = false;
};

} // namespace tml
