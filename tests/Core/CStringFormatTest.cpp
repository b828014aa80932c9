/*
 * Checks CString's text functions: placeholder formatting, wildcard matching, conversion to and
 * from numbers, GUID parsing and the creation of directory paths. A string holds 8-bit or 16-bit
 * units, so the matching and number parsing tables are run in both widths, with the helpers below
 * building the 16-bit texts. Further cases use units such as 0x0132, whose low byte alone would
 * look like a valid character. The formatting tests also fix when a result stays inline and how
 * large its block grows, so a change to the growth rule shows up here.
 */
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tml;

namespace {

// Gives a 16-bit string even when all units are below 256. The length is set first because
// setUnitAt() needs the positions to exist.
CString wide(std::u16string_view units) {
    CString s;
    s.makeWide();
    s.setLength(int(units.size()), false);
    for (size_t i = 0; i < units.size(); ++i) s.setUnitAt(int(i), units[i]);
    return s;
}

// Returns values only, so a comparison says nothing about the width; the tests check isWide()
// separately.
std::vector<unsigned> formattedUnits(const CString& s) {
    std::vector<unsigned> units;
    for (int i = 0; i < s.length(); ++i) units.push_back(s.unitAt(i));
    return units;
}

// The bytes of an 8-bit text as 16-bit units.
std::u16string widened(const char* text) {
    // The cast to unsigned char keeps 0xE9 at 0x00E9; through a signed char it would become
    // 0xFFE9.
    std::u16string units;
    for (const char* p = text; *p; ++p) units += char16_t(static_cast<unsigned char>(*p));
    return units;
}

// Takes the 8-bit units as they are and converts nothing, so 0xE9 stays a single byte.
std::string utf8Of(const CString& s) {
    return std::string(s.chars8(), size_t(s.length()));
}

} // namespace

TEST(CStringFormat, FillsNumberedPlaceholders) {
    const CString knob("ui:knob"), a("A"), b("B"), c("C");
    // "%%" gives one percent sign. A number without an argument, such as "%0" or "%7" here, gives
    // nothing, and so does a null argument. Before any other character the '%' and that character
    // are dropped: "a%xb" becomes "ab". The expected text of the last case is written in two
    // pieces because the 'A' would otherwise be read as part of the hex escape.
    struct Case {
        const char* pattern;
        std::vector<const CString*> args;
        const char* expected;
    } cases[] = {
        {"Creator for '%1' has already been registered.",
         {&knob},
         "Creator for 'ui:knob' has already been registered."},
        {"100%%", {}, "100%"},
        {"%7", {&a, &b, &c}, ""},
        {"a%xb", {}, "ab"},
        {"50%", {}, "50"},
        {"%2-%1-%2", {&a, &b}, "B-A-B"},
        {"%0%1", {&a}, "A"},
        {"%3", {&a, &b, nullptr}, ""},
        {"\xE9%1\xFF",
         {&a},
         "\xE9"
         "A\xFF"},
    };
    for (const Case& t : cases) {
        CArray<const CString*> args;
        for (const CString* arg : t.args) args.add(arg);
        // Starts with a text to show that format() replaces the result and does not append to it.
        CString result("previous text");
        CString(t.pattern).format(result, args);
        EXPECT_EQ(utf8Of(result), t.expected) << t.pattern;
        EXPECT_FALSE(result.isWide());
    }
}

TEST(CStringFormat, WidensOnlyForWideUnitsOrArguments) {
    CArray<const CString*> none;
    CString result;
    wide(u"x\x20AC%%").format(result, none);
    EXPECT_TRUE(result.isWide());
    EXPECT_EQ(formattedUnits(result), (std::vector<unsigned>{'x', 0x20AC, '%'}));

    // A 16-bit pattern whose units are all below 256 gives an 8-bit result.
    wide(u"a\xE9").format(result, none);
    // The width follows from the units that are written, not from the width of the pattern.
    EXPECT_FALSE(result.isWide());
    EXPECT_EQ(formattedUnits(result), (std::vector<unsigned>{'a', 0xE9}));

    // An 8-bit pattern becomes 16-bit at a 16-bit argument, even one of small units.
    const CString arg = wide(u"b");
    CArray<const CString*> args;
    args.add(&arg);
    CString("\xE9%1!").format(result, args);
    EXPECT_TRUE(result.isWide());
    // The 0xE9 was written before the result became 16-bit and must keep its value when the text
    // is widened.
    EXPECT_EQ(formattedUnits(result), (std::vector<unsigned>{0xE9, 'b', '!'}));
}

