// Every kernel with faster forms gives the reference form's bits under every form the processor
// has, on every size, alignment and permitted in-place use, without writing outside its buffers.
#include "Audio/KOLMA/KOLMAArithKernels.h"
#include "Audio/KOLMA/KOLMAKernelCatalogue.h"
#include "Audio/KOLMA/KOLMAMidSideKernels.h"
#include "Audio/KOLMA/KOLMARateKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

namespace tml {
namespace {

using namespace kolmatest;

// One row of the sweep: a kernel with what the test must know to call it, namely how long its
// buffers are and which operands may share one.
struct FormSweep {
    const CKOLMAKernelDesc* desc;
    // Buffer sizes for n samples, per operand.
    std::vector<int> (*sizes)(int n);
    // The in-place uses the kernel permits, as KernelCase::sameAs; each sweep also runs with every
    // operand on its own buffer.
    std::vector<std::vector<int>> inPlace;
};

std::vector<int> same2(int n) {
    return {n, n};
}
std::vector<int> same3(int n) {
    return {n, n, n};
}
std::vector<int> same4(int n) {
    return {n, n, n, n};
}
std::vector<int> same5(int n) {
    return {n, n, n, n, n};
}
// Two output samples per input sample: n = 5 gives {10, 5}, the output first because operand 0 is
// the one written.
std::vector<int> doubledOutput(int n) {
    return {2 * n, n};
}
// The reverse, n outputs from 2n inputs: n = 5 gives {5, 10}.
std::vector<int> doubledInput(int n) {
    return {n, 2 * n};
}

// Position k of an in-place list names the operand whose buffer operand k uses, and k itself means
// its own. So {0, 0, 2} puts the first source on the output, {0, 1, 0} the second, and {0, 1, 1}
// feeds one buffer to both sources. An empty list leaves only the run on separate buffers.
const FormSweep kSweeps[] = {
    {&KOLMA_copy, same2, {{0, 0}}},
    {&KOLMA_addcid, same2, {{0, 0}}},
    {&KOLMA_add2, same3, {{0, 0, 2}, {0, 1, 0}}},
    {&KOLMA_add2i, same2, {{0, 0}}},
    {&KOLMA_add3, same4, {{0, 0, 2, 3}, {0, 1, 2, 0}}},
    {&KOLMA_add4, same5, {{0, 0, 2, 3, 4}, {0, 1, 2, 3, 0}}},
    {&KOLMA_add2mul1c, same3, {{0, 0, 2}, {0, 1, 0}}},
    {&KOLMA_max2, same3, {{0, 0, 2}, {0, 1, 0}, {0, 1, 1}}},
    {&KOLMA_max3, same4, {{0, 1, 0, 3}}},
    {&KOLMA_max4, same5, {{0, 1, 2, 0, 4}}},
    {&KOLMA_min2, same3, {{0, 0, 2}, {0, 1, 0}, {0, 1, 1}}},
    {&KOLMA_min3, same4, {{0, 0, 2, 3}}},
    {&KOLMA_min4, same5, {{0, 1, 2, 3, 0}}},
    {&KOLMA_mix, same3, {{0, 0, 2}, {0, 1, 0}}},
    {&KOLMA_add2mul, same3, {{0, 0, 2}, {0, 1, 0}}},
    {&KOLMA_add3mul, same4, {{0, 0, 2, 3}, {0, 1, 0, 3}}},
    {&KOLMA_mulc, same2, {{0, 0}}},
    {&KOLMA_mul2, same3, {{0, 0, 2}, {0, 1, 0}, {0, 1, 1}}},
    {&KOLMA_mul2addi, same3, {{0, 0, 2}, {0, 1, 0}}},
    {&KOLMA_div2, same3, {{0, 0, 2}, {0, 1, 0}}},
    {&KOLMA_fill0, [](int n) { return std::vector<int>{n}; }, {}},
    {&KOLMA_fillc, [](int n) { return std::vector<int>{n}; }, {}},
    {&KOLMA_filld, same2, {{0, 0}}},
    // Mid/side: either output on either input, straight or crossed.
    {&KOLMA_msenc, same4, {{0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 3}}},
    {&KOLMA_msdec, same4, {{0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 2, 0}}},
    {&KOLMA_interp2, doubledOutput, {}},
    {&KOLMA_decim2, doubledInput, {{0, 0}}},
    {&KOLMA_decim2s, doubledInput, {{0, 0}}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormSweep; without it a failing parameter would be printed as raw bytes.
void PrintTo(const FormSweep& sweep, std::ostream* os) {
    *os << sweep.desc->name;
}

class KOLMAKernelFormsTest : public ::testing::TestWithParam<FormSweep> {};

TEST_P(KOLMAKernelFormsTest, EveryFormGivesTheReferenceBits) {
    const FormSweep& sweep = GetParam();
    std::vector<std::vector<int>> uses = sweep.inPlace;
    uses.insert(uses.begin(), std::vector<int>{}); // every operand on its own buffer
    for (int n : kernelTestSizes()) {
        for (const std::vector<int>& misalign : kernelTestMisalignments(sweep.desc->operandCount)) {
            for (const std::vector<int>& sameAs : uses) {
                KernelCase c;
                c.desc = sweep.desc;
                c.samples = n;
                // Negative and without an exact binary value, so products with it generally round,
                // and a form that groups its operations differently can show in the last bit.
                c.constant = -0.3779;
                c.sizes = sweep.sizes(n);
                c.sameAs = sameAs;
                c.misalign = misalign;
                expectFormsIdentical(c);
                // Ends the sweep at the first failing combination; otherwise one wrong form could
                // repeat its report for a great many sizes and alignments.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KOLMAKernelFormsTest, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<FormSweep>& info) {
                             // Skips the six characters of KOLMA_, so KOLMA_add2 runs as add2.
                             // GoogleTest needs these suffixes unique, so a kernel may have only
                             // one row in kSweeps.
                             return std::string(info.param.desc->name + 6);
                         });

TEST(KOLMAKernelForms, SelectionFallsBackToWhatTheProcessorHas) {
    ScopedKernelForm keep(KOLMAKernelForm::reference);
    EXPECT_EQ(kolmaSelectedKernelForm(), KOLMAKernelForm::reference);
    EXPECT_TRUE(kolmaKernelFormAvailable(KOLMAKernelForm::sse2));
    const KOLMAKernelForm best = kolmaBestKernelForm();
    // A request beyond the processor yields its best form, both as the return value and as the
    // stored selection; a request it can meet, as with sse2 below, is not raised to the best.
    EXPECT_EQ(kolmaSelectKernelForms(KOLMAKernelForm::avx512), best);
    EXPECT_EQ(kolmaSelectedKernelForm(), best);
    EXPECT_EQ(kolmaSelectKernelForms(KOLMAKernelForm::sse2), KOLMAKernelForm::sse2);
    // The comparison relies on the enumerators being ordered from the plainest form to the widest.
    // The builtin returns an int whose nonzero value need not be 1, hence the conversion to bool.
    EXPECT_EQ(kolmaBestKernelForm() >= KOLMAKernelForm::avx2, bool(__builtin_cpu_supports("avx2")));
    // All three feature sets are needed: with avx512f alone the best form has to stay below
    // avx512.
    EXPECT_EQ(kolmaBestKernelForm() == KOLMAKernelForm::avx512, __builtin_cpu_supports("avx512f") &&
                                                                    __builtin_cpu_supports("avx512dq") &&
                                                                    __builtin_cpu_supports("avx512vl"));
}

// Operand counts and written operands as the kernels' callers rely on them.
struct CatalogueRow {
    const char* name;
    int operandCount;
    // Bit k is set when the kernel writes operand k: 1 is the first operand alone, 3 the first
    // two.
    int writeMask;
};
const CatalogueRow kCatalogueRows[] = {
    {"KOLMA_copy", 2, 1},      {"KOLMA_addcid", 2, 1},  {"KOLMA_add2", 3, 1},      {"KOLMA_add2i", 2, 1},
    {"KOLMA_add3", 4, 1},      {"KOLMA_add4", 5, 1},    {"KOLMA_add2mul1c", 3, 1}, {"KOLMA_max2", 3, 1},
    {"KOLMA_max3", 4, 1},      {"KOLMA_max4", 5, 1},    {"KOLMA_min2", 3, 1},      {"KOLMA_min3", 4, 1},
    {"KOLMA_min4", 5, 1},      {"KOLMA_mix", 3, 1},     {"KOLMA_add2mul", 3, 1},   {"KOLMA_add3mul", 4, 1},
    {"KOLMA_mulc", 2, 1},      {"KOLMA_mul2", 3, 1},    {"KOLMA_mul2addi", 3, 1},  {"KOLMA_div2", 3, 1},
    {"KOLMA_fill0", 1, 1},     {"KOLMA_fillc", 1, 1},   {"KOLMA_filld", 2, 1},     {"KOLMA_sinei", 1, 1},
    {"KOLMA_sine", 2, 3},      {"KOLMA_windowi", 1, 1}, {"KOLMA_window", 3, 3},    {"KOLMA_xfadei", 1, 1},
    {"KOLMA_xfade", 4, 3},     {"KOLMA_denorm", 3, 3},  {"KOLMA_denormn", 2, 3},   {"KOLMA_fltnoise", 2, 3},
    {"KOLMA_fltnoisei", 1, 1}, {"KOLMA_msenc", 4, 3},   {"KOLMA_msdec", 4, 3},     {"KOLMA_interp2", 2, 1},
    {"KOLMA_decim2", 2, 1},    {"KOLMA_decim2s", 2, 1},
};

// Compares in one direction only: a catalogued kernel with no row in the table does not fail here.
TEST(KOLMAKernelCatalogue, HoldsTheKernelsWithTheirOperandsAndWrittenOperands) {
    for (const CatalogueRow& row : kCatalogueRows) {
        const CKOLMAKernelDesc* desc = kolmaFindKernel(row.name);
        ASSERT_NE(desc, nullptr) << row.name;
        EXPECT_STREQ(desc->name, row.name);
        EXPECT_EQ(desc->operandCount, row.operandCount) << row.name;
        EXPECT_EQ(desc->writeMask, row.writeMask) << row.name;
    }
}

TEST(KOLMAKernelCatalogue, ListsEveryKernelOnceByItsName) {
    ASSERT_GT(kolmaKernelCount(), 0);
    EXPECT_EQ(kolmaKernelAt(-1), nullptr);
    EXPECT_EQ(kolmaKernelAt(kolmaKernelCount()), nullptr);
    for (int i = 0; i < kolmaKernelCount(); ++i) {
        const CKOLMAKernelDesc* desc = kolmaKernelAt(i);
        ASSERT_NE(desc, nullptr);
        SCOPED_TRACE(desc->name);
        // A backward search limited to position 0 is a starts-with test. The sweep's test names
        // depend on this prefix when they drop six characters.
        EXPECT_EQ(std::string(desc->name).rfind("KOLMA_", 0), 0u);
        EXPECT_NE(desc->routine, nullptr);
        EXPECT_GE(desc->operandCount, 1);
        EXPECT_LE(desc->operandCount, CKOLMAKernelDesc::kMaxOperands);
        // Every kernel writes operand 0 and no operand it does not have.
        EXPECT_TRUE(desc->writeMask & 1);
        // Shifting out the operands the kernel has must leave nothing: mask 3 with 2 operands
        // gives 0, while mask 4 with 2 operands would give 1.
        EXPECT_EQ(desc->writeMask >> desc->operandCount, 0);
        EXPECT_EQ(kolmaFindKernel(desc->name), desc);
        for (int j = 0; j < i; ++j) EXPECT_STRNE(kolmaKernelAt(j)->name, desc->name);
    }
    // Compares addresses, not contents: the catalogue must hand out the exported descriptor itself
    // and not a copy.
    EXPECT_EQ(kolmaFindKernel("KOLMA_add2mul1c"), &KOLMA_add2mul1c);
    EXPECT_EQ(kolmaFindKernel("KOLMA_nothing"), nullptr);
    EXPECT_EQ(kolmaFindKernel(nullptr), nullptr);
}

} // namespace
} // namespace tml
