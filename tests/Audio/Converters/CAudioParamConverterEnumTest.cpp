// Enumerations: whole-numbered components shown as named states.
#include "../ParameterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterEnum.h"

#include <limits>

using namespace tml;
using namespace tml::audiotest;

namespace {

// Collects the names in index order, so one comparison checks text, order and number of states
// together.
std::vector<std::string> statesOf(const CAudioParamConverterEnum& converter, bool shortNames) {
    std::vector<std::string> out;
    for (int i = 0; i < converter.stateCount(); ++i)
        out.push_back(utf8(shortNames ? converter.shortName(i) : converter.stateName(i)));
    return out;
}

using Names = std::vector<std::string>;

} // namespace

TEST_F(ParameterTest, StateNamesSplitIntoFullAndShortNames) {
    const auto& keyfilter = find<CAudioParamConverterEnum>("audio.paramcvt-keyfilter");
    EXPECT_EQ(statesOf(keyfilter, false), (Names{"Off", "Peaking", "Lo-shelf", "Hi-shelf", "Lo-pass 12",
                                                 "Hi-pass 12", "Lo-pass 24", "Hi-pass 24", "Bandpass"}));
    EXPECT_EQ(statesOf(keyfilter, true),
              (Names{"Off", "Peaking", "Lo-shlf", "Hi-shlf", "LP12", "HP12", "LP24", "HP24", "BPass"}));

    CObject* object = nullptr;
    // Empty pieces between semicolons make no state. A bar splits full from short name only with
    // text on both sides, so "|lead" and "trail|" stay whole, and the piece after a second bar
    // appears in neither list.
    ASSERT_EQ(create(root, "audio:cvt-enum", "edges",
                     {{"state-names", ";;Lo-pass 12;|lead;trail|; spaced ;a|Longer short name|third;"}},
                     &object),
              "");
    auto* edges = dynamic_cast<CAudioParamConverterEnum*>(object);
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(statesOf(*edges, false), (Names{"Lo-pass 12", "|lead", "trail|", " spaced ", "a"}));
    // Short names end after seven characters, whether derived or given: "Lo-pass 12" becomes
    // "Lo-pass", " spaced " loses its last blank, and "Longer short name" becomes "Longer " with
    // the blank kept.
    EXPECT_EQ(statesOf(*edges, true), (Names{"Lo-pass", "|lead", "trail|", " spaced", "Longer "}));

    // Running the handler again leaves exactly the new states; a number is taken as its text.
    ASSERT_EQ(edges->setAttribute(CString("state-names"), CString("One;Two"), true), nullptr);
    EXPECT_EQ(statesOf(*edges, false), (Names{"One", "Two"}));
    ASSERT_EQ(edges->setAttrInt(CString("state-names"), 42, true), nullptr);
    EXPECT_EQ(statesOf(*edges, false), (Names{"42"}));
    ASSERT_EQ(edges->setAttribute(CString("state-names"), CString(""), true), nullptr);
    EXPECT_EQ(edges->stateCount(), 0);
    EXPECT_EQ(find<CAudioParamConverterEnum>("audio.paramcvt.enum").stateCount(), 0);
}

