/*
 * Pins down the UTF-8 and UTF-16 helpers with tables of boundary cases and with loops over whole
 * code point ranges. Two UTF-8 readers are held apart: decodeUTF8Sequence accepts over-long and
 * surrogate forms, while checkUTF8Sequence refuses them. Both return a positive length on success
 * and otherwise tell a sequence that is wrong from one that merely ends too early. The loops feed
 * the output of one helper into its counterpart, so a change to either side of a pair shows up
 * here.
 */
#include "Core/Utf.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace tml;

namespace {

// Gathers the units in the order the callback receives them, so a comparison covers their number
// as well as their values.
std::vector<unsigned> utf16Of(unsigned codePoint) {
    std::vector<unsigned> units;
    appendCodePointAsUTF16(codePoint, [&](unsigned unit) { units.push_back(unit); });
    return units;
}

} // namespace

TEST(Utf, LeadBytesGiveTheSequenceLength) {
    const struct {
        uint8_t lead;
        int length;
    } cases[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFF, 0},
    };
    // The length follows from the bit pattern of the lead byte alone: 0xC0 gives 2 and 0xF7 gives
    // 4, although no well-formed sequence starts with them. Continuation bytes and 0xF8 upwards
    // give 0.
    for (const auto& c : cases) EXPECT_EQ(utf8SequenceLength(c.lead), c.length) << int(c.lead);
}

// Payload bits are joined without checks: C3 41 gives (0x03 << 6) | (0x41 & 0x3F) = 0xC1, and E0
// 81 81 gives (1 << 6) | 1 = 0x41.
TEST(Utf, DecodesSequencesLeniently) {
    const struct {
        std::vector<uint8_t> bytes; // exactly the available bytes, so that a read beyond is caught
        int result;
        unsigned codePoint;
    } cases[] = {
        {{'A', 'B'}, 1, 'A'},
        {{0xC3, 0xA9}, 2, 0xE9},
        {{0xE2, 0x82, 0xAC, 'x'}, 3, 0x20AC},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 4, 0x10FFFF},
        {{0xF7, 0xBF, 0xBF, 0xBF}, 4, 0x1FFFFF}, // beyond Unicode; the callers replace it
        {{0xC0, 0x80}, 2, 0},                    // over-long forms give what they spell
        {{0xE0, 0x81, 0x81}, 3, 'A'},
        {{0xED, 0xA0, 0x80}, 3, 0xD800}, // a surrogate code point is not rejected here
        {{0xC3, 'A'}, 2, 0xC1},          // continuation patterns are not checked
        {{0x80, 'A'}, kUtf8NotLead, 0},
        {{0xBF}, kUtf8NotLead, 0},
        {{0xF8, 0x80, 0x80, 0x80, 0x80}, kUtf8NotLead, 0},
        {{0xFF}, kUtf8NotLead, 0},
        {{0xC3}, kUtf8CutShort, 0},
        {{0xE2, 0x82}, kUtf8CutShort, 0},
        {{0xF0, 0x9F, 0x98}, kUtf8CutShort, 0},
        {{}, kUtf8CutShort, 0},
    };
    for (const auto& c : cases) {
        // A marker that no row expects as a result. It must still be there after a failed decode,
        // which proves that the output is left alone; the 0 in the failing rows is therefore not
        // compared.
        unsigned codePoint = 0xDEADu;
        const int result = decodeUTF8Sequence(c.bytes.data(), c.bytes.size(), codePoint);
        EXPECT_EQ(result, c.result) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(codePoint, result > 0 ? c.codePoint : 0xDEADu) << ::testing::PrintToString(c.bytes);
    }
}

