#pragma once
// The constant description of one vector kernel: its routine, how many buffer operands it takes
// and which of them it writes, and its name ("KOLMA_copy", "KOLMA_add2mul1c", ...).
#include <cstdint>

namespace tml {

struct CKOLMATask;

using KOLMAKernelRoutine = void (*)(CKOLMATask* task);
// A routine that runs two calls of one kernel at once (CKOLMAContext::runTaskPair).
using KOLMAPairRoutine = void (*)(CKOLMATask* first, CKOLMATask* second);

struct CKOLMAKernelDesc {
    static constexpr int kMaxOperands = 5;

    KOLMAKernelRoutine routine;
    // Buffer operands, 1 to kMaxOperands.
    int32_t operandCount;
    // Bit i set: the kernel writes operand i; the others are only read.
    int32_t writeMask;
    const char* name;
};

} // namespace tml
