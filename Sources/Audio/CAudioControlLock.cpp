#include "Audio/CAudioControlLock.h"

#include "Core/CPoolAllocator.h"
#include "Platform/AudioThreadMark.h"

namespace tml {

void CAudioControlLock::enter() {
    if (CPoolAllocator::inHeapFreeScope() && !isHeld())
        m_audioBlockEntries.fetch_add(1, std::memory_order_relaxed);
    m_section.enter();
    if (m_depth++ == 0) beginOutermost(true);
}

bool CAudioControlLock::tryEnter(bool prepare) {
    if (!m_section.tryEnter()) return false;
    if (m_depth++ == 0) beginOutermost(prepare);
    return true;
}

bool CAudioControlLock::isHeld() const {
    return m_owner.load(std::memory_order_relaxed) == currentThreadTag();
}

void CAudioControlLock::prepareForChange(CAudioParam* param) {
    if (m_handOff && !CPoolAllocator::inHeapFreeScope()) m_handOff->prepareForChange(param);
}

void CAudioControlLock::defer(const CAudioHostNotice& notice, bool replaceQueued) {
    if (replaceQueued)
        replaceOrAddNotice(m_deferred, notice);
    else
        m_deferred.add(notice);
}

void CAudioControlLock::beginOutermost(bool prepare) {
    m_owner.store(currentThreadTag(), std::memory_order_relaxed);
    // Only a thread that may wait for the lock, or that asks for it, readies the stores. One that
    // merely tries it may not wait, and so may not reach the heap either: a host's process thread
    // whose first automation comes before its first block is not marked as an audio thread yet.
    if (prepare && m_handOff && !CPoolAllocator::inHeapFreeScope() && !isAudioThread()) m_handOff->prepare();
    runHandOff();
}

void CAudioControlLock::runHandOff() {
    // Never inside the work itself; the holder's own notices were taken out before (leave) or none
    // were queued yet (the outermost entry).
    if (!m_handOff || m_inHandOff || !m_handOff->hasWork()) return;
    m_inHandOff = true;
    m_handOff->runWork();
    for (const CAudioHostNotice& notice : m_deferred) m_handOffQueued.add(notice);
    m_deferred.clear();
    m_inHandOff = false;
}

void CAudioControlLock::leave() {
    if (--m_depth > 0) {
        m_section.leave();
        return;
    }
    // A thread that keeps posting work could hold the releasing thread here for ever: after a few
    // rounds the rest waits for the next holder.
    constexpr int kRounds = 4;
    for (int round = 1;; ++round) {
        CArray<CAudioHostNotice, 4> notices(m_deferred);
        m_deferred.clear();
        m_depth = 1;
        runHandOff();
        m_depth = 0;
        CArray<CAudioHostNotice, 4> workNotices(m_handOffQueued);
        m_handOffQueued.clear();
        m_owner.store(0, std::memory_order_relaxed);
        m_section.leave();
        for (const CAudioHostNotice& notice : notices) notice.send();
        if (!workNotices.isEmpty()) m_handOff->sendWorkNotices(workNotices);
        // Work handed off after the last look, while this thread still held the lock, found the
        // lock taken: it is this thread's to run. (Its poster noted it before trying the lock.)
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (round == kRounds || !m_handOff || !m_handOff->hasWork() || !m_section.tryEnter()) return;
        m_owner.store(currentThreadTag(), std::memory_order_relaxed);
    }
}

} // namespace tml
