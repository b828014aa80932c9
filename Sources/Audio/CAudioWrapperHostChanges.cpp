// The core's handling of the changes a host makes on its audio thread: noted there, made by the next
// holder of the control lock.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CPoolAllocator.h"

#include <cmath>

namespace tml {

void CAudioWrapper::postHostParam(int32_t hostIndex, double normValue) {
    // As the exported parameter takes the value: a value that is not a number never reaches it.
    if (std::isnan(normValue)) return;
    m_hostChanges.postParam(hostIndex, normValue < 0.0 ? 0.0 : normValue > 1.0 ? 1.0 : normValue);
}

void CAudioWrapper::postHostProgram(int32_t program) {
    m_hostChanges.postProgram(program);
}

void CAudioWrapper::tryApplyHostChanges() {
    CAudioParamCollector* collector = m_processEnv.collector;
    if (!collector || !m_hostChanges.hasPending()) return;
    // Every thread but the effect's control thread comes here, an audio thread or one that may be
    // about to become one (a host's process thread before its first block): none of them waits or
    // reaches the heap. The pool lends what the changes take from its reserves; a block's own scope counts
    // what still reaches the heap, a scope of its own between blocks.
    const bool betweenBlocks = !CPoolAllocator::inHeapFreeScope();
    CPoolAllocator::HeapFreeScope heapFree;
    // Entering runs the waiting changes; leaving runs those that came meanwhile.
    if (collector->controlLock.tryEnter()) collector->controlLock.leave();
    if (betweenBlocks && heapFree.heapCalls() > 0) m_processEnv.counters.countHeapCalls(heapFree.heapCalls());
}

double CAudioWrapper::hostParamValue(int32_t hostIndex) {
    double value = 0.0;
    if (m_hostChanges.pendingParam(hostIndex, value)) return value;
    if (!m_extParamList || hostIndex < 0 || hostIndex >= m_extParamList->memberCount()) return 0.0;
    CAudioExtParam* exported = m_extParamList->member(hostIndex);
    return exported ? exported->lastNormValue() : 0.0;
}

int32_t CAudioWrapper::hostProgram() {
    int32_t program = 0;
    if (m_hostChanges.pendingProgram(program)) return program;
    return m_registry ? m_registry->getCurrentPreset() : 0;
}

void CAudioWrapper::applyHostChanges() {
    // The host's own changes: it hears of nothing they move.
    CHostChangeScope host;
    // A thread that may not wait (the audio thread, which got the control lock at once) makes a
    // change only while the locks below the control lock that it takes are free; the first change
    // that finds one held waits, with those after it, for the next holder or the next block.
    const bool mayWait = !CPoolAllocator::inHeapFreeScope();
    m_hostChanges.take([&](const CAudioHostChangeQueue::Change& change) {
        if (change.isProgram) {
            if (!m_registry) return true;
            if (!mayWait && !m_registry->locksFree()) return false;
            m_registry->selectPreset(change.index, m_origin);
            return true;
        }
        CAudioExtParam* exported = m_extParamList->member(change.index);
        if (!exported) return true;
        if (!mayWait && !(exported->isFree() && (!m_registry || m_registry->isFree()))) return false;
        exported->setNormValue(change.normValue);
        return true;
    });
    if (m_registry) m_registry->renameIfPending();
}

// ---- The control lock's hand-off ---------------------------------------------------------------------

void CAudioWrapper::CHostChangeHandOff::prepare() {
    refillStores();
}

void CAudioWrapper::CHostChangeHandOff::prepareForChange(CAudioParam* param) {
    if (param != m_owner.m_linearPhaseParam) return;
    // While processing is suspended the change waits for the resume, which prepares the stores.
    {
        CCriticalSectionLock guard(m_owner.m_audioEnv->lock);
        if (!m_owner.m_audioEnv->isActive) return;
    }
    if (!m_owner.isLinearPhase()) return;
    m_owner.seedStores();
    m_owner.refillStores();
}

bool CAudioWrapper::CHostChangeHandOff::hasWork() const {
    return m_owner.m_hostChanges.hasPending() ||
           (m_owner.m_registry && m_owner.m_registry->hasPendingRename());
}

void CAudioWrapper::CHostChangeHandOff::runWork() {
    m_owner.applyHostChanges();
}

void CAudioWrapper::CHostChangeHandOff::sendWorkNotices(const CArray<CAudioHostNotice, 4>& notices) {
    CHostChangeScope host;
    for (const CAudioHostNotice& notice : notices) notice.send();
}

} // namespace tml
