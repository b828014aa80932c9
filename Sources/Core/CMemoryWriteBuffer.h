#pragma once
// A growable output stream in memory. Its bytes lie in a list of chunks back to back; written bytes
// never move, the buffer grows by appending chunks (2048 bytes, or as large as one large write
// needs, after which later chunks are twice as large). The chunk of the current position is cached,
// so writing on from where the last write stopped needs no walk through the list.
#include "Core/CPosOutputStream.h"

namespace tml {

class CMemoryWriteBuffer : public CPosOutputStream {
public:
    static constexpr int kInitialChunkSize = 2048;

    struct Chunk {
        TML_POOL_OBJECT
        uint8_t* data = nullptr; // a pool block of length bytes
        int32_t start = 0;       // offset of the first byte in the buffer
        int32_t length = 0;
        Chunk* next = nullptr;
    };

    CMemoryWriteBuffer() = default;
    CMemoryWriteBuffer(const CMemoryWriteBuffer&) = delete;
    CMemoryWriteBuffer& operator=(const CMemoryWriteBuffer&) = delete;
    ~CMemoryWriteBuffer() override;

    // Writes at the position and extends the size when it passes the end; bytes skipped over by a
    // position set past the end read as zero. Fails only for a negative count or position or a
    // buffer that would pass 2 GiB.
    [[nodiscard]] CErrorList* write(const void* bytes, int count) override;
    [[nodiscard]] CErrorList* getPosition(int64_t& out) override;
    // Stores the low 32 bits without any check.
    [[nodiscard]] CErrorList* setPosition(int64_t position) override;
    [[nodiscard]] CErrorList* getSize(int64_t& out) override;

    int size() const { return m_size; }
    // Writes the whole content to the target, one write per chunk; stops at the first failure.
    [[nodiscard]] CErrorList* writeTo(COutputStream& target) const;
    // zlib's Adler-32 of the content, from the initial value 1.
    uint32_t computeAdler32() const;
    // Hands the content over to the block. A content that lies in the first chunk moves without
    // copying (or into the block's inline storage) and leaves the buffer empty; a content spread
    // over several chunks is copied and stays unless reset is set. With reset the buffer is empty
    // afterwards and keeps its chunks for the next writes.
    void getData(CMemoryBlock& out, bool reset);
    // Deletes every chunk with its data.
    void freeChunks();
    // Empties the buffer for reuse: size and position 0, its chunks kept.
    void reset() {
        m_size = 0;
        m_position = 0;
        m_current = m_first;
    }

    // For tests and diagnostics.
    const Chunk* firstChunk() const { return m_first; }
    int chunkSize() const { return m_chunkSize; }

private:
    // The chunk that holds byte offset, or null when no chunk covers it.
    Chunk* findChunk(int32_t offset);
    // Appends a chunk after the last one that reaches at least byte (start + needed - 1).
    Chunk* appendChunk(int32_t needed);
    int64_t coveredEnd() const { return m_last ? int64_t(m_last->start) + m_last->length : 0; }

    Chunk* m_first = nullptr;
    int32_t m_size = 0;
    int32_t m_chunkSize = kInitialChunkSize;
    int32_t m_position = 0;
    Chunk* m_current = nullptr;
    Chunk* m_last = nullptr;
};

} // namespace tml
