/*
 * Delays a signal by writing it into a ring of blocks and reading it back at a tap's distance
 * behind the write position. Each pass of process locates the read positions, picks a chunk that
 * stays inside the blocks involved, writes the input (plus feedback) to the ring, then emits the
 * output and moves on. Delay changes pass through setTapDelay, which switches at once or starts a
 * fade that process counts down through advanceFade. Both taps share the ring, so applyRingSize
 * must follow every change of a delay or fading flag.
 */
#include "Audio/Process/CModUtilDelay.h"

#include "Audio/Process/ProcessKernels.h"

#include <algorithm>

namespace tml {

CModUtilDelay::CModUtilDelay(CKOLMAContext* context, int32_t blockSize, int32_t fadeLength, double fillValue,
                             bool fillFromCapture, bool feedbackEnabled)
    : context(context), blockSize(blockSize > 0 ? blockSize : 1), fadeLength(fadeLength),
      fillValue(fillValue), fillFromCapture(fillFromCapture), feedbackEnabled(feedbackEnabled) {
    outputTap.owner = this;
    feedbackTap.owner = this;
    outputTap.fadeContext = context;
    feedbackTap.fadeContext = context;
    if (fillFromCapture) {
        captureContext = context;
        captureHandle = context->acquireSlot(int32_t(sizeof(double)));
    }
    // ringCount is still 0 here, so this creates the ring's handle entries: a blockSize of 64
    // gives (256 + 63) / 64 = 4 of them, without slots yet.
    applyRingSize();
}

CModUtilDelay::~CModUtilDelay() {
    for (KOLMAHandle& block : ring) {
        context->releaseSlot(block);
        block = kKOLMANoHandle;
    }
    context->releaseSlot(outputTap.fadeState);
    context->releaseSlot(feedbackTap.fadeState);
    if (captureContext) captureContext->releaseSlot(captureHandle);
}

void CModUtilDelay::emitAdd2Mul1c(double g, KOLMAHandle out, KOLMAHandle a, KOLMAHandle b, int32_t samples) {
    emitKernel(context, KOLMA_add2mul1c, samples, g, {out, a, b});
}

void CModUtilDelay::emitAdd2i(KOLMAHandle out, KOLMAHandle src, int32_t samples) {
    emitKernel(context, KOLMA_add2i, samples, 0.0, {out, src});
}

KOLMAHandle CModUtilDelay::newRingBlock() {
    const KOLMAHandle block = context->acquireSlot(blockSize * int32_t(sizeof(double)));
    // The whole block is filled up front because a tap may read positions that no input has
    // reached yet.
    if (fillFromCapture && captureHandle != kKOLMANoHandle)
        emitKernel(context, KOLMA_filld, blockSize, 0.0, {block, captureHandle});
    else
        emitKernel(context, KOLMA_fillc, blockSize, fillValue, {block});
    return block;
}

KOLMAHandle CModUtilDelay::locate(CModUtilDelay* owner, int32_t delay, int32_t& room) {
    const int64_t size = owner->base;
    // With two blocks of 256, write position 10 and delay 100, pos is -90; C++ keeps the sign in
    // the remainder, so 512 is added. The result 422 is block 1, offset 166, with room for 90
    // samples.
    int64_t pos = (int64_t(owner->writeBlock) * owner->blockSize + owner->writeOffset - delay) % size;
    if (pos < 0) pos += size;
    const int32_t index = int32_t(pos / owner->blockSize);
    const int32_t offset = int32_t(pos % owner->blockSize);
    if (owner->ring[index] == kKOLMANoHandle) owner->ring[index] = owner->newRingBlock();
    room = owner->blockSize - offset;
    return kolmaAdvance(owner->ring[index], offset);
}

void CModUtilDelay::process(KOLMAHandle in, KOLMAHandle out, int32_t n) {
    int32_t done = 0;
    while (done < n) {
        fresh = false;
        int32_t room = 0;
        CModUtilDelayTap& o = outputTap;
        o.readHandle = locate(o.owner, o.delay, room);
        // One kernel call needs contiguous samples, so the chunk ends at the nearest border of the
        // write block or the block read. Each later locate overwrites room and narrows the chunk
        // again.
        int32_t chunk = std::min({n - done, kChunkSamples, blockSize - writeOffset, room});
        if (o.fading) {
            o.prevReadHandle = locate(o.owner, o.prevDelay, room);
            // Capping at fadeRemaining makes a fade end exactly on a chunk border, which
            // advanceFade relies on.
            chunk = std::min({chunk, room, o.fadeRemaining});
        }
        CModUtilDelayTap& f = feedbackTap;
        if (feedbackEnabled) {
            // A feedback read never reaches the samples this chunk writes.
            f.readHandle = locate(f.owner, f.delay, room);
            // A feedback delay of 3 gives chunks of at most 3 samples. The floor of 1 keeps the
            // loop advancing while the tap still has its initial delay of 0.
            chunk = std::min({chunk, room, std::max(f.delay, 1)});
            if (f.fading) {
                f.prevReadHandle = locate(f.owner, f.prevDelay, room);
                chunk = std::min({chunk, room, f.fadeRemaining, std::max(f.prevDelay, 1)});
            }
        }

        if (ring[writeBlock] == kKOLMANoHandle) ring[writeBlock] = newRingBlock();
        const KOLMAHandle write = kolmaAdvance(ring[writeBlock], writeOffset);
        const KOLMAHandle source = kolmaAdvance(in, done);
        bool feedbackFaded = false;
        if (!feedbackEnabled) {
            emitKernel(context, KOLMA_copy, chunk, 0.0, {write, source});
        } else if (!f.fading) {
            emitAdd2Mul1c(f.gain, write, f.readHandle, source, chunk);
        } else {
            // Old and new feedback are scaled separately because the gain may change together with
            // the delay. The input is added after the cross-fade, so it enters the ring at full
            // level.
            const KOLMAHandle faded = context->acquireSlot(chunk * int32_t(sizeof(double)));
            const KOLMAHandle previous = context->acquireSlot(chunk * int32_t(sizeof(double)));
            emitKernel(context, KOLMA_mulc, chunk, f.gain, {faded, f.readHandle});
            emitKernel(context, KOLMA_mulc, chunk, f.prevGain, {previous, f.prevReadHandle});
            emitKernel(context, KOLMA_xfade, chunk, 0.0, {write, f.fadeState, faded, previous});
            context->releaseSlot(faded);
            context->releaseSlot(previous);
            emitAdd2i(write, source, chunk);
            feedbackFaded = true;
        }

        const KOLMAHandle target = kolmaAdvance(out, done);
        const bool outputFaded = o.fading;
        // The output is read after the ring write, so delay 0 returns the current input. That
        // order also lets out be the same buffer as in: the source has been consumed before it is
        // overwritten.
        if (!o.fading) {
            emitKernel(context, KOLMA_copy, chunk, 0.0, {target, o.readHandle});
        } else {
            emitKernel(context, KOLMA_xfade, chunk, 0.0,
                       {target, o.fadeState, o.readHandle, o.prevReadHandle});
        }

        writeOffset += chunk;
        // The chunk was capped at the rest of the write block, so the offset can reach blockSize
        // but not pass it.
        if (writeOffset == blockSize) {
            writeOffset = 0;
            writeBlock = writeBlock + 1 < ringCount ? writeBlock + 1 : 0;
        }
        done += chunk;
        // Only once the chunk is written and the write position has moved on: ending a fade may
        // resize the ring, which keeps every sample at its distance from the write position.
        if (outputFaded) advanceFade(o, chunk);
        if (feedbackFaded) advanceFade(f, chunk);
    }
}

void CModUtilDelay::setDelay(int32_t delay, double gain) {
    setTapDelay(outputTap, delay < 0 ? 0 : delay, gain);
}

void CModUtilDelay::setFeedbackDelay(int32_t delay, double gain) {
    if (feedbackEnabled) setTapDelay(feedbackTap, delay < 1 ? 1 : delay, gain);
}

void CModUtilDelay::setTapDelay(CModUtilDelayTap& tap, int32_t delay, double gain) {
    // The running fade is left alone and only the latest request waits. Asking for the value
    // already being faded to clears the waiting one: during a fade from 100 to 200, requests for
    // 300 and then 200 leave nothing pending.
    if (tap.fading) {
        tap.pendingDelay = delay == tap.delay ? -1 : delay;
        tap.pendingGain = gain == tap.gain ? -1.0 : gain;
        return;
    }
    if (delay == tap.delay && gain == tap.gain) return;
    // Before the first chunk after construction or reset there is no signal to fade from, so the
    // new values apply directly.
    if (fresh || fadeLength <= 0) {
        tap.delay = delay;
        tap.gain = gain;
        applyRingSize();
        return;
    }
    // A change of gain alone also comes here and fades between two reads at the same delay.
    tap.prevDelay = tap.delay;
    tap.delay = delay;
    tap.pendingDelay = -1;
    tap.prevGain = tap.gain;
    tap.gain = gain;
    tap.pendingGain = -1.0;
    startFade(tap);
}

void CModUtilDelay::startFade(CModUtilDelayTap& tap) {
    // Set before the resize, because the size rule counts prevDelay only while the tap is fading.
    tap.fading = true;
    applyRingSize();
    tap.fadeRemaining = fadeLength;
    context->releaseSlot(tap.fadeState);
    tap.fadeState = context->acquireSlot(3 * int32_t(sizeof(double)));
    emitKernel(context, KOLMA_xfadei, fadeLength, 0.0, {tap.fadeState});
}

void CModUtilDelay::advanceFade(CModUtilDelayTap& tap, int32_t chunk) {
    // With a fadeLength of 600, chunks of 256, 256 and 88 leave 344, then 88, and the last one
    // matches and ends the fade.
    if (tap.fadeRemaining != chunk) {
        tap.fadeRemaining -= chunk;
        return;
    }
    if (tap.pendingDelay == -1 && tap.pendingGain < 0.0) {
        tap.fading = false;
        // The old delay no longer counts, so the ring may shrink here.
        applyRingSize();
        return;
    }
    // The target just reached becomes the old side of the next fade, and a value that was not
    // pending stays as it is.
    tap.prevDelay = tap.delay;
    if (tap.pendingDelay != -1) tap.delay = tap.pendingDelay;
    tap.pendingDelay = -1;
    tap.prevGain = tap.gain;
    if (tap.pendingGain >= 0.0) tap.gain = tap.pendingGain;
    tap.pendingGain = -1.0;
    startFade(tap);
}

void CModUtilDelay::applyRingSize() {
    const auto need = [](const CModUtilDelayTap& tap) {
        int64_t d = int64_t(tap.delay) + kChunkSamples;
        if (tap.fading) d = std::max(d, int64_t(tap.prevDelay) + kChunkSamples);
        return d;
    };
    int64_t needed = need(outputTap);
    if (feedbackEnabled) needed = std::max(needed, need(feedbackTap));
    // Rounds up to whole blocks: with blocks of 512, delay 1000 needs 1256 samples, hence 3
    // blocks. While fading from delay 2000 the need is 2256, hence 5.
    const int32_t count = int32_t((needed + blockSize - 1) / blockSize);
    if (count != ringCount) resize(count);
}

void CModUtilDelay::resize(int32_t n) {
    if (n < 1) n = 1;
    const int32_t oldCount = ringCount;
    if (n == oldCount) return;
    // The handles are reordered below, so they are read from a copy.
    const CArray<KOLMAHandle, 8> old = ring;
    ring.setCount(n);
    const int32_t tail = blockSize - writeOffset;
    if (oldCount == 0) {
        for (KOLMAHandle& block : ring) block = kKOLMANoHandle;
    } else if (n > oldCount) {
        // The write block stays first; the new blocks follow it, before the older blocks, so every
        // sample keeps its distance from the write position. The write block's part after the write
        // offset holds the oldest samples: the last new block takes them at the same offsets.
        const int32_t added = n - oldCount;
        // Growing from 3 to 5 blocks with writeBlock 1 gives the order old 1, empty, new copy, old
        // 2, old 0.
        const KOLMAHandle writing = old[writeBlock];
        ring[0] = writing;
        for (int32_t i = 1; i <= added; ++i) ring[i] = kKOLMANoHandle;
        for (int32_t j = 1; j < oldCount; ++j) ring[added + j] = old[(writeBlock + j) % oldCount];
        if (writing != kKOLMANoHandle) {
            // Only the part from the write offset on receives old samples; the part before it lies
            // further back than the old ring reached and keeps the fill.
            const KOLMAHandle moved = newRingBlock();
            emitKernel(context, KOLMA_copy, tail, 0.0,
                       {kolmaAdvance(moved, writeOffset), kolmaAdvance(writing, writeOffset)});
            ring[added] = moved;
        }
    } else {
        // The write block and the n - 1 blocks before it stay; the write block's part after the
        // write offset takes the samples of the block n blocks back, which the smaller ring reads
        // there.
        const KOLMAHandle writing = old[writeBlock];
        ring[0] = writing;
        // Shrinking from 5 to 3 blocks with writeBlock 1 keeps old 1, old 4 and old 0 in that
        // order, and old 3 is the source for the write block's tail.
        for (int32_t i = 1; i < n; ++i) ring[i] = old[(writeBlock - n + i + oldCount) % oldCount];
        const KOLMAHandle source = old[(writeBlock - n + oldCount) % oldCount];
        if (writing != kKOLMANoHandle) {
            const KOLMAHandle to = kolmaAdvance(writing, writeOffset);
            if (source != kKOLMANoHandle)
                emitKernel(context, KOLMA_copy, tail, 0.0, {to, kolmaAdvance(source, writeOffset)});
            else if (fillFromCapture && captureHandle != kKOLMANoHandle)
                emitKernel(context, KOLMA_filld, tail, 0.0, {to, captureHandle});
            else
                emitKernel(context, KOLMA_fillc, tail, fillValue, {to});
        }
        // The source block is among those released, so its samples must be copied first. In the
        // example above old 2 and old 3 go.
        for (int32_t j = 1; j <= oldCount - n; ++j) context->releaseSlot(old[(writeBlock + j) % oldCount]);
    }
    // The branches that reorder blocks put the write block at index 0, so writeBlock restarts
    // there while writeOffset stays unchanged.
    ringCount = n;
    base = n * blockSize;
    writeBlock = 0;
}

void CModUtilDelay::reset() {
    for (KOLMAHandle& block : ring) {
        context->releaseSlot(block);
        block = kKOLMANoHandle;
    }
    writeBlock = 0;
    writeOffset = 0;
    // Lets the next setDelay or setFeedbackDelay switch without a fade.
    fresh = true;
    // prevDelay can keep its old value, since it is ignored once fading is false.
    const auto finish = [](CModUtilDelayTap& tap) {
        if (!tap.fading) return;
        tap.fading = false;
        if (tap.pendingDelay != -1) tap.delay = tap.pendingDelay;
        if (tap.pendingGain >= 0.0) tap.gain = tap.pendingGain;
        tap.pendingDelay = -1;
        tap.pendingGain = -1.0;
    };
    finish(outputTap);
    if (feedbackEnabled) finish(feedbackTap);
    // Ended fades and adopted pending delays can change the block count.
    applyRingSize();
}

} // namespace tml
