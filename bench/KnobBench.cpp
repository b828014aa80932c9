// The knob painted: one knob of 70 x 74 unscaled pixels whose frames hold three tinted layers (the
// body, the value arc, the pointer), drawn sector by sector into a linear bitmap at interface
// scales 1 and 2 (BM_Knob_paint/1, /2), and one value change of its UI parameter, the knob's refresh
// and the repaint it asks for (BM_Knob_valueChange/1, /2). Reports the time of one paint.
#include "Core/Application.h"
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Other/CImageSet.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CDynamicPalette.h"
#include "UI/CKnob.h"
#include "UI/CLinearBitmap.h"
#include "UI/CUIClassTags.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace knobbench {

using namespace tml;

const CClassTagEntry* knobBenchRows() {
    static const CClassTagEntry rows[] = {
        classRow<CDynamicPalette>("bench:palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

constexpr int32_t kSector = 128;

void fail(CErrorList* error) {
    if (!error) return;
    CString text;
    CErrorList::takeText(error, text, true);
    std::fprintf(stderr, "%s", text.toUTF8().chars8());
    std::abort();
}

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

class KnobScene {
public:
    explicit KnobScene(double scale) : m_savedScale(uiScale) {
        uiScale = scale;
        fail(CTimerClass::init(CString("Knob Bench ")));
        fail(CBridgeWindowClass::init(CString("Knob Bench ")));
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        CClassTagTable::appendRows(rows, CParamInterfaceClassTags::rows());
        CClassTagTable::appendRows(rows, knobBenchRows());
        CClassTagTable::sort(rows);
        fail(CClassRegistry::registerRows(rows));
        m_shared = new CObject();
        m_shared->initAsRoot();
        CObject::setSharedRoot(m_shared);
        m_root = new CObject();
        m_root->initAsRoot();
        m_root->setNotifyServer(new CNotifyServer());
        CObject* ui = make(m_root, "ui:ui-event-bridge", "ui", {});
        make(ui, "ui:window-shared-data", "window-shared-data", {});
        make(ui, "ui:global-settings", "global-settings", {});
        make(ui, "bench:palette", "palette", {});
        m_window = dynamic_cast<CView*>(make(ui, "ui:view", "window", {{"is-root-view", "true"}}));
        if (!m_window) std::abort();

        // The knob made as a description makes it: attributes, init, its children, then initChilds.
        CObject* object = nullptr;
        fail(m_window->addChild(object, CString("ui:knob"), CString("knob"), false));
        m_knob = dynamic_cast<CKnob*>(object);
        if (!m_knob) std::abort();
        for (auto [key, text] : std::vector<std::pair<const char*, const char*>>{{"color", "Knob"},
                                                                                 {"center-x", "0.5"},
                                                                                 {"center-y", "0.45"},
                                                                                 {"inner-radius", "0.27"},
                                                                                 {"outer-radius", "0.44"},
                                                                                 {"zone-start", "0.89"},
                                                                                 {"zone-end", "0.60"}})
            fail(m_knob->setAttribute(CString(key), CString(text), false));
        fail(m_knob->init());
        fail(m_knob->postInit());
        m_param = dynamic_cast<CUIParam*>(
            make(m_knob, "ui:ui-param", "ui-param",
                 {{"is-simple-attr", "true"}, {"simple-min-value", "0"}, {"simple-max-value", "1"}}));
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
        m_window->viewArea->setWidth(2 * kSector);
        m_window->viewArea->setHeight(2 * kSector);
        fail(m_window->refreshLayout());
        delete m_window->viewArea->store()->takeRedrawList();
        if (m_bitmap.resize(kSector, kSector)) std::abort();
        m_sectors = (std::max(width, height) + kSector - 1) / kSector;
    }
    ~KnobScene() {
        CObject::destroyTree(m_root);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(m_shared);
        CClassRegistry::clear();
        CBridgeWindowClass::release();
        CTimerClass::release();
        uiScale = m_savedScale;
    }

    // Every sector the knob covers: cleared, then the knob drawn into it.
    void paint(int32_t pass) {
        for (int32_t row = 0; row < m_sectors; ++row)
            for (int32_t column = 0; column < m_sectors; ++column) {
                m_bitmap.fillRect(CIntRect{0, 0, kSector, kSector}, m_black, 0, 1.0);
                if (m_knob->isPaintableCached(pass))
                    m_knob->render(&m_bitmap, column, row, CIntRect{0, 0, kSector, kSector});
            }
    }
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
    using Attribute = std::pair<const char*, const char*>;

    static CObject* make(CObject* parent, const char* tag, const char* name,
                         const std::vector<Attribute>& attributes) {
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        CObject* child = nullptr;
        fail(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
        return child;
    }

    double m_savedScale;
    CHeadlessMessageLoop m_loop{1000};
    CObject* m_shared = nullptr;
    CObject* m_root = nullptr;
    CView* m_window = nullptr;
    CKnob* m_knob = nullptr;
    CUIParam* m_param = nullptr;
    CImageSet m_frames;
    CLinearBitmap m_bitmap;
    int32_t m_sectors = 1;
    CColor m_black = [] {
        CColor color;
        color.assignSolid(0, 0, 0);
        return color;
    }();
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
