#include "Platform/RealFFT.h"

#include "GuardedMemory.h"
#include "SanitizerSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#if TML_TEST_ASAN
#define TML_REALFFT_COUNTS_ALLOCATIONS 1
#endif

namespace fft = tml::realFFT;
using tml::test::GuardedDoubles;
using tml::test::GuardedMemory;

namespace {

// A set-up as a user keeps it: descriptor storage, scratch and work area, each with guard zones, placed at
// the given byte offsets from an aligned address.
struct Transform {
    fft::Sizes sizes;
    GuardedMemory descriptorStorage;
    GuardedMemory scratch;
    GuardedMemory work;
    void* descriptor = nullptr;

    static fft::Sizes sizesOf(int order) {
        fft::Sizes sizes;
        EXPECT_TRUE(fft::querySizes(order, sizes));
        return sizes;
    }
    explicit Transform(int order, size_t descriptorOffset = 0, size_t workOffset = 0)
        : sizes(sizesOf(order)), descriptorStorage(size_t(sizes.descriptorBytes), descriptorOffset),
          scratch(size_t(sizes.initBytes)), work(size_t(sizes.workBytes), workOffset) {
        descriptor =
            fft::initDescriptor(order, descriptorStorage.data(), sizes.initBytes ? scratch.data() : nullptr);
    }
    bool intact() const { return descriptorStorage.intact() && scratch.intact() && work.intact(); }
};

std::vector<double> randomSignal(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x) v = value(random);
    return x;
}

// Bin k of the spectrum of x by the definition, in long double: X[k] = sum x[j] exp(-2 pi i jk / N),
// with the angles from a table of exp(-2 pi i m / N) indexed by jk modulo N.
struct NaiveDFT {
    explicit NaiveDFT(const std::vector<double>& signal) : x(signal), n(int(signal.size())) {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int m = 0; m < n; ++m) {
            cosines.push_back(cosl(-2 * pi * m / n));
            sines.push_back(sinl(-2 * pi * m / n));
        }
    }
    void bin(int k, long double& re, long double& im) const {
        re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            const size_t m = size_t((int64_t(j) * k) % n);
            re += x[size_t(j)] * cosines[m];
            im += x[size_t(j)] * sines[m];
        }
    }
    const std::vector<double>& x;
    int n;
    std::vector<long double> cosines, sines;
};

class RealFFTTest : public ::testing::Test {
protected:
    // Every order planned from the build's wisdom, as in a plug-in once its set-ups of every order were
    // made. Each test sets this up for itself: the plans are the process's, and the tests of planning
    // release them and leave only some orders planned again.
    void SetUp() override { ASSERT_TRUE(fft::planAll()); }
};

} // namespace

TEST_F(RealFFTTest, SizesAndSpecsExistForOrdersOneToFifteenOnly) {
    for (int order : {0, -1, 16, 17, 30}) {
        fft::Sizes sizes;
        sizes.descriptorBytes = 5;
        EXPECT_FALSE(fft::querySizes(order, sizes)) << order;
        EXPECT_EQ(sizes.descriptorBytes, 0);
        EXPECT_EQ(sizes.workBytes, 0);
        GuardedMemory storage(64);
        EXPECT_EQ(fft::initDescriptor(order, storage.data(), nullptr), nullptr) << order;
        EXPECT_TRUE(storage.intact());
    }
    for (int order = fft::kMinOrder; order <= fft::kMaxOrder; ++order) {
        EXPECT_TRUE(fft::isPlanned(order)) << order;
        // Specs are placed inside their storage whatever its alignment.
        for (size_t offset : {0, 1, 4, 12}) {
            Transform setUp(order, offset, 0);
            ASSERT_NE(setUp.descriptor, nullptr);
            const auto* descriptor = static_cast<const uint8_t*>(setUp.descriptor);
            const auto* storage = static_cast<const uint8_t*>(setUp.descriptorStorage.data());
            EXPECT_GE(descriptor, storage);
            EXPECT_LT(descriptor, storage + setUp.sizes.descriptorBytes);
            EXPECT_EQ(fft::descriptorOrder(setUp.descriptor), order);
            EXPECT_TRUE(setUp.intact()) << order;
        }
    }
    // The work area holds FFTW's N + 2 doubles and the inverse's N real outputs behind them, at an
    // aligned address inside it.
    fft::Sizes sizes;
    ASSERT_TRUE(fft::querySizes(15, sizes));
    EXPECT_GE(size_t(sizes.workBytes), sizeof(double) * (32768 + 4 + 32768) + fft::kAlignment - 1);
}

