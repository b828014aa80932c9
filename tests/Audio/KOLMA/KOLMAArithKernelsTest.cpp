// The arithmetic kernels' values, from cases worked out by hand: summation order, NaN handling of
// the extremes, the mix end points, division by zero, the single values of addcid and filld, and
// untouched buffers for n <= 0. Every form is run (the forms' equality is KOLMAKernelFormsTest's).
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tml {
namespace {

using namespace kolmatest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row: a kernel, its constant, the inputs (operands 1 .., or for the in-place members operand
// 0 first) as one sample each, and the expected output. Each row runs over 9 samples, the same
// values in every sample, so both the vector steps and the scalar tail compute it.
struct ArithRow {
    const char* what;
    const CKOLMAKernelDesc* desc;
    double constant;
    std::vector<double> operands; // operand 0's initial value first
    double expected;
};

// Bits of the expectation must match, except that any NaN matches any NaN.
::testing::AssertionResult sameValue(double expected, double actual) {
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (bitsOf(expected) == bitsOf(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

const double kBig = 1e16; // 1e16 + 1 rounds back to 1e16

const ArithRow kRows[] = {
    {"copy", &KOLMA_copy, 0, {9, -0.0}, -0.0},
    {"add2", &KOLMA_add2, 0, {9, 0.25, 0.5}, 0.75},
    {"add2i adds to the output", &KOLMA_add2i, 0, {1.5, 2.25}, 3.75},
    {"add3 sums left to right", &KOLMA_add3, 0, {9, kBig, 1.0, -kBig}, 0.0},
    {"add3 order, other way round", &KOLMA_add3, 0, {9, kBig, -kBig, 1.0}, 1.0},
    {"add4 sums left to right", &KOLMA_add4, 0, {9, kBig, 1.0, 1.0, -kBig}, 0.0},
    {"add2mul1c", &KOLMA_add2mul1c, 3.0, {9, 0.5, 0.25}, 1.75},
    {"add2mul", &KOLMA_add2mul, 0.5, {9, 3.0, 5.0}, 4.0},
    {"add3mul sums before the product", &KOLMA_add3mul, 2.0, {9, kBig, 1.0, -kBig}, 0.0},
    {"mix c = 1 gives op1", &KOLMA_mix, 1.0, {9, 0.25, 0.75}, 0.25},
    {"mix c = 0 gives op2", &KOLMA_mix, 0.0, {9, 0.3, 0.7}, 0.7},
    {"mix c = 0.5 gives the mean", &KOLMA_mix, 0.5, {9, 1.0, 3.0}, 2.0},
    {"mulc", &KOLMA_mulc, -2.0, {9, 1.25}, -2.5},
    {"mul2", &KOLMA_mul2, 0, {9, 1.5, -4.0}, -6.0},
    {"mul2addi", &KOLMA_mul2addi, 0, {1.0, 2.0, 3.0}, 7.0},
    {"div2", &KOLMA_div2, 0, {9, 1.0, 4.0}, 0.25},
    {"div2 by zero", &KOLMA_div2, 0, {9, 1.0, 0.0}, kInf},
    {"div2 by minus zero", &KOLMA_div2, 0, {9, 1.0, -0.0}, -kInf},
    {"div2 zero by zero", &KOLMA_div2, 0, {9, 0.0, 0.0}, kNaN},
    {"max2", &KOLMA_max2, 0, {9, -1.0, 2.0}, 2.0},
    {"max2 NaN in op1 gives op2", &KOLMA_max2, 0, {9, kNaN, 2.0}, 2.0},
    {"max2 NaN in op2 gives the NaN", &KOLMA_max2, 0, {9, 2.0, kNaN}, kNaN},
    {"max2 of equal zeros gives op2", &KOLMA_max2, 0, {9, 0.0, -0.0}, -0.0},
    {"max3", &KOLMA_max3, 0, {9, 1.0, 3.0, 2.0}, 3.0},
    {"max3 NaN in op3 wins", &KOLMA_max3, 0, {9, 1.0, 3.0, kNaN}, kNaN},
    {"max3 NaN in op1 is passed over", &KOLMA_max3, 0, {9, kNaN, 1.0, 0.5}, 1.0},
    {"max4 pairwise", &KOLMA_max4, 0, {9, 1.0, 4.0, 3.0, 2.0}, 4.0},
    // max2(max2(1, NaN), max2(3, 2)) = max2(NaN, 3) = 3: the NaN of the first pair is dropped.
    {"max4 NaN in op2 dropped by the second round", &KOLMA_max4, 0, {9, 1.0, kNaN, 3.0, 2.0}, 3.0},
    // max2(max2(1, 2), max2(3, NaN)) = max2(2, NaN) = NaN.
    {"max4 NaN in op4 wins", &KOLMA_max4, 0, {9, 1.0, 2.0, 3.0, kNaN}, kNaN},
    {"min2", &KOLMA_min2, 0, {9, -1.0, 2.0}, -1.0},
    {"min2 NaN in op1 gives op2", &KOLMA_min2, 0, {9, kNaN, 2.0}, 2.0},
    {"min2 NaN in op2 gives the NaN", &KOLMA_min2, 0, {9, 2.0, kNaN}, kNaN},
    {"min2 of equal zeros gives op2", &KOLMA_min2, 0, {9, -0.0, 0.0}, 0.0},
    {"min3", &KOLMA_min3, 0, {9, 1.0, -3.0, 2.0}, -3.0},
    {"min4 pairwise", &KOLMA_min4, 0, {9, 1.0, 4.0, -3.0, 2.0}, -3.0},
    {"fill0", &KOLMA_fill0, 0, {9}, 0.0},
    {"fillc", &KOLMA_fillc, -0.0, {9}, -0.0},
};

TEST(KOLMAArithKernels, ComputeTheStatedExpressions) {
    constexpr int n = 9;
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        for (const ArithRow& row : kRows) {
            SCOPED_TRACE(std::string(row.what) + ", form " + kolmaKernelFormName(form));
            ASSERT_EQ(int(row.operands.size()), row.desc->operandCount);
            ContextPtr context(CKOLMAContext::create());
            std::vector<std::unique_ptr<GuardedBuffer>> buffers;
            for (double value : row.operands) {
                buffers.push_back(std::make_unique<GuardedBuffer>(*context, n, int(buffers.size()) % 3));
                buffers.back()->fill(std::vector<double>(n, value));
            }
            CKOLMATask* task = context->newTask(row.desc);
            task->samples = n;
            task->constant = row.constant;
            for (size_t k = 0; k < buffers.size(); ++k) task->setOperand(int(k), buffers[k]->handle());
            context->runTask(task);
            for (const auto& buffer : buffers) EXPECT_TRUE(buffer->guardsIntact());
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(sameValue(row.expected, buffers[0]->data()[i])) << "sample " << i;
        }
    }
}

TEST(KOLMAArithKernels, AddcidAndFilldReadOnlyTheFirstValueOnce) {
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        ContextPtr context(CKOLMAContext::create());
        GuardedBuffer out(*context, 11), value(*context, 11, 1);
        out.fill({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        value.fill({0.5, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
        runKernel(*context, KOLMA_addcid, 11, 0.0, {&out, &value});
        EXPECT_EQ(out.values(),
                  (std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5}));
        runKernel(*context, KOLMA_filld, 11, 0.0, {&out, &value});
        EXPECT_EQ(out.values(), std::vector<double>(11, 0.5));

        // In place, the value is the first element as it was before the call.
        out.fill({2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        runKernel(*context, KOLMA_addcid, 11, 0.0, {&out, &out});
        EXPECT_EQ(out.values(), (std::vector<double>{4, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}));
    }
}

TEST(KOLMAArithKernels, NoSampleIsTouchedForZeroOrNegativeCounts) {
    const CKOLMAKernelDesc* kernels[] = {
        &KOLMA_copy,      &KOLMA_addcid, &KOLMA_add2,    &KOLMA_add2i,   &KOLMA_add3, &KOLMA_add4,
        &KOLMA_add2mul1c, &KOLMA_max2,   &KOLMA_max3,    &KOLMA_max4,    &KOLMA_min2, &KOLMA_min3,
        &KOLMA_min4,      &KOLMA_mix,    &KOLMA_add2mul, &KOLMA_add3mul, &KOLMA_mulc, &KOLMA_mul2,
        &KOLMA_mul2addi,  &KOLMA_div2,   &KOLMA_fill0,   &KOLMA_fillc,   &KOLMA_filld};
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        for (const CKOLMAKernelDesc* desc : kernels) {
            for (int n : {0, -1, -512}) {
                KernelCase c;
                c.desc = desc;
                c.samples = n;
                c.constant = 7.0;
                c.sizes.assign(size_t(desc->operandCount), 4);
                const std::vector<std::vector<double>> after = runKernelCase(c);
                EXPECT_EQ(firstBitDifference(after[0], testSignal(4, 1)), -1) << desc->name << " n=" << n;
            }
        }
    }
}

TEST(KOLMAArithKernels, CopyKeepsSampleOrderForOverlappingBuffers) {
    // Copying down within one buffer (output before input) is a move; the result is the same for
    // every form, whatever the count.
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm selected(form);
        ContextPtr context(CKOLMAContext::create());
        GuardedBuffer buffer(*context, 40);
        std::vector<double> values(40);
        for (int i = 0; i < 40; ++i) values[size_t(i)] = i;
        buffer.fill(values);
        runKernel(*context, KOLMA_copy, 30, 0.0,
                  {kolmaAdvance(buffer.handle(), 0), kolmaAdvance(buffer.handle(), 10)});
        EXPECT_TRUE(buffer.guardsIntact());
        for (int i = 0; i < 30; ++i) EXPECT_EQ(buffer.data()[i], i + 10) << kolmaKernelFormName(form);
        for (int i = 30; i < 40; ++i) EXPECT_EQ(buffer.data()[i], i);
    }
}

} // namespace
} // namespace tml
