#include "Core/CDescriptionStrings.h"

#include "Core/LittleEndian.h"

namespace tml {

void CDescriptionStrings::setTable(const uint8_t* table, uint32_t count, uint32_t size, bool inResource) {
    m_tableInResource = inResource;
    if (inResource) {
        m_ownedTable.clear();
        m_rawTable = table;
    } else {
        m_ownedTable.assign(table, int(size));
        m_rawTable = m_ownedTable.data();
    }
    m_count = int32_t(count);
    m_strings.clear();
    for (uint32_t i = 0; i < count; ++i) {
        CString* text = new CString();
        text->assignUTF8(m_rawTable + loadU32LE(m_rawTable + 4 * i));
        m_strings.add(text);
    }
}

const char* CDescriptionStrings::rawString(uint32_t index) const {
    if (index >= uint32_t(m_count)) return nullptr;
    return reinterpret_cast<const char*>(m_rawTable + loadU32LE(m_rawTable + 4 * index));
}

} // namespace tml