TEST_F(RealFFTTest, AnImpulseGivesOneInEveryBin) {
    for (int order = fft::kMinOrder; order <= fft::kMaxOrder; ++order) {
        const int n = 1 << order;
        Transform setUp(order);
        GuardedDoubles data{size_t(n)};
        for (int i = 0; i < n; ++i) data[size_t(i)] = i == 0 ? 1.0 : 0.0;
        fft::forward(data.values(), setUp.descriptor, setUp.work.data());
        EXPECT_EQ(data[0], 1.0) << order;
        EXPECT_EQ(data[1], 1.0) << order;
        for (int k = 1; k < n / 2; ++k) {
            EXPECT_EQ(data[size_t(2 * k)], 1.0) << order << " bin " << k;
            EXPECT_EQ(data[size_t(2 * k + 1)], 0.0) << order << " bin " << k;
        }
        EXPECT_TRUE(data.intact());
        EXPECT_TRUE(setUp.intact());
    }
}

TEST_F(RealFFTTest, ForwardMatchesTheDefinitionInLongDouble) {
    for (int order = 1; order <= 15; ++order) {
        const int n = 1 << order;
        const std::vector<double> x = randomSignal(n, unsigned(order));
        const NaiveDFT naive(x);
        // Misaligned data and work area: the transform aligns inside its work area.
        Transform setUp(order, 4, 8);
        GuardedDoubles data(size_t(n), 8);
        data.assign(x);
        fft::forward(data.values(), setUp.descriptor, setUp.work.data());
        // An FFT's error grows with log N; the magnitudes here are up to about sqrt(N).
        const long double tolerance = 1e-14L * order * std::sqrt(double(n)) + 1e-15L;
        // Every bin up to N = 4096; beyond, both ends and 250 bins spread over the rest (the naive DFT
        // costs N operations a bin).
        std::vector<int> bins;
        for (int k = 0; k <= n / 2; ++k)
            if (n <= 4096 || k < 4 || k > n / 2 - 4 || k % (n / 500) == 1) bins.push_back(k);
        long double worst = 0;
        for (int k : bins) {
            long double re, im;
            naive.bin(k, re, im);
            if (k == 0)
                worst = std::max(worst, fabsl(data[0] - re));
            else if (k == n / 2)
                worst = std::max(worst, fabsl(data[1] - re));
            else {
                worst = std::max(worst, fabsl(data[size_t(2 * k)] - re));
                worst = std::max(worst, fabsl(data[size_t(2 * k + 1)] - im));
            }
        }
        EXPECT_LE(worst, tolerance) << "order " << order;
        EXPECT_TRUE(data.intact()) << order;
        EXPECT_TRUE(setUp.intact()) << order;
    }
}

TEST_F(RealFFTTest, InverseOfForwardIsNTimesTheInputAndParsevalHolds) {
    for (int order = fft::kMinOrder; order <= fft::kMaxOrder; ++order) {
        const int n = 1 << order;
        const std::vector<double> x = randomSignal(n, 100u + unsigned(order));
        Transform setUp(order);
        GuardedDoubles data{size_t(n)};
        data.assign(x);
        fft::forward(data.values(), setUp.descriptor, setUp.work.data());

        // Parseval for the packed layout: sum x^2 = (X0^2 + X(N/2)^2 + 2 sum |Xk|^2) / N.
        long double timeEnergy = 0, spectrumEnergy = 0;
        for (double v : x) timeEnergy += (long double)v * v;
        spectrumEnergy = (long double)data[0] * data[0] + (long double)data[1] * data[1];
        for (int i = 2; i < n; ++i) spectrumEnergy += 2.0L * data[size_t(i)] * data[size_t(i)];
        EXPECT_NEAR(double(spectrumEnergy / n), double(timeEnergy), 1e-12 * double(timeEnergy)) << order;

        fft::inverse(data.values(), setUp.descriptor, setUp.work.data());
        double worst = 0;
        for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(data[size_t(i)] - n * x[size_t(i)]));
        EXPECT_LE(worst, 1e-15 * n * order) << order;
        EXPECT_TRUE(data.intact());
        EXPECT_TRUE(setUp.intact());
    }
}

