#pragma once
// The running state of one recursive filter stage of an IIR filter module's cascade: a kernel
// buffer of the stage kind's state size and the three kernels of the kind with its state check,
// copied from the stage's kernel set when the state is made and kept for the state's life.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMAHandle.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

struct CAudioFilterStageState {
    CKOLMAContext* context = nullptr;
    // The state buffer; -1 when none.
    KOLMAHandle handle = kKOLMANoHandle;
    const CKOLMAKernelDesc* initKernel = nullptr;
    const CKOLMAKernelDesc* updateKernel = nullptr;
    const CKOLMAKernelDesc* processKernel = nullptr;
    int32_t stateSize = 0;
    bool (*isStateFinite)(const void* state) = nullptr;
};

} // namespace tml
