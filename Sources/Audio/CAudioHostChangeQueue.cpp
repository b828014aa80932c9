/*
 * Passes host changes from the posting threads to the taking thread through one atomic value and
 * serial per slot. A post writes the value and then swaps in a fresh serial; collect copies the
 * waiting slots into m_taken sorted by serial, and settle empties a slot whose serial has not
 * moved on. Both arrays are allocated in setParamCount, so posting and taking need no heap.
 */
#include "Audio/CAudioHostChangeQueue.h"

#include <new>

namespace tml {

CAudioHostChangeQueue::~CAudioHostChangeQueue() {
    if (m_slots) {
        for (int32_t i = 0; i <= m_paramCount; ++i) m_slots[i].~Slot();
        CPoolAllocator::free(m_slots);
    }
    CPoolAllocator::free(m_taken);
}

void CAudioHostChangeQueue::setParamCount(int32_t paramCount) {
    paramCount = paramCount < 0 ? 0 : paramCount > kMaxParams ? kMaxParams : paramCount;
    if (m_slots) {
        for (int32_t i = 0; i <= m_paramCount; ++i) m_slots[i].~Slot();
        CPoolAllocator::free(m_slots);
    }
    CPoolAllocator::free(m_taken);
    m_paramCount = paramCount;
    const size_t slots = size_t(paramCount) + 1;
    m_slots = static_cast<Slot*>(CPoolAllocator::allocate(sizeof(Slot) * slots));
    // The allocator returns raw memory, so each slot is constructed here and destroyed by hand
    // before the block is freed.
    for (size_t i = 0; i < slots; ++i) new (&m_slots[i]) Slot();
    m_taken = static_cast<Taken*>(CPoolAllocator::allocate(sizeof(Taken) * slots));
    m_pending.store(0);
}

void CAudioHostChangeQueue::postParam(int32_t index, double normValue) {
    if (index < 0 || index >= m_paramCount) return;
    post(index, normValue);
}

void CAudioHostChangeQueue::postProgram(int32_t program) {
    if (m_slots) post(m_paramCount, double(program));
}

void CAudioHostChangeQueue::post(int32_t slot, double value) {
    Slot& s = m_slots[slot];
    // The value first: a reader that sees the serial sees this value or a later one.
    s.value.store(value, std::memory_order_release);
    const uint64_t serial = m_lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    // Only the step from empty to waiting counts: posting 0.2 and then 0.7 to an empty slot raises
    // m_pending once.
    if (s.serial.exchange(serial, std::memory_order_acq_rel) == 0)
        m_pending.fetch_add(1, std::memory_order_seq_cst);
}

bool CAudioHostChangeQueue::pendingValue(int32_t slot, double& value) const {
    if (!m_slots || m_slots[slot].serial.load(std::memory_order_acquire) == 0) return false;
    value = m_slots[slot].value.load(std::memory_order_acquire);
    return true;
}

bool CAudioHostChangeQueue::pendingParam(int32_t index, double& normValue) const {
    return index >= 0 && index < m_paramCount && pendingValue(index, normValue);
}

bool CAudioHostChangeQueue::pendingProgram(int32_t& program) const {
    double value = 0.0;
    if (!pendingValue(m_paramCount, value)) return false;
    program = int32_t(value);
    return true;
}

int32_t CAudioHostChangeQueue::collect() {
    if (!m_slots || !hasPending()) return 0;
    int32_t n = 0;
    for (int32_t slot = 0; slot <= m_paramCount; ++slot) {
        const uint64_t serial = m_slots[slot].serial.load(std::memory_order_acquire);
        if (serial == 0) continue;
        // The serial was read before the value, so a post in between can pair the old serial with
        // the new value; settle then leaves the slot waiting and the value is applied again.
        const Taken taken{slot, serial, m_slots[slot].value.load(std::memory_order_acquire)};
        // Insertion by serial: a handful of slots wait at a time.
        int32_t at = n++;
        // Serials found in slot order as 5, 2, 9 end up as 2, 5, 9.
        while (at > 0 && m_taken[at - 1].serial > serial) {
            m_taken[at] = m_taken[at - 1];
            --at;
        }
        m_taken[at] = taken;
    }
    return n;
}

void CAudioHostChangeQueue::settle(const Taken& taken) {
    // A failed exchange overwrites its expected argument, hence the local copy.
    uint64_t expected = taken.serial;
    if (m_slots[taken.slot].serial.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        m_pending.fetch_sub(1, std::memory_order_seq_cst);
}

} // namespace tml
