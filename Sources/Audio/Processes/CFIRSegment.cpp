/*
 * Convolves a stream with one stretch of an impulse response in the frequency domain. setup turns
 * the taps into spectra, reset fills the state as if a constant input had gone before, and process
 * gathers input while it hands out the block finished earlier. They run in that order, as reset
 * starts the two countdowns that process works by. At each full block the input spectrum is
 * multiplied into the accumulators, and the oldest of them becomes the next output. Between calls
 * a node sits in one place only: a chain, the spectra or a single pointer.
 */
#include "Audio/Processes/CFIRSegment.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMARealDFT.h"
#include "Audio/KOLMA/CKOLMARealDFTWorkspace.h"
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/KOLMA/KOLMATransformKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CFIRCoefficientRun.h"

#include <algorithm>

namespace tml {

namespace {

void deleteChain(CFIRSpectrumNode* node) {
    while (node) {
        // The link lives inside the node, so it is read before the node goes.
        CFIRSpectrumNode* following = node->next;
        delete node;
        node = following;
    }
}

} // namespace

CFIRSegment::~CFIRSegment() {
    // The context and the workspace must outlive the segment: nodes, slots and the transform
    // set-up all go back through them.
    deleteChain(accumulators);
    deleteChain(freeNodes);
    for (CFIRSpectrumNode* node : spectra) delete node;
    delete inputNode;
    delete inputSpectrum;
    delete outputNode;
    for (KOLMAHandle slot : {primedInput, steadyOutput, dcSum, history})
        if (context) context->releaseSlot(slot);
    if (dft) workspace->giveBack(dft);
}

// Pops the node returned last or makes one of 2N doubles, so size must be set before the first
// call. A reused node keeps its old contents; mark 0 has the first product overwrite them, which
// saves clearing the node.
CFIRSpectrumNode* CFIRSegment::takeNode() {
    CFIRSpectrumNode* node = freeNodes;
    if (node)
        freeNodes = node->next;
    else
        node = new CFIRSpectrumNode(context, 2 * size);
    node->next = nullptr;
    node->mark = 0;
    return node;
}

void CFIRSegment::giveNode(CFIRSpectrumNode* node) {
    node->next = freeNodes;
    freeNodes = node;
}

void CFIRSegment::appendAccumulator(CFIRSpectrumNode* node) {
    node->next = nullptr;
    if (lastAccumulator)
        lastAccumulator->next = node;
    else
        accumulators = node;
    lastAccumulator = node;
}

// The cursor moves on across calls, so partitions and segments read on where the last one stopped.
// With count 32, 20 taps left in the run and 100 in the next, it copies 20, then 12, and leaves
// 88. Empty runs are stepped over.
void CFIRSegment::readTaps(KOLMAHandle destination, int32_t count, double scale, CFIRTapCursor& cursor) {
    int32_t filled = 0;
    while (filled < count) {
        if (cursor.remaining == 0) {
            if (!cursor.run || !cursor.run->next) break;
            cursor.run = cursor.run->next;
            cursor.handle = cursor.run->first;
            cursor.remaining = cursor.run->count;
            continue;
        }
        const int32_t piece = std::min(cursor.remaining, count - filled);
        emitKernel(context, KOLMA_mulc, piece, scale, {kolmaAdvance(destination, filled), cursor.handle});
        cursor.handle = kolmaAdvance(cursor.handle, piece);
        cursor.remaining -= piece;
        filled += piece;
    }
    if (filled < count)
        emitKernel(context, KOLMA_fill0, count - filled, 0.0, {kolmaAdvance(destination, filled)});
}

void CFIRSegment::setup(CKOLMAContext* kernelContext, int32_t segmentOrder, int32_t partitionCount,
                        bool isFirst, CFIRTapCursor& cursor) {
    context = kernelContext;
    order = segmentOrder;
    size = int32_t(1) << order;
    partitions = partitionCount;
    first = isFirst;
    // A real transform of 2N samples has N + 1 distinct bins, from DC to half the sample rate:
    // order 5 gives 32 taps, 64 samples and 33 bins.
    bins = size + 1;
    // Since the first segment overwrites the output, it has to process a block before the segments
    // that add to it.
    outputKernel = first ? &KOLMA_copy : &KOLMA_add2i;
    workspace = context->getRealDFTWorkspace();
    dft = workspace->take(order + 1);
    history = context->acquireSlot(size * int32_t(sizeof(double)));
    inputNode = takeNode();
    outputNode = takeNode();
    dcSum = context->acquireSlot(int32_t(sizeof(double)));
    emitKernel(context, KOLMA_fill0, 1, 0.0, {dcSum});
    // A forward and an inverse transform together multiply by 2N; scaling the taps once here saves
    // scaling each output block.
    const double scale = 1.0 / (2.0 * size);
    for (int32_t k = 0; k < partitions; ++k) {
        CFIRSpectrumNode* node = takeNode();
        readTaps(node->handle, size, scale, cursor);
        // The zero half keeps the circular convolution of 2N samples from wrapping into the N
        // samples that are kept.
        emitKernel(context, KOLMA_fill0, size, 0.0, {kolmaAdvance(node->handle, size)});
        emitKernel(context, KOLMA_rdftf, 2 * size, 0.0, {node->handle, dft->descriptor, dft->workSlot});
        emitKernel(context, KOLMA_add2i, 1, 0.0, {dcSum, node->handle});
        spectra.add(node);
        appendAccumulator(takeNode());
    }
    resetPending = true;
}

void CFIRSegment::reset(KOLMAHandle x) {
    if (!resetPending) return;
    context->releaseSlot(primedInput);
    primedInput = context->acquireSlot(int32_t(sizeof(double)));
    // The factor 2N cancels the scale of the taps. With N = 32 and taps summing to S, this holds
    // 64x and dcSum holds S / 64, so their product below is x times S.
    emitKernel(context, KOLMA_mulc, 1, 2.0 * size, {primedInput, x});
    context->releaseSlot(steadyOutput);
    steadyOutput = context->acquireSlot(int32_t(sizeof(double)));
    emitKernel(context, KOLMA_mul2, 1, 0.0, {steadyOutput, primedInput, dcSum});
    primePending = true;
    inputLeft = size;
    outputLeft = size;
    emitKernel(context, KOLMA_filld, size, 0.0, {history, x});
    // Output is read only from the front N doubles of the node, so the rest needs no filling.
    emitKernel(context, KOLMA_filld, size, 0.0, {outputNode->handle, steadyOutput});
    for (CFIRSpectrumNode* node = accumulators; node; node = node->next) node->mark = 0;
    resetPending = false;
}

void CFIRSegment::process(KOLMAHandle in, KOLMAHandle out, int32_t count) {
    while (count > 0) {
        // Each piece ends at a block boundary at the latest: with N = 32, a fresh count of 100
        // runs as 32, 32, 32 and 4, and the next call starts with 28 left.
        const int32_t n = std::min({count, inputLeft, outputLeft});
        emitKernel(
            context, KOLMA_convacquire, kolmaConvSamples(n, order), 1.0,
            {kolmaAdvance(inputNode->handle, size - inputLeft), kolmaAdvance(history, size - inputLeft), in});
        emitKernel(context, *outputKernel, n, 0.0,
                   {out, kolmaAdvance(outputNode->handle, size - outputLeft)});
        // The input step must come before the output step: the oldest accumulator lacks its
        // product with the first partition until this block's spectrum is in.
        if (n == inputLeft) {
            inputSpectrum = inputNode;
            inputNode = takeNode();
            emitKernel(context, KOLMA_rdftf, 2 * size, 0.0,
                       {inputSpectrum->handle, dft->descriptor, dft->workSlot});
            CFIRSpectrumNode* accumulator = accumulators;
            for (int32_t k = 0; k < partitions && accumulator; ++k, accumulator = accumulator->next) {
                // The newest accumulator is overwritten and the older ones are added to. With
                // three partitions, an accumulator collects the products with partitions 2, 1 and
                // 0 over three blocks and is then due.
                const bool fresh = bins > accumulator->mark;
                if (fresh) accumulator->mark = bins;
                emitKernel(context, fresh ? KOLMA_convmult : KOLMA_convmultadd, kolmaConvSamples(bins, order),
                           0.0, {accumulator->handle, inputSpectrum->handle, spectra[k]->handle});
            }
            if (primePending) {
                primePending = false;
                // The constant past input's share of the later partitions reaches each accumulator's
                // DC element.
                CFIRSpectrumNode* target = accumulators;
                // A constant frame has only a DC bin, so one element per product is enough. With
                // three partitions, accumulator 0 gets partitions 1 and 2, accumulator 1 gets
                // partition 2, and the last gets none. This follows the products above, which
                // would overwrite it.
                for (int32_t j = 0; j + 1 < partitions && target; ++j, target = target->next)
                    for (int32_t k = j + 1; k < partitions; ++k)
                        emitKernel(context, KOLMA_mul2addi, 1, 0.0,
                                   {target->handle, primedInput, spectra[k]->handle});
            }
            giveNode(inputSpectrum);
            inputSpectrum = nullptr;
            inputLeft = size;
        } else {
            inputLeft -= n;
        }
        if (n == outputLeft) {
            giveNode(outputNode);
            outputNode = accumulators;
            accumulators = accumulators->next;
            // With a single partition the list is empty here; a stale tail would link the new node
            // behind the output node.
            if (!accumulators) lastAccumulator = nullptr;
            outputNode->next = nullptr;
            appendAccumulator(takeNode());
            emitKernel(context, KOLMA_rdfti, 2 * size, 0.0,
                       {outputNode->handle, dft->descriptor, dft->workSlot});
            outputLeft = size;
        } else {
            outputLeft -= n;
        }
        count -= n;
        in = kolmaAdvance(in, n);
        out = kolmaAdvance(out, n);
    }
}

} // namespace tml
