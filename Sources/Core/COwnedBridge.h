#pragma once
// A bridge that acts for an owner object, which it refers to without owning it.
#include "Core/CBridge.h"

namespace tml {

template <typename T> class COwnedBridge : public CBridge {
public:
    explicit COwnedBridge(T* owner) : m_owner(owner) {}

    T* owner() const { return m_owner; }

private:
    T* m_owner;
};

} // namespace tml
