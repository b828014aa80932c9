/*
 * Follows a gain signal with an attack and release envelope whose running values survive parameter
 * changes and a move to another worker. setup builds a new state and continues it from the
 * previous or carried one; saveRunningState supplies what a later set-up receives as carried. When
 * a change could let the gain rise too early, setup starts a hold, and newBlockTask then limits
 * the input to a ceiling until the hold is used up. The block call may be run here or by another
 * process, but checkState has to follow it.
 */
#include "Audio/Processes/CModAlphaEnvModule.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tml {

CModAlphaEnvModule::~CModAlphaEnvModule() {
    if (state != kKOLMANoHandle && stateContext) stateContext->releaseSlot(state);
}

void CModAlphaEnvModule::registerParams() {
    registerParamRecords(params, kKeyCount);
}

void CModAlphaEnvModule::setup() {
    // The old slot is kept to the end of the set-up, because the new state is continued from it.
    const KOLMAHandle previous = state;
    CKOLMAContext* previousContext = stateContext;
    stateContext = kernelContext;
    state = kernelContext->acquireSlot(int32_t(sizeof(CKOLMAEnvState)));
    const bool inverse = getParamValue(params[kInverse], 0.0) >= 0.5;
    if (auto* envelope = static_cast<CKOLMAEnvState*>(kernelContext->slotData(state))) {
        *envelope = CKOLMAEnvState{};
        envelope->attackTime = getParamValue(params[kAttack], 0.01);
        envelope->releaseTime = getParamValue(params[kRelease], 0.25);
        // Rounding rather than truncating makes a stored 1.9999 mode 2, not mode 1.
        envelope->attackMode = int32_t(std::round(getParamValue(params[kAttackMode], 1.0)));
        envelope->releaseMode = int32_t(std::round(getParamValue(params[kReleaseMode], 1.0)));
        envelope->isInverted = inverse ? 1 : 0;
        envelope->minRate = getParamValue(params[kMinRate], 0.2);
        envelope->punch = getParamValue(params[kPunch], 1.0);
        envelope->isRelative = getParamValue(params[kFeedback], 0.0) >= 0.5 ? 1 : 0;
    }
    const double newMakeup = getParamValue(params[kMakeup], 1.0);
    // Only the size of the gain counts: a change from 1 to -1 is no drop and starts no hold.
    const double newOutputGain = std::fabs(getParamValue(params[kOutputGain], 1.0));
    // A carried state of another size is ignored, and the set-up goes on as if there were none.
    const auto* carried = carriedSize == int32_t(sizeof(RunningState))
                              ? static_cast<const RunningState*>(carriedState)
                              : nullptr;
    if (allChanged) {
        secondInput = nullptr;
        owner->findPortStreams(&secondInput, inputs, 1, 1);
    }
    // The running values go on from the carried envelope in a slot of its own.
    KOLMAHandle source = previous;
    CKOLMAContext* sourceContext = previousContext;
    if (carried) {
        source = kernelContext->acquireSlot(int32_t(sizeof(CKOLMAEnvState)));
        sourceContext = kernelContext;
        if (void* data = kernelContext->slotData(source))
            std::memcpy(data, &carried->envelope, sizeof(CKOLMAEnvState));
        // These replace the worker's own values so that the comparisons below measure the change
        // against the envelope being continued.
        makeup = carried->makeup;
        outputGain = carried->outputGain;
        releaseCeiling = carried->releaseCeiling;
        holdSamples = carried->holdSamples;
    }
    // A full change without a carried state starts afresh, as does the first set-up, which has
    // nothing to continue.
    if ((allChanged && !carried) || source == kKOLMANoHandle) {
        emitKernel(kernelContext, KOLMA_alphaenvi, 0, inputSampleRate, {state});
        holdSamples = 0;
    } else {
        emitKernel(kernelContext, KOLMA_alphaenvu, 0, inputSampleRate, {state, source});
        const auto* old =
            sourceContext ? static_cast<const CKOLMAEnvState*>(sourceContext->slotData(source)) : nullptr;
        // The gain the envelope delivered last: its output, in the relative law the square of it.
        double gain = old ? (old->isRelative ? old->output * old->output : old->output) : 0.0;
        // Scaling the envelope down keeps gain times makeup level when makeup rises: from 1 to 2
        // the envelope is halved. The guards rule out a factor of zero from an old makeup of 0 or
        // an infinite new one.
        if (newMakeup > makeup && makeup > 0.0 && std::isfinite(newMakeup)) {
            emitKernel(kernelContext, KOLMA_alphaenvs, 0, makeup / newMakeup, {state});
            gain *= makeup / newMakeup;
        }
        int32_t hold = newOutputGain < outputGain ? 2 * owner->xfadeSamples : 0;
        if (carried) {
            // Latencies are compared in seconds because the sample rate may have changed as well.
            // At 48000 Hz, a latency of 1500 samples against a carried 0.015625 s leaves a gap of
            // 750 samples; with xfadeSamples at 256 the hold is 512 + 750 = 1262.
            const double gap = double(moduleLatency) / inputSampleRate - carried->latencySeconds;
            hold = std::max(hold, 2 * owner->xfadeSamples +
                                      (gap > 0.0 ? int32_t(std::ceil(gap * inputSampleRate)) : 0));
        }
        // A gain of zero or one that is not finite cannot serve as a ceiling. During a running
        // hold the ceiling only falls and the length only grows: 0.5 with 300 samples left, met by
        // 0.7 and 512, becomes 0.5 with 512.
        if (hold > 0 && std::isfinite(gain) && gain > 0.0) {
            if (holdSamples <= 0 || gain < releaseCeiling) releaseCeiling = gain;
            holdSamples = std::max(holdSamples, hold);
        }
        // Held, the stages start again from the output (no higher than the ceiling): a stage ahead of
        // the output (released above it) would otherwise lift the stages after it, all the more when a
        // longer attack comes with the change and no longer brings them back. Equal stages blend to
        // the output, so the gain does not step.
        if (holdSamples > 0) emitKernel(kernelContext, KOLMA_alphaenvl, 0, releaseCeiling, {state});
    }
    // Stored only now, as the comparisons above need the old values.
    makeup = newMakeup;
    outputGain = newOutputGain;
    latencySeconds = double(moduleLatency) / inputSampleRate;
    if (!inverse)
        envelopeKernel = &KOLMA_alphaenv;
    else
        envelopeKernel = secondInput ? &KOLMA_alphaenvinv2 : &KOLMA_alphaenvinv;
    // Without a carried state, source is the previous slot itself, which the next line releases.
    if (carried) kernelContext->releaseSlot(source);
    if (previous != kKOLMANoHandle && previousContext) previousContext->releaseSlot(previous);
}

