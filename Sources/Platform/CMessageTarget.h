#pragma once
// Owns one window of the registry, the stand-in of a hidden window: made from a registered class on
// the calling thread's loop, destroyed with the object (on the same thread).
#include "Platform/CWindowRegistry.h"

#include <string>

namespace tml {

class CMessageTarget {
public:
    CMessageTarget() = default;
    CMessageTarget(const CMessageTarget&) = delete;
    CMessageTarget& operator=(const CMessageTarget&) = delete;
    ~CMessageTarget() { destroy(); }

    // Destroys a window made before, then makes one of the class; 0 or the registry's error.
    int create(const std::string& className, void* userData = nullptr);
    // Destroys the window; nothing when there is none.
    void destroy();

    WindowHandle handle() const { return m_handle; }
    bool isCreated() const { return m_handle != 0; }
    // Posts to this window (CMessageLoop::post).
    int post(uint32_t message, uintptr_t wParam, intptr_t lParam) const;

private:
    WindowHandle m_handle = 0;
};

} // namespace tml
