/*
 * Attaches a raw string table to the record and decodes single strings from it on request. decode
 * relies on the offsets and terminators having been checked before setTable.
 */
#include "Core/CDescriptionStrings.h"

#include "Core/LittleEndian.h"

#include <cstring>

namespace tml {

void CDescriptionStrings::setTable(const uint8_t* table, uint32_t count, uint32_t size, bool inResource) {
    m_tableInResource = inResource;
    if (inResource) {
        m_ownedTable.clear();
        m_rawTable = table;
    } else {
        m_ownedTable.assign(table, int(size));
        // Taken after the copy, so that the pointer refers to the record's own bytes.
        m_rawTable = m_ownedTable.data();
    }
    m_count = int32_t(count);
}

void CDescriptionStrings::decode(uint32_t index, CString& out) const {
    const char* raw = rawString(index);
    if (!raw) {
        out.assign("");
        return;
    }
    // Most strings are plain ASCII, whose bytes are their units: copied as they are, into the
    // storage out already has.
    int n = 0;
    while (raw[n] != 0 && static_cast<unsigned char>(raw[n]) < 0x80) ++n;
    // The scan stopped at a byte outside ASCII, so the whole string is decoded again from its
    // start.
    if (raw[n] != 0) {
        out.assignUTF8(raw);
        return;
    }
    out.makeNarrow();
    out.setLength(n, false);
    std::memcpy(out.chars8(), raw, size_t(n));
}

const char* CDescriptionStrings::rawString(uint32_t index) const {
    if (index >= uint32_t(m_count)) return nullptr;
    // Offsets count from the table's start, not from the string area.
    return reinterpret_cast<const char*>(m_rawTable + loadU32LE(m_rawTable + 4 * index));
}

} // namespace tml
