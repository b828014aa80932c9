#pragma once
// Rasterises a curve through control points into one value per column: the points are joined by a
// uniform Catmull-Rom spline (the end points standing in for the missing neighbours), each segment
// sampled at up to rowCount sub-steps and consecutive samples joined by straight lines, so that no
// column between them stays empty. Column c of M stands for x = c / (M - 1). A column keeps the
// first value written into it; columns no sample reaches take the fill value.
//
// The basis table holds the four weights for t = i / n, i = 1 to n; it lives inline for one row and
// in a pool block for more. Used by the control surface when a layer switches to freeform drawing.
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CCurveRasterizer {
public:
    CCurveRasterizer() = default;
    CCurveRasterizer(const CCurveRasterizer&) = delete;
    CCurveRasterizer& operator=(const CCurveRasterizer&) = delete;
    ~CCurveRasterizer();

    // The basis table for rowCount sub-steps (at least 1) and the sub-steps per column of segment
    // length.
    void setup(int32_t rowCount, double density);
    // Writes the curve through (xs[k], ys[k]), k < pointCount, into columns[0 .. columnCount - 1].
    // No point gives 0.0 everywhere, one point its y everywhere.
    void rasterize(const double* xs, const double* ys, int32_t pointCount, double* columns,
                   int32_t columnCount, double fill) const;

    int32_t rowCount() const { return m_rowCount; }
    double density() const { return m_density; }
    // Row i (1 to rowCount): the weights of the point before the segment, its two ends and the
    // point after it.
    const double* row(int32_t i) const { return m_rows + 4 * (i - 1); }

private:
    void release();

    int32_t m_rowCount = 0;
    double m_density = 0.0;
    double* m_rows = m_inline;
    double m_inline[4] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace tml
