#pragma once
// Support for the kernel tests: buffers in kernel-context slots with guard zones, running a kernel
// through the context's call protocol, and running a case under every kernel form the processor
// has, comparing the results bit for bit with the reference form.
//
// Typical use:
//   KernelCase c{&KOLMA_add2, n};
//   c.sizes = {n, n, n};
//   c.sameAs = {0, 0, 2};               // operand 1 is operand 0's buffer (in place)
//   c.misalign = {1, 1, 1};             // each buffer starts 8 bytes past a 32-byte boundary
//   auto result = expectFormsIdentical(c);   // result[k]: operand k after the reference form
// and for every size of kernelTestSizes() and pattern of kernelTestMisalignments().
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tml::kolmatest {

inline constexpr double kPi = 3.141592653589793;

struct ContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};
using ContextPtr = std::unique_ptr<CKOLMAContext, ContextDeleter>;

// Doubles of sentinels before and after every guarded buffer.
inline constexpr int kGuardSamples = 8;
// The sentinel: a signalling NaN with a payload no kernel writes.
inline constexpr uint64_t kSentinelBits = 0x7FF4A5A5DEADBEEFull;

inline uint64_t bitsOf(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
inline double fromBits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A buffer of samples in a slot of a kernel context, with kGuardSamples sentinels on each side. The
// samples start misalign doubles past a 32-byte boundary; the handle carries their offset into the
// slot's block. The slot is released with the buffer.
class GuardedBuffer {
public:
    GuardedBuffer(CKOLMAContext& context, int samples, int misalign = 0, std::string name = {})
        : m_context(&context), m_samples(samples), m_misalign(misalign), m_name(std::move(name)) {
        const int total = kGuardSamples + misalign + samples + kGuardSamples;
        m_slot = context.acquireSlot(int32_t(total * sizeof(double)));
        if (m_slot == kKOLMANoHandle) {
            ADD_FAILURE() << "no slot for a guarded buffer of " << samples << " samples";
            return;
        }
        m_handle = kolmaAdvance(m_slot, kGuardSamples + misalign);
        m_block = context.slotSamples(m_slot);
        for (int i = 0; i < total; ++i) m_block[i] = fromBits(kSentinelBits);
    }
    ~GuardedBuffer() {
        if (m_context && m_slot != kKOLMANoHandle) m_context->releaseSlot(m_slot);
    }
    GuardedBuffer(GuardedBuffer&& other) noexcept
        : m_context(other.m_context), m_samples(other.m_samples), m_misalign(other.m_misalign),
          m_name(std::move(other.m_name)), m_slot(other.m_slot), m_handle(other.m_handle),
          m_block(other.m_block) {
        other.m_context = nullptr;
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(GuardedBuffer&&) = delete;

    KOLMAHandle handle() const { return m_handle; }
    double* data() const { return m_block ? m_block + kGuardSamples + m_misalign : nullptr; }
    int size() const { return m_samples; }
    const std::string& name() const { return m_name; }

    void fill(const std::vector<double>& values) {
        for (int i = 0; i < m_samples && i < int(values.size()); ++i) data()[i] = values[size_t(i)];
    }
    std::vector<double> values() const {
        return m_block ? std::vector<double>(data(), data() + m_samples) : std::vector<double>();
    }

    // Whether both guard zones still hold their sentinels; names the first damaged place.
    ::testing::AssertionResult guardsIntact() const {
        if (!m_block) return ::testing::AssertionFailure() << "buffer without a slot";
        const double* before = m_block + m_misalign;
        const double* after = data() + m_samples;
        for (int i = 0; i < kGuardSamples; ++i) {
            if (bitsOf(before[i]) != kSentinelBits)
                return ::testing::AssertionFailure() << "buffer " << m_name << ": written "
                                                     << (kGuardSamples - i) << " samples before its start";
            if (bitsOf(after[i]) != kSentinelBits)
                return ::testing::AssertionFailure() << "buffer " << m_name << ": written " << i
                                                     << " samples past its end (size " << m_samples << ")";
        }
        return ::testing::AssertionSuccess();
    }

private:
    CKOLMAContext* m_context;
    int m_samples;
    int m_misalign;
    std::string m_name;
    KOLMAHandle m_slot = kKOLMANoHandle;
    KOLMAHandle m_handle = kKOLMANoHandle;
    double* m_block = nullptr;
};

// The guarded buffers of one run, made in order; afterwards their values in that order, each
// buffer's guards checked.
class GuardedBufferSet {
public:
    explicit GuardedBufferSet(CKOLMAContext& context) : m_context(&context) {}
    GuardedBuffer* add(int samples, int misalign, const std::string& name) {
        m_buffers.push_back(std::make_unique<GuardedBuffer>(*m_context, samples, misalign, name));
        return m_buffers.back().get();
    }
    std::vector<std::vector<double>> valuesWithGuardsIntact() const {
        std::vector<std::vector<double>> result;
        for (const auto& b : m_buffers) {
            EXPECT_TRUE(b->guardsIntact()) << b->name();
            result.push_back(b->values());
        }
        return result;
    }

private:
    CKOLMAContext* m_context;
    std::vector<std::unique_ptr<GuardedBuffer>> m_buffers;
};

// Issues one kernel call through the context's protocol: newTask, samples and constant, one
// setOperand per handle in order, runTask.
inline void runKernel(CKOLMAContext& context, const CKOLMAKernelDesc& desc, int32_t samples, double constant,
                      std::initializer_list<KOLMAHandle> operands) {
    EXPECT_EQ(int(operands.size()), desc.operandCount) << desc.name;
    CKOLMATask* task = context.newTask(&desc);
    task->samples = samples;
    task->constant = constant;
    int i = 0;
    for (KOLMAHandle handle : operands) task->setOperand(i++, handle);
    context.runTask(task);
}

// The same on guarded buffers (the same buffer may stand for several operands); checks every
// buffer's guard zones afterwards.
inline void runKernel(CKOLMAContext& context, const CKOLMAKernelDesc& desc, int32_t samples, double constant,
                      std::initializer_list<GuardedBuffer*> operands) {
    EXPECT_EQ(int(operands.size()), desc.operandCount) << desc.name;
    CKOLMATask* task = context.newTask(&desc);
    task->samples = samples;
    task->constant = constant;
    int i = 0;
    for (GuardedBuffer* buffer : operands) task->setOperand(i++, buffer->handle());
    context.runTask(task);
    for (GuardedBuffer* buffer : operands)
        EXPECT_TRUE(buffer->guardsIntact()) << desc.name << " n=" << samples;
}

// The forms this processor can run, the reference form first.
inline std::vector<KOLMAKernelForm> availableKernelForms() {
    std::vector<KOLMAKernelForm> forms;
    for (int form = 0; form < kKOLMAKernelFormCount; ++form)
        if (kolmaKernelFormAvailable(KOLMAKernelForm(form))) forms.push_back(KOLMAKernelForm(form));
    return forms;
}

// Forces a kernel form for a scope and restores the selection before it at the end.
class ScopedKernelForm {
public:
    explicit ScopedKernelForm(KOLMAKernelForm form) : m_previous(kolmaSelectedKernelForm()) {
        EXPECT_EQ(kolmaSelectKernelForms(form), form);
    }
    ~ScopedKernelForm() { kolmaSelectKernelForms(m_previous); }
    ScopedKernelForm(const ScopedKernelForm&) = delete;
    ScopedKernelForm& operator=(const ScopedKernelForm&) = delete;

private:
    KOLMAKernelForm m_previous;
};

// The sample counts every kernel is checked on.
inline std::vector<int> kernelTestSizes() {
    std::vector<int> sizes;
    for (int n = 0; n <= 40; ++n) sizes.push_back(n);
    for (int n : {511, 512, 4095}) sizes.push_back(n);
    return sizes;
}

// Start offsets (in doubles past a 32-byte boundary) for the buffers of a kernel with the given
// number of operands: all aligned, all misaligned by one double, and each misaligned differently.
inline std::vector<std::vector<int>> kernelTestMisalignments(int operandCount) {
    std::vector<int> aligned(size_t(operandCount), 0), shifted(size_t(operandCount), 1), staggered;
    for (int k = 0; k < operandCount; ++k) staggered.push_back((k + 1) % 4);
    return {aligned, shifted, staggered};
}

// Test signal values: mostly in [-1, 1), with now and then a value that tells operations apart by
// their bits (signed zeros, infinities, NaN, a denormal, large magnitudes). Deterministic per seed.
inline std::vector<double> testSignal(int samples, uint32_t seed, bool specials = true) {
    static const double kSpecials[] = {0.0,
                                       -0.0,
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       4.9e-324,
                                       1e300,
                                       -1e-300};
    std::vector<double> values(size_t(samples > 0 ? samples : 0));
    uint32_t s = seed * 2654435761u + 12345u;
    for (double& v : values) {
        s = s * 1664525u + 1013904223u;
        if (specials && (s >> 24) < 12)
            v = kSpecials[(s >> 8) % 8];
        else
            v = double(int32_t(s)) / 2147483648.0;
    }
    return values;
}

// One kernel call on fresh guarded buffers.
struct KernelCase {
    const CKOLMAKernelDesc* desc = nullptr;
    int32_t samples = 0;
    double constant = 0.0;
    // Doubles in each operand's buffer, one entry per operand.
    std::vector<int> sizes;
    // For each operand, the operand whose buffer it uses (its own index, or an earlier operand's
    // for a call in place; the shared buffer is as long as the longest of its operands); empty:
    // every operand has its own buffer.
    std::vector<int> sameAs;
    // Doubles past a 32-byte boundary at which each buffer starts; missing entries are 0.
    std::vector<int> misalign;
    // Writes an operand's buffer before the call; by default testSignal(size, operand + 1).
    std::function<void(int operand, double* data, int size)> fill;
    // Runs before the call on the buffers (for instance an initialiser on a state operand); may be
    // empty.
    std::function<void(CKOLMAContext& context, std::vector<GuardedBuffer*>& operands)> prepare;
    // A NaN matches any NaN: for recursive kernels, where a NaN meets a NaN and the compiler's
    // operand order of + and * (free in either form) picks whose sign and payload survive.
    bool anyNaN = false;
    // A form that may differ from the reference form by rounding (re-associated or fused sums):
    // its operands are compared with roundingBound instead of bit for bit. Every other form must
    // give the reference bits.
    std::function<bool(KOLMAKernelForm)> rounds;
    // The largest difference of a rounding form's finite value, as a fraction of the operand's
    // scale (its largest finite magnitude in the reference form, at least 1). Non-finite values
    // must match in kind: NaN for NaN, an infinity of the same sign.
    double roundingBound = 0.0;
};

// Runs the case once on the reference form. result[k] is operand k's buffer afterwards.
inline std::vector<std::vector<double>> runKernelCase(const KernelCase& c) {
    ContextPtr context(CKOLMAContext::create());
    const int count = c.desc->operandCount;
    std::vector<std::unique_ptr<GuardedBuffer>> owned(static_cast<size_t>(count));
    std::vector<GuardedBuffer*> operands(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int owner = k < int(c.sameAs.size()) ? c.sameAs[size_t(k)] : k;
        if (owner != k) {
            operands[size_t(k)] = operands[size_t(owner)];
            continue;
        }
        const int misalign = k < int(c.misalign.size()) ? c.misalign[size_t(k)] : 0;
        // A buffer shared by several operands is as long as the longest of them.
        int size = c.sizes[size_t(k)];
        for (int j = k + 1; j < count && j < int(c.sameAs.size()); ++j)
            if (c.sameAs[size_t(j)] == k && c.sizes[size_t(j)] > size) size = c.sizes[size_t(j)];
        owned[size_t(k)] =
            std::make_unique<GuardedBuffer>(*context, size, misalign, "operand " + std::to_string(k));
        GuardedBuffer* buffer = owned[size_t(k)].get();
        if (c.fill)
            c.fill(k, buffer->data(), buffer->size());
        else
            buffer->fill(testSignal(buffer->size(), uint32_t(k + 1)));
        operands[size_t(k)] = buffer;
    }
    if (c.prepare) c.prepare(*context, operands);
    CKOLMATask* task = context->newTask(c.desc);
    task->samples = c.samples;
    task->constant = c.constant;
    for (int k = 0; k < count; ++k) task->setOperand(k, operands[size_t(k)]->handle());
    context->runTask(task);
    std::vector<std::vector<double>> result;
    for (int k = 0; k < count; ++k) {
        EXPECT_TRUE(operands[size_t(k)]->guardsIntact()) << c.desc->name << " n=" << c.samples;
        result.push_back(operands[size_t(k)]->values());
    }
    EXPECT_EQ(context->skippedTaskCount(), 0);
    return result;
}

// The index of the first sample whose bits differ (with anyNaN, two NaN count as equal), or -1.
inline int firstBitDifference(const std::vector<double>& a, const std::vector<double>& b,
                              bool anyNaN = false) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i]) && !(anyNaN && std::isnan(a[i]) && std::isnan(b[i]))) return int(i);
    return -1;
}

