/*
 * Holds a bitmap of four-byte pixels (blue, green, red and a fourth byte) and draws fills, blends,
 * image layers, lines and curves into it on the CPU. Callers pass rectangles and clips that
 * already lie inside the bitmap: contains is only asserted, and the pixel loops write without
 * further checks. fillRect, drawImageLayer, drawPolyline and fillUnderCurve turn opacity into an
 * integer weight once, return when it is zero, and store the colour at full weight instead of
 * blending it. The row and pixel helpers here leave the fourth byte alone, while copies, xorRect
 * and blendFrom change it too.
 */
#include "UI/CLinearBitmap.h"

#include "Core/CPoolAllocator.h"
#include "Core/LittleEndian.h"
#include "UI/CLinearBitmapScratch.h"
#include "UI/FixedPointBlend.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace tml {

using blend::floorBlend;

namespace {

// Keeps clipped line ends strictly inside the clip so that flooring them gives a valid pixel. With
// a clip of x 0 and width 10 the right limit is 9.99999, which floors to column 9; a limit of 10
// would floor to a column outside.
constexpr double kEdge = 1e-5;

// One colour as the bitmap stores it.
struct Bgr {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};

// The ramp is stored as planes, red first, so one position is read at three offsets. The position
// must be 0 to 255, which the callers ensure.
Bgr rampEntry(const uint8_t* ramp, int32_t position) {
    return {ramp[CColor::kBluePlane + position], ramp[CColor::kGreenPlane + position], ramp[position]};
}

// One row of n pixels set to the colour, the fourth byte of each kept.
void fillRow(uint8_t* p, int64_t n, Bgr c) {
    // Blue is the lowest byte because x86 is little-endian. The top byte stays zero, so the OR
    // below cannot disturb the kept fourth byte.
    const uint32_t colour = uint32_t(c.blue) | uint32_t(c.green) << 8 | uint32_t(c.red) << 16;
    const __m128i keep = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i fill = _mm_set1_epi32(int32_t(colour));
    // Unaligned loads and stores are needed, since a rectangle may start at any pixel. The loop
    // after this one handles the last one to three pixels.
    for (; n >= 4; n -= 4, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(v, keep), fill));
    }
    for (; n > 0; --n, p += 4) {
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
    }
}

// One row of n pixels blended toward the colour by alpha / 256 (0 < alpha < 256), rounded down as
// floorBlend does: (old x (256 - alpha) + c x alpha) / 256 stays below 65536, so 16-bit lanes hold
// it exactly. The fourth byte of each pixel is kept (factor 256, nothing added).
void blendRow(uint8_t* p, int64_t n, Bgr c, uint32_t alpha) {
    // The two factors add up to 256. With old 200, colour 100 and alpha 64 the result is (200 x
    // 192 + 100 x 64) / 256 = 175.
    const int16_t keep = int16_t(256 - alpha);
    const __m128i factor = _mm_setr_epi16(keep, keep, keep, 256, keep, keep, keep, 256);
    // Products reach 255 x 255 = 65025, beyond a signed 16-bit value, but the cast keeps the bits.
    // The multiply and add below work on the low 16 bits, and the shift is the logical one, so the
    // lanes behave as unsigned.
    const __m128i added =
        _mm_setr_epi16(int16_t(c.blue * alpha), int16_t(c.green * alpha), int16_t(c.red * alpha), 0,
                       int16_t(c.blue * alpha), int16_t(c.green * alpha), int16_t(c.red * alpha), 0);
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 4; n -= 4, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i low = _mm_unpacklo_epi8(v, zero);
        __m128i high = _mm_unpackhi_epi8(v, zero);
        low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(low, factor), added), 8);
        high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(high, factor), added), 8);
        // After the shift no lane exceeds 255, so the saturating pack changes no value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(low, high));
    }
    for (; n > 0; --n, p += 4) {
        p[0] = floorBlend(p[0], c.blue, alpha, 8);
        p[1] = floorBlend(p[1], c.green, alpha, 8);
        p[2] = floorBlend(p[2], c.red, alpha, 8);
    }
}

