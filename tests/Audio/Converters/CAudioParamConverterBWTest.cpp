// Bandwidths in octaves with squared normalisation.
#include "../ParameterTestSupport.h"

using namespace tml;
using namespace tml::audiotest;

TEST_F(ParameterTest, BandwidthShowsOctavesAndMapsSquared) {
    const CAudioParamConverter& bw = converter("bw");
    const CAudioParamInfo info = rangeInfo({{0.01, 7.0}});
    expectDisplays(bw, info,
                   {{1.79, {"1.79", "1.79", "1.79", "1.790"}}, {0.01, {"0.01", "0.01", "0.01", "0.010"}}});
    // Numbers are clamped to 0.01..7.0, so 9 gives 7.0. A trailing unit fails the parse and yields
    // the minimum.
    expectParses(bw, info,
                 {{"1.5", 1.5, true}, {"9", 7.0, true}, {"0", 0.01, true}, {"1.5oct", 0.01, false}});
    // A definition text that does not parse is a narrow band, never 0.
    expectDefinitionParses(bw, info, {{"7.0", 7.0, true}, {"wide", 0.001, false}});

    // The position is squared before scaling: 0.01 + 6.99 * 0.5 * 0.5 = 1.7575, shown as 1.76.
    EXPECT_NEAR(bw.fromNormalized(info, 0, 0.5), 1.7575, 1e-12);
    EXPECT_EQ(format(bw, info, bw.fromNormalized(info, 0, 0.5), 0), "1.76");
    // The inverse takes the square root: (1.0 - 0.01) / 6.99 = 0.1416, whose root is 0.3763.
    EXPECT_NEAR(bw.toNormalized(info, 0, 1.0), 0.3763, 1e-4);
    EXPECT_NEAR(bw.toNormalized(info, 0, 1.7575), 0.5, 1e-12);
    EXPECT_NEAR(bw.fromNormalized(info, 0, 0.0), 0.01, 1e-15);
    EXPECT_NEAR(bw.fromNormalized(info, 0, 1.0), 7.0, 1e-15);

    expectRoundTrips(bw, info, {0.01, 1.79, 0.333, 6.999, 3.145});
}
