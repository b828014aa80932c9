#pragma once
// The string table of one loaded compiled description, shared by reference count: the loader holds
// one reference while it builds, every template body that refers to the table one more. The raw
// table (the offset table followed by the string area) is either read where it lies in the embedded
// resource or copied into the record. Strings stay in their UTF-8 form: a reader decodes the one it
// reads (the objects built keep copies of their names and texts anyway, so a decoded table would
// hold every text of the description a second time).
#include "Core/CCheckedObject.h"
#include "Core/CMemoryBlock.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CDescriptionStrings : public CCheckedObject {
public:
    // A record without strings and with one reference.
    CDescriptionStrings() = default;
    CDescriptionStrings(const CDescriptionStrings&) = delete;
    CDescriptionStrings& operator=(const CDescriptionStrings&) = delete;

    void addRef() { ++m_refCount; }
    // Drops one reference; the record is deleted with the last.
    void release() {
        if (--m_refCount == 0) delete this;
    }
    int refCount() const { return m_refCount; }

    // Takes the raw table of count strings: size bytes from the start of the offset table to the
    // end of the string area. The caller has checked every offset and terminator. With inResource
    // false the bytes are copied into the record; otherwise they must outlive it.
    void setTable(const uint8_t* table, uint32_t count, uint32_t size, bool inResource);

    int count() const { return m_count; }
    // Decodes string index from UTF-8 into out (as CString::assignUTF8 does); the empty string for
    // an index outside the table.
    void decode(uint32_t index, CString& out) const;
    // String index, decoded.
    CString string(uint32_t index) const {
        CString text;
        decode(index, text);
        return text;
    }
    // The NUL-terminated UTF-8 bytes of string index as stored; null outside the table.
    const char* rawString(uint32_t index) const;
    const uint8_t* rawTable() const { return m_rawTable; }
    bool isTableInResource() const { return m_tableInResource; }

private:
    ~CDescriptionStrings() override = default;

    int32_t m_refCount = 1;
    int32_t m_count = 0;
    const uint8_t* m_rawTable = nullptr;
    bool m_tableInResource = false;
    // The raw table when it is not in the resource.
    CMemoryBlock m_ownedTable;
};

} // namespace tml
