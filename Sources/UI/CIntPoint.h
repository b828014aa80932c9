#pragma once
#include <cstdint>

namespace tml {

// A point of whole pixels: where an aligned image's top-left corner lies in the window.
struct CIntPoint {
    int32_t x = 0;
    int32_t y = 0;
};

} // namespace tml
