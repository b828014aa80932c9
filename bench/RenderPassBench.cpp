// The render pass of the editor's main window (690 x 282: 6 x 3 sectors) on the headless window
// system, with 100 views that fill their rectangles over a background view: a full pass (every
// sector redrawn from scratch, static caches taken again), and a pass after one dynamic view of one
// sector asked to be redrawn (its sector restored from the static cache, the view and those above
// it drawn again). Each pass also invalidates the redrawn sectors of the native window.
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Other/CColor.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSectorMap.h"
#include "UI/CUIClassTags.h"
#include "UI/CUIWindowClass.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace renderpassbench {

using namespace tml;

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

// The editor's objects with the main window embedded in a host window, opened and drawn once.
class Editor {
public:
    Editor() {
        m_previousSystem = CNativeWindowSystem::install(&m_system);
        fail(CTimerClass::init(CString("Render Bench ")));
        fail(CBridgeWindowClass::init(CString("Render Bench ")));
        fail(CUIWindowClass::init(CString("Render Bench ")));
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        CClassTagTable::appendRows(rows, benchRows());
        CClassTagTable::sort(rows);
        fail(CClassRegistry::registerRows(rows));
        m_shared = new CObject();
        m_shared->initAsRoot();
        CObject::setSharedRoot(m_shared);

        m_root = new CObject();
        m_root->initAsRoot();
        m_root->setNotifyServer(new CNotifyServer());
        const NativeParentId host = m_system.createHostWindow(690, 282);
        fail(m_root->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))));
        CObject* ui = make(m_root, "ui:ui-event-bridge", "ui");
        make(ui, "ui:window-shared-data", "window-shared-data");
        make(ui, "ui:global-settings", "global-settings");
        make(ui, "bench:palette", "palette");
        CObject* main = begin(ui, "bench:fill", "main-window",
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
                auto* view = dynamic_cast<BFillView*>(make(
                    main, "bench:fill", ("v" + std::to_string(row * kViewColumns + column)).c_str(),
                    dynamic ? std::vector<Attribute>{{"is-dynamic", "true"}} : std::vector<Attribute>{}));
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
        m_system.sendPaints();
    }
    ~Editor() {
        CObject::destroyTree(m_root);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(m_shared);
        CClassRegistry::clear();
        CUIWindowClass::release();
        CBridgeWindowClass::release();
        CTimerClass::release();
        CNativeWindowSystem::install(m_previousSystem);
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
    using Attribute = std::pair<const char*, const char*>;

    static void fail(CErrorList* error) {
        if (!error) return;
        CErrorList::logAndDelete(error);
        std::abort();
    }
    static CObject* make(CObject* parent, const char* tag, const char* name,
                         const std::vector<Attribute>& attributes = {}) {
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        CObject* child = nullptr;
        fail(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
        return child;
    }
    // Attached and initialised; its children and initChilds follow.
    static CObject* begin(CObject* parent, const char* tag, const char* name,
                          const std::vector<Attribute>& attributes) {
        CObject* child = nullptr;
        fail(parent->addChild(child, CString(tag), CString(name), false));
        for (const auto& [key, text] : attributes)
            fail(child->setAttribute(CString(key), CString(text), false));
        fail(child->init());
        fail(child->postInit());
        return child;
    }

    CHeadlessMessageLoop m_loop{1000};
    CHeadlessWindowSystem m_system;
    CNativeWindowSystem* m_previousSystem = nullptr;
    CObject* m_shared = nullptr;
    CObject* m_root = nullptr;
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
