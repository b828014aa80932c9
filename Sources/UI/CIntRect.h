#pragma once
#include <cstdint>

namespace tml {

// A rectangle in whole bitmap pixels: left column, top row, width and height.
struct CIntRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    // The smallest rectangle holding both (neither empty).
    CIntRect united(const CIntRect& other) const {
        const int32_t left = x < other.x ? x : other.x;
        const int32_t top = y < other.y ? y : other.y;
        const int32_t right = x + width > other.x + other.width ? x + width : other.x + other.width;
        const int32_t bottom = y + height > other.y + other.height ? y + height : other.y + other.height;
        return CIntRect{left, top, right - left, bottom - top};
    }

    bool operator==(const CIntRect&) const = default;
};

} // namespace tml
