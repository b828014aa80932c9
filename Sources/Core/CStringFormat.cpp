// Formatting, wildcard matching and the conversions between numbers and text of CString.
#include "Core/CString.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

namespace tml {

namespace {

// Number texts are built here and then copied into the result with one setLength.
constexpr int kNumberBufferSize = 40;

// Indexed by the number of decimals, so it needs an entry for 0 to 20, the range fromReal clamps
// to. Powers of ten up to 1e20 are exact as doubles, so scaling rounds only once, in the product.
constexpr double kPowersOfTen[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                     1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

// The text needs no terminator, only its length. A fresh string is 8-bit, which is why the bytes
// can be copied straight into its units.
CString fromBuffer(const char* text, int length) {
    CString result;
    result.setLength(length, false);
    std::memcpy(result.chars8(), text, size_t(length));
    return result;
}

// Where char is signed, byte 0xE9 would convert to 4294967273 without the cast; with it the unit
// is 233, as in a 16-bit text.
inline unsigned unitOf(char c) {
    return static_cast<unsigned char>(c);
}
inline unsigned unitOf(char16_t c) {
    return c;
}

// Value of a hexadecimal digit, or 16 for any other unit.
inline unsigned digitValue(unsigned unit) {
    if (unit >= '0' && unit <= '9') return unit - '0';
    if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
    if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
    // 16 is above each digit that the callers accept, so a single comparison with the base, or
    // with 15, rejects a bad unit.
    return 16;
}

// Reads an optional '-', an optional prefix (0x, 0X, # or $ for hexadecimal) and digits up to the
// terminator. There is no octal form: "012" is 12. Blanks, a '+' and trailing text make it fail,
// and so does a null or empty text. value is 0 after a failure.
template <typename Unit> bool parseIntUnits(const Unit* text, int32_t& value) {
    value = 0;
    if (!text) return false;
    int i = 0;
    const bool negative = unitOf(text[0]) == '-';
    if (negative) i = 1;

    unsigned base = 10;
    const unsigned first = unitOf(text[i]);
    if (first == '0') {
        const unsigned next = unitOf(text[i + 1]);
        // A lone "0" or "-0" ends here; past this point the leading zero is skipped and no longer
        // counts as a digit.
        if (next == 0) return true;
        if (next == 'x' || next == 'X') {
            base = 16;
            i += 2;
        } else {
            i += 1; // a leading zero is dropped
        }
    } else if (first == '#' || first == '$') {
        base = 16;
        i += 1;
    }
    // A sign or prefix with no digits after it, such as "-", "#" or "0x", is not a number.
    if (unitOf(text[i]) == 0) return false;

    uint32_t v = 0;
    for (unsigned unit; (unit = unitOf(text[i])) != 0; ++i) {
        const unsigned digit = digitValue(unit);
        if (digit >= base) return false;
        // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour, so "0xFFFFFFFF" gives
        // -1 and "#80000000" the most negative value.
        v = v * base + digit;
    }
    value = int32_t(negative ? 0u - v : v);
    return true;
}

// Collects the digits before and after the separator as two integers and joins them at the end:
// "12,75" gives whole 12, fraction 75 and divisor 100, so 12.75. Either '.' or ',' separates,
// once. An unexpected unit stops the scan, and what was read so far is still returned with ok
// false: "1.5e3" gives 1.5. An empty text counts as complete and gives 0.
template <typename Unit> double parseDecimalUnits(const Unit* text, bool* ok) {
    // Fraction digits beyond this count no longer change a double and would overflow the divisor.
    constexpr int kMaxFractionDigits = 18;
    // An integer part beyond what 64 bits hold is no number this parser can give.
    constexpr uint64_t kMaxWholeBeforeDigit = UINT64_MAX / 10;
    constexpr unsigned kMaxLastDigit = unsigned(UINT64_MAX % 10);
    bool complete = false;
    bool overflow = false;
    uint64_t whole = 0;
    uint64_t fraction = 0;
    uint64_t divisor = 1;
    bool negative = false;
    if (text) {
        int i = 0;
        negative = unitOf(text[0]) == '-';
        if (negative) i = 1;
        bool inFraction = false;
        int fractionDigits = 0;
        for (;; ++i) {
            const unsigned unit = unitOf(text[i]);
            if (unit == 0) {
                complete = true;
                break;
            }
            if (unit >= '0' && unit <= '9') {
                if (!inFraction) {
                    const unsigned digit = unit - '0';
                    if (whole > kMaxWholeBeforeDigit ||
                        (whole == kMaxWholeBeforeDigit && digit > kMaxLastDigit))
                        overflow = true;
                    else
                        whole = whole * 10 + digit;
                } else if (fractionDigits < kMaxFractionDigits) {
                    // fraction and divisor grow together, so leading zeros keep their weight:
                    // ".05" gives 5 over 100. With 18 digits both stay below 2^64.
                    fraction = fraction * 10 + (unit - '0');
                    divisor *= 10;
                    ++fractionDigits;
                }
            } else if ((unit == '.' || unit == ',') && !inFraction) {
                inFraction = true;
            } else {
                break;
            }
        }
    }
    if (ok) *ok = complete && !overflow;
    const double value = double(fraction) / double(divisor) + double(whole);
    // Subtracting from zero keeps a negated zero positive.
    return negative ? 0.0 - value : value;
}

bool isSeparator(unsigned unit) {
    return unit == '/' || unit == '\\';
}

bool directoryExists(const CString& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a directory counts as one.
    return ::stat(path.toUTF8().chars8(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeDirectory(const CString& path) {
    const CString bytes = path.toUTF8();
    if (::mkdir(bytes.chars8(), 0777) == 0) return true;
    // Another process may have made it since it was tested.
    struct stat info;
    // errno has to be tested before stat runs, since stat may overwrite it. An existing plain file
    // of that name is still a failure.
    return errno == EEXIST && ::stat(bytes.chars8(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

void CString::format(CString& result, const CArray<const CString*>& args) const {
    // The pattern and the arguments must stay intact while the result is built.
    bool resultIsInput = &result == this;
    for (int a = 0; a < args.count(); ++a) resultIsInput = resultIsInput || args[a] == &result;
    if (resultIsInput) {
        // The nested call goes one level deep at most, because a new local string can be neither
        // the pattern nor an argument.
        CString temporary;
        format(temporary, args);
        result.resetToInline();
        result = temporary;
        return;
    }

    // Every result starts as a fresh string does, so a short one ends inline whatever the string
    // held before.
    result.resetToInline();
    // The loop has no length test: it ends on the zero unit at length(), which unitAt may read.
    for (int i = 0;; ++i) {
        unsigned unit = unitAt(i);
        if (unit == 0) return;
        if (unit != '%') {
            result.appendUnit(unit);
            continue;
        }
        // A '%' at the very end is dropped, and a '%' before any unit other than '%' or 1 to 9
        // vanishes together with that unit. Only one digit is read, so "%10" is the first argument
        // followed by '0'.
        unit = unitAt(++i);
        if (unit == 0) return;
        if (unit == '%') {
            result.appendUnit('%');
        } else if (unit >= '1' && unit <= '9') {
            const int index = int(unit - '1');
            const CString* arg = index < args.count() ? args[index] : nullptr;
            if (arg) result.append(*arg);
        }
    }
}

// Compares unit by unit up to the first '*', then tries each later start for the rest of the
// pattern by calling itself. For "abc" and "a*c", 'a' matches directly, 'b' is passed over, and
// the call at text 2, pattern 2 matches 'c' and reaches both ends. '?' takes exactly one unit, and
// case matters.
bool CString::matchWildcard(const CString& pattern, int textPos, int patternPos) const {
    const int n = m_length;
    const int m = pattern.m_length;
    int i = textPos;
    int k = patternPos;
    if (k >= m) return i >= n;

    while (k < m) {
        const unsigned p = pattern.unitAt(k);
        if (p == '*') break;
        if (i >= n) return false;
        if (p != '?' && p != unitAt(i)) return false;
        ++i;
        ++k;
    }
    if (k >= m) return i >= n;

    while (k < m && pattern.unitAt(k) == '*') ++k;
    // A trailing '*' takes whatever is left, including nothing.
    if (k >= m) return true;
    const unsigned c = pattern.unitAt(k);
    if (i >= n) return false;
    for (int j = i; j < n; ++j) {
        // Testing the first unit here saves a call for starts that cannot match; the call then
        // compares that unit again and goes on.
        if ((c == '?' || unitAt(j) == c) && matchWildcard(pattern, j, k)) return true;
    }
    return false;
}

namespace {

// The digits of magnitude in radix (2 to 36), at least minDigits of them, after a '-' when negative.
CString integerText(uint64_t magnitude, bool negative, int minDigits, unsigned radix) {
    // Leaves room for 38 digits and a sign. Digits of the value itself are not limited here: the
    // buffer is enough because fromInt passes at most 32 bits, thus 32 binary digits, and
    // fromInt64 uses radix 10 only. A 64-bit magnitude in radix 2 would need a larger one.
    if (minDigits > kNumberBufferSize - 2) minDigits = kNumberBufferSize - 2;
    char reversed[kNumberBufferSize];
    int n = 0;
    // The body runs at least once, so zero gives "0". Digits come out lowest first and are turned
    // round below; zeros added before the sign give "-007" for -7 with minDigits 3.
    do {
        const unsigned digit = unsigned(magnitude % radix);
        reversed[n++] = char(digit <= 9 ? '0' + digit : 'A' + (digit - 10));
        magnitude /= radix;
    } while (magnitude != 0);
    while (n < minDigits) reversed[n++] = '0';
    if (negative) reversed[n++] = '-';

    char text[kNumberBufferSize];
    for (int i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    return fromBuffer(text, n);
}

} // namespace

CString CString::fromInt(int value, int minDigits, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    // The magnitude as unsigned, so that the most negative value has one too.
    const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    return integerText(magnitude, value < 0, minDigits, unsigned(radix));
}

CString CString::fromInt64(int64_t value) {
    const uint64_t magnitude = value < 0 ? 0u - uint64_t(value) : uint64_t(value);
    return integerText(magnitude, value < 0, 0, 10);
}

CString CString::fromReal(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // The value becomes a whole number of its last decimal place, and the point is put back when
    // the digits are written.
    const double scaled = roundHalfAway(decimals > 0 ? value * kPowersOfTen[decimals] : value);

    // Beyond the 64-bit range the text is clamped to its largest magnitude; a NaN reads as zero.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    int64_t r;
    if (std::isnan(scaled))
        r = 0;
    else if (scaled >= kTwoTo63)
        r = INT64_MAX;
    else if (scaled <= -kTwoTo63)
        r = -INT64_MAX;
    else
        r = int64_t(scaled);

    uint64_t magnitude = r < 0 ? 0 - uint64_t(r) : uint64_t(r);
    char reversed[kNumberBufferSize];
    int n = 0;
    do {
        reversed[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Guarantees a digit before the point: 0.05 with 2 decimals is r = 5, padded to three digits
    // and written as "0.05".
    if (decimals > 0) {
        while (n < decimals + 1) reversed[n++] = '0';
    }

    char text[kNumberBufferSize];
    int length = 0;
    // The sign comes from the rounded number, so -0.001 with 2 decimals reads "0.00" without a
    // minus.
    if (r < 0) text[length++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        text[length++] = reversed[i];
        if (i == decimals && decimals > 0) text[length++] = '.';
    }
    return fromBuffer(text, length);
}

// The whole text has to parse; "12px" or an empty string gives defaultValue, not the digits read
// so far.
int CString::toInt(int defaultValue, bool* ok) const {
    int32_t value;
    const bool parsed = m_wide ? parseIntUnits(chars16(), value) : parseIntUnits(chars8(), value);
    if (ok) *ok = parsed;
    return parsed ? value : defaultValue;
}

bool CString::parseGUID(unsigned char out[16]) const {
    std::memset(out, 0, 16);
    // 32 hexadecimal digits and 4 separators make 36 units. Anything after them is ignored, while
    // an opening brace fails as a bad digit.
    if (m_length < 36) return false;
    // Text byte k lands in out[kLayout[k]]: the first three groups are little-endian numbers.
    static constexpr int kLayout[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    int position = 0;
    for (int k = 0; k < 16; ++k) {
        // Separator places are skipped whatever unit stands there.
        if (position == 8 || position == 13 || position == 18 || position == 23) ++position;
        const unsigned high = digitValue(unitAt(position));
        const unsigned low = digitValue(unitAt(position + 1));
        if (high > 15 || low > 15) return false;
        // "00112233" at the start fills out[0] to out[3] with 33 22 11 00. Bytes stored before a
        // bad digit stay in out when the parse fails.
        out[kLayout[k]] = static_cast<unsigned char>(high << 4 | low);
        position += 2;
    }
    return true;
}

// Builds the path one component at a time and makes each directory that does not exist: "/a//b"
// tests "/a", then "/a/b". Backslashes become '/', and a path of separators alone succeeds without
// making anything.
bool CString::createDirectoryPath() const {
    if (m_length == 0) return false;
    CString prefix;
    int i = 0;
    if (isSeparator(unitAt(0))) {
        prefix.appendUnit('/');
        while (i < m_length && isSeparator(unitAt(i))) ++i;
    }
    while (i < m_length) {
        while (i < m_length && !isSeparator(unitAt(i))) prefix.appendUnit(unitAt(i++));
        // The first failure ends the walk; directories made before it remain.
        if (!directoryExists(prefix) && !makeDirectory(prefix)) return false;
        // A run of separators counts as one.
        while (i < m_length && isSeparator(unitAt(i))) ++i;
        prefix.appendUnit('/');
    }
    return true;
}

// A failure returns 0 just as the text "0" does, so a caller that must tell them apart has to pass
// ok.
int32_t parseInt(const char* text, bool* ok) {
    int32_t value;
    const bool parsed = parseIntUnits(text, value);
    if (ok) *ok = parsed;
    return parsed ? value : 0;
}

int32_t parseInt(const char16_t* text, bool* ok) {
    int32_t value;
    const bool parsed = parseIntUnits(text, value);
    if (ok) *ok = parsed;
    return parsed ? value : 0;
}

double parseDecimal(const char* text, bool* ok) {
    return parseDecimalUnits(text, ok);
}

double parseDecimal(const char16_t* text, bool* ok) {
    return parseDecimalUnits(text, ok);
}

double roundHalfAway(double x) {
    // 2.5 gives 3 and -2.5 gives -3. A NaN fails the comparison and comes out of the second branch
    // still a NaN, which fromReal then tests for.
    return x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
}

} // namespace tml