// The colour of the one-pixel operations: the ramp entry, or white outside 0..255. False when the
// colour has no ramp to take an entry from.
bool lineColor(const CColor& color, int32_t position, Bgr& out) {
    // This test comes before the ramp test, so a position out of range gives white even for a
    // colour without a ramp.
    if (position < 0 || position > 255) {
        out = {255, 255, 255};
        return true;
    }
    if (!color.ramp()) return false;
    out = rampEntry(color.ramp(), position);
    return true;
}

void store(uint8_t* p, Bgr c) {
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
}

// The weight w is a fraction of 2^shift, so the caller must pass the shift that matches its scale.
void blendFloor(uint8_t* p, Bgr c, uint32_t w, int shift) {
    p[0] = floorBlend(p[0], c.blue, w, shift);
    p[1] = floorBlend(p[1], c.green, w, shift);
    p[2] = floorBlend(p[2], c.red, w, shift);
}

// The colour of an image layer's pixel: ramp entry 255 (1 byte per pixel), the ramp entry of the
// pixel's index (2) or the pixel's own blue, green and red (4).
template <int B> Bgr layerColor(const uint8_t* pixel, const uint8_t* ramp) {
    if constexpr (B == 1)
        return rampEntry(ramp, 255);
    else if constexpr (B == 2)
        return rampEntry(ramp, pixel[0]);
    else
        return {pixel[0], pixel[1], pixel[2]};
}

// n pixels of one run of an image layer; c is the opacity over 2^15 for partial drawing.
template <int B>
void drawOpaqueRun(uint8_t* to, const uint8_t* from, int64_t n, const uint8_t* ramp, bool full, uint32_t c) {
    if (full) {
        // An opaque pixel is stored without its coverage byte, hence the step of B - 1. For B = 1
        // nothing is stored, from stands still, and layerColor uses ramp entry 255 without reading
        // it.
        for (int64_t i = 0; i < n; ++i, to += 4, from += B - 1) store(to, layerColor<B>(from, ramp));
    } else {
        for (int64_t i = 0; i < n; ++i, to += 4, from += B - 1)
            blendFloor(to, layerColor<B>(from, ramp), c, 15);
    }
}

// Runs whose pixels end in a coverage byte, taken as a fraction of 256, so a step is the full B
// bytes.
template <int B>
void drawPartialRun(uint8_t* to, const uint8_t* from, int64_t n, const uint8_t* ramp, bool full, uint32_t c) {
    if (full) {
        for (int64_t i = 0; i < n; ++i, to += 4, from += B)
            blendFloor(to, layerColor<B>(from, ramp), from[B - 1], 8);
    } else {
        // Opacity over 2^15 times coverage over 2^8 gives a weight over 2^23: c = 16384 with
        // coverage 128 is 2097152 / 8388608, a quarter.
        for (int64_t i = 0; i < n; ++i, to += 4, from += B)
            blendFloor(to, layerColor<B>(from, ramp), c * from[B - 1], 23);
    }
}

// The rows of one image layer between the clip's columns and rows, counted in layer coordinates
// from its encoded rectangle's origin (x0, y0) in the bitmap.
template <int B>
void drawLayerRows(const CImageLayer& layer, uint8_t* pixels, int32_t stride, int64_t x0, int64_t y0,
                   int64_t skip, int64_t visible, int64_t firstRow, int64_t endRow, const uint8_t* ramp,
                   bool full, uint32_t c) {
    const uint8_t* data = layer.encodedData();
    for (int64_t row = firstRow; row < endRow; ++row) {
        // A table of 32-bit row offsets starts two bytes into the data. Each offset counts from
        // the start of the data, and 0 marks a row with nothing to draw.
        const uint32_t offset = loadU32LE(data + 2 + 4 * row);
        if (offset == 0) continue;
        const uint8_t* run = data + offset;
        uint8_t* line = pixels + (y0 + row) * stride;
        // Runs are walked from column 0 even when the left part is clipped, because a run's
        // position is known only from the lengths before it.
        for (int64_t column = 0; column < visible;) {
            int32_t runClass;
            int32_t length;
            run = CImageLayer::readRunHeader(run, runClass, length);
            const int32_t bytes = runClass == CImageLayer::kTransparent ? 0
                                  : runClass == CImageLayer::kPartial   ? B
                                                                        : B - 1;
            // The part of the run inside [skip, visible). A run at column 10 of length 20, with
            // skip 15 and visible 25, draws columns 15 to 24 and starts reading 5 pixels into its
            // data.
            const int64_t from = std::max(column, skip);
            const int64_t to = std::min(column + length, visible);
            if (runClass != CImageLayer::kTransparent && from < to) {
                const uint8_t* pixel = run + (from - column) * bytes;
                uint8_t* target = line + (x0 + from) * 4;
                if (runClass == CImageLayer::kOpaque)
                    drawOpaqueRun<B>(target, pixel, to - from, ramp, full, c);
                else
                    drawPartialRun<B>(target, pixel, to - from, ramp, full, c);
            }
            // Moves past the whole run, not just the drawn part, to reach the next header.
            run += int64_t(length) * bytes;
            column += length;
        }
    }
}

} // namespace

