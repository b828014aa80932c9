// The filter design's own real transform against a direct DFT, and its inverse.
#include "Audio/Filters/CRealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tml;

// Checks the transform for sizes 2 to 128 against a directly summed DFT, then feeds the in-place
// result back through the inverse, so the second half also depends on the packed layout the first
// half verified.
TEST(RealFFTTest, ForwardIsTheDFTInPackedFormAndInverseReturnsHalfTheSizeTimesTheInput) {
    for (int order = 1; order <= 7; ++order) {
        SCOPED_TRACE(order);
        const int n = 1 << order;
        std::vector<double> x(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) x[size_t(j)] = std::sin(0.37 * j * j + 1.0) + 0.25 * (j % 3);
        // The DFT with e^(-2πijk/n): R[0], R[n/2], then R[k], I[k].
        std::vector<double> want(static_cast<size_t>(n));
        for (int k = 0; k <= n / 2; ++k) {
            double re = 0.0, im = 0.0;
            for (int j = 0; j < n; ++j) {
                re += x[size_t(j)] * std::cos(2.0 * M_PI * j * k / n);
                im -= x[size_t(j)] * std::sin(2.0 * M_PI * j * k / n);
            }
            if (k == 0) {
                // Real input makes the sums at k = 0 and k = n/2 purely real, so their real parts
                // can share the first two slots and n doubles hold the whole spectrum.
                want[0] = re;
            } else if (k == n / 2) {
                want[1] = re;
            } else {
                // With n = 8, k = 3 fills slots 6 and 7, the last two; with n = 2 this branch
                // never runs.
                want[size_t(2 * k)] = re;
                want[size_t(2 * k + 1)] = im;
            }
        }
        CRealFFT fft(order);
        EXPECT_EQ(fft.size(), n);
        EXPECT_EQ(fft.inverseScale(), 2.0 / n);
        std::vector<double> data = x;
        fft.transform(1, data.data());
        for (int i = 0; i < n; ++i) EXPECT_NEAR(data[size_t(i)], want[size_t(i)], 1e-12) << i;
        // The inverse is unnormalised: for n = 8 the samples come back 4 times too large, and
        // inverseScale() of 0.25 restores them.
        fft.transform(-1, data.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(data[size_t(i)] * fft.inverseScale(), x[size_t(i)], 1e-13) << i;
    }
}
