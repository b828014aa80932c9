/*
 * Turns three parameters into one factor in the set-up and applies it per block. setup decides
 * between noise, scaling and handing on; run follows the flags it left and reads no parameter
 * itself. The noise seed lives from the first muted set-up to the next unmuted one or the
 * destructor.
 */
#include "Audio/Processes/CModGainModule.h"

#include "Audio/KOLMA/KOLMANoiseKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Process/StampCounter.h"

#include <cmath>
#include <cstring>

namespace tml {

CModGainModule::~CModGainModule() {
    if (seed != kKOLMANoHandle) seedContext->releaseSlot(seed);
}

void CModGainModule::registerParams() {
    registerParamRecords(params, 3);
}

void CModGainModule::setup() {
    muted = getParamValue(params[1], 0.0) >= 0.5;
    const double invert = getParamValue(params[2], 0.0);
    factor = 0.0;
    if (!muted) {
        factor = getParamValue(params[0], 1.0);
        if (invert >= 0.5) factor = -factor;
    }
    // The negated comparison also makes a NaN factor active. A muted worker has factor 0, so it is
    // active as well and never hands its input on.
    active = !(std::fabs(factor - 1.0) <= kUnityTolerance);
    if (muted && seed == kKOLMANoHandle) {
        seed = kernelContext->acquireSlot(int32_t(sizeof(uint32_t)));
        seedContext = kernelContext;
        const uint32_t value = takeStampSeed();
        if (void* data = kernelContext->slotData(seed)) std::memcpy(data, &value, sizeof value);
    } else if (!muted && seed != kKOLMANoHandle) {
        seedContext->releaseSlot(seed);
        seed = kKOLMANoHandle;
    }
}

void CModGainModule::run() {
    const KOLMAHandle input = inputBlock(0);
    if (!active) {
        // The output needs its own reference to the shared input slot.
        kernelContext->retainSlot(input);
        outputs[0].block = input;
        return;
    }
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    if (muted)
        emitKernel(kernelContext, KOLMA_denormn, blockLength, 0.0, {out, seed});
    else
        emitKernel(kernelContext, KOLMA_mulc, blockLength, factor, {out, input});
    outputs[0].block = out;
}

} // namespace tml
