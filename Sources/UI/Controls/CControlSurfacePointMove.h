#pragma once
// One pending move of a control surface point, filled by the drag handlers and written to the
// point's parameters by CControlSurfaceBase::applyPointChanges: the change of the normalised x and
// y values, whether the point moves along each axis, and the point.
#include <cstdint>

namespace tml {

struct CControlSurfacePointMove {
    double dx = 0.0;
    double dy = 0.0;
    uint8_t moveX = 0;
    uint8_t moveY = 0;
    int32_t layer = -1;
    int32_t point = -1;
};

} // namespace tml
