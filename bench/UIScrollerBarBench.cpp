// The scroller bar: one layout and paint of a horizontal bar 400 x 22 (the thumb's five cells placed,
// then body, caps and grips drawn sector by sector into a linear bitmap), and one drag step of its
// thumb (the pointer measured, the offset clamped and written to the scrolled view, the thumb laid
// out again).
#include "Other/CImageSet.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CHIDInfo.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CScrollerBar.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace scrollerbarbench {

using namespace viewbench;

constexpr int32_t kLength = 400;
constexpr int32_t kThickness = 22;

// Image i of a thumb along x: body 2 long, caps 4, grips 6, 22 across; grips in slot 1.
void addThumbImage(CImageSet& set, int32_t number) {
    const int32_t lengths[5] = {2, 4, 4, 6, 6};
    const int32_t width = lengths[number];
    std::vector<uint8_t> pixels(size_t(width) * kThickness * 4, 200);
    set.addImage(number)->addLayer()->encodePixels(1.0, number >= 3 ? 1 : 0, pixels.data(), width, kThickness,
                                                   32, 0, 0, 0, 0, double(width), 2, false);
}

SceneOptions scrollerSceneOptions() {
    SceneOptions options;
    options.name = "Scroller Bar Bench ";
    options.rows = {CParamInterfaceClassTags::rows(), paletteRows()};
    options.resources = true;
    return options;
}

class ScrollerBarScene {
public:
    ScrollerBarScene() {
        // The run-time template of the bar's scroll timer.
        fail(m_scene.ui->loadDescription(CString("Bench/UI/Templates.xml"), false));
        m_sharedData =
            dynamic_cast<CWindowSharedData*>(m_scene.ui->findObject(CString(".window-shared-data")));
        CView* window = m_scene.makeWindow(kLength, kSector);
        m_list = make<CView>(window, "ui:view", "list", {{"is-scrollable", "true"}});
        auto* box = make<CView>(window, "ui:picture", "scroller-h", {{"scrolled-view", "^list"}});
        if (!m_sharedData || !m_list || !box) std::abort();
        m_bar = make<CScrollerBar>(box, "ui:scroller-bar", "bar",
                                   {{"timer-tag", "core:timer"}, {"is-resizeable", "true"}});
        if (!m_bar) std::abort();
        for (int32_t i = 0; i < 5; ++i) addThumbImage(m_images, i);
        m_bar->imageSet = &m_images;
        for (CView* view : {m_list, box, static_cast<CView*>(m_bar)}) {
            view->viewArea->setPlacement(CViewArea::placementOverlay);
            view->viewArea->setWidth(kLength);
            view->viewArea->setHeight(kThickness);
        }
        ViewBenchScene::layOut(window);
        fail(m_list->setAttrReal(CString("ratio-x"), 0.25, true));
        fail(m_list->setAttrReal(CString("offset-x"), 0.25, true));
        fail(m_bar->runEvent(CString("update-scroller")));
    }

    // The thumb laid out, then the bar drawn into each sector it covers.
    void layoutAndPaint(int32_t pass) {
        m_bar->layoutThumb();
        m_scene.renderSectors((kLength + kSector - 1) / kSector, 1, {m_bar}, pass);
    }

    // A body drag: pressed at the thumb's middle, then moves of dx.
    void press() {
        CAttrMap arguments;
        arguments.setReal("x", m_bar->bodyRect.x + m_bar->bodyRect.width / 2);
        arguments.setReal("y", 10);
        fail(m_bar->runEvent(CString("mouse-press"), arguments));
    }
    void move(double dx) {
        CHIDInfo& hid = m_sharedData->hidInfo();
        hid.currentPos.x += dx;
        hid.cursorPos = hid.currentPos;
        m_move.setReal("x", m_bar->bodyRect.x + m_bar->bodyRect.width / 2 + dx);
        m_move.setReal("y", 10);
        m_move.setInt("button", 'L');
        fail(m_bar->runEvent(CString("mouse-move"), m_move));
    }
    void release() {
        CAttrMap arguments;
        fail(m_bar->runEvent(CString("mouse-release"), arguments));
    }
    double offset() const { return m_bar->offset; }

private:
    CImageSet m_images;
    ViewBenchScene m_scene{scrollerSceneOptions()};
    CWindowSharedData* m_sharedData = nullptr;
    CView* m_list = nullptr;
    CScrollerBar* m_bar = nullptr;
    CAttrMap m_move;
};

void BM_ScrollerBar_layoutAndPaint(benchmark::State& state) {
    ScrollerBarScene scene;
    int32_t pass = 0;
    for (auto _ : state) scene.layoutAndPaint(++pass);
    state.SetItemsProcessed(state.iterations() * int64_t(kLength) * kThickness);
}
BENCHMARK(BM_ScrollerBar_layoutAndPaint)->Unit(benchmark::kMicrosecond);

// Each step moves the thumb by 4 pixels, back and forth inside the track.
void BM_ScrollerBar_dragStep(benchmark::State& state) {
    ScrollerBarScene scene;
    scene.press();
    int64_t step = 0;
    for (auto _ : state) {
        scene.move((step++ / 20) % 2 == 0 ? 4.0 : -4.0);
        benchmark::DoNotOptimize(scene.offset());
    }
    scene.release();
}
BENCHMARK(BM_ScrollerBar_dragStep);

} // namespace scrollerbarbench
