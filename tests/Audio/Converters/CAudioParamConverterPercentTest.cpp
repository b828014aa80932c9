// Percentages: fractions shown and typed as percent.
#include "../ParameterTestSupport.h"

using namespace tml;
using namespace tml::audiotest;

TEST_F(ParameterTest, PercentShowsAndParsesPercentages) {
    const CAudioParamConverter& percent = converter("percent");
    const CAudioParamInfo info = rangeInfo({{0.0, 1.0}});
    // 0.9375 is 93.75 percent, which rounds to 93.8 with one decimal and to 94 with none.
    expectDisplays(percent, info,
                   {
                       {0.5, {"50.0", "50", "50.0", "50.0"}},
                       {0.9375, {"93.8", "94", "93.8", "93.8"}},
                       {0.005, {"0.5", "1", "0.5", "0.5"}},
                   });
    // The number is divided by 100 and then clamped, so 150 gives 1.0. A percent sign fails the
    // parse.
    expectParses(percent, info,
                 {
                     {"50", 0.5, true},
                     {"93,75", 0.9375, true},
                     {"150", 1.0, true},
                     {"-5", 0.0, true},
                     {"50%", 0.0, false},
                 });
    // A minimum of 0.2 shows that a failed text yields the minimum and not a fixed 0.
    expectParses(percent, rangeInfo({{0.2, 1.0}}), {{"half", 0.2, false}});
    expectDefinitionParses(percent, info, {{"50", 0.5, true}, {"93.75", 0.9375, true}, {"x", 0.0, false}});

    // The mapping is linear: 0.5 + 0.5 * 0.4375 = 0.71875.
    EXPECT_DOUBLE_EQ(percent.fromNormalized(rangeInfo({{0.5, 0.9375}}), 0, 0.5), 0.71875);
    expectRoundTrips(percent, info, {0.0, 0.5, 0.9375, 0.12345, 1.0});
}
