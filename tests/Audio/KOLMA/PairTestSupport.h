#pragma once
// Two calls of one kernel (two channels) run together through a pair routine
// (CKOLMAContext::runTaskPair) against the reference form running them one after the other. The
// kernels' operands: 0 the output, 1 the state record, 2 on the inputs.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tml::kolmatest {

struct PairCallCase {
    const CKOLMAKernelDesc* kernel = nullptr;
    int samples = 0;
    int stateDoubles = 0;
    // Writes lane l's state record before the calls (an initialiser may run on it).
    std::function<void(CKOLMAContext& context, GuardedBuffer& state, int lane)> prepareState;
    // Fills input operand k (from 2 on) of lane l.
    std::function<void(int lane, int operand, double* data, int samples)> fill;
    // Each call writes over its first input.
    bool inPlace = false;
    // The second call's first input is the first call's output: the lanes must not run side by side.
    bool chained = false;
    // The second call is one sample shorter.
    bool unequal = false;
};

// With a pair routine the calls run through runTaskPair, else through runTask one after the other.
// Answers every buffer afterwards (outputs, records and inputs).
inline std::vector<std::vector<double>> runPairCalls(const PairCallCase& c, KOLMAPairRoutine pair) {
    ContextPtr context(CKOLMAContext::create());
    const int n = c.samples, operands = c.kernel->operandCount;
    GuardedBufferSet buffers(*context);
    std::vector<std::vector<GuardedBuffer*>> lanes(2, std::vector<GuardedBuffer*>(size_t(operands)));
    for (int lane = 0; lane < 2; ++lane) {
        const std::string tag = " " + std::to_string(lane);
        std::vector<GuardedBuffer*>& op = lanes[size_t(lane)];
        op[1] = buffers.add(c.stateDoubles, lane, "record" + tag);
        c.prepareState(*context, *op[1], lane);
        for (int k = 2; k < operands; ++k) {
            op[size_t(k)] = buffers.add(n, (lane + k) % 4, "input " + std::to_string(k) + tag);
            c.fill(lane, k, op[size_t(k)]->data(), n);
        }
        op[0] = c.inPlace ? op[2] : buffers.add(n, 2, "output" + tag);
    }
    if (c.chained) lanes[1][2] = lanes[0][0];
    CKOLMATask* tasks[2];
    for (int lane = 0; lane < 2; ++lane) {
        tasks[lane] = context->newTask(c.kernel);
        tasks[lane]->samples = n - (c.unequal && lane == 1 ? 1 : 0);
        for (int k = 0; k < operands; ++k)
            tasks[lane]->setOperand(k, lanes[size_t(lane)][size_t(k)]->handle());
    }
    if (pair) {
        context->runTaskPair(tasks[0], tasks[1], pair);
    } else {
        context->runTask(tasks[0]);
        context->runTask(tasks[1]);
    }
    EXPECT_EQ(context->skippedTaskCount(), 0);
    return buffers.valuesWithGuardsIntact();
}

// Every form running the pair together leaves every buffer as the reference form leaves it running
// the calls one after the other, bit for bit (a NaN matches any NaN).
inline void expectPairMatchesReference(const PairCallCase& c, KOLMAPairRoutine pair) {
    std::vector<std::vector<double>> reference;
    {
        ScopedKernelForm form(KOLMAKernelForm::reference);
        reference = runPairCalls(c, nullptr);
    }
    for (KOLMAKernelForm f : availableKernelForms()) {
        ScopedKernelForm form(f);
        const std::vector<std::vector<double>> result = runPairCalls(c, pair);
        ASSERT_EQ(result.size(), reference.size());
        for (size_t k = 0; k < result.size(); ++k) {
            const int at = firstBitDifference(reference[k], result[k], true);
            EXPECT_EQ(at, -1) << kolmaKernelFormName(f) << ", buffer " << k << " at " << at << ": "
                              << (at >= 0 ? result[k][size_t(at)] : 0.0) << " against "
                              << (at >= 0 ? reference[k][size_t(at)] : 0.0);
        }
    }
}

// For a kernel whose faster forms round differently from the reference form: under every form,
// the pair run together leaves every buffer as the same form leaves it running the calls one after
// the other, bit for bit (a NaN matches any NaN).
inline void expectPairMatchesSingleCalls(const PairCallCase& c, KOLMAPairRoutine pair) {
    for (KOLMAKernelForm f : availableKernelForms()) {
        ScopedKernelForm form(f);
        const std::vector<std::vector<double>> single = runPairCalls(c, nullptr);
        const std::vector<std::vector<double>> result = runPairCalls(c, pair);
        ASSERT_EQ(result.size(), single.size());
        for (size_t k = 0; k < result.size(); ++k) {
            const int at = firstBitDifference(single[k], result[k], true);
            EXPECT_EQ(at, -1) << kolmaKernelFormName(f) << ", buffer " << k << " at " << at << ": "
                              << (at >= 0 ? result[k][size_t(at)] : 0.0) << " against "
                              << (at >= 0 ? single[k][size_t(at)] : 0.0);
        }
    }
}

} // namespace tml::kolmatest
