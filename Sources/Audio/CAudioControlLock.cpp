#include "Audio/CAudioControlLock.h"

#include "Core/CPoolAllocator.h"

namespace tml {

namespace {

uint64_t currentThreadTag() {
    // The address of a thread-local object identifies the thread while it lives.
    static thread_local char tag;
    return uint64_t(reinterpret_cast<uintptr_t>(&tag));
}

} // namespace

void CAudioControlLock::enter() {
    if (CPoolAllocator::inHeapFreeScope()) m_audioBlockEntries.fetch_add(1, std::memory_order_relaxed);
    m_section.enter();
    if (m_depth++ == 0) m_owner.store(currentThreadTag(), std::memory_order_relaxed);
}

bool CAudioControlLock::isHeld() const {
    return m_owner.load(std::memory_order_relaxed) == currentThreadTag();
}

void CAudioControlLock::defer(const CAudioHostNotice& notice, bool replaceQueued) {
    if (replaceQueued)
        replaceOrAddNotice(m_deferred, notice);
    else
        m_deferred.add(notice);
}

void CAudioControlLock::leave() {
    if (--m_depth > 0) {
        m_section.leave();
        return;
    }
    m_owner.store(0, std::memory_order_relaxed);
    if (m_deferred.isEmpty()) {
        m_section.leave();
        return;
    }
    CArray<CAudioHostNotice, 4> notices(m_deferred);
    m_deferred.clear();
    m_section.leave();
    for (const CAudioHostNotice& notice : notices) notice.send();
}

} // namespace tml
