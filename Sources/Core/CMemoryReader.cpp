/*
 * Serves a fixed byte range by moving one position through it, which stays between 0 and the size.
 * Calls answer null on success; consume, read and setPosition check the request first, so a
 * refused call leaves the position where it was.
 */
#include "Core/CMemoryReader.h"

#include <cstring>

namespace tml {

// A negative size becomes 0, which keeps the remaining count from going below zero.
CMemoryReader::CMemoryReader(const void* data, int size)
    : m_data(static_cast<const uint8_t*>(data)), m_size(size < 0 ? 0 : size) {}

const uint8_t* CMemoryReader::getDataPointer() {
    return m_position < m_size ? m_data + m_position : nullptr;
}

// Counts and positions are checked in 64 bits, so that no count can wrap the sum.
CErrorList* CMemoryReader::consume(int count) {
    // With position 90 and size 100, a count of 10 passes and lands on the end, while 11 is
    // refused.
    if (count < 0 || int64_t(m_position) + count > m_size)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CMemoryReader_consume_EOF Premature end of memory resource while consuming "
                         "(pos %1, count %2, size %3).",
                         CString::fromInt(m_position), CString::fromInt(count), CString::fromInt(m_size));
    m_position += count;
    return nullptr;
}

// All or nothing: when fewer than count bytes are left, the buffer is not touched.
CErrorList* CMemoryReader::read(void* buffer, int count) {
    if (count < 0 || int64_t(m_position) + count > m_size)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CMemoryReader_read_EOF Premature end of memory resource while reading "
                         "(pos %1, count %2, size %3).",
                         CString::fromInt(m_position), CString::fromInt(count), CString::fromInt(m_size));
    if (count > 0) std::memcpy(buffer, m_data + m_position, size_t(count));
    m_position += count;
    return nullptr;
}

// Running short is no error here. With 30 bytes left and *count at 100, it copies 30 and stores
// 30; at the end it stores 0 and still answers null, so callers must look at the count.
CErrorList* CMemoryReader::readStreamed(void* buffer, int* count) {
    int n = m_size - m_position;
    if (*count < n) n = *count;
    if (n < 0) n = 0;
    if (n > 0) std::memcpy(buffer, m_data + m_position, size_t(n));
    m_position += n;
    *count = n;
    return nullptr;
}

CErrorList* CMemoryReader::getPosition(int64_t& out) {
    out = m_position;
    return nullptr;
}

CErrorList* CMemoryReader::setPosition(int64_t position) {
    if (position < 0 || position > m_size)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end "
                         "(newpos %1, size %2).",
                         CString::fromInt64(position), CString::fromInt(m_size));
    // The check above bounds position by m_size, so the narrowing loses nothing.
    m_position = int32_t(position);
    return nullptr;
}

CErrorList* CMemoryReader::getSize(int64_t& out) {
    out = m_size;
    return nullptr;
}

} // namespace tml
