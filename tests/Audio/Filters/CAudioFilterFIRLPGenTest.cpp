// The FIR low-pass generator: the resampling filters of the shared description, the symmetry of
// its taps, sharpening by self-convolution, and its values.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterFIRLPGen.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

constexpr double kFs = 44100.0;

class FIRLPGenTest : public FilterTest {
protected:
    Stages design(double length, double freq, double power) {
        return generate(gen("firlp"), kFs, {{"length", length}, {"freq", freq}, {"power", power}});
    }
    Stages plain(double length, double freq) {
        return generate(gen("firlp"), kFs, {{"length", length}, {"freq", freq}});
    }
};

} // namespace

TEST_F(FIRLPGenTest, ResamplingFiltersHaveTheirLengthsAndDelays) {
    const struct {
        double length, freq;
        int plainTaps, sharpTaps, plainLatency, sharpLatency;
    } cases[] = {
        {253.0 / 44100.0, 10788.0, 259, 518, 129, 258}, // steep: h = 129.279..., v = 129
        {30.0 / 44100.0, 12000.0, 27, 54, 13, 26},      // soft: h = 13.78125, v = 13
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freq);
        const Stages once = plain(c.length, c.freq);
        const Stages twice = design(c.length, c.freq, 1.0);
        ASSERT_EQ(once->stages.count(), 1);
        ASSERT_EQ(twice->stages.count(), 1);
        const CArray<double>& h = once->stages[0]->b;
        const CArray<double>& s = twice->stages[0]->b;
        EXPECT_EQ(h.count(), c.plainTaps);
        EXPECT_EQ(s.count(), c.sharpTaps);
        EXPECT_EQ(once->latency, c.plainLatency);
        EXPECT_EQ(twice->latency, c.sharpLatency);
        EXPECT_EQ(once->stages[0]->kernelSet, nullptr);
        EXPECT_TRUE(once->stages[0]->a.isEmpty());

        // Symmetric about the centre tap, which is ωc / π.
        const int v = c.plainLatency;
        EXPECT_NEAR(h[v], 2.0 * c.freq / kFs, 1e-15);
        for (int j = 0; j < h.count(); ++j) EXPECT_NEAR(h[j], h[2 * v - j], 1e-13) << j;
        for (int j = 0; j < s.count() - 1; ++j) EXPECT_NEAR(s[j], s[2 * c.sharpLatency - j], 1e-13) << j;
        // The windowed sinc passes about unity, not forced to it.
        double sum = 0.0;
        for (double tap : h) sum += tap;
        EXPECT_NEAR(sum, 1.0, 1e-3);

        // Sharpening squares the spectrum, over the pass band and the stop band alike; the last
        // kept tap is zero.
        for (double f = 0.0; f <= 0.5; f += 0.01) {
            const std::complex<double> H = tapResponse(h, f);
            EXPECT_NEAR(std::abs(tapResponse(s, f) - H * H), 0.0, 1e-13) << f;
        }
        EXPECT_NEAR(s[s.count() - 1], 0.0, 1e-15);
    }
}

TEST_F(FIRLPGenTest, PowerRoundsHalvesAwayFromZero) {
    const double length = 30.0 / 44100.0, freq = 12000.0;
    EXPECT_EQ(design(length, freq, 0.4)->stages[0]->b.count(), 27);
    EXPECT_EQ(design(length, freq, 0.5)->stages[0]->b.count(), 54);
    EXPECT_EQ(design(length, freq, -0.5)->stages[0]->b.count(), 27);
    EXPECT_EQ(design(length, freq, 2.0)->stages[0]->b.count(), 108);
    EXPECT_EQ(design(length, freq, 2.0)->latency, 52);
    EXPECT_EQ(arrayOf(plain(length, freq)->stages[0]->b), arrayOf(design(length, freq, 0.0)->stages[0]->b));
    // Two squarings give the fourth power.
    const Stages once = plain(length, freq);
    const Stages fourfold = design(length, freq, 2.0);
    for (double f = 0.0; f <= 0.5; f += 0.05)
        EXPECT_NEAR(std::abs(tapResponse(fourfold->stages[0]->b, f) -
                             std::pow(tapResponse(once->stages[0]->b, f), 4)),
                    0.0, 1e-13);
}

TEST_F(FIRLPGenTest, ShortAndMissingDesigns) {
    // h below 1: the single tap ωc / π and no delay.
    const Stages single = plain(1e-6, 10000.0);
    ASSERT_EQ(single->stages.count(), 1);
    ASSERT_EQ(single->stages[0]->b.count(), 1);
    EXPECT_NEAR(single->stages[0]->b[0], 2.0 * 10000.0 / kFs, 1e-15);
    EXPECT_EQ(single->latency, 0);
    // The latency adds to what the list holds.
    CAudioFilterStageList stages;
    stages.latency = 5;
    const Values values = {{"length", 30.0 / 44100.0}, {"freq", 12000.0}};
    gen("firlp").generate(stages, kFs, values.values.data(), 2, values.index, nullptr, nullptr);
    EXPECT_EQ(stages.latency, 18);
    // Without a length or a frequency, or with values that are not positive: nothing.
    EXPECT_EQ(generate(gen("firlp"), kFs, {{"freq", 12000.0}})->stages.count(), 0);
    EXPECT_EQ(generate(gen("firlp"), kFs, {{"length", 0.001}})->stages.count(), 0);
    EXPECT_EQ(plain(0.001, 0.0)->stages.count(), 0);
    EXPECT_EQ(plain(-0.001, 1000.0)->stages.count(), 0);
    EXPECT_EQ(generate(gen("firlp"), 0.0, values)->stages.count(), 0);
    // A filter too long to hold.
    EXPECT_EQ(plain(1000.0, 1.0)->stages.count(), 0);
    EXPECT_EQ(design(30.0 / 44100.0, 12000.0, 40.0)->stages.count(), 0);
}
