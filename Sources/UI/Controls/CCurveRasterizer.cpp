/*
 * Turns control points into an array of column values in two steps. setup tabulates the spline
 * weights, then rasterize walks the segments, picks table rows in proportion to each segment's
 * length and draws lines between the resulting samples. setup has to run first, since rasterize
 * only reads the table, row count and density it leaves. A large marker value in the output array
 * tells which columns are still free.
 */
#include "UI/Controls/CCurveRasterizer.h"

#include "Core/CString.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace curverasterizer {

// A column holding more than kEmptyAbove has not been written yet; kEmpty marks it so.
constexpr double kEmpty = 1e7;
// Curve values must stay at or below this limit, or a written column would count as free and be
// overwritten.
constexpr double kEmptyAbove = 1e5;

// Half away from zero, clamped into the int32 range; NaN gives 0.
int64_t roundColumn(double value) {
    if (!(value == value)) return 0;
    const double r = roundHalfAway(value);
    if (r > 2e9) return int64_t(2e9);
    if (r < -2e9) return int64_t(-2e9);
    return int64_t(r);
}

} // namespace curverasterizer

using namespace curverasterizer;

CCurveRasterizer::~CCurveRasterizer() {
    release();
}

void CCurveRasterizer::release() {
    // The inline row is not pool memory and must not be freed. Pointing back to it lets the
    // destructor call this again without a second free.
    if (m_rows != m_inline) CPoolAllocator::free(m_rows);
    m_rows = m_inline;
}

void CCurveRasterizer::setup(int32_t rowCount, double density) {
    const int32_t n = std::max<int32_t>(1, rowCount);
    if (n != m_rowCount) {
        release();
        if (n > 1) m_rows = static_cast<double*>(CPoolAllocator::allocate(sizeof(double) * 4 * size_t(n)));
        m_rowCount = n;
    }
    m_density = density;
    for (int32_t i = 1; i <= n; ++i) {
        const double t = double(i) / double(n);
        const double t2 = t * t;
        const double t3 = t2 * t;
        double* w = m_rows + 4 * (i - 1);
        // At t = 1 the weights are 0, 0, 1, 0, so the last row lands on the segment's end point.
        w[0] = -0.5 * t3 + t2 - 0.5 * t;
        w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
        w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
        w[3] = 0.5 * t3 - 0.5 * t2;
    }
}

void CCurveRasterizer::rasterize(const double* xs, const double* ys, int32_t pointCount, double* columns,
                                 int32_t columnCount, double fill) const {
    const int32_t m = columnCount;
    if (m <= 0) return;
    if (pointCount <= 0 || pointCount == 1) {
        const double value = pointCount == 1 ? ys[0] : 0.0;
        for (int32_t c = 0; c < m; ++c) columns[c] = value;
        return;
    }
    for (int32_t c = 0; c < m; ++c) columns[c] = kEmpty;
    const int32_t n = m_rowCount;
    const double scale = double(m - 1);
    double px = xs[0];
    double py = ys[0];

    // Joins the previous sample and (x, y) with a line over the columns between them.
    auto sample = [&](double x, double y) {
        const double u0 = scale * px;
        const double u1 = scale * x;
        const int64_t c0 = roundColumn(u0);
        const int64_t c1 = roundColumn(u1);
        if (c0 == c1) {
            if (c0 >= 0 && c0 < m && columns[c0] > kEmptyAbove) columns[c0] = y;
        } else {
            double ua = u0, ya = py, ub = u1, yb = y;
            int64_t ca = c0, cb = c1;
            if (c1 < c0) {
                ua = u1, ya = y, ub = u0, yb = py;
                ca = c1, cb = c0;
            }
            if (ca < m && cb > 0) {
                const double slope = (yb - ya) / (ub - ua);
                // Moves the value from the sample's position to the centre of its column. With 11
                // columns, a line from (0.12, 0) to (0.38, 2.6) has slope 1 per column and gives
                // columns 1, 2 and 3 the values -0.2, 0.8 and 1.8; column 4 is excluded.
                double v = ya - (ua - double(ca)) * slope;
                if (ca < 0) {
                    // Advances the value over the columns left of 0 that are skipped.
                    v -= double(ca) * slope;
                    ca = 0;
                }
                const int64_t end = std::min<int64_t>(cb, m);
                for (int64_t c = ca; c < end; ++c) {
                    if (columns[c] > kEmptyAbove) columns[c] = v;
                    v += slope;
                }
            }
        }
        px = x;
        py = y;
    };

    for (int32_t i = 0; i + 1 < pointCount; ++i) {
        const int32_t a = std::max(i - 1, 0);
        const int32_t b = i;
        const int32_t c = i + 1;
        const int32_t d = std::min(i + 2, pointCount - 1);
        const double length =
            std::sqrt((xs[c] - xs[b]) * (xs[c] - xs[b]) + (ys[c] - ys[b]) * (ys[c] - ys[b])) * double(m) *
            m_density;
        const int64_t k = roundColumn(length);
        auto at = [&](int32_t rowIndex) {
            const double* w = row(rowIndex);
            sample(w[0] * xs[a] + w[1] * xs[b] + w[2] * xs[c] + w[3] * xs[d],
                   w[0] * ys[a] + w[1] * ys[b] + w[2] * ys[c] + w[3] * ys[d]);
        };
        if (k <= 1) {
            at(n);
        } else if (k < n) {
            // Spreads k samples over the n rows: with n = 8 and k = 3 the rows are 3, 5 and 8.
            const double step = double(n) / double(k);
            double h = 0.0;
            for (int64_t s = 0; s < k; ++s) {
                h += step;
                at(int32_t(std::clamp<int64_t>(roundColumn(h), 1, n)));
            }
        } else {
            for (int32_t r = 1; r <= n; ++r) at(r);
        }
    }
    // Lines leave out their right-hand column, so the last point's column may still be free.
    const int64_t e = roundColumn(scale * xs[pointCount - 1]);
    if (e >= 0 && e < m && columns[e] > kEmptyAbove) columns[e] = ys[pointCount - 1];
    for (int32_t c = 0; c < m; ++c)
        if (columns[c] > kEmptyAbove) columns[c] = fill;
}

} // namespace tml
