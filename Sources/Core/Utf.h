#pragma once
// The UTF-8 and UTF-16 conversions that the strings, the streams and the line reader share. They are
// lenient in the same way everywhere: continuation bytes are taken for their low six bits without
// their pattern being checked, overlong sequences decode to the code point they spell, and no
// function but decodeUTF8Text rejects a surrogate code point. decodeUTF8Text is the rule for whole
// texts (the strings and the streams); the line reader decodes character by character. Only
// checkUTF8Sequence is strict: it tells well-formed UTF-8 from bytes of another encoding, and
// utf8CutLength cuts UTF-8 text to a byte limit between two characters.
#include <cstddef>
#include <cstdint>

namespace tml {

// What decodeUTF8Sequence returns besides a byte count.
constexpr int kUtf8NotLead = 0;   // the byte begins no sequence: skip it
constexpr int kUtf8CutShort = -1; // the sequence needs more bytes than are available

constexpr unsigned kReplacementCharacter = 0xFFFD;

// The length of the sequence that lead begins (1 to 4), or 0 for a continuation byte and 0xF8 to 0xFF.
constexpr int utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

// Decodes the sequence at bytes, of which available are readable. Returns the bytes it spans, with
// its code point (up to 0x1FFFFF) in codePoint; kUtf8NotLead when bytes[0] begins no sequence; and
// kUtf8CutShort when available is less than the sequence's length, 0 included.
constexpr int decodeUTF8Sequence(const uint8_t* bytes, size_t available, unsigned& codePoint) {
    if (available == 0) return kUtf8CutShort;
    const int length = utf8SequenceLength(bytes[0]);
    if (length == 0) return kUtf8NotLead;
    if (size_t(length) > available) return kUtf8CutShort;
    constexpr uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned c = bytes[0] & kLeadMask[length];
    for (int k = 1; k < length; ++k) c = c << 6 | (bytes[k] & 0x3F);
    codePoint = c;
    return length;
}

// Checks the sequence at bytes, of which available are readable, against the well-formed forms of
// UTF-8: the shortest form of a code point up to U+10FFFF that is no surrogate. Returns its length;
// kUtf8NotLead when the bytes there begin no well-formed sequence; kUtf8CutShort when they begin one
// that ends beyond available, 0 included. Unlike decodeUTF8Sequence it looks at every byte it spans,
// so that text of another encoding is told from UTF-8.
constexpr int checkUTF8Sequence(const uint8_t* bytes, size_t available) {
    if (available == 0) return kUtf8CutShort;
    const uint8_t lead = bytes[0];
    const int length = utf8SequenceLength(lead);
    if (length == 1) return 1;
    if (length == 0 || lead < 0xC2 || lead > 0xF4) return kUtf8NotLead;
    // The second byte's range keeps out the over-long forms (after E0 and F0), the surrogates (after
    // ED) and the code points beyond U+10FFFF (after F4).
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (int k = 1; k < length; ++k) {
        if (size_t(k) >= available) return kUtf8CutShort;
        const uint8_t next = bytes[k];
        if (k == 1 ? next < low || next > high : (next & 0xC0) != 0x80) return kUtf8NotLead;
    }
    return length;
}

// The longest start of the n bytes of UTF-8 text that holds at most limit bytes and ends between two
// characters: a character that would not fit whole is left out with all its bytes.
constexpr size_t utf8CutLength(const uint8_t* bytes, size_t n, size_t limit) {
    if (n <= limit) return n;
    size_t cut = limit;
    while (cut > 0 && (bytes[cut] & 0xC0) == 0x80) --cut;
    return cut;
}

// The bytes that encodeUTF8 writes for codePoint.
constexpr int utf8Length(unsigned codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes codePoint (at most 0x1FFFFF) as UTF-8 to out and returns the byte count, 1 to 4.
constexpr int encodeUTF8(unsigned codePoint, uint8_t out[4]) {
    const unsigned c = codePoint;
    switch (utf8Length(c)) {
    case 1:
        out[0] = uint8_t(c);
        return 1;
    case 2:
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    case 3:
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    default:
        out[0] = uint8_t(0xF0 | (c >> 18));
        out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[3] = uint8_t(0x80 | (c & 0x3F));
        return 4;
    }
}

constexpr bool isSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
constexpr bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point of a high and a low surrogate.
constexpr unsigned combineSurrogates(unsigned high, unsigned low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The surrogate pair of a code point from 0x10000 to 0x10FFFF.
constexpr void splitSurrogates(unsigned codePoint, unsigned& high, unsigned& low) {
    const unsigned v = codePoint - 0x10000;
    high = 0xD800 + (v >> 10);
    low = 0xDC00 + (v & 0x3FF);
}

// Decodes the UTF-16 unit at a position, next being the unit after it (0 past the end). Returns the
// units it spans, 2 for a high surrogate followed by a low one; any other surrogate gives U+FFFD.
constexpr int decodeUTF16(unsigned unit, unsigned next, unsigned& codePoint) {
    if (!isSurrogate(unit)) {
        codePoint = unit;
        return 1;
    }
    if (isHighSurrogate(unit) && isLowSurrogate(next)) {
        codePoint = combineSurrogates(unit, next);
        return 2;
    }
    codePoint = kReplacementCharacter;
    return 1;
}

// Hands codePoint to sink as UTF-16 units: itself up to 0xFFFF (a surrogate code point included), a
// surrogate pair up to 0x10FFFF, and U+FFFD beyond.
template <class Sink> constexpr void appendCodePointAsUTF16(unsigned codePoint, Sink&& sink) {
    if (codePoint <= 0xFFFF) {
        sink(codePoint);
    } else if (codePoint <= 0x10FFFF) {
        unsigned high, low;
        splitSurrogates(codePoint, high, low);
        sink(high);
        sink(low);
    } else {
        sink(kReplacementCharacter);
    }
}

// Decodes n bytes of UTF-8 text into UTF-16 code units, handing each unit to sink; the one rule
// for every reader of UTF-8 text. Bytes that begin no sequence are skipped, a sequence cut short by
// the end is dropped, and a zero code point ends the text. A code point above U+FFFF becomes a
// surrogate pair; an encoded surrogate and a value beyond U+10FFFF become U+FFFD.
template <class Sink> constexpr void decodeUTF8Text(const uint8_t* bytes, size_t n, Sink&& sink) {
    size_t i = 0;
    while (i < n) {
        unsigned codePoint;
        const int used = decodeUTF8Sequence(bytes + i, n - i, codePoint);
        if (used == kUtf8NotLead) {
            ++i;
            continue;
        }
        if (used == kUtf8CutShort) return;
        i += size_t(used);
        if (codePoint == 0) return;
        if (isSurrogate(codePoint)) codePoint = kReplacementCharacter;
        appendCodePointAsUTF16(codePoint, sink);
    }
}

} // namespace tml
