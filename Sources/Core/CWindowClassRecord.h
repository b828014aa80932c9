#pragma once
// The record of one of the library's window classes: its name, the start-up's base name followed by
// the class's suffix (held as 16-bit text), and whether this copy of the library registered it. A
// class of that name that is registered already (another copy of the library in the process made
// it) is used as it is and stays that copy's. Window classes declare themselves with CWindowClass.
// Classes are registered through the current native window system, which can refuse them.
#include "Core/CString.h"
#include "Platform/WindowTypes.h"

#include <string>

namespace tml {

class CWindowClassRecord {
public:
    CWindowClassRecord() = default;
    CWindowClassRecord(const CWindowClassRecord&) = delete;
    CWindowClassRecord& operator=(const CWindowClassRecord&) = delete;

    // Names the class baseName + suffix and registers it with procedure, its class style and the
    // pointer shape of its windows. Returns 0 when the class is registered (an existing class
    // included), else the error of the window system.
    int registerClass(const CString& baseName, const char* suffix, WindowProc procedure, uint32_t style = 0,
                      WindowCursor cursor = WindowCursor::Inherit);
    // Unregisters the class when this record registered it, and forgets the name. A class that
    // still has windows stays registered and remembered, so that a later release tries again.
    void release();

    // The class name; empty before registerClass.
    const CString& className() const { return m_className; }
    // The class name as the window registry knows it (UTF-8).
    std::string registryName() const;
    // This record registered the class and will unregister it.
    bool isRegistered() const { return m_registered; }

private:
    CString m_className;
    bool m_registered = false;
};

} // namespace tml
