#pragma once
// The storage of an array: room for N elements inside the object and a pool block beyond that.
// Elements are plain values, moved bytewise. The object itself is never copied bytewise, since its
// data pointer may point into it.
#include "Core/CPoolAllocator.h"

#include <cstring>
#include <type_traits>

namespace tml {

template <typename T, int N> class CArrayBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "CArrayBuffer holds plain values");

public:
    TML_POOL_OBJECT

    CArrayBuffer() = default;
    CArrayBuffer(const CArrayBuffer&) = delete;
    CArrayBuffer& operator=(const CArrayBuffer&) = delete;
    ~CArrayBuffer() {
        if (isPoolBlock()) CPoolAllocator::free(m_data);
    }

    // Makes the capacity exactly n; the first min(old, n) elements keep their values.
    void setCapacity(int n) {
        if (n <= N) {
            if (isPoolBlock()) {
                std::memcpy(inlineData(), m_data, size_t(n) * sizeof(T));
                CPoolAllocator::free(m_data);
            }
            m_data = inlineData();
        } else if (m_data == inlineData()) {
            T* block = static_cast<T*>(CPoolAllocator::allocate(size_t(n) * sizeof(T)));
            std::memcpy(block, m_data, size_t(m_capacity) * sizeof(T));
            m_data = block;
        } else if (m_data) {
            m_data = static_cast<T*>(CPoolAllocator::reallocate(m_data, size_t(n) * sizeof(T)));
        } else {
            m_data = static_cast<T*>(CPoolAllocator::allocate(size_t(n) * sizeof(T)));
        }
        m_capacity = n;
    }

    int capacity() const { return m_capacity; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    bool isInline() const { return m_data == inlineData(); }
    bool isPoolBlock() const { return m_data && m_data != inlineData(); }
    T& operator[](int i) { return m_data[i]; }
    const T& operator[](int i) const { return m_data[i]; }

private:
    T* inlineData() { return reinterpret_cast<T*>(m_inline); }
    const T* inlineData() const { return reinterpret_cast<const T*>(m_inline); }

    alignas(T) unsigned char m_inline[N * sizeof(T)];
    T* m_data = nullptr;
    int m_capacity = 0;
};

} // namespace tml
