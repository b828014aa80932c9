#pragma once
// Framework text handed to the platform layer and to system calls, which take UTF-8 std::strings.
#include "Core/CString.h"

#include <string>

namespace tml {

// The text encoded as UTF-8 (CString::toUTF8) in a std::string.
inline std::string utf8String(const CString& text) {
    const CString bytes = text.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

} // namespace tml
