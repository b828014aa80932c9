#pragma once
#include "Core/CString.h"

namespace tml {

// A rectangle of doubles in window pixels: left edge, top edge, width and height. Layout hands views
// their total and clip rectangles in this form.
struct CRect {
    // A rectangle narrower or lower than this is empty.
    static constexpr double kEmptySize = 1e-5;
    // Layout takes rectangles whose values all lie this close (2^-52) as unchanged.
    static constexpr double kSameTolerance = 0x1p-52;

    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool isEmpty() const { return width < kEmptySize || height < kEmptySize; }
    // Whether each of the four values lies within tolerance of other's.
    bool isNear(const CRect& other, double tolerance) const;
    // "(x y; width x height)" with two decimals each, e.g. "(10.00 20.00; 300.00 x 40.00)".
    CString toString() const;

    bool operator==(const CRect&) const = default;
};

} // namespace tml
