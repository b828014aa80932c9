/*
 * Sorts the input channels into pairs to code and channels to pass, then works through both lists
 * block by block. update keeps the lists and the kernel in step with the format and the
 * parameters, and process relies on them without looking at the parameters again. When nothing is
 * paired, passedBlocks can name the input blocks that go through unchanged.
 */
#include "Audio/Processes/CModMSCoder.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/KOLMA/KOLMAMidSideKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/ModuleValues.h"

namespace tml {

CModMSCoder::CModMSCoder() : kernel(&KOLMA_msenc) {}

void CModMSCoder::regParams() {
    regParam(0, &pairs, &pairsMask);
    regParam(1, &mode, &modeMask);
    regParam(2, &bypass, &bypassMask);
}

void CModMSCoder::update() {
    // The rate and latency stay those of the input.
    if (formatChanged) CModDecimator::setupOutputs(*this, 1.0, inputLatency, outputs, channelCount);
    if (formatChanged || pairsMask != 0 || bypassMask != 0) buildPairs();
    if (formatChanged || modeMask != 0) {
        const double value = mode ? mode->getElementValue(0, 0.0) : 0.0;
        // A mode that rounds to 0 encodes; any other value decodes.
        kernel = roundedIndex(value) == 0 ? &KOLMA_msenc : &KOLMA_msdec;
    }
}

// With the row 1, 0, 1, 2 for channels 0 to 3, channels 0 and 2 form a pair; channel 1 has no
// number and channel 3 no partner, so both pass.
void CModMSCoder::buildPairs() {
    pairCount = 0;
    passCount = 0;
    CAudioProcessPort* port = findPort(0);
    const int count = port ? port->channelCount : 0;
    bool coded[kMaxChannels] = {};

    const bool bypassed = bypass && isOn(getParamValue(bypass, 0.0));
    // A null row, from bypass or an undefined table, leaves the pair list empty, so the channels
    // all go to the pass list.
    const double* row =
        !bypassed && pairs && pairs->isDefined() && pairs->groupCount() > 0 ? pairs->row(0) : nullptr;
    if (row) {
        const int32_t elements = pairs->elementCount(0);
        // The row is indexed by channel number times the element size, so the first value of each
        // element is read.
        const int32_t stride = pairs->format().elementSize > 0 ? pairs->format().elementSize : 1;
        // Pairs as they form: the table holds one entry per pair number.
        CMSPair forming[kMaxPairs];
        int32_t formingCount = 0;
        for (int k = 0; k < count; ++k) {
            const CAudioPortChannel& entry = port->channels[k];
            const int32_t c = entry.channel();
            if (c < 0 || c >= elements) continue;
            const int32_t t = roundedIndex(row[c * stride]);
            // This range also bounds forming: with one entry per number, it can't exceed
            // kMaxPairs.
            if (t < 1 || t > kMaxPairs) continue;
            const CMSPair::Member member{k, &port->channelBlocks[k], c, entry.block.group, kKOLMANoHandle};
            CMSPair* pair = nullptr;
            for (int32_t i = 0; i < formingCount && !pair; ++i)
                if (forming[i].index == t - 1) pair = &forming[i];
            if (!pair) {
                pair = &forming[formingCount++];
                pair->index = t - 1;
                pair->first = member;
                // A negative position in second marks a pair still waiting for its partner.
                pair->second = CMSPair::Member{};
            } else if (pair->second.position < 0) {
                // A third channel with the same number finds the position taken, stays uncoded and
                // passes.
                pair->second = member;
                coded[pair->first.position] = true;
                coded[k] = true;
            }
        }
        // Pairs without a partner are dropped here; their one channel was never marked as coded.
        for (int32_t i = 0; i < formingCount; ++i)
            if (forming[i].second.position >= 0) pairTable[pairCount++] = forming[i];
    }
    for (int k = 0; k < count && k < kMaxChannels; ++k)
        if (!coded[k]) passList[passCount++] = k;
}

void CModMSCoder::emit(const CMSPair::Member& member) {
    appendOutputBlock(member.channel, member.output, blockSamples);
}

int CModMSCoder::passedBlocks(PassedBlock* list, int capacity) const {
    const CAudioProcessPort* port = findPort(0);
    // -1 says that no list can be given: blocks are being coded, the port is absent or the list is
    // too small.
    if (pairCount > 0 || !port || passCount > capacity) return -1;
    for (int32_t i = 0; i < passCount; ++i)
        list[i] = PassedBlock{&port->channelBlocks[passList[i]], port->channels[passList[i]].channel()};
    return passCount;
}

void CModMSCoder::process() {
    if (passInputOn()) return;
    while (beginBlock()) {
        // Without a port buildPairs left both lists empty, so neither loop uses the pointer.
        const CAudioProcessPort* port = findPort(0);
        for (int32_t i = 0; i < passCount; ++i) {
            const CAudioBlock* block = port->channelBlocks[passList[i]];
            // The same slot goes out as an output block, which needs a reference of its own.
            context->retainSlot(block->handle);
            appendOutputBlock(port->channels[passList[i]].channel(), block->handle, blockSamples);
        }
        const int32_t bytes = blockSamples * int32_t(sizeof(double));
        for (int32_t i = 0; i < pairCount; ++i) {
            CMSPair& pair = pairTable[i];
            pair.first.output = context->acquireSlot(bytes);
            pair.second.output = context->acquireSlot(bytes);
            // source points at the port's block entry, not at a block, so it is followed anew for
            // each block.
            emitKernel(context, *kernel, blockSamples, 0.0,
                       {pair.first.output, pair.second.output, (*pair.first.source)->handle,
                        (*pair.second.source)->handle});
            emit(pair.first);
            emit(pair.second);
        }
        time += blockSamples * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
