#pragma once
#include <cstdint>

namespace tml {

// A named run of image numbers of an image set: the numbers of its first and last image, both
// included. Views add first to the number they draw.
class CImageSetRange {
public:
    int32_t first = 0;
    int32_t last = 0;
};

} // namespace tml
