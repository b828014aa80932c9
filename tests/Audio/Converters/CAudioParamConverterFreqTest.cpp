// Frequencies: hertz, and kilohertz with a "k" suffix.
#include "../ParameterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterFreq.h"

using namespace tml;
using namespace tml::audiotest;

TEST_F(ParameterTest, FrequencyShowsHertzAndSwitchesToKilohertz) {
    const CAudioParamConverter& freq = converter("freq");
    const CAudioParamInfo info = rangeInfo({{1.0, 22000.0}});
    // The first text picks its form after rounding, so 999.6 turns into 1.00k and 9996 into 10.0k.
    // The second goes by the value itself: 999.6 is still 1000 without a suffix, and 9996 is 10.0k
    // where 10000 is 10k. The fourth stays in hertz with two decimals.
    expectDisplays(freq, info,
                   {
                       {20, {"20.0", "20", "20.0", "20.00"}},
                       {99.9, {"99.9", "100", "99.9", "99.90"}},
                       {440, {"440", "440", "440", "440.00"}},
                       {999.4, {"999", "999", "999", "999.40"}},
                       {999.6, {"1.00k", "1000", "1.00k", "999.60"}},
                       {1000, {"1.00k", "1.0k", "1.00k", "1000.00"}},
                       {2500, {"2.50k", "2.5k", "2.50k", "2500.00"}},
                       {9994, {"9.99k", "10.0k", "9.99k", "9994.00"}},
                       {9996, {"10.0k", "10.0k", "10.0k", "9996.00"}},
                       {10000, {"10.0k", "10k", "10.0k", "10000.00"}},
                       {20000, {"20.0k", "20k", "20.0k", "20000.00"}},
                   });
    // Negative frequencies never take the kilohertz form; the control surface's function is the same.
    EXPECT_EQ(utf8(CAudioParamConverterFreq::formatFrequency(-5000, 0)), "-5000.0");
    // A negative value is formatted like a small one such as 20: one decimal for type 0, none for
    // type 1.
    EXPECT_EQ(utf8(CAudioParamConverterFreq::formatFrequency(-5000, 1)), "-5000");
    EXPECT_EQ(utf8(CAudioParamConverterFreq::formatFrequency(2500, 0)), "2.50k");

    const CAudioParamInfo audible = rangeInfo({{20.0, 21000.0}});
    // A comma is a decimal point and not a thousands separator. The k must follow the number
    // directly and end the text; a k alone is accepted and ends at the minimum.
    expectParses(freq, audible,
                 {
                     {"1k", 1000, true},
                     {"1K", 1000, true},
                     {"1000", 1000, true},
                     {"1000,0", 1000, true},
                     {"2.5k", 2500, true},
                     {"2,5K", 2500, true},
                     {"k", 20, true},
                     {"30000", 21000, true},
                     {"5", 20, true},
                     {"1 kHz", 20, false},
                     {"1k5", 20, false},
                     {"2.5 k", 20, false},
                     {"kk", 20, false},
                 });
    // A definition text that fails gives 0, not the minimum of 20.
    expectDefinitionParses(
        freq, audible,
        {{"21000.0", 21000, true}, {"2.5k", 2500, true}, {"high", 0, false}, {"1 k", 0, false}});

    // Equal steps multiply the frequency equally: 20 * 1000^0.25 = 112.47 and 20 * 1000^0.5 =
    // 632.46.
    const CAudioParamInfo range = rangeInfo({{20.0, 20000.0}});
    const struct {
        double x;
        double value;
        const char* shown;
    } positions[] = {{0.25, 112.47, "112"}, {0.5, 632.46, "632"}, {0.75, 3556.56, "3.56k"}};
    for (const auto& p : positions) {
        const double value = freq.fromNormalized(range, 0, p.x);
        EXPECT_NEAR(value, p.value, 0.01);
        EXPECT_EQ(format(freq, range, value, 0), p.shown);
        EXPECT_NEAR(freq.toNormalized(range, 0, value), p.x, 1e-12);
    }

    // The pairs 999.4 and 999.6, and 9994 and 9996, lie on either side of a change of format.
    expectRoundTrips(freq, info, {20, 99.9, 440, 999.4, 999.6, 2500, 9994, 9996, 12345, 21999});
}