CLinearBitmap::~CLinearBitmap() {
    // The pixels come from the pool allocator and must return there, whereas the scratch was made
    // with new in drawBrushLine.
    CPoolAllocator::free(m_pixels);
    delete m_scratch;
}

// An unchanged size keeps the buffer and its contents. Any other size drops the old pixels without
// copying them, and pointers into the old buffer become invalid. If either side is zero, both
// sides and the stride become 0 and there is no buffer.
CErrorList* CLinearBitmap::resize(int32_t width, int32_t height) {
    assert(width >= 0 && height >= 0);
    if (width == m_width && height == m_height) return nullptr;
    CPoolAllocator::free(m_pixels);
    m_pixels = nullptr;
    if (width <= 0 || height <= 0) {
        m_width = m_height = m_stride = 0;
        return nullptr;
    }
    m_pixels = static_cast<uint8_t*>(CPoolAllocator::allocate(size_t(4) * size_t(width) * size_t(height)));
    m_width = width;
    m_height = height;
    m_stride = 4 * width;
    return nullptr;
}

// An empty rectangle counts as contained wherever it lies. The sums are 64-bit so that a large x
// plus width cannot wrap round and pass the test.
bool CLinearBitmap::contains(const CIntRect& rect) const {
    return rect.width <= 0 || rect.height <= 0 ||
           (rect.x >= 0 && rect.y >= 0 && int64_t(rect.x) + rect.width <= m_width &&
            int64_t(rect.y) + rect.height <= m_height);
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source) {
    if (&source == this) return;
    if (source.m_width != m_width || source.m_height != m_height) {
        if (CErrorList* error = resize(source.m_width, source.m_height)) {
            CErrorList::logAndDelete(error);
            return;
        }
    }
    // After the size check both strides are equal, so one copy covers all rows. A bitmap without
    // pixels has nothing to copy.
    if (m_pixels) std::memcpy(m_pixels, source.m_pixels, size_t(m_stride) * size_t(m_height));
}

// When the sizes differ the buffer is replaced first, yet only rect is filled from the source;
// pixels outside it do not come from either bitmap's earlier contents.
void CLinearBitmap::copyRect(const CLinearBitmap& source, const CIntRect& rect) {
    if (&source == this) return;
    if (source.m_width != m_width || source.m_height != m_height) {
        if (CErrorList* error = resize(source.m_width, source.m_height)) {
            CErrorList::logAndDelete(error);
            return;
        }
    }
    if (rect.width <= 0 || rect.height <= 0) return;
    assert(contains(rect));
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y)
        std::memcpy(pixelAt(rect.x, y), source.pixelAt(rect.x, y), size_t(4) * size_t(rect.width));
}

void CLinearBitmap::fillRect(const CIntRect& rect, const CColor& color, int32_t position, double opacity) {
    if (rect.width <= 0 || rect.height <= 0 || !color.ramp()) return;
    assert(contains(rect));
    assert(position >= 0 && position <= 255);
    const int32_t alpha = blend::roundedWeight(255.0 * opacity * color.opacity, 255);
    if (alpha == 0) return;
    const Bgr c = rampEntry(color.ramp(), position);
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        // Full weight needs its own path: blendRow divides by 256, so alpha 255 would turn old 0
        // and colour 255 into 254.
        if (alpha == 255)
            fillRow(pixelAt(rect.x, y), rect.width, c);
        else
            blendRow(pixelAt(rect.x, y), rect.width, c, uint32_t(alpha));
    }
}

