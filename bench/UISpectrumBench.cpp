// The spectrum curve: the display computation of two shown channels of 1024 bins into 600 points
// (one per column), without smoothing and smoothed by a third of an octave, and one paint of the
// resulting curve, filled and as a line, sector by sector into a linear bitmap.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumDisplayData.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace spectrumbench {

using namespace viewbench;

constexpr int32_t kBins = 1024;
constexpr int32_t kColumns = 600;
constexpr int32_t kHeight = 256;
// Smoothing row 4: a third of an octave.
constexpr int32_t kThirdOctave = 4;

// Two channels of a pink-ish spectrum with some ripple, shown, over 600 columns from 20 Hz to 16 kHz.
void fillSpectrum(CSpectrumDisplayData& data) {
    data.setChannelCount(2);
    for (int32_t c = 0; c < 2; ++c) {
        CAudioVizDataSpectrum& record = *data.channels[c];
        record.setCount(kBins);
        for (int32_t i = 0; i < kBins; ++i)
            record.values()[i] = 1e-3 / (1.0 + i) * (1.5 + std::sin(0.05 * i + c));
        record.sampleRate = 48000.0;
        record.fftSize = 2 * (kBins - 1);
        data.channelFlags[c] = 1;
    }
    data.minFreq = 20.0;
    data.maxFreq = 16000.0;
    data.pointCount = kColumns;
    data.minDb = -84.0;
    data.maxDb = -18.0;
    data.top = 0.0;
    data.bottom = kHeight;
    data.slope = 3.0;
}

void BM_Spectrum_computePoints(benchmark::State& state) {
    CSpectrumDisplayData data;
    fillSpectrum(data);
    data.smoothingIndex = int32_t(state.range(0));
    for (auto _ : state) {
        data.computePoints();
        benchmark::DoNotOptimize(data.points.data());
    }
    if (data.points.count() != kColumns) std::abort();
    state.SetItemsProcessed(state.iterations() * kColumns);
}
BENCHMARK(BM_Spectrum_computePoints)->Arg(0)->Arg(kThirdOctave);

void BM_Spectrum_paint(benchmark::State& state) {
    SceneOptions options;
    options.name = "Spectrum Bench ";
    options.rows = {CParamInterfaceClassTags::rows(), paletteRows()};
    ViewBenchScene scene(options);
    make(scene.ui, "ui:min-max", "frequency",
         {{"is-log", "true"}, {"scale-power", "1.0"}, {"min", "20"}, {"max", "16000"}});
    make(scene.ui, "ui:min-max", "level", {{"scale-power", "1.0"}, {"min", "-84"}, {"max", "-18"}});
    make(scene.ui, "ui:color-swatch", "swatch");
    CView* window = scene.makeWindow(kColumns, kHeight);
    auto* view = make<CSpectrum>(window, "ui:spectrum", "spectrum",
                                 {{"is-static", "true"},
                                  {"min-max", "ui.level"},
                                  {"min-max-freq", "ui.frequency"},
                                  {"color-swatch", "ui.swatch"}});
    if (!view) std::abort();
    view->viewArea->setPlacement(CViewArea::placementOverlay);
    view->viewArea->setWidth(kColumns);
    view->viewArea->setHeight(kHeight);
    ViewBenchScene::layOut(window);
    fillSpectrum(view->displayData);
    view->isStaticFilledDisplay = true;
    int32_t pass = 0;
    const int32_t columns = (kColumns + kSector - 1) / kSector;
    const int32_t rows = (kHeight + kSector - 1) / kSector;
    // The first pass computes the curve; the timed ones only draw it.
    scene.renderSectors(columns, rows, {view}, ++pass);
    if (view->displayData.points.count() != kColumns) std::abort();
    for (auto _ : state) scene.renderSectors(columns, rows, {view}, ++pass);
    state.SetItemsProcessed(state.iterations() * kColumns);
}
BENCHMARK(BM_Spectrum_paint);

} // namespace spectrumbench
