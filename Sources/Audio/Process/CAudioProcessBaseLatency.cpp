// Latency alignment and time shift of CAudioProcessBase.
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/ProcessKernels.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace {
// 65,535 doubles take 524,280 bytes, just inside the reach of a handle's byte offset; one more
// sample would need 524,288.
constexpr int32_t kMaxLeadIn = 65535;
}

// Delays one input block by the record's delay and leaves the result in the port's current block,
// found through record->cell. A block without a handle is left alone.
void CAudioProcessBase::alignInputLatency(CAudioLatencyAlignment* record) {
    CAudioBlock* block = *record->cell;
    const KOLMAHandle h = block->handle;
    if (h == kKOLMANoHandle) return;
    const int32_t n = blockSamples;
    CModUtilDelay& delay = record->delay;
    // Stores the block's first sample for a fresh delay that fills its history from it. It has to
    // run before delay.process, which in the in-place case overwrites that very sample.
    const auto capture = [&](KOLMAHandle from) {
        if (delay.fresh && delay.fillFromCapture && n > 0)
            emitKernel(context, KOLMA_copy, 1, 0.0, {delay.captureSlot(), from});
    };
    if (context->slot(kolmaSlotOf(h)).link == 1) {
        // Only the queue holds the block: it is delayed in place.
        capture(h);
        delay.process(h, h, n);
        return;
    }
    // Another consumer reads the same samples: the delayed block goes to a slot of its own.
    const int32_t offset = kolmaOffsetOf(h);
    // The new slot mirrors the byte offset of the old handle. At offset 16 with 512 samples it
    // needs 16 + 4096 = 4112 bytes, and the handle starts 16 bytes in.
    const KOLMAHandle own =
        kolmaAdvanceBytes(context->acquireSlot(offset + block->samples * int32_t(sizeof(double))), offset);
    if (n > 0) {
        capture(h);
        delay.process(h, own, n);
    }
    // A block can be longer than this pass. With 512 samples and n = 480, the last 32 are copied
    // undelayed to position 480, so the new slot holds the whole block.
    if (block->samples > n)
        emitKernel(context, KOLMA_copy, block->samples - n, 0.0, {kolmaAdvance(own, n), kolmaAdvance(h, n)});
    // The block gives up its reference to the shared slot and takes over the one acquired for its
    // own; the other consumer's reference is untouched.
    context->releaseSlot(h);
    block->handle = own;
}

// Works as mark and sweep: every record is unmarked, the channels that still need a delay mark
// theirs, and the unmarked ones are deleted. Records that survive keep their delay state unless
// the rate changed.
void CAudioProcessBase::rebuildLatencyAlignment(bool rateChanged) {
    for (CAudioProcessPort* port : inputPorts) {
        for (CAudioStream* stream : port->streams) {
            for (CAudioLatencyAlignment* record : stream->alignments)
                if (record) record->used = false;
            if (stream->channelCount == 0) {
                stream->deleteShiftBlocks();
            } else {
                // Set as soon as one channel's current block still lies in its lead-in slot; the
                // stream's shift entries may only be dropped when no channel does.
                bool inLeadIn = false;
                for (int k = 0; k < stream->channelCount; ++k) {
                    const CAudioBlock* b = stream->currentBlocks[k];
                    if (!b) continue;
                    const int32_t address = b->address;
                    if (stream->shiftBlocks && address >= 0 && address < CAudioStream::kMaxChannels &&
                        stream->shiftBlocks[address] != kKOLMANoHandle) {
                        // The lead-in's slot stays held until the entry is cleared, so no other
                        // block can carry its slot index.
                        if (b->handle != kKOLMANoHandle &&
                            kolmaSlotOf(b->handle) == kolmaSlotOf(stream->shiftBlocks[address])) {
                            inLeadIn = true;
                            // While the lead-in is being consumed, the channel gets no latency
                            // delay.
                            continue;
                        }
                        context->releaseSlot(stream->shiftBlocks[address]);
                        stream->shiftBlocks[address] = kKOLMANoHandle;
                    }
                    // The upper bits of an address name the stream's tag and the low four bits
                    // index its records: address 35 gives tag 2 and record 3.
                    if ((address >> 4) != stream->tag) continue;
                    // A block is held back by what it lacks to the common input latency: 256
                    // against 64 gives a delay of 192 samples. Blocks already at or above it need
                    // no record.
                    const int32_t d = inputLatency - b->latency;
                    if (d <= 0) continue;
                    CAudioLatencyAlignment*& record = stream->alignments[address & 15];
                    if (!record)
                        record = new CAudioLatencyAlignment(context);
                    else if (rateChanged)
                        record->delay.reset();
                    // Points at the array element, not at the block, so alignInputLatency picks up
                    // whichever block is current when it runs.
                    record->cell = &stream->currentBlocks[k];
                    record->delay.setDelay(d, CAudioLatencyAlignment::kTapGain);
                    record->used = true;
                }
                if (!inLeadIn) stream->deleteShiftBlocks();
            }
            for (CAudioLatencyAlignment*& record : stream->alignments)
                if (record && !record->used) {
                    delete record;
                    record = nullptr;
                }
        }
    }
    // The list holds plain pointers, some perhaps to records deleted just above, so it is rebuilt
    // only after the sweep.
    alignmentList.clear();
    for (CAudioProcessPort* port : inputPorts)
        for (CAudioStream* stream : port->streams)
            for (CAudioLatencyAlignment* record : stream->alignments)
                if (record) alignmentList.add(record);
}

