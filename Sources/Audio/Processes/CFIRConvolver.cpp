/*
 * Convolves a signal with a long list of taps by splitting them over segments of growing
 * power-of-two sizes. build first has plan search for the cheapest split, then sets up one segment
 * per step of bestPlan, handing the same tap cursor to each in order. run resets the segments
 * where asked and passes them the same input and output. An empty plan leaves no segments, and run
 * then yields silence.
 */
#include "Audio/Processes/CFIRConvolver.h"

#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CFIRCoefficientRun.h"

namespace tml {

CFIRConvolver::~CFIRConvolver() {
    while (!segments.isEmpty()) segments.removeAt(segments.count() - 1);
}

// Counts the bits of blockSize - 1, which gives the smallest power of two that holds a block: 512
// gives 9, 513 gives 10.
int32_t CFIRConvolver::firstOrder(int32_t blockSize) {
    int32_t order = 0;
    for (uint32_t rest = blockSize > 1 ? uint32_t(blockSize - 1) : 0u; rest; rest >>= 1) ++order;
    return order < 1 ? 1 : order;
}

double CFIRConvolver::segmentCost(int32_t order) {
    // The table covers orders 5 to 14; orders outside use the nearest end.
    const int32_t i = order < 5 ? 0 : order > 14 ? 9 : order - 5;
    return kSegmentCosts[i];
}

void CFIRConvolver::complete(double cost) {
    // A plan of equal cost does not replace the one found earlier.
    if (!(cost < bestCost)) return;
    bestCost = cost;
    bestPlan.clear();
    for (const CFIRPlanStep& step : currentPlan) bestPlan.add(step);
}

void CFIRConvolver::search(int32_t order, int64_t remaining, double cost) {
    const int64_t size = int64_t(1) << order;
    const double own = cost + segmentCost(order);
    // No larger size is allowed, so this segment takes all remaining taps: 20000 taps at size 8192
    // make 3 partitions.
    if (order >= maxOrder) {
        const int64_t partitions = (remaining + size - 1) / size;
        currentPlan.add(CFIRPlanStep{order, int32_t(partitions)});
        complete(own + double(partitions) * kPartitionCost);
        currentPlan.setCount(currentPlan.count() - 1);
        return;
    }
    for (int32_t k = 1; k <= maxOrder - order; ++k) {
        // With 2^k - 1 partitions, a segment of size S starts at tap S minus the first size. From
        // size 64, k = 2 covers 192 taps and the next size, 256, starts at 192 = 256 - 64.
        const int64_t partitions = (int64_t(1) << k) - 1;
        if (partitions * size >= remaining) {
            // Every larger k gives the same segment.
            const int64_t needed = (remaining + size - 1) / size;
            currentPlan.add(CFIRPlanStep{order, int32_t(needed)});
            complete(own + double(needed) * kPartitionCost);
            currentPlan.setCount(currentPlan.count() - 1);
            return;
        }
        currentPlan.add(CFIRPlanStep{order, int32_t(partitions)});
        search(order + k, remaining - partitions * size, own + double(partitions) * kPartitionCost);
        // Takes the step back so that the next k starts from the same prefix.
        currentPlan.setCount(currentPlan.count() - 1);
    }
}

void CFIRConvolver::plan(int32_t tapCount, int32_t blockSize) {
    const int32_t first = firstOrder(blockSize);
    m_latency = first < 31 ? int32_t(1) << first : 0;
    maxOrder = blockSize >= 8192 ? 14 : 13;
    bestCost = 1e10;
    bestPlan.clear();
    currentPlan.clear();
    // The plan stays empty without taps or when the block is too large: above 16384 samples the
    // first order is at least 15, beyond the limit of 14.
    if (tapCount <= 0 || first > maxOrder) return;
    search(first, tapCount, 0.0);
}

void CFIRConvolver::build(CKOLMAContext* kernelContext, int32_t blockSize, const CFIRCoefficientRun* runs,
                          int32_t tapCount) {
    context = kernelContext;
    plan(runs ? tapCount : 0, blockSize);
    CFIRTapCursor cursor;
    if (runs) cursor = CFIRTapCursor{runs, runs->first, runs->count};
    for (int i = 0; i < bestPlan.count(); ++i)
        segments.addNew()->setup(context, bestPlan[i].order, bestPlan[i].partitions, i == 0, cursor);
}

void CFIRConvolver::markReset() {
    for (CFIRSegment* segment : segments) segment->resetPending = true;
}

void CFIRConvolver::run(KOLMAHandle in, KOLMAHandle out, int32_t count) {
    if (segments.isEmpty()) {
        emitKernel(context, KOLMA_fill0, count, 0.0, {out});
        return;
    }
    // markReset flags the segments together, so the first one answers for all.
    if (primeFromSilence && segments[0]->resetPending) {
        const KOLMAHandle silence = context->acquireSlot(int32_t(sizeof(double)));
        emitKernel(context, KOLMA_fill0, 1, 0.0, {silence});
        for (CFIRSegment* segment : segments) segment->reset(silence);
        context->releaseSlot(silence);
    } else {
        for (CFIRSegment* segment : segments) segment->reset(in);
    }
    for (CFIRSegment* segment : segments) segment->process(in, out, count);
}

} // namespace tml
