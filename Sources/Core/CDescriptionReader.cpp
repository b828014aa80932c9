/*
 * Checks and reads compiled descriptions through a cursor that never moves past its end.
 * parseHeader validates the string table and yields the record and offset with which a second
 * cursor starts on the nodes. Node checks recurse through checkNodeOfKind and checkTemplateBody,
 * while string indices all pass through checkStringIndex. Failures report the cursor's current
 * position, so code that finds a bad value after reading it first moves the cursor back to that
 * value.
 */
#include "Core/CDescriptionReader.h"

#include "Core/CErrorList.h"
#include "Core/LittleEndian.h"

#include <cstring>

namespace tml {

namespace {

constexpr const char* kDamaged =
    "@tmlstr_CDescriptionReader_check_Damaged Compiled description '%1' is damaged (%2 at byte %3).";

} // namespace

// An offset past the end is clamped to the size, so remaining() cannot wrap around to a huge
// number.
CDescriptionReader::CDescriptionReader(const uint8_t* data, size_t size, size_t offset,
                                       const CDescriptionStrings* strings, const CString& name)
    : m_data(data), m_size(size), m_pos(offset <= size ? offset : size), m_strings(strings), m_name(name) {}

CErrorList* CDescriptionReader::damaged(const char* detail) const {
    return TML_ERROR(CString::empty(), kDamaged, m_name, CString(detail), CString::fromInt64(int64_t(m_pos)));
}

CErrorList* CDescriptionReader::damaged(const char* detail, uint32_t number) const {
    CString text(detail);
    text.append(" ");
    text.append(CString::fromInt64(number));
    return TML_ERROR(CString::empty(), kDamaged, m_name, text, CString::fromInt64(int64_t(m_pos)));
}

// A failed read leaves both the cursor and out as they were, so the message names the place where
// the value should have begun. The wider reads and skip keep the same rule.
CErrorList* CDescriptionReader::readU8(uint8_t& out) {
    if (remaining() < 1) return damaged("unexpected end");
    out = m_data[m_pos++];
    return nullptr;
}

CErrorList* CDescriptionReader::readU16(uint16_t& out) {
    if (remaining() < 2) return damaged("unexpected end");
    out = loadU16LE(m_data + m_pos);
    m_pos += 2;
    return nullptr;
}

CErrorList* CDescriptionReader::readU32(uint32_t& out) {
    if (remaining() < 4) return damaged("unexpected end");
    out = loadU32LE(m_data + m_pos);
    m_pos += 4;
    return nullptr;
}

CErrorList* CDescriptionReader::skip(size_t count) {
    if (remaining() < count) return damaged("unexpected end");
    m_pos += count;
    return nullptr;
}

CErrorList* CDescriptionReader::readStringIndex(const CString*& out, uint32_t* index) {
    uint16_t i;
    TML_CHECK(readU16(i));
    // The width travels along so that a bad index can be reported at its first byte.
    return lookUpString(i, sizeof i, out, index);
}

CErrorList* CDescriptionReader::readStringIndex32(const CString*& out, uint32_t* index) {
    uint32_t i;
    TML_CHECK(readU32(i));
    return lookUpString(i, sizeof i, out, index);
}

CErrorList* CDescriptionReader::skipStringIndex(uint32_t* index) {
    uint16_t i;
    TML_CHECK(readU16(i));
    return takeStringIndex(i, sizeof i, index);
}

CErrorList* CDescriptionReader::skipStringIndex32(uint32_t* index) {
    uint32_t i;
    TML_CHECK(readU32(i));
    return takeStringIndex(i, sizeof i, index);
}

CErrorList* CDescriptionReader::takeStringIndex(uint32_t i, size_t width, uint32_t* index) {
    TML_CHECK(checkStringIndex(i, width));
    if (index) *index = i;
    return nullptr;
}

CErrorList* CDescriptionReader::checkStringIndex(uint32_t i, size_t width) {
    // Without a table, every index counts as out of range.
    if (!m_strings || i >= uint32_t(m_strings->count())) {
        m_pos -= width; // the message names the index's own position
        return damaged("string index out of range:", i);
    }
    return nullptr;
}

CErrorList* CDescriptionReader::lookUpString(uint32_t i, size_t width, const CString*& out, uint32_t* index) {
    TML_CHECK(checkStringIndex(i, width));
    CString& decoded = m_decoded[m_nextDecoded];
    // Switches between 0 and 1, so the string handed out just before is not overwritten by the
    // next read.
    m_nextDecoded ^= 1;
    m_strings->decode(i, decoded);
    out = &decoded;
    if (index) *index = i;
    return nullptr;
}

CErrorList* CDescriptionReader::parseHeader(const uint8_t* data, size_t size, CDescriptionStrings*& strings,
                                            size_t& topOffset, bool inResource, const CString& name) {
    strings = nullptr;
    topOffset = 0;
    // The header holds only integers, so this cursor needs no string table.
    CDescriptionReader in(data, size, 0, nullptr, name);
    uint32_t count, tableSize;
    TML_CHECK(in.readU32(count));
    TML_CHECK(in.readU32(tableSize));
    // Bounding the count first also keeps the 32-bit product 4 * count below from wrapping: it is
    // at most 262,144.
    if (count == 0 || count > kMaxStrings) {
        in.m_pos = 0;
        return in.damaged("string count out of range:", count);
    }
    // 64-bit sums: neither can wrap.
    if (uint64_t(count) * 4 > tableSize || uint64_t(tableSize) > in.remaining()) {
        in.m_pos = 4;
        return in.damaged("string table size out of range:", tableSize);
    }
    const uint8_t* table = data + 8;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = loadU32LE(table + 4 * i);
        // Set only for the messages, to the offset entry being checked.
        in.m_pos = 8 + 4 * size_t(i);
        // Offsets count from the start of the table, so its own entries are not valid targets:
        // with 3 strings, offsets 0 to 11 are refused and 12 is the first allowed.
        if (offset < 4 * count || offset >= tableSize)
            return in.damaged("string offset outside the string area:", i);
        // The search stops at the table's end. Later decoding scans for the NUL without a limit
        // and depends on this check.
        if (!std::memchr(table + offset, 0, tableSize - offset))
            return in.damaged("string not terminated:", i);
    }
    // Created only after every check has passed, so a failure leaves strings null and nothing to
    // release.
    strings = new CDescriptionStrings();
    strings->setTable(table, count, tableSize, inResource);
    topOffset = 8 + size_t(tableSize);
    return nullptr;
}