// Repeating the call with the same arguments restores the pixels, because XOR undoes itself.
void CLinearBitmap::xorRect(const CIntRect& rect, uint8_t x, uint8_t red, uint8_t green, uint8_t blue) {
    if (rect.width <= 0 || rect.height <= 0) return;
    assert(contains(rect));
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        uint8_t* p = pixelAt(rect.x, y);
        for (uint8_t* end = p + 4 * int64_t(rect.width); p < end; p += 4) {
            p[0] ^= blue;
            p[1] ^= green;
            p[2] ^= red;
            p[3] ^= x;
        }
    }
}

void CLinearBitmap::blendFrom(const CLinearBitmap& source, double weight, const CIntRect& rect) {
    // Unlike the copies, a source of another size is ignored and this bitmap keeps its size.
    if (source.m_width != m_width || source.m_height != m_height) return;
    if (rect.width <= 0 || rect.height <= 0) return;
    assert(contains(rect));
    const int32_t w = blend::roundedWeight(weight * 65536, 65536);
    if (w == 0) return;
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        uint8_t* p = pixelAt(rect.x, y);
        const uint8_t* s = source.pixelAt(rect.x, y);
        // Runs over bytes, not pixels, so the fourth byte is blended with the same weight.
        for (int64_t i = 0, n = 4 * int64_t(rect.width); i < n; ++i)
            p[i] = blend::roundedBlend16(p[i], s[i], w);
    }
}

int32_t CLinearBitmap::layerWeight(double colorOpacity, double opacity) {
    return blend::flooredWeight(32768.0 * colorOpacity * opacity, 32768);
}

void CLinearBitmap::drawImageLayer(const CImageLayer& layer, int32_t x, int32_t y, const CIntRect& clip,
                                   const CColor& color, double opacity, bool forceOpaque) {
    if (clip.width <= 0 || clip.height <= 0 || !layer.encodedData()) return;
    assert(contains(clip));
    const int32_t bytesPerPixel = layer.bytesPerPixel();
    const uint8_t* ramp = color.ramp();
    if (bytesPerPixel != 4 && !ramp) return;

    // Layer coordinates: the encoded rectangle starts at (x0, y0) of the bitmap.
    const int64_t x0 = int64_t(x) + layer.dataX();
    // Positions are computed in 64 bits, since a layer may lie far outside the bitmap. For x0 =
    // 10, a data width of 50 and a clip from 20 with width 15, skip is 10 and visible is 25, so
    // layer columns 10 to 24 land on bitmap columns 20 to 34.
    const int64_t y0 = int64_t(y) + layer.dataY();
    const int64_t skip = x0 < clip.x ? clip.x - x0 : 0;
    const int64_t visible = std::min<int64_t>(layer.dataWidth(), clip.x + int64_t(clip.width) - x0);
    if (skip >= layer.dataWidth() || visible < 1) return;
    const int64_t firstRow = y0 < clip.y ? clip.y - y0 : 0;
    const int64_t endRow = std::min<int64_t>(layer.dataHeight(), clip.y + int64_t(clip.height) - y0);
    if (firstRow >= layer.dataHeight() || endRow < 1) return;

    // forceOpaque overrides both the colour's opacity and the argument.
    const int32_t c = forceOpaque ? 32768 : layerWeight(color.opacity, opacity);
    if (c == 0) return;
    // 32640 / 32768 equals 255 / 256, so from there on the layer is drawn as fully opaque and the
    // faster loops apply.
    const bool full = c >= 32640;
    switch (bytesPerPixel) {
    case 1:
        drawLayerRows<1>(layer, m_pixels, m_stride, x0, y0, skip, visible, firstRow, endRow, ramp, full,
                         uint32_t(c));
        break;
    case 2:
        drawLayerRows<2>(layer, m_pixels, m_stride, x0, y0, skip, visible, firstRow, endRow, ramp, full,
                         uint32_t(c));
        break;
    case 4:
        drawLayerRows<4>(layer, m_pixels, m_stride, x0, y0, skip, visible, firstRow, endRow, ramp, full,
                         uint32_t(c));
        break;
    default:
        break;
    }
}

