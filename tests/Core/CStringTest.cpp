#include "Core/CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tml;

namespace {

// A 16-bit string holding exactly these units.
CString fromUnits(std::u16string_view units) {
    CString s;
    s.makeWide();
    s.setLength(int(units.size()), false);
    for (size_t i = 0; i < units.size(); ++i) s.setUnitAt(int(i), units[i]);
    return s;
}

// An 8-bit string of n copies of c.
CString repeated(char c, int n) {
    return CString(std::string(size_t(n), c).c_str());
}

std::vector<unsigned> stringUnits(const CString& s) {
    std::vector<unsigned> units;
    for (int i = 0; i < s.length(); ++i) units.push_back(s.unitAt(i));
    return units;
}

// The terminator must follow the last unit in either width.
void expectTerminated(const CString& s) {
    EXPECT_EQ(s.unitAt(s.length()), 0u);
}

} // namespace

TEST(CString, DefaultAndEmptyGlobalAreEmptyNarrowInline) {
    CString s;
    EXPECT_EQ(s.length(), 0);
    EXPECT_FALSE(s.isWide());
    EXPECT_TRUE(s.isInline());
    expectTerminated(s);

    const CString& e = CString::empty();
    EXPECT_EQ(e.length(), 0);
    EXPECT_FALSE(e.isWide());
    EXPECT_TRUE(e.isInline());

    EXPECT_EQ(CString(nullptr).length(), 0);
    CString t("abc");
    EXPECT_EQ(t.assign(nullptr).length(), 0);
}

TEST(CString, NarrowTextMovesToTheHeapAbove35Units) {
    CString s = repeated('a', 35);
    EXPECT_TRUE(s.isInline());
    s.append("b");
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.capacity(), 45); // need 37 + slack 8
    EXPECT_EQ(s.length(), 36);
    EXPECT_EQ(s.unitAt(0), unsigned('a'));
    EXPECT_EQ(s.unitAt(35), unsigned('b'));
    expectTerminated(s);

    EXPECT_EQ(repeated('x', 36).capacity(), 45);
}

TEST(CString, WideTextMovesToTheHeapAbove17Units) {
    CString s = fromUnits(std::u16string(17, u'a'));
    EXPECT_TRUE(s.isInline());
    s.setLength(18, true);
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.capacity(), 54); // need 38 + slack 16
    EXPECT_EQ(s.unitAt(16), unsigned('a'));

    // Widening moves without slack.
    CString w = repeated('a', 18);
    EXPECT_TRUE(w.isInline());
    w.makeWide();
    EXPECT_FALSE(w.isInline());
    EXPECT_EQ(w.capacity(), 38);
    EXPECT_EQ(stringUnits(w), std::vector<unsigned>(18, 'a'));
}

TEST(CString, SetLengthGrowsWithSlackAndShrinksOnlyWhenTwiceTooBig) {
    CString s("0123456789");
    struct Step {
        int length;
        int capacity;
    } steps[] = {{40, 49}, {30, 49}, {20, 21}, {0, 1}, {5, 14}};
    for (const Step& step : steps) {
        s.setLength(step.length, true);
        EXPECT_EQ(s.capacity(), step.capacity) << "length " << step.length;
        EXPECT_FALSE(s.isInline()) << "length " << step.length;
        expectTerminated(s);
    }
    // The first ten units were kept through every move while the length allowed it.
    CString t("0123456789");
    t.setLength(40, true);
    t.setLength(20, true);
    t.setLength(4, true);
    EXPECT_TRUE(t == "0123");

    CString w = fromUnits(std::u16string(20, u'\x20AC'));
    EXPECT_EQ(w.capacity(), 58);
    w.setLength(0, true);
    EXPECT_EQ(w.capacity(), 2);
    expectTerminated(w);
}

TEST(CString, AppendingSingleUnitsFollowsTheSlackRule) {
    CString s;
    s.setLength(40, false);
    s.setLength(0, false);
    ASSERT_EQ(s.capacity(), 1);
    const int expected[] = {10, 3, 12, 5, 14, 7, 16, 16, 16};
    std::string text;
    for (int i = 0; i < 9; ++i) {
        const char unit[2] = {char('a' + i), 0};
        s.append(CString(unit));
        text += unit;
        EXPECT_EQ(s.capacity(), expected[i]) << "after unit " << i + 1;
    }
    EXPECT_TRUE(s == text.c_str());
}