// Turns a positive stream offset into a lead-in block at the front of each channel's queue: 0.01 s
// at 48,000 Hz becomes 480 samples.
void CAudioProcessBase::timeShift() {
    for (CAudioProcessPort* port : inputPorts) {
        for (CAudioStream* stream : port->streams) {
            const double exact = std::round(stream->timeOffset * stream->sampleRate);
            // Written as a negation so that NaN is skipped along with zero and negative offsets.
            if (!(exact > 0.0)) continue;
            // A handle reaches 524,287 bytes into its block: a lead-in holds at most 65,535 samples.
            const int32_t shift = exact < double(kMaxLeadIn) ? int32_t(exact) : kMaxLeadIn;
            for (int k = 0; k < stream->channelCount; ++k) {
                const CAudioBlock* b = stream->currentBlocks[k];
                if (!b) continue;
                const int32_t address = b->address;
                CAudioBlockQueue* queue = stream->firstSegment()->queueOf(address);
                if (!queue || address >= CAudioStream::kMaxChannels) continue;
                const KOLMAHandle leadIn = context->acquireSlot(shift * int32_t(sizeof(double)));
                // Longest queue for this address among the port's other streams. The lead-in is
                // silent for that length and takes its remainder from this queue's head: a shift
                // of 480 with 300 covered gives 300 zeros and 180 filled samples.
                int64_t covered = 0;
                for (const CAudioStream* other : port->streams)
                    if (other != stream) covered = std::max(covered, other->queuedSamples(address));
                const int32_t zeros = int32_t(std::min<int64_t>(shift, covered));
                if (zeros > 0) emitKernel(context, KOLMA_fill0, zeros, 0.0, {leadIn});
                if (shift > zeros) {
                    const KOLMAHandle rest = kolmaAdvance(leadIn, zeros);
                    if (!queue->isEmpty())
                        emitKernel(context, KOLMA_filld, shift - zeros, 0.0, {rest, queue->head->handle});
                    else
                        emitKernel(context, KOLMA_fill0, shift - zeros, 0.0, {rest});
                }
                if (!stream->shiftBlocks) {
                    stream->shiftBlocks = static_cast<KOLMAHandle*>(
                        CPoolAllocator::allocate(sizeof(KOLMAHandle) * CAudioStream::kMaxChannels));
                    for (int i = 0; i < CAudioStream::kMaxChannels; ++i)
                        stream->shiftBlocks[i] = kKOLMANoHandle;
                }
                // An earlier shift may have left a lead-in here, whose reference must go before
                // the entry is overwritten.
                context->releaseSlot(stream->shiftBlocks[address]);
                // One reference for the queue, one held by the lead-in entry.
                context->retainSlot(leadIn);
                stream->shiftBlocks[address] = leadIn;
                // Prepending comes after the fill was emitted, because the fill reads the queue's
                // former head.
                if (queue->prepend(leadIn, shift)) counters().countGrownQueue();
            }
            int32_t available = stream->refresh();
            if (available < 0) available = -available;
            if (available > 0) blockSamples = std::min(blockSamples, available);
            // Cleared so that the next call does not insert the same shift again.
            stream->timeOffset = 0.0;
        }
    }
}

} // namespace tml
