// Texts across the VST boundary: what the effect writes into the host's buffers and what it reads
// from them, for texts a plug-in's own strings may hold (none of the shipped parameter texts leaves
// ASCII).
#include "VstTestHost.h"

#include "Audio/VST/VstText.h"

#include <cstring>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

// A string of UTF-16 units, lone surrogates included.
CString unitsOf(const std::u16string& units) {
    CString text;
    for (const char16_t unit : units) text.appendUnit(unit);
    return text;
}

} // namespace

// A text reaches the host as UTF-8 in at most the buffer's bytes, ending before a character that
// would not fit whole (a surrogate pair is one), zeros after it up to the buffer's last byte and
// nothing written beyond.
TEST(VstText, TextsToTheHostAreUtf8CutBetweenCharacters) {
    const struct {
        CString text;
        std::string bytes;
    } cases[] = {
        {CString("G\xE4ste"), "G\xC3\xA4ste"}, // an 8-bit string holds Latin-1
        {unitsOf(u"ab\u20ACxy"), "ab\xE2\x82\xACxy"},
        {unitsOf(u"abcdef\u00E4"), "abcdef"},
        {unitsOf(u"abcde\u20AC"), "abcde"},
        {unitsOf(u"abcd\u20AC"), "abcd\xE2\x82\xAC"},
        {unitsOf(u"abcd\U0001D11E"), "abcd"},
        {unitsOf(u"abc\U0001D11E"), "abc\xF0\x9D\x84\x9E"},
        {unitsOf(u"ab\xD834"), "ab\xEF\xBF\xBD"}, // a lone surrogate is U+FFFD
        {unitsOf(u"ab\xD834\xD834"), "ab\xEF\xBF\xBD"},
        {CString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8Of(c.text));
        char buffer[16];
        std::memset(buffer, 'x', sizeof(buffer));
        copyTextToHost(buffer, c.text, 7);
        EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof(buffer))), c.bytes);
        for (size_t i = c.bytes.size(); i <= 7; ++i) EXPECT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(buffer[8], 'x');
    }
}

// The host's text is read as UTF-8 when it is UTF-8, and as Latin-1 when it is not, up to at most
// the buffer's bytes. A character cut short at that limit is dropped when the text shows itself as
// UTF-8 otherwise; a lone lead byte after plain ASCII is a Latin-1 letter. What is read is what the
// host reads back: Latin-1 letters whose UTF-8 bytes would go beyond the buffer are dropped.
TEST(VstText, TextsFromTheHostAreUtf8OrElseLatin1) {
    const struct {
        const char* what;
        std::string bytes;
        std::string read; // as UTF-8
    } cases[] = {
        {"UTF-8", "G\xC3\xA4ste", "G\xC3\xA4ste"},
        {"a 4-byte character", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
        {"Latin-1", "G\xE4ste", "G\xC3\xA4ste"},
        {"Latin-1 ending in a letter that leads UTF-8", "Caf\xE9", "Caf\xC3\xA9"},
        {"an over-long form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"an encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"cut after a whole character of several bytes", "\xC3\xA4wxyz\xE2\x82\xAC", "\xC3\xA4wxyz"},
        {"cut after the first two bytes of three", "abcde\xE2\x82\xAC", "abcde"},
        {"cut after the first three bytes of four", "abcd\xF0\x9D\x84\x9E", "abcd"},
        {"cut after the first byte, after ASCII", "abcdef\xE2\x82\xAC", "abcdef"},
        {"cut after the first byte, with room for its Latin-1 letter", "abcde\xE2", "abcde\xC3\xA2"},
        {"ill-formed before the cut", "\xE4wxyz\xE2\x82\xAC", "\xC3\xA4wxyz"},
        {"no terminator", "abcdefghij", "abcdefg"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8Of(textFromHost(c.bytes.c_str(), 7)), c.read);
    }
}
