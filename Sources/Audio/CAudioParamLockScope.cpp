/*
 * Enters the control lock at most once for a chain of nested operations and collects the host
 * notices raised along it. An inner scope points straight at the outermost one, which either
 * queues a notice on the control lock or keeps it in its own list.
 */
#include "Audio/CAudioParamLockScope.h"

#include "Audio/CAudioControlLock.h"

namespace tml {

CAudioParamLockScope::CAudioParamLockScope(CAudioParamLockScope* caller, CAudioControlLock* control,
                                           bool audioSide)
    : parent(caller ? (caller->parent ? caller->parent : caller) : nullptr), m_control(control) {
    // section stays null in an inner scope, so only the scope that entered the lock leaves it.
    if (parent || audioSide || !control) return;
    control->enter();
    section = control;
}

void CAudioParamLockScope::defer(CAudioExtParamHostBridge* bridge, int32_t hostIndex, double normValue,
                                 bool replaceQueued) {
    if (!bridge) return;
    if (parent) {
        parent->defer(bridge, hostIndex, normValue, replaceQueued);
        return;
    }
    const CAudioHostNotice notice{bridge, hostIndex, normValue};
    if (section || (m_control && m_control->isHeld())) {
        m_control->defer(notice, replaceQueued);
        return;
    }
    if (!m_deferred) m_deferred = new CArray<CAudioHostNotice, 2>();
    if (replaceQueued)
        replaceOrAddNotice(*m_deferred, notice);
    else
        m_deferred->add(notice);
}

void CAudioParamLockScope::release() {
    if (m_released) return;
    m_released = true;
    if (section) section->leave(); // sends the notices queued on the lock at its outermost release
    if (!m_deferred) return;
    // The list is detached before sending, so the member no longer refers to what is being walked
    // and then deleted.
    CArray<CAudioHostNotice, 2>* notices = m_deferred;
    m_deferred = nullptr;
    for (const CAudioHostNotice& notice : *notices) notice.send();
    delete notices;
}

} // namespace tml
