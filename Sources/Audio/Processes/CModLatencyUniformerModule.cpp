/*
 * Pads each channel with delay up to the table's target latency. attach finds the table, a fresh
 * setup builds the line and sets its delay, and run sends each block through it.
 */
#include "Audio/Processes/CModLatencyUniformerModule.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CModUtilDelay.h"
#include "Audio/Processes/CModLatencyUniformerDef.h"
#include "Core/CString.h"
#include "Core/Log.h"

namespace tml {

CModLatencyUniformerModule::~CModLatencyUniformerModule() {
    delete delayLine;
}

void CModLatencyUniformerModule::attach() {
    // The cast gives null for another kind of definition, which setup treats like a missing entry.
    latencyTable = dynamic_cast<const CModLatencyUniformerDef*>(def);
}

void CModLatencyUniformerModule::setup() {
    if (!allChanged) return;
    delete delayLine;
    // The fade length is in samples: at 48000 Hz, 0.015 s gives 720.
    const auto fadeLength = int32_t(roundHalfAway(kLineFadeLength * inputSampleRate));
    delayLine = new CModUtilDelay(kernelContext, kRingBlockSize, fadeLength, 0.0, false, false);

    const CLatencyEntry* entry =
        latencyTable ? latencyTable->findLatency(int32_t(roundHalfAway(inputSampleRate))) : nullptr;
    if (!entry) {
        logLine("Unsupported sample rate %f in LatencyUniformer", inputSampleRate);
        return;
    }
    const int32_t arriving = moduleLatency;
    if (arriving > entry->latency) {
        logLine("Too high latency %i at sample rate %f in LatencyUniformer", int(arriving), inputSampleRate);
        outputs[0].latency = arriving;
        return;
    }
    // With a target of 100 and 30 samples arriving, the line adds 70 and the output declares 100.
    delayLine->setDelay(entry->latency - arriving, 0.5);
    outputs[0].latency = entry->latency;
}

void CModLatencyUniformerModule::run() {
    const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    delayLine->process(inputBlock(0), out, blockLength);
    outputs[0].block = out;
}

} // namespace tml
