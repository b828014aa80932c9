#pragma once
// The little-endian integers of the stored and compiled forms, read from bytes in memory.
#include <cstdint>

namespace tml {

constexpr uint16_t loadU16LE(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

constexpr uint32_t loadU32LE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace tml
