/*
 * Combines a channel with its partner through one two-input kernel, chosen in attach; setup binds
 * the partner and run emits the kernel for each block.
 */
#include "Audio/Processes/CModMultModule.h"

#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"

namespace tml {

void CModMultModule::attach() {
    const bool division = def && def->getAttrBool(CString("is-division"));
    kernel = division ? &KOLMA_div2 : &KOLMA_mul2;
}

void CModMultModule::setup() {
    if (!allChanged) return;
    // This is the address of a cell, not a block, so run can read the current block through it
    // without binding again.
    partner = nullptr;
    if (inputCount > 0) owner->findPortStreams(&partner, &inputs[0], 1, 1);
}

void CModMultModule::run() {
    const KOLMAHandle input = inputBlock(0);
    const CAudioBlock* other = partner ? *partner : nullptr;
    if (!other || !kernel) {
        // The output needs a reference of its own beside the one the input holds.
        kernelContext->retainSlot(input);
        outputs[0].block = input;
        return;
    }
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    emitKernel(kernelContext, *kernel, blockLength, 0.0, {out, input, other->handle});
    outputs[0].block = out;
}

} // namespace tml
