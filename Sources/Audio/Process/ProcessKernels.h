#pragma once
// The kernels the process graph issues, and the one-line emitter it issues them with.
#include "Audio/KOLMA/CKOLMAContext.h"

#include <initializer_list>

namespace tml {

extern const CKOLMAKernelDesc KOLMA_copy;
extern const CKOLMAKernelDesc KOLMA_add2;
extern const CKOLMAKernelDesc KOLMA_add2i;
extern const CKOLMAKernelDesc KOLMA_add3;
extern const CKOLMAKernelDesc KOLMA_add4;
extern const CKOLMAKernelDesc KOLMA_add2mul1c;
extern const CKOLMAKernelDesc KOLMA_add2mul;
extern const CKOLMAKernelDesc KOLMA_add3mul;
extern const CKOLMAKernelDesc KOLMA_mulc;
extern const CKOLMAKernelDesc KOLMA_fill0;
extern const CKOLMAKernelDesc KOLMA_fillc;
extern const CKOLMAKernelDesc KOLMA_filld;
extern const CKOLMAKernelDesc KOLMA_xfadei;
extern const CKOLMAKernelDesc KOLMA_xfade;

// Issues one kernel call: samples, constant and the operands in order.
inline void emitKernel(CKOLMAContext* context, const CKOLMAKernelDesc& desc, int32_t samples, double constant,
                       std::initializer_list<KOLMAHandle> operands) {
    CKOLMATask* task = context->newTask(&desc);
    task->samples = samples;
    task->constant = constant;
    int i = 0;
    for (KOLMAHandle handle : operands) task->setOperand(i++, handle);
    context->runTask(task);
}

} // namespace tml
