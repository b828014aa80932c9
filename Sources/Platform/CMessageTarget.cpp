/*
 * Ties one registry window to an object: create replaces an earlier window, and destroy clears the
 * handle, so that a repeated call, such as the destructor's, does nothing.
 */
#include "Platform/CMessageTarget.h"

#include "Platform/CMessageLoop.h"

namespace tml {

int CMessageTarget::create(const std::string& className, void* userData) {
    destroy();
    int error = 0;
    m_handle = CWindowRegistry::createWindow(className, userData, &error);
    return error;
}

void CMessageTarget::destroy() {
    if (!m_handle) return;
    CWindowRegistry::destroyWindow(m_handle);
    m_handle = 0;
}

int CMessageTarget::post(uint32_t message, uintptr_t wParam, intptr_t lParam) const {
    return CMessageLoop::post(m_handle, message, wParam, lParam);
}

} // namespace tml
