// The vector logarithm and exponential stay within 2 ulp of the C library's scalar functions over
// the ranges the kernels meet, at both widths, and give the scalar functions' own values for the
// arguments their polynomials do not take.
#include "Audio/KOLMA/KOLMAVectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tml {
namespace {

// The log or exp of every value, four or eight at a time (a short last vector padded with 1).
template <class V, bool Log> KOLMA_LANES_INLINE void vectorMathLanes(std::vector<double>& values) {
    constexpr size_t lanes = kKOLMALaneCount<V>;
    for (size_t i = 0; i < values.size(); i += lanes) {
        double chunk[lanes];
        for (size_t j = 0; j < lanes; ++j) chunk[j] = i + j < values.size() ? values[i + j] : 1.0;
        V x = kolmaLoad<V>(chunk);
        if constexpr (Log)
            kolmaLogInPlace(x);
        else
            kolmaExpInPlace(x);
        kolmaStore(chunk, x);
        for (size_t j = 0; j < lanes && i + j < values.size(); ++j) values[i + j] = chunk[j];
    }
}
template <bool Log> KOLMA_TARGET_AVX2_FMA void vectorMath4(std::vector<double>& values) {
    vectorMathLanes<KOLMALanes4, Log>(values);
}
template <bool Log> KOLMA_TARGET_AVX512_FMA void vectorMath8(std::vector<double>& values) {
    vectorMathLanes<KOLMALanes8, Log>(values);
}

// How many doubles lie between a and b (0 when both are the same NaN-ness or the same value).
double ulpDistance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0 : INFINITY;
    if (a == b) return 0.0;
    int64_t ia, ib;
    std::memcpy(&ia, &a, 8), std::memcpy(&ib, &b, 8);
    if (ia < 0) ia = std::numeric_limits<int64_t>::min() - ia;
    if (ib < 0) ib = std::numeric_limits<int64_t>::min() - ib;
    return double(ia > ib ? uint64_t(ia) - uint64_t(ib) : uint64_t(ib) - uint64_t(ia));
}

struct Width {
    const char* name;
    bool available;
    void (*log)(std::vector<double>&);
    void (*exp)(std::vector<double>&);
};

std::vector<Width> widths() {
    return {{"4 lanes", kolmaKernelFormAvailable(KOLMAKernelForm::avx2) && kolmaHasFusedMultiplyAdd(),
             vectorMath4<true>, vectorMath4<false>},
            {"8 lanes", kolmaKernelFormAvailable(KOLMAKernelForm::avx512) && kolmaHasFusedMultiplyAdd(),
             vectorMath8<true>, vectorMath8<false>}};
}

// The worst distance in ulp from the scalar function over the arguments; special arguments must
// match exactly (a NaN by being a NaN).
double worstUlp(const std::vector<double>& args, void (*vector)(std::vector<double>&),
                double (*scalar)(double), const char* what) {
    std::vector<double> y = args;
    vector(y);
    double worst = 0.0;
    for (size_t i = 0; i < args.size(); ++i) {
        const double expected = scalar(args[i]);
        const double distance = ulpDistance(y[i], expected);
        if (!std::isfinite(expected) || expected == 0.0) {
            EXPECT_EQ(distance, 0.0) << what << "(" << args[i] << ") = " << y[i] << ", not " << expected;
        }
        if (distance > worst) worst = distance;
    }
    return worst;
}

TEST(KOLMAVectorMath, LogAndExpStayWithinTwoUlpOfTheScalarFunctions) {
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937_64 random(11);
    std::vector<double> logArgs{0.0,
                                -0.0,
                                4.9e-324,
                                1e-310,
                                DBL_MIN,
                                DBL_MAX,
                                inf,
                                -inf,
                                -1.0,
                                std::nan(""),
                                1.0,
                                2.0,
                                0.5,
                                M_SQRT2,
                                M_SQRT1_2,
                                std::nextafter(M_SQRT2, 0.0),
                                std::nextafter(M_SQRT1_2, 1.0)};
    // Every binade of the normal range, densely near 1 and at the edges of the reduction.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 200000; ++k) logArgs.push_back(std::exp2(-1022.0 + 2045.0 * unit(random)));
    for (int k = 0; k < 50000; ++k) logArgs.push_back(1.0 + (unit(random) - 0.5) * 1e-3);
    for (double edge : {M_SQRT2, M_SQRT1_2, 1.0})
        for (int k = -2000; k <= 2000; ++k) logArgs.push_back(edge * (1.0 + k * 1e-15));
    std::vector<double> expArgs{0.0, -0.0, 700.0,        -700.0, 709.0,   -745.0,      -800.0,      710.0,
                                inf, -inf, std::nan(""), 1e-300, -1e-300, 0.5 * M_LN2, -0.5 * M_LN2};
    std::uniform_real_distribution<double> range(-700.0, 700.0), gains(-691.0, 0.0);
    for (int k = 0; k < 200000; ++k) expArgs.push_back(range(random));
    for (int k = 0; k < 200000; ++k) expArgs.push_back(gains(random));
    // Halfway between multiples of ln 2 (the largest reduced arguments) and near them.
    for (int n = -1000; n <= 1000; ++n)
        for (double offset : {-0.5, -1e-12, 1e-12, 0.5}) expArgs.push_back((n + offset) * M_LN2);

    int ran = 0;
    for (const Width& width : widths()) {
        if (!width.available) continue;
        ++ran;
        const double logUlp = worstUlp(
            logArgs, width.log, [](double x) { return std::log(x); }, "log");
        const double expUlp = worstUlp(
            expArgs, width.exp, [](double x) { return std::exp(x); }, "exp");
        EXPECT_LE(logUlp, 2.0) << width.name;
        EXPECT_LE(expUlp, 2.0) << width.name;
        RecordProperty(std::string(width.name) + " log ulp", std::to_string(logUlp));
        RecordProperty(std::string(width.name) + " exp ulp", std::to_string(expUlp));
        std::printf("%s: log within %g ulp, exp within %g ulp\n", width.name, logUlp, expUlp);
    }
    if (ran == 0) GTEST_SKIP() << "no AVX2 with fused multiply-add here";
}

} // namespace
} // namespace tml
