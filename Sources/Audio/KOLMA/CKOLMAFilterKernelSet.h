#pragma once
// The kernels that run one kind of filter stage: an initialiser that fills a fresh state from the
// stage's coefficient buffer, an updater that takes new coefficients into a running state, and the
// processor that filters a block, with the bytes of state a consumer gives each stage it runs.
//
// Operands: initialiser and updater (state out, coefficients in); processor (output out, state in
// and out, input in). isStateFinite, a plain function, tells whether a state's running values are
// all numbers.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

#include <cstdint>

namespace tml {

struct CKOLMAFilterKernelSet {
    const CKOLMAKernelDesc* initKernel = nullptr;
    const CKOLMAKernelDesc* updateKernel = nullptr;
    const CKOLMAKernelDesc* processKernel = nullptr;
    int32_t stateSize = 0;
    bool (*isStateFinite)(const void* state) = nullptr;
};

} // namespace tml