TEST_F(RealFFTTest, InverseReadsThePackedLayout) {
    // A spectrum with only the Nyquist value, and one with only bin 1 (cos), of N = 8.
    const int order = 3, n = 8;
    Transform setUp(order);
    GuardedDoubles data(n);
    data.assign({0, 2.0, 0, 0, 0, 0, 0, 0});
    fft::inverse(data.values(), setUp.descriptor, setUp.work.data());
    for (int j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(data[size_t(j)], j % 2 ? -2.0 : 2.0) << j;

    data.assign({0, 0, 1.0, 0, 0, 0, 0, 0});
    fft::inverse(data.values(), setUp.descriptor, setUp.work.data());
    for (int j = 0; j < n; ++j) EXPECT_NEAR(data[size_t(j)], 2.0 * std::cos(2 * M_PI * j / n), 1e-15) << j;
    // The forward transform of that cosine is a real value in bin 1 (and its imaginary part 0).
    fft::forward(data.values(), setUp.descriptor, setUp.work.data());
    const double expected[] = {0, 0, 8.0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) EXPECT_NEAR(data[size_t(i)], expected[i], 1e-14) << i;
    EXPECT_TRUE(data.intact());
    EXPECT_TRUE(setUp.intact());
}

TEST_F(RealFFTTest, ResultsDoNotDependOnWhereTheBuffersLie) {
    const int order = 9, n = 512;
    const std::vector<double> x = randomSignal(n, 7);
    std::vector<double> reference;
    for (size_t dataOffset : {0, 8, 16, 24}) {
        for (size_t workOffset : {0, 8, 16, 24}) {
            Transform setUp(order, 0, workOffset);
            GuardedDoubles data(size_t(n), dataOffset);
            data.assign(x);
            fft::forward(data.values(), setUp.descriptor, setUp.work.data());
            fft::inverse(data.values(), setUp.descriptor, setUp.work.data());
            const std::vector<double> result = data.toVector();
            if (reference.empty()) reference = result;
            EXPECT_EQ(result, reference) << dataOffset << " " << workOffset;
            EXPECT_TRUE(data.intact());
            EXPECT_TRUE(setUp.intact());
        }
    }
}

#if TML_REALFFT_COUNTS_ALLOCATIONS
namespace {
thread_local int t_allocations = 0;
}

TEST_F(RealFFTTest, SettingUpAndTransformingAllocateNothing) {
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { ++t_allocations; },
                                                  [](const volatile void*) {});
        return true;
    }();
    (void)installed;
    // FFTW's in-place inverse solvers allocated a buffer on each execution for most orders from 7 up.
    for (int order = fft::kMinOrder; order <= fft::kMaxOrder; ++order) {
        const int n = 1 << order;
        GuardedDoubles data{size_t(n)};
        data.assign(randomSignal(n, 3));
        GuardedMemory storage(64);
        fft::Sizes sizes;
        ASSERT_TRUE(fft::querySizes(order, sizes));
        GuardedMemory work(size_t(sizes.workBytes));
        const int before = t_allocations;
        void* descriptor = fft::initDescriptor(order, storage.data(), nullptr);
        fft::forward(data.values(), descriptor, work.data());
        const int forward = t_allocations - before;
        fft::inverse(data.values(), descriptor, work.data());
        EXPECT_EQ(forward, 0) << "forward, order " << order;
        EXPECT_EQ(t_allocations - before - forward, 0) << "inverse, order " << order;
    }
}
#endif

