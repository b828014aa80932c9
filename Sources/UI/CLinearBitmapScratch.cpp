/*
 * Turns a polyline into a band of brush stamps and blends that band into a bitmap. The order is
 * fit, rasterize, composite: fit sizes the buffer, rasterize empties the rows and merges the
 * stamps, and composite reads the rows without changing them. A row holds a single contiguous
 * span, so gaps between stamps are filled with zero coverage. As overlaps keep the larger value
 * and the colour is applied once at the end, a translucent stroke does not build up where its own
 * stamps overlap.
 */
#include "UI/CLinearBitmapScratch.h"

#include "Core/CString.h"
#include "UI/CLinearBitmap.h"
#include "UI/FixedPointBlend.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace tml {

namespace {

// Keeps clipped ends just inside the bounds, by about 42 units of the fixed-point positions, so
// that rounding down cannot land on the column or row at the far bound.
constexpr double kScratchEdge = 1e-5;
// More stamps than this on one segment would take a pen narrower than anything drawable.
constexpr double kMaxStampsPerSegment = double(1 << 30);

// Goes through memcpy because a row need not start at a multiple of 4: a width of 1 gives a buffer
// 2 wide and rows of 26 bytes.
int32_t loadSpan(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void storeSpan(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, 4);
}

// Like the two helpers below, does nothing for a length of zero or less; stamp relies on this when
// a gap or overlap comes out negative.
void copyCoverage(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n > 0) std::memcpy(to, from, size_t(n));
}

void maxCoverage(uint8_t* to, const uint8_t* from, int32_t n) {
    for (int32_t i = 0; i < n; ++i) to[i] = std::max(to[i], from[i]);
}

void zeroCoverage(uint8_t* to, int32_t n) {
    if (n > 0) std::memset(to, 0, size_t(n));
}

} // namespace

// A 600 by 400 bitmap gets W = 1024 and H = 512, so 528 rows of 1048 bytes, 553344 in all. The
// bracket fields start at 0 and a computed bracket is at least 1, so the first call always goes on
// to size the buffer.
void CLinearBitmapScratch::fit(int32_t width, int32_t height) {
    const int32_t log2Width = width > 0 ? int32_t(std::bit_width(uint32_t(width))) : 1;
    const int32_t log2Height = height > 0 ? int32_t(std::bit_width(uint32_t(height))) : 1;
    if (log2Width == m_log2Width && log2Height == m_log2Height) return;
    m_log2Width = log2Width;
    m_log2Height = log2Height;
    const int64_t stride = (int64_t(1) << log2Width) + 24;
    const int64_t bytes = stride * ((int64_t(1) << log2Height) + 2 * kMargin);
    if (bytes > INT32_MAX) {
        // No buffer for a bitmap of this size: its strokes draw nothing.
        m_coverage.clear();
        m_bufferWidth = m_bufferHeight = m_rowStride = 0;
        return;
    }
    m_bufferWidth = 1 << log2Width;
    m_bufferHeight = 1 << log2Height;
    m_rowStride = int32_t(stride);
    m_coverage.setSize(int32_t(bytes));
}

void CLinearBitmapScratch::rasterize(const CPoint* points, int32_t count, double offsetX, double offsetY,
                                     const CBrush& brush, const CIntRect& clip) {
    if (!m_coverage.data()) return;
    const int32_t rows = m_bufferHeight + 2 * kMargin;
    // Marking the rows empty comes before the early return below, so a call that stamps nothing
    // also leaves nothing of the previous stroke for composite. The end columns may stay stale,
    // since the first stamp in a row writes both.
    for (int32_t s = 0; s < rows; ++s) storeSpan(row(s), -1);

    m_mask = brush.masks();
    m_stepLength = brush.size() / 4;
    m_maskExtent = brush.extent();
    m_maskArea = m_maskExtent * m_maskExtent;
    m_subpixelBits = brush.subpixelBits();
    m_subpixelMask = (1 << m_subpixelBits) - 1;
    m_fractionShift = kFractionBits - m_subpixelBits;
    if (!m_mask || !(m_stepLength > 0) || count < 2 || clip.width <= 0 || clip.height <= 0) return;

    // Stamp origins (a mask's top-left corner) stay inside these bounds, so that every stamp lies
    // inside the buffer; composite cuts the coverage to the clip.
    const double left = clip.x + kScratchEdge;
    const double top = clip.y + kScratchEdge;
    const double right = clip.x + double(clip.width) - m_maskExtent + 2 * kMargin - kScratchEdge;
    const double bottom = clip.y + double(clip.height) - m_maskExtent + 2 * kMargin - kScratchEdge;
    // Moves a point from bitmap to buffer coordinates and from the stamp's centre to its corner:
    // with radius 3 and no offset, x = 20 becomes 25.
    const double shiftX = offsetX + kMargin - brush.radius();
    const double shiftY = offsetY + kMargin - brush.radius();
    constexpr double kOne = double(1 << kFractionBits);
    for (int32_t i = 0; i + 1 < count; ++i) {
        double x0 = points[i].x + shiftX;
        double y0 = points[i].y + shiftY;
        double x1 = points[i + 1].x + shiftX;
        double y1 = points[i + 1].y + shiftY;
        if (!CLinearBitmap::clipSegment(x0, y0, x1, y1, left, top, right, bottom)) continue;
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        // A segment 10 long with a step of 2 gives 5 stamps, spaced 10 / 6 apart, the first on its
        // start and the last one spacing short of its end. The negated test below also skips a
        // NaN.
        const double steps = std::floor(std::sqrt(dx * dx + dy * dy) / m_stepLength);
        if (!(steps >= 1) || steps > kMaxStampsPerSegment) continue;
        // Positions in fixed point with 22 fraction bits, in 64 bits: a buffer of 512 pixels or
        // more does not fit 32.
        const int64_t n = int64_t(steps);
        const int64_t x = int64_t(std::floor(x0 * kOne));
        const int64_t y = int64_t(std::floor(y0 * kOne));
        const int64_t dX = int64_t(roundHalfAway(dx / double(n + 1) * kOne));
        const int64_t dY = int64_t(roundHalfAway(dy / double(n + 1) * kOne));
        for (int64_t k = 0; k < n; ++k) stamp(x + k * dX, y + k * dY);
    }
}

