/*
 * Forwards the blocks of input port 0 to the outgoing streams without touching the samples. A
 * format change makes update remember the port's cells and entries and declare matching output
 * channels; process then walks those remembered arrays for each block.
 */
#include "Audio/Processes/CModNode.h"

#include "Audio/KOLMA/CKOLMAContext.h"

namespace tml {

void CModNode::update() {
    if (!formatChanged) return;
    startOutputs(sampleRate);
    const CAudioProcessPort* port = findPort(0);
    // Both arrays are indexed by the same k in process, so they must be taken from the port
    // together.
    inputChannels = port ? port->channelBlocks : nullptr;
    inputEntries = port ? port->channels : nullptr;
    inputChannelCount = port ? port->channelCount : 0;
    for (int k = 0; k < inputChannelCount; ++k)
        addOutputChannel(inputEntries[k].channel(), inputEntries[k].block.group, inputLatency);
}

void CModNode::process() {
    while (beginBlock()) {
        if (outputSegmentCount > 0) {
            for (int k = 0; k < inputChannelCount; ++k) {
                const CAudioBlock* block = inputChannels[k];
                if (!block || block->handle == kKOLMANoHandle) continue;
                // One reference per outgoing stream; the input keeps its own.
                context->retainSlot(block->handle);
                appendOutputBlock(inputEntries[k].channel(), block->handle, blockSamples);
            }
        }
        // Runs even with no outgoing segment, so the clock keeps up: 480 samples at a samplePeriod
        // of 1/48000 add 0.01 s.
        time += blockSamples * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
