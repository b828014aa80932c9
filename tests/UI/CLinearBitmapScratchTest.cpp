// Brush strokes: masks stamped a quarter of the brush's size apart along the polyline, merged by
// their maximum, and blended into the bitmap exactly inside the clip; the coverage buffer that
// the bitmap keeps for them.
#include "UI/CLinearBitmapScratch.h"
#include "Other/DrawingTestSupport.h"
#include "UI/CLinearBitmap.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace tml;
using namespace tml::drawtest;

namespace {

// A brush read from bytes that it references, so both live together.
struct TestBrush {
    Bytes bytes;
    CBrush brush;
};

// A one-pixel pen of one coverage, spaced one pixel apart (size 4), without sub-pixel phases.
std::unique_ptr<TestBrush> dotBrush(uint8_t coverage) {
    CBrush source;
    source.setSize(4);
    source.setSubpixelBits(0);
    CBrushVariant& v = source.variant(1.0);
    v.extent = 1;
    v.radius = 0.5;
    v.data.assign(&coverage, 1);
    auto made = std::make_unique<TestBrush>();
    made->bytes = written(source);
    readBack(made->brush, made->bytes);
    return made;
}

// The skin's largest brush (size 4.5, 16 phases a pixel) at scale 1.0.
std::unique_ptr<TestBrush> discBrush() {
    CBrush source;
    makeDiscBrush(source, 4.5, 4, {1.0});
    auto made = std::make_unique<TestBrush>();
    made->bytes = written(source);
    readBack(made->brush, made->bytes);
    return made;
}

void clear(CLinearBitmap& bitmap, int w, int h) {
    ASSERT_EQ(bitmap.resize(w, h), nullptr);
    std::memset(bitmap.pixels(), 0, size_t(bitmap.stride()) * size_t(h));
}

// The red byte of every pixel in one row.
std::vector<int> redRow(const CLinearBitmap& bitmap, int y) {
    std::vector<int> out;
    for (int x = 0; x < bitmap.width(); ++x) out.push_back(bitmap.pixelAt(x, y)[2]);
    return out;
}

} // namespace