CErrorList* CDescriptionReader::checkTop() {
    uint32_t index;
    TML_CHECK(skipStringIndex32(&index));
    if (index != 0) {
        m_pos -= 4;
        return damaged("top node tag index is not 0:", index);
    }
    TML_CHECK(checkNodeOfKind(0, true));
    return nullptr;
}

CErrorList* CDescriptionReader::checkNode(int depth) {
    TML_CHECK(checkNodeOfKind(depth, false));
    return nullptr;
}

CErrorList* CDescriptionReader::checkNodeOfKind(int depth, bool elementOnly) {
    // Each level is a recursive call, so this limit also bounds the stack used by a deeply nested
    // description.
    if (depth > kMaxDepth) return damaged("nesting deeper than", uint32_t(kMaxDepth));
    uint8_t kind;
    TML_CHECK(readU8(kind));
    if (kind != 0) {
        if (elementOnly) {
            --m_pos;
            return damaged("not an element node, kind", kind);
        }
        TML_CHECK(checkTemplateBody(depth));
        return nullptr;
    }
    uint16_t attributes;
    TML_CHECK(readU16(attributes));
    // A count needs no check against the bytes left: each pass consumes at least four bytes, so an
    // excessive count ends in a read error.
    for (uint16_t i = 0; i < attributes; ++i) {
        TML_CHECK(skipStringIndex());
        TML_CHECK(skipStringIndex());
    }
    uint16_t children;
    TML_CHECK(readU16(children));
    for (uint16_t i = 0; i < children; ++i) {
        TML_CHECK(skipStringIndex());
        TML_CHECK(skipStringIndex());
        TML_CHECK(checkNodeOfKind(depth + 1, false));
    }
    return nullptr;
}

// After the kind byte of a template node.
CErrorList* CDescriptionReader::checkTemplateBody(int depth) {
    uint32_t base;
    TML_CHECK(skipStringIndex(&base));
    uint32_t length;
    TML_CHECK(readU32(length));
    // Must precede the body cursor below, whose end is m_pos + length and has to lie within the
    // data.
    if (length > remaining()) {
        m_pos -= 4;
        return damaged("template body longer than the bytes left:", length);
    }
    // The body is read by a cursor that ends with it.
    CDescriptionReader body(m_data, m_pos + length, m_pos, m_strings, m_name);
    uint32_t tag;
    // The body cursor shares the data start with this one, so its positions are valid for the
    // whole description and can be copied back for messages.
    TML_CHECK(body.skipStringIndex32(&tag));
    if (tag != base) {
        m_pos = body.m_pos - 4;
        return damaged("template body tag differs from its base tag:", tag);
    }
    // The content must be an element, so a template cannot directly wrap another one; the body
    // counts as one level of nesting.
    TML_CHECK(body.checkNodeOfKind(depth + 1, true));
    if (!body.atEnd()) {
        m_pos = body.m_pos;
        return damaged("template body longer than its content:", length);
    }
    // This cursor still stands at the body's start, since only the inner one moved.
    m_pos += length;
    return nullptr;
}

CErrorList* CDescriptionReader::check(const uint8_t* data, size_t size, const CString& name) {
    CDescriptionStrings* strings;
    size_t top;
    TML_CHECK(parseHeader(data, size, strings, top, true, name));
    CDescriptionReader in(data, size, top, strings, name);
    CErrorList* error = in.checkTop();
    // Trailing bytes are looked for only after a successful walk, so the first error is the one
    // reported.
    if (!error && !in.atEnd()) error = in.damaged("bytes after the top node:", uint32_t(in.remaining()));
    // The error is held back until here so that the reference from parseHeader is dropped on
    // success and failure alike.
    strings->release();
    TML_CHECK(error);
    return nullptr;
}

} // namespace tml