TEST(CStringFormat, WalksToTheFirstZeroUnitAndGrowsUnitByUnit) {
    // The zero is put in afterwards, because a literal with a zero inside would already end there
    // when the string is made.
    CString pattern("ab?cd");
    pattern.setUnitAt(2, 0);
    CArray<const CString*> none;
    CString result;
    pattern.format(result, none);
    // The pattern still has a length of 5; formatting stops at the zero and not at the length.
    EXPECT_EQ(utf8Of(result), "ab");

    // 40 pattern units appended one at a time: the block is made at 36 units (37 + 8) and holds
    // to 44; a 40-unit argument is appended at once (41 + 8).
    const std::string forty(40, 'q');
    CString(forty.c_str()).format(result, none);
    EXPECT_EQ(result.length(), 40);
    EXPECT_EQ(result.capacity(), 45);
    const CString arg(forty.c_str());
    CArray<const CString*> args;
    args.add(&arg);
    CString fresh;
    CString("%1").format(fresh, args);
    EXPECT_EQ(fresh.length(), 40);
    EXPECT_EQ(fresh.capacity(), 49);

    // The result may be an argument of its own pattern.
    CString self("x");
    CArray<const CString*> selfArgs;
    // The array holds a pointer to the very string that receives the result, so its old text must
    // stay readable until both placeholders are filled.
    selfArgs.add(&self);
    CString("[%1%1]").format(self, selfArgs);
    EXPECT_EQ(utf8Of(self), "[xx]");
}

TEST(CStringFormat, ResultStartsOverAsAFreshInlineString) {
    // A result that held a long text gives up its heap block: what fits inline ends inline, and
    // a longer text grows from the inline start as it would in a fresh string.
    const std::string longText(100, 'L');
    const CString arg("abc");
    CArray<const CString*> args, none;
    args.add(&arg);
    for (bool wideBefore : {false, true}) {
        SCOPED_TRACE(wideBefore ? "16-bit heap text before" : "8-bit heap text before");
        CString result(longText.c_str());
        if (wideBefore) result.makeWide();
        // Without a heap block to begin with, the checks below would prove nothing.
        ASSERT_FALSE(result.isInline());
        CString("<%1>").format(result, args);
        EXPECT_EQ(utf8Of(result), "<abc>");
        EXPECT_FALSE(result.isWide());
        EXPECT_TRUE(result.isInline());

        CString again(longText.c_str());
        if (wideBefore) again.makeWide();
        CString(std::string(40, 'q').c_str()).format(again, none);
        EXPECT_EQ(again.length(), 40);
        // 37 + 8 units, as when a fresh string grows one unit at a time. Keeping the old block for
        // 100 characters would show as a larger capacity.
        EXPECT_EQ(again.capacity(), 45) << "the capacity of a fresh result";

        // Also when the result is an argument of its own pattern.
        CString self(longText.c_str());
        if (wideBefore) self.makeWide();
        CArray<const CString*> selfArgs;
        selfArgs.add(&self);
        // There is no ninth argument, so the result is empty, and the long old text must be given
        // up all the same.
        CString("%9").format(self, selfArgs);
        EXPECT_TRUE(self.isEmpty());
        EXPECT_TRUE(self.isInline());
    }
}