// Cuts the segment to the box one side at a time (Cohen-Sutherland), changing the ends in place.
// On false the ends may already have been moved, so callers must not use them.
bool CLinearBitmap::clipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                                double right, double bottom) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    auto outcode = [&](double x, double y) {
        int code = 0;
        if (x < left) code |= 8;
        if (x > right) code |= 4;
        if (y < top) code |= 2;
        if (y > bottom) code |= 1;
        return code;
    };
    int code0 = outcode(x0, y0);
    int code1 = outcode(x1, y1);
    // Each cut settles one side of one end; rounding may ask for a few more, never many.
    for (int cut = 0; cut < 8; ++cut) {
        // The ends are tested again because differences of huge coordinates can overflow, and a
        // NaN compares false with every side and so gets code 0.
        if ((code0 | code1) == 0)
            return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
        // Both ends beyond the same side means nothing is visible. Passing this test also means
        // that the ends differ along the axis being cut, so the divisors below are not zero.
        if (code0 & code1) return false;
        const bool first = code0 != 0;
        const int code = first ? code0 : code1;
        double x;
        double y;
        if (code & 8) {
            // For the segment (-10, 0) to (10, 20) and left = 0 this gives y = 0 + 20 x 10 / 20 =
            // 10, so the first end moves to (0, 10).
            y = y0 + (y1 - y0) * (left - x0) / (x1 - x0);
            x = left;
        } else if (code & 4) {
            y = y0 + (y1 - y0) * (right - x0) / (x1 - x0);
            x = right;
        } else if (code & 2) {
            x = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
            y = top;
        } else {
            x = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
            y = bottom;
        }
        if (first) {
            x0 = x;
            y0 = y;
            code0 = outcode(x, y);
        } else {
            x1 = x;
            y1 = y;
            code1 = outcode(x, y);
        }
    }
    return false;
}

void CLinearBitmap::drawPolyline(const CPoint* points, int32_t count, int32_t offsetX, int32_t offsetY,
                                 const CIntRect& clip, const CColor& color, int32_t position,
                                 double opacity) {
    if (count < 2 || clip.width <= 0 || clip.height <= 0) return;
    assert(contains(clip));
    Bgr c;
    if (!lineColor(color, position, c)) return;
    constexpr int32_t kOne = 1 << 23;
    // Opacity as a fraction of 2^23, matching the shift passed to blendFloor in plot.
    const int32_t level = blend::roundedWeight(double(kOne) * opacity, kOne);
    if (level == 0) return;
    auto plot = [&](int64_t x, int64_t y) {
        uint8_t* p = m_pixels + y * m_stride + x * 4;
        if (level >= kOne)
            store(p, c);
        else
            blendFloor(p, c, uint32_t(level), 23);
    };

    const double left = clip.x + kEdge;
    const double right = clip.x + double(clip.width) - kEdge;
    const double top = clip.y + kEdge;
    const double bottom = clip.y + double(clip.height) - kEdge;
    for (int32_t i = 0; i + 1 < count; ++i) {
        double ax = points[i].x + offsetX;
        double ay = points[i].y + offsetY;
        double bx = points[i + 1].x + offsetX;
        double by = points[i + 1].y + offsetY;
        // Each segment is clipped from the original points, so one that falls outside does not
        // affect its neighbours.
        if (!clipSegment(ax, ay, bx, by, left, top, right, bottom)) continue;
        const int64_t x0 = int64_t(std::floor(ax));
        const int64_t y0 = int64_t(std::floor(ay));
        const int64_t x1 = int64_t(std::floor(bx));
        const int64_t y1 = int64_t(std::floor(by));
        const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
        const int64_t dy = y1 > y0 ? y1 - y0 : y0 - y1;
        const int64_t sx = x1 > x0 ? 1 : -1;
        const int64_t sy = y1 > y0 ? 1 : -1;
        // A segment plots its first pixel and normally leaves its last to the next segment.
        // Otherwise a translucent line would be blended twice at each joint.
        plot(x0, y0);
        int64_t x = x0;
        int64_t y = y0;
        bool endOnEdge;
        if (dy < dx) {
            // Bresenham steps along the longer axis, with e deciding when the other axis moves.
            // For dx = 4 and dy = 1, e starts at -2 and y moves on the second step, plotting (1,
            // 0), (2, 1) and (3, 1) after the start. The path stays between the two clipped ends,
            // so plot needs no bounds check.
            for (int64_t e = 2 * dy - dx; x != x1;) {
                x += sx;
                if (e >= 0) {
                    y += sy;
                    e -= 2 * dx;
                }
                e += 2 * dy;
                if (x != x1) plot(x, y);
            }
            endOnEdge = x1 == 0 || x1 == m_width - 1;
        } else {
            // The same walk with the axes exchanged. Equal distances come here too, and a segment
            // within one pixel skips the loop.
            for (int64_t e = 2 * dx - dy; y != y1;) {
                y += sy;
                if (e >= 0) {
                    x += sx;
                    e -= 2 * dy;
                }
                e += 2 * dx;
                if (y != y1) plot(x, y);
            }
            endOnEdge = y1 == 0 || y1 == m_height - 1;
        }
        // An end on the bitmap's border along the longer axis is plotted here. The comparison with
        // the start keeps a one-pixel segment from being blended twice.
        if (endOnEdge && (x1 != x0 || y1 != y0)) plot(x1, y1);
    }
}

