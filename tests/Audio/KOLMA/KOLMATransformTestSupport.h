#pragma once
// Support for the transform and spectrum kernel tests: a kernel context with the transforms planned
// as at start-up, buffers in its slots with guard zones on both sides, and a kernel call through the
// context's protocol.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/CKOLMATask.h"
#include "Platform/RealFFT.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace tml::transformtest {

struct ContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};
using ContextPtr = std::unique_ptr<CKOLMAContext, ContextDeleter>;

// Doubles of sentinels on each side of a buffer, and the sentinel: a NaN no kernel writes.
constexpr int kGuardSamples = 8;
constexpr uint64_t kSentinelBits = 0x7FF4A5A5DEADBEEFull;

// Samples in a slot of a context, starting `misalign` doubles past the slot's (32-byte aligned)
// block start plus the front guard; the handle carries the offset. Released with the buffer.
class SlotBuffer {
public:
    SlotBuffer(CKOLMAContext& context, int samples, int misalign = 0)
        : m_context(context), m_samples(samples), m_front(kGuardSamples + misalign) {
        const int total = m_front + samples + kGuardSamples;
        m_slot = context.acquireSlot(int32_t(total * sizeof(double)));
        double* block = context.slotSamples(m_slot);
        for (int i = 0; i < total; ++i) block[i] = std::bit_cast<double>(kSentinelBits);
        m_handle = kolmaAdvance(m_slot, m_front);
    }
    ~SlotBuffer() { m_context.releaseSlot(m_slot); }
    SlotBuffer(const SlotBuffer&) = delete;
    SlotBuffer& operator=(const SlotBuffer&) = delete;

    KOLMAHandle handle() const { return m_handle; }
    // The handle `samples` doubles further on.
    KOLMAHandle at(int samples) const { return kolmaAdvance(m_handle, samples); }
    double* values() const { return m_context.slotSamples(m_handle); }
    double& operator[](int i) const { return values()[i]; }
    int size() const { return m_samples; }
    void assign(const std::vector<double>& v) {
        for (int i = 0; i < m_samples; ++i) values()[i] = v[size_t(i)];
    }
    std::vector<double> toVector() const { return std::vector<double>(values(), values() + m_samples); }

    // The guards still hold their sentinels.
    bool intact() const {
        const double* block = m_context.slotSamples(m_slot);
        const int total = m_front + m_samples + kGuardSamples;
        for (int i = 0; i < total; ++i) {
            if (i >= m_front && i < m_front + m_samples) continue;
            if (std::bit_cast<uint64_t>(block[i]) != kSentinelBits) return false;
        }
        return true;
    }

private:
    CKOLMAContext& m_context;
    int m_samples;
    int m_front;
    KOLMAHandle m_slot = kKOLMANoHandle;
    KOLMAHandle m_handle = kKOLMANoHandle;
};

// Issues one call: newTask, samples, constant, the operands in order, runTask.
inline void runKernel(CKOLMAContext& context, const CKOLMAKernelDesc& desc, int32_t samples, double constant,
                      std::initializer_list<KOLMAHandle> operands) {
    CKOLMATask* task = context.newTask(&desc);
    task->samples = samples;
    task->constant = constant;
    int i = 0;
    for (KOLMAHandle h : operands) task->setOperand(i++, h);
    context.runTask(task);
}

inline std::vector<double> randomValues(size_t count, unsigned seed, double low = -1.0, double high = 1.0) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> v(count);
    for (double& d : v) d = value(random);
    return v;
}

inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
    return true;
}

// A fresh context, with the transforms planned as the plug-in's start-up plans them.
class TransformKernelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(realFFT::planAll()); }
    ContextPtr context{CKOLMAContext::create()};
};

} // namespace tml::transformtest