TEST(CStringFormat, MatchWildcard) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"", "*", true},
        {"", "**", true},
        {"", "", true},
        {"a", "", false},
        {"", "a*", false},
        {"", "?", false},
        {"ba", "*a", true},
        {"ab", "*a", false},
        {"ab", "?b", true},
        {"b", "?b", false},
        {"abc", "A*", false},
        {"abc", "a*", true},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"abcbd", "*b?", true}, // the first 'b' leaves two units; the second one fits
        {"mississippi", "*sip*", true},
        {"mississippi", "m*ss*pi", true},
        {"mississippi", "m*ss*px", false},
        {"aXbXc", "*X*X*", true},
        {"aXb", "*X*X*", false},
        {"Cubase WaveLab 11", "*WaveLab*", true},
        {"Tracktion", "*Samplitude*", false},
        {"abc", "*?", true},
        {"abc", "*??c", true},
        {"abc", "*???c", false},
    };
    for (const Case& c : cases) {
        const CString t(c.text), p(c.pattern);
        EXPECT_EQ(t.matchWildcard(p), c.matches) << "'" << c.text << "' against '" << c.pattern << "'";
        // Units are compared by value, whatever the widths.
        EXPECT_EQ(wide(widened(c.text)).matchWildcard(p), c.matches) << c.text << " (16-bit)";
        EXPECT_EQ(t.matchWildcard(wide(widened(c.pattern))), c.matches) << c.pattern << " (16-bit)";
    }
    // The unit 0x20AC counts as one character for '?'.
    EXPECT_TRUE(wide(u"x\x20AC").matchWildcard(CString("x?")));
    // 0x20AC has the low byte 0xAC, so comparing low bytes would wrongly report a match.
    EXPECT_FALSE(wide(u"\x20AC").matchWildcard(CString("\xAC")));
    EXPECT_TRUE(CString("\xE9t\xE9").matchWildcard(wide(u"\xE9*")));
}

TEST(CStringFormat, FromInt) {
    // The least number of digits does not include the sign, so -5 with 3 gives "-005", and longer
    // numbers are not cut. Digits above 9 are capital letters, up to 'Z' for 35. INT_MIN has no
    // positive counterpart in int, so its magnitude 2147483648 needs an unsigned or wider type; in
    // radix 16 it keeps its minus sign and is not shown as two's complement.
    struct Case {
        int value;
        int minDigits;
        int radix;
        const char* expected;
    } cases[] = {
        {0, 0, 10, "0"},
        {-7, 0, 10, "-7"},
        {10, 0, 16, "A"},
        {255, 0, 16, "FF"},
        {-5, 3, 10, "-005"},
        {123, 2, 10, "123"},
        {35, 0, 36, "Z"},
        {5, 0, 2, "101"},
        {INT_MAX, 0, 10, "2147483647"},
        {INT_MIN, 0, 10, "-2147483648"},
        {INT_MIN, 0, 16, "-80000000"},
    };
    for (const Case& c : cases) {
        const CString s = CString::fromInt(c.value, c.minDigits, c.radix);
        EXPECT_EQ(utf8Of(s), c.expected) << c.value << " radix " << c.radix;
        EXPECT_FALSE(s.isWide());
    }
    // By default the radix is 10 and no zeros are put in front.
    EXPECT_EQ(utf8Of(CString::fromInt(42)), "42");

    // The text is set once: 35 digits stay inline; 39 characters get one 48-byte block (40 + 8).
    EXPECT_TRUE(CString::fromInt(1, 35).isInline());
    const CString longest = CString::fromInt(-1, 38);
    EXPECT_EQ(longest.length(), 39);
    EXPECT_EQ(longest.capacity(), 48);
    // 38 digits are asked for, so 37 zeros stand before the 1, and the sign comes on top.
    EXPECT_EQ(utf8Of(longest), "-" + std::string(37, '0') + "1");
}

TEST(CStringFormat, FromRealRoundsHalfAwayWithFixedDecimals) {
    // The value is scaled by the power of ten, rounded half away from zero and written with the
    // point put back: 0.125 becomes 12.5, then 13, then "0.13". What rounds to zero loses its
    // sign, so -0.001 gives "0.00". NaN counts as zero. Scaled values beyond 64 bits end at
    // 9223372036854775807 on either side, so 1e300 with one decimal shows these digits with the
    // point before the last.
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {1.5, 2, "1.50"},
        {0.05, 2, "0.05"},
        {-1.234, 2, "-1.23"},
        {-0.001, 2, "0.00"},
        {0.125, 2, "0.13"},
        {1.005, 2, "1.00"}, // 100.49999999999999 after scaling
        {123.456, 4, "123.4560"},
        {100, 1, "100.0"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0, 3, "0.000"},
        {0, 0, "0"},
        {-0.4, 0, "0"},
        {-0.00005, 4, "-0.0001"},
        {0.00004, 4, "0.0000"},
        {5e-5, 4, "0.0001"},
        {-0.5, 1, "-0.5"},
        {1234567.891, 0, "1234568"},
        {0.01, 20, "0.01000000000000000000"},
        {std::nan(""), 2, "0.00"},
        {INFINITY, 0, "9223372036854775807"},
        {-INFINITY, 0, "-9223372036854775807"},
        {1e300, 1, "922337203685477580.7"},
    };
    for (const Case& c : cases) {
        const CString s = CString::fromReal(c.value, c.decimals);
        EXPECT_EQ(utf8Of(s), c.expected) << c.value << " with " << c.decimals << " decimals";
        EXPECT_FALSE(s.isWide());
        // Even the longest results here, of 22 characters, need no heap block.
        EXPECT_TRUE(s.isInline());
    }
}