// Each point fills only its own column, from its y down to the bottom of the clip. Nothing is
// interpolated, so columns without a point stay as they are, and points sharing a column blend it
// repeatedly.
void CLinearBitmap::fillUnderCurve(const CPoint* points, int32_t count, int32_t offsetX, int32_t offsetY,
                                   const CIntRect& clip, const CColor& color, int32_t position,
                                   double opacity) {
    if (count < 1 || clip.width <= 0 || clip.height <= 0) return;
    assert(contains(clip));
    Bgr c;
    if (!lineColor(color, position, c)) return;
    const int32_t level = blend::roundedWeight(65536.0 * opacity, 65536);
    if (level == 0) return;
    const double lastColumn = clip.x + double(clip.width) - 1;
    const int32_t bottom = clip.y + clip.height - 1;
    for (int32_t i = 0; i < count; ++i) {
        // Compared as doubles first: a point that is not finite, or far outside, is skipped.
        const double fx = std::floor(points[i].x + offsetX);
        const double fy = std::floor(points[i].y + offsetY);
        // Written as a negated conjunction so that NaN, which fails every comparison, is skipped.
        // It also bounds fx before the conversion to int32_t.
        if (!(fx >= clip.x && fx <= lastColumn && fy <= bottom)) continue;
        const int32_t x = int32_t(fx);
        // A point above the clip starts at the clip's top row; fy is converted only when it lies
        // between that row and the bottom.
        for (int32_t y = fy > clip.y ? int32_t(fy) : clip.y; y <= bottom; ++y) {
            uint8_t* p = pixelAt(x, y);
            if (level == 65536) {
                store(p, c);
            } else {
                p[0] = blend::roundedBlend16(p[0], c.blue, level);
                p[1] = blend::roundedBlend16(p[1], c.green, level);
                p[2] = blend::roundedBlend16(p[2], c.red, level);
            }
        }
    }
}

void CLinearBitmap::drawBrushLine(const CPoint* points, int32_t count, int32_t offsetX, int32_t offsetY,
                                  const CBrush& brush, const CIntRect& clip, const CColor& color,
                                  int32_t position, double opacity) {
    assert(contains(clip));
    assert(position >= 0 && position <= 255);
    // The scratch is made on first use and kept for later calls. Resizing the bitmap does not
    // touch it, so fit must run before each rasterize.
    if (!m_scratch) m_scratch = new CLinearBitmapScratch();
    m_scratch->fit(m_width, m_height);
    m_scratch->rasterize(points, count, offsetX, offsetY, brush, clip);
    m_scratch->composite(*this, clip, color, position, opacity);
}

} // namespace tml
