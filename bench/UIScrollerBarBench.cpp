// The scroller bar: one layout and paint of a horizontal bar 400 x 22 (the thumb's five cells placed,
// then body, caps and grips drawn sector by sector into a linear bitmap), and one drag step of its
// thumb (the pointer measured, the offset clamped and written to the scrolled view, the thumb laid
// out again).
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Other/CImageSet.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CDynamicPalette.h"
#include "UI/CHIDInfo.h"
#include "UI/CLinearBitmap.h"
#include "UI/CUIClassTags.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CScrollerBar.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace scrollerbarbench {

using namespace tml;

const CClassTagEntry* scrollerBenchRows() {
    static const CClassTagEntry rows[] = {
        classRow<CDynamicPalette>("bench:palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

constexpr int32_t kLength = 400;
constexpr int32_t kThickness = 22;
constexpr int32_t kSector = 128;

// Image i of a thumb along x: body 2 long, caps 4, grips 6, 22 across; grips in slot 1.
void addThumbImage(CImageSet& set, int32_t number) {
    const int32_t lengths[5] = {2, 4, 4, 6, 6};
    const int32_t width = lengths[number];
    std::vector<uint8_t> pixels(size_t(width) * kThickness * 4, 200);
    set.addImage(number)->addLayer()->encodePixels(1.0, number >= 3 ? 1 : 0, pixels.data(), width, kThickness,
                                                   32, 0, 0, 0, 0, double(width), 2, false);
}

class ScrollerBarScene {
public:
    ScrollerBarScene() {
        CResourceMap::fillFromLinkedTable();
        fail(CTimerClass::init(CString("Scroller Bar Bench ")));
        fail(CBridgeWindowClass::init(CString("Scroller Bar Bench ")));
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        CClassTagTable::appendRows(rows, CParamInterfaceClassTags::rows());
        CClassTagTable::appendRows(rows, scrollerBenchRows());
        CClassTagTable::sort(rows);
        fail(CClassRegistry::registerRows(rows));
        m_shared = new CObject();
        m_shared->initAsRoot();
        CObject::setSharedRoot(m_shared);
        m_root = new CObject();
        m_root->initAsRoot();
        m_root->setNotifyServer(new CNotifyServer());
        CObject* ui = make(m_root, "ui:ui-event-bridge", "ui", {});
        // The run-time template of the bar's scroll timer.
        fail(ui->loadDescription(CString("Bench/UI/Templates.xml"), false));
        m_sharedData =
            dynamic_cast<CWindowSharedData*>(make(ui, "ui:window-shared-data", "window-shared-data", {}));
        make(ui, "bench:palette", "palette", {});
        auto* window = dynamic_cast<CView*>(make(ui, "ui:view", "window", {{"is-root-view", "true"}}));
        m_list = dynamic_cast<CView*>(make(window, "ui:view", "list", {{"is-scrollable", "true"}}));
        auto* box =
            dynamic_cast<CView*>(make(window, "ui:picture", "scroller-h", {{"scrolled-view", "^list"}}));
        if (!m_sharedData || !window || !m_list || !box) std::abort();
        m_bar = dynamic_cast<CScrollerBar*>(
            make(box, "ui:scroller-bar", "bar", {{"timer-tag", "core:timer"}, {"is-resizeable", "true"}}));
        if (!m_bar) std::abort();
        for (int32_t i = 0; i < 5; ++i) addThumbImage(m_images, i);
        m_bar->imageSet = &m_images;
        for (CView* view : {m_list, box, static_cast<CView*>(m_bar)}) {
            view->viewArea->setPlacement(CViewArea::placementOverlay);
            view->viewArea->setWidth(kLength);
            view->viewArea->setHeight(kThickness);
        }
        window->viewArea->setWidth(kLength);
        window->viewArea->setHeight(kSector);
        fail(window->refreshLayout());
        delete window->viewArea->store()->takeRedrawList();
        fail(m_list->setAttrReal(CString("ratio-x"), 0.25, true));
        fail(m_list->setAttrReal(CString("offset-x"), 0.25, true));
        fail(m_bar->runEvent(CString("update-scroller")));
        if (m_bitmap.resize(kSector, kSector)) std::abort();
    }
    ~ScrollerBarScene() {
        CObject::destroyTree(m_root);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(m_shared);
        CClassRegistry::clear();
        CBridgeWindowClass::release();
        CTimerClass::release();
        CResourceMap::clear();
    }

    // The thumb laid out, then the bar drawn into each sector it covers.
    void layoutAndPaint(int32_t pass) {
        m_bar->layoutThumb();
        for (int32_t column = 0; column * kSector < kLength; ++column) {
            m_bitmap.fillRect(CIntRect{0, 0, kSector, kSector}, m_black, 0, 1.0);
            if (m_bar->isPaintableCached(pass))
                m_bar->render(&m_bitmap, column, 0, CIntRect{0, 0, kSector, kSector});
        }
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
    using Attribute = std::pair<const char*, const char*>;

    static void fail(CErrorList* error) {
        if (!error) return;
        CString text;
        CErrorList::takeText(error, text, true);
        std::fprintf(stderr, "%s", text.toUTF8().chars8());
        std::abort();
    }
    static CObject* make(CObject* parent, const char* tag, const char* name,
                         const std::vector<Attribute>& attributes) {
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        CObject* child = nullptr;
        fail(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
        return child;
    }

    CHeadlessMessageLoop m_loop{1000};
    CObject* m_shared = nullptr;
    CObject* m_root = nullptr;
    CWindowSharedData* m_sharedData = nullptr;
    CView* m_list = nullptr;
    CScrollerBar* m_bar = nullptr;
    CImageSet m_images;
    CLinearBitmap m_bitmap;
    CAttrMap m_move;
    CColor m_black = [] {
        CColor color;
        color.assignSolid(0, 0, 0);
        return color;
    }();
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