TEST(CStringFormat, RoundHalfAway) {
    // 0.49999999999999994 is the largest double below one half. Adding 0.5 to it gives exactly 1.0
    // after rounding, so the expected result is 1, where std::round() would give 0. The value
    // 1e300 has to come back unchanged, so it cannot pass through an integer type.
    struct Case {
        double x;
        double expected;
    } cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {1.49, 1},
        {-1.49, -1},
        {2.5, 3},
        {-2.5, -3},
        {0.0, 0},
        {7.0, 7},
        {-7.0, -7},
        {0.49999999999999994, 1},
        {-0.49999999999999994, -1},
        {1e300, 1e300},
    };
    for (const Case& c : cases) EXPECT_EQ(roundHalfAway(c.x), c.expected) << c.x;
}

TEST(CStringFormat, ParseInt) {
    // After an optional '-', the prefixes "0x", "0X", "#" and "$" mean hexadecimal. A leading zero
    // does not mean octal: "08" is 8. The value wraps in 32 bits, so "0xFFFFFFFF" is -1 and
    // "4294967296" is 0. A failed parse gives 0 even after valid digits, as in "12a".
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},
        {"-0x1F", true, -31},
        {"#ff", true, 255},
        {"$10", true, 16},
        {"007", true, 7},
        {"0", true, 0},
        {"-0", true, 0},
        {"08", true, 8},
        {"0X1a", true, 26},
        {"-#10", true, -16},
        {"-2147483648", true, INT_MIN},
        {"2147483648", true, INT_MIN}, // wraps in 32 bits
        {"0xFFFFFFFF", true, -1},
        {"4294967296", true, 0},
        {"12a", false, 0},
        {"A", false, 0},
        {"", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"0x", false, 0},
        {"#", false, 0},
        {"-", false, 0},
        {"--1", false, 0},
        {"+1", false, 0},
        {"1.0", false, 0},
        {"0-1", false, 0},
        {"0xG", false, 0},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of what is expected, so a flag that parseInt() does not write
        // fails the test.
        bool ok = !c.ok;
        EXPECT_EQ(parseInt(c.text, &ok), c.value) << "'" << c.text << "'";
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";

        const std::u16string units = widened(c.text);
        ok = !c.ok;
        EXPECT_EQ(parseInt(units.c_str(), &ok), c.value) << "'" << c.text << "' (16-bit)";
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "' (16-bit)";

        // toInt gives the default where parsing fails.
        EXPECT_EQ(CString(c.text).toInt(-99), c.ok ? c.value : -99) << "'" << c.text << "'";
        EXPECT_EQ(wide(units).toInt(-99), c.ok ? c.value : -99) << "'" << c.text << "' (16-bit)";
    }
    // A 16-bit unit is not read by its low byte.
    bool ok = true;
    EXPECT_EQ(parseInt(u"1\x0132", &ok), 0);
    // 0x0132 has the low byte 0x32, which is the digit '2'.
    EXPECT_FALSE(ok);
    // The flag is optional; a caller that does not need it passes null.
    EXPECT_EQ(parseInt("17", nullptr), 17);
    // A null text fails like an empty one. The cast picks the 8-bit overload, since a bare nullptr
    // would fit both.
    EXPECT_EQ(parseInt(static_cast<const char*>(nullptr), &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(CStringFormat, ParseDecimal) {
    // Point and comma both separate the decimals, and digits may be missing on either side. Unlike
    // parseInt(), an empty text succeeds with 0, and a failure returns what was read before the
    // bad character: "1.2.3" gives 1.2, and "1e5" gives 1 because exponents are not known.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"-12,5", true, -12.5}, {"3.", true, 3},        {".5", true, 0.5},    {"", true, 0},
        {"2,50", true, 2.5},    {"-0.25", true, -0.25}, {"42", true, 42},     {"1e5", false, 1},
        {"1.2.3", false, 1.2},  {" 1", false, 0},       {"1,5x", false, 1.5}, {"+1", false, 0},
        {"-1-", false, -1},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(parseDecimal(c.text, &ok), c.value) << "'" << c.text << "'";
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        ok = !c.ok;
        EXPECT_DOUBLE_EQ(parseDecimal(widened(c.text).c_str(), &ok), c.value)
            << "'" << c.text << "' (16-bit)";
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "' (16-bit)";
    }
    // A lone '-' reads as a positive zero.
    bool ok = false;
    const double minus = parseDecimal("-", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(minus, 0.0);
    // Checked by its sign bit, because -0.0 compares equal to 0.0 and the line above would not
    // notice it.
    EXPECT_FALSE(std::signbit(minus));
    // 0x012E has the low byte '.', but is not a decimal point.
    EXPECT_EQ(parseDecimal(u"1\x012E"
                           u"5",
                           &ok),
              1.0);
    // The 1 before the bad unit is still returned. The literal is written in two pieces so that
    // the '5' does not become part of the hex escape.
    EXPECT_FALSE(ok);
    // Long fractions stay sane.
    EXPECT_NEAR(parseDecimal("0.33333333333333333333333333", &ok), 1.0 / 3, 1e-15);
    EXPECT_TRUE(ok);
    // Every integer part that 64 bits hold is read, up to 2^64 - 1; one beyond fails instead of
    // wrapping into a small number.
    const struct {
        const char* text;
        bool ok;
    } limits[] = {
        {"18446744073709551609", true},  {"18446744073709551610", true},   {"18446744073709551614", true},
        {"18446744073709551615", true},  {"18446744073709551615.5", true}, {"18446744073709551616", false},
        {"18446744073709551618", false}, {"18446744073709551620", false},  {"184467440737095516150", false},
    };
    // 2^64 - 1 is 18446744073709551615. With 1844674407370955161 read so far, a further digit up
    // to 5 fits and 6 or 8 does not, so the overflow comes from adding the digit. For the number
    // ending in 620 the multiplication by ten is already too much.
    for (const auto& c : limits) {
        ok = !c.ok;
        const double value = parseDecimal(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // For numbers that are too large only the flag is checked; the value returned with them is
        // left open.
        if (c.ok) {
            // strtod() serves as an independent reference.
            EXPECT_DOUBLE_EQ(value, std::strtod(c.text, nullptr)) << c.text;
        }
        ok = !c.ok;
        parseDecimal(widened(c.text).c_str(), &ok);
        EXPECT_EQ(ok, c.ok) << c.text << " (16-bit)";
    }
}

TEST(CStringFormat, ParseGUID) {
    // The first three groups are stored with their lowest byte first: 6B29FC40 becomes 40 FC 29
    // 6B, CA47 becomes 47 CA and 1067 becomes 67 10. The last two groups keep the order in which
    // they are written.
    const unsigned char expected[16] = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                        0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
    // Upper and lower case give the same bytes, and what follows the 36 characters is ignored,
    // such as the closing brace in the last text.
    const char* texts[] = {"6B29FC40-CA47-1067-B31D-00DD010662DA", "6b29fc40-ca47-1067-b31d-00dd010662da",
                           "6B29FC40xCA47y1067zB31Dw00DD010662DA", // the dash positions are not examined
                           "6B29FC40-CA47-1067-B31D-00DD010662DA}"};
    for (const char* t : texts) {
        unsigned char out[16];
        EXPECT_TRUE(CString(t).parseGUID(out)) << t;
        EXPECT_EQ(std::vector<unsigned char>(out, out + 16),
                  std::vector<unsigned char>(expected, expected + 16))
            << t;
    }
    unsigned char out[16];
    EXPECT_TRUE(wide(widened(texts[0])).parseGUID(out));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 16), std::vector<unsigned char>(expected, expected + 16));

    // Too short: nothing parsed and all zero.
    std::fill(out, out + 16, 0xAA);
    // One character short, at 35. The buffer was filled with 0xAA, so the zeros expected below
    // must have been written by parseGUID().
    EXPECT_FALSE(CString("6B29FC40-CA47-1067-B31D-00DD010662D").parseGUID(out));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 16), std::vector<unsigned char>(16, 0));

    // A bad digit stops the parse; the bytes before it stay filled.
    std::fill(out, out + 16, 0xAA);
    EXPECT_FALSE(CString("6B29FC40-GA47-1067-B31D-00DD010662DA").parseGUID(out));
    // The 'G' stands in the second group, so only the four bytes of the first are set. The others
    // are 0 and not 0xAA, which shows that the output is cleared before the parse begins.
    const std::vector<unsigned char> firstGroup = {0x40, 0xFC, 0x29, 0x6B, 0, 0, 0, 0,
                                                   0,    0,    0,    0,    0, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(out, out + 16), firstGroup);

    // 0x0141 has the low byte 'A' but is no digit.
    std::u16string units = widened(texts[0]);
    // Position 35 is the last digit, so everything before it parses and the failure comes from
    // this unit alone.
    units[35] = u'\x0141';
    EXPECT_FALSE(wide(units).parseGUID(out));
}

class CStringDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the six X, so this must be an array of its own and
        // not a pointer to a literal.
        char pattern[] = "/tmp/cstring-dirs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Set only once the folder exists. If making it failed, the name stays empty and
        // TearDown() removes nothing.
        m_root = pattern;
    }
    void TearDown() override {
        // With an error code remove_all() reports a failure there and does not throw, so tidying
        // up cannot fail a test.
        std::error_code ignored;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
    }
    // A missing path and an ordinary file both give false.
    static bool isDirectory(const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    std::string m_root;
};

TEST_F(CStringDirectory, CreatesEveryMissingDirectoryFromTheRoot) {
    char before[4096];
    // Remembered to show at the end that creating the directories leaves the working directory of
    // the process as it was.
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);

    EXPECT_TRUE(CString((m_root + "/a/b/c").c_str()).createDirectoryPath());
    EXPECT_TRUE(isDirectory(m_root + "/a/b/c"));
    // Existing directories are fine, and both separators separate.
    EXPECT_TRUE(CString((m_root + "\\a/b\\d\\").c_str()).createDirectoryPath());
    // Of this path only "d" was missing; "a" and "b" are there from the call above, and the
    // separator at the end adds nothing.
    EXPECT_TRUE(isDirectory(m_root + "/a/b/d"));
    // A run of separators counts as one, at the start as anywhere else.
    EXPECT_TRUE(CString(("//" + m_root.substr(1) + "//e\\\\f").c_str()).createDirectoryPath());
    // The root's own leading slash was cut off, so that path began with exactly two separators.
    EXPECT_TRUE(isDirectory(m_root + "/e/f"));

    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(CStringDirectory, NamesAreWrittenAsUTF8) {
    CString path(m_root.c_str());
    // Appending a 16-bit text to the 8-bit root gives one path with units of both kinds.
    path.append(wide(u"/caf\xE9/\x20AC"));
    EXPECT_TRUE(path.createDirectoryPath());
    // On disk 0xE9 becomes the two bytes C3 A9 and 0x20AC the three bytes E2 82 AC.
    EXPECT_TRUE(isDirectory(m_root + "/caf\xC3\xA9/\xE2\x82\xAC"));
}

TEST_F(CStringDirectory, FailsAtAFileInTheWayAndOnAnEmptyPath) {
    EXPECT_FALSE(CString().createDirectoryPath());

    ASSERT_TRUE(CString((m_root + "/d").c_str()).createDirectoryPath());
    // Opening for writing creates an empty ordinary file, which then stands in the way of a
    // directory.
    FILE* f = std::fopen((m_root + "/d/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Here the file is in the middle of the path, so nothing can be created below it.
    EXPECT_FALSE(CString((m_root + "/d/file/e").c_str()).createDirectoryPath());
    EXPECT_FALSE(isDirectory(m_root + "/d/file/e"));
    // Here the file is the last part. That something of this name exists is not enough; it has to
    // be a directory, unlike the existing ones accepted in the first test.
    EXPECT_FALSE(CString((m_root + "/d/file").c_str()).createDirectoryPath());
}
