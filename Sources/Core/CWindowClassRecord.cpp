/*
 * Builds a window class name, registers it with the current window system and later unregisters
 * it, m_registered telling release whether there is anything to undo.
 */
#include "Core/CWindowClassRecord.h"

#include "Core/Utf8String.h"
#include "Platform/CNativeWindowSystem.h"
#include "Platform/CWindowRegistry.h"

namespace tml {

int CWindowClassRecord::registerClass(const CString& baseName, const char* suffix, WindowProc procedure,
                                      uint32_t style, WindowCursor cursor) {
    m_className = baseName;
    m_className.makeWide();
    m_className.append(suffix);
    const int error = CNativeWindowSystem::current().registerClass(registryName(), procedure, style, cursor);
    // For kClassExists the caller gets 0 but the flag stays false, so release only forgets the
    // name.
    if (error == 0) m_registered = true;
    // A class made by another copy of the library stays that copy's.
    return error == windowError::kClassExists ? 0 : error;
}

void CWindowClassRecord::release() {
    if (m_registered) {
        const int error = CWindowRegistry::unregisterClass(registryName());
        // Leaving here keeps flag and name for the next attempt; kNoSuchClass counts as already
        // unregistered.
        if (error != 0 && error != windowError::kNoSuchClass) return;
    }
    m_registered = false;
    m_className = CString();
}

std::string CWindowClassRecord::registryName() const {
    return utf8String(m_className);
}

} // namespace tml
