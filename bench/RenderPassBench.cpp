// The render pass of the editor's main window (690 x 282: 6 x 3 sectors) on the headless window
// system, with 100 views that fill their rectangles over a background view: a full pass (every
// sector redrawn from scratch, static caches taken again), and a pass after one dynamic view of one
// sector asked to be redrawn (its sector restored from the static cache, the view and those above
// it drawn again). Each pass also invalidates the redrawn sectors of the native window.
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CSectorMap.h"
#include "UI/CWindowRenderer.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace renderpassbench {

using namespace viewbench;

// A view that fills its clip rectangle with one colour.
class BFillView : public CView {
public:
    void paint() override { fillCell(0, &color, 128); }
    CColor color;
};

// Every colour is one grey.
class BPalette : public CDynamicPalette {
public:
    BPalette() { grey.assignSolid(128, 128, 128); }
    const CColor* getColor(const CString&, double) override { return &grey; }
    const CColor* defaultColor() override { return &grey; }
    CColor grey;
};

const CClassTagEntry* benchRows() {
    static const CClassTagEntry rows[] = {
        classRow<BFillView>("bench:fill"),
        classRow<BPalette>("bench:palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

constexpr int kViewColumns = 10;
constexpr int kViewRows = 10;

SceneOptions editorSceneOptions() {
    SceneOptions options;
    options.name = "Render Bench ";
    options.rows = {benchRows()};
    options.uiWindowClass = true;
    options.globalSettings = true;
    return options;
}

// The headless window system installed for its lifetime.
class InstalledSystem {
public:
    InstalledSystem() : m_previous(CNativeWindowSystem::install(&system)) {}
    ~InstalledSystem() { CNativeWindowSystem::install(m_previous); }
    InstalledSystem(const InstalledSystem&) = delete;
    InstalledSystem& operator=(const InstalledSystem&) = delete;

    CHeadlessWindowSystem system;

private:
    CNativeWindowSystem* m_previous;
};

// The editor's objects with the main window embedded in a host window, opened and drawn once.
class Editor {
public:
    Editor() {
        const NativeParentId host = m_installed.system.createHostWindow(690, 282);
        fail(m_scene.root->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))));
        CObject* main = begin(m_scene.ui, "bench:fill", "main-window",
                              {{"is-root-view", "true"}, {"window-alignment", "bottom"}});
        m_window = dynamic_cast<BFillView*>(main);
        CObject* renderer = begin(main, "ui:window-renderer", "window-renderer",
                                  {{"is-main-window", "true"}, {"is-plugin-vst", "true"}});
        make(renderer, "core:timer", "render-timer");
        fail(renderer->initChilds());
        m_renderer = dynamic_cast<CWindowRenderer*>(renderer);
        if (!m_window || !m_renderer) std::abort();
        m_window->viewArea->setWidth(690);
        m_window->viewArea->setHeight(282);
        m_window->color.assignSolid(32, 36, 40);
        for (int row = 0; row < kViewRows; ++row) {
            for (int column = 0; column < kViewColumns; ++column) {
                const bool dynamic = row == 1 && column == 2;
                const std::string name = std::string(1, 'v') + std::to_string(row * kViewColumns + column);
                auto* view = make<BFillView>(main, "bench:fill", name.c_str(),
                                             dynamic ? std::vector<Attribute>{{"is-dynamic", "true"}}
                                                     : std::vector<Attribute>{});
                if (!view) std::abort();
                view->color.assignSolid(uint8_t(60 + 15 * column), uint8_t(60 + 15 * row), 150);
                CViewArea* area = view->viewArea;
                area->setPlacement(CViewArea::placementOverlay);
                area->setOuterBorderLeft(5 + 68 * column);
                area->setOuterBorderTop(3 + 28 * row);
                area->setWidth(60);
                area->setHeight(22);
                if (dynamic) m_dynamic = view;
            }
        }
        fail(main->initChilds());
        if (!m_renderer->isWindowCreated() || m_renderer->sectorMap()->columns() != 6 ||
            m_renderer->sectorMap()->rows() != 3)
            std::abort();
        m_installed.system.sendPaints();
    }

    // Every sector redrawn from scratch.
    CErrorList* fullPass() {
        m_renderer->sectorMap()->invalidateRect(CRect{0, 0, 690, 282});
        return m_renderer->render();
    }
    // The dynamic view of sector (1, 0) redrawn.
    CErrorList* dynamicPass() {
        m_dynamic->requestRedraw();
        return m_renderer->render();
    }

private:
    // Installed before the scene is made and put back after it is gone.
    InstalledSystem m_installed;
    ViewBenchScene m_scene{editorSceneOptions()};
    BFillView* m_window = nullptr;
    BFillView* m_dynamic = nullptr;
    CWindowRenderer* m_renderer = nullptr;
};

void BM_RenderPass_full(benchmark::State& state) {
    Editor editor;
    for (auto _ : state)
        if (CErrorList* error = editor.fullPass()) {
            CErrorList::logAndDelete(error);
            state.SkipWithError("render pass");
            break;
        }
    state.counters["sectors"] = 18;
}
BENCHMARK(BM_RenderPass_full)->Unit(benchmark::kMicrosecond);

void BM_RenderPass_oneDynamicView(benchmark::State& state) {
    Editor editor;
    for (auto _ : state)
        if (CErrorList* error = editor.dynamicPass()) {
            CErrorList::logAndDelete(error);
            state.SkipWithError("render pass");
            break;
        }
    state.counters["sectors"] = 1;
}
BENCHMARK(BM_RenderPass_oneDynamicView)->Unit(benchmark::kMicrosecond);

} // namespace renderpassbench
