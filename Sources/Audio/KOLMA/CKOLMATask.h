#pragma once
// One kernel call: the kernel, the sample count, one scalar, and per operand its slot index and
// data address. Made by CKOLMAContext::newTask, filled by the emitter, run and recycled by
// CKOLMAContext::runTask.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

struct CKOLMATask {
    TML_POOL_OBJECT

    const CKOLMAKernelDesc* desc = nullptr;
    // The number of samples the call processes.
    int32_t samples = 0;
    // The kernel's scalar argument (a gain, a fill value, a sample rate); ignored by kernels that
    // take none.
    double constant = 0.0;
    // The slot index of each operand; -1 for an operand that has no buffer.
    int32_t slot[CKOLMAKernelDesc::kMaxOperands] = {-1, -1, -1, -1, -1};
    // The data address of each operand: its block plus its handle's offset.
    void* data[CKOLMAKernelDesc::kMaxOperands] = {};
    // The context that made the task.
    CKOLMAContext* context = nullptr;
    // The link in the context's list of recycled tasks.
    CKOLMATask* next = nullptr;

    // Sets operand i to the buffer of a handle and takes one reference to its slot. A handle of
    // -1 leaves the operand without a buffer: the call is then skipped when it runs. Inline, in
    // CKOLMAContext.h (which every caller includes for newTask).
    void setOperand(int i, KOLMAHandle handle);

    // Operand i's data as doubles.
    double* operand(int i) const { return static_cast<double*>(data[i]); }
};

} // namespace tml
