/*
 * Forwards the input channels that are not enabled for the side-chain and falls back to one noise
 * channel when none is left. update collects the cells of the passing channels in input order and
 * declares either those outputs or the fallback. process and passedBlocks both take passedCount ==
 * 0 as the sign that the noise channel runs, so the count and the declared outputs have to change
 * together.
 */
#include "Audio/Processes/CModSidechainMute.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Processes/ModuleValues.h"
#include "Core/Log.h"

namespace tml {

CErrorList* CModSidechainMute::init() {
    noise.start(context);
    return nullptr;
}

void CModSidechainMute::regParams() {
    regParam(0, &enable, &enableMask);
}

void CModSidechainMute::update() {
    passedCount = 0;
    CAudioProcessPort* port = findPort(0);
    const int count = port ? port->channelCount : 0;
    if (count == 0) {
        // Made once, at the first configuration without channels.
        static const CString message("Routing config error in CModSidechainMute!");
        writeLog(message);
        fallbackChannel = 0;
        fallbackGroup = 0;
    } else {
        // Recorded even when channels pass, because only the loop below shows whether the fallback
        // is needed.
        fallbackChannel = port->channels[0].channel();
        fallbackGroup = port->channels[0].block.group;
    }
    // The bound on passedCount keeps the writes inside the array: once 32 channels have passed,
    // further entries are left out.
    for (int k = 0; k < count && passedCount < kMaxChannels; ++k) {
        const int32_t c = port->channels[k].channel();
        // An unbound key lets the channel through. With channels 0, 1, 2 and "enable" on for 1,
        // passed holds 0 and 2.
        if (enable && isOn(enable->getElementValue(c, 0.0))) continue;
        passed[passedCount++] = PassedChannel{&port->channelBlocks[k], c, port->channels[k].block.group};
    }

    startOutputs(sampleRate);
    if (passedCount == 0) {
        addOutputChannel(fallbackChannel, fallbackGroup, inputLatency);
    } else {
        for (int32_t i = 0; i < passedCount; ++i)
            addOutputChannel(passed[i].channel, passed[i].group, inputLatency);
    }
}

int CModSidechainMute::passedBlocks(PassedBlock* list, int capacity) const {
    // The noise has no input cell to report, and a list that exceeds the capacity is refused
    // rather than cut short.
    if (passedCount == 0 || passedCount > capacity) return -1;
    for (int32_t i = 0; i < passedCount; ++i) list[i] = PassedBlock{passed[i].source, passed[i].channel};
    return passedCount;
}

void CModSidechainMute::process() {
    if (passInputOn()) return;
    while (beginBlock()) {
        if (passedCount == 0) {
            noiseBlock = noise.makeBlock(blockSamples);
            appendOutputBlock(fallbackChannel, noiseBlock, blockSamples);
        }
        for (int32_t i = 0; i < passedCount; ++i) {
            const KOLMAHandle h = (*passed[i].source)->handle;
            // The output takes over one reference per appended block, so the forwarded slot needs
            // one of its own beside the input's.
            context->retainSlot(h);
            appendOutputBlock(passed[i].channel, h, blockSamples);
        }
        time += blockSamples * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
