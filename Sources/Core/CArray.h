#pragma once
// A growable array of plain values with InlineSlots slots inside the object before the first pool
// block. add, insert and setCount grow the capacity by the 2n + 1 rule (0, 1, 3, 7, 15, ...), so
// they keep the array inline up to kInlineCount elements, the largest such capacity that fits in
// the slots: 3 for the default 4, 15 for 15 or 16. Setting the capacity through buffer() can use
// every slot. Indices are checked by assertions in debug builds.
#include "Core/CArrayBuffer.h"

#include <cassert>

namespace tml {

template <typename T, int InlineSlots = 4> class CArray {
public:
    TML_POOL_OBJECT

    // The elements that growth by add keeps inside the object.
    static constexpr int kInlineCount = [] {
        int c = 0;
        while (2 * c + 1 <= InlineSlots) c = 2 * c + 1;
        return c;
    }();

    CArray() = default;
    CArray(const CArray& other) { *this = other; }
    CArray& operator=(const CArray& other) {
        if (this == &other) return *this;
        setCount(other.m_count);
        if (m_count) std::memcpy(m_buffer.data(), other.m_buffer.data(), size_t(m_count) * sizeof(T));
        return *this;
    }
    ~CArray() {
        if (m_count > 0) m_count = 0;
    }

    // Appends value and returns its index.
    int add(const T& value) {
        if (m_count == m_buffer.capacity()) {
            T copy = value; // value may live in this array's storage
            m_buffer.setCapacity(2 * m_buffer.capacity() + 1);
            m_buffer[m_count] = copy;
        } else {
            m_buffer[m_count] = value;
        }
        return m_count++;
    }

    // Makes the count n; new slots are zero (null for pointers). The capacity only grows.
    void setCount(int n) {
        assert(n >= 0);
        reserve(n);
        if (n > m_count)
            std::memset(static_cast<void*>(m_buffer.data() + m_count), 0, size_t(n - m_count) * sizeof(T));
        m_count = n;
    }

    void insert(int index, const T& value) {
        assert(index >= 0 && index <= m_count);
        T copy = value;
        reserve(m_count + 1);
        std::memmove(static_cast<void*>(m_buffer.data() + index + 1), m_buffer.data() + index,
                     size_t(m_count - index) * sizeof(T));
        m_buffer[index] = copy;
        ++m_count;
    }
    void removeAt(int index) {
        assert(index >= 0 && index < m_count);
        std::memmove(static_cast<void*>(m_buffer.data() + index), m_buffer.data() + index + 1,
                     size_t(m_count - index - 1) * sizeof(T));
        --m_count;
    }
    // Index of the first element equal to value, or -1.
    int indexOf(const T& value) const {
        for (int i = 0; i < m_count; ++i)
            if (m_buffer[i] == value) return i;
        return -1;
    }
    void clear() { m_count = 0; }

    // Element i; at also gives the end, count().
    T* at(int i) {
        assert(i >= 0 && i <= m_count);
        return m_buffer.data() + i;
    }
    const T* at(int i) const {
        assert(i >= 0 && i <= m_count);
        return m_buffer.data() + i;
    }
    T& operator[](int i) {
        assert(i >= 0 && i < m_count);
        return m_buffer[i];
    }
    const T& operator[](int i) const {
        assert(i >= 0 && i < m_count);
        return m_buffer[i];
    }
    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int capacity() const { return m_buffer.capacity(); }
    bool isInline() const { return m_buffer.isInline(); }
    T* data() { return m_buffer.data(); }
    const T* data() const { return m_buffer.data(); }
    T* begin() { return m_buffer.data(); }
    T* end() { return m_buffer.data() + m_count; }
    const T* begin() const { return m_buffer.data(); }
    const T* end() const { return m_buffer.data() + m_count; }

    CArrayBuffer<T, InlineSlots>& buffer() { return m_buffer; }

private:
    // Grows the capacity by the 2n + 1 rule until it holds n.
    void reserve(int n) {
        if (n <= m_buffer.capacity()) return;
        int c = m_buffer.capacity();
        while (c < n) c = 2 * c + 1;
        m_buffer.setCapacity(c);
    }

    int m_count = 0;
    CArrayBuffer<T, InlineSlots> m_buffer;
};

} // namespace tml
