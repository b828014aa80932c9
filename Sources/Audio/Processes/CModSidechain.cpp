/*
 * Gives each unmuted input channel a key output, either an input channel's blocks forwarded by
 * reference or generated noise. init starts the noise source, update resolves the parameters into
 * keyRoutes and noiseChannels and declares the outputs, and process walks the two lists in that
 * same order for each block. A route holds the address of a cell in the input port, so the routes
 * must be rebuilt when the port's channel arrays change.
 */
#include "Audio/Processes/CModSidechain.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Processes/ModuleValues.h"

namespace tml {

CErrorList* CModSidechain::init() {
    noise.start(context);
    return nullptr;
}

void CModSidechain::regParams() {
    regParam(0, &source, &sourceMask);
    regParam(1, &mute, &muteMask);
}

void CModSidechain::update() {
    keyRouteCount = 0;
    noiseChannelCount = 0;

    // Position in the input list per channel number.
    int32_t positions[kMaxChannels];
    for (int32_t& position : positions) position = -1;
    CAudioProcessPort* port = findPort(0);
    const int count = port ? port->channelCount : 0;
    for (int k = 0; k < count; ++k) {
        const int32_t c = port->channels[k].channel();
        // Numbers outside 0..31 get no position, so no source can select them. When two entries
        // carry the same number, the later one wins.
        if (c >= 0 && c < kMaxChannels) positions[c] = k;
    }

    for (int k = 0; k < count; ++k) {
        const CAudioPortChannel& entry = port->channels[k];
        const int32_t c = entry.channel();
        const int32_t g = entry.block.group;
        if (mute && isOn(mute->getElementValue(c, 0.0))) continue;
        // With input channels 0 and 1 and source 1 set for channel 0, s is 1: the route reads the
        // cell of entry 1 but goes out as channel 0.
        const int32_t s = source ? roundedIndex(source->getElementValue(c, double(c))) : c;
        if (s < 0 || s >= kMaxChannels || positions[s] < 0) {
            noiseChannels[noiseChannelCount++] = NoiseChannel{c, g, kKOLMANoHandle};
        } else {
            keyRoutes[keyRouteCount++] = KeyRoute{&port->channelBlocks[positions[s]], c, g, kKOLMANoHandle};
        }
    }
    if (keyRouteCount == 0 && noiseChannelCount == 0) noiseChannels[noiseChannelCount++] = NoiseChannel{};

    startOutputs(sampleRate);
    // Forwarded keys are declared before noise keys, so with channels 0, 1, 2 and no valid source
    // for 0 the outputs run 1, 2, 0.
    for (int32_t i = 0; i < keyRouteCount; ++i)
        addOutputChannel(keyRoutes[i].channel, keyRoutes[i].group, inputLatency);
    for (int32_t i = 0; i < noiseChannelCount; ++i)
        addOutputChannel(noiseChannels[i].channel, noiseChannels[i].group, inputLatency);
}

int CModSidechain::passedBlocks(PassedBlock* list, int capacity) const {
    // Noise is made anew for each block and has no input cell to list, so one noise channel rules
    // out the whole list.
    if (noiseChannelCount > 0 || keyRouteCount > capacity) return -1;
    for (int32_t i = 0; i < keyRouteCount; ++i)
        list[i] = PassedBlock{keyRoutes[i].source, keyRoutes[i].channel};
    return keyRouteCount;
}

void CModSidechain::process() {
    if (passInputOn()) return;
    while (beginBlock()) {
        // Each stream holds one reference of what it receives: a forwarded key takes its reference
        // here and hands it over, a noise block hands over the one it was made with.
        for (int32_t i = 0; i < keyRouteCount; ++i) {
            KeyRoute& route = keyRoutes[i];
            // Read through the cell for each block, since the route stores where the current block
            // is found, not the block itself.
            route.handle = (*route.source)->handle;
            context->retainSlot(route.handle);
            appendOutputBlock(route.channel, route.handle, blockSamples);
        }
        for (int32_t i = 0; i < noiseChannelCount; ++i) {
            NoiseChannel& channel = noiseChannels[i];
            channel.handle = noise.makeBlock(blockSamples);
            appendOutputBlock(channel.channel, channel.handle, blockSamples);
        }
        time += blockSamples * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
