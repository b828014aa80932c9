#pragma once
// The kernel context of a plug-in instance: 4000 reference-counted buffer slots addressed by
// handles, a recycled pool of call records and the shared workspaces of the kernel library.
//
// Kernel calls run immediately, on the calling thread, and so finish in the order issued. The
// emitter's protocol: t = newTask(desc); set t->samples (and t->constant); t->setOperand(i, h)
// for every operand in order; runTask(t). An emitter that holds a reference to every operand for
// the call (emitKernel) makes it in one step, runCall, with no record from the pool.
//
// Running out of slots is not an error the callers handle, so it degrades safely: acquireSlot
// answers -1 and counts the event, a call with a -1 operand is skipped, retainSlot and releaseSlot
// ignore -1 and slotData(-1) is null. A block that cannot be allocated is treated the same way.
//
// No lock: one thread at a time uses a context (the audio thread while processing, the dispatcher
// while the graph is built or reset). In the steady state nothing is allocated: blocks only grow
// and stay with their slots, and every block holds at least 256 samples, so a slot handed from a
// small state record to a sample buffer of that many samples keeps its block; a larger buffer takes
// a free block that holds it, which the first blocks after a change grew. A
// request that the next free slot's block does not suit takes the free block that fits it best
// before it grows one, so that switching between rates reuses the blocks the higher rate grew. A
// thread in a heap-free scope grows a block from CKOLMABlockReserve, the blocks kept in store,
// and leaves the block it replaces there; only with the store empty does it reach the heap.
#include "Audio/KOLMA/CKOLMABufferSlot.h"
#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Core/CMap.h"

#include <cstdint>

class CKOLMAContextWorkspace;
class CKOLMARealDFTWorkspace;

namespace tml {

class CKOLMAContext {
public:
    static constexpr int kSlotCount = 4000;
    // The least capacity of a slot's block: 256 samples.
    static constexpr int32_t kMinBlockBytes = 256 * int32_t(sizeof(double));
    // Blocks start at this alignment.
    static constexpr int32_t kBlockAlignment = 32;

    // A new context; null when it cannot be allocated.
    static CKOLMAContext* create();
    // Completes the issued calls, deletes the workspaces and frees every block and task record,
    // whether slots are still held or not.
    ~CKOLMAContext();
    CKOLMAContext(const CKOLMAContext&) = delete;
    CKOLMAContext& operator=(const CKOLMAContext&) = delete;

    // A slot with one reference whose block holds at least byteCount bytes (content undefined),
    // offset 0; -1 when every slot is in use or the block cannot be allocated. The slot released
    // last, unless its block is too small or far too large for the request and another free slot's
    // block suits it better.
    KOLMAHandle acquireSlot(int32_t byteCount) {
        // The common case inline: the slot released last has a block that suits the request.
        const int32_t index = m_freeHead;
        if (index >= 0) {
            CKOLMABufferSlot& slot = m_slots[index];
            const int32_t capacity = slot.capacity;
            if (byteCount <= capacity && (capacity <= kMinBlockBytes || capacity / 2 < byteCount)) {
                m_freeHead = slot.link;
                slot.link = 1;
                ++m_slotsInUse;
                return index;
            }
        }
        return acquireSlotSearching(byteCount);
    }
    // Adds one reference to the handle's slot; ignores -1.
    void retainSlot(KOLMAHandle handle) {
        if (handle == kKOLMANoHandle) return;
        ++m_slots[kolmaSlotOf(handle)].link;
    }
    // Removes one reference; the last returns the slot to the free list (its block stays).
    // Ignores -1.
    void releaseSlot(KOLMAHandle handle) {
        if (handle == kKOLMANoHandle) return;
        const int32_t index = kolmaSlotOf(handle);
        CKOLMABufferSlot& slot = m_slots[index];
        if (slot.link == 1) {
            slot.link = m_freeHead;
            m_freeHead = index;
            --m_slotsInUse;
        } else {
            --slot.link;
        }
    }
    // The handle's data address; null for -1.
    void* slotData(KOLMAHandle handle) const {
        if (handle == kKOLMANoHandle) return nullptr;
        return static_cast<char*>(m_slots[kolmaSlotOf(handle)].data) + kolmaOffsetOf(handle);
    }
    double* slotSamples(KOLMAHandle handle) const { return static_cast<double*>(slotData(handle)); }

