// The simple views painted: a bordered frame of 800 x 600 (8-pixel corners, edges repeated along
// its sides, the centre filled), a picture tiled over it and a gradient overlay over the whole
// height, drawn sector by sector (7 x 5 sectors of 128 x 128) into a linear bitmap. Reports the time
// of one paint of the three views.
#include "Other/CImageSet.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CPicture.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace simpleviewsbench {

using namespace viewbench;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;

// A layer of a half-transparent width x height block in colour slot 0.
void addPiece(CImageSet& set, int32_t number, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 200);
    set.addImage(number)->addLayer()->encodePixels(1.0, 0, pixels.data(), width, height, 32, 0, 0, 0, 0,
                                                   double(width), 2, false);
}

class SimpleViews {
public:
    SimpleViews() {
        m_window = m_scene.makeWindow(kWidth, kHeight);
        for (int32_t image : {4, 5, 6, 7}) addPiece(m_frameImages, image, 8, 8);
        for (int32_t image : {0, 3}) addPiece(m_frameImages, image, 16, 8);
        for (int32_t image : {1, 2}) addPiece(m_frameImages, image, 8, 16);
        addPiece(m_pictureImages, 0, 64, 64);
        m_views.push_back(make<CView>(m_window, "ui:frame", "frame", {{"has-borders", "true"}}));
        m_views.push_back(make<CView>(m_window, "ui:picture", "picture",
                                      {{"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"crop", "16"}}));
        m_views.push_back(
            make<CView>(m_window, "ui:overlay-gradient", "gradient", {{"is-tiling-x", "true"}}));
        for (CView* view : m_views) {
            if (!view) std::abort();
            view->viewArea->setPlacement(CViewArea::placementOverlay);
            view->viewArea->setWidth(kWidth);
            view->viewArea->setHeight(kHeight);
        }
        m_views[0]->imageSet = &m_frameImages;
        m_views[1]->imageSet = &m_pictureImages;
        ViewBenchScene::layOut(m_window);
    }

    // Every sector of the window: cleared, then the three views drawn into it.
    void paint(int32_t pass) {
        m_scene.renderSectors((kWidth + kSector - 1) / kSector, (kHeight + kSector - 1) / kSector, m_views,
                              pass);
    }

private:
    // Declared before the scene: the views draw them until the scene's tree is gone.
    CImageSet m_frameImages;
    CImageSet m_pictureImages;
    ViewBenchScene m_scene{SceneOptions{"Simple Views Bench "}};
    CView* m_window = nullptr;
    std::vector<CView*> m_views;
};

void BM_SimpleViews_paint(benchmark::State& state) {
    SimpleViews views;
    int32_t pass = 0;
    for (auto _ : state) views.paint(++pass);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_SimpleViews_paint)->Unit(benchmark::kMicrosecond);

} // namespace simpleviewsbench
