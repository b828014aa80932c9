#pragma once
// Helpers of the drawing tests: the user-interface scale for one test, records written to bytes,
// colours with a ramp whose three planes differ, brushes with disc masks as the skin's, and
// pictures of plain pixels.
#include "Core/Application.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamTestSupport.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace tml::drawtest {

using test::Bytes;
using test::takeErrorText;

#ifdef TML_TEST_STORES
// The folder, made when missing, where drawing tests write PNG snapshots for a person to look at:
// build/<preset>/view-snapshots.
inline std::filesystem::path snapshotFolder() {
    std::filesystem::path folder =
        std::filesystem::path(TML_TEST_STORES).parent_path().parent_path() / "view-snapshots";
    std::filesystem::create_directories(folder);
    return folder;
}
#endif

// Sets uiScale for the lifetime of the guard.
class ScaleGuard {
public:
    explicit ScaleGuard(double scale) : m_saved(uiScale) { uiScale = scale; }
    ~ScaleGuard() { uiScale = m_saved; }
    ScaleGuard(const ScaleGuard&) = delete;
    ScaleGuard& operator=(const ScaleGuard&) = delete;

private:
    double m_saved;
};

// What a record's write produces.
template <typename T> Bytes written(const T& record) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeErrorText(record.write(out)), "");
    return test::contentOf(out);
}

// A ramp whose entry i is red i, green 255 - i, blue (3i) mod 256.
inline Bytes testRamp() {
    Bytes ramp(CColor::kRampBytes);
    for (int i = 0; i < 256; ++i) {
        ramp[size_t(i)] = uint8_t(i);
        ramp[size_t(CColor::kGreenPlane + i)] = uint8_t(255 - i);
        ramp[size_t(CColor::kBluePlane + i)] = uint8_t((3 * i) & 255);
    }
    return ramp;
}

inline void useTestRamp(CColor& color, double opacity = 1.0) {
    const Bytes ramp = testRamp();
    color.assignRamp(ramp.data());
    color.opacity = opacity;
}

// Disc masks as the skin's brushes have them: a pen of diameter size x scale whose centre lies
// radius = size x scale / 2 + 0.5 from a mask's top-left corner, shifted by the sub-pixel phase;
// the coverage of each pixel is sampled on a 4 x 4 grid.
inline void addDiscVariant(CBrush& brush, double scale) {
    const double size = brush.size();
    const int bits = brush.subpixelBits();
    const double radius = size * scale / 2 + 0.5;
    const int extent = int(std::ceil(2 * radius)) + 1;
    const int phases = 1 << bits;
    CBrushVariant& v = brush.variant(scale);
    v.extent = extent;
    v.radius = radius;
    v.data.setSize(extent * extent * phases * phases);
    uint8_t* out = v.data.data();
    const double penRadius = size * scale / 2;
    for (int py = 0; py < phases; ++py)
        for (int px = 0; px < phases; ++px)
            for (int y = 0; y < extent; ++y)
                for (int x = 0; x < extent; ++x) {
                    const double cx = radius + double(px) / phases;
                    const double cy = radius + double(py) / phases;
                    int inside = 0;
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 4; ++sx) {
                            const double ddx = x + (sx + 0.5) / 4 - cx;
                            const double ddy = y + (sy + 0.5) / 4 - cy;
                            if (ddx * ddx + ddy * ddy <= penRadius * penRadius) ++inside;
                        }
                    *out++ = uint8_t(inside * 255 / 16);
                }
}

// A brush of the skin's kind with variants at the given scales.
inline void makeDiscBrush(CBrush& brush, double size, int subpixelBits,
                          std::initializer_list<double> scales) {
    brush.setSize(size);
    brush.setSubpixelBits(subpixelBits);
    for (double scale : scales) addDiscVariant(brush, scale);
}

// Loads a written brush (or layer) back from bytes that outlive it.
template <typename T> void readBack(T& record, const Bytes& bytes) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    ASSERT_EQ(takeErrorText(record.read(in)), "");
}

// A 32-bit source pixel: b0, b1, b2, alpha.
struct Pixel32 {
    uint8_t b0, b1, b2, alpha;
};

inline void encode32(CImageLayer& layer, const std::vector<Pixel32>& pixels, int width, int height,
                     int bytesPerOutputPixel) {
    layer.encodePixels(1.0, 0, reinterpret_cast<const uint8_t*>(pixels.data()), width, height, 32, 0, 0, 0, 0,
                       0.0, bytesPerOutputPixel, false);
}

} // namespace tml::drawtest