    // A call record for a kernel (recycled, or a new one from the pool).
    CKOLMATask* newTask(const CKOLMAKernelDesc* desc) {
        CKOLMATask* task = m_taskFreeList;
        if (task)
            m_taskFreeList = task->next;
        else
            task = newPooledTask();
        task->desc = desc;
        task->samples = 0;
        task->constant = 0.0;
        for (int i = 0; i < CKOLMAKernelDesc::kMaxOperands; ++i) {
            task->slot[i] = -1;
            task->data[i] = nullptr;
        }
        task->context = this;
        task->next = nullptr;
        return task;
    }
    // Runs the call unless an operand has no buffer, fires completion notices, drops the task's
    // references and recycles it. The caller does not touch the task afterwards.
    void runTask(CKOLMATask* task);
    // Runs one call at once from its operands' handles (count of them, in order), as newTask,
    // setOperand for each and runTask would: skipped when an operand has no buffer, the notices of
    // its slots fired afterwards. The caller holds a reference to every handle for the call, so the
    // record is the caller's stack frame and no reference is taken and dropped per operand; the
    // slots and the free list are left as the three steps leave them.
    // Inlined into every emitter, where the operand count is known.
    inline __attribute__((always_inline)) void runCall(const CKOLMAKernelDesc* desc, int32_t samples,
                                                       double constant, const KOLMAHandle* handles,
                                                       int count) {
        CKOLMATask task;
        task.desc = desc;
        task.samples = samples;
        task.constant = constant;
        task.context = this;
        const int operandCount = desc->operandCount;
        bool complete = count >= operandCount;
        for (int i = 0; i < count && i < CKOLMAKernelDesc::kMaxOperands; ++i) {
            const KOLMAHandle handle = handles[i];
            if (handle == kKOLMANoHandle) {
                complete = complete && i >= operandCount;
                continue;
            }
            task.slot[i] = kolmaSlotOf(handle);
            task.data[i] = slotData(handle);
        }
        if (complete)
            desc->routine(&task);
        else
            ++m_skippedTaskCount;
        // The notices of the call's slots, last operand first as runTask fires them.
        for (int i = (count < operandCount ? count : operandCount) - 1; i >= 0; --i) {
            if (task.slot[i] < 0) continue;
            CKOLMABufferSlot& slot = m_slots[task.slot[i]];
            if (const CKOLMANotice* notice = slot.notice) {
                *notice->target1 = 1;
                *notice->target2 = 1;
                slot.notice = nullptr;
            }
        }
    }
    // Runs two calls through a routine that treats both at once (for instance two channels in the
    // lanes of one register) and must leave what running first, then second, leaves. A pair with
    // an operand without a buffer runs as two runTask calls would. Notices and references are
    // completed for both afterwards; the caller touches neither task again.
    void runTaskPair(CKOLMATask* first, CKOLMATask* second, KOLMAPairRoutine pair);
    // Completes every call issued so far: returns at once, since calls complete when issued.
    void runTasks() {}

    // The workspace stored under a key, or null.
    CKOLMAContextWorkspace* findWorkspace(int32_t key) const;
    // Stores a workspace under a key and takes ownership of it (replacing and deleting any
    // workspace stored there before).
    void addWorkspace(int32_t key, CKOLMAContextWorkspace* workspace);
    // The pool of real-transform set-ups, made and stored under its key at the first call
    // (CKOLMARealDFTWorkspace.cpp).
    CKOLMARealDFTWorkspace* getRealDFTWorkspace();

    // Requests a completion notice: both of its targets are set to 1 after the next call that uses
    // the handle's slot. The caller clears them first and keeps the notice until it fires or is
    // withdrawn.
    void requestNotice(KOLMAHandle handle, const CKOLMANotice* notice);
    // Withdraws a notice that has not fired (before the slot is given up).
    void cancelNotice(KOLMAHandle handle);

    // Inspection, for tests and diagnostics.
    const CKOLMABufferSlot& slot(int index) const { return m_slots[index]; }
    int32_t freeHead() const { return m_freeHead; }
    int slotsInUse() const { return m_slotsInUse; }
    // How often a slot was asked for while none could be given (every slot in use, or no memory
    // for its block).
    int64_t exhaustionCount() const { return m_exhaustionCount; }
    // How often a call was skipped for an operand without a buffer.
    int64_t skippedTaskCount() const { return m_skippedTaskCount; }
    // How often a slot's block was made or grown from the C heap.
    int64_t growthCount() const { return m_growthCount; }

private:
    CKOLMAContext();

    // acquireSlot when the slot released last does not suit: the best-fitting free block, grown
    // when none holds the request.
    KOLMAHandle acquireSlotSearching(int32_t byteCount);
    // A new call record from the pool, for an empty list of recycled ones.
    static CKOLMATask* newPooledTask();

    static bool isComplete(const CKOLMATask* task);
    // Fires the notices of the task's slots, drops its references and recycles it.
    void finishTask(CKOLMATask* task);

    CKOLMABufferSlot m_slots[kSlotCount];
    int32_t m_freeHead = 0;
    CKOLMATask* m_taskFreeList = nullptr;
    CMap<int32_t, CKOLMAContextWorkspace*> m_workspaces;
    int m_slotsInUse = 0;
    int64_t m_exhaustionCount = 0;
    int64_t m_skippedTaskCount = 0;
    int64_t m_growthCount = 0;
};

inline void CKOLMATask::setOperand(int i, KOLMAHandle handle) {
    if (handle == kKOLMANoHandle) {
        slot[i] = -1;
        data[i] = nullptr;
        return;
    }
    slot[i] = kolmaSlotOf(handle);
    context->retainSlot(handle);
    data[i] = context->slotData(handle);
}

} // namespace tml
