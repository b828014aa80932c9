/*
 * Loads one scale of a brush's masks from a stream and stores a brush from its authoring variants.
 * Reading steps over the whole record and keeps one variant, either as a pointer into the stream's
 * memory or as an owned block. Writing takes its masks from m_variants, which reading leaves
 * untouched.
 */
#include "Other/CBrush.h"

#include "Core/LittleEndian.h"
#include "Other/ScaleVariantChoice.h"

#include <cmath>

namespace tml {

void CBrush::clearMasks() {
    m_data.clear();
    m_inPlaceData = nullptr;
    m_inPlaceSize = 0;
    m_extent = 0;
    m_radius = 0.0;
}

// readRecord may fail after it has set the extent, radius or mask pointer, so the masks are
// cleared again. The size and the sub-pixel bits keep whatever was read.
CErrorList* CBrush::read(CInputStream& in) {
    clearMasks();
    if (CErrorList* error = readRecord(in)) {
        clearMasks();
        return TML_PASS(error, CString::empty());
    }
    return nullptr;
}

CErrorList* CBrush::readRecord(CInputStream& in) {
    TML_CHECK(in.readDouble(m_size));
    TML_CHECK(in.readInt(m_subpixelBits));
    int32_t storedCount;
    TML_CHECK(in.readInt(storedCount));
    if (!std::isfinite(m_size) || m_size < 0 || m_subpixelBits < 0 || m_subpixelBits > kMaxSubpixelBits)
        return TML_ERROR(CString::empty(), "@tmlstr_CBrush_read_InvalidData Invalid brush data.");

    const uint32_t count = uint32_t(storedCount);
    uint32_t chosen = count;
    TML_CHECK(readNearestScaleVariant(in, count, chosen));

    for (uint32_t i = 0; i < count; ++i) {
        if (i != chosen) {
            // The 12 bytes are the int32 extent and the double radius. Variants after the chosen
            // one are skipped too, so that the stream ends up behind the record, where the next
            // brush of a set begins.
            TML_CHECK(in.consume(12));
            TML_CHECK(in.skipMemoryBlock());
            continue;
        }
        TML_CHECK(in.readInt(m_extent));
        TML_CHECK(in.readDouble(m_radius));
        if (const uint8_t* at = in.getDataPointer()) {
            // The stream lies in memory: the block's count and bytes are there once skipping them
            // succeeded.
            TML_CHECK(in.skipMemoryBlock());
            m_inPlaceSize = int32_t(loadU32LE(at));
            m_inPlaceData = m_inPlaceSize > 0 ? at + 4 : nullptr;
        } else {
            TML_CHECK(in.readMemoryBlock(m_data));
        }
        // 2^(2b) masks of extent x extent bytes: extent 5 with 2 sub-pixel bits needs 25 << 4 =
        // 400 bytes.
        const int64_t expected = int64_t(m_extent) * m_extent << (2 * m_subpixelBits);
        if (m_extent < 1 || m_extent > kMaxExtent || !std::isfinite(m_radius) || maskBytes() != expected)
            return TML_ERROR(CString::empty(), "@tmlstr_CBrush_read_InvalidData Invalid brush data.");
    }
    return nullptr;
}

CErrorList* CBrush::write(COutputStream& out) const {
    TML_CHECK(out.writeDouble(m_size));
    TML_CHECK(out.writeInt(m_subpixelBits));
    TML_CHECK(out.writeInt(m_variants.count()));
    // All scales come before the first variant, so that a reader can choose one before it reaches
    // the masks.
    for (auto it = m_variants.begin(); it; ++it) TML_CHECK(out.writeDouble(it->key()));
    for (auto it = m_variants.begin(); it; ++it) {
        const CBrushVariant& v = it->value();
        TML_CHECK(out.writeInt(v.extent));
        TML_CHECK(out.writeDouble(v.radius));
        TML_CHECK(out.writeMemoryBlock(v.data));
    }
    return nullptr;
}

} // namespace tml
