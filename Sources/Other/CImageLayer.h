#pragma once
// One layer of a skin picture: a rectangle of pixels in a compact run-length form, tinted when it
// is drawn through the colour ramp that the drawing view picks by the layer's colour slot.
//
// Encoded pixel data (the same bytes in memory and in stored sets, integers little-endian): a u16
// row count R (the data height), R u32 offsets of each row's first run counted from the start of
// the data (0: the row has no visible pixel), then the runs of the rows. Each row's runs cover
// the data width from the left. A run header is one byte for lengths below 32 (bits 0-1 class,
// bit 2 clear, bits 3-7 length) or a u16 (bits 0-1 class, bit 2 set, bits 3-15 length, at most
// 8191). Classes: 0 transparent (no pixel bytes), 1 partial (bytes-per-pixel bytes per pixel, the
// last being the alpha), 2 opaque (one byte fewer; alpha 255). The pixel bytes are the alpha alone
// (1 byte per pixel, drawn in ramp entry 255), a ramp index and the alpha (2), or blue, green, red
// and the alpha (4). A run of length 0 covers nothing.
//
// Layer record: int32 colour slot, int32 bytes per pixel, u32 variant count N, N double scales,
// then per variant int32 full width, int32 full height, double advance, int32 data x, int32 data
// y, int32 data width, int32 data height and a memory block of its encoded data.
//
// Reading keeps only the variant whose scale is nearest the user-interface scale. Its data stays
// where it lies when the stream is in memory (embedded resources outlive every layer) and is
// copied from other streams. Reading checks the data once, so that drawing can trust it.
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/COutputStream.h"
#include "Other/CImageLayerVariant.h"

#include <cstdint>

namespace tml {

class CImageLayer {
public:
    TML_POOL_OBJECT

    // Run classes.
    static constexpr int32_t kTransparent = 0;
    static constexpr int32_t kPartial = 1;
    static constexpr int32_t kOpaque = 2;
    // The longest run a header holds.
    static constexpr int32_t kMaxRunLength = 8191;
    // The most rows the u16 row count holds.
    static constexpr int32_t kMaxRows = 65535;

    CImageLayer() = default;
    CImageLayer(const CImageLayer&) = delete;
    CImageLayer& operator=(const CImageLayer&) = delete;
    ~CImageLayer() { clear(); }

    // Replaces the loaded pixels and geometry with the stream's variant nearest uiScale (the first
    // of equally near ones). Data that fails the checks gives "Invalid image layer data."; after
    // any failure the layer holds no data.
    [[nodiscard]] CErrorList* read(CInputStream& in);
    // Writes the layer record from the variants; the loaded pixels are not written.
    [[nodiscard]] CErrorList* write(COutputStream& out) const;

    // Encodes height rows of width pixels (rows without gaps, bitsPerPixel / 8 bytes a pixel: b0,
    // b1, b2 and, for 32 bits, the alpha) into bytesPerOutputPixel (1, 2 or 4) bytes a pixel. With
    // 32 bits an alpha below 4 is transparent and one above 248 opaque; other sources are opaque.
    // As a variant the result is stored under the scale, else it becomes the layer's own data.
    // Both set the colour slot and the bytes per pixel.
    void encodePixels(double scale, int32_t colorSlot, const uint8_t* pixels, int32_t width, int32_t height,
                      int32_t bitsPerPixel, int32_t dataX, int32_t dataY, int32_t extraWidth,
                      int32_t extraHeight, double advance, int32_t bytesPerOutputPixel, bool asVariant);

    // Drops the loaded pixels and geometry; colour slot, bytes per pixel, ramp position and the
    // variants stay.
    void clear();

    // Reads the run header at p into its class and length and returns the first byte after it.
    static const uint8_t* readRunHeader(const uint8_t* p, int32_t& runClass, int32_t& length) {
        uint32_t header = p[0];
        if (header & 4) {
            header |= uint32_t(p[1]) << 8;
            p += 2;
        } else {
            p += 1;
        }
        runClass = int32_t(header & 3);
        length = int32_t(header >> 3);
        return p;
    }

    // The encoded pixels (in place or owned), null when the layer has none.
    const uint8_t* encodedData() const {
        return m_inPlaceData ? m_inPlaceData : m_data.size() > 0 ? m_data.data() : nullptr;
    }
    int32_t encodedSize() const { return m_inPlaceData ? m_inPlaceSize : m_data.size(); }
    // The pixels are referenced where the stream held them.
    bool isInPlace() const { return m_inPlaceData != nullptr; }
    const CMap<double, CImageLayerVariant>& variants() const { return m_variants; }

    int32_t colorSlot() const { return m_colorSlot; }
    // A representative ramp position (0 to 255) for a view that takes one colour from the image.
    int32_t rampPosition() const { return m_rampPosition; }
    int32_t bytesPerPixel() const { return m_bytesPerPixel; }
    int32_t fullWidth() const { return m_fullWidth; }
    int32_t fullHeight() const { return m_fullHeight; }
    double advance() const { return m_advance; }
    int32_t dataX() const { return m_dataX; }
    int32_t dataY() const { return m_dataY; }
    int32_t dataWidth() const { return m_dataWidth; }
    int32_t dataHeight() const { return m_dataHeight; }

private:
    [[nodiscard]] CErrorList* readRecord(CInputStream& in);
    // Every check that drawing relies on: row table and offsets inside the data, runs of classes
    // 0 to 2 inside the data covering exactly the data width.
    bool isValidData() const;
    void findRampPosition();

    int32_t m_colorSlot = 0;
    CMemoryBlock m_data;
    const uint8_t* m_inPlaceData = nullptr;
    int32_t m_inPlaceSize = 0;
    CMap<double, CImageLayerVariant> m_variants;
    int32_t m_rampPosition = 128;
    int32_t m_bytesPerPixel = 0;
    int32_t m_fullWidth = 0;
    int32_t m_fullHeight = 0;
    double m_advance = 0.0;
    int32_t m_dataX = 0;
    int32_t m_dataY = 0;
    int32_t m_dataWidth = 0;
    int32_t m_dataHeight = 0;
};

} // namespace tml
