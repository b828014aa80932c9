#pragma once
// A reference to one point of a control surface: the layer's index in the surface's layer records
// and the point's index in that layer; (-1, -1) stands for none.
#include <cstdint>

namespace tml {

struct CControlSurfacePointRef {
    int32_t layer = -1;
    int32_t point = -1;

    // Neither index is -1 (whether the point exists is the surface's to tell).
    bool isValid() const { return layer != -1 && point != -1; }
    bool operator==(const CControlSurfacePointRef& other) const {
        return layer == other.layer && point == other.point;
    }
    bool operator!=(const CControlSurfacePointRef& other) const { return !(*this == other); }
};

} // namespace tml
