/*
 * Implements a string of 8-bit or 16-bit units, kept in a small buffer inside the object or, when
 * that is too small, in a block from CPoolAllocator. Operations that build text settle the width
 * first, then call setLength, then write the units, because setLength sizes the storage by the
 * current width and places the terminating zero. A unit above 255 makes the string wide; several
 * loops rely on the zero to stop.
 */
#include "Core/CString.h"

#include "Core/Utf.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace tml {

namespace {

// The one empty string that operations without text hand out; it needs no dynamic set-up.
constinit CString g_emptyString;

constexpr int kSlack8 = 8;
constexpr int kSlack16 = 16;

inline bool isWhite(unsigned unit) {
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

// Copies count units from src to dst, zero-extending the bytes of an 8-bit source.
void copyUnits(CString& dst, int dstIndex, const CString& src, int srcIndex, int count) {
    if (count <= 0) return;
    // The caller has already set the length of dst and matched or widened its width, so a 16-bit
    // source never meets an 8-bit dst here.
    if (dst.isWide() == src.isWide()) {
        const size_t unit = dst.isWide() ? 2 : 1;
        const uint8_t* from = reinterpret_cast<const uint8_t*>(src.chars8()) + size_t(srcIndex) * unit;
        uint8_t* to = reinterpret_cast<uint8_t*>(dst.chars8()) + size_t(dstIndex) * unit;
        std::memcpy(to, from, size_t(count) * unit);
    } else {
        for (int i = 0; i < count; ++i) dst.setUnitAt(dstIndex + i, src.unitAt(srcIndex + i));
    }
}

} // namespace

const CString& CString::empty() {
    return g_emptyString;
}

CString::CString(const char* text) : CString() {
    if (!text) return;
    const size_t n = std::strlen(text);
    setLength(int(n), false);
    std::memcpy(m_data, text, n);
}

CString::CString(const CString& other) : CString() {
    *this = other;
}

CString::CString(CString&& other) noexcept : CString() {
    takeTextOf(other);
}

CString& CString::operator=(CString&& other) noexcept {
    if (this == &other) return *this;
    if (other.isInline()) {
        // Nothing to take over: the units are copied as by the copy assignment.
        *this = static_cast<const CString&>(other);
        other.resetToInline();
    } else {
        resetToInline();
        takeTextOf(other);
    }
    return *this;
}

// This string must be inline on entry, since m_data is overwritten without a free. Inline text is
// copied because it lives inside the other object; a heap block changes owner, and other returns
// to its own buffer so that its destructor does not free the block.
void CString::takeTextOf(CString& other) {
    if (other.isInline()) {
        std::memcpy(m_inline, other.m_inline, sizeof m_inline);
    } else {
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        other.m_data = other.m_inline;
    }
    m_length = other.m_length;
    m_wide = other.m_wide;
    other.m_inline[0] = 0;
    other.m_length = 0;
    other.m_wide = false;
}

CString::~CString() {
    if (!isInline()) CPoolAllocator::free(m_data);
}

void CString::resetToInline() {
    if (!isInline()) CPoolAllocator::free(m_data);
    m_data = m_inline;
    m_inline[0] = 0;
    m_length = 0;
    m_wide = false;
}

CString& CString::operator=(const CString& other) {
    if (this == &other) return *this;
    takeWidthOf(other);
    setLength(other.m_length, false);
    copyUnits(*this, 0, other, 0, other.m_length);
    return *this;
}

CString& CString::assign(const char* text) {
    CString temporary(text); // text may point into this string
    return *this = temporary;
}

void CString::takeWidthOf(const CString& source) {
    if (m_wide == source.m_wide) return;
    setLength(0, false);
    if (source.m_wide)
        makeWide();
    else
        makeNarrow();
}

// Units added by growing hold no defined value until the caller writes them, and with keepContents
// false the old text may be lost too. A heap block stays on the heap even when the text would fit
// inline again.
void CString::setLength(int n, bool keepContents) {
    const int64_t need64 = m_wide ? 2 * int64_t(n) + 2 : int64_t(n) + 1;
    const int slack = m_wide ? kSlack16 : kSlack8;
    // A text this long has no representation; treat it like an exhausted heap.
    if (n < 0 || need64 + slack > INT32_MAX) std::abort();
    const int need = int(need64);
    const size_t unitSize = m_wide ? 2 : 1;

    if (isInline()) {
        if (need > kInlineBytes) {
            uint8_t* block = static_cast<uint8_t*>(CPoolAllocator::allocate(size_t(need + slack)));
            // m_length is still the old length here, so the old text and its zero are copied.
            if (keepContents) std::memcpy(block, m_inline, size_t(m_length + 1) * unitSize);
            m_data = block;
            m_capacity = need + slack;
        }
    } else {
        // For 8-bit text, a block of 49 bytes holds 48 units; 49 units need 50 bytes, so it grows
        // to 58. It shrinks once half would do: 28 units need 29, 58 >= 58 holds, and the block
        // becomes 29 bytes. The gap between the limits spares small changes a reallocation.
        int size = m_capacity;
        if (need > m_capacity)
            size = need + slack;
        else if (m_capacity >= 2 * need)
            size = need;
        if (size != m_capacity) {
            if (keepContents) {
                m_data = static_cast<uint8_t*>(CPoolAllocator::reallocate(m_data, size_t(size)));
            } else {
                CPoolAllocator::free(m_data);
                m_data = static_cast<uint8_t*>(CPoolAllocator::allocate(size_t(size)));
            }
            m_capacity = size;
        }
    }

    m_length = n;
    setUnitAt(n, 0);
}

void CString::makeWide() {
    if (m_wide) return;
    const int need = 2 * m_length + 2;
    const uint8_t* source = m_data;
    if (isInline()) {
        if (need > kInlineBytes) {
            m_data = static_cast<uint8_t*>(CPoolAllocator::allocate(size_t(need)));
            m_capacity = need;
        }
    } else if (m_capacity < need) {
        m_data = static_cast<uint8_t*>(CPoolAllocator::reallocate(m_data, size_t(need)));
        m_capacity = need;
        // The block may have moved, so the units are read from its new place.
        source = m_data;
    }
    // From the last unit to the first, so that source and destination may share the storage.
    char16_t* wide = reinterpret_cast<char16_t*>(m_data);
    for (int i = m_length; i >= 0; --i) wide[i] = char16_t(source[i]);
    m_wide = true;
}

CString CString::narrowed() const {
    CString copy(*this);
    if (copy.m_wide) copy.makeNarrow();
    return copy;
}

void CString::makeNarrow() {
    if (!m_wide) return;
    const char16_t* wide = reinterpret_cast<const char16_t*>(m_data);
    // Runs upwards, the reverse of makeWide, so no unread unit is overwritten. A unit above 255
    // keeps only its low byte: 0x0141 becomes 0x41.
    for (int i = 0; i <= m_length; ++i) m_data[i] = uint8_t(wide[i]);
    m_wide = false;
}

void CString::append(const CString& other) {
    const int length = m_length;
    // Read before setLength, because in a self-append the length of other changes too: "ab" has
    // length 2 and count 2, grows to 4, and units 0 and 1 are copied to 2 and 3.
    const int count = other.m_length;
    if (!m_wide && other.m_wide) makeWide();
    setLength(length + count, true);
    // Appending a string to itself reads the units it has just kept.
    copyUnits(*this, length, &other == this ? *this : other, 0, count);
}

void CString::append(const char* text) {
    if (!text) return;
    const int length = m_length;
    const int count = int(std::strlen(text));
    setLength(length + count, true);
    if (m_wide) {
        for (int i = 0; i < count; ++i) setUnitAt(length + i, uint8_t(text[i]));
    } else {
        std::memcpy(m_data + length, text, size_t(count));
    }
}

void CString::appendUnit(unsigned unit) {
    if (unit > 255 && !m_wide) makeWide();
    const int length = m_length;
    setLength(length + 1, true);
    setUnitAt(length, unit);
}

CString CString::mid(int start, int count) const {
    assert(start >= 0 && start <= m_length);
    // Compares with the units left rather than adding start and count, which could overflow for a
    // large count.
    if (count == -1 || count > m_length - start) count = m_length - start;
    CString result;
    if (count <= 0) return result; // the empty string, 8-bit
    result.takeWidthOf(*this);
    result.setLength(count, false);
    copyUnits(result, 0, *this, start, count);
    return result;
}

CString CString::trim() const {
    int first = 0;
    while (first < m_length && isWhite(unitAt(first))) ++first;
    if (first == m_length) return empty();
    // The unit at first is not white, so the backward loop stops there at the latest and needs no
    // bound.
    int last = m_length - 1;
    while (isWhite(unitAt(last))) --last;
    return mid(first, last - first + 1);
}

int CString::find(unsigned unit, int start) const {
    if (start < 0) start = 0;
    for (int i = start; i < m_length; ++i)
        if (unitAt(i) == unit) return i;
    return -1;
}

int CString::findLast(const CString& text, int start) const {
    const int n = text.length();
    if (n == 0 || n > m_length) return -1;
    int i = m_length - n;
    // A start beyond the last place where text fits has no effect: with 10 units and a text of 3
    // the search begins at 7, but with start 4 it begins at 4.
    if (start >= 0 && start < i) i = start;
    for (; i >= 0; --i) {
        int k = 0;
        while (k < n && unitAt(i + k) == text.unitAt(k)) ++k;
        if (k == n) return i;
    }
    return -1;
}

void CString::split(COwnedArray<CString>& parts, int separator, bool skipEmpty) const {
    parts.setCount(0);
    int e = 0;
    for (;;) {
        // Reached by an empty string, which gives no parts, or after a trailing separator, which
        // stands for one more empty part unless skipEmpty is set: "a," gives "a" and "".
        if (e >= m_length) {
            if (!skipEmpty && e != 0) parts.add(empty());
            return;
        }
        int h = e;
        unsigned unit;
        while ((unit = unitAt(h)) != 0 && int(unit) != separator) ++h;
        if (unit == 0) {
            parts.add(mid(e, -1));
            return;
        }
        if (h > e)
            parts.add(mid(e, h - e));
        else if (!skipEmpty)
            parts.add(empty());
        e = h + 1;
    }
}

// The new text is built aside before it is assigned, so text may point into this string. On
// "abcdef", position 1 and count 2 with "X" give "aXdef"; position -1 appends.
void CString::replace(int position, int count, const char* text) {
    const int keptBefore = position == -1 ? m_length : (position < m_length ? position : m_length);
    CString result = mid(0, keptBefore);
    result.append(text);
    const int64_t end = int64_t(position) + count;
    if (position != -1 && end < m_length) result.append(mid(int(end), -1));
    *this = result;
}

int CString::compare(const CString& a, const CString& b) {
    for (int i = 0;; ++i) {
        const unsigned ua = a.unitAt(i);
        const unsigned ub = b.unitAt(i);
        // The terminator takes part: "ab" against "abc" compares 0 with 'c' and gives -1.
        if (ua != ub) return ua < ub ? -1 : 1;
        if (ua == 0) return 0;
    }
}

bool CString::operator==(const char* text) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (int i = 0;; ++i) {
        const unsigned unit = unitAt(i);
        if (unit != t[i]) return false;
        if (unit == 0) return true;
    }
}

