/*
 * Halves the sample rate by keeping every other sample, block by block. update() declares the
 * output format and builds the pads, and process() then decimates each channel, directly or
 * through its pad. The phase links the blocks: each one leaves behind the index at which the next
 * starts. Calls left by a feeding filter are either joined with a block's decimation or run first,
 * because the input blocks hold their results only after that.
 */
#include "Audio/Processes/CModDecimator.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/KOLMA/KOLMARateKernels.h"
#include "Audio/Process/CModUtilDelay.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CModFilterIIR.h"

namespace tml {

CModDecimator::~CModDecimator() {
    runFeederCalls();
    pads.clear();
}

CErrorList* CModDecimator::init() {
    kernels[0] = &KOLMA_decim2;
    kernels[1] = &KOLMA_decim2s;
    phase = 0;
    return nullptr;
}

void CModDecimator::runFeederCalls() {
    if (waitingFeeder) waitingFeeder->runLeftCalls();
}

void CModDecimator::disconnect() {
    runFeederCalls();
    CAudioProcessBase::disconnect();
}

// The filter's waiting calls belong to the stream before the reset, so they run before any state
// is cleared.
void CModDecimator::reset() {
    runFeederCalls();
    CAudioProcessBase::reset();
    phase = 0;
    for (CModUtilDelay* pad : pads) pad->reset();
}

// Without an input port 0 this declares no channels, sets channelCount to 0 and returns null,
// which process() tolerates.
CAudioProcessPort* CModDecimator::setupOutputs(CAudioProcessBase& process, double factor, int32_t latency,
                                               CModOutputChannel* table, int32_t& channelCount) {
    process.startOutputs(factor * process.sampleRate);
    CAudioProcessPort* port = process.findPort(0);
    const int32_t count = port ? port->channelCount : 0;
    for (int32_t k = 0; k < count; ++k) {
        const CAudioPortChannel& entry = port->channels[k];
        table[k] = CModOutputChannel{entry.channel(), entry.block.group, latency, kKOLMANoHandle};
        process.addOutputChannel(entry.channel(), entry.block.group, latency);
    }
    channelCount = count;
    return port;
}

void CModDecimator::setupOutputs(double factor, int32_t latency) {
    inputChannels = setupOutputs(*this, factor, latency, outputs, channelCount);
}

void CModDecimator::update() {
    // This comes before the format check, so waiting calls are run even when the update changes
    // nothing here.
    runFeederCalls();
    if (!formatChanged) return;
    pads.clear();
    // An input latency of 5 gives odd 1 and an output latency of 3; a latency of 4 needs no pad
    // and gives 2.
    const int32_t odd = inputLatency % 2;
    setupOutputs(0.5, (inputLatency + odd) / 2);
    if (odd == 0) return;
    const auto fade = int32_t(roundHalfAway(sampleRate * kPadFadeSeconds));
    for (int32_t k = 0; k < channelCount; ++k) {
        auto* pad = new CModUtilDelay(context, kPadBlockSize, fade, 0.0, true, false);
        pad->setDelay(1, 0.5);
        pads.add(pad);
    }
}

bool CModDecimator::runWithFeeder(int32_t produced) {
    CModFilterIIR* feeder = waitingFeeder;
    const int32_t n = blockSamples;
    // Joining needs exactly two unpadded channels and an even block whose handles are the very
    // outputs of the waiting calls. Otherwise those calls run alone first, so that the ordinary
    // path finds its input filled.
    bool matches = channelCount == 2 && pads.isEmpty() && inputChannels && n > 0 && n % 2 == 0 &&
                   produced * 2 == n && feeder->left.calls[0]->samples == n &&
                   feeder->left.context == context;
    for (int32_t k = 0; k < 2 && matches; ++k) {
        const CAudioBlock* block = inputChannels->channelBlocks[k];
        matches = block && block->handle == feeder->left.outputs[k];
    }
    if (!matches) {
        feeder->runLeftCalls();
        return false;
    }
    CKOLMATask* own[2];
    for (int32_t k = 0; k < 2; ++k) {
        const KOLMAHandle out = context->acquireSlot(produced * int32_t(sizeof(double)));
        outputs[k].handle = out;
        own[k] = context->newTask(kernels[phase]);
        own[k]->samples = produced;
        own[k]->setOperand(0, out);
        own[k]->setOperand(1, feeder->left.outputs[k]);
    }
    // Since this path does not go through runLeftCalls(), it checks the filter's states and clears
    // both ends of the link itself.
    kolmaHalfbandRunDecimating(context, feeder->left.calls, own);
    feeder->left.checkStates();
    feeder->leftTo = nullptr;
    waitingFeeder = nullptr;
    ++joinedBlocks;
    for (int32_t k = 0; k < 2; ++k) appendOutputBlock(outputs[k].channel, outputs[k].handle, produced);
    return true;
}

void CModDecimator::process() {
    while (beginBlock()) {
        const int32_t n = blockSamples;
        // Five samples at phase 0 produce 3 (indices 0, 2, 4) and leave phase 1; five more at
        // phase 1 produce 2 (indices 1, 3) and return to phase 0.
        const int32_t produced = (n - phase + 1) / 2;
        if (waitingFeeder && runWithFeeder(produced)) {
            phase = phase + 2 * produced - n;
            time += n * samplePeriod;
            if (endBlock()) break;
            continue;
        }
        const bool padded = !pads.isEmpty();
        for (int32_t k = 0; k < channelCount; ++k) {
            const CAudioBlock* block = inputChannels ? inputChannels->channelBlocks[k] : nullptr;
            // A channel without a block gets no output, while phase and time still advance for all
            // channels together.
            if (!block) continue;
            KOLMAHandle input = block->handle;
            KOLMAHandle temporary = kKOLMANoHandle;
            if (padded && n > 0 && k < pads.count()) {
                // Every sample enters the pad, also in a block that yields no output sample.
                CModUtilDelay* pad = pads[k];
                temporary = context->acquireSlot(n * int32_t(sizeof(double)));
                // The priming copy must precede pad->process(), so that the first delayed sample
                // is the channel's own first sample.
                if (pad->fresh && pad->captureSlot() != kKOLMANoHandle)
                    emitKernel(context, KOLMA_copy, 1, 0.0, {pad->captureSlot(), input});
                pad->process(input, temporary, n);
                input = temporary;
            }
            // A one-sample block at phase 1 produces nothing, yet still moves the phase to 0.
            if (produced > 0) {
                const KOLMAHandle out = context->acquireSlot(produced * int32_t(sizeof(double)));
                outputs[k].handle = out;
                emitKernel(context, *kernels[phase], produced, 0.0, {out, input});
            }
            // The padded copy is released only after the decimation that reads it has been issued.
            context->releaseSlot(temporary);
            if (produced > 0) appendOutputBlock(outputs[k].channel, outputs[k].handle, produced);
        }
        phase = phase + 2 * produced - n;
        time += n * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
