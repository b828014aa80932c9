/*
 * Turns detector levels into gain factors with one kernel call per block. setup writes the curve's
 * settings into a state slot, picks one of four kernels from the two switches and runs the
 * initialiser; run passes that state on with the input, so setup must come first.
 */
#include "Audio/Processes/CModAlphaCompModule.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/Process/ProcessKernels.h"

namespace tml {

CModAlphaCompModule::~CModAlphaCompModule() {
    if (state != kKOLMANoHandle && stateContext) stateContext->releaseSlot(state);
}

void CModAlphaCompModule::registerParams() {
    registerParamRecords(params, kKeyCount);
}

void CModAlphaCompModule::setup() {
    // The curve has no memory, so the old slot can go before the new one is filled. It returns to
    // the context it came from, which may differ from the current one.
    if (state != kKOLMANoHandle && stateContext) stateContext->releaseSlot(state);
    stateContext = kernelContext;
    state = kernelContext->acquireSlot(int32_t(sizeof(CKOLMACompState)));
    if (auto* curve = static_cast<CKOLMACompState*>(kernelContext->slotData(state))) {
        *curve = CKOLMACompState{};
        // A threshold of -20 dB with a shift of 5 dB gives -15 dB.
        curve->threshold =
            getParamValue(params[kThreshold], 0.0) + getParamValue(params[kThresholdShift], 0.0);
        curve->ratioFactor = getParamValue(params[kRatio], 1.0);
        curve->kneeWidth = getParamValue(params[kKnee], 6.0);
    }
    const bool inverse = getParamValue(params[kInverse], 0.0) >= 0.5;
    const bool downward = getParamValue(params[kDownward], 0.0) >= 0.5;
    if (inverse)
        curveKernel = downward ? &KOLMA_alphacompde : &KOLMA_alphacompe;
    else
        curveKernel = downward ? &KOLMA_alphacompd : &KOLMA_alphacomp;
    // The initialiser does not read the rate; it is passed as every initialiser's constant.
    emitKernel(kernelContext, KOLMA_alphacompi, 0, inputSampleRate, {state});
}

void CModAlphaCompModule::run() {
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    emitKernel(kernelContext, *curveKernel, blockLength, 0.0, {out, state, inputBlock(0)});
    outputs[0].block = out;
}

} // namespace tml