void CString::assignUTF8(const unsigned char* utf8) {
    assignUTF8(utf8, utf8 ? int(std::strlen(reinterpret_cast<const char*>(utf8))) : 0);
}

void CString::assignUTF8(const unsigned char* utf8, int n) {
    setLength(0, false);
    if (m_wide) makeNarrow();
    if (!utf8 || n <= 0) return;

    int count = 0;
    // m_length runs ahead of count in steps of 32: for 33 units it goes to 32, then 64, and the
    // last setLength cuts it to 33. Widening comes before the write, since an 8-bit string cannot
    // hold a unit above 255.
    auto store = [this, &count](unsigned unit) {
        if (unit > 255 && !m_wide) makeWide();
        if (count == m_length) setLength(m_length + 32, true);
        setUnitAt(count++, unit);
    };

    decodeUTF8Text(utf8, size_t(n), store);
    setLength(count, true);
}

CString CString::toUTF8() const {
    // Each position gives a code point and the number of units it spans.
    auto decode = [this](int i, int& span) -> unsigned {
        unsigned codePoint;
        span = decodeUTF16(unitAt(i), i + 1 < m_length ? unitAt(i + 1) : 0, codePoint);
        return codePoint;
    };

    // The first pass adds up the bytes and the second writes them, so both must decode alike for
    // the buffer to fit. U+00E9 counts 2 bytes; a surrogate pair spans two units and counts 4.
    int total = 0;
    for (int i = 0, span = 1; i < m_length; i += span) total += utf8Length(decode(i, span));

    CString result;
    result.setLength(total, false);
    uint8_t* out = reinterpret_cast<uint8_t*>(result.chars8());
    for (int i = 0, span = 1; i < m_length; i += span) out += encodeUTF8(decode(i, span), out);
    return result;
}

} // namespace tml
