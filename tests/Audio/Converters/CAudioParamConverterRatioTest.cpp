// Compression ratios: R:1 stored as 1/R, 1:R as R, 1:1 as 0.999.
#include "../ParameterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterRatio.h"

#include <limits>

using namespace tml;
using namespace tml::audiotest;

TEST_F(ParameterTest, RatioTextsBecomeReciprocalValuesAndShowAsRatios) {
    const CAudioParamConverter& ratio = converter("ratio2");
    // A range wide enough for every example, minimum above maximum as the description writes it.
    const CAudioParamInfo wide = rangeInfo({{20.0, 0.05}});

    const struct {
        const char* text;
        double stored;
        const char* normal;
        const char* short1;
    } examples[] = {
        {"1:1", 0.999, "1.00:1", "1.0:1"},      {"1", 0.999, "1.00:1", "1.0:1"},
        {"1.0005:1", 0.999, "1.00:1", "1.0:1"}, {"1.75:1", 1 / 1.75, "1.75:1", "1.8:1"},
        {"2:1", 0.5, "2.00:1", "2.0:1"},        {"2", 0.5, "2.00:1", "2.0:1"},
        {"4:2", 0.5, "2.00:1", "2.0:1"},        {"10:1", 0.1, "10.0:1", "10:1"},
        {"20:1", 0.05, "20.0:1", "20:1"},       {"1:2", 2.0, "1:2.00", "1:2.0"},
        {"1:1.001", 1.001, "1:1.00", "1:1.0"},  {"1:20", 20.0, "1:20.0", "1:20"},
    };
    for (const auto& e : examples) {
        double stored = 0;
        ASSERT_TRUE(parseRatioText(CString(e.text), &stored)) << e.text;
        EXPECT_NEAR(stored, e.stored, 1e-12) << e.text;
        EXPECT_EQ(parse(ratio, wide, e.text), std::make_pair(stored, true)) << e.text;
        EXPECT_EQ(parseDefinition(ratio, wide, e.text), std::make_pair(stored, true)) << e.text;
        for (int type : {0, 2, 3})
            EXPECT_EQ(format(ratio, wide, stored, type), e.normal) << e.text << " " << type;
        EXPECT_EQ(format(ratio, wide, stored, 1), e.short1) << e.text;
    }

    for (const char* text : {"20:1", "20", "20:", "20 : 1", " 20 :1 ", "::20::1"})
        EXPECT_EQ(parse(ratio, wide, text), std::make_pair(0.05, true)) << text;
    const CAudioParamInfo range = rangeInfo({{0.999, 0.05}});
    for (const char* text : {"0:1", "", ":", "1:2:3", "-", "2x:1", "1:0.5.5"}) {
        EXPECT_EQ(parse(ratio, range, text), std::make_pair(0.999, false)) << text;
        EXPECT_EQ(parseDefinition(ratio, range, text), std::make_pair(0.5, false)) << text;
    }
    // 1:0 parses to 0, which lies beyond 20:1; a ratio inside the reversed range stays.
    EXPECT_EQ(parse(ratio, range, "1:0"), std::make_pair(0.05, true));
    EXPECT_EQ(parse(ratio, range, "1:4"), std::make_pair(0.999, true));
    EXPECT_EQ(parse(ratio, range, "3:1"), std::make_pair(1 / 3.0, true));

    // The value 1.0 itself only comes from elsewhere.
    EXPECT_EQ(format(ratio, wide, 1.0, 0), "1:1.00");
    const CAudioParamConverter& ratio1 = converter("ratio1");
    EXPECT_EQ(format(ratio1, wide, 0.05, 0), "20:1");
    EXPECT_EQ(format(ratio1, wide, 1 / 1.75, 0), "1.8:1");

    // 1:1.001 shows as 1:1.00, which reads back as 1:1 (0.999, shown 1.00:1): the only values that
    // do not come back are those next to 1:1 on the 1:R side.
    expectRoundTrips(ratio, wide, {0.999, 1 / 1.75, 0.5, 0.3, 0.1, 0.05, 2.0, 1.006, 20.0, 7.77});
}

TEST_F(ParameterTest, RatioNormalisationFollowsTheArcTangent) {
    const CAudioParamConverter& ratio = converter("ratio2");
    const CAudioParamInfo info = rangeInfo({{0.999, 0.05}});
    const char* shown[] = {"1.00:1", "1.46:1", "2.25:1", "4.20:1", "20.0:1"};
    for (int i = 0; i <= 4; ++i) {
        const double value = ratio.fromNormalized(info, 0, i * 0.25);
        EXPECT_EQ(format(ratio, info, value, 0), shown[i]) << i;
        EXPECT_NEAR(ratio.toNormalized(info, 0, value), i * 0.25, 1e-12);
    }
}

TEST_F(ParameterTest, ClampingKeepsTheRatiosAHostSetsAtTheEnds) {
    // The tangent mapping puts normalised 1 a few units below 0.05 (20:1), outside the range; a
    // storage that held it (a stored state) keeps it, and still clamps what lies further out.
    const CAudioParamConverter& ratio = converter("ratio2");
    CAudioParamInfo info = rangeInfo({{0.999, 0.05}});
    info.converters.add(const_cast<CAudioParamConverter*>(&ratio));
    const double top = ratio.fromNormalized(info, 0, 1.0);
    const double bottom = ratio.fromNormalized(info, 0, 0.0);
    ASSERT_LT(top, 0.05) << "the mapping no longer rounds beyond the range";
    CAudioParamStorage storage;
    TestChange values(CAudioParamChange::kRedefine, 0, {top, bottom, 0.5, 0.04, 1.2}, true, formatOf(1, 0));
    ASSERT_EQ(takeMessage(storage.applyChange(values.change)), "");
    storage.clampValues(info);
    EXPECT_EQ(rowOf(storage, 0), (std::vector<double>{top, bottom, 0.5, top, 0.999}));
}

TEST_F(ParameterTest, ARatioOfZeroOrNoNumberShowsTheMinimum) {
    const CAudioParamConverter& ratio = converter("ratio2");
    const CAudioParamInfo info = rangeInfo({{0.999, 0.05}});
    for (double value : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(format(ratio, info, value, 0), "1.00:1") << value;
    // Tiny values give quotients far beyond 32 bits; they are compared, never converted.
    const std::string huge = format(ratio, info, 1e-300, 1);
    EXPECT_EQ(huge.substr(huge.size() - 2), ":1");
}

TEST_F(ParameterTest, ARatioConverterNeedsOneToTenDecimals) {
    EXPECT_EQ(create(root, "audio:cvt-ratio", "none", {}), "Invalid decimals  specified.");
    EXPECT_EQ(create(root, "audio:cvt-ratio", "zero", {{"decimals", "0"}}), "Invalid decimals 0 specified.");
    EXPECT_EQ(create(root, "audio:cvt-ratio", "eleven", {{"decimals", "11"}}),
              "Invalid decimals 11 specified.");
    EXPECT_EQ(create(root, "audio:cvt-ratio", "ten", {{"decimals", "10"}}), "");
}
