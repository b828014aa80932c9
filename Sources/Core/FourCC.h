#pragma once
// Four-character codes (compressed block identifiers, data-set types) as 32-bit values. The first
// character is the low byte, so a code written as a (little-endian) stream integer reads as text.
#include <cstdint>

namespace tml {

constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

static_assert(fourCC("abnk") == 0x6B6E6261);

} // namespace tml
