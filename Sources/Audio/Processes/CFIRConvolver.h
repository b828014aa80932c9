#pragma once
// The FIR block-convolution engine: a non-uniformly partitioned FFT convolution of one stream with
// a long impulse response at a fixed latency N_0 that does not depend on the response's length.
// The response is cut into consecutive segments (CFIRSegment), each a uniformly partitioned
// convolver, with larger partitions further along the response; the planner picks the cut that
// costs least per output sample. All arithmetic runs as kernel calls of the kernel context.
//
// The first partition size N_0 is the engine block size B rounded up to a power of two, at least 2
// (B = 1 gives N_0 = 2); every tap comes out N_0 samples late. A response without taps, or a block
// size above 16384, gives a convolver without segments, which writes silence.
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Processes/CFIRSegment.h"
#include "Core/CArray.h"
#include "Core/COwnedArray.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;
struct CFIRCoefficientRun;

// One segment of a plan: its order (partition size 2^order) and partition count.
struct CFIRPlanStep {
    int32_t order = 0;
    int32_t partitions = 0;
};

class CFIRConvolver {
public:
    TML_POOL_OBJECT

    // The per-sample cost of a partition's product, and of a segment of order 5 to 14 (the
    // segments of lower orders cost what order 5 costs).
    static constexpr double kPartitionCost = 0.000994214904606;
    static constexpr double kSegmentCosts[10] = {
        0.002119005,    0.00217909125,    0.00232524140625,  0.00255607734375,   0.00267597421875,
        0.002956078125, 0.00316796484375, 0.004176580078125, 0.0059840771484375, 0.00685213439941406};
    // The largest engine block size planned.
    static constexpr int32_t kMaxBlockSize = 16384;

    CFIRConvolver() = default;
    // Destroys the segments, last first.
    ~CFIRConvolver();
    CFIRConvolver(const CFIRConvolver&) = delete;
    CFIRConvolver& operator=(const CFIRConvolver&) = delete;

    // The first order for an engine block size: the bit length of B - 1, at least 1.
    static int32_t firstOrder(int32_t blockSize);
    // The cost of a segment of an order.
    static double segmentCost(int32_t order);

    // Plans the segmentation of tapCount taps for the block size into bestPlan (empty when no
    // plan exists) and sets the latency.
    void plan(int32_t tapCount, int32_t blockSize);
    // Plans and creates the segments for the taps of the runs (tapCount in all).
    void build(CKOLMAContext* kernelContext, int32_t blockSize, const CFIRCoefficientRun* runs,
               int32_t tapCount);
    // Marks every segment for priming at the next block.
    void markReset();
    // One block: primes the segments that are marked from the block's first sample (from silence
    // while primeFromSilence is set), then convolves count samples of in into out; without
    // segments, out is cleared.
    void run(KOLMAHandle in, KOLMAHandle out, int32_t count);

    // Segments are primed as though the input had been silent before: for an engine made while the
    // stream runs (another filter chosen mid-stream), whose first output samples would otherwise
    // hold its first input sample, scaled by the taps' sum, for its whole latency.
    bool primeFromSilence = false;
    // N_0, the delay of every tap in samples.
    int32_t latency() const { return m_latency; }

    CKOLMAContext* context = nullptr;
    COwnedArray<CFIRSegment> segments;
    int32_t maxOrder = 13;
    double bestCost = 1e10;
    CArray<CFIRPlanStep, 8> bestPlan;
    CArray<CFIRPlanStep, 8> currentPlan;

private:
    void search(int32_t order, int64_t remaining, double cost);
    void complete(double cost);

    int32_t m_latency = 2;
};

} // namespace tml
