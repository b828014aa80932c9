#pragma once
// One uniformly partitioned overlap-save convolver of the FIR block-convolution engine: P
// partitions of N = 2^order taps each, transformed with a real transform of 2N samples. Every
// input block of N samples is transformed once and multiplied into P accumulators; the oldest
// accumulator, transformed back, is the next output block, so the segment delays its taps by N
// samples. The first segment of a convolver writes the output block, the others add to it.
//
// A segment is primed (reset) from a sample x as though its input had been x at all earlier times:
// its output starts at x times the sum of its taps, without a start-up transient. Nothing is
// allocated once the first block has passed: the nodes circulate between the lists and the free
// stack.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Processes/CFIRSpectrumNode.h"
#include "Core/CArray.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

class CKOLMARealDFTWorkspace;

namespace tml {

class CKOLMAContext;
class CKOLMARealDFT;
struct CFIRCoefficientRun;

// Where the next tap of a build is read: the run, the handle of the tap and what is left of the run.
struct CFIRTapCursor {
    const CFIRCoefficientRun* run = nullptr;
    KOLMAHandle handle = kKOLMANoHandle;
    int32_t remaining = 0;
};

class CFIRSegment {
public:
    TML_POOL_OBJECT

    CFIRSegment() = default;
    // Deletes the nodes, releases the slots and gives the transform set-up back to the pool.
    ~CFIRSegment();
    CFIRSegment(const CFIRSegment&) = delete;
    CFIRSegment& operator=(const CFIRSegment&) = delete;

    // Builds the segment's P filter spectra from the next P·N taps at the cursor (zeros once the
    // taps run out) and marks it for priming.
    void setup(CKOLMAContext* kernelContext, int32_t order, int32_t partitions, bool isFirst,
               CFIRTapCursor& cursor);
    // Primes the segment from the first sample of the block x when it is marked for priming.
    void reset(KOLMAHandle x);
    // Convolves count samples (any count from 1) of in into out.
    void process(KOLMAHandle in, KOLMAHandle out, int32_t count);

    bool resetPending = false;
    CKOLMAContext* context = nullptr;
    const CKOLMAKernelDesc* outputKernel = nullptr;
    int32_t order = 0;
    // N.
    int32_t size = 0;
    int32_t partitions = 0;
    bool first = false;
    int32_t bins = 0;
    CKOLMARealDFT* dft = nullptr;
    CKOLMARealDFTWorkspace* workspace = nullptr;
    // 2N times the sample of the last priming.
    KOLMAHandle primedInput = kKOLMANoHandle;
    // The sample of the last priming times the sum of the segment's taps.
    KOLMAHandle steadyOutput = kKOLMANoHandle;
    // The sum of the filter spectra's DC elements.
    KOLMAHandle dcSum = kKOLMANoHandle;
    // The last complete input block.
    KOLMAHandle history = kKOLMANoHandle;
    CFIRSpectrumNode* inputNode = nullptr;
    CFIRSpectrumNode* inputSpectrum = nullptr;
    CFIRSpectrumNode* outputNode = nullptr;
    int32_t inputLeft = 0;
    int32_t outputLeft = 0;
    bool primePending = false;
    // A_0 (due next) to A_{P-1}, linked through next.
    CFIRSpectrumNode* accumulators = nullptr;
    CFIRSpectrumNode* lastAccumulator = nullptr;
    // H_0 to H_{P-1}.
    CArray<CFIRSpectrumNode*, 4> spectra;
    CFIRSpectrumNode* freeNodes = nullptr;

private:
    // An idle node with mark 0: from the free stack, else a new one.
    CFIRSpectrumNode* takeNode();
    void giveNode(CFIRSpectrumNode* node);
    void appendAccumulator(CFIRSpectrumNode* node);
    // Fills count doubles at the handle from the cursor, scaled; zeros once the taps run out.
    void readTaps(KOLMAHandle destination, int32_t count, double scale, CFIRTapCursor& cursor);
};

} // namespace tml
