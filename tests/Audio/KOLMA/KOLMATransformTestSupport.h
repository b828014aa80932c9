#pragma once
// Support for the transform and spectrum kernel tests: a kernel context with the transforms planned
// as at start-up, buffers in its slots with guard zones on both sides, and a kernel call through the
// context's protocol.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/CKOLMATask.h"
#include "KernelTestSupport.h"
#include "Platform/RealFFT.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace tml::transformtest {

using kolmatest::ContextPtr;
using kolmatest::runKernel;

// A guarded buffer with the accessors the transform tests read their spectra through.
class SlotBuffer : public kolmatest::GuardedBuffer {
public:
    using GuardedBuffer::GuardedBuffer;

    // The handle `samples` doubles further on.
    KOLMAHandle at(int samples) const { return kolmaAdvance(handle(), samples); }
    double* values() const { return data(); }
    double& operator[](int i) const { return data()[i]; }
    void assign(const std::vector<double>& v) { fill(v); }
    std::vector<double> toVector() const { return GuardedBuffer::values(); }
    // The guards still hold their sentinels.
    bool intact() const { return guardsIntact(); }
};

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
