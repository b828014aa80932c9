/*
 * Collects written bytes in a linked list of adjoining pool chunks, so growing never moves bytes
 * already written. A write first makes the chunks cover its end, zeroes a gap left by positioning,
 * then copies chunk by chunk. The chunks may reach further than m_size, so whatever walks the
 * content stops at m_size. m_current remembers the last chunk used, to shorten the next lookup.
 */
#include "Core/CMemoryWriteBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <zlib.h>

namespace tml {

CMemoryWriteBuffer::~CMemoryWriteBuffer() {
    freeChunks();
}

void CMemoryWriteBuffer::freeChunks() {
    Chunk* chunk = m_first;
    while (chunk) {
        Chunk* next = chunk->next;
        CPoolAllocator::free(chunk->data);
        delete chunk;
        chunk = next;
    }
    m_first = m_current = m_last = nullptr;
}

// Sequential writes are answered by the first two tests; other covered offsets are searched from
// the first chunk. Null means that no chunk covers the offset.
CMemoryWriteBuffer::Chunk* CMemoryWriteBuffer::findChunk(int32_t offset) {
    auto holds = [offset](const Chunk* c) {
        return c && offset >= c->start && offset - c->start < c->length;
    };
    if (holds(m_current)) return m_current;
    if (m_current && holds(m_current->next)) return m_current->next;
    if (offset < 0 || offset >= coveredEnd()) return nullptr;
    for (Chunk* c = m_first; c; c = c->next)
        if (holds(c)) return c;
    return nullptr;
}

CMemoryWriteBuffer::Chunk* CMemoryWriteBuffer::appendChunk(int32_t needed) {
    Chunk* chunk = new Chunk();
    chunk->start = int32_t(coveredEnd());
    // With m_chunkSize at 1000, a need of 300 gives a 1000-byte chunk, while 2500 gives exactly
    // 2500 and raises m_chunkSize to 2000 for later chunks.
    if (needed < m_chunkSize) {
        chunk->length = m_chunkSize;
    } else {
        chunk->length = needed;
        if (m_chunkSize <= INT32_MAX / 2) m_chunkSize *= 2;
    }
    chunk->data = static_cast<uint8_t*>(CPoolAllocator::allocate(size_t(chunk->length)));
    if (m_last)
        m_last->next = chunk;
    else
        m_first = chunk;
    m_last = chunk;
    return chunk;
}

CErrorList* CMemoryWriteBuffer::write(const void* bytes, int count) {
    const int64_t end = int64_t(m_position) + count;
    if (count < 0 || m_position < 0 || end > INT32_MAX)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CMemoryWriteBuffer_write_Range Invalid write to memory buffer (pos %1, count "
            "%2).",
            CString::fromInt(m_position), CString::fromInt(count));

    if (end > m_size) {
        // Covering the last byte is enough: chunks adjoin, so one append closes the whole
        // distance. With size 10, position 15 and count 5, end is 20, bytes 10 to 14 are zeroed
        // and the size becomes 20.
        if (!findChunk(int32_t(end - 1))) appendChunk(int32_t(end - coveredEnd()));
        // A position set past the end leaves a gap; it reads as zeros rather than stale memory.
        for (int32_t offset = m_size; offset < m_position;) {
            Chunk* c = findChunk(offset);
            const int32_t n = std::min(c->start + c->length, m_position) - offset;
            std::memset(c->data + (offset - c->start), 0, size_t(n));
            offset += n;
        }
        m_size = int32_t(end);
    }

    Chunk* chunk = findChunk(m_position);
    // Only a zero-length write at the exact end of the covered range gets here without a chunk.
    if (!chunk) chunk = appendChunk(int32_t(int64_t(m_position) - coveredEnd() + 1));
    m_current = chunk;
    if (count == 0) return nullptr;

    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    int remaining = count;
    for (;;) {
        const int offset = m_position - chunk->start;
        const int n = std::min(remaining, chunk->length - offset);
        std::memcpy(chunk->data + offset, from, size_t(n));
        from += n;
        remaining -= n;
        m_position += n;
        if (remaining == 0) break;
        // There is a next chunk whenever bytes remain, because the range was covered up to end
        // before copying.
        chunk = chunk->next;
    }
    // The position may now sit just past this chunk; the next lookup tries the following one.
    m_current = chunk;
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::getPosition(int64_t& out) {
    out = m_position;
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::setPosition(int64_t position) {
    // A position past the end is accepted and leaves the size alone; the next write fills the gap.
    m_position = int32_t(uint32_t(uint64_t(position)));
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::getSize(int64_t& out) {
    out = m_size;
    return nullptr;
}

CErrorList* CMemoryWriteBuffer::writeTo(COutputStream& target) const {
    // With two 1000-byte chunks and size 1200 this passes on 1000, then 200 bytes; chunks that a
    // reset left beyond m_size are not visited.
    for (const Chunk* c = m_first; c && c->start < m_size; c = c->next) {
        const int n = std::min(c->length, m_size - c->start);
        TML_CHECK(target.write(c->data, n));
    }
    return nullptr;
}

uint32_t CMemoryWriteBuffer::computeAdler32() const {
    // zlib's start value is 1, which is also the result for an empty buffer. Feeding the sum back
    // in gives the same checksum as one contiguous block would.
    uLong sum = adler32(0, nullptr, 0);
    for (const Chunk* c = m_first; c && c->start < m_size; c = c->next)
        sum = adler32(sum, c->data, uInt(std::min(c->length, m_size - c->start)));
    return uint32_t(sum);
}

void CMemoryWriteBuffer::getData(CMemoryBlock& out, bool reset) {
    out.clear();
    if (m_size == 0) return;

    // When the first chunk holds everything, its block is handed over without copying, unless the
    // content fits the inline storage of out.
    if (m_first->length >= m_size) {
        if (m_size > CMemoryBlock::kInlineSize) {
            out.adopt(m_first->data, m_size);
        } else {
            out.assign(m_first->data, m_size);
            CPoolAllocator::free(m_first->data);
        }
        m_first->data = nullptr;
        // The first chunk has lost its data: whatever the flag, the buffer starts over empty.
        freeChunks();
        m_size = 0;
        m_position = 0;
        return;
    }

    out.setSize(m_size);
    for (const Chunk* c = m_first; c && c->start < m_size; c = c->next)
        std::memcpy(out.data() + c->start, c->data, size_t(std::min(c->length, m_size - c->start)));
    if (reset) {
        m_size = 0;
        m_position = 0;
        // The chunks stay allocated, and later writes reuse them from the first one on.
        m_current = m_first;
    }
}

} // namespace tml
