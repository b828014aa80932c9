#pragma once
// A byte block with 32 bytes of inline storage, for message payloads, chunks and compressed data.
#include "Core/CPoolAllocator.h"

namespace tml {

class CMemoryBlock {
public:
    TML_POOL_OBJECT

    static constexpr int kInlineSize = 32;

    CMemoryBlock() = default;
    CMemoryBlock(const CMemoryBlock& other);
    CMemoryBlock& operator=(const CMemoryBlock& other);
    ~CMemoryBlock();

    // Discards the content and makes the block n bytes long; the caller writes the bytes.
    void setSize(int n);
    // Makes the block n bytes long and keeps its first bytes (as many as both sizes have); storage
    // as after setSize: inline up to 32 bytes, else a pool block of n bytes.
    void resize(int n);
    // Frees a pool block and returns to the empty state.
    void clear();
    // Takes over a pool block of n bytes that another owner hands over.
    void adopt(void* poolBlock, int n);
    // Copies n bytes into a block of exactly that size.
    void assign(const void* bytes, int n);
    // Moves other's content into this block: inline bytes are copied, a pool block is taken over;
    // other is left empty (no data, size 0).
    void take(CMemoryBlock& other);

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    int size() const { return m_size; }
    bool isInline() const { return m_data == m_inline; }
    bool operator==(const CMemoryBlock& other) const;

private:
    unsigned char m_inline[kInlineSize];
    unsigned char* m_data = nullptr;
    int m_size = 0;
};

} // namespace tml
