// The filter response: 8 band curves of 600 points (three peaking bands, three low shelves and two
// 24 dB/octave low-passes, each of the last a cascade of two biquads) and their summary computed
// after a change of every band (BM_FilterResponse_curves); and one paint of a 600 x 200 response
// graph in show-all mode, its curves already computed, stroked with a 2.5-pixel disc brush into
// 128 x 128 sectors (BM_FilterResponse_graphPaint). Rates at 44100 Hz.
#include "Audio/CAudioClassTags.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Other/CBrush.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CFilterResponse.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CGraph.h"
#include "ViewBenchScene.h"

#include "BenchBrush.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace filterresponsebench {

using namespace viewbench;

// Every colour a light grey.
class BenchGreyPalette : public CDynamicPalette {
public:
    BenchGreyPalette() { grey.assignSolid(200, 200, 200); }
    // The name is ignored, so GraphCurrentLines and GraphSummaryLines both resolve to the same
    // grey. The pointer is to a member, so it is good only while the palette lives.
    const CColor* getColor(const CString&, double) override { return &grey; }
    const CColor* defaultColor() override { return &grey; }
    CColor grey;
};

// Takes the place of paletteRows(): both register "bench:palette", the tag the scene creates its
// palette from. The table is static because callers keep only a pointer to it, and kEndRow closes
// it.
const CClassTagEntry* filterResponseBenchRows() {
    static const CClassTagEntry rows[] = {
        classRow<BenchGreyPalette>("bench:palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

SceneOptions filterResponseSceneOptions() {
    SceneOptions options;
    options.name = "Filter Response Bench ";
    // Assigning replaces the default rows, so "bench:palette" is registered once.
    options.rows = {CAudioClassTags::rows(), CParamInterfaceClassTags::rows(), filterResponseBenchRows()};
    // The fade timer's run-time template.
    options.resources = true;
    return options;
}

// Also the number of points per curve, one for each column of the graph.
constexpr int32_t kGraphWidth = 600;
constexpr int32_t kGraphHeight = 200;

// Holds the three responses and the graph for both benchmarks. The graph shows only the peaks; the
// shelves and low-passes exist for computeCurves().
class FilterResponseScene {
public:
    FilterResponseScene() {
        CObject* ui = m_scene.ui;
        fail(ui->loadDescription(CString("Bench/UI/Templates.xml"), false));
        make(ui, "core:object", "group-selector");
        make(ui, "ui:min-max", "min-max-freq",
             {{"is-log", "true"}, {"scale-power", "1"}, {"min", "20"}, {"max", "20000"}});
        make(ui, "ui:min-max", "min-max-gain", {{"scale-power", "1"}, {"min", "-15"}, {"max", "15"}});
        make(ui, "ui:sample-rate-monitor", "sample-rate-monitor");
        CObject* generators = make(ui, "core:object", "flt");
        make(generators, "audio:fltgen-tensa", "peak", {{"type", "1"}});
        make(generators, "audio:fltgen-rbj", "shelf", {{"type", "7"}});
        make(generators, "audio:fltgen-rbj", "lp", {{"type", "0"}, {"is-type2", "true"}});
        // Begun rather than made, so that both items exist before initChilds() runs. In "^^lp" the
        // first step up from an item is lp24 and the second is flt, so both stages use the one
        // low-pass defined there.
        CObject* lp24 = begin(generators, "audio:fltgen-serial", "lp24", {});
        for (int i = 0; i < 2; ++i) make(lp24, "audio:fltgen-serial-item", "item", {{"fltgen", "^^lp"}});
        fail(lp24->initChilds());
        CObject* array = begin(ui, "audio:fltgen-array", "keyfilters", {});
        const char* items[3] = {"ui.flt.peak", "ui.flt.shelf", "ui.flt.lp24"};
        // The indices 0, 1 and 2 are the values the responses pass as their filter type. The
        // temporary string from to_string lives until make() returns, which is long enough for its
        // text to be read.
        for (int i = 0; i < 3; ++i)
            make(array, "audio:fltgen-array-item", "item",
                 {{"fltgen", items[i]}, {"index", std::to_string(i).c_str()}});
        fail(array->initChilds());

        // One response per kind of band, each band of it at the same values (plain UI parameters).
        struct Kind {
            const char* name;
            const char* count;
            const char* type;
            const char* freq;
        };
        // Counts of 3, 3 and 2 give the 8 curves that the curves benchmark checks for. The third
        // column matches the item indices in keyfilters: 0 peak, 1 shelf, 2 lp24.
        const Kind kinds[] = {
            {"peaks", "3", "0", "1000"}, {"shelves", "3", "1", "200"}, {"low-passes", "2", "2", "8000"}};
        for (const Kind& kind : kinds) {
            CObject* response = begin(ui, "ui:filter-response", kind.name,
                                      {{"combo-mode", "sum"},
                                       {"filter-count", kind.count},
                                       {"gen-array", "ui.keyfilters"},
                                       {"sample-rate-monitor", "ui.sample-rate-monitor"}});
            // Adds one parameter under the response, which is still between begin() and
            // initChilds(), so all four are in place when its children are initialised.
            const auto param = [&](const char* name, const char* genname, const char* value) {
                std::vector<Attribute> attributes = {{"is-simple-attr", "true"},
                                                     {"shared-attribute-value", value}};
                // The filter type passes null here: it has no generator parameter name, so the
                // attribute is left out.
                if (genname) attributes.push_back({"genname", genname});
                make(response, "ui:ui-param", name, attributes);
            };
            param("freq-param", "freq", kind.freq);
            param("gain-param", "gain", "2");
            param("bw-param", "bw", "1");
            param("filter-type-param", nullptr, kind.type);
            fail(response->initChilds());
            // Borrowed pointers: the responses belong to the tree under ui, which the scene
            // destroys.
            m_responses.push_back(dynamic_cast<CFilterResponse*>(response));
            if (!m_responses.back()) std::abort();
        }

        m_window = m_scene.makeWindow(kGraphWidth, kGraphHeight);
        m_graph = make<CGraph>(m_window, "ui:graph", "graph",
                               {{"filter-response", "ui.peaks"},
                                {"group-selector", "ui.group-selector"},
                                {"min-max-freq", "ui.min-max-freq"},
                                {"min-max-gain", "ui.min-max-gain"},
                                {"fade-time", "0.1"},
                                {"fade-fps", "20"},
                                {"timer-tag", "core:timer"},
                                {"is-show-all-graphs", "true"},
                                {"current-graph", "0"},
                                {"current-color", "GraphCurrentLines"},
                                {"summary-color", "GraphSummaryLines"}});
        if (!m_graph) std::abort();
        benchbrush::makeSkinBrush(m_brush, m_brushBytes);
        // The graph is handed the address of a member, so the brush has to outlive it.
        m_graph->brush = &m_brush;
        m_graph->viewArea->setPlacement(CViewArea::placementOverlay);
        m_graph->viewArea->setWidth(kGraphWidth);
        m_graph->viewArea->setHeight(kGraphHeight);
        ViewBenchScene::layOut(m_window);
        // Sets 600 points from 20 Hz to 20 kHz on every response, including the two that no graph
        // refers to.
        for (CFilterResponse* response : m_responses) response->setFrequencyRange(20.0, 20000.0, kGraphWidth);
        // Three peaking bands and their summary make 4 items. Another count would mean the paint
        // benchmark times a different picture, so the run stops.
        if (!m_graph->isPaintable(1) || m_graph->items.count() != 4) {
            std::fprintf(stderr, "filter response bench: %d graph items\n", int(m_graph->items.count()));
            std::abort();
        }
    }

    // Every curve marked (as a new rate does), then the curves and the summaries computed as a graph asks.
    int32_t computeCurves() {
        // Counts band curves only, without the summaries: 3 x 600 + 3 x 600 + 2 x 600 = 4800.
        int32_t points = 0;
        for (CFilterResponse* response : m_responses) {
            // Has to come before the reads, or later iterations would time curves that are already
            // computed.
            fail(response->onSampleRateChange());
            for (int32_t i = 0; i < response->getCurveCount(); ++i) {
                benchmark::DoNotOptimize(response->getFilterCurve(i));
                points += response->getCurveLength(i);
            }
            benchmark::DoNotOptimize(response->getSummaryCurve());
        }
        return points;
    }
    void paint(int32_t pass) {
        // Rounded up so that partly covered sectors are drawn too: (600 + 127) / 128 = 5 columns
        // and (200 + 127) / 128 = 2 rows, 10 sectors a pass.
        const int32_t columns = (kGraphWidth + kSector - 1) / kSector;
        const int32_t rows = (kGraphHeight + kSector - 1) / kSector;
        m_scene.renderSectors(columns, rows, {m_graph}, pass);
    }

private:
    // Members are destroyed in reverse order, so the brush and its bytes, declared before m_scene,
    // are still there while the scene tears down the graph that points to the brush.
    std::vector<uint8_t> m_brushBytes;
    CBrush m_brush;
    // Built before the constructor body runs, which relies on its ui object at once.
    ViewBenchScene m_scene{filterResponseSceneOptions()};
    std::vector<CFilterResponse*> m_responses;
    CView* m_window = nullptr;
    CGraph* m_graph = nullptr;
};

void BM_FilterResponse_curves(benchmark::State& state) {
    FilterResponseScene scene;
    int32_t points = 0;
    for (auto _ : state) points = scene.computeCurves();
    // The value is that of the last iteration, not a running total. Checking it after the loop
    // keeps the test out of the timing.
    if (points != 8 * kGraphWidth) {
        std::fprintf(stderr, "filter response bench: %d points\n", int(points));
        std::abort();
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_FilterResponse_curves)->Unit(benchmark::kMicrosecond);

void BM_FilterResponse_graphPaint(benchmark::State& state) {
    FilterResponseScene scene;
    // The constructor has already asked about pass 1, so the first timed paint is pass 2 and each
    // iteration has a new number.
    int32_t pass = 1;
    for (auto _ : state) scene.paint(++pass);
}
BENCHMARK(BM_FilterResponse_graphPaint)->Unit(benchmark::kMicrosecond);

} // namespace filterresponsebench
