/*
 * Holds a run of bytes either in the object itself or in one owned pool block, with m_data telling
 * the state: null when empty, m_inline for inline bytes, otherwise the pool block. Copying goes
 * through assign and setSize, which drop the old content first, so the source bytes must not lie
 * inside the block being filled.
 */
#include "Core/CMemoryBlock.h"

#include <cstring>

namespace tml {

CMemoryBlock::CMemoryBlock(const CMemoryBlock& other) {
    assign(other.m_data, other.m_size);
}

CMemoryBlock& CMemoryBlock::operator=(const CMemoryBlock& other) {
    if (this != &other) assign(other.m_data, other.m_size);
    return *this;
}

CMemoryBlock::~CMemoryBlock() {
    clear();
}

void CMemoryBlock::clear() {
    // Inline bytes are part of the object, so only a pool block goes back to the allocator.
    if (m_data && m_data != m_inline) CPoolAllocator::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

void CMemoryBlock::setSize(int n) {
    clear();
    m_data = n > kInlineSize ? static_cast<unsigned char*>(CPoolAllocator::allocate(size_t(n))) : m_inline;
    m_size = n;
}

void CMemoryBlock::resize(int n) {
    if (!m_data) {
        setSize(n);
        return;
    }
    // Shrinking from 40 to 20 bytes copies 20 into m_inline and frees the pool block; growing from
    // 20 to 40 copies 20 into a new block and leaves the other 20 unset.
    const int kept = n < m_size ? n : m_size;
    if (n <= kInlineSize) {
        if (!isInline()) {
            unsigned char* block = m_data;
            if (kept > 0) std::memcpy(m_inline, block, size_t(kept));
            CPoolAllocator::free(block);
            m_data = m_inline;
        }
    } else if (isInline()) {
        unsigned char* block = static_cast<unsigned char*>(CPoolAllocator::allocate(size_t(n)));
        if (kept > 0) std::memcpy(block, m_inline, size_t(kept));
        m_data = block;
    } else {
        m_data = static_cast<unsigned char*>(CPoolAllocator::reallocate(m_data, size_t(n)));
    }
    m_size = n;
}

void CMemoryBlock::adopt(void* poolBlock, int n) {
    clear();
    m_data = static_cast<unsigned char*>(poolBlock);
    m_size = n;
}

void CMemoryBlock::assign(const void* bytes, int n) {
    setSize(n);
    if (n > 0) std::memcpy(m_data, bytes, size_t(n));
}

void CMemoryBlock::take(CMemoryBlock& other) {
    if (this == &other) return;
    if (!other.m_data || other.isInline()) {
        if (other.m_data)
            assign(other.m_data, other.m_size);
        else
            clear();
        other.clear();
        return;
    }
    adopt(other.m_data, other.m_size);
    // Ownership has moved: calling clear on other here would free the block this object now holds.
    other.m_data = nullptr;
    other.m_size = 0;
}

bool CMemoryBlock::operator==(const CMemoryBlock& other) const {
    return m_size == other.m_size && (m_size == 0 || std::memcmp(m_data, other.m_data, size_t(m_size)) == 0);
}

} // namespace tml
