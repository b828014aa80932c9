#pragma once
#include "Core/CPoolAllocator.h"

namespace tml {

// The empty base of the framework's polymorphic classes; their objects come from the pool.
class CCheckedObject {
public:
    TML_POOL_OBJECT
    virtual ~CCheckedObject() = default;
};

} // namespace tml
