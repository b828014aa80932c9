#pragma once
// The framework string: a counted sequence of 8-bit units (code points U+0000..U+00FF) or 16-bit
// units (UTF-16 code units), always followed by a zero unit. The width belongs to the value and
// switches in place. Texts that need at most 36 bytes live inside the object; longer ones in a pool
// block, which the string keeps until it is destroyed or becomes the result of format.
#include "Core/CArray.h"
#include "Core/COwnedArray.h"
#include "Core/CPoolAllocator.h"

#include <cassert>
#include <cstdint>

namespace tml {

class CString {
public:
    TML_POOL_OBJECT

    static constexpr int kInlineBytes = 36;

    constexpr CString() : m_data(m_inline), m_capacity(0), m_length(0), m_inline{}, m_wide(false) {}
    CString(const char* text);
    CString(const CString& other);
    // Takes over other's text, heap block included, without allocating; other becomes the empty
    // 8-bit inline string.
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other);
    // A heap text of other is taken over as by the move constructor (this string's own block is
    // freed); an inline one is copied as by the copy assignment. other ends empty and inline.
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text) { return assign(text); }
    // The NUL-terminated 8-bit text becomes the value (null = empty); the result is 8-bit.
    CString& assign(const char* text);
    // Decodes NUL-terminated UTF-8 by decodeUTF8Text (Core/Utf.h): code points above U+FFFF become
    // surrogate pairs, encoded surrogates and values beyond U+10FFFF become U+FFFD.
    void assignUTF8(const unsigned char* utf8);
    void assignUTF8(const char* utf8) { assignUTF8(reinterpret_cast<const unsigned char*>(utf8)); }
    // The same for the first n bytes at utf8, which need no terminator (a zero byte still ends the
    // text, and a sequence cut short by the n-th byte is dropped).
    void assignUTF8(const unsigned char* utf8, int n);
    // Encodes the text as UTF-8 into an 8-bit string whose units are the bytes; surrogate pairs
    // become 4-byte sequences, a lone surrogate becomes U+FFFD.
    CString toUTF8() const;

    // Storage.
    void setLength(int n, bool keepContents);
    // Switch the width in place, keeping the units (makeNarrow keeps their low byte); a string of
    // that width already stays as it is.
    void makeWide();
    void makeNarrow();
    // An 8-bit copy: 16-bit units keep their low byte. For diagnostics and system calls.
    CString narrowed() const;

    // Editing.
    void append(const CString& other);
    void append(const char* text);
    // Appends one unit; a unit above 255 widens an 8-bit string first.
    void appendUnit(unsigned unit);
    CString mid(int start, int count) const;
    CString trim() const;
    // Index of the first occurrence of unit from start on; -1 if there is none before the
    // terminator, or start is at or past the length.
    int find(unsigned unit, int start = 0) const;
    // The index of the last occurrence of the whole text that begins at or before start (-1: from
    // the end), unit by unit across the two widths; -1 when it does not occur or text is empty.
    int findLast(const CString& text, int start = -1) const;
    void split(COwnedArray<CString>& parts, int separator, bool skipEmpty) const;
    void replace(int position, int count, const char* text);
    // -1, 0 or 1 by unsigned unit values, case-sensitive, equal across the two widths.
    static int compare(const CString& a, const CString& b);

    // Formatting, matching and conversions.
    // This string is the pattern: "%1" to "%9" take args[0] to args[8] (nothing when missing),
    // "%%" gives '%'. result starts over as a fresh inline string, giving up any heap block.
    void format(CString& result, const CArray<const CString*>& args) const;
    bool matchWildcard(const CString& pattern, int textPos = 0, int patternPos = 0) const;
    static CString fromInt(int value, int minDigits = 0, int radix = 10);
    // A 64-bit value in decimal, e.g. a file position or a byte offset.
    static CString fromInt64(int64_t value);
    static CString fromReal(double value, int decimals);
    int toInt(int defaultValue, bool* ok = nullptr) const;
    bool parseGUID(unsigned char out[16]) const;
    bool createDirectoryPath() const;

    // Access.
    int length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool isWide() const { return m_wide; }
    bool isInline() const { return m_data == m_inline; }
    // Byte size requested for the heap block; meaningless while the text is inline.
    int capacity() const { return m_capacity; }
    // Units 0 to length() - 1, and the terminator at length().
    unsigned unitAt(int i) const {
        assert(i >= 0 && i <= m_length);
        return m_wide ? unsigned(reinterpret_cast<const char16_t*>(m_data)[i]) : unsigned(m_data[i]);
    }
    void setUnitAt(int i, unsigned unit) {
        assert(i >= 0 && i <= m_length);
        if (m_wide)
            reinterpret_cast<char16_t*>(m_data)[i] = char16_t(unit);
        else
            m_data[i] = uint8_t(unit);
    }
    // The units of an 8-bit string as a NUL-terminated text.
    const char* chars8() const { return reinterpret_cast<const char*>(m_data); }
    char* chars8() { return reinterpret_cast<char*>(m_data); }
    // The units of a 16-bit string.
    const char16_t* chars16() const { return reinterpret_cast<const char16_t*>(m_data); }
    char16_t* chars16() { return reinterpret_cast<char16_t*>(m_data); }

    bool operator==(const CString& other) const { return compare(*this, other) == 0; }
    bool operator!=(const CString& other) const { return compare(*this, other) != 0; }
    bool operator<(const CString& other) const { return compare(*this, other) < 0; }
    bool operator==(const char* text) const;

    // The global empty string: 8-bit, inline, never written.
    static const CString& empty();

private:
    void takeWidthOf(const CString& source);
    // Frees a heap block and makes this the empty 8-bit inline string, as a fresh string is.
    void resetToInline();
    // Takes over other's text (this string holds no heap block) and leaves other empty and inline.
    void takeTextOf(CString& other);

    // The inline text follows the counts, aligned for 16-bit units, and the width flag takes what
    // would be padding after it: 56 bytes in all.
    uint8_t* m_data;
    int32_t m_capacity;
    int32_t m_length;
    uint8_t m_inline[kInlineBytes];
    bool m_wide;
};

static_assert(sizeof(CString) == 56, "a string keeps to 56 bytes");

// Text to numbers, for 8-bit and 16-bit NUL-terminated units; ok may be null.
int32_t parseInt(const char* text, bool* ok);
int32_t parseInt(const char16_t* text, bool* ok);
double parseDecimal(const char* text, bool* ok);
double parseDecimal(const char16_t* text, bool* ok);
// Rounds halves away from zero.
double roundHalfAway(double x);

} // namespace tml
