#pragma once
// The coverage buffer of a bitmap's brush strokes. rasterize stamps the brush's masks along a
// polyline into per-row coverage spans, keeping the larger coverage where stamps overlap;
// composite uses that coverage to blend one ramp colour into the bitmap, clipped exactly.
//
// For a bitmap of width w and height h the buffer is W = 2^bitlength(w) (the smallest power of
// two above w) by H likewise: H + 16 rows of W + 24 bytes, each an int32 first and an int32 end
// column (exclusive; first -1 for an empty row) and W + 16 coverage bytes. Buffer coordinates are
// bitmap coordinates plus 8 on both axes. Bytes within [first, end) are valid coverage, the
// others stale.
#include "Core/CMemoryBlock.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "UI/CIntRect.h"
#include "UI/CPoint.h"

#include <cstdint>

namespace tml {

class CLinearBitmap;

class CLinearBitmapScratch {
public:
    TML_POOL_OBJECT

    // The fraction bits of stamp positions.
    static constexpr int32_t kFractionBits = 22;
    // The margin of the buffer around the bitmap, on each axis.
    static constexpr int32_t kMargin = 8;

    // Makes the buffer fit a bitmap of that size; it is reallocated only when the size moves into
    // another power-of-two bracket.
    void fit(int32_t width, int32_t height);
    // Stamps the brush along the polyline (points moved by the offsets) into fresh coverage. Stamp
    // origins stay within the clip widened by the buffer's margin; the last point gets no stamp.
    void rasterize(const CPoint* points, int32_t count, double offsetX, double offsetY, const CBrush& brush,
                   const CIntRect& clip);
    // Blends ramp entry position into the bitmap through the coverage, inside the clip.
    void composite(CLinearBitmap& bitmap, const CIntRect& clip, const CColor& color, int32_t position,
                   double opacity) const;

    int32_t bufferWidth() const { return m_bufferWidth; }
    int32_t bufferHeight() const { return m_bufferHeight; }
    int32_t rowStride() const { return m_rowStride; }
    const CMemoryBlock& coverage() const { return m_coverage; }

private:
    // Merges the current mask at phase-selected position (X, Y), in fixed point, into the rows.
    void stamp(int64_t x, int64_t y);
    uint8_t* row(int32_t index) { return m_coverage.data() + int64_t(index) * m_rowStride; }
    const uint8_t* row(int32_t index) const { return m_coverage.data() + int64_t(index) * m_rowStride; }

    const uint8_t* m_mask = nullptr;
    double m_stepLength = 0.0;
    int32_t m_maskExtent = 0;
    int32_t m_maskArea = 0;
    int32_t m_subpixelBits = 0;
    int32_t m_subpixelMask = 0;
    int32_t m_fractionShift = kFractionBits;
    int32_t m_log2Width = 0;
    int32_t m_bufferWidth = 0;
    int32_t m_log2Height = 0;
    int32_t m_bufferHeight = 0;
    CMemoryBlock m_coverage;
    int32_t m_rowStride = 0;
};

} // namespace tml
