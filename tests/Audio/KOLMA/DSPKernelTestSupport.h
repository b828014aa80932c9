#pragma once
// Running the stateful kernels in tests: a kernel context, buffers of doubles in its slots, calls
// through the context's protocol, and splitting a signal into blocks of random sizes.
#include "Audio/KOLMA/CKOLMAContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace tml::kolmatest {

struct ContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};

class KernelBench {
public:
    KernelBench() : m_context(CKOLMAContext::create()) {}
    ~KernelBench() {
        for (KOLMAHandle h : m_handles) m_context->releaseSlot(h);
    }

    CKOLMAContext& context() { return *m_context; }

    // A buffer of at least `doubles` doubles (zeroed), held until the bench ends.
    KOLMAHandle buffer(int32_t doubles) {
        const int32_t bytes = doubles * int32_t(sizeof(double));
        const KOLMAHandle h = m_context->acquireSlot(bytes);
        EXPECT_NE(h, kKOLMANoHandle);
        std::memset(m_context->slotData(h), 0, size_t(bytes));
        m_handles.push_back(h);
        return h;
    }
    // A buffer holding the values given.
    KOLMAHandle buffer(const std::vector<double>& values) {
        const KOLMAHandle h = buffer(int32_t(values.size()));
        std::memcpy(samples(h), values.data(), values.size() * sizeof(double));
        return h;
    }
    // A zeroed buffer for a state record.
    template <class State> KOLMAHandle record(State** state, int32_t bytes = int32_t(sizeof(State))) {
        const KOLMAHandle h = buffer((bytes + 7) / 8);
        *state = static_cast<State*>(m_context->slotData(h));
        return h;
    }

    double* samples(KOLMAHandle h) const { return m_context->slotSamples(h); }
    std::vector<double> read(KOLMAHandle h, int32_t n) const {
        return std::vector<double>(samples(h), samples(h) + n);
    }

    // One kernel call through the context.
    void run(const CKOLMAKernelDesc& desc, int32_t n, double constant,
             std::initializer_list<KOLMAHandle> operands) {
        EXPECT_EQ(int(operands.size()), desc.operandCount) << desc.name;
        CKOLMATask* task = m_context->newTask(&desc);
        task->samples = n;
        task->constant = constant;
        int i = 0;
        for (KOLMAHandle h : operands) task->setOperand(i++, h);
        m_context->runTask(task);
    }

private:
    std::unique_ptr<CKOLMAContext, ContextDeleter> m_context;
    std::vector<KOLMAHandle> m_handles;
};

// Calls block(start, count) over [0, total) in blocks of random sizes from 1 to 512.
inline void inRandomBlocks(int32_t total, uint32_t seed, const std::function<void(int32_t, int32_t)>& block) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> size(1, 512);
    for (int32_t start = 0; start < total;) {
        const int32_t count = std::min(size(random), total - start);
        block(start, count);
        start += count;
    }
}

// Bitwise equality of two signals, reporting the first difference.
inline ::testing::AssertionResult bitIdentical(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " and " << b[i];
    }
    return ::testing::AssertionSuccess();
}

// A sine of amplitude a at f cycles per sample.
inline std::vector<double> sine(int32_t n, double f, double a = 1.0) {
    std::vector<double> v(static_cast<size_t>(n), 0.0);
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = a * std::sin(6.283185307179586 * f * i);
    return v;
}

// The amplitude of the component at f cycles per sample over a window holding whole periods.
inline double amplitudeAt(const double* y, int32_t n, double f) {
    double c = 0.0, s = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        c += y[i] * std::cos(6.283185307179586 * f * i);
        s += y[i] * std::sin(6.283185307179586 * f * i);
    }
    return 2.0 / n * std::sqrt(c * c + s * s);
}

} // namespace tml::kolmatest
