// Image layers and images: the run-length encoder, reading the variant nearest the user-interface
// scale (in place from memory, copied from files), the checks that reading makes so that drawing
// can trust the data, and images of several layers.
#include "Core/CFileReader.h"
#include "Core/FileTestSupport.h"
#include "Other/CImage.h"
#include "Other/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tml;
using namespace tml::drawtest;

namespace {

void appendU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void appendF64(Bytes& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

// Encoded data: the row count, the row offsets, then the runs.
Bytes encoded(std::initializer_list<uint32_t> offsets, const Bytes& runs) {
    Bytes out = {uint8_t(offsets.size() & 0xFF), uint8_t(offsets.size() >> 8)};
    for (uint32_t offset : offsets) appendU32(out, offset);
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// A layer record with one variant at scale 1.0, its block holding data.
Bytes layerRecord(int32_t bytesPerPixel, int32_t dataWidth, int32_t dataHeight, const Bytes& data) {
    Bytes out;
    appendU32(out, 1);
    appendU32(out, uint32_t(bytesPerPixel));
    appendU32(out, 1);
    appendF64(out, 1.0);
    appendU32(out, uint32_t(dataWidth) + 2); // full width
    appendU32(out, uint32_t(dataHeight));    // full height
    appendF64(out, 0.0);
    appendU32(out, 0);
    appendU32(out, 0);
    appendU32(out, uint32_t(dataWidth));
    appendU32(out, uint32_t(dataHeight));
    appendU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Offsets in layerRecord's bytes.
constexpr size_t kBytesPerPixelAt = 4;
constexpr size_t kDataWidthAt = 44;
constexpr size_t kDataHeightAt = 48;
constexpr size_t kBlockAt = 52;

// Two rows of three pixels, two bytes a pixel: three opaque pixels (ramp indices 7, 77, 9), then a
// partial pixel and two transparent ones.
const Bytes kTwoRows = encoded({10, 14}, {0x1A, 7, 77, 9, 0x09, 200, 128, 0x10});

Bytes dataOf(const CImageLayer& layer) {
    const uint8_t* data = layer.encodedData();
    return data ? Bytes(data, data + layer.encodedSize()) : Bytes();
}

} // namespace

TEST(CImageLayer, EncodesRunsByClassLengthAndOutputKind) {
    const Bytes alphas = {10, 20, 30, 3, 40, 50, 60, 4, 70, 80, 90, 249};
    const Bytes rgb31(31 * 3, 0x33);
    const Bytes rgb32(32 * 3, 0x33);
    const Bytes rgb9000(9000 * 3, 0x33);
    // Two rows of two pixels: opaque, then transparent.
    const Bytes opaqueThenClear = {1, 2, 3, 255, 4, 5, 6, 255, 0, 0, 0, 0, 7, 7, 7, 1};
    // Two rows of one pixel each.
    const Bytes opaqueThenPartial = {1, 2, 3, 255, 4, 5, 6, 100};
    const Bytes clearThenOpaque = {9, 9, 9, 0, 1, 2, 3, 255};
    const struct {
        const char* name;
        const Bytes& source;
        int width;
        int height;
        int bits;
        int bytesPerOutputPixel;
        Bytes expected;
    } cases[] = {
        // Alpha 3 is transparent, 4 partial, 249 opaque (its alpha dropped).
        {"alpha, 4 bytes", alphas, 3, 1, 32, 4, encoded({6}, {0x08, 0x09, 40, 50, 60, 4, 0x0A, 70, 80, 90})},
        {"alpha, 2 bytes", alphas, 3, 1, 32, 2, encoded({6}, {0x08, 0x09, 40, 4, 0x0A, 70})},
        {"alpha, 1 byte", alphas, 3, 1, 32, 1, encoded({6}, {0x08, 0x09, 4, 0x0A})},
        // A 24-bit source is opaque; at one output byte its runs carry no pixel bytes.
        {"31 pixels", rgb31, 31, 1, 24, 1, encoded({6}, {0xFA})},
        {"32 pixels", rgb32, 32, 1, 24, 1, encoded({6}, {0x06, 0x01})},
        {"9000 pixels", rgb9000, 9000, 1, 24, 1, encoded({6}, {0xFE, 0xFF, 0x4E, 0x19})},
        // A row without a visible pixel keeps its runs (here after the opaque run left open) but
        // has the offset 0.
        {"clear row", opaqueThenClear, 2, 2, 32, 4, encoded({10, 0}, {0x12, 1, 2, 3, 4, 5, 6, 0x02, 0x10})},
        // A row that starts with another class than the open run closes it with a run of length 0;
        // an open transparent run is not closed.
        {"open opaque run", opaqueThenPartial, 1, 2, 32, 4,
         encoded({10, 14}, {0x0A, 1, 2, 3, 0x02, 0x09, 4, 5, 6, 100})},
        {"open transparent run", clearThenOpaque, 1, 2, 32, 4, encoded({0, 11}, {0x08, 0x0A, 1, 2, 3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImageLayer layer;
        layer.encodePixels(1.0, 2, c.source.data(), c.width, c.height, c.bits, -1, -2, 3, 4, 2.5,
                           c.bytesPerOutputPixel, false);
        EXPECT_EQ(dataOf(layer), c.expected);
        EXPECT_FALSE(layer.isInPlace());
        EXPECT_EQ(layer.colorSlot(), 2);
        EXPECT_EQ(layer.bytesPerPixel(), c.bytesPerOutputPixel);
        EXPECT_EQ(layer.dataWidth(), c.width);
        EXPECT_EQ(layer.dataHeight(), c.height);
        EXPECT_EQ(layer.fullWidth(), c.width + 3);
        EXPECT_EQ(layer.fullHeight(), c.height + 4);
        EXPECT_EQ(layer.dataX(), -1);
        EXPECT_EQ(layer.dataY(), -2);
        EXPECT_EQ(layer.advance(), 3.0) << "rounded half away from zero";
        EXPECT_TRUE(layer.variants().isEmpty());
    }
}

// The skin generator's path: variants encoded at three scales, written, and read back at any
// scale give the nearest variant's geometry and bytes exactly.
TEST(CImageLayer, VariantsRoundTripAndTheNearestScaleIsLoaded) {
    CImageLayer source;
    const double scales[] = {1.25, 0.8, 1.0};
    for (double scale : scales) {
        const int width = int(10 * scale);
        const int height = int(4 * scale);
        std::vector<Pixel32> pixels;
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(
                {uint8_t(i * 7), uint8_t(scale * 100), uint8_t(i), uint8_t(i % 3 == 0 ? 0 : i * 37)});
        source.encodePixels(scale, 3, reinterpret_cast<const uint8_t*>(pixels.data()), width, height, 32,
                            int(scale * 4) - 6, 1, 2, 3, -2.5 * scale, 2, true);
    }
    ASSERT_EQ(source.variants().count(), 3);
    EXPECT_EQ(source.encodedData(), nullptr) << "variants leave the layer's own data alone";
    const Bytes bytes = written(source);

    const struct {
        double factor;
        double loaded;
    } cases[] = {
        {0.8, 0.8},
        {1.0, 1.0},
        {1.25, 1.25},
        {0.5, 0.8},
        {4.0, 1.25},
        // Equally near scales: the first in the stream wins.
        {1.125, 1.0},
        {0.9, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        ScaleGuard scale(c.factor);
        CImageLayer layer;
        readBack(layer, bytes);
        const CImageLayerVariant& v = source.variants().find(c.loaded)->value();
        EXPECT_EQ(dataOf(layer), Bytes(v.data.data(), v.data.data() + v.data.size()));
        EXPECT_EQ(layer.colorSlot(), 3);
        EXPECT_EQ(layer.bytesPerPixel(), 2);
        EXPECT_EQ(layer.fullWidth(), v.fullWidth);
        EXPECT_EQ(layer.fullHeight(), v.fullHeight);
        EXPECT_EQ(layer.advance(), v.advance);
        EXPECT_EQ(layer.dataX(), v.dataX);
        EXPECT_EQ(layer.dataY(), v.dataY);
        EXPECT_EQ(layer.dataWidth(), v.dataWidth);
        EXPECT_EQ(layer.dataHeight(), v.dataHeight);
        EXPECT_EQ(layer.dataWidth(), int(10 * c.loaded));
        EXPECT_TRUE(layer.variants().isEmpty());
    }
}

TEST(CImageLayer, ReadsInPlaceFromMemoryAndCopiesFromFiles) {
    const Bytes record = layerRecord(2, 3, 2, kTwoRows);
    CImageLayer inMemory;
    readBack(inMemory, record);
    EXPECT_TRUE(inMemory.isInPlace());
    EXPECT_EQ(inMemory.encodedData(), record.data() + kBlockAt + 4);
    EXPECT_EQ(dataOf(inMemory), kTwoRows);

    filetest::ScratchFolder folder;
    filetest::writeFile(folder / "layer.bin", std::string(record.begin(), record.end()));
    CFileReader file;
    ASSERT_EQ(takeErrorText(file.open(CString((folder / "layer.bin").c_str()), 0)), "");
    CImageLayer copied;
    ASSERT_EQ(takeErrorText(copied.read(file)), "");
    EXPECT_FALSE(copied.isInPlace());
    EXPECT_EQ(dataOf(copied), kTwoRows);
    EXPECT_EQ(copied.rampPosition(), inMemory.rampPosition());

    // Only variants are written: a layer that was only read has none.
    const Bytes noVariants = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(written(inMemory), noVariants);
    CImageLayer empty;
    readBack(empty, noVariants);
    EXPECT_EQ(empty.encodedData(), nullptr);
    EXPECT_EQ(empty.rampPosition(), 255);
}

TEST(CImageLayer, RampPositionComesFromTheFirstRowsRunHeaders) {
    const struct {
        const char* name;
        int32_t bytesPerPixel;
        int32_t width;
        int32_t height;
        Bytes data;
        int32_t rampPosition;
    } cases[] = {
        // The opaque header 0x1A qualifies: the byte two further on.
        {"opaque first run", 2, 3, 2, kTwoRows, 77},
        // An empty first row: the bytes from the start of the data (the row count 2 qualifies).
        {"empty first row", 2, 3, 2, encoded({0, 10}, {0x1A, 7, 77, 9}), 0},
        // Tested bytes 0x08 and 0x04 are transparent headers; the data ends before the third.
        {"none qualifies", 2, 2, 1, encoded({6}, {0x08, 0x09, 0x04, 0x80}), 128},
        {"no rows", 2, 0, 0, encoded({}, {}), 255},
        // The last byte of the data qualifies but has nothing two further on inside the data;
        // the stream's following bytes (0x4D) are not the layer's.
        {"qualifying last byte", 1, 1, 1, encoded({6}, {0x0A}), 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = layerRecord(c.bytesPerPixel, c.width, c.height, c.data);
        record.insert(record.end(), {0x4D, 0x4D, 0x4D});
        CImageLayer layer;
        readBack(layer, record);
        EXPECT_EQ(layer.rampPosition(), c.rampPosition);
    }
}

TEST(CImageLayer, CorruptDataIsRefusedAndLeavesTheLayerEmptyAndReusable) {
    const Bytes valid = layerRecord(2, 3, 2, kTwoRows);
    auto withU32 = [&](size_t at, uint32_t v) {
        Bytes out = valid;
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
        return out;
    };
    auto withDataByte = [&](size_t at, uint8_t v) {
        Bytes out = valid;
        out[kBlockAt + 4 + at] = v;
        return out;
    };
    Bytes manyRows = withU32(kDataHeightAt, 65535);
    manyRows[kBlockAt + 4] = manyRows[kBlockAt + 5] = 0xFF;
    // The block ends inside the second row's runs.
    Bytes truncatedRow = layerRecord(2, 3, 2, Bytes(kTwoRows.begin(), kTwoRows.end() - 2));

    const std::string invalid = "Invalid image layer data.";
    const struct {
        const char* name;
        Bytes record;
        std::string message;
    } cases[] = {
        {"3 bytes per pixel", withU32(kBytesPerPixelAt, 3), invalid},
        {"row count is not the height", withU32(kDataHeightAt, 3), invalid},
        {"negative width", withU32(kDataWidthAt, uint32_t(-1)), invalid},
        {"runs too short for the width", withU32(kDataWidthAt, 4), invalid},
        {"run longer than the width", withU32(kDataWidthAt, 2), invalid},
        {"row table past the block", manyRows, invalid},
        {"row offset at the block's end", withDataByte(2, 18), invalid},
        {"row offset inside the table", withDataByte(2, 4), invalid},
        {"class 3", withDataByte(10, 0x1B), invalid},
        {"pixel bytes past the block", withDataByte(14, 0x11), invalid},
        {"two-byte header at the last byte", withDataByte(17, 0x14), invalid},
        {"truncated row", truncatedRow, invalid},
        {"one-byte block", layerRecord(2, 0, 0, {0}), invalid},
        {"stream ends in the block", Bytes(valid.begin(), valid.end() - 1),
         "Premature end of memory resource while consuming (pos 56, count 18, size 73)."},
        {"stream ends in the fields", Bytes(valid.begin(), valid.begin() + 30),
         "Premature end of memory resource while reading (pos 28, count 8, size 30)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImageLayer layer;
        CMemoryReader in(c.record.data(), int(c.record.size()));
        const std::vector<std::string> entries = filetest::takeEntries(layer.read(in));
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0], c.message);
        if (c.message == invalid) {
            EXPECT_NE(entries[1].find("Sources/Other/CImageLayer.cpp( "), std::string::npos) << entries[1];
        }
        EXPECT_EQ(layer.encodedData(), nullptr);
        EXPECT_EQ(layer.dataWidth(), 0);
        EXPECT_EQ(layer.dataHeight(), 0);
        readBack(layer, valid);
        EXPECT_EQ(dataOf(layer), kTwoRows);
    }
}

TEST(CImage, WritesAndReadsItsLayersInOrder) {
    CImage image;
    const Bytes rgb(12, 0x40);
    const double scales[] = {0.8, 1.0, 1.25};
    for (int n = 1; n <= 2; ++n) {
        CImageLayer* layer = image.addLayer();
        for (double scale : scales)
            layer->encodePixels(scale, n, rgb.data(), n, 4 / n, 24, 0, 0, 0, 0, 0.0, 4, true);
    }
    const Bytes bytes = written(image);
    CImage back;
    readBack(back, bytes);
    ASSERT_EQ(back.layers().count(), 2);
    EXPECT_EQ(back.layers()[0]->colorSlot(), 1);
    EXPECT_EQ(back.layers()[1]->colorSlot(), 2);
    EXPECT_EQ(back.layers()[1]->dataWidth(), 2);
    const CMemoryBlock& second = image.layers()[1]->variants().find(1.0)->value().data;
    EXPECT_EQ(dataOf(*back.layers()[1]), Bytes(second.data(), second.data() + second.size()));

    // Reading again replaces the layers.
    readBack(back, bytes);
    EXPECT_EQ(back.layers().count(), 2);
}

// The layer count is only a claim: a count of 2^32 - 1 in a 12-byte stream fails at the stream's
// end without making room for the layers it names.
TEST(CImage, ACorruptLayerCountFailsAtTheStreamsEndWithoutAllocatingForIt) {
    const Bytes corrupt = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0};
    CImage image;
    CMemoryReader in(corrupt.data(), int(corrupt.size()));
    EXPECT_EQ(takeErrorText(image.read(in)),
              "Premature end of memory resource while reading (pos 12, count 4, size 12).");
    EXPECT_EQ(image.layers().count(), 0);
    EXPECT_LE(image.layers().capacity(), 3);

    // A bad layer after a good one leaves the image empty, and the image can be read again.
    Bytes twoLayers = {2, 0, 0, 0};
    const Bytes good = layerRecord(2, 3, 2, kTwoRows);
    twoLayers.insert(twoLayers.end(), good.begin(), good.end());
    Bytes bad = good;
    bad[kBytesPerPixelAt] = 3;
    twoLayers.insert(twoLayers.end(), bad.begin(), bad.end());
    CMemoryReader again(twoLayers.data(), int(twoLayers.size()));
    EXPECT_EQ(takeErrorText(image.read(again)), "Invalid image layer data.");
    EXPECT_EQ(image.layers().count(), 0);
    twoLayers[0] = 1;
    readBack(image, twoLayers);
    ASSERT_EQ(image.layers().count(), 1);
    EXPECT_EQ(dataOf(*image.layers()[0]), kTwoRows);
}
