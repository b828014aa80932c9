#pragma once
// The life guard of the loaded library: made by the library entry before the start-up runs and
// deleted at unload, before the library's static objects are released. Deleting it finalises the
// application object.
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CLifeGuard {
public:
    TML_POOL_OBJECT

    CLifeGuard() = default;
    CLifeGuard(const CLifeGuard&) = delete;
    CLifeGuard& operator=(const CLifeGuard&) = delete;
    // Under the framework's floating-point mode: finalises and deletes the application object, when
    // there is one, and clears the application pointer.
    ~CLifeGuard();

    // 1 when the start-up failed, 0 when it succeeded.
    uint8_t startFailed = 0;
};

} // namespace tml
