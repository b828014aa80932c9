#include "Audio/VST/VstText.h"

#include "Core/Utf.h"

#include <cstring>

namespace tml {

namespace {

// Whether the host's n bytes read as UTF-8 (textFromHost).
bool readsAsUTF8(const uint8_t* bytes, size_t n) {
    bool severalBytes = false;
    for (size_t i = 0; i < n;) {
        const int used = checkUTF8Sequence(bytes + i, n - i);
        if (used == kUtf8CutShort) return severalBytes || n - i > 1;
        if (used == kUtf8NotLead) return false;
        severalBytes = severalBytes || used > 1;
        i += size_t(used);
    }
    return true;
}

} // namespace

void copyTextToHost(char* out, const CString& text, int length) {
    const CString utf8 = text.toUTF8();
    const size_t n =
        utf8CutLength(reinterpret_cast<const uint8_t*>(utf8.chars8()), size_t(utf8.length()), size_t(length));
    std::memcpy(out, utf8.chars8(), n);
    std::memset(out + n, 0, size_t(length) - n + 1);
}

CString textFromHost(const char* text, int length) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const size_t n = strnlen(text, size_t(length));
    CString result;
    if (readsAsUTF8(bytes, n)) {
        // The decoder drops the character the end cuts short.
        result.assignUTF8(bytes, int(n));
        return result;
    }
    result.setLength(int(n), false);
    std::memcpy(result.chars8(), text, n);
    // A letter above 7F takes two bytes in UTF-8: the name kept is the one the host reads back.
    const CString utf8 = result.toUTF8();
    if (utf8.length() <= length) return result;
    const auto* encoded = reinterpret_cast<const uint8_t*>(utf8.chars8());
    result.assignUTF8(encoded, int(utf8CutLength(encoded, size_t(utf8.length()), size_t(length))));
    return result;
}

} // namespace tml
