// Plain numbers with a fixed count of decimals.
#include "../ParameterTestSupport.h"

#include <limits>

using namespace tml;
using namespace tml::audiotest;

// Checks the two plain-number converters over the range -60 to 400, from value to text and from
// text back to value. "real" keeps two decimals and "real0" none, and the second text of each row
// is the short one without decimals.
TEST_F(ParameterTest, RealShowsItsDecimalsAndParsesPlainNumbers) {
    const CAudioParamConverter& real = converter("real");
    const CAudioParamInfo info = rangeInfo({{-60.0, 400.0}});
    expectDisplays(real, info,
                   {
                       {-15.0, {"-15.00", "-15", "-15.00", "-15.00"}},
                       {0.2, {"0.20", "0", "0.20", "0.20"}},
                       {400.0, {"400.00", "400", "400.00", "400.00"}},
                   });
    expectDisplays(converter("real0"), info, {{6.4, {"6", "6", "6", "6"}}});
    // Numbers outside the range parse but are clamped, so "1000" gives 400 and "-61" gives -60. A
    // refused text yields the minimum.
    expectParses(real, info,
                 {
                     {"-15", -15.0, true},
                     {"12,25", 12.25, true},
                     {"1000", 400.0, true},
                     {"-61", -60.0, true},
                     {"1e2", -60.0, false},
                 });
    // Here a refused text yields 0.0, not the minimum of -60.
    expectDefinitionParses(real, info, {{"-60", -60.0, true}, {"twelve", 0.0, false}});

    // A value that is not a number shows as the minimum.
    EXPECT_EQ(format(real, info, std::numeric_limits<double>::quiet_NaN(), 0), "-60.00");
    expectRoundTrips(real, info, {-15.0, 0.2, 0.005, 399.996, 123.456});
}