TEST(CLinearBitmapScratch, StampsAlongTheSegmentsButNotOnTheLastPoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CColor white;
    white.assignSolid(255, 255, 255);
    const struct {
        const char* name;
        uint8_t coverage;
        std::vector<CPoint> points;
        double colorOpacity;
        double opacity;
        std::vector<int> row3;
    } cases[] = {
        // Stamps at 8/9 pixel steps from column 2 reach column 8; the end point (10) gets none.
        // Coverage 255 of white over black: floor(255 x 255 / 256) = 254.
        {"stroke",
         255,
         {{2.5, 3.5}, {10.5, 3.5}},
         1.0,
         1.0,
         {0, 0, 254, 254, 254, 254, 254, 254, 254, 0, 0, 0}},
        // Overlapping stamps keep the larger coverage: going over the row again is not darker.
        {"over itself",
         100,
         {{2.5, 3.5}, {10.5, 3.5}, {2.5, 3.5}, {10.5, 3.5}},
         1.0,
         1.0,
         {0, 0, 99, 99, 99, 99, 99, 99, 99, 99, 99, 0}},
        // Opacity 0.5: floor(255 x 16384 x 255 / 2^23).
        {"half opacity",
         255,
         {{2.5, 3.5}, {10.5, 3.5}},
         1.0,
         0.5,
         {0, 0, 127, 127, 127, 127, 127, 127, 127, 0, 0, 0}},
        {"half colour",
         255,
         {{2.5, 3.5}, {10.5, 3.5}},
         0.5,
         1.0,
         {0, 0, 127, 127, 127, 127, 127, 127, 127, 0, 0, 0}},
        {"no opacity", 255, {{2.5, 3.5}, {10.5, 3.5}}, 1.0, 0.0, std::vector<int>(12, 0)},
        // Closer than a quarter of the size (1 pixel), or a single point: nothing.
        {"short", 255, {{2.5, 3.5}, {3.45, 3.5}}, 1.0, 1.0, std::vector<int>(12, 0)},
        {"one point", 255, {{2.5, 3.5}}, 1.0, 1.0, std::vector<int>(12, 0)},
        {"not finite", 255, {{2.5, 3.5}, {nan, 3.5}, {10.5, 3.5}}, 1.0, 1.0, std::vector<int>(12, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto brush = dotBrush(c.coverage);
        white.opacity = c.colorOpacity;
        CLinearBitmap bitmap;
        clear(bitmap, 12, 6);
        bitmap.drawBrushLine(c.points.data(), int32_t(c.points.size()), 0, 0, brush->brush, {0, 0, 12, 6},
                             white, 7, c.opacity);
        EXPECT_EQ(redRow(bitmap, 3), c.row3);
        for (int y : {0, 1, 2, 4, 5}) EXPECT_EQ(redRow(bitmap, y), std::vector<int>(12, 0)) << "row " << y;
        EXPECT_EQ(bitmap.pixelAt(5, 3)[3], 0) << "byte X is not touched";
    }
}

TEST(CLinearBitmapScratch, StrokesAreCutExactlyAtTheClip) {
    CColor white;
    white.assignSolid(255, 255, 255);
    // Stamps reach past the clip's edges; only the clip's columns take their coverage.
    auto dot = dotBrush(255);
    const CPoint across[] = {{-20.5, 3.5}, {40.5, 3.5}};
    CLinearBitmap row;
    clear(row, 24, 6);
    row.drawBrushLine(across, 2, 0, 0, dot->brush, {5, 2, 10, 3}, white, 0, 1.0);
    EXPECT_EQ(redRow(row, 3), (std::vector<int>{0,   0,   0,   0, 0, 254, 254, 254, 254, 254, 254, 254,
                                                254, 254, 254, 0, 0, 0,   0,   0,   0,   0,   0,   0}));
    // Rows below the clip are not drawn either, though the stamps reach them.
    const std::vector<int> before = redRow(row, 3);
    row.drawBrushLine(across, 2, 0, 0, dot->brush, {0, 0, 24, 3}, white, 0, 1.0);
    EXPECT_EQ(redRow(row, 3), before);
    for (int y : {0, 1, 2, 4, 5}) EXPECT_EQ(redRow(row, y), std::vector<int>(24, 0)) << "row " << y;

    // A curve of the disc brush: nothing outside the clip changes, though the whole curve covers
    // pixels there, and the clip's pixels are drawn.
    auto disc = discBrush();
    const CPoint curve[] = {{-10.25, 3.5}, {12.5, 9.75}, {30.125, 2.5}, {12.0, 17.5}};
    CLinearBitmap whole;
    clear(whole, 24, 20);
    whole.drawBrushLine(curve, 4, 0, 0, disc->brush, {0, 0, 24, 20}, white, 0, 1.0);
    const CIntRect clip = {5, 4, 11, 9};
    CLinearBitmap clipped;
    clear(clipped, 24, 20);
    clipped.drawBrushLine(curve, 4, 0, 0, disc->brush, clip, white, 0, 1.0);
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool inClip =
                x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
            if (inClip) {
                inside += clipped.pixelAt(x, y)[2] != 0;
            } else {
                outside += whole.pixelAt(x, y)[2] != 0;
                for (int b = 0; b < 4; ++b) ASSERT_EQ(clipped.pixelAt(x, y)[b], 0) << x << ", " << y;
            }
        }
    EXPECT_GT(outside, 40);
    EXPECT_GT(inside, 20);
}

// Stamp positions carry 22 fraction bits; a stroke near column 512 and beyond lands where the same
// stroke lands near the origin.
TEST(CLinearBitmapScratch, StrokesFarFromTheOriginLandWhereTheyLandNearIt) {
    auto brush = discBrush();
    CColor color;
    useTestRamp(color);
    const CPoint near[] = {{20.25, 30.5}, {60.75, 45.125}, {90.5, 100.0625}, {40.0, 110.5}};
    CPoint far[4];
    for (int i = 0; i < 4; ++i) far[i] = {near[i].x + 480, near[i].y + 480};

    CLinearBitmap small;
    clear(small, 128, 128);
    small.drawBrushLine(near, 4, 0, 0, brush->brush, {0, 0, 128, 128}, color, 255, 1.0);
    CLinearBitmap large;
    clear(large, 600, 600);
    large.drawBrushLine(far, 4, 0, 0, brush->brush, {0, 0, 600, 600}, color, 255, 1.0);

    int covered = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x) {
            const bool mapped = x >= 480 && y >= 480 && x < 480 + 120 && y < 480 + 120;
            const int expected = mapped ? small.pixelAt(x - 480, y - 480)[2] : 0;
            ASSERT_EQ(large.pixelAt(x, y)[2], expected) << x << ", " << y;
            if (expected) ++covered;
        }
    EXPECT_GT(covered, 300);
}

