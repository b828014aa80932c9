// Times shown through a scale, with linear, squared or logarithmic normalisation.
#include "../ParameterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterTime.h"

using namespace tml;
using namespace tml::audiotest;

// Checks time converters that differ in display scale, number of decimals and normalisation curve.
// The first test compares the texts of several converters for the same values and then parses
// texts back, the second works out points on each curve, and the third creates converters directly
// to see which scales are refused.
TEST_F(ParameterTest, TimeShowsItsScaleWithDecimalsByMagnitude) {
    const CAudioParamInfo info = rangeInfo({{0.0, 5.0}});
    const CAudioParamConverter& time = converter("time");
    const CAudioParamConverter& precise = converter("time-precise");
    const CAudioParamConverter& exact = converter("time-exact");
    // "time" shows a value of 0.005 as 5.00, a factor of 1000, and drops decimals as the shown
    // number grows. Rounding makes 0.0996 read "100" normally, while the precise form keeps
    // "99.6". The short form changes unit for larger values and marks that with a star: 0.5 reads
    // "0.5*" instead of "500".
    const struct {
        double value;
        const char* normal; // types 0, 2 and 3
        const char* short1;
        const char* precise;
        const char* exact;
    } cases[] = {
        {0.00001, "0.01", "0.0", "0.010", "0.01"},  {0.005, "5.00", "5.0", "5.000", "5.00"},
        {0.02, "20.0", "20", "20.00", "20.00"},     {0.5, "500", "0.5*", "500.0", "500.00"},
        {5.0, "5000", "5.0*", "5000.0", "5000.00"}, {0.0096, "9.6", "10", "9.60", "9.60"},
        {0.0996, "100", "0.1*", "99.6", "99.60"},
    };
    for (const auto& c : cases) {
        for (int type : {0, 2, 3}) EXPECT_EQ(format(time, info, c.value, type), c.normal) << c.value;
        EXPECT_EQ(format(time, info, c.value, 1), c.short1) << c.value;
        EXPECT_EQ(format(precise, info, c.value, 0), c.precise) << c.value;
        EXPECT_EQ(format(exact, info, c.value, 0), c.exact) << c.value;
    }
    // This converter shows the value unscaled, so 45 stays 45.0.
    const CAudioParamConverter& seconds = converter("time-sec");
    const CAudioParamInfo minute = rangeInfo({{0.0, 60.0}});
    expectDisplays(seconds, minute,
                   {{0.5, {"0.50", "0.5", "0.50", "0.50"}}, {45, {"45.0", "45", "45.0", "45.0"}}});

    // Typed numbers are in the shown unit: "250" becomes 250 / 1000 = 0.25. "9000" would be 9.0
    // and is clamped to 5.0, and "-1" is clamped to 0.0 but still counts as parsed. A unit suffix
    // makes the text fail.
    expectParses(time, info,
                 {{"250", 0.25, true},
                  {"0,5", 0.0005, true},
                  {"9000", 5.0, true},
                  {"250ms", 0.0, false},
                  {"-1", 0.0, true}},
                 1e-15);
    expectParses(seconds, minute, {{"45", 45.0, true}});
    expectDefinitionParses(time, info, {{"5000.0", 5.0, true}, {"slow", 0.0, false}}, 1e-15);

    expectRoundTrips(time, info, {0.00001, 0.005, 0.02, 0.5, 5.0, 0.0096, 0.0996, 0.1234});
    expectRoundTrips(precise, info, {0.00001, 0.0996, 0.5, 1.2345});
    expectRoundTrips(exact, info, {0.00001, 0.0996, 0.5, 1.2345});
}

TEST_F(ParameterTest, TimeNormalisationIsSquaredLinearOrLogarithmic) {
    const CAudioParamInfo release = rangeInfo({{0.0, 5.0}});
    const CAudioParamConverter& time = converter("time");
    // Squared: 0.5 * 0.5 * 5.0 = 1.25. The inverse takes the root, sqrt(0.5 / 5.0) = 0.3162.
    EXPECT_DOUBLE_EQ(time.fromNormalized(release, 0, 0.5), 1.25);
    EXPECT_NEAR(time.toNormalized(release, 0, 0.5), 0.3162, 1e-4);
    // "time-exact" is linear: half of 5.0 is 2.5, and 1.0 / 5.0 is 0.2.
    EXPECT_DOUBLE_EQ(converter("time-exact").fromNormalized(release, 0, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(converter("time-exact").toNormalized(release, 0, 1.0), 0.2);

    // The logarithmic curve works on the ratio of the limits, so this range starts above zero.
    // Halfway is 0.001 * sqrt(0.1 / 0.001) = 0.01.
    const CAudioParamInfo attack = rangeInfo({{0.001, 0.1}});
    EXPECT_DOUBLE_EQ(converter("time-log").fromNormalized(attack, 0, 0.5), 0.01);
    EXPECT_DOUBLE_EQ(converter("time-log").toNormalized(attack, 0, 0.01), 0.5);
}

TEST_F(ParameterTest, ATimeConverterNeedsAPositiveScale) {
    // A missing scale gives the same error as an explicit zero.
    EXPECT_EQ(create(root, "audio:cvt-time", "none", {}), "Invalid scale 0.0000 specified.");
    EXPECT_EQ(create(root, "audio:cvt-time", "zero", {{"scale", "0"}}), "Invalid scale 0.0000 specified.");
    EXPECT_EQ(create(root, "audio:cvt-time", "negative", {{"scale", "-0.001"}}),
              "Invalid scale -0.0010 specified.");
    CObject* object = nullptr;
    // An empty message means success, and the test stops here otherwise, since the object is
    // inspected next.
    ASSERT_EQ(create(root, "audio:cvt-time", "fine", {{"scale", "0.01"}, {"is-log", "true"}}, &object), "");
    const auto* time = dynamic_cast<CAudioParamConverterTime*>(object);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->scale(), 0.01);
    EXPECT_TRUE(time->isLog());
    EXPECT_FALSE(time->isExact());
}
