/*
 * Turns raw pixels into run-length layer data and moves such data from and to streams. Reading
 * keeps one scale variant, either as a pointer into the stream's memory or as a copy in m_data,
 * checks its structure and only then derives the ramp position from it. Encoding builds the row
 * table and the runs in a growing buffer, then hands the bytes to m_data or to the variant map.
 * Writing draws on that map alone, so pixels must be encoded as variants before a record can carry
 * them.
 */
#include "Other/CImageLayer.h"

#include "Core/CString.h"
#include "Core/LittleEndian.h"
#include "Other/ScaleVariantChoice.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace tml {

namespace {

// The bytes a pixel of a run carries.
int32_t pixelBytes(int32_t runClass, int32_t bytesPerPixel) {
    // Only partial runs store the alpha: at 4 bytes per pixel a partial pixel takes 4 bytes and an
    // opaque one 3; at 1 byte per pixel an opaque run is nothing but its header.
    return runClass == CImageLayer::kTransparent ? 0
           : runClass == CImageLayer::kPartial   ? bytesPerPixel
                                                 : bytesPerPixel - 1;
}

// The encoder's output: grows in steps of 8192 bytes and is trimmed when it is handed over.
class EncodedBytes {
public:
    static constexpr int kStep = 8192;

    // n more bytes at the end, for the caller to fill.
    uint8_t* grow(int n) {
        // Rounds up to a whole step: 8190 bytes used and 4 more need 8194, so the block becomes
        // 16384. A resize may move the block, so a returned pointer is good only until the next
        // grow.
        if (m_used + n > m_block.size()) m_block.resize((m_used + n + kStep - 1) / kStep * kStep);
        uint8_t* at = m_block.data() + m_used;
        m_used += n;
        return at;
    }
    void appendByte(uint8_t byte) { *grow(1) = byte; }
    void appendRunHeader(int32_t runClass, int32_t length) {
        // 31 is the longest length that fits above the three low bits of one byte. An opaque run
        // of 5 becomes 2 | 40 = 42; a partial run of 300 becomes 1 | 4 | 2400 = 2405, stored as
        // 0x65 0x09.
        if (length < 32) {
            appendByte(uint8_t(runClass | length << 3));
        } else {
            const uint32_t header = uint32_t(runClass) | 4u | uint32_t(length) << 3;
            uint8_t* at = grow(2);
            at[0] = uint8_t(header & 0xFF);
            at[1] = uint8_t(header >> 8);
        }
    }
    // Takes a position instead of a pointer, because the block may have moved since the space was
    // reserved.
    void storeU32At(int position, uint32_t value) {
        for (int i = 0; i < 4; ++i) m_block.data()[position + i] = uint8_t(value >> (8 * i));
    }
    int used() const { return m_used; }
    void moveTo(CMemoryBlock& out) {
        m_block.resize(m_used);
        out.take(m_block);
        m_used = 0;
    }

private:
    CMemoryBlock m_block;
    int m_used = 0;
};

} // namespace

void CImageLayer::clear() {
    m_data.clear();
    // encodedData prefers this pointer to m_data, so it has to be reset along with the block.
    m_inPlaceData = nullptr;
    m_inPlaceSize = 0;
    m_fullWidth = m_fullHeight = 0;
    m_advance = 0.0;
    m_dataX = m_dataY = m_dataWidth = m_dataHeight = 0;
}

CErrorList* CImageLayer::read(CInputStream& in) {
    clear();
    if (CErrorList* error = readRecord(in)) {
        // Drops geometry or data taken in before the failure. The ramp position is set separately
        // because clear leaves it alone.
        clear();
        m_rampPosition = 255;
        return TML_PASS(error, CString::empty());
    }
    findRampPosition();
    return nullptr;
}

CErrorList* CImageLayer::readRecord(CInputStream& in) {
    TML_CHECK(in.readInt(m_colorSlot));
    TML_CHECK(in.readInt(m_bytesPerPixel));
    int32_t storedCount;
    TML_CHECK(in.readInt(storedCount));
    // Checked early because isValidData uses this value to step over the pixel bytes of each run.
    if (m_bytesPerPixel != 1 && m_bytesPerPixel != 2 && m_bytesPerPixel != 4)
        return TML_ERROR(CString::empty(), "@tmlstr_CImageLayer_read_InvalidData Invalid image layer data.");

    const uint32_t count = uint32_t(storedCount);
    // The count itself is no valid index, so it stands for "none chosen". With no variants the
    // loop below does not run and the layer stays without data, which counts as valid.
    uint32_t chosen = count;
    TML_CHECK(readNearestScaleVariant(in, count, chosen));

    for (uint32_t i = 0; i < count; ++i) {
        if (i != chosen) {
            // The geometry fields of a variant: six int32 and one double, 6 * 4 + 8 = 32 bytes.
            TML_CHECK(in.consume(32));
            TML_CHECK(in.skipMemoryBlock());
            continue;
        }
        TML_CHECK(in.readInt(m_fullWidth));
        TML_CHECK(in.readInt(m_fullHeight));
        TML_CHECK(in.readDouble(m_advance));
        TML_CHECK(in.readInt(m_dataX));
        TML_CHECK(in.readInt(m_dataY));
        TML_CHECK(in.readInt(m_dataWidth));
        TML_CHECK(in.readInt(m_dataHeight));
        if (const uint8_t* at = in.getDataPointer()) {
            // The stream lies in memory: the block's count and bytes are there once skipping
            // them succeeded.
            TML_CHECK(in.skipMemoryBlock());
            // The pointer was taken before the skip, so it still addresses the block's count, with
            // the bytes 4 further on. A count of 0 leaves the pointer null, which encodedData
            // reports as no pixels.
            const int32_t size = int32_t(loadU32LE(at));
            m_inPlaceData = size > 0 ? at + 4 : nullptr;
            m_inPlaceSize = size > 0 ? size : 0;
        } else {
            TML_CHECK(in.readMemoryBlock(m_data));
        }
    }
    if (!isValidData())
        return TML_ERROR(CString::empty(), "@tmlstr_CImageLayer_read_InvalidData Invalid image layer data.");
    return nullptr;
}

