// The host's input into kernel buffers: under every form the processor has, each NaN and infinite
// sample (quiet or signalling, either sign, float or double) becomes +0.0 and is counted, every
// finite one keeps its value bit for bit (signed zeros, subnormals and the extremes of floats
// included) but a double beyond the largest float, which becomes that float of its sign, for every
// count and alignment, and nothing is written past the n samples. The output to the host's floats
// rounds every sample as the scalar conversion does, under every form, but gives a finite float
// for every sample: the largest float of its sign beyond it, 0 for a NaN; the output to doubles
// gives 0 for a NaN and the largest double of its sign for an infinity.
#include "Audio/KOLMA/KOLMAInputKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tml {
namespace {

using namespace kolmatest;

template <class Sample> Sample sampleFromBits(uint64_t bits) {
    if constexpr (sizeof(Sample) == 4) {
        const uint32_t narrow = uint32_t(bits);
        float v;
        std::memcpy(&v, &narrow, sizeof v);
        return v;
    } else {
        return fromBits(bits);
    }
}

// Values that tell a correct replacement apart: every kind of non-finite sample and the finite
// values nearest to them, as floats or doubles.
template <class Sample> std::vector<Sample> specialValues() {
    typedef std::numeric_limits<Sample> L;
    std::vector<Sample> values = {Sample(0),      -Sample(0),      L::infinity(),      -L::infinity(),
                                  L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(), L::max(),
                                  L::lowest(),    L::min(),        L::denorm_min(),    -L::denorm_min()};
    // NaNs with payloads, and the largest finite magnitude's neighbour below infinity's exponent.
    if constexpr (sizeof(Sample) == 4) {
        values.push_back(sampleFromBits<Sample>(0x7FC12345u));
        values.push_back(sampleFromBits<Sample>(0xFF800001u));
    } else {
        values.push_back(sampleFromBits<Sample>(0x7FF8123456789ABCull));
        values.push_back(sampleFromBits<Sample>(0xFFF0000000000001ull));
    }
    return values;
}

// Ordinary samples with a special value at about every fourth position, so that every lane of a
// vector step meets each kind.
template <class Sample> std::vector<Sample> hostSignal(int n, uint32_t seed) {
    const std::vector<Sample> specials = specialValues<Sample>();
    std::vector<Sample> values(static_cast<size_t>(n));
    uint32_t s = seed * 2654435761u + 12345u;
    for (Sample& v : values) {
        s = s * 1664525u + 1013904223u;
        v = (s >> 30) == 0 ? specials[(s >> 8) % specials.size()] : Sample(double(int32_t(s)) / 2147483648.0);
    }
    return values;
}

template <class Sample> void expectEveryFormTakesInput() {
    const std::vector<KOLMAKernelForm> forms = availableKernelForms();
    for (KOLMAKernelForm form : forms) {
        ScopedKernelForm scope(form);
        for (int n : kernelTestSizes()) {
            for (int misalign = 0; misalign < 4; ++misalign) {
                SCOPED_TRACE(testing::Message()
                             << kolmaKernelFormName(form) << " n=" << n << " misalign=" << misalign);
                // The input starts misalign samples into its vector, the output one further on.
                const std::vector<Sample> signal = hostSignal<Sample>(n, uint32_t(n * 4 + misalign));
                std::vector<Sample> in(size_t(misalign), Sample(0));
                in.insert(in.end(), signal.begin(), signal.end());
                const int outStart = kGuardSamples + (misalign + 1) % 4;
                std::vector<double> out(size_t(outStart + n + kGuardSamples), fromBits(kSentinelBits));

                const int32_t replaced = kolmaTakeInput(out.data() + outStart, in.data() + misalign, n);

                int32_t expected = 0;
                for (int i = 0; i < n; ++i) {
                    const double x = double(signal[size_t(i)]);
                    const bool finite = std::isfinite(x);
                    expected += finite ? 0 : 1;
                    const double largest = std::numeric_limits<float>::max();
                    ASSERT_EQ(bitsOf(out[size_t(outStart + i)]),
                              bitsOf(finite ? std::clamp(x, -largest, largest) : 0.0))
                        << "sample " << i;
                }
                EXPECT_EQ(replaced, expected);
                for (int i = 0; i < outStart; ++i) ASSERT_EQ(bitsOf(out[size_t(i)]), kSentinelBits);
                for (size_t i = size_t(outStart + n); i < out.size(); ++i)
                    ASSERT_EQ(bitsOf(out[i]), kSentinelBits);
            }
        }
    }
}

TEST(KOLMAInputKernelsTest, FloatInputUnderEveryForm) {
    expectEveryFormTakesInput<float>();
}

TEST(KOLMAInputKernelsTest, DoubleInputUnderEveryForm) {
    expectEveryFormTakesInput<double>();
}

// Doubles that tell a correct narrowing apart: ties and near-ties of float rounding, values that
// round to float subnormals, to zero and past the largest float, NaNs with payloads and infinities,
// at about every fourth position among ordinary samples.
std::vector<double> graphOutput(int n, uint32_t seed) {
    typedef std::numeric_limits<float> F;
    const double tie = 1.0 + std::ldexp(1.0, -24);
    const std::vector<double> specials = {tie,
                                          -tie,
                                          std::nextafter(tie, 2.0),
                                          1.0 + 3 * std::ldexp(1.0, -24),
                                          double(F::denorm_min()) * 0.5,
                                          double(F::denorm_min()) * 1.5,
                                          -double(F::min()) * 0.75,
                                          1e-300,
                                          double(F::max()) * (1.0 + std::ldexp(1.0, -25)),
                                          -1e300,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          fromBits(0x7FF8123456789ABCull),
                                          fromBits(0xFFF0000000000001ull),
                                          -0.0};
    std::vector<double> values(static_cast<size_t>(n));
    uint32_t s = seed * 2654435761u + 777u;
    for (double& v : values) {
        s = s * 1664525u + 1013904223u;
        v = (s >> 30) <= 0 ? specials[(s >> 8) % specials.size()] : double(int32_t(s)) / 2147483648.0;
    }
    return values;
}

TEST(KOLMAInputKernelsTest, FloatOutputUnderEveryForm) {
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm scope(form);
        for (int n : kernelTestSizes()) {
            for (int misalign = 0; misalign < 8; misalign += 3) {
                SCOPED_TRACE(testing::Message()
                             << kolmaKernelFormName(form) << " n=" << n << " misalign=" << misalign);
                std::vector<double> in(size_t(misalign), 0.0);
                const std::vector<double> signal = graphOutput(n, uint32_t(n * 8 + misalign));
                in.insert(in.end(), signal.begin(), signal.end());
                const float sentinel = sampleFromBits<float>(0x7FA5A5A5u);
                const int outStart = kGuardSamples + (misalign + 1) % 8;
                std::vector<float> out(size_t(outStart + n + kGuardSamples), sentinel);

                kolmaGiveOutput(out.data() + outStart, in.data() + misalign, n);

                auto floatBits = [](float v) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, sizeof bits);
                    return bits;
                };
                const double largest = std::numeric_limits<float>::max();
                for (int i = 0; i < n; ++i) {
                    const double x = signal[size_t(i)];
                    const float expected = std::isnan(x) ? 0.0f : float(std::clamp(x, -largest, largest));
                    ASSERT_EQ(floatBits(out[size_t(outStart + i)]), floatBits(expected)) << "sample " << i;
                }
                for (int i = 0; i < outStart; ++i) ASSERT_EQ(floatBits(out[size_t(i)]), 0x7FA5A5A5u);
                for (size_t i = size_t(outStart + n); i < out.size(); ++i)
                    ASSERT_EQ(floatBits(out[i]), 0x7FA5A5A5u);
            }
        }
    }
}