TEST(CString, WideningAndNarrowingInPlace) {
    // 20 inline units widen into an exact 42-byte block, which narrowing keeps.
    CString s("\xE9"
              "bcdefghijklmnopqrs\xFF");
    ASSERT_EQ(s.length(), 20);
    s.makeWide();
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.capacity(), 42);
    EXPECT_EQ(s.unitAt(0), 0xE9u); // zero-extended, not sign-extended
    EXPECT_EQ(s.unitAt(19), 0xFFu);
    expectTerminated(s);
    s.makeNarrow();
    EXPECT_FALSE(s.isWide());
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.capacity(), 42);
    EXPECT_TRUE(s == "\xE9"
                     "bcdefghijklmnopqrs\xFF");

    // A heap block that is big enough is widened in place.
    CString h = fromUnits(std::u16string(20, u'z'));
    h.makeNarrow();
    h.makeWide();
    EXPECT_EQ(h.capacity(), 58);
    EXPECT_EQ(stringUnits(h), std::vector<unsigned>(20, 'z'));

    CString euro = fromUnits(u"\x20AC");
    const CString copy = euro.narrowed();
    EXPECT_FALSE(copy.isWide());
    EXPECT_EQ(copy.unitAt(0), 0xACu);
    EXPECT_TRUE(euro.isWide()); // the source keeps its width
    euro.makeNarrow();
    EXPECT_EQ(euro.unitAt(0), 0xACu);

    // A string of the width asked for stays as it is.
    CString wide = fromUnits(u"a\x20AC");
    wide.makeWide();
    EXPECT_EQ(stringUnits(wide), (std::vector<unsigned>{'a', 0x20AC}));
    CString narrow("ab");
    narrow.makeNarrow();
    EXPECT_FALSE(narrow.isWide());
    EXPECT_EQ(stringUnits(narrow), (std::vector<unsigned>{'a', 'b'}));
}

TEST(CString, CopiesTakeTheWidthOfTheSource) {
    CString w = fromUnits(u"a\x20AC");
    CString copy(w);
    EXPECT_TRUE(copy.isWide());
    EXPECT_TRUE(copy == w);

    // A 16-bit copy is laid out by the 16-bit rule: 18 units need 38 bytes plus 16 slack.
    const CString source = fromUnits(std::u16string(18, u'q'));
    CString longWide(source);
    EXPECT_EQ(longWide.capacity(), 54);

    // Assigning an 8-bit text narrows a 16-bit heap string, which keeps a heap block.
    CString target = fromUnits(std::u16string(30, u'\x20AC'));
    target = CString("xyz");
    EXPECT_FALSE(target.isWide());
    EXPECT_FALSE(target.isInline());
    EXPECT_TRUE(target == "xyz");
    expectTerminated(target);

    target = w;
    EXPECT_TRUE(target.isWide());
    EXPECT_EQ(stringUnits(target), (std::vector<unsigned>{'a', 0x20AC}));
    target.assign("plain");
    EXPECT_FALSE(target.isWide());
    EXPECT_TRUE(target == "plain");

    // Copies are independent.
    CString a("first");
    CString b(a);
    b.setUnitAt(0, 'F');
    EXPECT_TRUE(a == "first");
}

TEST(CString, MovingTakesTheHeapBlockAndLeavesTheSourceEmpty) {
    auto expectEmptyInline = [](const CString& s) {
        EXPECT_TRUE(s.isEmpty());
        EXPECT_TRUE(s.isInline());
        EXPECT_FALSE(s.isWide());
        expectTerminated(s);
    };

    // A heap text changes hands: the same block, so nothing is allocated or copied.
    CString heap = fromUnits(std::u16string(30, u'\x20AC'));
    const char16_t* block = heap.chars16();
    const int capacity = heap.capacity();
    CString moved(std::move(heap));
    EXPECT_EQ(moved.chars16(), block);
    EXPECT_EQ(moved.capacity(), capacity);
    EXPECT_TRUE(moved.isWide());
    EXPECT_EQ(moved.length(), 30);
    expectEmptyInline(heap);

    // Move assignment frees the target's own block and takes the source's.
    CString target = repeated('t', 50);
    target = std::move(moved);
    EXPECT_EQ(target.chars16(), block);
    EXPECT_EQ(stringUnits(target), std::vector<unsigned>(30, 0x20AC));
    expectEmptyInline(moved);

    // Inline texts of either width are copied; a target keeps its heap block, as with a copy.
    CString narrowSource("inline");
    CString narrow(std::move(narrowSource));
    EXPECT_TRUE(narrow == "inline");
    EXPECT_TRUE(narrow.isInline());
    expectEmptyInline(narrowSource);
    CString wideSource = fromUnits(u"a\x20AC");
    target = std::move(wideSource);
    EXPECT_FALSE(target.isInline());
    EXPECT_EQ(stringUnits(target), (std::vector<unsigned>{'a', 0x20AC}));
    expectEmptyInline(wideSource);

    CString& self = target;
    target = std::move(self);
    EXPECT_EQ(stringUnits(target), (std::vector<unsigned>{'a', 0x20AC}));
}

