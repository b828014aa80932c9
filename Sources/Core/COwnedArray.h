#pragma once
// An array owning the heap objects it points to; it deletes them from the last. Each delete comes
// after the count has dropped, so a destructor reading the array finds only the earlier elements.
#include "Core/CArray.h"

#include <type_traits>

namespace tml {

template <typename T> class COwnedArray {
public:
    TML_POOL_OBJECT

    COwnedArray() = default;
    COwnedArray(const COwnedArray&) = delete;
    COwnedArray& operator=(const COwnedArray&) = delete;
    ~COwnedArray() { setCount(0); }

    // Takes ownership of element (which may be null) and returns its index.
    int add(T* element) { return m_items.add(element); }

    // Adds a heap copy of value and returns it.
    T* add(const T& value) {
        T* copy = new T(value);
        m_items.add(copy);
        return copy;
    }

    // Appends a new default-constructed element and returns it.
    T* addNew() {
        T* element = new T();
        m_items.add(element);
        return element;
    }

    // Makes this list a copy of other: grow, delete the current elements last first, append copies.
    void assign(const COwnedArray& other) {
        if (this == &other) return;
        m_items.setCount(other.count() > m_items.count() ? other.count() : m_items.count());
        setCount(0);
        for (int i = 0; i < other.count(); ++i) add(other[i] ? new T(*other[i]) : nullptr);
    }

    // Lowering deletes the elements from the last down to n; growing makes new empty elements.
    void setCount(int n) {
        while (m_items.count() > n) {
            int last = m_items.count() - 1;
            T* element = m_items[last];
            m_items.setCount(last);
            delete element;
        }
        if (n > m_items.count()) {
            int old = m_items.count();
            m_items.setCount(n);
            if constexpr (std::is_default_constructible_v<T>)
                for (int i = old; i < n; ++i) m_items[i] = new T();
        }
    }

    // Takes ownership of element (which may be null) at index; the later elements move up.
    void insert(int index, T* element) { m_items.insert(index, element); }
    // Removes the element at index without deleting it and returns it.
    T* detach(int index) {
        T* element = m_items[index];
        m_items.removeAt(index);
        return element;
    }
    void removeAt(int index) { delete detach(index); }
    void clear() { setCount(0); }

    T* operator[](int i) const { return m_items[i]; }
    T* at(int i) const { return m_items[i]; }
    int count() const { return m_items.count(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int capacity() const { return m_items.capacity(); }
    T* const* begin() const { return m_items.begin(); }
    T* const* end() const { return m_items.end(); }

private:
    CArray<T*, 4> m_items;
};

} // namespace tml
