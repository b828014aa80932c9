#pragma once
// The kernels the process graph issues, and the one-line emitter it issues them with.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/KOLMA/KOLMAOscillatorKernels.h"

#include <initializer_list>

namespace tml {

// Issues one kernel call: samples, constant and the operands in order, each held by the caller.
inline void emitKernel(CKOLMAContext* context, const CKOLMAKernelDesc& desc, int32_t samples, double constant,
                       std::initializer_list<KOLMAHandle> operands) {
    context->runCall(&desc, samples, constant, operands.begin(), int(operands.size()));
}

} // namespace tml
