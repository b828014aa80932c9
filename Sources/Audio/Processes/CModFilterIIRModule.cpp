/*
 * Runs one channel through a chain of IIR stages whose coefficients a generator computes from the
 * bound parameters. setup compares the parameters with lastValues and has buildStages generate
 * anew only after a change. stageList holds the coefficients and states the running memory,
 * matched by index, so restartStates can initialise the second from the first. run takes a block
 * through the whole chain; newBlockTask and checkState split the same work for one stage, so that
 * the process can run the task in a joined loop.
 */
#include "Audio/Processes/CModFilterIIRModule.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMABiquadKernels.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Core/CErrorList.h"

#include <cmath>

namespace tml {

namespace {

// The allocations that are never generator parameters.
bool isReservedName(const CString& name) {
    // buildStages passes null for the points, so a "points" list is kept out of the values as
    // well.
    return name == "count" || name == "index" || name == "points";
}

} // namespace

CModFilterIIRModule::~CModFilterIIRModule() {
    stageList.clear();
    releaseStates();
}

void CModFilterIIRModule::registerParams() {
    registerParamRecords(&indexParam, 1);
}

void CModFilterIIRModule::bindGenerator() {
    if (!bindPending) return;
    bindPending = false;
    if (!def) return;
    generatorArray = CAudioFilterGenArray::findNamedBy(*def, processName);
    for (auto it = def->paramAllocs.begin(); it != def->paramAllocs.end(); ++it) {
        const CString& name = it->value()->paramName();
        if (isReservedName(name)) continue;
        const int32_t key = it->key();
        // Taken before the add, so the count is the new parameter's index, in generatorParams as
        // in lastValues.
        positions.findOrInsert(name)->value() = generatorParams.count();
        if (key >= 0 && key < kMaxKeys) paramChanged[key] = &spareChanged;
        generatorParams.add(CAudioModuleParam());
        owner->regModuleParam(key, &generatorParams[generatorParams.count() - 1].storage);
    }
}

void CModFilterIIRModule::releaseStates() {
    // The slot goes back to the context stored with the state, the one it was acquired from.
    for (int k = states.count() - 1; k >= 0; --k)
        if (states[k].handle != kKOLMANoHandle) states[k].context->releaseSlot(states[k].handle);
    states.clear();
}

// With states empty, run hands its input on until stages are built again.
void CModFilterIIRModule::dropFilter() {
    stageList.clear();
    releaseStates();
}

void CModFilterIIRModule::setup() {
    // A block's calls left to the decimator run on the states as they are before this set-up.
    if (auto* process = dynamic_cast<CModFilterIIR*>(owner)) process->runLeftCalls();
    if (allChanged) {
        dropFilter();
        fresh = true;
    }
    // Returning here leaves fresh as it is, so a first build is only put off until the parameters
    // are defined. Without allChanged, existing states go on running.
    for (const CAudioModuleParam& param : generatorParams)
        if (!param.storage || !param.storage->isDefined()) return;
    if (!generatorArray) return;
    const int32_t index = int32_t(roundHalfAway(getParamValue(indexParam, 0.0)));
    bool rebuild = false;
    if (fresh) {
        fresh = false;
        currentIndex = index;
        generator = generatorArray->getItemGen(index);
        lastValues.setCount(generatorParams.count());
        for (int p = 0; p < generatorParams.count(); ++p)
            lastValues[p] = getParamValue(generatorParams[p], 0.0);
        rebuild = true;
    } else {
        if (index != currentIndex) {
            currentIndex = index;
            generator = generatorArray->getItemGen(index);
            // The old states belong to the former generator's kernels. Dropping them makes
            // buildStages initialise new ones instead of updating these.
            dropFilter();
            rebuild = true;
        }
        for (int p = 0; p < generatorParams.count(); ++p) {
            // Unchanged values leave the states and coefficients untouched. A value that stays NaN
            // rebuilds at every set-up.
            const double value = getParamValue(generatorParams[p], 0.0);
            // A NaN on either side counts as a change.
            if (!(value == lastValues[p])) {
                lastValues[p] = value;
                rebuild = true;
            }
        }
    }
    if (!generator)
        dropFilter();
    else if (rebuild)
        buildStages();
}

// Returns a slot holding the b values followed by the a values: three b and two a give a count of
// 5, with a starting at offset 3. A stage with its own buffer lends that, and temporary stays
// kKOLMANoHandle; otherwise temporary is the new slot, which the caller must release.
KOLMAHandle CModFilterIIRModule::coefficientsOf(const CAudioFilterStage& stage, int32_t* count,
                                                KOLMAHandle* temporary) const {
    *temporary = kKOLMANoHandle;
    if (stage.bufferHandle != kKOLMANoHandle) {
        *count = stage.bufferCount;
        return stage.bufferHandle;
    }
    *count = stage.b.count() + stage.a.count();
    // Without coefficients the count stays 0, but the slot still has room for one double.
    const KOLMAHandle buffer =
        kernelContext->acquireSlot((*count > 0 ? *count : 1) * int32_t(sizeof(double)));
    if (double* values = kernelContext->slotSamples(buffer)) {
        for (double b : stage.b) *values++ = b;
        for (double a : stage.a) *values++ = a;
    }
    *temporary = buffer;
    return buffer;
}

void CModFilterIIRModule::buildStages() {
    stageList.clear();
    if (!generator) return;
    generator->generate(stageList, inputSampleRate, lastValues.data(), lastValues.count(), positions,
                        kernelContext, nullptr);
    // No stage: the states keep running with their present coefficients.
    if (stageList.stages.isEmpty()) return;
    // Checked for the whole list before any state is touched, because the loop below dereferences
    // kernelSet. One stage without kernels drops the entire filter.
    for (const CAudioFilterStage* stage : stageList.stages)
        if (!stage->kernelSet) {
            dropFilter();
            return;
        }
    for (int k = 0; k < stageList.stages.count(); ++k) {
        const CAudioFilterStage& stage = *stageList.stages[k];
        int32_t count = 0;
        KOLMAHandle temporary = kKOLMANoHandle;
        const KOLMAHandle coefficients = coefficientsOf(stage, &count, &temporary);
        // states grows in step with k. With two states and three stages, k = 0 and 1 update their
        // states and k = 2 adds one.
        if (k == states.count()) {
            const CKOLMAFilterKernelSet& set = *stage.kernelSet;
            CAudioFilterStageState state;
            state.context = kernelContext;
            state.initKernel = set.initKernel;
            state.updateKernel = set.updateKernel;
            state.processKernel = set.processKernel;
            state.stateSize = set.stateSize;
            state.isStateFinite = set.isStateFinite;
            state.handle = kernelContext->acquireSlot(set.stateSize);
            states.add(state);
            emitKernel(kernelContext, *state.initKernel, count, inputSampleRate,
                       {state.handle, coefficients});
        } else {
            // The update works on the slot in use, so the filter carries on from its present state
            // instead of starting over.
            const CAudioFilterStageState& state = states[k];
            emitKernel(kernelContext, *state.updateKernel, count, inputSampleRate,
                       {state.handle, coefficients});
        }
        kernelContext->releaseSlot(temporary);
    }
}

// The states move to newly acquired slots. A task made earlier by newBlockTask still holds the
// former handle, so the process has to run its left calls before this.
void CModFilterIIRModule::restartStates() {
    for (int k = 0; k < stageList.stages.count() && k < states.count(); ++k) {
        CAudioFilterStageState& state = states[k];
        int32_t count = 0;
        KOLMAHandle temporary = kKOLMANoHandle;
        const KOLMAHandle coefficients = coefficientsOf(*stageList.stages[k], &count, &temporary);
        state.context->releaseSlot(state.handle);
        state.handle = state.context->acquireSlot(state.stateSize);
        emitKernel(kernelContext, *state.initKernel, count, inputSampleRate, {state.handle, coefficients});
        kernelContext->releaseSlot(temporary);
    }
}

KOLMAPairRoutine CModFilterIIRModule::pairRoutine() const {
    // newBlockTask makes a task for states[0] alone, so a longer chain cannot be paired; null
    // tells the process so.
    if (states.count() != 1) return nullptr;
    if (const KOLMAPairRoutine pair = kolmaHalfbandPairRoutine(states[0].processKernel)) return pair;
    return kolmaBiquadPairRoutine(states[0].processKernel);
}

// Needs at least one state and blockLength already set. The output block is published at once, but
// its samples exist only after the returned task has run.
CKOLMATask* CModFilterIIRModule::newBlockTask() {
    const KOLMAHandle y = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    CKOLMATask* task = kernelContext->newTask(states[0].processKernel);
    task->samples = blockLength;
    task->constant = 0.0;
    task->setOperand(0, y);
    task->setOperand(1, states[0].handle);
    task->setOperand(2, inputBlock(0));
    outputs[0].block = y;
    return task;
}

void CModFilterIIRModule::checkState() {
    for (const CAudioFilterStageState& state : states) {
        const void* data = state.context->slotData(state.handle);
        // A state without an isStateFinite function is not checked. One bad state restarts the
        // whole chain, since later stages were fed by it, and is counted once; the block just
        // computed is left as it is.
        if (state.isStateFinite && data && !state.isStateFinite(data)) {
            restartStates();
            owner->counters().countNonFiniteState();
            break;
        }
    }
}

void CModFilterIIRModule::run() {
    const KOLMAHandle input = inputBlock(0);
    if (states.isEmpty()) {
        // The output holds a reference of its own, so releasing it does not take the input's.
        kernelContext->retainSlot(input);
        outputs[0].block = input;
        return;
    }
    KOLMAHandle x = input;
    for (int k = 0; k < states.count(); ++k) {
        const KOLMAHandle y = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
        emitKernel(kernelContext, *states[k].processKernel, blockLength, 0.0, {y, states[k].handle, x});
        // The first x is the input, which this worker did not acquire. Later ones are intermediate
        // blocks, finished with once the next stage has been emitted; the last y is kept as the
        // output.
        if (k > 0) kernelContext->releaseSlot(x);
        x = y;
    }
    outputs[0].block = x;
    checkState();
}

} // namespace tml
