/*
 * Combines a stream of blocks while at most three handles wait, so the number of inputs need not
 * be known beforehand. A reduction runs from begin through add to one of the finish methods, which
 * share the pending list and leave it empty. Inputs stay the caller's; the accumulator belongs to
 * the reducer until it is released or handed over.
 */
#include "Audio/Processes/CModUtilReduce.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/ProcessKernels.h"

namespace tml {

void CModUtilReduce::bind(CKOLMAContext* kernelContext, const CKOLMAKernelDesc* four,
                          const CKOLMAKernelDesc* three, const CKOLMAKernelDesc* two) {
    context = kernelContext;
    fourInput = four;
    threeInput = three;
    twoInput = two;
}

// Resets the counts without releasing anything, so an earlier reduction must have been finished.
void CModUtilReduce::begin(int32_t n) {
    samples = n;
    pendingCount = 0;
    hasAccumulator = false;
}

void CModUtilReduce::add(KOLMAHandle input) {
    if (pendingCount < 3) {
        pending[pendingCount++] = input;
        return;
    }
    const KOLMAHandle sum = context->acquireSlot(samples * int32_t(sizeof(double)));
    emitKernel(context, *fourInput, samples, 0.0, {sum, pending[0], pending[1], pending[2], input});
    // The old accumulator is released only after the kernel reading it has been emitted. With five
    // inputs, x3 triggers the fold and x4 then waits beside the sum.
    if (hasAccumulator) context->releaseSlot(pending[0]);
    hasAccumulator = true;
    pending[0] = sum;
    pendingCount = 1;
}

void CModUtilReduce::dropAccumulator() {
    if (hasAccumulator) context->releaseSlot(pending[0]);
    hasAccumulator = false;
    pendingCount = 0;
}

KOLMAHandle CModUtilReduce::finishExtreme() {
    KOLMAHandle result = kKOLMANoHandle;
    if (pendingCount == 1) {
        // The reducer's reference of an accumulator passes to the caller.
        result = pending[0];
        // An input gets an extra reference, so the caller can release the result the same way in
        // either case.
        if (!hasAccumulator) context->retainSlot(result);
        hasAccumulator = false;
        pendingCount = 0;
        return result;
    }
    if (pendingCount == 2) {
        result = context->acquireSlot(samples * int32_t(sizeof(double)));
        emitKernel(context, *twoInput, samples, 0.0, {result, pending[0], pending[1]});
    } else if (pendingCount == 3) {
        result = context->acquireSlot(samples * int32_t(sizeof(double)));
        emitKernel(context, *threeInput, samples, 0.0, {result, pending[0], pending[1], pending[2]});
    }
    dropAccumulator();
    return result;
}

// The scale is applied once, in the last step: four inputs with 0.25 give one fold, then
// KOLMA_mulc.
KOLMAHandle CModUtilReduce::finishAverage(double scale) {
    if (pendingCount == 0) return kKOLMANoHandle;
    const KOLMAHandle result = context->acquireSlot(samples * int32_t(sizeof(double)));
    if (pendingCount == 1)
        emitKernel(context, KOLMA_mulc, samples, scale, {result, pending[0]});
    else if (pendingCount == 2)
        emitKernel(context, KOLMA_add2mul, samples, scale, {result, pending[0], pending[1]});
    else
        emitKernel(context, KOLMA_add3mul, samples, scale, {result, pending[0], pending[1], pending[2]});
    dropAccumulator();
    return result;
}

} // namespace tml