TEST_F(ParameterTest, EnumerationShowsStateNamesAndReservesTheRest) {
    const CAudioParamConverter& enable = converter("enum-enable");
    const CAudioParamInfo onOff = rangeInfo({{0, 1}});
    // The state is the rounded value less the minimum. 0.4 rounds to 0 and is Off, while 1.5
    // rounds to 2 and -0.5 to -1, which name no state.
    expectDisplays(enable, onOff,
                   {
                       {1, {"On", "On", "On", "On"}},
                       {0.4, {"Off", "Off", "Off", "Off"}},
                       {1.5, {"Reserve", "Reserve", "Reserve", "Reserve"}},
                       {-0.5, {"Reserve", "Reserve", "Reserve", "Reserve"}},
                   });
    // With a minimum of 2, the value 3 is state 1.
    expectDisplays(converter("enum-alphaenv-mode"), rangeInfo({{2, 4}}),
                   {{3, {"Normal", "Normal", "Normal", "Normal"}}});
    // Only the third of the four texts uses the short name, as Lo-shlf shows.
    expectDisplays(converter("enum-filters-std"), rangeInfo({{0, 5}}),
                   {{2, {"Lo-shelf", "Lo-shelf", "Lo-shlf", "Lo-shelf"}},
                    {4, {"Lo-pass", "Lo-pass", "Lo-pass", "Lo-pass"}}});
    expectDisplays(converter("enum-blocksize"), rangeInfo({{0, 9}}), {{3, {"512", "512", "512", "512"}}});
    // Without states the state number shows.
    expectDisplays(converter("enum"), rangeInfo({{2, 9}}),
                   {{7, {"5", "5", "5", "5"}}, {1, {"-1", "-1", "-1", "-1"}}});

    // Values whose rounding leaves the 32-bit range, or that are no numbers, name no state; the
    // difference of two 32-bit values is taken without overflow.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 2147483647.5 is the closest case: it rounds to 2147483648, one more than a 32-bit integer
    // holds.
    for (double value : {nan, inf, -inf, 3e9, -3e9, 2147483647.5})
        EXPECT_EQ(format(enable, onOff, value, 0), "Reserve") << value;
    EXPECT_EQ(format(enable, rangeInfo({{nan, 1}}), 0, 0), "Reserve");
    // 2147483647 - (-2147483648) = 4294967295, about twice what a signed 32-bit result can hold.
    // The next check swaps the two ends for the negative counterpart.
    EXPECT_EQ(format(converter("enum"), rangeInfo({{-2147483648.0, 0}}), 2147483647.0, 0), "4294967295");
    EXPECT_EQ(format(converter("enum"), rangeInfo({{2147483647.0, 0}}), -2147483648.0, 2), "-4294967295");
    EXPECT_EQ(format(converter("enum"), rangeInfo({{0, 1}}), nan, 0), "Reserve");
}

