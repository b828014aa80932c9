/*
 * Blends each channel's level with a level shared by all inputs. setup turns the parameters into
 * weights and flags, and run uses the flags to skip reductions and blends whose weight would be
 * zero. The reducers bound in attach produce the extreme and the average.
 */
#include "Audio/Processes/CModLevelerModule.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"

#include <cmath>

namespace tml {

void CModLevelerModule::registerParams() {
    registerParamRecords(params, kKeyCount);
}

void CModLevelerModule::attach() {
    minimumReducer.bind(kernelContext, &KOLMA_min4, &KOLMA_min3, &KOLMA_min2);
    maximumReducer.bind(kernelContext, &KOLMA_max4, &KOLMA_max3, &KOLMA_max2);
    sumReducer.bind(kernelContext, &KOLMA_add4, nullptr, nullptr);
}

void CModLevelerModule::setup() {
    // A fresh start forces the outputs to be declared again below, even if their count stays the
    // same.
    if (allChanged) outputsSet = false;
    if (params[kMode].changed) isMinimum = std::round(getParamValue(params[kMode], 0.0)) != 0.0;
    if (params[kMix].changed) {
        mix = getParamValue(params[kMix], 0.0);
        mixNotZero = std::fabs(mix) > kEpsilon;
        mixNotOne = std::fabs(mix - 1.0) > kEpsilon;
    }
    if (params[kLinking].changed) {
        // Stored as the weight of a channel's own level: linking 0.25 gives 0.75. The two flags
        // below are therefore tested against 1 and 0 in reverse.
        oneMinusLinking = 1.0 - getParamValue(params[kLinking], 0.0);
        linkingNotZero = std::fabs(oneMinusLinking - 1.0) > kEpsilon;
        linkingNotOne = std::fabs(oneMinusLinking) > kEpsilon;
        int32_t count = linkingNotOne ? inputCount : 1;
        // Without inputs this brings the single output of full linking back to none.
        if (count > inputCount) count = inputCount;
        if (!outputsSet || count != outputCount) {
            const CAudioProcessPort* port = owner->findPort(0);
            for (int k = 0; k < count; ++k) {
                CAudioModuleOutput& output = outputs[k];
                if (port) {
                    // The distance of the input's block pointer from the port's first one is the
                    // channel's position in the port.
                    const CAudioPortChannel& channel = port->channels[inputs[k] - port->channelBlocks];
                    output.address = channel.channel();
                    output.group = channel.block.group;
                }
                output.latency = moduleLatency;
                output.block = kKOLMANoHandle;
            }
            outputCount = count;
            outputsSet = true;
            owner->outputsChanged = true;
        }
    }
    inverseCount = inputCount > 0 ? 1.0 / inputCount : 1.0;
}

KOLMAHandle CModLevelerModule::reduce(CModUtilReduce& reducer, bool average) {
    reducer.begin(blockLength);
    for (int k = 0; k < inputCount; ++k) reducer.add(inputBlock(k));
    return average ? reducer.finishAverage(inverseCount) : reducer.finishExtreme();
}

// Levels 0.2 and 0.6 with maximum, mix 0.5 and linking 0.5: the extreme is 0.6 and the mean 0.4,
// so L is 0.5 and the outputs are 0.35 and 0.55.
void CModLevelerModule::run() {
    if (inputCount == 0) return;
    if (!linkingNotZero) {
        for (int k = 0; k < outputCount; ++k) {
            outputs[k].block = inputBlock(k);
            // The output shares the input's slot and so takes a reference of its own.
            kernelContext->retainSlot(outputs[k].block);
        }
        return;
    }
    const int32_t bytes = blockLength * int32_t(sizeof(double));
    KOLMAHandle extreme = kKOLMANoHandle;
    // At mix 1 the extreme has no weight and is not computed; at mix 0 the same holds for the
    // mean.
    if (mixNotOne) extreme = reduce(isMinimum ? minimumReducer : maximumReducer, false);
    KOLMAHandle linked = extreme;
    if (mixNotZero) {
        const KOLMAHandle mean = reduce(sumReducer, true);
        if (mixNotOne) {
            linked = kernelContext->acquireSlot(bytes);
            // The constant weighs the first input and its complement the second, here the mean
            // against the extreme.
            emitKernel(kernelContext, KOLMA_mix, blockLength, mix, {linked, mean, extreme});
            kernelContext->releaseSlot(extreme);
            kernelContext->releaseSlot(mean);
        } else {
            linked = mean;
        }
    }
    if (linkingNotOne) {
        for (int k = 0; k < outputCount; ++k) {
            const KOLMAHandle out = kernelContext->acquireSlot(bytes);
            emitKernel(kernelContext, KOLMA_mix, blockLength, oneMinusLinking, {out, inputBlock(k), linked});
            outputs[k].block = out;
        }
        // The outputs have their own slots, so the shared level is given up here.
        kernelContext->releaseSlot(linked);
    } else {
        // At full linking the slot itself becomes the output, so it is not released.
        outputs[0].block = linked;
    }
}

} // namespace tml
