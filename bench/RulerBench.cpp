// The ruler: one update pass of a vertical ruler left of a scrolled view (-60 to 0 dB over 600
// pixels, 300 of them visible; every 3 dB a label, so 21 label views, the hidden ones included):
// the scale rebuilt, the marks and the label views placed; and one resize pass, the ruled view's
// height changed and the window laid out again, which runs the ruler's update from the layout.
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CMinMax.h"
#include "UI/CRuler.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace rulerbench {

using namespace viewbench;

SceneOptions rulerSceneOptions() {
    SceneOptions options;
    options.name = "Ruler Bench ";
    options.rows = {CParamInterfaceClassTags::rows(), paletteRows()};
    options.resources = true;
    return options;
}

// The constructor builds the whole tree and lays it out once, so the benchmarks time only update()
// or resize(). Creation follows the ruler's attributes, which name the value range and the ruled
// view by path: both exist before the ruler is made.
class RulerScene {
public:
    RulerScene() {
        CObject* ui = m_scene.ui;
        fail(ui->loadDescription(CString("Bench/UI/RulerBench.xml"), false));
        if (!make<CMinMax>(ui, "ui:min-max", "decibels",
                           {{"scale-power", "1.0"}, {"min", "-60"}, {"max", "0"}}))
            std::abort();
        m_window = m_scene.makeWindow(400, 400);
        auto* port = make<CView>(m_window, "ui:view", "port", {{"is-scrollable", "true"}});
        // A missing port gives a null ruled view here instead of a call with a null parent; the
        // check after the ruler is made then aborts for either.
        m_ruled = port ? make<CView>(port, "ui:view", "ruled") : nullptr;
        m_ruler = make<CRuler>(m_window, "ui:ruler", "ruler",
                               {{"placement", "left"},
                                {"alignment-v", "top"},
                                {"min-max", "ui.decibels"},
                                {"ruled-view", "ui.window.port.ruled"},
                                {"is-show-hairlines", "true"},
                                {"is-show-labels", "true"},
                                {"is-hairline-inward", "true"},
                                {"ruler-size", "40"},
                                {"label-font-height", "14"},
                                {"label-shift", "3.0"},
                                {"label-tag", "ui:ruler-label"},
                                {"label-size", "13"},
                                {"label-format", "%.0f"},
                                {"step-minor", "3"},
                                {"step-major", "6"},
                                {"ruler-stepping", "1/3 3/6"},
                                {"label-text-align", "center"},
                                {"label-unclip-level", "1"}});
        if (!port || !m_ruled || !m_ruler) std::abort();
        place(port, 60, 20, 200, 300);
        // The top of -150 puts pixels 150 to 450 of the 600 inside the 300-pixel port, leaving 150
        // hidden at each end. With 60 dB over 600 pixels, 1 dB takes 10 pixels and a 3 dB step 30.
        place(m_ruled, 0, -150, 200, 600);
        m_ruler->viewArea->setHeight(400);
        ViewBenchScene::layOut(m_window);
        // From -60 to 0 in steps of 3 there are 60 / 3 + 1 = 21 labels. Fewer than 20 stops the
        // run, so that a ruler without its labels is not timed.
        if (m_ruler->labelViews.count() < 20) {
            std::fprintf(stderr, "ruler bench: %d label views\n", int(m_ruler->labelViews.count()));
            std::abort();
        }
    }

    void update() { fail(m_ruler->update()); }
    // Only the height changes; the top stays at -150. At 580 the view ends at 430, still below the
    // port's 300, so the port stays filled.
    void resize(double height) {
        m_ruled->viewArea->setHeight(height);
        ViewBenchScene::layOut(m_window);
    }
    int32_t labels() const { return m_ruler->labelViews.count(); }

private:
    static void place(CView* view, double x, double y, double width, double height) {
        view->viewArea->setPlacement(CViewArea::placementOverlay);
        view->viewArea->setOuterBorderLeft(x);
        view->viewArea->setOuterBorderTop(y);
        view->viewArea->setWidth(width);
        view->viewArea->setHeight(height);
    }

    // Declared first and so destroyed last; the pointers below refer to objects in its tree and
    // are not deleted here.
    ViewBenchScene m_scene{rulerSceneOptions()};
    CView* m_window = nullptr;
    CView* m_ruled = nullptr;
    CRuler* m_ruler = nullptr;
};

void BM_Ruler_update(benchmark::State& state) {
    RulerScene scene;
    for (auto _ : state) scene.update();
    state.counters["labels"] = scene.labels();
}
BENCHMARK(BM_Ruler_update)->Unit(benchmark::kMicrosecond);

// The ruled view 600 and 580 pixels high by turns.
void BM_Ruler_resize(benchmark::State& state) {
    RulerScene scene;
    bool shorter = false;
    for (auto _ : state) {
        // Flipped before use: the first pass asks for 580 against the 600 of the constructor, and
        // each later pass also changes the height.
        shorter = !shorter;
        scene.resize(shorter ? 580 : 600);
    }
    // Counted at the height of the last pass, which is 580 after an odd number of iterations.
    state.counters["labels"] = scene.labels();
}
BENCHMARK(BM_Ruler_resize)->Unit(benchmark::kMicrosecond);

} // namespace rulerbench
