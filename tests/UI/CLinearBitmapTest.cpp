// The linear bitmap's operations: copies and rectangles, image layers through their runs and
// colour ramps, one-pixel polylines and columns under a curve. Expected pixels follow the
// fixed-point formulas: a floor blend old + floor((c - old) x w / 2^s), or a rounded one.
#include "UI/CLinearBitmap.h"
#include "Other/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

using namespace tml;
using namespace tml::drawtest;

namespace {

// One pixel in the order of its bytes in memory. Equality covers the fourth byte as well, so each
// comparison also tells whether a drawing operation kept it.
struct Bgrx {
    uint8_t blue, green, red, x;
    bool operator==(const Bgrx&) const = default;
};

// Lets a failed comparison print the four values. The casts are needed because a uint8_t would be
// streamed as a character.
std::ostream& operator<<(std::ostream& out, const Bgrx& p) {
    return out << "(" << int(p.blue) << ", " << int(p.green) << ", " << int(p.red) << ", " << int(p.x) << ")";
}

// Gives the bitmap its size and sets all four bytes of each pixel, since the tests compare the
// fourth byte too. A failed resize ends only this helper, not the test that called it.
void fill(CLinearBitmap& bitmap, int w, int h, Bgrx p) {
    ASSERT_EQ(bitmap.resize(w, h), nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = bitmap.pixelAt(x, y);
            q[0] = p.blue;
            q[1] = p.green;
            q[2] = p.red;
            q[3] = p.x;
        }
}

Bgrx at(const CLinearBitmap& bitmap, int x, int y) {
    const uint8_t* q = bitmap.pixelAt(x, y);
    return {q[0], q[1], q[2], q[3]};
}

// Every pixel is the background except the listed ones.
void expectPixels(const CLinearBitmap& bitmap, Bgrx background,
                  const std::map<std::pair<int, int>, Bgrx>& changed) {
    // Walks the whole bitmap rather than the listed pixels, so a stray write anywhere is reported.
    // Keys are (x, y) and must lie inside the bitmap: a position outside it is never looked up.
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            auto it = changed.find({x, y});
            EXPECT_EQ(at(bitmap, x, y), it == changed.end() ? background : it->second)
                << "at " << x << ", " << y;
        }
}

// The test ramp's entry 100 (red 100, green 155, blue 44) and entry 255 (255, 0, 253).
constexpr Bgrx kEntry100 = {44, 155, 100, 0x5A};
// The ramp entries, black and white share the fourth byte 0x5A. Over a kBlack background an
// expected colour therefore matches only if drawing left that byte alone.
constexpr Bgrx kEntry255 = {253, 0, 255, 0x5A};
constexpr Bgrx kBlack = {0, 0, 0, 0x5A};
constexpr Bgrx kWhite = {255, 255, 255, 0x5A};

} // namespace

