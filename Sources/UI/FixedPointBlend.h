#pragma once
// The fixed-point steps of the bitmap operations: opacities scaled to integer weights, and the two
// ways a byte moves toward another by such a weight.
#include <cmath>
#include <cstdint>

namespace tml::blend {

// A weight scaled to one (say 255 x opacity), rounded half away from zero and limited to 0..one;
// a value that is not a number gives 0.
inline int32_t roundedWeight(double scaled, int32_t one) {
    if (!(scaled > 0)) return 0;
    if (scaled >= one) return one;
    return int32_t(std::floor(scaled + 0.5));
}

// A weight scaled to one, rounded down and limited to 0..one; a value that is not a number gives 0.
inline int32_t flooredWeight(double scaled, int32_t one) {
    if (!(scaled > 0)) return 0;
    if (scaled >= one) return one;
    return int32_t(std::floor(scaled));
}

// old + floor((c - old) x w / 2^shift) for 0 <= w <= 2^shift, in unsigned 32-bit arithmetic (the
// product may wrap; the sum does not).
inline uint8_t floorBlend(uint32_t old, uint32_t c, uint32_t w, int shift) {
    return uint8_t(((old << shift) + (c - old) * w) >> shift);
}

// floor(old + (c - old) x w / 65536 + 1/2) for 0 <= w <= 65536.
inline uint8_t roundedBlend16(int32_t old, int32_t c, int32_t w) {
    return uint8_t((old * 65536 + (c - old) * w + 32768) >> 16);
}

} // namespace tml::blend
