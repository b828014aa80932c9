#pragma once
// A bounded cursor over the bytes of a compiled object description.
//
// The format, all integers little-endian:
//   u32 N (string count), u32 S (bytes in the offset table plus the string area),
//   N x u32 string offsets counted from the start of the offset table, the string area (each
//   string UTF-8 and NUL-terminated), u32 tag index of the top node (0), the top node.
//   Element node: u8 kind 0, u16 A, A x (u16 name index, u16 value index), u16 C,
//   C x (u16 tag index, u16 name index, the child's node).
//   Template node: u8 kind (not 0), u16 base tag index, u32 L, then an L-byte body: u32 tag index
//   (the base tag again) and one element node, the template's content.
//
// Every read checks the bytes it has left, and every string index is checked against the table,
// so that a damaged or hostile description fails with an error instead of reading out of bounds.
// checkNode walks a whole node without building anything, with the nesting depth limited.
#include "Core/CDescriptionStrings.h"
#include "Core/CString.h"

#include <cstddef>
#include <cstdint>

namespace tml {

class CErrorList;

class CDescriptionReader {
public:
    // Nesting of children and template bodies below the node that a check starts at.
    static constexpr int kMaxDepth = 256;
    // String indices in nodes are 16-bit.
    static constexpr uint32_t kMaxStrings = 65536;

    // A cursor at offset within [data, data + size). strings (may be null while only integers are
    // read) gives the table that string indices refer to; name names the description in messages.
    CDescriptionReader(const uint8_t* data, size_t size, size_t offset, const CDescriptionStrings* strings,
                       const CString& name = CString::empty());

    [[nodiscard]] CErrorList* readU8(uint8_t& out);
    [[nodiscard]] CErrorList* readU16(uint16_t& out);
    [[nodiscard]] CErrorList* readU32(uint32_t& out);
    [[nodiscard]] CErrorList* skip(size_t count);
    // A u16 (or, for the tag before a top node or a template body, u32) string index, checked
    // against the table; out refers to the string decoded into the cursor, index (when given) gets
    // the index. The cursor decodes into two strings by turns, so out stays valid across the next
    // string read (a name and its value, a tag and its name) and until the cursor reads the one
    // after it or is destroyed.
    [[nodiscard]] CErrorList* readStringIndex(const CString*& out, uint32_t* index = nullptr);
    [[nodiscard]] CErrorList* readStringIndex32(const CString*& out, uint32_t* index = nullptr);

    // Checks the header of a whole description: N (at least 1, at most 65,536) and S against the
    // bytes, every offset inside the string area and every string terminated inside it. On success
    // strings is a new record (one reference, owned by the caller) and topOffset the position of
    // the top node's tag index (8 + S). With inResource false the record copies the raw table.
    [[nodiscard]] static CErrorList* parseHeader(const uint8_t* data, size_t size,
                                                 CDescriptionStrings*& strings, size_t& topOffset,
                                                 bool inResource = true,
                                                 const CString& name = CString::empty());

    // Walks one whole node from the cursor (element or template, template bodies included),
    // checking every count, index and length; depth is the nesting of that node.
    [[nodiscard]] CErrorList* checkNode(int depth = 0);
    // Checks the top node's tag index (0) and the top node, an element node.
    [[nodiscard]] CErrorList* checkTop();
    // Checks a whole description: the header, the top node, and that the top node ends it.
    [[nodiscard]] static CErrorList* check(const uint8_t* data, size_t size,
                                           const CString& name = CString::empty());

    // The failure "damaged" with a detail text, at the cursor's offset.
    [[nodiscard]] CErrorList* damaged(const char* detail) const;
    [[nodiscard]] CErrorList* damaged(const char* detail, uint32_t number) const;

    const uint8_t* position() const { return m_data + m_pos; }
    size_t offset() const { return m_pos; }
    size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }
    const CDescriptionStrings* strings() const { return m_strings; }

private:
    // Checks index i, read just before as width bytes, against the table: an index outside it is
    // reported at its own position.
    [[nodiscard]] CErrorList* checkStringIndex(uint32_t i, size_t width);
    // The same, then gives i to index where one is asked for.
    [[nodiscard]] CErrorList* takeStringIndex(uint32_t i, size_t width, uint32_t* index);
    // The same, then decodes the string into the next of the two strings.
    [[nodiscard]] CErrorList* lookUpString(uint32_t i, size_t width, const CString*& out, uint32_t* index);
    // Reads and checks a u16 (or u32) string index without decoding it.
    [[nodiscard]] CErrorList* skipStringIndex(uint32_t* index = nullptr);
    [[nodiscard]] CErrorList* skipStringIndex32(uint32_t* index = nullptr);
    [[nodiscard]] CErrorList* checkNodeOfKind(int depth, bool elementOnly);
    [[nodiscard]] CErrorList* checkTemplateBody(int depth);

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
    const CDescriptionStrings* m_strings;
    CString m_name;
    // The strings decoded last, written by turns.
    CString m_decoded[2];
    int m_nextDecoded = 0;
};

} // namespace tml