// Walks the runs of each row that has an offset, testing every position before it is read. A layer
// without data passes.
bool CImageLayer::isValidData() const {
    const uint8_t* data = encodedData();
    if (!data) return true;
    const int64_t size = encodedSize();
    if (m_dataWidth < 0 || m_dataHeight < 0 || size < 2) return false;
    const int32_t rows = loadU16LE(data);
    // The table follows the u16 row count: 3 rows put its end at 2 + 4 * 3 = 14, the lowest offset
    // a row may have.
    const int64_t tableEnd = 2 + 4 * int64_t(rows);
    if (rows != m_dataHeight || tableEnd > size) return false;
    for (int32_t row = 0; row < rows; ++row) {
        const uint32_t offset = loadU32LE(data + 2 + 4 * row);
        if (offset == 0) continue;
        if (offset < tableEnd || offset >= size) return false;
        int64_t at = offset;
        for (int32_t covered = 0; covered < m_dataWidth;) {
            // A header with bit 2 set has a second byte, which must lie inside the data before
            // readRunHeader fetches it.
            if (at >= size || ((data[at] & 4) && at + 1 >= size)) return false;
            int32_t runClass;
            int32_t length;
            at = readRunHeader(data + at, runClass, length) - data;
            // Rejects class 3 and any run that would pass the right edge, so a row ends exactly at
            // the data width. A run of length 0 is accepted; the walk still ends, because its
            // header moves the position on towards the size.
            if (runClass > kOpaque || length > m_dataWidth - covered) return false;
            at += int64_t(length) * pixelBytes(runClass, m_bytesPerPixel);
            // Equality is allowed: the last run may end exactly where the data does.
            if (at > size) return false;
            covered += length;
        }
    }
    return true;
}

// Relies on isValidData having passed: the row count and the first table entry are read here
// without a size check.
void CImageLayer::findRampPosition() {
    const uint8_t* data = encodedData();
    const int64_t size = encodedSize();
    if (!data || loadU16LE(data) == 0) {
        m_rampPosition = 255;
        return;
    }
    // The first run header of the first row (or, for an empty first row, the start of the data)
    // and the bytes two apart after it: the first that reads as a partial or opaque run header
    // gives the byte two further on, when the data holds it.
    const int64_t start = loadU32LE(data + 2);
    m_rampPosition = 128;
    // Tests at most ten positions, without following run lengths, so a tested byte need not be a
    // real header. If none fits, the 128 set above stays.
    for (int64_t at = start; at < start + 20 && at < size; at += 2) {
        const int32_t runClass = data[at] & 3;
        if ((runClass == kPartial || runClass == kOpaque) && at + 2 < size) {
            m_rampPosition = data[at + 2];
            return;
        }
    }
}

CErrorList* CImageLayer::write(COutputStream& out) const {
    TML_CHECK(out.writeInt(m_colorSlot));
    TML_CHECK(out.writeInt(m_bytesPerPixel));
    TML_CHECK(out.writeInt(m_variants.count()));
    // All scales precede the variant records, so a reader can choose one before it reaches any
    // pixels. Both loops walk the same map, which pairs the n-th scale with the n-th record.
    for (auto it = m_variants.begin(); it; ++it) TML_CHECK(out.writeDouble(it->key()));
    for (auto it = m_variants.begin(); it; ++it) {
        const CImageLayerVariant& v = it->value();
        TML_CHECK(out.writeInt(v.fullWidth));
        TML_CHECK(out.writeInt(v.fullHeight));
        TML_CHECK(out.writeDouble(v.advance));
        TML_CHECK(out.writeInt(v.dataX));
        TML_CHECK(out.writeInt(v.dataY));
        TML_CHECK(out.writeInt(v.dataWidth));
        TML_CHECK(out.writeInt(v.dataHeight));
        TML_CHECK(out.writeMemoryBlock(v.data));
    }
    return nullptr;
}

