/*
 * Writes each input block at twice the rate, either by running the kernels at once or by preparing
 * two calls for the following filter to run. Prepared calls are held in leftCalls, with leftTo and
 * the filter's waitingFeeder pointing at each other until the calls have run. The output blocks
 * are announced in both cases, so a reader relies on those calls being run before it touches the
 * samples.
 */
#include "Audio/Processes/CModInterpolator.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/KOLMA/KOLMARateKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModProcessSeq.h"

namespace tml {

CModInterpolator::~CModInterpolator() {
    runLeftCalls();
}

void CModInterpolator::reset() {
    runLeftCalls();
    CAudioProcessBase::reset();
}

void CModInterpolator::disconnect() {
    runLeftCalls();
    CAudioProcessBase::disconnect();
}

// leftTo doubles as the flag for pending calls, so a second call does nothing. Both pointers are
// cleared so that neither process refers to finished calls.
void CModInterpolator::runLeftCalls() {
    if (!leftTo) return;
    leftContext->runTask(leftCalls[0]);
    leftContext->runTask(leftCalls[1]);
    leftTo->waitingFeeder = nullptr;
    leftTo = nullptr;
}

CModFilterIIR* CModInterpolator::nextFilter() const {
    // A second link or an output delegate could read the blocks before the filter has run the
    // calls, so one plain link from port 0 to port 0 is required.
    if (links.count() != 1 || !outputDelegates.isEmpty() || links[0].sourcePort != 0 ||
        links[0].targetPort != 0)
        return nullptr;
    CAudioProcessBase* target = links[0].target;
    if (const auto* chain = dynamic_cast<const CModProcessSeq*>(target))
        target = chain->stages.count() == 1 ? chain->stageAt(0) : nullptr;
    return dynamic_cast<CModFilterIIR*>(target);
}

void CModInterpolator::update() {
    runLeftCalls();
    if (!formatChanged) return;
    // The factor 2.0 sets the output rate; the latency counts output samples, so 10 input samples
    // become 20.
    inputChannels = CModDecimator::setupOutputs(*this, 2.0, 2 * inputLatency, outputs, channelCount);
}

void CModInterpolator::process() {
    while (beginBlock()) {
        // A block of this process's own left before (a block split by a change) runs first.
        runLeftCalls();
        const int32_t n = blockSamples;
        CModFilterIIR* next = nullptr;
        if (channelCount == 2 && n > 0 && inputChannels && inputChannels->channelBlocks[0] &&
            inputChannels->channelBlocks[1] && !CModFilterIIR::referenceCalls &&
            kolmaHalfbandJoinsDecimation())
            next = nextFilter();
        // When the filter declines, the block falls through to the kernels below.
        if (next && next->takesInterpolatorCalls()) {
            for (int32_t k = 0; k < 2; ++k) {
                const KOLMAHandle out = context->acquireSlot(2 * n * int32_t(sizeof(double)));
                outputs[k].handle = out;
                // The task is only prepared here: n counts input samples, while the output slot
                // holds 2n doubles.
                leftCalls[k] = context->newTask(&KOLMA_interp2);
                leftCalls[k]->samples = n;
                leftCalls[k]->setOperand(0, out);
                leftCalls[k]->setOperand(1, inputChannels->channelBlocks[k]->handle);
                leftOutputs[k] = out;
                appendOutputBlock(outputs[k].channel, out, 2 * n);
            }
            leftContext = context;
            leftTo = next;
            // From here on either side can find the other and have the calls completed.
            next->waitingFeeder = this;
            time += n * samplePeriod;
            if (endBlock()) break;
            continue;
        }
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
