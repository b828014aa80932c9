// The lamp level meter: 8 channel strips of a vertical meter 80 x 282 (-54 to 0 dB, 4-pixel
// lamps, or 1-pixel lamps in the flat style), with density on and off:
//  - BM_LevelMeter_rebuild: one rebuild after a layout (lamps and strips, the value ruler's span,
//    the lamp colours and the column images encoded again);
//  - BM_LevelMeter_drawList: one render pass's display list (runs of equal intensity, peaks) for
//    levels that move every pass.
#include "Core/CMap.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CMinMax.h"
#include "UI/CRuler.h"
#include "UI/Controls/CLevelMeter.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace levelmeterbench {

using namespace viewbench;

constexpr int32_t kChannels = 8;

SceneOptions levelMeterSceneOptions() {
    SceneOptions options;
    options.name = "Level Meter Bench ";
    options.rows = {CParamInterfaceClassTags::rows(), paletteRows()};
    return options;
}

class LevelMeterScene {
public:
    LevelMeterScene(bool flat, bool density) {
        CObject* ui = m_scene.ui;
        if (!make<CMinMax>(ui, "ui:min-max", "range", {{"scale-power", "1.0"}, {"min", "-54"}, {"max", "0"}}))
            std::abort();
        m_window = m_scene.makeWindow(200, 320);
        CObject* object = begin(m_window, "ui:level-meter", "meter",
                                {{"placement", "overlay"},
                                 {"color", "LevelMeter"},
                                 {"is-vertical", "true"},
                                 {"lamp-size", "4"},
                                 {"is-peak-shown", "true"},
                                 {"is-update-ruler-scale", "true"},
                                 {"min-max", "ui.range"},
                                 {"zone-yellow", "0"},
                                 {"zone-red", "18"},
                                 {"ruler-scale", "ui.window.scale"},
                                 {"is-flat", flat ? "true" : "false"},
                                 {"is-density-mode", density ? "true" : "false"},
                                 {"combo-mode", "max"}});
        make(object, "ui:level-meter-listener", "level-meter-listener",
             {{"viz-name", "bench"}, {"inactive-timeout", "0"}});
        fail(object->initChilds());
        m_meter = dynamic_cast<CLevelMeter*>(object);
        m_ruler = make<CRuler>(
            m_window, "ui:ruler", "scale",
            {{"placement", "overlay"}, {"min-max", "ui.range"}, {"ruled-view", "ui.window.meter"}});
        if (!m_meter || !m_ruler) std::abort();
        m_meter->viewArea->setOuterBorderLeft(20);
        m_meter->viewArea->setOuterBorderTop(20);
        m_meter->viewArea->setWidth(80);
        m_meter->viewArea->setHeight(282);
        // Eight live channels.
        CLevelMeterListener* listener = m_meter->listeners[0];
        listener->setChannelCount(kChannels, 1);
        for (int32_t c = 0; c < kChannels; ++c) {
            listener->channelActivity.findOrInsert(c)->value().findOrInsert(0)->value().isActive = true;
            listener->bandActivity.findOrInsert(0)->value().findOrInsert(c)->value().isActive = true;
        }
        ViewBenchScene::layOut(m_window);
        fail(m_meter->rebuild());
        ViewBenchScene::layOut(m_window);
        if (m_meter->stripWiderFlags.count() != kChannels || m_meter->lampCount < 2) std::abort();
        // A second of history in the density display.
        for (int32_t step = 0; step < 30; ++step) setLevels(step, step / 30.0);
    }

    // Levels that differ per channel and move with step.
    void setLevels(int32_t step, double time) {
        CLevelMeterListener* listener = m_meter->listeners[0];
        for (int32_t c = 0; c < kChannels; ++c) {
            const double level = -48.0 + double((step * 7 + c * 5) % 46);
            listener->channelFirstReadings[c].value = level;
            listener->channelSecondReadings[c].value = level + 3.0;
            m_meter->addDensityValue(c, level, true);
            m_meter->recordDensityTime(c, time);
        }
    }
    void rebuild() {
        // A lamp image of another size makes the rebuild encode every image again.
        m_meter->lampImageWidth = 0;
        fail(m_meter->rebuild());
    }
    void drawList() { m_meter->buildDrawList(); }
    int32_t items() const { return m_meter->drawItems.count(); }
    int32_t lamps() const { return m_meter->lampCount; }

private:
    ViewBenchScene m_scene{levelMeterSceneOptions()};
    CView* m_window = nullptr;
    CLevelMeter* m_meter = nullptr;
    CRuler* m_ruler = nullptr;
};

// Arguments: flat (0 or 1), density (0 or 1).
void BM_LevelMeter_rebuild(benchmark::State& state) {
    LevelMeterScene scene(state.range(0) != 0, state.range(1) != 0);
    for (auto _ : state) scene.rebuild();
    state.counters["lamps"] = scene.lamps();
}
BENCHMARK(BM_LevelMeter_rebuild)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_LevelMeter_drawList(benchmark::State& state) {
    LevelMeterScene scene(state.range(0) != 0, state.range(1) != 0);
    int32_t step = 30;
    for (auto _ : state) {
        scene.setLevels(step, step / 30.0);
        ++step;
        scene.drawList();
    }
    state.counters["lamps"] = scene.lamps();
    state.counters["items"] = scene.items();
}
BENCHMARK(BM_LevelMeter_drawList)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace levelmeterbench
