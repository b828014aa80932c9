/*
 * Adds generated noise to one channel, block by block. seed() must have supplied the generator's
 * slot before run() uses it, which attach() sees to.
 */
#include "Audio/Processes/CModDenormModule.h"

#include "Audio/KOLMA/KOLMANoiseKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Process/StampCounter.h"

#include <cstring>

namespace tml {

CModDenormModule::~CModDenormModule() {
    if (seedHandle != kKOLMANoHandle) stateContext->releaseSlot(seedHandle);
}

void CModDenormModule::seed() {
    // The old slot goes back to the context it came from, before stateContext is overwritten with
    // the current one.
    if (seedHandle != kKOLMANoHandle) stateContext->releaseSlot(seedHandle);
    seedHandle = kernelContext->acquireSlot(int32_t(sizeof(uint32_t)));
    stateContext = kernelContext;
    const uint32_t value = takeStampSeed();
    if (void* data = kernelContext->slotData(seedHandle)) std::memcpy(data, &value, sizeof value);
}

void CModDenormModule::run() {
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    emitKernel(kernelContext, KOLMA_denorm, blockLength, 0.0, {out, seedHandle, inputBlock(0)});
    outputs[0].block = out;
}

} // namespace tml