TEST_F(RealFFTTest, WithoutPlansTransformsLeaveTheDataAndASetUpMadeBeforeThePlansUsesThem) {
    const int order = 4, n = 16;
    const std::vector<double> x = randomSignal(n, 11);
    fft::releaseAll();
    EXPECT_FALSE(fft::isPlanned(order));
    Transform setUp(order);
    GuardedDoubles data{size_t(n)};
    data.assign(x);
    fft::forward(data.values(), setUp.descriptor, setUp.work.data());
    fft::inverse(data.values(), setUp.descriptor, setUp.work.data());
    EXPECT_EQ(data.toVector(), x);
    // Planned later (as by an instance's first resume), the same set-up transforms.
    ASSERT_TRUE(fft::ensurePlanned());
    ASSERT_TRUE(fft::ensurePlanned());
    data.assign(x);
    fft::forward(data.values(), setUp.descriptor, setUp.work.data());
    fft::inverse(data.values(), setUp.descriptor, setUp.work.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(data[size_t(i)], n * x[size_t(i)], 1e-13);
}

TEST_F(RealFFTTest, PlansFromTheBuildsWisdomGiveTheBitsOfPlansFromTheSearch) {
    // Planned as the plug-in plans: the orders the graphs take at the first resume, each larger one by
    // its first set-up; the planning takes the wisdom the build recorded with this FFTW.
    fft::releaseAll();
    ASSERT_TRUE(fft::ensurePlanned());
    for (int order = fft::kCommonMaxOrder + 1; order <= fft::kMaxOrder; ++order)
        ASSERT_TRUE(fft::ensurePlanned(order));
    EXPECT_TRUE(fft::plannedFromWisdom());
    auto transformAll = [] {
        std::vector<std::vector<double>> results;
        for (int order = fft::kMinOrder; order <= fft::kMaxOrder; ++order) {
            const int n = 1 << order;
            // An order that is not planned leaves the data as it is, which would match without a transform.
            EXPECT_TRUE(fft::isPlanned(order)) << order;
            Transform setUp(order);
            GuardedDoubles data{size_t(n)};
            data.assign(randomSignal(n, 300u + unsigned(order)));
            fft::forward(data.values(), setUp.descriptor, setUp.work.data());
            results.push_back(data.toVector());
            fft::inverse(data.values(), setUp.descriptor, setUp.work.data());
            results.push_back(data.toVector());
        }
        return results;
    };
    const std::vector<std::vector<double>> fromWisdom = transformAll();
    fft::releaseAll();
    ASSERT_TRUE(fft::planAll(false));
    EXPECT_FALSE(fft::plannedFromWisdom());
    const std::vector<std::vector<double>> fromSearch = transformAll();
    ASSERT_EQ(fromWisdom.size(), fromSearch.size());
    for (size_t k = 0; k < fromWisdom.size(); ++k)
        EXPECT_EQ(fromWisdom[k], fromSearch[k]) << (k % 2 ? "inverse" : "forward") << ", order " << k / 2 + 1;
    // Planned again from the wisdom, as the tests found the plans.
    fft::releaseAll();
    ASSERT_TRUE(fft::planAll());
    EXPECT_TRUE(fft::plannedFromWisdom());
}

namespace {

// Random pairs with a spread of magnitudes, so that rounding differences would show.
std::vector<double> randomPairs(int pairs, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<double> v(size_t(2 * pairs));
    for (double& d : v) d = std::ldexp(mantissa(random), exponent(random));
    return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
    return true;
}

} // namespace

TEST_F(RealFFTTest, ComplexProductsFollowTheFormulaInPlaceOrNot) {
    // (1 + 2i)(3 - 4i) = 11 + 2i; added to (0.5, -0.5).
    {
        const double a[] = {1, 2}, b[] = {3, -4};
        double out[] = {0.5, -0.5};
        fft::complexMul(a, b, out, 1);
        EXPECT_EQ(out[0], 11.0);
        EXPECT_EQ(out[1], 2.0);
        out[0] = 0.5, out[1] = -0.5;
        fft::complexMulAdd(a, b, out, 1);
        EXPECT_EQ(out[0], 11.5);
        EXPECT_EQ(out[1], 1.5);
    }
    std::vector<int> counts;
    for (int c = 0; c <= 40; ++c) counts.push_back(c);
    counts.insert(counts.end(), {511, 512, 4095});
    // Where the output lies: a buffer of its own, or in place over a or b.
    enum Place { kSeparate, kOverA, kOverB };
    for (bool add : {false, true}) {
        for (int pairs : counts) {
            for (size_t misalignment : {0, 8}) {
                for (Place place : {kSeparate, kOverA, kOverB}) {
                    const std::vector<double> a = randomPairs(pairs, unsigned(pairs) * 3 + 1);
                    const std::vector<double> b = randomPairs(pairs, unsigned(pairs) * 3 + 2);
                    const std::vector<double> o = place == kOverA ? a
                                                  : place == kOverB
                                                      ? b
                                                      : randomPairs(pairs, unsigned(pairs) * 3 + 3);
                    // Each sum in the stated order, rounded to double at every step.
                    std::vector<double> expected(o.size());
                    for (size_t k = 0; k < size_t(pairs); ++k) {
                        const double re = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
                        const double im = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
                        expected[2 * k] = add ? o[2 * k] + re : re;
                        expected[2 * k + 1] = add ? o[2 * k + 1] + im : im;
                    }
                    GuardedDoubles ga(size_t(2 * pairs), misalignment), gb(size_t(2 * pairs), 0),
                        go(size_t(2 * pairs), misalignment);
                    ga.assign(a);
                    gb.assign(b);
                    go.assign(o);
                    GuardedDoubles& out = place == kOverA ? ga : place == kOverB ? gb : go;
                    (add ? fft::complexMulAdd : fft::complexMul)(ga.values(), gb.values(), out.values(),
                                                                 pairs);
                    EXPECT_TRUE(sameBits(out.toVector(), expected))
                        << (add ? "multiply-add " : "product ") << pairs << " pairs, misalignment "
                        << misalignment << ", place " << place;
                    EXPECT_TRUE(ga.intact() && gb.intact() && go.intact()) << pairs << " pairs";
                }
            }
        }
    }
}
