#pragma once
// A pen for anti-aliased curves: precomputed coverage masks, one for each sub-pixel position of
// the pen's centre. With b sub-pixel bits there are 2^(2b) masks of extent x extent coverage bytes
// (0 none, 255 full), row by row from the top; the mask for the phase (px, py) is number
// px + py x 2^b.
//
// Stored as double size, int32 sub-pixel bits, u32 variant count N, N double scales, then per
// variant int32 extent, double radius and a memory block of its masks. Reading keeps only the
// variant nearest uiScale (the first of equally near ones); its masks stay where they lie when the
// stream is in memory and are copied from other streams.
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/COutputStream.h"
#include "Other/CBrushVariant.h"

#include <cstdint>

namespace tml {

class CBrush {
public:
    TML_POOL_OBJECT

    static constexpr int32_t kMaxSubpixelBits = 6;
    static constexpr int32_t kMaxExtent = 64;

    CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    // Replaces the loaded masks with the stream's variant nearest uiScale. A brush whose size,
    // sub-pixel bits, extent or mask block does not fit together gives "Invalid brush data.";
    // after any failure the brush holds no masks.
    [[nodiscard]] CErrorList* read(CInputStream& in);
    // Writes the brush from its variants; the loaded masks are not written.
    [[nodiscard]] CErrorList* write(COutputStream& out) const;

    // Authoring: the nominal size, the sub-pixel bits and the variants that write stores.
    void setSize(double size) { m_size = size; }
    void setSubpixelBits(int32_t bits) { m_subpixelBits = bits; }
    CBrushVariant& variant(double scale) { return m_variants.findOrInsert(scale)->value(); }
    const CMap<double, CBrushVariant>& variants() const { return m_variants; }

    // The loaded masks (in place or owned), null when the brush has none.
    const uint8_t* masks() const {
        return m_inPlaceData ? m_inPlaceData : m_data.size() > 0 ? m_data.data() : nullptr;
    }
    bool isInPlace() const { return m_inPlaceData != nullptr; }
    // The bytes of the loaded masks.
    int32_t maskBytes() const { return m_inPlaceData ? m_inPlaceSize : m_data.size(); }
    int32_t extent() const { return m_extent; }
    double radius() const { return m_radius; }
    double size() const { return m_size; }
    int32_t subpixelBits() const { return m_subpixelBits; }

private:
    [[nodiscard]] CErrorList* readRecord(CInputStream& in);
    void clearMasks();

    CMemoryBlock m_data;
    const uint8_t* m_inPlaceData = nullptr;
    int32_t m_inPlaceSize = 0;
    int32_t m_extent = 0;
    double m_radius = 0.0;
    double m_size = 0.0;
    int32_t m_subpixelBits = 0;
    CMap<double, CBrushVariant> m_variants;
};

} // namespace tml
