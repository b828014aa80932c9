#include "Audio/Processes/CModInterpolator.h"

#include "Audio/KOLMA/KOLMARateKernels.h"
#include "Audio/Process/ProcessKernels.h"

namespace tml {

void CModInterpolator::update() {
    if (!formatChanged) return;
    inputChannels = CModDecimator::setupOutputs(*this, 2.0, 2 * inputLatency, outputs, channelCount);
}

void CModInterpolator::process() {
    while (beginBlock()) {
        const int32_t n = blockSamples;
        for (int32_t k = 0; k < channelCount; ++k) {
            const CAudioBlock* block = inputChannels ? inputChannels->channelBlocks[k] : nullptr;
            if (!block) continue;
            const KOLMAHandle out = context->acquireSlot(2 * n * int32_t(sizeof(double)));
            outputs[k].handle = out;
            emitKernel(context, KOLMA_interp2, n, 0.0, {out, block->handle});
            appendOutputBlock(outputs[k].channel, out, 2 * n);
        }
        time += n * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