// The index of the first value of b that is not within bound * scale of a's value (scale: the
// largest finite magnitude in a, at least 1), or whose kind differs (finite, NaN, +inf, -inf); -1
// when every value agrees.
inline int firstRoundingDifference(const std::vector<double>& a, const std::vector<double>& b, double bound) {
    if (a.size() != b.size()) return 0;
    double scale = 1.0;
    for (double v : a)
        if (std::isfinite(v)) scale = std::max(scale, std::abs(v));
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isfinite(a[i]) && std::isfinite(b[i])) {
            if (!(std::abs(a[i] - b[i]) <= bound * scale)) return int(i);
        } else if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) {
            return int(i);
        }
    }
    return -1;
}

// Runs the case under every form the processor has, on fresh buffers each time, checks the guard
// zones, and expects every form to leave every operand bit-identical to the reference form (a
// rounding form: within the case's bound). Answers the reference form's buffers.
inline std::vector<std::vector<double>> expectFormsIdentical(const KernelCase& c) {
    std::vector<std::vector<double>> reference;
    {
        ScopedKernelForm form(KOLMAKernelForm::reference);
        reference = runKernelCase(c);
    }
    for (KOLMAKernelForm f : availableKernelForms()) {
        if (f == KOLMAKernelForm::reference) continue;
        ScopedKernelForm form(f);
        const std::vector<std::vector<double>> result = runKernelCase(c);
        const bool rounds = c.rounds && c.rounds(f);
        for (size_t k = 0; k < result.size(); ++k) {
            const int at = rounds ? firstRoundingDifference(reference[k], result[k], c.roundingBound)
                                  : firstBitDifference(reference[k], result[k], c.anyNaN);
            EXPECT_EQ(at, -1) << c.desc->name << " form " << kolmaKernelFormName(f) << " n=" << c.samples
                              << " operand " << k << " differs at sample " << at << ": "
                              << (at >= 0 && size_t(at) < result[k].size() ? result[k][size_t(at)] : 0.0)
                              << " against "
                              << (at >= 0 && size_t(at) < reference[k].size() ? reference[k][size_t(at)]
                                                                              : 0.0);
        }
    }
    return reference;
}

} // namespace tml::kolmatest
