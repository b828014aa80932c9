#pragma once
// A delay line over a ring of fixed-size blocks of kernel buffer slots, with an output tap and an
// optional feedback tap. A change of a tap's delay is cross-faded over fadeLength samples; a change
// asked for during a cross-fade waits and follows when it ends.
//
// The ring keeps 256 samples more than the longest delay in use (the old delay too while fading):
// processing runs in chunks of at most 256 samples that never cross a ring block. A ring block gets
// its slot when first read or written and is then filled with fillValue, or with the first input
// sample since the reset when fillFromCapture is set (the caller copies that sample into the
// capture slot before the first process call).
//
// Resizing keeps every sample the ring holds at the distance from the write position it had, so a
// tap reads x[t - d] across a change of ring size in both directions.
#include "Audio/Process/CModUtilDelayTap.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CModUtilDelay : public CCheckedObject {
public:
    static constexpr int32_t kChunkSamples = 256;

    // A fresh line of one ring block's worth of room (ring blocks not taken yet), both taps at
    // delay 0 reading its own ring; with captureFromFirst, an 8-byte capture slot is taken.
    CModUtilDelay(CKOLMAContext* context, int32_t blockSize, int32_t fadeLength, double fillValue,
                  bool fillFromCapture, bool feedbackEnabled);
    // Releases every ring block, both fade states and the capture slot.
    ~CModUtilDelay() override;
    CModUtilDelay(const CModUtilDelay&) = delete;
    CModUtilDelay& operator=(const CModUtilDelay&) = delete;

    // out = a * g + b ("KOLMA_add2mul1c").
    virtual void emitAdd2Mul1c(double g, KOLMAHandle out, KOLMAHandle a, KOLMAHandle b, int32_t samples);
    // out += src ("KOLMA_add2i").
    virtual void emitAdd2i(KOLMAHandle out, KOLMAHandle src, int32_t samples);

    // Writes n input samples into the ring and the signal delayed by the output tap to out (which
    // may be in).
    void process(KOLMAHandle in, KOLMAHandle out, int32_t n);
    // Sets the output tap's delay (samples) and gain.
    void setDelay(int32_t delay, double gain);
    // Sets the feedback tap's delay (at least 1 sample) and gain; only with feedbackEnabled.
    void setFeedbackDelay(int32_t delay, double gain);
    // Makes the ring n blocks long.
    void resize(int32_t n);
    // Forgets the delayed signal: releases the ring blocks, rewinds, becomes fresh, and ends any
    // cross-fade at its target (the pending values taken).
    void reset();
    // Counts a tap's cross-fade down by chunk samples and ends it (or starts the pending one).
    void advanceFade(CModUtilDelayTap& tap, int32_t chunk);

    // The slot the first input sample goes to before the first process call; -1 without capture.
    KOLMAHandle captureSlot() const { return captureHandle; }
    int32_t ringBlocks() const { return ringCount; }

    CKOLMAContext* context;
    int32_t blockSize;
    int32_t fadeLength;
    double fillValue;
    CKOLMAContext* captureContext = nullptr;
    KOLMAHandle captureHandle = kKOLMANoHandle;
    bool fillFromCapture;
    bool feedbackEnabled;
    int32_t base = 0;
    bool fresh = true;
    int32_t ringCount = 0;
    CArray<KOLMAHandle, 8> ring;
    int32_t writeBlock = 0;
    int32_t writeOffset = 0;
    CModUtilDelayTap outputTap;
    CModUtilDelayTap feedbackTap;

private:
    void setTapDelay(CModUtilDelayTap& tap, int32_t delay, double gain);
    void startFade(CModUtilDelayTap& tap);
    // Resizes the ring when the ring size rule asks for another block count.
    void applyRingSize();
    // The handle of the ring position delay samples behind owner's write position (its block taken
    // and filled when missing) and the samples from there to the end of its block.
    KOLMAHandle locate(CModUtilDelay* owner, int32_t delay, int32_t& room);
    // A new ring block filled as never-written samples read.
    KOLMAHandle newRingBlock();
};

} // namespace tml