void CLinearBitmapScratch::stamp(int64_t x, int64_t y) {
    const int32_t extent = m_maskExtent;
    // The rounded steps may carry the last stamps of a long segment a fraction of a pixel past its
    // clipped end; they are held inside the buffer.
    const int64_t column =
        std::max<int64_t>(0, std::min<int64_t>(x >> kFractionBits, m_bufferWidth + 2 * kMargin - extent));
    const int64_t first =
        std::max<int64_t>(0, std::min<int64_t>(y >> kFractionBits, m_bufferHeight + 2 * kMargin - extent));
    // The top fraction bits choose the mask drawn for that sub-pixel shift. With 2 sub-pixel bits,
    // x = 5.75 and y = 3.25 give column 5, row 3, fx = 3, fy = 1 and so mask 7.
    const int32_t fx = int32_t((x >> m_fractionShift) & m_subpixelMask);
    const int32_t fy = int32_t((y >> m_fractionShift) & m_subpixelMask);
    const uint8_t* mask = m_mask + int64_t((fy << m_subpixelBits) + fx) * m_maskArea;
    const int32_t c = int32_t(column);
    for (int32_t j = 0; j < extent; ++j, mask += extent) {
        uint8_t* line = row(int32_t(first) + j);
        uint8_t* coverage = line + 8;
        const int32_t spanFirst = loadSpan(line);
        const int32_t spanEnd = loadSpan(line + 4);
        if (spanFirst < 0) {
            copyCoverage(coverage + c, mask, extent);
            storeSpan(line, c);
            storeSpan(line + 4, c + extent);
        } else if (c < spanFirst) {
            // A span is never narrower than a mask, so the stamp ends inside it or left of it.
            const int32_t copied = std::min(extent, spanFirst - c);
            copyCoverage(coverage + c, mask, copied);
            // Bytes between the stamp and the old span are stale and would become valid coverage
            // once the span grows. With extent 6 and span [10, 20), column 2 copies 2 to 7 and
            // clears 8 and 9; column 7 copies 7 to 9, clears nothing and merges 10 to 12.
            zeroCoverage(coverage + c + extent, spanFirst - (c + extent));
            maxCoverage(coverage + spanFirst, mask + (spanFirst - c), c + extent - spanFirst);
            storeSpan(line, c);
        } else if (c + extent > spanEnd) {
            // The mirror case on the right: with the same span, column 17 merges 17 to 19 and
            // copies 20 to 22, while column 22 merges nothing, clears 20 and 21 and copies 22 to
            // 27.
            maxCoverage(coverage + c, mask, spanEnd - c);
            zeroCoverage(coverage + spanEnd, c - spanEnd);
            const int32_t from = std::max(c, spanEnd);
            copyCoverage(coverage + from, mask + (from - c), c + extent - from);
            storeSpan(line + 4, c + extent);
        } else {
            maxCoverage(coverage + c, mask, extent);
        }
    }
}

void CLinearBitmapScratch::composite(CLinearBitmap& bitmap, const CIntRect& clip, const CColor& color,
                                     int32_t position, double opacity) const {
    const uint8_t* ramp = color.ramp();
    if (!ramp || !m_coverage.data() || clip.width <= 0 || clip.height <= 0) return;
    const int32_t m = blend::roundedWeight(32768.0 * opacity * color.opacity, 32768);
    if (m == 0) return;
    // The position is used as an index as it stands, so it must lie within 0..255; the ramp holds
    // its red plane first.
    const uint8_t blue = ramp[CColor::kBluePlane + position];
    const uint8_t green = ramp[CColor::kGreenPlane + position];
    const uint8_t red = ramp[position];
    for (int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        const uint8_t* line = row(y + kMargin);
        const int32_t spanFirst = loadSpan(line);
        if (spanFirst < 0) continue;
        const int32_t from = std::max(spanFirst - kMargin, clip.x);
        const int32_t to = std::min(loadSpan(line + 4) - kMargin, clip.x + clip.width);
        // Skips the two span columns and the margin, so that coverage can be indexed by the
        // bitmap's own x.
        const uint8_t* coverage = line + 8 + kMargin;
        uint8_t* p = bitmap.pixelAt(from, y);
        for (int32_t x = from; x < to; ++x, p += 4) {
            const uint32_t w = coverage[x];
            if (w == 0) continue;
            // Both forms weigh by opacity times w / 256: m = 16384 and w = 128 give 2097152 /
            // 2^23, a quarter. The largest product, 32767 x 255, stays below 2^23. At full opacity
            // the factor 32768 cancels against 15 bits of the shift.
            const uint32_t weight = m >= 32768 ? w : uint32_t(m) * w;
            const int shift = m >= 32768 ? 8 : 23;
            p[0] = blend::floorBlend(p[0], blue, weight, shift);
            p[1] = blend::floorBlend(p[1], green, weight, shift);
            p[2] = blend::floorBlend(p[2], red, weight, shift);
        }
    }
}

} // namespace tml