TEST(CString, AppendWidensWhenEitherSideIsWide) {
    CString s("\xE9x");
    s.append(fromUnits(u"\x20AC"));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(stringUnits(s), (std::vector<unsigned>{0xE9, 'x', 0x20AC}));

    CString w = fromUnits(u"\x20AC");
    w.append(CString("\xFF!"));
    w.append("\xE9");
    EXPECT_EQ(stringUnits(w), (std::vector<unsigned>{0x20AC, 0xFF, '!', 0xE9}));
    expectTerminated(w);

    CString self("abc");
    self.append(self);
    EXPECT_TRUE(self == "abcabc");
}

TEST(CString, CompareIsUnsignedByUnitAcrossWidths) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"abc", "abc", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"\xE9", "z", 1},
        {"B", "a", -1},    {"", "", 0},       {"", "a", -1},    {"a\x80", "a\x7F", 1},
    };
    for (const Case& c : cases) {
        CString a8(c.a), b8(c.b), a16(c.a), b16(c.b);
        a16.makeWide();
        b16.makeWide();
        EXPECT_EQ(CString::compare(a8, b8), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(CString::compare(a16, b8), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(CString::compare(a8, b16), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(CString::compare(a16, b16), c.expected) << c.a << " / " << c.b;
    }
    EXPECT_EQ(CString::compare(fromUnits(u"\x20AC"), CString("\xFF")), 1);
    EXPECT_TRUE(CString("B") < CString("a"));

    // The comparison stops at the first zero unit, not at the length.
    CString x("ab?x"), y("ab?y");
    x.setUnitAt(2, 0);
    y.setUnitAt(2, 0);
    EXPECT_EQ(CString::compare(x, y), 0);
}

TEST(CString, MidAndTrim) {
    const CString hello("hello");
    EXPECT_TRUE(hello.mid(2, -1) == "llo");
    EXPECT_TRUE(hello.mid(3, 10) == "lo");
    EXPECT_TRUE(hello.mid(0, 5) == "hello");
    EXPECT_TRUE(hello.mid(1, 2) == "el");

    const CString w = fromUnits(u"he\x20ACl");
    CString m = w.mid(1, 2);
    EXPECT_TRUE(m.isWide());
    EXPECT_EQ(stringUnits(m), (std::vector<unsigned>{'e', 0x20AC}));
    CString none = w.mid(4, 1);
    EXPECT_EQ(none.length(), 0);
    EXPECT_FALSE(none.isWide());

    EXPECT_TRUE(CString(" \tx y\r\n").trim() == "x y");
    EXPECT_TRUE(CString("x").trim() == "x");
    EXPECT_TRUE(CString("\v\v").trim() == "\v\v"); // only tab, LF, CR and space are white
    EXPECT_TRUE(CString("\xA0x\xA0").trim() == "\xA0x\xA0");
    CString white = fromUnits(u" \t ");
    CString trimmed = white.trim();
    EXPECT_EQ(trimmed.length(), 0);
    EXPECT_FALSE(trimmed.isWide());
    CString wideTrimmed = fromUnits(u" \x20AC ").trim();
    EXPECT_TRUE(wideTrimmed.isWide());
    EXPECT_EQ(stringUnits(wideTrimmed), std::vector<unsigned>{0x20AC});
}

TEST(CString, FindGivesTheFirstMatchingUnitFromAStart) {
    const CString text("a/b/c");
    EXPECT_EQ(text.find('/'), 1);
    EXPECT_EQ(text.find('/', 2), 3);
    EXPECT_EQ(text.find('/', 4), -1);
    EXPECT_EQ(text.find('/', 5), -1); // start at the length
    EXPECT_EQ(text.find('/', 99), -1);
    EXPECT_EQ(CString().find('/'), -1);
    EXPECT_EQ(fromUnits(u"x\x20AC/").find(0x20AC), 1);
    EXPECT_EQ(fromUnits(u"x\x20AC/").find('/'), 2);
}

TEST(CString, FindLastGivesTheLastWholeMatchAtOrBeforeAStart) {
    const CString text("A;B;3");
    EXPECT_EQ(text.findLast(CString(";")), 3);
    EXPECT_EQ(text.findLast(CString(";"), 2), 1);
    EXPECT_EQ(text.findLast(CString(";"), 0), -1);
    EXPECT_EQ(text.findLast(CString(";B;")), 1);
    EXPECT_EQ(text.findLast(CString("A;B;3")), 0);
    EXPECT_EQ(text.findLast(CString("A;B;3!")), -1); // longer than the text
    EXPECT_EQ(text.findLast(CString()), -1);
    EXPECT_EQ(CString().findLast(CString(";")), -1);
    // Units compare by value across the widths.
    EXPECT_EQ(fromUnits(u"x;\x20AC;").findLast(CString(";")), 3);
    EXPECT_EQ(CString("a;b").findLast(fromUnits(u";")), 1);
}

#ifndef NDEBUG
// Debug builds stop at a unit index outside the units and their terminator.
TEST(CString, PositionsOutsideTheTextFailAnAssertion) {
    const CString s("abc");
    EXPECT_EQ(s.unitAt(3), 0u);
    EXPECT_DEATH(s.unitAt(4), "");
    EXPECT_DEATH(s.unitAt(-1), "");
    EXPECT_DEATH(s.mid(4, 1), "");
    EXPECT_DEATH(s.mid(-1, 2), "");
    EXPECT_TRUE(s.mid(3, -1).isEmpty());
}
#endif

TEST(CString, SplitAtSeparators) {
    struct Case {
        const char* text;
        int separator;
        bool skipEmpty;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,,b,", ',', false, {"a", "", "b", ""}},
        {"a,,b,", ',', true, {"a", "b"}},
        {",a", ',', false, {"", "a"}},
        {",a", ',', true, {"a"}},
        {"", ',', false, {}},
        {",", ',', false, {"", ""}},
        {",", ',', true, {}},
        {"abc", ',', false, {"abc"}},
        {"x.y.z", '.', true, {"x", "y", "z"}},
        {"a\xE9"
         "b",
         0xE9,
         true,
         {"a", "b"}},
    };
    COwnedArray<CString> parts;
    parts.add(CString("stale"));
    for (const Case& c : cases) {
        CString(c.text).split(parts, c.separator, c.skipEmpty);
        std::vector<std::string> got;
        for (int i = 0; i < parts.count(); ++i) got.push_back(parts[i]->chars8());
        EXPECT_EQ(got, c.parts) << "'" << c.text << "' skipEmpty " << c.skipEmpty;
    }

    // Parts keep the source's width; empty parts are 8-bit.
    fromUnits(u"\x20AC;;b").split(parts, ';', false);
    ASSERT_EQ(parts.count(), 3);
    EXPECT_TRUE(parts[0]->isWide());
    EXPECT_EQ(stringUnits(*parts[0]), std::vector<unsigned>{0x20AC});
    EXPECT_FALSE(parts[1]->isWide());
    EXPECT_EQ(parts[1]->length(), 0);
    EXPECT_TRUE(parts[2]->isWide());

    // The search for a separator stops at a zero unit; the rest up to the length is the last part.
    CString zero("a?b,c");
    zero.setUnitAt(1, 0);
    zero.split(parts, ',', true);
    ASSERT_EQ(parts.count(), 1);
    EXPECT_EQ(parts[0]->length(), 5);
}

TEST(CString, ReplaceStretches) {
    struct Case {
        const char* text;
        int position;
        int count;
        const char* with;
        const char* expected;
    } cases[] = {
        {"abc-def", 3, 1, "--", "abc--def"},
        {"ab", -1, 1, "x", "abx"},
        {"ab", 5, 1, "x", "abx"},
        {"ab", 2, 0, "x", "abx"},
        {"abc", 1, 0, "Z", "aZbc"},
        {"abc", 0, 3, "", ""},
        {"abc", 1, 100, "", "a"},
        {"a\nb", 1, 1, " ", "a b"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        s.replace(c.position, c.count, c.with);
        EXPECT_TRUE(s == c.expected) << c.text << " -> " << s.chars8() << ", expected " << c.expected;
        EXPECT_FALSE(s.isWide());
        expectTerminated(s);
    }

    // The result is 16-bit only when text kept before or after the stretch is 16-bit.
    CString before = fromUnits(u"\x20AC-b");
    before.replace(1, 2, "\xE9");
    EXPECT_TRUE(before.isWide());
    EXPECT_EQ(stringUnits(before), (std::vector<unsigned>{0x20AC, 0xE9}));
    CString after = fromUnits(u"a-\x20AC");
    after.replace(0, 2, "x");
    EXPECT_TRUE(after.isWide());
    EXPECT_EQ(stringUnits(after), (std::vector<unsigned>{'x', 0x20AC}));
    CString whole = fromUnits(u"\x20AC");
    whole.replace(0, 1, "e");
    EXPECT_FALSE(whole.isWide());
    EXPECT_TRUE(whole == "e");
}

TEST(CString, AssignUTF8Decodes) {
    struct Case {
        const char* bytes;
        bool isWide;
        std::vector<unsigned> units;
    } cases[] = {
        {"\xC3\xA9", false, {0xE9}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"a\x80"
         "b",
         false,
         {'a', 'b'}},
        {"\xFF\xF8z", false, {'z'}},
        {"\xC3\xA9\xE2\x82\xAC", true, {0xE9, 0x20AC}},
        {"\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        {"\xED\xA0\x80x", true, {0xFFFD, 'x'}}, // an encoded surrogate, as the streams read it
        {"\xF4\x90\x80\x80", true, {0xFFFD}},   // beyond U+10FFFF
        {"a\xC0\x80"
         "b",
         false,
         {'a'}}, // an over-long zero ends the text
        {"", false, {}},
    };
    for (const Case& c : cases) {
        CString s = fromUnits(u"old wide text");
        s.assignUTF8(c.bytes);
        EXPECT_EQ(s.isWide(), c.isWide) << c.bytes;
        EXPECT_EQ(stringUnits(s), c.units) << c.bytes;
        expectTerminated(s);
    }
}

TEST(CString, AssignUTF8StopsAtATruncatedSequence) {
    // Exactly sized buffers, so that a read past the terminator is caught by the address checker.
    const std::vector<std::vector<unsigned char>> inputs = {
        {'a', 0xE2, 0x82, 0}, {'a', 0xF0, 0x9F, 0}, {'a', 0xC3, 0}, {'a', 0xF0, 0}};
    for (const auto& bytes : inputs) {
        auto* heap = new unsigned char[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), heap);
        CString s;
        s.assignUTF8(heap);
        delete[] heap;
        EXPECT_TRUE(s == "a");
        EXPECT_FALSE(s.isWide());
    }
}

TEST(CString, AssignUTF8GrowsIn32UnitSteps) {
    // 40 units: inline up to 32, then 64 (65 + 8 bytes), and the final 40 keeps that block.
    CString s;
    s.assignUTF8(std::string(40, 'u').c_str());
    EXPECT_EQ(s.length(), 40);
    EXPECT_EQ(s.capacity(), 73);

    // Widening after 33 narrow units keeps them: they are zero-extended in front of the wide unit.
    std::string utf8;
    for (int i = 0; i < 33; ++i) utf8 += "\xC3\xA9";
    utf8 += "\xE2\x82\xAC";
    s.assignUTF8(utf8.c_str());
    ASSERT_EQ(s.length(), 34);
    EXPECT_TRUE(s.isWide());
    for (int i = 0; i < 33; ++i) ASSERT_EQ(s.unitAt(i), 0xE9u) << i;
    EXPECT_EQ(s.unitAt(33), 0x20ACu);
}

TEST(CString, ToUTF8EncodesAndRoundTrips) {
    struct Case {
        std::u16string units;
        std::string bytes;
    } cases[] = {
        {u"A\xE9", "A\xC3\xA9"},
        {u"\x7F\x80\x7FF\x800\xFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\x20AC\xD83D\xDE00", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {u"\xD800x", "\xEF\xBF\xBDx"},                 // lone high surrogate
        {u"\xDC00", "\xEF\xBF\xBD"},                   // lone low surrogate
        {u"a\xD83D", "a\xEF\xBF\xBD"},                 // high surrogate at the end
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // a pair in the wrong order
    };
    for (const Case& c : cases) {
        CString utf8 = fromUnits(c.units).toUTF8();
        EXPECT_FALSE(utf8.isWide());
        EXPECT_EQ(std::string(utf8.chars8(), size_t(utf8.length())), c.bytes);
    }

    // 8-bit text encodes its units above 0x7F as two bytes.
    CString narrow("caf\xE9");
    CString encoded = narrow.toUTF8();
    EXPECT_TRUE(encoded == "caf\xC3\xA9");
    CString decoded;
    decoded.assignUTF8(encoded.chars8());
    EXPECT_TRUE(decoded == narrow);

    const CString mixed = fromUnits(u"x\xE9\x20AC\xD83D\xDE00y");
    decoded.assignUTF8(mixed.toUTF8().chars8());
    EXPECT_EQ(stringUnits(decoded), stringUnits(mixed));
}
