// The control surface's hit tests: the marker under the pointer among 64 (by hit area, and by x
// only as the wheel asks) and the segment under the pointer among the 63 lines between them.
#include "UI/Controls/CControlSurfaceVisual.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace controlsurfacebench {

using namespace tml;

constexpr int kMarkers = 64;

// 64 markers of 10 x 10 pixels along a wave over 640 pixels, with the lines between them.
void fillSurface(CControlSurface& surface) {
    for (int i = 0; i < kMarkers; ++i) {
        const double x = 5.0 + i * 10.0;
        const double y = 150.0 + 100.0 * std::sin(i * 0.3);
        CControlSurfacePointMarker* marker = surface.pointMarkers.addNew();
        marker->x = x;
        marker->y = y;
        marker->screenX = int32_t(x);
        marker->ref = CControlSurfacePointRef{0, i};
        marker->hitRect = CRect{x - 5.0, y - 5.0, 10.0, 10.0};
        if (i == 0) continue;
        const CControlSurfacePointMarker* previous = surface.pointMarkers[i - 1];
        CControlSurfaceSegment* segment = surface.segments.addNew();
        segment->first = CControlSurfacePointRef{0, i - 1};
        segment->second = CControlSurfacePointRef{0, i};
        segment->line.add(CPoint{previous->x, previous->y});
        segment->line.add(CPoint{x, y});
    }
}

void BM_ControlSurfaceNearestMarker(benchmark::State& state) {
    CControlSurface surface;
    fillSurface(surface);
    const bool xOnly = state.range(0) != 0;
    double x = 0.0;
    for (auto _ : state) {
        x = x < 640.0 ? x + 7.0 : 0.0;
        benchmark::DoNotOptimize(surface.nearestMarker(x, 150.0, false, xOnly));
    }
}
BENCHMARK(BM_ControlSurfaceNearestMarker)->Arg(0)->Arg(1);

void BM_ControlSurfaceNearestSegment(benchmark::State& state) {
    CControlSurface surface;
    fillSurface(surface);
    double x = 0.0;
    for (auto _ : state) {
        x = x < 640.0 ? x + 7.0 : 0.0;
        benchmark::DoNotOptimize(surface.nearestSegment(x, 150.0, false));
    }
}
BENCHMARK(BM_ControlSurfaceNearestSegment);

} // namespace controlsurfacebench