TEST_F(ParameterTest, EnumerationParsesIntegersThenFullNamesThenShortNames) {
    const CAudioParamConverter& mode = converter("enum-alphaenv-mode");
    const CAudioParamInfo fromTwo = rangeInfo({{2, 4}});
    // A name gives its state plus the minimum, so Normal, state 1, becomes 3. A number is the
    // value itself and is clamped: 10 becomes 4 and 0 becomes 2. Failure also yields 2, so only
    // the flag tells "fast" from "Slowest".
    expectParses(mode, fromTwo,
                 {
                     {"Normal", 3, true},
                     {"normal", 3, true},
                     {"  NORMAL \t", 3, true},
                     {"Slowest", 2, false},
                     {"fast", 2, true},
                     {"3", 3, true},
                     {"10", 4, true},
                     {"0", 2, true},
                     {"Medium", 2, false},
                     {"", 2, false},
                 });

    const CAudioParamConverter& keyfilter = find<CAudioParamConverter>("audio.paramcvt-keyfilter");
    const CAudioParamInfo filters = rangeInfo({{0, 8}});
    // Full names must match whole, apart from case. For the short names only the first seven
    // characters of the text count: "hi-shlf and more" is cut to "hi-shlf" and matches state 3,
    // but "lp24 and more" is cut to "lp24 an" and matches nothing.
    expectParses(keyfilter, filters,
                 {
                     {"lo-pass 24", 6, true},
                     {"LP24", 6, true},
                     {"hi-shlf and more", 3, true},
                     {"lp24 and more", 0, false},
                     {"Lo-shlf", 2, true},
                     {"hi-SHELF", 3, true},
                     {"bpass", 8, true},
                     {"Bandpas", 0, false},
                 });

    // Integers: decimal, or hexadecimal after 0x, 0X, # or $; the value itself, then clamped.
    const CAudioParamConverter& plain = converter("enum");
    const CAudioParamInfo wide = rangeInfo({{-100, 100}});
    // The minimum -100 is also the result of a failed parse, so the flag matters: -2147483648 fits
    // 32 bits, parses and is clamped, while -2147483649 fails. Blanks, accepted around names, are
    // refused around integers, and so is a plus sign.
    expectParses(plain, wide,
                 {
                     {"0x1F", 31, true},
                     {"0X1f", 31, true},
                     {"#1f", 31, true},
                     {"$1F", 31, true},
                     {"-0x10", -16, true},
                     {"007", 7, true},
                     {"-5", -5, true},
                     {"-2147483648", -100, true},
                     {"0x", -100, false},
                     {"-", -100, false},
                     {"+1", -100, false},
                     {" 1", -100, false},
                     {"1 ", -100, false},
                     {"1.0", -100, false},
                     {"0x1G", -100, false},
                     // Beyond 32 bits an integer text is no integer at all, not a wrapped number.
                     {"4294967297", -100, false},
                     {"2147483648", -100, false},
                     {"-2147483649", -100, false},
                     {"0x100000001", -100, false},
                 });
    const CAudioParamConverter& blocks = converter("enum-blocksize");
    // Integers are tried before names, so "512" is the number 512 clamped to 9, although state 3
    // of this converter is named 512.
    expectParses(blocks, rangeInfo({{0, 9}}), {{"512", 9, true}, {"0x2", 2, true}});

    int32_t value = 0;
    EXPECT_TRUE(CAudioParamConverterEnum::parseInteger(CString("2147483647"), value));
    EXPECT_EQ(value, INT32_MAX);
    // The minus sign applies to the hexadecimal magnitude, so -0x80000000 just reaches INT32_MIN.
    // 0xFFFFFFFF is 4294967295 and fails; it is not read as the bit pattern of -1.
    EXPECT_TRUE(CAudioParamConverterEnum::parseInteger(CString("-0x80000000"), value));
    EXPECT_EQ(value, INT32_MIN);
    EXPECT_FALSE(CAudioParamConverterEnum::parseInteger(CString("0xFFFFFFFF"), value));
}

TEST_F(ParameterTest, EnumerationDefinitionTextsGiveStateNumbers) {
    const CAudioParamConverter& enable = converter("enum-enable");
    // The second minimum, 5, shows that a definition text gives the bare state number: On stays 1,
    // 7 is neither shifted nor clamped, and a failed text gives 0 instead of the minimum.
    for (double minimum : {0.0, 5.0}) {
        const CAudioParamInfo info = rangeInfo({{minimum, minimum + 1}});
        expectDefinitionParses(enable, info,
                               {{"On", 1, true}, {"off", 0, true}, {"7", 7, true}, {"Maybe", 0, false}});
    }
    const CAudioParamInfo range = rangeInfo({{0, 3}});
    // The position is scaled over 0..3 and rounded to a whole state: 0.5 gives 1.5 and so 2, 0.49
    // gives 1.47 and so 1. Positions beyond 1 are not clamped: 1.5 gives 4.5 and so 5.
    EXPECT_EQ(enable.fromNormalized(range, 0, 0.5), 2.0);
    EXPECT_EQ(enable.fromNormalized(range, 0, 0.49), 1.0);
    EXPECT_EQ(enable.fromNormalized(range, 0, 1.5), 5.0);
    EXPECT_DOUBLE_EQ(enable.toNormalized(range, 0, 1.0), 1.0 / 3.0);

    // With names, the minimum cancels out: 3 shows as Normal, which parses to state 1 plus 2.
    expectRoundTrips(converter("enum-alphaenv-mode"), rangeInfo({{2, 4}}), {2, 3, 4});
    // Without states a shown number is the state number, a typed one the value: they agree from 0.
    expectRoundTrips(converter("enum"), rangeInfo({{0, 10}}), {0, 3, 10});
}