// Rows of every length up to three groups of four and a tail, over pixels that all differ: each
// filled pixel is floor((old x (256 - alpha) + c x alpha) / 256) per colour byte, its fourth byte
// and every pixel outside the rectangle kept.
TEST(CLinearBitmap, FilledRowsOfAnyLengthBlendEveryPixelByTheSameRule) {
    CColor color;
    useTestRamp(color);
    const Bgrx c = kEntry100;
    const double opacities[] = {1.0, 254.0 / 255.0, 0.5, 1.0 / 255.0, 0.3};
    for (const double opacity : opacities) {
        // The opacity rounded to a weight of 0 to 255: 0.5 gives floor(127.5 + 0.5) = 128, and 1 /
        // 255 gives 1, the smallest weight that still blends.
        const int alpha = int(std::floor(255.0 * opacity + 0.5));
        for (int width = 1; width <= 14; ++width) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << ", width " << width);
            CLinearBitmap bitmap;
            // The widest fill covers columns 1 to 14 of row 1, which leaves column 0, columns 15
            // and 16 and the whole of row 0 to show a write outside the rectangle.
            ASSERT_EQ(bitmap.resize(17, 2), nullptr);
            // Computes a pixel's starting value from its position, so the check after the fill can
            // ask for it again without a saved copy. Blue and red wrap modulo 256 through the
            // casts.
            auto original = [](int x, int y) {
                return Bgrx{uint8_t(x * 37 + y * 11), uint8_t(255 - x * 13), uint8_t(x * 71 + 5),
                            uint8_t(x + 100 * y)};
            };
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 17; ++x) {
                    const Bgrx o = original(x, y);
                    uint8_t* q = bitmap.pixelAt(x, y);
                    q[0] = o.blue;
                    q[1] = o.green;
                    q[2] = o.red;
                    q[3] = o.x;
                }
            bitmap.fillRect({1, 1, width, 1}, color, 100, opacity);
            auto blended = [alpha](uint8_t old, uint8_t to) {
                // Weight 255 has to be a case of its own: the general formula would take 0 toward
                // 100 only to 25500 / 256 = 99, not to the colour itself. All terms are
                // non-negative, so the integer division is a floor.
                return alpha == 255 ? to : uint8_t((old * (256 - alpha) + to * alpha) / 256);
            };
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 17; ++x) {
                    const Bgrx o = original(x, y);
                    const bool inside = y == 1 && x >= 1 && x < 1 + width;
                    const Bgrx expected = inside ? Bgrx{blended(o.blue, c.blue), blended(o.green, c.green),
                                                        blended(o.red, c.red), o.x}
                                                 : o;
                    ASSERT_EQ(at(bitmap, x, y), expected) << "at " << x << ", " << y;
                }
        }
    }
}

