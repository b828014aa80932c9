#pragma once
#include <cstdint>

namespace tml {

// A rectangle in whole bitmap pixels: left column, top row, width and height.
struct CIntRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const CIntRect&) const = default;
};

} // namespace tml
