/*
 * Exercises the real DFT, the convolution kernels and the set-up objects that supply their slots.
 * A set-up holds a descriptor and a work slot in a context; transform calls take both as operands,
 * and a workspace kept by the context lends set-ups out and takes them back. The convolution
 * kernels join in a chain: acquisition builds a double-length frame, then forward transform,
 * product and inverse turn it into output, which the block convolution test checks against the
 * direct sum. Spectra are packed, with bin 0 in element 0 and the Nyquist bin in element 1.
 */
#include "Audio/KOLMA/KOLMATransformKernels.h"
#include "Audio/KOLMA/CKOLMARealDFT.h"
#include "Audio/KOLMA/CKOLMARealDFTWorkspace.h"
#include "Audio/KOLMA/KOLMATransformTestSupport.h"
#include "Core/CPoolAllocator.h"

#include <cmath>

namespace tml {
namespace {

using namespace transformtest;

using RealDFTTest = TransformKernelTest;
using TransformKernelsTest = TransformKernelTest;
using ConvolutionKernelsTest = TransformKernelTest;

// The bin range of the convolution products, with its order.
int32_t bins(int32_t count, int32_t order) {
    // Convolution kernels receive two numbers in the one sample count of a task, the count of bins
    // or samples and the order, so a plain count must not be passed to them.
    return kolmaConvSamples(count, order);
}

TEST_F(RealDFTTest, SetUpTakesScratchDescriptorAndWorkSlotsAndGivesTheScratchBack) {
    ASSERT_TRUE(context);
    std::unique_ptr<CKOLMARealDFT> dft((new CKOLMARealDFT())->init(context.get(), 10));
    EXPECT_EQ(dft->context, context.get());
    EXPECT_EQ(dft->order, 10);
    EXPECT_EQ(dft->size, 1024);
    // Forward followed by inverse multiplies by the size, 1024 here, and this factor takes that
    // out again.
    EXPECT_EQ(dft->scale, 1.0 / 1024);
    // Slot 0 was the scratch, released at the end: the next slot handed out.
    EXPECT_EQ(dft->descriptorSlot, 1);
    EXPECT_EQ(dft->workSlot, 2);
    EXPECT_EQ(dft->descriptorContext, context.get());
    EXPECT_EQ(dft->workContext, context.get());
    EXPECT_EQ(kolmaSlotOf(dft->descriptor), dft->descriptorSlot);
    EXPECT_GE(kolmaOffsetOf(dft->descriptor), 0);
    EXPECT_EQ(realFFT::descriptorOrder(context->slotData(dft->descriptor)), 10);
    realFFT::Sizes sizes;
    ASSERT_TRUE(realFFT::querySizes(10, sizes));
    // The slot may be larger than the transform needs, so its capacity is checked against a lower
    // bound.
    EXPECT_GE(context->slot(dft->workSlot).capacity, sizes.workBytes);
    EXPECT_EQ(context->slotsInUse(), 2);
    // Getting slot 0 shows that the scratch was released. It is given back at once so that the
    // count at the end covers the set-up's own two slots.
    EXPECT_EQ(context->acquireSlot(8), 0);
    context->releaseSlot(0);

    dft.reset();
    EXPECT_EQ(context->slotsInUse(), 0);
}

TEST_F(RealDFTTest, AnOrderWithoutTransformHasNoDescriptorAndItsCallsAreSkipped) {
    // Neither order has a transform; init still returns an object, but one whose handles are
    // kKOLMANoHandle.
    for (int order : {0, 17}) {
        std::unique_ptr<CKOLMARealDFT> dft((new CKOLMARealDFT())->init(context.get(), order));
        EXPECT_EQ(dft->descriptor, kKOLMANoHandle) << order;
        EXPECT_EQ(dft->descriptorSlot, kKOLMANoHandle) << order;
        EXPECT_EQ(dft->workSlot, kKOLMANoHandle) << order;
        SlotBuffer data(*context, 4);
        data.assign({1, 2, 3, 4});
        // The context's count goes on across the loop, so the skip is measured as a difference. A
        // task given these missing handles is not run: it is counted as skipped and the data keep
        // their values.
        const int64_t skipped = context->skippedTaskCount();
        runKernel(*context, KOLMA_rdftf, 4, 0.0, {data.handle(), dft->descriptor, dft->workSlot});
        EXPECT_EQ(context->skippedTaskCount(), skipped + 1);
        EXPECT_EQ(data.toVector(), (std::vector<double>{1, 2, 3, 4}));
    }
    EXPECT_EQ(context->slotsInUse(), 0);
}

TEST_F(RealDFTTest, TheWorkspaceIsMadeOnceAndHandsBackSetUpsLastReturnedFirst) {
    CKOLMARealDFTWorkspace* workspace = context->getRealDFTWorkspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(context->findWorkspace(57311), workspace);
    EXPECT_EQ(context->getRealDFTWorkspace(), workspace);
    EXPECT_EQ(workspace->context(), context.get());

    CKOLMARealDFT* first = workspace->take(10);
    CKOLMARealDFT* second = workspace->take(10);
    ASSERT_NE(first, second);
    EXPECT_EQ(context->slotsInUse(), 4);
    workspace->giveBack(first);
    workspace->giveBack(second);
    // Idle set-ups form a linked list through next with the last returned at its head: after first
    // and then second come back, the list is second, first.
    EXPECT_EQ(workspace->firstIdle(10), second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(workspace->take(10), second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(workspace->take(10), first);
    EXPECT_EQ(workspace->firstIdle(10), nullptr);
    // A returned set-up keeps its slots; none of order 11 is idle, so a new one is made.
    EXPECT_EQ(context->slotsInUse(), 4);
    CKOLMARealDFT* larger = workspace->take(11);
    EXPECT_EQ(larger->order, 11);
    // Two set-ups of order 10 and one of order 11, each with a descriptor and a work slot, make
    // six.
    EXPECT_EQ(context->slotsInUse(), 6);

    // Idle set-ups go with the workspace; taken ones stay their users'.
    workspace->giveBack(first);
    workspace->giveBack(larger);
    // A taken set-up belongs to its user, who has to delete it. That must happen before the
    // context goes, because its destructor releases slots there; four slots remain with the two
    // idle ones.
    delete second;
    EXPECT_EQ(context->slotsInUse(), 4);
    context.reset(); // deletes the workspace and its idle set-ups
}

// Start-up plans the orders the effect's graphs take; a larger order is planned by its first set-up
// on a thread that may use the heap, or, when a heap-free thread made that set-up, by the next
// planRequested, until which its transforms leave the data as it is.
TEST_F(RealDFTTest, ALargerOrderIsPlannedByItsFirstSetUpOrAtTheNextRequestFromAHeapFreeThread) {
    // Plans are shared by the whole process, so orders planned by earlier tests are dropped first.
    realFFT::releaseAll();
    ASSERT_TRUE(realFFT::ensurePlanned());
    for (int order = realFFT::kMinOrder; order <= realFFT::kMaxOrder; ++order)
        EXPECT_EQ(realFFT::isPlanned(order), order <= realFFT::kCommonMaxOrder) << order;

    // Two above the common maximum leaves an order in between unplanned, so the loop further down
    // can show that just the requested one was added.
    const int order = realFFT::kCommonMaxOrder + 2;
    const int n = 1 << order;
    std::unique_ptr<CKOLMARealDFT> asked;
    const long requestsBefore = realFFT::requestCount();
    {
        // While this object lives the thread counts as heap-free; the set-up made inside the
        // braces can therefore only leave a request, which the counter shows.
        CPoolAllocator::HeapFreeScope heapFree;
        asked.reset((new CKOLMARealDFT())->init(context.get(), order));
    }
    EXPECT_FALSE(realFFT::isPlanned(order));
    EXPECT_EQ(realFFT::requestCount(), requestsBefore + 1);
    SlotBuffer data(*context, n);
    const std::vector<double> x = randomValues(size_t(n), 5u);
    data.assign(x);
    runKernel(*context, KOLMA_rdftf, n, 0.0, {data.handle(), asked->descriptor, asked->workSlot});
    EXPECT_EQ(data.toVector(), x);

    realFFT::planRequested();
    EXPECT_TRUE(realFFT::isPlanned(order));
    for (int other = realFFT::kCommonMaxOrder + 1; other <= realFFT::kMaxOrder; ++other)
        EXPECT_EQ(realFFT::isPlanned(other), other == order) << other;
    data.assign(x);
    runKernel(*context, KOLMA_rdftf, n, 0.0, {data.handle(), asked->descriptor, asked->workSlot});
    runKernel(*context, KOLMA_rdfti, n, 0.0, {data.handle(), asked->descriptor, asked->workSlot});
    // The tolerance grows with the size, as the results do, and with the order, the number of
    // halving steps in a fast transform.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], n * x[size_t(i)], 1e-15 * n * order) << i;

    // Made where the heap may be used, a set-up plans its order itself.
    std::unique_ptr<CKOLMARealDFT> direct((new CKOLMARealDFT())->init(context.get(), realFFT::kMaxOrder));
    EXPECT_TRUE(realFFT::isPlanned(realFFT::kMaxOrder));
    EXPECT_FALSE(realFFT::isPlanned(realFFT::kCommonMaxOrder + 1));
    EXPECT_TRUE(realFFT::plannedFromWisdom());
    ASSERT_TRUE(realFFT::planAll());
}

TEST_F(TransformKernelsTest, AnImpulseGivesOneInEveryBinAndInverseOfForwardIsNTimesTheInput) {
    for (int order : {1, 2, 3, 9, 12, 15}) {
        const int n = 1 << order;
        std::unique_ptr<CKOLMARealDFT> dft((new CKOLMARealDFT())->init(context.get(), order));
        SlotBuffer data(*context, n, 1);
        for (int i = 0; i < n; ++i) data[i] = i == 0 ? 1.0 : 0.0;
        runKernel(*context, KOLMA_rdftf, n, 0.0, {data.handle(), dft->descriptor, dft->workSlot});
        EXPECT_EQ(data[0], 1.0);
        EXPECT_EQ(data[1], 1.0);
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_EQ(data[2 * k], 1.0) << order << " bin " << k;
            ASSERT_EQ(data[2 * k + 1], 0.0) << order << " bin " << k;
        }

        const std::vector<double> x = randomValues(size_t(n), unsigned(order));
        data.assign(x);
        runKernel(*context, KOLMA_rdftf, n, 0.0, {data.handle(), dft->descriptor, dft->workSlot});
        runKernel(*context, KOLMA_rdfti, n, 0.0, {data.handle(), dft->descriptor, dft->workSlot});
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(data[i], n * x[size_t(i)], 1e-15 * n * order) << order << " " << i;
        EXPECT_TRUE(data.intact()) << order;
    }
}

TEST_F(ConvolutionKernelsTest, AcquisitionWritesTheTwoHalvesAndTheHistoryOfItsPieceOnly) {
    const int m = 4, M = 16;
    const std::vector<double> block = randomValues(M, 1);
    const std::vector<double> before = randomValues(M, 2);
    const double gain = 0.5;

    // One piece of c < M samples.
    const int c = 5;
    SlotBuffer frame(*context, 2 * M), history(*context, M), input(*context, M);
    const std::vector<double> frameBefore = randomValues(2 * M, 3);
    frame.assign(frameBefore);
    history.assign(before);
    input.assign(block);
    runKernel(*context, KOLMA_convacquire, kolmaConvSamples(c, m), gain,
              {frame.handle(), history.handle(), input.handle()});
    // With c = 5, elements 0 to 4 are written and 5 to 15 keep their values in each half. The
    // upper half must receive the history as it was before this call, so the kernel has to read it
    // before storing the new samples over it. The history holds samples with the gain applied, so
    // they are not scaled again on their way into the frame.
    for (int i = 0; i < M; ++i) {
        EXPECT_EQ(frame[i], i < c ? block[size_t(i)] * gain : frameBefore[size_t(i)]) << i;
        EXPECT_EQ(frame[M + i], i < c ? before[size_t(i)] : frameBefore[size_t(M + i)]) << i;
        EXPECT_EQ(history[i], i < c ? block[size_t(i)] * gain : before[size_t(i)]) << i;
    }

    // The rest of the block with the handles advanced by c gives what one call of M samples gives.
    runKernel(*context, KOLMA_convacquire, kolmaConvSamples(M - c, m), gain,
              {frame.at(c), history.at(c), input.at(c)});
    // The order sets the distance between the halves, so it stays at M = 16 for a handle advanced
    // by 5: the second piece writes the upper half from element 21 on.
    SlotBuffer frameWhole(*context, 2 * M), historyWhole(*context, M);
    frameWhole.assign(frameBefore);
    historyWhole.assign(before);
    runKernel(*context, KOLMA_convacquire, kolmaConvSamples(M, m), gain,
              {frameWhole.handle(), historyWhole.handle(), input.handle()});
    EXPECT_TRUE(sameBits(frame.toVector(), frameWhole.toVector()));
    EXPECT_TRUE(sameBits(history.toVector(), historyWhole.toVector()));
    for (const SlotBuffer* b : {&frame, &history, &input, &frameWhole, &historyWhole})
        EXPECT_TRUE(b->intact());
}

// The elements of `after` that differ from `before`.
std::vector<int> changed(const std::vector<double>& before, const std::vector<double>& after) {
    std::vector<int> indexes;
    // Comparing bits tells -0.0 from 0.0 and lets identical NaNs match; after must have at least
    // as many elements as before.
    for (size_t i = 0; i < before.size(); ++i)
        if (std::bit_cast<uint64_t>(before[i]) != std::bit_cast<uint64_t>(after[i]))
            indexes.push_back(int(i));
    return indexes;
}

TEST_F(ConvolutionKernelsTest, ProductsCoverTheirBinRangeWithRealEndBins) {
    const int m = 3, nyquist = 8, n = 16; // spectra of a 16-point transform
    // o is what the output holds beforehand: it reveals elements left alone and is the term that
    // the adding form accumulates onto.
    const std::vector<double> a = randomValues(n, 11), b = randomValues(n, 12), o = randomValues(n, 13);
    SlotBuffer sa(*context, n), sb(*context, n), out(*context, n, 1);
    sa.assign(a);
    sb.assign(b);
    auto product = [&](bool add, int k, int element) {
        // Bin k's product, element 0 real and 1 imaginary; bin 0 and Nyquist real products.
        double p;
        if (k == 0)
            p = a[0] * b[0];
        else if (k == nyquist)
            p = a[1] * b[1];
        else if (element == 0)
            p = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
        else
            p = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
        // Bin k sits at 2k and 2k + 1, except that the Nyquist bin takes element 1, the place of
        // bin 0's absent imaginary part.
        const size_t index = k == 0 ? 0 : k == nyquist ? 1 : size_t(2 * k + element);
        return add ? o[index] + p : p;
    };
    struct Case {
        const char* what;
        // The first bin travels as the task's constant, a double, so the kernel has to round it
        // and may be given a negative one.
        double first;
        int count;
        std::vector<int> elements; // the elements written
    };
    // Halves round up: 1.5 gives 2 and 2.5 gives 3, where rounding to even would give 2 for both.
    // Ranges are clipped to 0 through 8: first 7 with count 5 means bins 7 to 11 and keeps 7 and
    // 8, so elements 14, 15 and 1; first -2 with count 4 means -2 to 1 and keeps 0 and 1, so
    // elements 0, 2 and 3.
    const Case cases[] = {
        {"every bin: two real and seven complex products",
         0.0,
         nyquist + 1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"the Nyquist bin alone", 8.0, 1, {1}},
        {"bin 0 alone", 0.0, 1, {0}},
        {"2.4 selects first bin 2", 2.4, 2, {4, 5, 6, 7}},
        {"2.5 selects first bin 3", 2.5, 2, {6, 7, 8, 9}},
        {"1.5 selects first bin 2", 1.5, 1, {4, 5}},
        {"inner bins leave both end elements", 1.0, 7, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"from bin 6 to Nyquist", 6.0, 3, {1, 12, 13, 14, 15}},
        {"a count of zero", 0.0, 0, {}},
        {"a range beyond Nyquist is cut there", 7.0, 5, {1, 14, 15}},
        {"a range from below bin 0 starts there", -2.0, 4, {0, 2, 3}},
        {"a first bin beyond Nyquist", 9.0, 3, {}},
    };
    for (bool add : {false, true}) {
        for (const Case& c : cases) {
            out.assign(o);
            runKernel(*context, add ? KOLMA_convmultadd : KOLMA_convmult, bins(c.count, m), c.first,
                      {out.handle(), sa.handle(), sb.handle()});
            const std::vector<double> result = out.toVector();
            EXPECT_EQ(changed(o, result), c.elements) << c.what << (add ? ", multiply-add" : "");
            for (int e : c.elements) {
                const int k = e == 1 ? nyquist : e / 2;
                EXPECT_EQ(result[size_t(e)], product(add, k, e % 2)) << c.what << " element " << e;
            }
            EXPECT_TRUE(out.intact()) << c.what;
        }
    }
    EXPECT_TRUE(sa.intact() && sb.intact());
    EXPECT_EQ(sa.toVector(), a);
    EXPECT_EQ(sb.toVector(), b);
}

TEST_F(ConvolutionKernelsTest, RangesSplitOverCallsGiveTheWholeProduct) {
    const int m = 9, nyquist = 512, n = 1024;
    const std::vector<double> a = randomValues(n, 21), b = randomValues(n, 22), o = randomValues(n, 23);
    SlotBuffer sa(*context, n), sb(*context, n), whole(*context, n), pieces(*context, n);
    sa.assign(a);
    sb.assign(b);
    for (bool add : {false, true}) {
        const CKOLMAKernelDesc& kernel = add ? KOLMA_convmultadd : KOLMA_convmult;
        whole.assign(o);
        pieces.assign(o);
        runKernel(*context, kernel, bins(nyquist + 1, m), 0.0, {whole.handle(), sa.handle(), sb.handle()});
        int first = 0;
        // The pieces are bins 0, 1 to 40, 41 to 140, 141 to 511 and 512, so both real bins also
        // come alone. Bitwise equality means that a bin's result must not depend on where its
        // range begins.
        for (int count : {1, 40, 100, 371, 1}) {
            runKernel(*context, kernel, bins(count, m), first, {pieces.handle(), sa.handle(), sb.handle()});
            first += count;
        }
        ASSERT_EQ(first, nyquist + 1);
        EXPECT_TRUE(sameBits(whole.toVector(), pieces.toVector())) << add;
        EXPECT_TRUE(whole.intact() && pieces.intact());
    }
}

// A block convolution built from the kernels, as the FIR engine runs it: each block of M samples is
// acquired into a frame of 2M (current block, then the one before), transformed, multiplied by the
// transform of the impulse response (scaled by 1/2M and zero-padded to 2M), transformed back; the
// first M samples are the block's output. It equals the direct convolution.
TEST_F(ConvolutionKernelsTest, AcquireTransformMultiplyAndInverseConvolveBlockByBlock) {
    const int m = 5, M = 32, blocks = 6;
    const std::vector<double> h = randomValues(M, 31);
    const std::vector<double> x = randomValues(size_t(M * blocks), 32);
    CKOLMARealDFTWorkspace* workspace = context->getRealDFTWorkspace();
    CKOLMARealDFT* dft = workspace->take(m + 1);

    SlotBuffer response(*context, 2 * M), frame(*context, 2 * M), history(*context, M), input(*context, M),
        spectrum(*context, 2 * M);
    // Scaling the response once removes the factor 2M of forward and inverse from every block's
    // output.
    for (int i = 0; i < 2 * M; ++i) response[i] = i < M ? h[size_t(i)] * dft->scale : 0.0;
    runKernel(*context, KOLMA_rdftf, 2 * M, 0.0, {response.handle(), dft->descriptor, dft->workSlot});
    // Silence before the first block; without it the first output would include whatever the slot
    // held.
    for (int i = 0; i < M; ++i) history[i] = 0.0;

    double worst = 0;
    for (int block = 0; block < blocks; ++block) {
        for (int i = 0; i < M; ++i) input[i] = x[size_t(block * M + i)];
        // The block arrives in two pieces.
        runKernel(*context, KOLMA_convacquire, kolmaConvSamples(12, m), 1.0,
                  {frame.handle(), history.handle(), input.handle()});
        runKernel(*context, KOLMA_convacquire, kolmaConvSamples(M - 12, m), 1.0,
                  {frame.at(12), history.at(12), input.at(12)});
        // Transforms in place, so the frame's samples are lost; the next block writes both halves
        // again and takes the earlier samples from the history instead.
        runKernel(*context, KOLMA_rdftf, 2 * M, 0.0, {frame.handle(), dft->descriptor, dft->workSlot});
        runKernel(*context, KOLMA_convmult, bins(M + 1, m), 0.0,
                  {spectrum.handle(), frame.handle(), response.handle()});
        runKernel(*context, KOLMA_rdfti, 2 * M, 0.0, {spectrum.handle(), dft->descriptor, dft->workSlot});
        // The cyclic product wraps: element M + i stands for time i - M. In block 1, output i = 3
        // with k = 5 reads element 3 - 5 + 64 = 62, which holds sample 30, and t - k is 35 - 5 =
        // 30. The upper M outputs mix in wrapped samples and are not read.
        for (int i = 0; i < M; ++i) {
            const int t = block * M + i;
            double direct = 0;
            for (int k = 0; k < M && k <= t; ++k) direct += h[size_t(k)] * x[size_t(t - k)];
            worst = std::max(worst, std::fabs(spectrum[i] - direct));
        }
    }
    EXPECT_LT(worst, 1e-13);
    for (const SlotBuffer* b : {&response, &frame, &history, &input, &spectrum}) EXPECT_TRUE(b->intact());
    workspace->giveBack(dft);
}

// The products of the faster form are the reference form's, bit for bit: any range of bins, an odd
// or even number of complex bins, a product written over one of its operands, and the special values
// of the test signals (a NaN matches any NaN: either form may order the operands of + and *).
TEST(ConvolutionKernelForms, ProductsMatchTheReference) {
    struct Range {
        double first;
        int count;
    };
    for (const CKOLMAKernelDesc* kernel : {&KOLMA_convmult, &KOLMA_convmultadd}) {
        for (int m : {1, 2, 3, 6, 9}) {
            const int nyquist = 1 << m, doubles = 2 * nyquist;
            // The ranges of nyquist - 1 and nyquist - 2 inner bins differ in parity. For m = 1 the
            // latter is empty and the range of three bins from bin 2 reaches past Nyquist, so both
            // limits are met too.
            for (const Range r : {Range{0, nyquist + 1}, Range{1, nyquist - 1}, Range{1, nyquist - 2},
                                  Range{2, 3}, Range{0, 2}}) {
                for (bool inPlace : {false, true}) {
                    for (const std::vector<int>& misalign : kolmatest::kernelTestMisalignments(3)) {
                        kolmatest::KernelCase c;
                        c.desc = kernel;
                        c.samples = bins(r.count, m);
                        c.constant = r.first;
                        c.sizes = {doubles, doubles, doubles};
                        // Operand 1 shares operand 0's buffer, so the product is written over its
                        // first factor; the second keeps a buffer of its own.
                        if (inPlace) c.sameAs = {0, 0, 2};
                        c.misalign = misalign;
                        c.anyNaN = true;
                        SCOPED_TRACE(testing::Message() << kernel->name << " m " << m << " bins " << r.first
                                                        << "+" << r.count << (inPlace ? " in place" : ""));
                        kolmatest::expectFormsIdentical(c);
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tml