TEST(KOLMAInputKernelsTest, DoubleOutput) {
    for (int n : kernelTestSizes()) {
        SCOPED_TRACE(n);
        const std::vector<double> signal = graphOutput(n, uint32_t(n));
        std::vector<double> out(size_t(n) + kGuardSamples, fromBits(kSentinelBits));
        kolmaGiveOutput(out.data(), signal.data(), n);
        const double largest = std::numeric_limits<double>::max();
        for (int i = 0; i < n; ++i) {
            const double x = signal[size_t(i)];
            ASSERT_EQ(bitsOf(out[size_t(i)]), bitsOf(std::isnan(x) ? 0.0 : std::clamp(x, -largest, largest)))
                << "sample " << i;
        }
        for (size_t i = size_t(n); i < out.size(); ++i) ASSERT_EQ(bitsOf(out[i]), kSentinelBits);
    }
}

TEST(KOLMAInputKernelsTest, NoSamplesNoWrites) {
    double out = fromBits(kSentinelBits);
    const float f = std::numeric_limits<float>::quiet_NaN();
    const double d = std::numeric_limits<double>::quiet_NaN();
    float narrowed = std::numeric_limits<float>::infinity();
    for (KOLMAKernelForm form : availableKernelForms()) {
        ScopedKernelForm scope(form);
        for (int32_t n : {0, -1, -512}) {
            EXPECT_EQ(kolmaTakeInput(&out, &f, n), 0);
            EXPECT_EQ(kolmaTakeInput(&out, &d, n), 0);
            kolmaGiveOutput(&narrowed, &d, n);
            kolmaGiveOutput(&out, &d, n);
        }
    }
    EXPECT_EQ(bitsOf(out), kSentinelBits);
    EXPECT_TRUE(std::isinf(narrowed));
}

} // namespace
} // namespace tml
