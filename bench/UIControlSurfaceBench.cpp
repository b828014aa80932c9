// The control surface's hit tests: the marker under the pointer among 64 (by hit area, and by x
// only as the wheel asks) and the segment under the pointer among the 63 lines between them; and
// the write-back of 16 moved points of a band layer of 32 to their bridged parameters, through an
// audio side in this process (an instance's interface base and parameter collector, reached over
// the in-process connector pair), as one undo entry with the updates delivered back; and the
// rebuild of the drawn items and one paint, sector by sector into a linear bitmap, of the band
// editor with 16 points and of a slider surface with 30 bars.
#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CDynamicPalette.h"
#include "UI/CLinearBitmap.h"
#include "UI/CUIClassTags.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/Controls/CControlSurfaceVisual.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

void failOn(CErrorList* error) {
    if (!error) return;
    CString text;
    CErrorList::takeText(error, text, true);
    std::fprintf(stderr, "%s", text.toUTF8().chars8());
    std::abort();
}
void failUnless(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "control surface benchmark: %s\n", what);
    std::abort();
}

const CClassTagEntry* surfaceBenchRows() {
    static const CClassTagEntry rows[] = {
        classRow<CDynamicPalette>("bench:palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The plug-in core as the interface base sees it: one channel group, no host.
class BenchProvider : public CAudioInterfaceDataProvider {
public:
    int32_t getInternalChannelCount() override { return 2; }
    int32_t getGroupCount() override { return 1; }
    int32_t getInputChannelCount() override { return 2; }
    int32_t getOutputChannelCount() override { return 2; }
    int32_t getSidechainChannelCount() override { return 0; }
    double getSampleRate() override { return 48000.0; }
    void beginParamEdit(CAudioParam*, int32_t, int32_t) override {}
    void endParamEdit(CAudioParam*, int32_t, int32_t) override {}
    void importChannelLabels() override {}
};

// An instance of "Bench/UI/ControlSurfaceShared.xml" (the audio side) and an editor tree whose
// root points at it, holding the band editor of "Bench/UI/ControlSurface.xml" with 32 points.
class WriteBackScene {
public:
    WriteBackScene() {
        m_previousSystem = CNativeWindowSystem::install(&m_system);
        CResourceMap::fillFromLinkedTable();
        failOn(CTimerClass::init(CString("Surface Bench ")));
        failOn(CBridgeWindowClass::init(CString("Surface Bench ")));
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        for (const CClassTagEntry* table :
             {CCoreClassTags::rows(), CAudioClassTags::rows(), CParamInterfaceClassTags::rows(),
              CUIClassTags::rows(), surfaceBenchRows()})
            CClassTagTable::appendRows(rows, table);
        CClassTagTable::sort(rows);
        failOn(CClassRegistry::registerRows(rows));
        m_shared = new CObject();
        m_shared->initAsRoot();
        CObject::setSharedRoot(m_shared);
        failOn(m_shared->loadDescription(CString("Bench/UI/ControlSurfaceShared.xml"), true));

        // The audio side: the parameters are made before the collector starts.
        m_instanceRoot = new CObject();
        m_instanceRoot->initAsRoot();
        CObject* plugin = nullptr;
        failOn(m_instanceRoot->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr,
                                           nullptr));
        collector = dynamic_cast<CAudioParamCollector*>(plugin->findChild(CString("param-collector")));
        auto* base = dynamic_cast<CAudioInterfaceBase*>(plugin->findChild(CString("interface-base")));
        failUnless(collector && base, "the instance has no collector or interface base");
        for (const char* name :
             {"plugin.modMain.cs-count", "plugin.modMain.cs-freq", "plugin.modMain.cs-gain"})
            failUnless(collector->getParam(CString(name)) != nullptr, name);
        collector->start();
        base->setDataProvider(&m_provider);

        // The editor, which finds the instance through its root's pointer.
        m_editor = new CObject();
        m_editor->initAsRoot();
        m_editor->setNotifyServer(new CNotifyServer());
        failOn(m_editor->setAttrPointer(CString("BaseConnectorRootPtr"), &m_instanceRoot));
        CObject* ui = nullptr;
        failOn(
            m_editor->createChild(ui, CString("ui:ui-event-bridge"), CString("ui"), false, nullptr, nullptr));
        failOn(ui->loadDescription(CString("Bench/UI/ControlSurface.xml"), false));
        m_loop.pump();
        surface = dynamic_cast<CControlSurface*>(ui->findObject(CString(".eq")));
        failUnless(surface && surface->layerAt(0), "no surface with a layer");
        failUnless(surface->layerAt(0)->pointCount == 32, "the layer does not show 32 points");
    }
    ~WriteBackScene() {
        CObject::destroyTree(m_editor);
        CObject::destroyTree(m_instanceRoot);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(m_shared);
        CClassRegistry::clear();
        CBridgeWindowClass::release();
        CTimerClass::release();
        CResourceMap::clear();
        CNativeWindowSystem::install(m_previousSystem);
    }

    // Sixteen points moved by (dx, dy): written back as one undo entry, then the updates delivered.
    void moveAndWrite(int32_t firstPoint, int32_t stride, double dx, double dy) {
        for (int32_t i = 0; i < 16; ++i) {
            CControlSurfacePointMove move;
            move.layer = 0;
            move.point = firstPoint + i * stride;
            move.dx = dx;
            move.dy = dy;
            move.moveX = true;
            move.moveY = true;
            surface->pendingMoves.add(move);
        }
        failOn(surface->applyPointChanges());
        surface->changeCombiner.commit(CString("Control point position change"));
        m_loop.pump();
    }

    // The audio side's next block, which takes the pending changes as the audio thread does.
    void processBlock() { collector->processChanges(256.0 * ++m_blocks); }

    CControlSurface* surface = nullptr;
    CAudioParamCollector* collector = nullptr;

private:
    int64_t m_blocks = 0;
    CHeadlessWindowSystem m_system;
    CNativeWindowSystem* m_previousSystem = nullptr;
    CHeadlessMessageLoop m_loop{1000};
    BenchProvider m_provider;
    CObject* m_shared = nullptr;
    CObject* m_instanceRoot = nullptr;
    CObject* m_editor = nullptr;
};

// Arg 1: points 0 to 15, one run per parameter; arg 2: every second point, sixteen runs. The points
// go back and forth, so that every write changes them. An audio block (not timed) takes the changes
// after each write, as the audio thread would between two edits.
void BM_ControlSurfaceWriteBack(benchmark::State& state) {
    WriteBackScene scene;
    const int32_t stride = int32_t(state.range(0));
    double sign = 1.0;
    for (auto _ : state) {
        scene.moveAndWrite(0, stride, 0.001 * sign, 0.002 * sign);
        sign = -sign;
        state.PauseTiming();
        scene.processBlock();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_ControlSurfaceWriteBack)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// An opaque width x height image at number.
void addBenchImage(CImageSet& set, int32_t number, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
    set.addImage(number)->addLayer()->encodePixels(1.0, 0, pixels.data(), width, height, 32, 0, 0, 0, 0,
                                                   double(width), 1, false);
}

// The band editor laid out at 640 x 300 with its images and colours: arg 0 its 16 bands with the
// lines between them, three selected and one hovered; arg 1 a slider surface of 30 vertical bars.
class DrawScene {
public:
    explicit DrawScene(bool sliders) {
        for (int32_t base : {0, 10, 20, 30, 40, 70})
            for (int32_t i = 0; i < 4; ++i) addBenchImage(m_images, base + i, 16, 16);
        for (int32_t i = 0; i < 6; ++i) {
            addBenchImage(m_images, 100 + i, i >= 2 && i <= 4 ? 6 : 16, i >= 2 && i <= 4 ? 4 : 16);
            addBenchImage(m_images, 200 + i, i >= 2 && i <= 4 ? 4 : 16, i >= 2 && i <= 4 ? 6 : 16);
        }
        for (const char* name : {"CSPoint", "CSPoint_Hover", "CSSelectLine", "CSSegment", "CSSliderBarPit"}) {
            CColor colour;
            colour.assignSolid(200, 150, 60);
            m_palette.setColor(CString(name), colour);
        }
        CControlSurface* s = m_scene.surface;
        s->imageSet = &m_images;
        s->colorSlots->palette = &m_palette;
        s->colorSlots->isDirty = true;
        if (sliders) {
            s->isSliderMode = true;
            s->layerAt(0)->isVisible = 0;
            const int32_t layer = s->addLayer(CString("bars"));
            CControlSurfaceLayerInfo* info = s->layerAt(layer);
            for (int32_t i = 0; i < 30; ++i) {
                CControlSurfacePoint* p = info->pointAt(i);
                p->x = (i + 0.5) / 30.0;
                p->y = 0.5 + 0.4 * std::sin(i * 0.4);
            }
            info->pointCount = 30;
            info->isEditable = 1;
            info->isVertical = 1;
            s->rebuildPointOrder(layer);
        } else {
            s->layerAt(0)->pointCount = 16;
            s->layerAt(0)->isDragSegments = 1;
            s->rebuildPointOrder(0);
            for (int32_t i : {2, 3, 9}) s->addToSelection(CControlSurfacePointRef{0, i}, false);
            s->hoveredPoints.add(CControlSurfacePointRef{0, 5});
        }
        s->viewArea->setWidth(640);
        s->viewArea->setHeight(300);
        s->requestLayout();
        failOn(s->refreshLayout());
        failUnless(s->pointMarkers.count() == (sliders ? 30 : 16), "the drawn items are not there");
        failOn(m_bitmap.resize(128, 128));
    }
    void paint() {
        CControlSurface* s = m_scene.surface;
        s->isPaintableCached(++m_pass);
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 5; ++column)
                s->render(&m_bitmap, column, row, CIntRect{0, 0, 128, 128});
    }

    WriteBackScene m_scene;

private:
    CImageSet m_images;
    CPalette m_palette;
    CLinearBitmap m_bitmap;
    int32_t m_pass = 0;
};

void BM_ControlSurfaceRebuildItems(benchmark::State& state) {
    DrawScene scene(state.range(0) != 0);
    for (auto _ : state) failOn(scene.m_scene.surface->rebuildVisualItems());
    state.SetItemsProcessed(state.iterations() * scene.m_scene.surface->pointMarkers.count());
}
BENCHMARK(BM_ControlSurfaceRebuildItems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ControlSurfacePaint(benchmark::State& state) {
    DrawScene scene(state.range(0) != 0);
    for (auto _ : state) scene.paint();
    state.SetItemsProcessed(state.iterations() * 640 * 300);
}
BENCHMARK(BM_ControlSurfacePaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace controlsurfacebench