void CImageLayer::encodePixels(double scale, int32_t colorSlot, const uint8_t* pixels, int32_t width,
                               int32_t height, int32_t bitsPerPixel, int32_t dataX, int32_t dataY,
                               int32_t extraWidth, int32_t extraHeight, double advance,
                               int32_t bytesPerOutputPixel, bool asVariant) {
    assert(width >= 0 && height >= 0 && height <= kMaxRows);
    assert(bytesPerOutputPixel == 1 || bytesPerOutputPixel == 2 || bytesPerOutputPixel == 4);
    assert(bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32);
    if (width < 0 || height < 0 || height > kMaxRows) return;
    const int32_t sourceBytes = bitsPerPixel >= 32 ? 4 : bitsPerPixel <= 8 ? 1 : bitsPerPixel / 8;
    const bool hasAlpha = sourceBytes == 4;

    // An alpha of 3 is transparent, 4 and 248 are partial, 249 is opaque. Sources without alpha
    // return before the fourth byte is touched, as their pixels do not have one.
    auto classOf = [&](const uint8_t* pixel) {
        if (!hasAlpha) return kOpaque;
        return pixel[3] < 4 ? kTransparent : pixel[3] > 248 ? kOpaque : kPartial;
    };

    EncodedBytes out;
    out.appendByte(uint8_t(height & 0xFF));
    out.appendByte(uint8_t(height >> 8));
    const int tableAt = out.used();
    // Reserves the row table filled with zeros; rows with something visible get their offset once
    // their runs are written.
    std::memset(out.grow(4 * height), 0, size_t(4) * size_t(height));

    // The class of the run left open by the previous row.
    int32_t openClass = kTransparent;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* source = pixels + int64_t(row) * width * sourceBytes;
        const int rowAt = out.used();
        bool visible = false;
        // When a row starts with another class than the visible one that ended the row before, a
        // run of length 0 closes the old class first. It lies after rowAt, so it belongs to the
        // new row, and it covers no pixels.
        if (width > 0 && classOf(source) != openClass && openClass != kTransparent)
            out.appendRunHeader(openClass, 0);
        for (int32_t x = 0; x < width;) {
            const int32_t runClass = classOf(source + int64_t(x) * sourceBytes);
            int32_t end = x + 1;
            // Longer stretches are split: 10000 equal pixels give runs of 8191 and 1809.
            while (end < width && end - x < kMaxRunLength &&
                   classOf(source + int64_t(end) * sourceBytes) == runClass)
                ++end;
            out.appendRunHeader(runClass, end - x);
            if (runClass != kTransparent) {
                visible = true;
                // Space for the whole run is reserved at once, and nothing else is appended while
                // the pointer is in use.
                uint8_t* to = out.grow((end - x) * pixelBytes(runClass, bytesPerOutputPixel));
                for (int32_t i = x; i < end; ++i) {
                    const uint8_t* p = source + int64_t(i) * sourceBytes;
                    // With 1 output byte the colour is dropped and just the alpha of partial
                    // pixels remains. With 4, channels the source lacks become 0.
                    if (bytesPerOutputPixel >= 2) *to++ = p[0];
                    if (bytesPerOutputPixel == 4) {
                        *to++ = sourceBytes > 1 ? p[1] : 0;
                        *to++ = sourceBytes > 2 ? p[2] : 0;
                    }
                    if (runClass == kPartial) *to++ = p[3];
                }
            }
            openClass = runClass;
            x = end;
        }
        // A row without a visible pixel keeps its runs but is skipped by its offset 0.
        if (visible) out.storeU32At(tableAt + 4 * row, uint32_t(rowAt));
    }

    CMemoryBlock encoded;
    out.moveTo(encoded);
    if (asVariant) {
        // Encoding the same scale again replaces that variant. The layer's own pixels stay as they
        // are.
        CImageLayerVariant& v = m_variants.findOrInsert(scale)->value();
        v.data.take(encoded);
        v.fullWidth = width + extraWidth;
        v.fullHeight = height + extraHeight;
        v.advance = roundHalfAway(advance);
        v.dataX = dataX;
        v.dataY = dataY;
        v.dataWidth = width;
        v.dataHeight = height;
    } else {
        m_data.take(encoded);
        // Without this, a layer read in place would go on showing the stream's pixels instead of
        // the new ones.
        m_inPlaceData = nullptr;
        m_inPlaceSize = 0;
        m_fullWidth = width + extraWidth;
        m_fullHeight = height + extraHeight;
        m_advance = roundHalfAway(advance);
        m_dataX = dataX;
        m_dataY = dataY;
        m_dataWidth = width;
        m_dataHeight = height;
    }
    // Stored once per layer, not per variant: the last call decides, so variants written together
    // must share the same output pixel size.
    m_colorSlot = colorSlot;
    m_bytesPerPixel = bytesPerOutputPixel;
}

} // namespace tml
