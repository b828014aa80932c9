/*
 * Alternates two queues between filling and reading, entering the lock only by trying it.
 */
#include "Audio/CAudioParamChangeHandOver.h"

namespace tml {

void CAudioParamChangeHandOver::finish() {
    if (!m_taken) return;
    m_taken->clear();
    m_taken = nullptr;
}

CAudioParamChangeQueue* CAudioParamChangeHandOver::take() {
    // Empties the queue taken last time first, since the exchange below makes it the pending one.
    finish();
    if (!m_lock.tryEnter()) return nullptr;
    CAudioParamChangeQueue* full = m_pending;
    if (full->isEmpty()) {
        m_lock.leave();
        return nullptr;
    }
    m_pending = full == &m_queues[0] ? &m_queues[1] : &m_queues[0];
    m_lock.leave();
    m_taken = full;
    return full;
}

} // namespace tml
