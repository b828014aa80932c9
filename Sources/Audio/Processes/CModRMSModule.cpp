/*
 * Measures running RMS levels with one kernel state per input. setup picks the kernel and remakes
 * the states when needed, seeding them from carried ones; saveRunningState writes out records in
 * the layout that setup reads. For each block a task is made by newBlockTask, run, and followed by
 * checkState, either here in run or by CModRMS, which pairs the tasks.
 */
#include "Audio/Processes/CModRMSModule.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAMeterKernels.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"

#include <algorithm>

namespace tml {

CModRMSModule::~CModRMSModule() {
    releaseStates();
}

void CModRMSModule::registerParams() {
    registerParamRecords(records, 2);
}

void CModRMSModule::releaseStates() {
    for (int k = 0; k < stateCount; ++k) kernelContext->releaseSlot(states[k]);
    stateCount = 0;
}

void CModRMSModule::setup() {
    // Chosen ahead of the early return below, so a change of type alone swaps the kernel while the
    // states and their means live on.
    if (allChanged || records[1].changed || !kernel)
        kernel = getParamValue(records[1], 0.0) >= 0.5 ? &KOLMA_rms2 : &KOLMA_rms;
    if (!allChanged && !records[0].changed && stateCount == inputCount) return;
    releaseStates();
    const double frequency = getParamValue(records[0], kDefaultFrequency);
    const auto* carried = static_cast<const CKOLMARmsState*>(carriedState);
    const int32_t carriedCount = carried ? carriedSize / int32_t(sizeof(CKOLMARmsState)) : 0;
    for (int k = 0; k < inputCount; ++k) {
        const KOLMAHandle state = kernelContext->acquireSlot(int32_t(sizeof(CKOLMARmsState)));
        // Recorded even when the slot yields no data, so state k stays matched to input k and
        // releaseStates gives the slot back.
        states[stateCount++] = state;
        auto* record = static_cast<CKOLMARmsState*>(kernelContext->slotData(state));
        if (!record) continue;
        record->cutoff = frequency;
        emitKernel(kernelContext, KOLMA_rmsi, 0, inputSampleRate, {state});
        if (carriedCount > 0) {
            // Inputs beyond the carried records reuse the last one: with 2 carried and 4 inputs
            // they take records 0, 1, 1 and 1. Only the means are copied; the cutoff comes from
            // the current parameter.
            const CKOLMARmsState& from = carried[std::min(k, carriedCount - 1)];
            record->meanSquare = from.meanSquare;
            record->meanSquare2 = from.meanSquare2;
        }
    }
}

int32_t CModRMSModule::saveRunningState(void* buffer, int32_t capacity) const {
    // The division rounds down, so only whole records are written.
    const int32_t count = std::min(stateCount, capacity / int32_t(sizeof(CKOLMARmsState)));
    auto* out = static_cast<CKOLMARmsState*>(buffer);
    int32_t saved = 0;
    // States without data are skipped and the rest packed together, so the returned size covers
    // exactly the records written.
    for (int k = 0; k < count; ++k)
        if (const auto* record = static_cast<const CKOLMARmsState*>(kernelContext->slotData(states[k])))
            out[saved++] = *record;
    return saved * int32_t(sizeof(CKOLMARmsState));
}

CKOLMATask* CModRMSModule::newBlockTask(int k) {
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    CKOLMATask* task = kernelContext->newTask(kernel);
    task->samples = blockLength;
    task->setOperand(0, out);
    task->setOperand(1, k < stateCount ? states[k] : kKOLMANoHandle);
    // An output without an input of its own reads input 0, and one without a state gets no handle.
    task->setOperand(2, inputBlock(k < inputCount ? k : 0));
    outputs[k].block = out;
    return task;
}

void CModRMSModule::checkState(int k) {
    const KOLMAHandle state = k < stateCount ? states[k] : kKOLMANoHandle;
    const auto* record = static_cast<const CKOLMARmsState*>(kernelContext->slotData(state));
    // Meaningful only after the task has run. The clearing affects later blocks; the output
    // already written stays as it is.
    if (record && !kolmaRmsStateIsFinite(*record)) {
        emitKernel(kernelContext, KOLMA_rmsc, 0, 0.0, {state});
        owner->counters().countNonFiniteState();
    }
}

void CModRMSModule::run() {
    for (int k = 0; k < outputCount; ++k) {
        kernelContext->runTask(newBlockTask(k));
        checkState(k);
    }
}

void CModRMSModule::clearStates() {
    for (int k = 0; k < stateCount; ++k) emitKernel(kernelContext, KOLMA_rmsc, 0, 0.0, {states[k]});
}

} // namespace tml
