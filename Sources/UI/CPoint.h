#pragma once

namespace tml {

// A point of doubles: window or screen pixels, or the points of a curve before they are drawn.
struct CPoint {
    double x = 0.0;
    double y = 0.0;
};

} // namespace tml
