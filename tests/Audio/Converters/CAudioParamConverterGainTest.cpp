// Gains: amplitude factors shown and typed in decibels.
#include "../ParameterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>
#include <limits>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Turns decibels into an amplitude factor: 0 gives 1.0, 20 gives 10.0 and -12 gives about 0.2512.
double gainDecibels(double d) {
    return std::pow(10.0, d / 20.0);
}

} // namespace

TEST_F(ParameterTest, GainShowsDecibelsParsesThemAndMapsThemEvenly) {
    const CAudioParamConverter& gain = converter("gain");
    const CAudioParamInfo info = rangeInfo({{gainDecibels(-96), gainDecibels(12)}});
    // Shown is 20 * log10(value), so 1.513561248 reads 3.6. In the last row -0.04 dB rounds to
    // zero and must lose its minus sign, except where two decimals keep it as -0.04.
    expectDisplays(gain, info,
                   {
                       {1.0, {"0.0", "0", "0.0", "0.00"}},
                       {0.251188643, {"-12.0", "-12", "-12.0", "-12.00"}},
                       {1.513561248, {"3.6", "4", "3.6", "3.60"}},
                       {0.0000158489, {"-96.0", "-96", "-96.0", "-96.00"}},
                       {gainDecibels(-0.04), {"0.0", "0", "0.0", "-0.04"}},
                   });

    const CAudioParamInfo twelve = rangeInfo({{gainDecibels(-12), gainDecibels(12)}});
    // The expected factors are written to six decimals, hence the wider tolerance of 1e-6. A unit
    // after the number fails the parse and yields the minimum.
    expectParses(gain, twelve,
                 {
                     {"6", 1.995262, true},
                     {"6.0", 1.995262, true},
                     {"6,0", 1.995262, true},
                     {"-6", 0.501187, true},
                     {"20", 3.981072, true},  // clamped to 12 dB
                     {"-40", 0.251189, true}, // clamped to -12 dB
                     {"6 dB", gainDecibels(-12), false},
                     {"6dB", gainDecibels(-12), false},
                 },
                 1e-6);
    // Definition texts are not clamped: 20 gives 10.0 although the range ends near 3.98. A failed
    // text gives 1.0, which is 0 dB.
    expectDefinitionParses(
        gain, twelve, {{"-96", gainDecibels(-96), true}, {"20", 10.0, true}, {"loud", 1.0, false}}, 1e-9);

    // Positions are even in decibels: 0.25 of the way from -12 to 12 is -6 dB, a factor of 0.5012.
    // In reverse, 6 dB lies at (6 + 12) / 24 = 0.75.
    EXPECT_NEAR(gain.fromNormalized(twelve, 0, 0.25), 0.5012, 1e-4);
    EXPECT_NEAR(gain.fromNormalized(twelve, 0, 0.5), 1.0, 1e-12);
    EXPECT_NEAR(gain.toNormalized(twelve, 0, gainDecibels(6)), 0.75, 1e-12);

    expectRoundTrips(gain, info, {1.0, 0.3, 1.513561248, gainDecibels(-95.96), 2.7, gainDecibels(11.97)});
}

TEST_F(ParameterTest, AGainWithoutDecibelsShowsTheMinimum) {
    const CAudioParamConverter& gain = converter("gain");
    const CAudioParamInfo info = rangeInfo({{gainDecibels(-12), gainDecibels(12)}});
    // None of these values has a finite logarithm, so the text falls back to the range's minimum
    // of -12 dB.
    for (double value :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(format(gain, info, value, 0), "-12.0") << value;
}

TEST_F(ParameterTest, DecimalsOutsideTheirRangeFailTheConverter) {
    // Both converters share the rule: 10 is still accepted, and the attribute may be left out.
    for (const char* tag : {"audio:cvt-gain", "audio:cvt-real"}) {
        EXPECT_EQ(create(root, tag, "wide", {{"decimals", "12"}}), "Invalid decimals 12 specified.") << tag;
        EXPECT_EQ(create(root, tag, "negative", {{"decimals", "-1"}}), "Invalid decimals -1 specified.")
            << tag;
        EXPECT_EQ(create(root, tag, "ten", {{"decimals", "10"}}), "") << tag;
        EXPECT_EQ(create(root, tag, "none", {}), "") << tag;
    }
    CObject* object = nullptr;
    ASSERT_EQ(create(root, "audio:cvt-gain", "three", {{"decimals", "3"}}, &object), "");
    EXPECT_EQ(dynamic_cast<CAudioParamConverterGain*>(object)->decimals(), 3);
}