// Reuses one bitmap through resizing, filling, XOR, cross-fades and copies. Each step first resets
// the pixels with fill, except the second XOR, which has to undo the first.
TEST(CLinearBitmap, ResizeCopiesAndRectangles) {
    CLinearBitmap bitmap;
    EXPECT_EQ(bitmap.pixels(), nullptr);
    ASSERT_EQ(bitmap.resize(5, 3), nullptr);
    EXPECT_EQ(bitmap.stride(), 20);
    uint8_t* const pixels = bitmap.pixels();
    ASSERT_EQ(bitmap.resize(5, 3), nullptr);
    EXPECT_EQ(bitmap.pixels(), pixels) << "the same size keeps the pixels";
    // Zero in one dimension clears both, so the height of 7 is not kept.
    ASSERT_EQ(bitmap.resize(0, 7), nullptr);
    EXPECT_EQ(bitmap.pixels(), nullptr);
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 0);

    CColor color;
    useTestRamp(color);
    // Blue and red lie below the ramp colour and green above it, so the blend is tried in both
    // directions. At weight 128 green moves by floor(-45 / 2) = -23 to 177, where rounding toward
    // zero would give 178.
    const Bgrx old = {10, 200, 30, 0x5A};
    // Column, row, width, height: this covers the pixels (1, 1) and (2, 1).
    const CIntRect rect = {1, 1, 2, 1};
    const struct {
        double colorOpacity;
        double opacity;
        Bgrx inside;
    } fills[] = {
        {1.0, 1.0, kEntry100}, // the ramp colour exactly, byte X kept
        {1.0, 0.0, old},
        // alpha round(127.5) = 128: old + floor((c - old) x 128 / 256), also downwards.
        {1.0, 0.5, {27, 177, 65, 0x5A}},
        {0.5, 1.0, {27, 177, 65, 0x5A}},
    };
    for (const auto& c : fills) {
        SCOPED_TRACE(c.opacity * c.colorOpacity);
        // The colour's opacity and the call's are multiplied: 1.0 with 0.5 and 0.5 with 1.0 must
        // give the same pixels.
        color.opacity = c.colorOpacity;
        fill(bitmap, 4, 3, old);
        bitmap.fillRect(rect, color, 100, c.opacity);
        expectPixels(bitmap, old, {{{1, 1}, c.inside}, {{2, 1}, c.inside}});
    }

    // XOR of X, red, green and blue; twice restores.
    fill(bitmap, 4, 3, old);
    // Covers the bottom row only. Blue gets 64 while the others get 255, so mixing up blue with
    // another channel would show.
    bitmap.xorRect({0, 2, 4, 1}, 255, 255, 255, 64);
    EXPECT_EQ(at(bitmap, 3, 2), (Bgrx{10 ^ 64, 200 ^ 255, 30 ^ 255, 0x5A ^ 255}));
    EXPECT_EQ(at(bitmap, 3, 1), old);
    bitmap.xorRect({0, 2, 4, 1}, 255, 255, 255, 64);
    expectPixels(bitmap, old, {});

    // Cross-fades move all four bytes; 0.5 of 0 toward 255 rounds to 128.
    CLinearBitmap white;
    fill(white, 4, 3, {255, 255, 255, 255});
    // The results are rounded, not floored: 0.25 x 255 = 63.75 becomes 64. Weights 0 and 1 must
    // give the old and the new value exactly.
    const struct {
        double weight;
        uint8_t value;
    } blends[] = {{0.5, 128}, {0.0, 0}, {1.0, 255}, {0.25, 64}};
    for (const auto& c : blends) {
        fill(bitmap, 4, 3, {0, 0, 0, 0});
        // The rectangle leaves out column 0, which has to stay at zero.
        bitmap.blendFrom(white, c.weight, {1, 0, 3, 3});
        const Bgrx v = {c.value, c.value, c.value, c.value};
        expectPixels(bitmap, {0, 0, 0, 0},
                     {{{1, 0}, v},
                      {{2, 0}, v},
                      {{3, 0}, v},
                      {{1, 1}, v},
                      {{2, 1}, v},
                      {{3, 1}, v},
                      {{1, 2}, v},
                      {{2, 2}, v},
                      {{3, 2}, v}});
    }
    CLinearBitmap other;
    // One column wider than the target: a source of another size leaves the target as it was.
    fill(other, 5, 3, {255, 255, 255, 255});
    fill(bitmap, 4, 3, {0, 0, 0, 0});
    bitmap.blendFrom(other, 0.5, {0, 0, 4, 3});
    expectPixels(bitmap, {0, 0, 0, 0}, {});

    // Copies take the source's size first.
    fill(other, 6, 2, {1, 2, 3, 4});
    // One pixel differs from the rest, and only in its fourth byte, so the copies below must carry
    // that byte and put it in the right place.
    other.pixelAt(4, 1)[3] = 99;
    fill(bitmap, 4, 3, old);
    // The bitmap goes from 4 x 3 to the source's 6 x 2 before columns 3 and 4 of row 1 are copied.
    bitmap.copyRect(other, {3, 1, 2, 1});
    EXPECT_EQ(bitmap.width(), 6);
    EXPECT_EQ(bitmap.height(), 2);
    EXPECT_EQ(at(bitmap, 3, 1), (Bgrx{1, 2, 3, 4}));
    EXPECT_EQ(at(bitmap, 4, 1), (Bgrx{1, 2, 3, 99}));
    CLinearBitmap copy;
    copy.copyFrom(other);
    expectPixels(copy, {1, 2, 3, 4}, {{{4, 1}, {1, 2, 3, 99}}});
}

