#pragma once
// One control point of a control surface layer, kept by value: its position in plot coordinates
// (x from 0 at the left to 1 at the right of the plot, y from 0 at the bottom to 1 at the top), the
// normalised bandwidth of its band, and what it looks like: the character code of the label of a
// layer's first point (point i is labelled labelBase + i), a colour index, its kind (0 a point,
// 3 an anchor) and the axes along which it cannot be moved.
#include <cstdint>

namespace tml {

struct CControlSurfacePoint {
    static constexpr int32_t kKindPoint = 0;
    static constexpr int32_t kKindAnchor = 3;

    double bandwidth = 0.0;
    int32_t labelBase = '1';
    int32_t colorIndex = 0;
    int32_t kind = kKindPoint;
    uint8_t isSet = 1;
    uint8_t isFixedX = 0;
    uint8_t isFixedY = 0;
    double x = 0.0;
    double y = 0.0;
};

} // namespace tml
