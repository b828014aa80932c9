#pragma once
// Four-character codes (compressed block identifiers, data-set types): 32-bit values whose bytes,
// least significant first, are the characters in reading order, so that written as stream
// integers they spell the code.
#include <cstdint>

namespace tml {

constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

static_assert(fourCC("abnk") == 0x6B6E6261);

} // namespace tml
