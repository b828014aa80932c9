// The bitmap's drawing operations in pixels per second: a 64 x 64 skin picture (an opaque disc
// with an anti-aliased rim) at 2 and 4 bytes a pixel, at full and partial opacity; a filled
// 128 x 128 sector; and a 200-point curve stroked with the skin's 2.5-pixel brush, counted in
// pixels of path length.
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "UI/CLinearBitmap.h"

#include "BenchBrush.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tml;

namespace {

// Built on the first call and then shared, so later calls inside the timed loops only fetch the
// reference.
CColor& rampColor() {
    static CColor color = [] {
        CColor c;
        uint8_t ramp[CColor::kRampBytes];
        for (int i = 0; i < CColor::kRampBytes; ++i) ramp[i] = uint8_t(i * 5);
        c.assignRamp(ramp);
        return c;
    }();
    return color;
}

void makeDisc(CImageLayer& layer, int bytesPerPixel) {
    constexpr int kSide = 64;
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Distance from the pixel's centre to the picture's centre at (32, 32).
            const double d = std::hypot(x + 0.5 - kSide / 2.0, y + 0.5 - kSide / 2.0);
            // Opaque up to a distance of 29, clear from 30 on, linear between: a distance of 29.6
            // gives 0.4, stored as 102.
            const double alpha = std::fmin(1.0, std::fmax(0.0, 30.0 - d));
            uint8_t* p = &pixels[size_t(y * kSide + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t(x + y);
            p[3] = uint8_t(std::lround(alpha * 255));
        }
    layer.encodePixels(1.0, 0, pixels.data(), kSide, kSide, 32, 0, 0, 0, 0, 0.0, bytesPerPixel, false);
}

void BM_DrawImageLayer(benchmark::State& state) {
    const int bytesPerPixel = int(state.range(0));
    const double opacity = state.range(1) ? 1.0 : 0.6;
    CImageLayer layer;
    makeDisc(layer, bytesPerPixel);
    CLinearBitmap bitmap;
    if (bitmap.resize(128, 128)) state.SkipWithError("resize");
    for (auto _ : state) {
        // The 64 x 64 layer at (32, 32) ends at 96, inside the 128 x 128 bitmap, so the whole
        // picture counts as processed, its transparent corners included.
        bitmap.drawImageLayer(layer, 32, 32, {0, 0, 128, 128}, rampColor(), opacity, false);
        // Makes the compiler treat the bitmap's memory as read, so the drawing cannot be dropped
        // as unused work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}

void BM_FillRect(benchmark::State& state) {
    const double opacity = state.range(0) ? 1.0 : 0.6;
    CLinearBitmap bitmap;
    if (bitmap.resize(128, 128)) state.SkipWithError("resize");
    for (auto _ : state) {
        bitmap.fillRect({0, 0, 128, 128}, rampColor(), 77, opacity);
        benchmark::ClobberMemory();
    }
    // The rectangle covers the whole bitmap, so one iteration counts 16384 pixels.
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}

void BM_DrawBrushLine(benchmark::State& state) {
    // Declared before the brush and so destroyed after it, because the brush's masks refer to
    // these bytes.
    std::vector<uint8_t> bytes;
    CBrush brush;
    benchbrush::makeSkinBrush(brush, bytes);
    // A response curve across a 512 x 128 graph.
    std::vector<CPoint> points;
    double length = 0;
    for (int i = 0; i < 200; ++i) {
        // x runs from 4 to 501.5 and y stays between 14 and 114, which keeps the curve's points
        // inside the 512 x 128 bitmap.
        points.push_back({4 + i * 2.5, 64 + 50 * std::sin(i * 0.05) * std::cos(i * 0.013)});
        // Sums the straight segments between neighbouring points; the first point has no
        // predecessor.
        if (i > 0) length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    }
    CLinearBitmap bitmap;
    if (bitmap.resize(512, 128)) state.SkipWithError("resize");
    for (auto _ : state) {
        bitmap.drawBrushLine(points.data(), int32_t(points.size()), 0, 0, brush, {0, 0, 512, 128},
                             rampColor(), 200, 1.0);
        benchmark::ClobberMemory();
    }
    // The length is cut to whole pixels before it is multiplied, so the rate is per pixel of path,
    // not per pixel touched by the brush.
    state.SetItemsProcessed(state.iterations() * int64_t(length));
}

} // namespace

// Gives four runs: 2 and 4 bytes a pixel, each at opacity 1.0 and 0.6.
BENCHMARK(BM_DrawImageLayer)->ArgNames({"bytes", "opaque"})->ArgsProduct({{2, 4}, {1, 0}});
BENCHMARK(BM_FillRect)->ArgName("opaque")->Arg(1)->Arg(0);
BENCHMARK(BM_DrawBrushLine);