// Draws three small layers, one for each pixel size, through a table of positions, clips and
// opacities. Layers of 4 bytes a pixel bring their own colours; those of 1 and 2 bytes take theirs
// from the ramp.
TEST(CLinearBitmap, ImageLayersDrawThroughTheirRunsAndRamps) {
    // Four opaque pixels of their own colours, 4 bytes a pixel.
    CImageLayer colors;
    // The values are blue, green, red and alpha, followed by the width, the height and the bytes
    // kept for a pixel.
    encode32(colors, {{200, 100, 50, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}}, 4, 1, 4);
    // One pixel of alpha 128 at 1 byte a pixel (ramp entry 255), then one opaque.
    CImageLayer alpha;
    encode32(alpha, {{0, 0, 0, 128}, {0, 0, 0, 255}}, 2, 1, 1);
    // Ramp index 100, opaque then at alpha 128, at 2 bytes a pixel.
    CImageLayer indexed;
    // The first byte, 100, becomes the ramp index, and the alpha differs between the two pixels.
    encode32(indexed, {{100, 0, 0, 255}, {100, 0, 0, 128}}, 2, 1, 2);

    const CIntRect all = {0, 0, 8, 4};
    const struct {
        const char* name;
        // A reference, so the layers must be declared before the table and outlive it.
        const CImageLayer& layer;
        int x;
        int y;
        // The cases that miss the clip do so by a single pixel: at column -4 the four pixels end
        // at column -1, and at column 5 they start just past a clip of columns 0 to 4.
        CIntRect clip;
        double colorOpacity;
        double opacity;
        bool forceOpaque;
        std::map<std::pair<int, int>, Bgrx> changed;
    } cases[] = {
        {"opaque",
         colors,
         2,
         1,
         all,
         1.0,
         1.0,
         false,
         {{{2, 1}, {200, 100, 50, 0x5A}},
          {{3, 1}, {1, 2, 3, 0x5A}},
          {{4, 1}, {4, 5, 6, 0x5A}},
          {{5, 1}, {7, 8, 9, 0x5A}}}},
        // floor(32768 x 0.99609375) = 32640 is drawn as opaque.
        {"just opaque",
         colors,
         2,
         1,
         all,
         0.99609375,
         1.0,
         false,
         {{{2, 1}, {200, 100, 50, 0x5A}},
          {{3, 1}, {1, 2, 3, 0x5A}},
          {{4, 1}, {4, 5, 6, 0x5A}},
          {{5, 1}, {7, 8, 9, 0x5A}}}},
        // floor(32768 x 0.996) = 32636: c x 32636 / 32768, floored.
        {"just partial",
         colors,
         2,
         1,
         all,
         1.0,
         0.996,
         false,
         {{{2, 1}, {199, 99, 49, 0x5A}},
          {{3, 1}, {0, 1, 2, 0x5A}},
          {{4, 1}, {3, 4, 5, 0x5A}},
          {{5, 1}, {6, 7, 8, 0x5A}}}},
        {"forced opaque",
         colors,
         2,
         1,
         all,
         0.5,
         0.1,
         true,
         {{{2, 1}, {200, 100, 50, 0x5A}},
          {{3, 1}, {1, 2, 3, 0x5A}},
          {{4, 1}, {4, 5, 6, 0x5A}},
          {{5, 1}, {7, 8, 9, 0x5A}}}},
        // Across the clip's left and right edges: the run starts at its second pixel.
        {"clipped columns",
         colors,
         2,
         1,
         {3, 0, 2, 4},
         1.0,
         1.0,
         false,
         {{{3, 1}, {1, 2, 3, 0x5A}}, {{4, 1}, {4, 5, 6, 0x5A}}}},
        {"left of the clip", colors, -4, 1, all, 1.0, 1.0, false, {}},
        {"right of the clip", colors, 5, 1, {0, 0, 5, 4}, 1.0, 1.0, false, {}},
        {"above the clip", colors, 2, 0, {0, 1, 8, 3}, 1.0, 1.0, false, {}},
        {"below the clip", colors, 2, 3, {0, 0, 8, 3}, 1.0, 1.0, false, {}},
        {"empty clip", colors, 2, 1, {0, 0, 0, 4}, 1.0, 1.0, false, {}},
        // Alpha 128 of ramp entry 255 at full opacity: c x 128 / 256.
        {"alpha layer",
         alpha,
         0,
         0,
         all,
         1.0,
         1.0,
         false,
         {{{0, 0}, {126, 0, 127, 0x5A}}, {{1, 0}, kEntry255}}},
        // At opacity 0.5: opaque c x 16384 / 32768, partial c x 16384 x 128 / 2^23.
        {"indexed, half",
         indexed,
         6,
         3,
         all,
         1.0,
         0.5,
         false,
         {{{6, 3}, {22, 77, 50, 0x5A}}, {{7, 3}, {11, 38, 25, 0x5A}}}},
        {"indexed", indexed, 6, 3, all, 1.0, 1.0, false, {{{6, 3}, kEntry100}, {{7, 3}, {22, 77, 50, 0x5A}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CColor color;
        // The colour's opacity and the one passed to the draw call act as a product. The table
        // puts the value just below 1 in the colour in one case and in the call in another.
        useTestRamp(color, c.colorOpacity);
        CLinearBitmap bitmap;
        // Over black the old value is 0, so a blended result is the floored share of the source
        // alone. At weight 32636 of 32768, 200 gives 199.19, stored as 199, and 1 gives 0; at
        // alpha 128, blue 253 gives 126.5, stored as 126.
        fill(bitmap, 8, 4, kBlack);
        // With forceOpaque set, opacities of 0.5 and 0.1 are ignored and the layer's colours
        // arrive unchanged.
        bitmap.drawImageLayer(c.layer, c.x, c.y, c.clip, color, c.opacity, c.forceOpaque);
        expectPixels(bitmap, kBlack, c.changed);
    }

    // A layer without rows, and one without data, draw nothing.
    CImageLayer noRows;
    // Encoded from a null pixel pointer, which is acceptable only because there is no row to read.
    noRows.encodePixels(1.0, 0, nullptr, 3, 0, 32, 0, 0, 0, 0, 0.0, 4, false);
    // Left as constructed, so the draw call meets a layer that was never encoded.
    CImageLayer noData;
    CColor color;
    useTestRamp(color);
    CLinearBitmap bitmap;
    fill(bitmap, 8, 4, kBlack);
    bitmap.drawImageLayer(noRows, 0, 0, all, color, 1.0, false);
    bitmap.drawImageLayer(noData, 0, 0, all, color, 1.0, false);
    expectPixels(bitmap, kBlack, {});
}

// Compares the exact set of pixels each polyline marks. A line from column 2 to column 5 marks 2,
// 3 and 4; the pixel at its end is left to a following segment, so a joint is not blended twice at
// partial opacity.
TEST(CLinearBitmap, PolylinesLeaveSegmentEndsToTheNextSegment) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const CIntRect all = {0, 0, 10, 5};
    // Entry 100 at opacity 0.5 over black, floored: 44 gives 22, 155 gives 77 and 100 gives 50.
    const Bgrx half = {22, 77, 50, 0x5A};
    const struct {
        const char* name;
        // A point that is not finite costs both segments it belongs to: with nan second in the
        // list, the first and third points are not joined, and drawing resumes with the segment
        // that starts at (3, 3).
        std::vector<CPoint> points;
        // A line cut by the clip also loses its end pixel: with clip columns 2 to 6 the long line
        // marks 2 to 5. Lines that end at 9.5 or 4.5, in the last column or row, do mark that
        // column or row.
        CIntRect clip;
        // The ramp position. The values -1 and 256, one step outside the ramp on either side, draw
        // in white.
        int position;
        double opacity;
        std::map<std::pair<int, int>, Bgrx> changed;
    } cases[] = {
        {"end pixel left out",
         {{2, 2}, {5, 2}},
         all,
         100,
         1.0,
         {{{2, 2}, kEntry100}, {{3, 2}, kEntry100}, {{4, 2}, kEntry100}}},
        {"end pixel on the edge",
         {{6.5, 2.5}, {9.5, 2.5}},
         all,
         100,
         1.0,
         {{{6, 2}, kEntry100}, {{7, 2}, kEntry100}, {{8, 2}, kEntry100}, {{9, 2}, kEntry100}}},
        {"y-major to the bottom edge",
         {{3.2, 1.5}, {3.9, 4.5}},
         all,
         100,
         1.0,
         {{{3, 1}, kEntry100}, {{3, 2}, kEntry100}, {{3, 3}, kEntry100}, {{3, 4}, kEntry100}}},
        {"diagonal",
         {{1, 0}, {4, 3}, {4, 3.5}},
         all,
         100,
         1.0,
         {{{1, 0}, kEntry100}, {{2, 1}, kEntry100}, {{3, 2}, kEntry100}, {{4, 3}, kEntry100}}},
        {"below zero",
         {{2, 2}, {5, 2}},
         all,
         -1,
         1.0,
         {{{2, 2}, kWhite}, {{3, 2}, kWhite}, {{4, 2}, kWhite}}},
        {"above 255",
         {{2, 2}, {5, 2}},
         all,
         256,
         1.0,
         {{{2, 2}, kWhite}, {{3, 2}, kWhite}, {{4, 2}, kWhite}}},
        {"half opacity", {{2, 2}, {5, 2}}, all, 100, 0.5, {{{2, 2}, half}, {{3, 2}, half}, {{4, 2}, half}}},
        // Cut at the clip: the cut end is a segment end like any other.
        {"clipped",
         {{-5, 1}, {20, 1}},
         {2, 0, 5, 5},
         100,
         1.0,
         {{{2, 1}, kEntry100}, {{3, 1}, kEntry100}, {{4, 1}, kEntry100}, {{5, 1}, kEntry100}}},
        {"outside the clip", {{0, 0}, {9, 0}}, {0, 1, 10, 4}, 100, 1.0, {}},
        // Segments that touch a point that is not finite are dropped.
        {"not finite",
         {{1, 1}, {nan, 1}, {3, 3}, {6, 3}, {inf, 0}},
         all,
         100,
         1.0,
         {{{3, 3}, kEntry100}, {{4, 3}, kEntry100}, {{5, 3}, kEntry100}}},
        {"one point", {{2, 2}}, all, 100, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CColor color;
        useTestRamp(color, 0.25); // the colour's own opacity is not applied
        CLinearBitmap bitmap;
        fill(bitmap, 10, 5, kBlack);
        bitmap.drawPolyline(c.points.data(), int32_t(c.points.size()), 0, 0, c.clip, color, c.position,
                            c.opacity);
        expectPixels(bitmap, kBlack, c.changed);
    }

    // Offsets move the points.
    CColor color;
    useTestRamp(color);
    CLinearBitmap bitmap;
    fill(bitmap, 10, 5, kBlack);
    const CPoint shifted[] = {{102, 52}, {105, 52}};
    // The offsets are added to the points: 102 - 100 and 52 - 50 give (2, 2), so the same three
    // pixels are marked as by the line from (2, 2) to (5, 2).
    bitmap.drawPolyline(shifted, 2, -100, -50, all, color, 100, 1.0);
    expectPixels(bitmap, kBlack, {{{2, 2}, kEntry100}, {{3, 2}, kEntry100}, {{4, 2}, kEntry100}});
}

// Each point fills its own column from its row down to the clip's last row. Columns between two
// points are not filled in, so callers need a point for each column they want covered.
TEST(CLinearBitmap, FillUnderCurveFillsColumnsToTheClipsBottom) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CColor color;
    useTestRamp(color, 0.25); // the colour's own opacity is not applied
    CLinearBitmap bitmap;
    fill(bitmap, 6, 5, kBlack);
    // With a clip of rows 1 to 3, (1.5, 2.2) fills column 1 from row 2, and (3, -5) starts at the
    // clip's top. Points at row 4 or lower fill nothing, nor do those with a nan coordinate or at
    // columns 20 and -1.
    const CPoint points[] = {{1.5, 2.2}, {3, -5}, {4, 4}, {4.5, 4.5}, {5, 10}, {nan, 1}, {20, 1}, {-1, 1}};
    bitmap.fillUnderCurve(points, 8, 0, 0, {0, 1, 6, 3}, color, 100, 1.0);
    expectPixels(bitmap, kBlack,
                 {{{1, 2}, kEntry100},
                  {{1, 3}, kEntry100},
                  {{3, 1}, kEntry100},
                  {{3, 2}, kEntry100},
                  {{3, 3}, kEntry100}});

    // Rounded blends: (c x 32768 + 32768) / 65536; a second point in a column blends again.
    fill(bitmap, 6, 5, kBlack);
    // Both points fall in column 2 and row 3, so the column is blended twice: white at half weight
    // takes 0 to 128, then 128 to 191.5, rounded to 192. Position 256 selects the white.
    const CPoint twice[] = {{2, 3}, {2.7, 3.9}};
    bitmap.fillUnderCurve(twice, 2, 0, 0, {0, 0, 6, 5}, color, 256, 0.5);
    expectPixels(bitmap, kBlack, {{{2, 3}, {192, 192, 192, 0x5A}}, {{2, 4}, {192, 192, 192, 0x5A}}});
    // Only the first point is passed, and it blends over the 192 left by the call before, so the
    // bitmap must not be refilled in between. Green goes from 192 halfway to 155, which is 173.5,
    // and rounds to 174.
    bitmap.fillUnderCurve(twice, 1, 0, 0, {0, 0, 6, 5}, color, 100, 0.5);
    EXPECT_EQ(at(bitmap, 2, 4), (Bgrx{118, 174, 146, 0x5A}));
}