// The rounded fixed-point step of a long, nearly level segment carries its last stamps past the
// segment's end: here, ending on the top bound, into the row before the buffer's first. They are
// held inside the buffer (the sanitizer builds see the write before it).
TEST(CLinearBitmapScratch, StampsCarriedPastASegmentsEndStayInsideTheBuffer) {
    auto brush = dotBrush(255);
    CColor white;
    white.assignSolid(255, 255, 255);
    // Stamp origins from (10, 3.875e-5) to (210, 1e-5) in buffer coordinates: 200 stamps, each
    // step rounded from -0.6 to -1 in units of 2^-22 pixel.
    const CPoint points[] = {{2.5, 3.875e-5 - 7.5}, {202.5, 1e-5 - 7.5}};
    CLinearBitmap bitmap;
    clear(bitmap, 220, 220);
    bitmap.drawBrushLine(points, 2, 0, 0, brush->brush, {0, 0, 220, 220}, white, 0, 1.0);
    for (int y = 0; y < 220; ++y) ASSERT_EQ(redRow(bitmap, y), std::vector<int>(220, 0)) << "row " << y;
}

TEST(CLinearBitmapScratch, GrowsWithTheBitmapsPowerOfTwoBracketAndIsReused) {
    auto brush = discBrush();
    CColor color;
    useTestRamp(color);
    const CPoint points[] = {{10, 10}, {60, 50}};
    CLinearBitmap bitmap;
    clear(bitmap, 128, 128);
    EXPECT_EQ(bitmap.scratch(), nullptr);
    bitmap.drawBrushLine(points, 2, 0, 0, brush->brush, {0, 0, 128, 128}, color, 255, 1.0);
    ASSERT_NE(bitmap.scratch(), nullptr);
    EXPECT_EQ(bitmap.scratch()->bufferWidth(), 256);
    EXPECT_EQ(bitmap.scratch()->coverage().size(), (256 + 24) * (256 + 16));

    clear(bitmap, 300, 200);
    bitmap.drawBrushLine(points, 2, 0, 0, brush->brush, {0, 0, 300, 200}, color, 255, 1.0);
    EXPECT_EQ(bitmap.scratch()->bufferWidth(), 512);
    EXPECT_EQ(bitmap.scratch()->bufferHeight(), 256);
    EXPECT_EQ(bitmap.scratch()->rowStride(), 512 + 24);
    EXPECT_EQ(bitmap.scratch()->coverage().size(), (512 + 24) * (256 + 16));
    const uint8_t* buffer = bitmap.scratch()->coverage().data();

    // The same size, and another size in the same brackets, keep the buffer.
    bitmap.drawBrushLine(points, 2, 0, 0, brush->brush, {0, 0, 300, 200}, color, 255, 1.0);
    clear(bitmap, 400, 250);
    bitmap.drawBrushLine(points, 2, 0, 0, brush->brush, {0, 0, 400, 250}, color, 255, 1.0);
    EXPECT_EQ(bitmap.scratch()->coverage().data(), buffer);
    EXPECT_EQ(bitmap.scratch()->coverage().size(), (512 + 24) * (256 + 16));
}
