// What every converter shares: the decimal text rule, fixed-decimal writing, the label and
// is-discrete attributes, clamping and the linear and logarithmic mappings.
#include "ParameterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterFreq.h"

#include <cmath>

using namespace tml;
using namespace tml::audiotest;

// Feeds the number parser, the fixed-decimal writer and the range mappings with small tables or
// hand-computable ranges. Parser rows run through both string widths, and each expects either a
// value or a refusal. The later tests take converters from the fixture by short name and pass them
// an info whose ranges rangeInfo builds, so one converter can be tried against several ranges.
// Text conversion is checked as a pair of value and success flag.
TEST(AudioParamConverter, TheDecimalTextRuleReadsWholeTextsOfEitherWidth) {
    const struct {
        const char* text;
        double value; // meaningful when parsed
        bool parsed;
    } cases[] = {
        {"12", 12, true},       {"12.5", 12.5, true},  {"12,5", 12.5, true},
        {"-0.25", -0.25, true}, {".5", 0.5, true},     {"12.", 12, true},
        {"-", 0, true},         {"", 0, true},         {"12 ", 0, false},
        {" 12", 0, false},      {"+12", 0, false},     {"1e3", 0, false},
        {"1.2.3", 0, false},    {"1.000,5", 0, false}, {"12dB", 0, false},
        {"12 dB", 0, false},    {"1-2", 0, false},     {"99999999999999999999", 0, false},
    };
    for (const auto& c : cases) {
        for (bool wide : {false, true}) {
            // Starting from the opposite of the expected result makes the row fail if the parser
            // leaves the flag untouched.
            bool ok = !c.parsed;
            const double value = CAudioParamConverter::parseNumber(textOf(c.text, wide), ok);
            EXPECT_EQ(ok, c.parsed) << "'" << c.text << "' wide " << wide;
            if (c.parsed) {
                EXPECT_EQ(value, c.value) << "'" << c.text << "'";
            }
        }
    }
    // A zero unit inside the text is not its end.
    CString withZero("12");
    // The text is now '1', '2', a zero unit and '5'. A parser that stopped at the zero would
    // report 12 as read.
    withZero.appendUnit(0);
    withZero.appendUnit('5');
    bool ok = true;
    CAudioParamConverter::parseNumber(withZero, ok);
    EXPECT_FALSE(ok);
}

TEST(AudioParamConverter, FixedDecimalsRoundHalvesAwayFromZeroWithoutANegativeZero) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {3.14159, 2, "3.14"}, {0.05, 2, "0.05"}, {0, 2, "0.00"},     {-0.04, 1, "0.0"},
        {-0.06, 1, "-0.1"},   {2.5, 0, "3"},     {999.6, 0, "1000"}, {-2.5, 0, "-3"},
    };
    // The sign is decided after rounding: -0.04 with one decimal becomes "0.0", while -0.06
    // reaches "-0.1".
    for (const auto& c : cases) EXPECT_EQ(utf8(CString::fromReal(c.value, c.decimals)), c.text) << c.value;
}

TEST_F(ParameterTest, LabelAndDiscreteFlagComeFromTheAttributes) {
    EXPECT_EQ(utf8(converter("gain").label()), "dB");
    EXPECT_FALSE(converter("gain").isDiscrete());
    EXPECT_TRUE(converter("text").isDiscrete());
    EXPECT_EQ(utf8(converter("real0").label()), "");
    EXPECT_FALSE(converter("real0").isDiscrete());
    EXPECT_TRUE(converter("enum-enable").isDiscrete());
}

TEST_F(ParameterTest, LinearAndLogarithmicMappingsMeetTheRangeEndsAndExtrapolate) {
    const CAudioParamInfo linear = rangeInfo({{-2.0, 6.0}});
    const CAudioParamConverter& real = converter("real");
    // With a span of 8, position 0.5 gives -2 + 4 = 2 and 1.5 gives -2 + 12 = 10, so positions
    // beyond 1 are not clamped here.
    EXPECT_EQ(real.fromNormalized(linear, 0, 0.0), -2.0);
    EXPECT_EQ(real.fromNormalized(linear, 0, 1.0), 6.0);
    EXPECT_EQ(real.fromNormalized(linear, 0, 0.5), 2.0);
    EXPECT_EQ(real.fromNormalized(linear, 0, 1.5), 10.0);
    EXPECT_EQ(real.toNormalized(linear, 0, 10.0), 1.5);

    const CAudioParamInfo logarithmic = rangeInfo({{0.25, 4.0}});
    const CAudioParamConverter& gain = converter("gain");
    // The value is 0.25 * 16^n: the middle gives 0.25 * 4 = 1, and 1.5 gives 0.25 * 64 = 16.
    EXPECT_DOUBLE_EQ(gain.fromNormalized(logarithmic, 0, 0.0), 0.25);
    EXPECT_DOUBLE_EQ(gain.fromNormalized(logarithmic, 0, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(gain.fromNormalized(logarithmic, 0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(gain.toNormalized(logarithmic, 0, 1.0), 0.5);
    EXPECT_NEAR(gain.fromNormalized(logarithmic, 0, 1.5), 16.0, 1e-12);
    const CAudioParamConverter& freq = converter("freq");
    EXPECT_DOUBLE_EQ(freq.toNormalized(logarithmic, 0, 4.0), 1.0);

    // The second component of an info uses its own range.
    const CAudioParamInfo pair = rangeInfo({{0.0, 1.0}, {10.0, 20.0}});
    EXPECT_EQ(real.fromNormalized(pair, 1, 0.5), 15.0);
    EXPECT_EQ(format(real, pair, 12.345, 0, 1), "12.35");
}

TEST_F(ParameterTest, ThePlainNumberKindsTakeTheEmptyTextAsZeroAndClampIt) {
    // Zero lies below this range and is raised to 20. For gain the zero is read as 0 dB, which is
    // the factor 1.
    EXPECT_EQ(parse(converter("freq"), rangeInfo({{20, 20000}}), ""), std::make_pair(20.0, true));
    EXPECT_EQ(parse(converter("gain"), rangeInfo({{0.25, 4.0}}), ""), std::make_pair(1.0, true));
    EXPECT_EQ(parse(converter("real"), rangeInfo({{-1, 1}}), ""), std::make_pair(0.0, true));
    // The ratio converter is the contrast: it refuses the empty text.
    EXPECT_EQ(parse(converter("ratio2"), rangeInfo({{0.999, 0.05}}), "").second, false);
}