// Returns the bytes written, which setup checks against the size it expects, or 0 without an
// envelope or with too small a buffer.
int32_t CModAlphaEnvModule::saveRunningState(void* buffer, int32_t capacity) const {
    const auto* envelope =
        state != kKOLMANoHandle ? static_cast<const CKOLMAEnvState*>(stateContext->slotData(state)) : nullptr;
    if (!envelope || capacity < int32_t(sizeof(RunningState))) return 0;
    RunningState running;
    running.envelope = *envelope;
    running.makeup = makeup;
    running.outputGain = outputGain;
    running.releaseCeiling = releaseCeiling;
    running.latencySeconds = latencySeconds;
    running.holdSamples = holdSamples;
    std::memcpy(buffer, &running, sizeof running);
    return int32_t(sizeof running);
}

// Makes the block's call without running it. The hold is counted down here, so there must be
// exactly one call per block.
CKOLMATask* CModAlphaEnvModule::newBlockTask() {
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    KOLMAHandle input = inputBlock(0);
    KOLMAHandle clamped = kKOLMANoHandle;
    if (holdSamples > 0) {
        // The input no higher than the release ceiling over the held part of the block.
        const int32_t held = std::min(holdSamples, blockLength);
        // With 700 samples held and blocks of 512, the first block is limited throughout and
        // leaves 188; the next limits 188 samples and copies the other 324.
        holdSamples -= held;
        clamped = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
        emitKernel(kernelContext, KOLMA_fillc, held, releaseCeiling, {clamped});
        emitKernel(kernelContext, KOLMA_min2, held, 0.0, {clamped, clamped, input});
        if (held < blockLength)
            emitKernel(kernelContext, KOLMA_copy, blockLength - held, 0.0,
                       {kolmaAdvance(clamped, held), kolmaAdvance(input, held)});
        input = clamped;
    }
    // The two-input kernel is chosen only when secondInput was found, so the pointer can be
    // followed; the block behind it may still be absent and is looked up anew each time.
    const KOLMAHandle second =
        envelopeKernel == &KOLMA_alphaenvinv2 && *secondInput ? (*secondInput)->handle : kKOLMANoHandle;
    CKOLMATask* task;
    if (second != kKOLMANoHandle) {
        task = kernelContext->newTask(&KOLMA_alphaenvinv2);
        task->setOperand(3, second);
    } else {
        // Without a block on the second input the ceiling is dropped rather than the block.
        task = kernelContext->newTask(envelopeKernel == &KOLMA_alphaenvinv2 ? &KOLMA_alphaenvinv
                                                                            : envelopeKernel);
    }
    task->samples = blockLength;
    task->setOperand(0, out);
    task->setOperand(1, state);
    task->setOperand(2, input);
    // The call holds its own reference to the clamped input.
    if (clamped != kKOLMANoHandle) kernelContext->releaseSlot(clamped);
    // Set before the call runs, because CLeftBlockCalls reads the output handle as soon as the
    // call is made.
    outputs[0].block = out;
    return task;
}

void CModAlphaEnvModule::checkState() {
    if (state == kKOLMANoHandle) return;
    const auto* envelope = static_cast<const CKOLMAEnvState*>(stateContext->slotData(state));
    // The envelope feeds back into itself, so a NaN or infinity would stay in the following
    // blocks; restarting ends that, and the owner counts the event.
    if (envelope && !kolmaEnvelopeStateIsFinite(*envelope)) {
        restart();
        owner->counters().countNonFiniteState();
    }
}

void CModAlphaEnvModule::run() {
    kernelContext->runTask(newBlockTask());
    checkState();
}

void CModAlphaEnvModule::restart() {
    // The ceiling belonged to the envelope now being dropped, so the hold ends with it.
    holdSamples = 0;
    if (state != kKOLMANoHandle && stateContext) emitKernel(stateContext, KOLMA_alphaenvc, 0, 0.0, {state});
}

} // namespace tml
