// The knob painted: one knob of 70 x 74 unscaled pixels whose frames hold three tinted layers (the
// body, the value arc, the pointer), drawn sector by sector into a linear bitmap at interface
// scales 1 and 2 (BM_Knob_paint/1, /2), and one value change of its UI parameter, the knob's refresh
// and the repaint it asks for (BM_Knob_valueChange/1, /2). Reports the time of one paint.
#include "Core/Application.h"
#include "Other/CImageSet.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CKnob.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace knobbench {

using namespace viewbench;

// A layer in slot of the pixels inside a ring between radii inner and outer around the picture's
// centre, at coverage 220.
void addRing(CImage* image, int32_t slot, int32_t width, int32_t height, double inner, double outer) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double r = std::hypot(x + 0.5 - width * 0.5, y + 0.5 - height * 0.45);
            if (r >= inner && r < outer)
                for (int c = 0; c < 4; ++c)
                    pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] = 220;
        }
    image->addLayer()->encodePixels(1.0, slot, pixels.data(), width, height, 32, 0, 0, 0, 0, double(width), 2,
                                    false);
}

SceneOptions knobSceneOptions() {
    SceneOptions options;
    options.name = "Knob Bench ";
    options.rows = {CParamInterfaceClassTags::rows(), paletteRows()};
    options.globalSettings = true;
    return options;
}

// Sets the interface scale for its lifetime.
class ScaleSetting {
public:
    explicit ScaleSetting(double scale) : m_saved(uiScale) { uiScale = scale; }
    ~ScaleSetting() { uiScale = m_saved; }
    ScaleSetting(const ScaleSetting&) = delete;
    ScaleSetting& operator=(const ScaleSetting&) = delete;

private:
    double m_saved;
};

class KnobScene {
public:
    explicit KnobScene(double scale) : m_scale(scale) {
        CView* window = m_scene.makeWindow(2 * kSector, 2 * kSector);

        // The knob made as a description makes it: attributes, init, its children, then initChilds.
        m_knob = dynamic_cast<CKnob*>(begin(window, "ui:knob", "knob",
                                            {{"color", "Knob"},
                                             {"center-x", "0.5"},
                                             {"center-y", "0.45"},
                                             {"inner-radius", "0.27"},
                                             {"outer-radius", "0.44"},
                                             {"zone-start", "0.89"},
                                             {"zone-end", "0.60"}}));
        if (!m_knob) std::abort();
        m_param = make<CUIParam>(
            m_knob, "ui:ui-param", "ui-param",
            {{"is-simple-attr", "true"}, {"simple-min-value", "0"}, {"simple-max-value", "1"}});
        make(m_knob, "ui:ui-param-controller", "ui-param-controller", {{"ui-param", "^ui-param"}});
        fail(m_knob->initChilds());

        const int32_t width = int32_t(std::lround(70 * scale));
        const int32_t height = int32_t(std::lround(74 * scale));
        for (int32_t frame = 0; frame <= 84; ++frame) {
            CImage* image = m_frames.addImage(frame);
            addRing(image, 0, width, height, 0.0, 0.36 * width);
            addRing(image, 2, width, height, 0.38 * width, 0.42 * width);
            addRing(image, 1, width, height, 0.2 * width, 0.3 * width);
        }
        m_frames.setRange(CString(), 0, 84);
        m_knob->imageSet = &m_frames;
        m_knob->viewArea->setPlacement(CViewArea::placementOverlay);
        m_knob->viewArea->setWidth(width);
        m_knob->viewArea->setHeight(height);
        ViewBenchScene::layOut(window);
        m_sectors = (std::max(width, height) + kSector - 1) / kSector;
    }

    // Every sector the knob covers: cleared, then the knob drawn into it.
    void paint(int32_t pass) { m_scene.renderSectors(m_sectors, m_sectors, {m_knob}, pass); }
    // A new value of the UI parameter, the knob's refresh of it, then the repaint it asked for.
    void change(int32_t pass, double value) {
        CUIParamValue next;
        next[0] = value;
        m_param->setNormValue(0, next, -1);
        fail(m_knob->updateParamState(m_param, 0, 0));
        if (!m_knob->isWholeViewDirty) std::abort();
        m_knob->isWholeViewDirty = false;
        paint(pass);
    }

private:
    ScaleSetting m_scale;
    // Declared before the scene: the knob draws them until the scene's tree is gone.
    CImageSet m_frames;
    ViewBenchScene m_scene{knobSceneOptions()};
    CKnob* m_knob = nullptr;
    CUIParam* m_param = nullptr;
    int32_t m_sectors = 1;
};

void BM_Knob_paint(benchmark::State& state) {
    KnobScene scene(double(state.range(0)));
    int32_t pass = 0;
    for (auto _ : state) scene.paint(++pass);
}
BENCHMARK(BM_Knob_paint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Knob_valueChange(benchmark::State& state) {
    KnobScene scene(double(state.range(0)));
    int32_t pass = 0;
    for (auto _ : state) {
        ++pass;
        scene.change(pass, (pass % 85) / 84.0);
    }
}
BENCHMARK(BM_Knob_valueChange)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace knobbench