// The rows sit on both sides of each change of length: 0x7F/0x80, 0x7FF/0x800 and the step to four
// bytes at 0x10000.
TEST(Utf, EncodesShortestFormsThatDecodeBack) {
    const struct {
        unsigned codePoint;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xFFFD, {0xEF, 0xBF, 0xBD}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const auto& c : cases) {
        uint8_t out[4] = {};
        const int n = encodeUTF8(c.codePoint, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << std::hex << c.codePoint;
    }
    // Every code point, surrogates included, survives the round trip in the length it announces.
    for (unsigned c = 0; c <= 0x10FFFF; ++c) {
        uint8_t out[4];
        const int n = encodeUTF8(c, out);
        unsigned back = 0;
        // ASSERT stops at the first bad code point; EXPECT could report over a million failures.
        ASSERT_EQ(n, utf8Length(c)) << std::hex << c;
        ASSERT_EQ(decodeUTF8Sequence(out, size_t(n), back), n) << std::hex << c;
        ASSERT_EQ(back, c);
    }
}

// A wrong byte outranks missing ones: E0 9F is refused though a third byte is absent, because E0
// needs a second byte of at least A0. E2 82 could still become a character, so it is cut short.
TEST(Utf, ChecksSequencesForTheirWellFormedForms) {
    const struct {
        std::vector<uint8_t> bytes; // exactly the available bytes
        int result;
    } cases[] = {
        {{'A'}, 1},
        {{0xC2, 0x80}, 2},
        {{0xE0, 0xA0, 0x80}, 3},
        {{0xED, 0x9F, 0xBF}, 3},
        {{0xF0, 0x90, 0x80, 0x80}, 4},
        {{0xF4, 0x8F, 0xBF, 0xBF, 'x'}, 4},
        {{0xC0, 0xAF}, kUtf8NotLead}, // over-long forms
        {{0xC1, 0xBF}, kUtf8NotLead},
        {{0xE0, 0x9F, 0xBF}, kUtf8NotLead},
        {{0xF0, 0x8F, 0xBF, 0xBF}, kUtf8NotLead},
        {{0xED, 0xA0, 0x80}, kUtf8NotLead},       // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, kUtf8NotLead}, // beyond U+10FFFF
        {{0xF5, 0x80, 0x80, 0x80}, kUtf8NotLead},
        {{0x80}, kUtf8NotLead},
        {{0xC3, 'A'}, kUtf8NotLead}, // Latin-1 "ÃA"
        {{0xE4, 0xDF, 0xE9}, kUtf8NotLead},
        {{0xE2, 0x82, 'x'}, kUtf8NotLead},
        {{0xF0, 0x9D, 0x84, 0xC3}, kUtf8NotLead},
        {{}, kUtf8CutShort},
        {{0xC3}, kUtf8CutShort},
        {{0xE2, 0x82}, kUtf8CutShort},
        {{0xF0, 0x9D, 0x84}, kUtf8CutShort},
        {{0xE0, 0x9F}, kUtf8NotLead}, // no well-formed sequence begins so
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkUTF8Sequence(c.bytes.data(), c.bytes.size()), c.result)
            << ::testing::PrintToString(c.bytes);
    // Every code point but the surrogates is well-formed in the form encodeUTF8 writes, and every
    // shorter start of that form is cut short.
    for (unsigned c = 0; c <= 0x10FFFF; ++c) {
        uint8_t out[4];
        const int n = encodeUTF8(c, out);
        // encodeUTF8 writes surrogates as three bytes without complaint, so the refusal has to
        // come from the check.
        ASSERT_EQ(checkUTF8Sequence(out, size_t(n)), isSurrogate(c) ? kUtf8NotLead : n) << std::hex << c;
        // k starts at 0, so empty input counts as cut short too. Surrogates are left out because
        // their first two bytes, such as ED A0, already rule out a well-formed sequence.
        for (int k = 0; k < n && !isSurrogate(c); ++k)
            ASSERT_EQ(checkUTF8Sequence(out, size_t(k)), kUtf8CutShort) << std::hex << c << ' ' << k;
    }
}

TEST(Utf, TextIsCutBetweenCharacters) {
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E"; // 1 + 2 + 3 + 4 bytes
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // Indexed by the limit. Characters end at 1, 3, 6 and 10, so limit 5 falls inside the
    // three-byte one and gives 3, while limit 11 exceeds the text and gives its full 10 bytes.
    const size_t cuts[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (size_t limit = 0; limit < std::size(cuts); ++limit)
        EXPECT_EQ(utf8CutLength(bytes, text.size(), limit), cuts[limit]) << limit;
}

// A span of 1 means that next was not consumed, so a high surrogate followed by 'A' costs one
// replacement and 'A' is still read afterwards. For a pair, D83D DE00 gives 0x10000 + (0x3D << 10)
// + 0x200 = 0x1F600.
TEST(Utf, Utf16UnitsDecodeWithLoneSurrogatesReplaced) {
    const struct {
        unsigned unit, next;
        int span;
        unsigned codePoint;
    } cases[] = {
        {'A', 'B', 1, 'A'},
        {0xFFFF, 0, 1, 0xFFFF},
        {0xD83D, 0xDE00, 2, 0x1F600},
        {0xD800, 0xDC00, 2, 0x10000},
        {0xDBFF, 0xDFFF, 2, 0x10FFFF},
        {0xD83D, 'A', 1, 0xFFFD},
        {0xD83D, 0xD83D, 1, 0xFFFD},
        {0xD800, 0, 1, 0xFFFD},
        {0xDE00, 0xD83D, 1, 0xFFFD}, // a low surrogate first
    };
    for (const auto& c : cases) {
        unsigned codePoint = 0;
        EXPECT_EQ(decodeUTF16(c.unit, c.next, codePoint), c.span) << std::hex << c.unit << ' ' << c.next;
        EXPECT_EQ(codePoint, c.codePoint) << std::hex << c.unit << ' ' << c.next;
    }
}

TEST(Utf, SurrogatePairsSplitAndCombine) {
    // Covers exactly the code points that need two units; those below 0x10000 have no pair to
    // split into.
    for (unsigned c = 0x10000; c <= 0x10FFFF; ++c) {
        unsigned high = 0, low = 0;
        splitSurrogates(c, high, low);
        ASSERT_TRUE(isHighSurrogate(high) && !isLowSurrogate(high)) << std::hex << c;
        ASSERT_TRUE(isLowSurrogate(low) && !isHighSurrogate(low)) << std::hex << c;
        ASSERT_EQ(combineSurrogates(high, low), c);
    }
    // The surrogate range is D800 to DFFF inclusive, tested at both ends and just outside them.
    EXPECT_FALSE(isSurrogate(0xD7FF));
    EXPECT_TRUE(isSurrogate(0xD800) && isSurrogate(0xDFFF));
    EXPECT_FALSE(isSurrogate(0xE000));
}

// Values above 0x10FFFF become a single FFFD, since a surrogate pair cannot express them.
TEST(Utf, CodePointsBecomeUtf16Units) {
    const struct {
        unsigned codePoint;
        std::vector<unsigned> units;
    } cases[] = {
        {'A', {'A'}},
        {0xD800, {0xD800}}, // passed through; the stream reader replaces it before
        {0xFFFF, {0xFFFF}},
        {0x10000, {0xD800, 0xDC00}},
        {0x1F600, {0xD83D, 0xDE00}},
        {0x10FFFF, {0xDBFF, 0xDFFF}},
        {0x110000, {0xFFFD}},
        {0x1FFFFF, {0xFFFD}},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16Of(c.codePoint), c.units) << std::hex << c.codePoint;
}
