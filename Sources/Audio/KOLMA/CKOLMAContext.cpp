#include "Audio/KOLMA/CKOLMAContext.h"

#include "Audio/KOLMA/CKOLMABlockReserve.h"
#include "Audio/KOLMA/CKOLMAContextWorkspace.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace tml {

CKOLMAContext* CKOLMAContext::create() {
    return new (std::nothrow) CKOLMAContext();
}

CKOLMAContext::CKOLMAContext() {
    for (int i = 0; i < kSlotCount; ++i) m_slots[i].link = i + 1 < kSlotCount ? i + 1 : -1;
}

CKOLMAContext::~CKOLMAContext() {
    runTasks();
    for (auto it = m_workspaces.begin(); it != m_workspaces.end(); ++it) delete it->value();
    m_workspaces.clear();
    for (CKOLMABufferSlot& slot : m_slots) {
        std::free(slot.data);
        slot.data = nullptr;
    }
    while (m_taskFreeList) {
        CKOLMATask* task = m_taskFreeList;
        m_taskFreeList = task->next;
        delete task;
    }
}

KOLMAHandle CKOLMAContext::acquireSlotSearching(int32_t byteCount) {
    if (m_freeHead < 0) {
        ++m_exhaustionCount;
        return kKOLMANoHandle;
    }
    // The slot released last, unless its block is too small, or a grown block at least twice the
    // request: then the free slot with the smallest block that is large enough. Blocks grown once
    // (for a higher rate, a longer filter) are so kept for the requests that need them and found
    // again on the next switch of rate, instead of growing more. Slots never used sit at the end of
    // the list, after every slot that has a block; the search ends at the first of them, or at a
    // block of exactly the size wanted.
    int32_t index = m_freeHead;
    int32_t before = -1;
    const int32_t headCapacity = m_slots[index].capacity;
    const bool tooSmall = byteCount > headCapacity;
    if (tooSmall || (headCapacity > kMinBlockBytes && headCapacity / 2 >= byteCount)) {
        const int32_t ideal = byteCount > kMinBlockBytes ? byteCount : kMinBlockBytes;
        int32_t best = tooSmall ? INT32_MAX : headCapacity;
        for (int32_t previous = index, i = m_slots[index].link; i >= 0; previous = i, i = m_slots[i].link) {
            const int32_t capacity = m_slots[i].capacity;
            if (capacity == 0) break;
            if (byteCount <= capacity && capacity < best) {
                best = capacity;
                index = i;
                before = previous;
                if (capacity == ideal) break;
            }
        }
    }
    CKOLMABufferSlot& slot = m_slots[index];
    if (byteCount > slot.capacity) {
        int32_t capacity = byteCount < kMinBlockBytes ? kMinBlockBytes : byteCount;
        void* block = nullptr;
        if (CPoolAllocator::inHeapFreeScope()) {
            // A thread that must not reach the heap takes a block kept in store and leaves the
            // one it replaces to the store.
            int32_t reserved = 0;
            if ((block = CKOLMABlockReserve::take(capacity, reserved))) {
                CKOLMABlockReserve::giveBack(slot.data, slot.capacity);
                slot.data = block;
                slot.capacity = reserved;
            }
        }
        if (!block) {
            // aligned_alloc wants a multiple of the alignment; the capacity stays what was asked.
            const size_t allocated = (size_t(capacity) + kBlockAlignment - 1) & ~size_t(kBlockAlignment - 1);
            block = std::aligned_alloc(kBlockAlignment, allocated);
            if (!block) {
                ++m_exhaustionCount;
                return kKOLMANoHandle;
            }
            ++m_growthCount;
            std::free(slot.data);
            slot.data = block;
            slot.capacity = capacity;
        }
    }
    if (before < 0)
        m_freeHead = slot.link;
    else
        m_slots[before].link = slot.link;
    slot.link = 1;
    ++m_slotsInUse;
    return index;
}

CKOLMATask* CKOLMAContext::newPooledTask() {
    return new CKOLMATask();
}

// Both are inlined into runTask, the path of every kernel call.
inline __attribute__((always_inline)) bool CKOLMAContext::isComplete(const CKOLMATask* task) {
    const int operandCount = task->desc->operandCount;
    for (int i = 0; i < operandCount; ++i)
        if (task->slot[i] < 0) return false;
    return true;
}

inline __attribute__((always_inline)) void CKOLMAContext::finishTask(CKOLMATask* task) {
    for (int i = task->desc->operandCount - 1; i >= 0; --i) {
        const int32_t index = task->slot[i];
        if (index < 0) continue;
        CKOLMABufferSlot& slot = m_slots[index];
        if (const CKOLMANotice* notice = slot.notice) {
            *notice->target1 = 1;
            *notice->target2 = 1;
            slot.notice = nullptr;
        }
        releaseSlot(index);
    }
    task->next = m_taskFreeList;
    m_taskFreeList = task;
}

void CKOLMAContext::runTask(CKOLMATask* task) {
    if (isComplete(task))
        task->desc->routine(task);
    else
        ++m_skippedTaskCount;
    finishTask(task);
}

void CKOLMAContext::runTaskPair(CKOLMATask* first, CKOLMATask* second, KOLMAPairRoutine pair) {
    const bool firstComplete = isComplete(first), secondComplete = isComplete(second);
    if (firstComplete && secondComplete) {
        pair(first, second);
    } else {
        if (firstComplete)
            first->desc->routine(first);
        else
            ++m_skippedTaskCount;
        if (secondComplete)
            second->desc->routine(second);
        else
            ++m_skippedTaskCount;
    }
    finishTask(first);
    finishTask(second);
}

CKOLMAContextWorkspace* CKOLMAContext::findWorkspace(int32_t key) const {
    auto* node = m_workspaces.find(key);
    return node ? node->value() : nullptr;
}

void CKOLMAContext::addWorkspace(int32_t key, CKOLMAContextWorkspace* workspace) {
    bool inserted = false;
    auto* node = m_workspaces.findOrInsert(key, &inserted);
    if (!inserted && node->value() != workspace) delete node->value();
    node->value() = workspace;
}

void CKOLMAContext::requestNotice(KOLMAHandle handle, const CKOLMANotice* notice) {
    if (handle == kKOLMANoHandle) return;
    m_slots[kolmaSlotOf(handle)].notice = notice;
}

void CKOLMAContext::cancelNotice(KOLMAHandle handle) {
    if (handle == kKOLMANoHandle) return;
    m_slots[kolmaSlotOf(handle)].notice = nullptr;
}

} // namespace tml
