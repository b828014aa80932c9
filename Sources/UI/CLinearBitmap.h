#pragma once
// The editor's drawing surface: a block of 32-bit pixels in memory, rows from top to bottom, each
// pixel's bytes in the order blue, green, red and a fourth byte X that the colour operations never
// touch. There is no alpha channel: transparency comes from the operations' opacities and from the
// alpha of image layers and brush masks. All pixel work is integer fixed-point arithmetic.
//
// Nothing is clipped against the bitmap itself: rectangles and clip rectangles must lie inside it
// and ramp positions within 0..255 where an operation needs one (debug builds assert both).
// Opacities and weights are taken within 0..1.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "UI/CIntRect.h"
#include "UI/CPoint.h"

#include <cstdint>

namespace tml {

class CLinearBitmapScratch;

class CLinearBitmap : public CCheckedObject {
public:
    CLinearBitmap() = default;
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;
    ~CLinearBitmap() override;

    // Gives the bitmap a new size; the new pixels are not cleared. Nothing happens when the size
    // stays; a width or height of 0 leaves no pixels.
    [[nodiscard]] virtual CErrorList* resize(int32_t width, int32_t height);

    // Takes the source's size (through resize) and copies all its pixels.
    void copyFrom(const CLinearBitmap& source);
    // Takes the source's size (through resize) and copies one rectangle; after a resize the rest
    // of the bitmap is undefined.
    void copyRect(const CLinearBitmap& source, const CIntRect& rect);
    // Fills the rectangle with one ramp colour at round(255 x opacity x colour opacity).
    void fillRect(const CIntRect& rect, const CColor& color, int32_t position, double opacity);
    // XORs every pixel's bytes X, red, green and blue with the four values.
    void xorRect(const CIntRect& rect, uint8_t x, uint8_t red, uint8_t green, uint8_t blue);
    // Moves all four bytes of every pixel of the rectangle toward the source's by the weight
    // (0 keeps, 1 copies); nothing when the source has another size.
    void blendFrom(const CLinearBitmap& source, double weight, const CIntRect& rect);
    // The weight drawImageLayer draws with: floor(32768 x colour opacity x opacity), 0 to 32768.
    static int32_t layerWeight(double colorOpacity, double opacity);
    // Draws an image layer with its origin at (x, y), inside the clip. Drawing is opaque when
    // layerWeight reaches 32640, or with forceOpaque.
    void drawImageLayer(const CImageLayer& layer, int32_t x, int32_t y, const CIntRect& clip,
                        const CColor& color, double opacity, bool forceOpaque);
    // Strokes the polyline with the brush's anti-aliased masks, cut exactly at the clip; the
    // points are moved by the offsets first.
    void drawBrushLine(const CPoint* points, int32_t count, int32_t offsetX, int32_t offsetY,
                       const CBrush& brush, const CIntRect& clip, const CColor& color, int32_t position,
                       double opacity);
    // Draws a one-pixel polyline inside the clip. A polyline's last point, and any segment end
    // that is not on the bitmap's edge along the segment's major axis, is left to the next
    // segment. A position outside 0..255 draws white; the colour's own opacity is not applied.
    void drawPolyline(const CPoint* points, int32_t count, int32_t offsetX, int32_t offsetY,
                      const CIntRect& clip, const CColor& color, int32_t position, double opacity);
    // For every point inside the clip's columns, fills its column from the point down to the
    // clip's bottom. Colours as drawPolyline.
    void fillUnderCurve(const CPoint* points, int32_t count, int32_t offsetX, int32_t offsetY,
                        const CIntRect& clip, const CColor& color, int32_t position, double opacity);

    // Cuts the segment to the box (left, top, right, bottom) with Cohen-Sutherland outcodes; false
    // when nothing of it lies inside. Segments with a coordinate that is not finite lie outside.
    static bool clipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                            double right, double bottom);
    // The rectangle is empty or lies inside the bitmap.
    bool contains(const CIntRect& rect) const;

    uint8_t* pixels() { return m_pixels; }
    const uint8_t* pixels() const { return m_pixels; }
    // The pixel at column x of row y.
    uint8_t* pixelAt(int32_t x, int32_t y) { return m_pixels + int64_t(y) * m_stride + int64_t(x) * 4; }
    const uint8_t* pixelAt(int32_t x, int32_t y) const {
        return m_pixels + int64_t(y) * m_stride + int64_t(x) * 4;
    }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // Bytes per row: 4 x width.
    int32_t stride() const { return m_stride; }
    // The coverage buffer of brush strokes, null before the first stroke.
    const CLinearBitmapScratch* scratch() const { return m_scratch; }

protected:
    // Owned pool memory; a derived bitmap whose pixels live elsewhere clears the pointer in its
    // destructor.
    uint8_t* m_pixels = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;

private:
    CLinearBitmapScratch* m_scratch = nullptr;
};

} // namespace tml
