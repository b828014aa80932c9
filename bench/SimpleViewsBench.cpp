// The simple views painted: a bordered frame of 800 x 600 (8-pixel corners, edges repeated along
// its sides, the centre filled), a picture tiled over it and a gradient overlay over the whole
// height, drawn sector by sector (7 x 5 sectors of 128 x 128) into a linear bitmap. Reports the time
// of one paint of the three views.
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Other/CImageSet.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CDynamicPalette.h"
#include "UI/CLinearBitmap.h"
#include "UI/CUIClassTags.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CPicture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace simpleviewsbench {

using namespace tml;

const CClassTagEntry* simpleBenchRows() {
    static const CClassTagEntry rows[] = {
        classRow<CDynamicPalette>("bench:palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int32_t kSector = 128;

// A layer of a half-transparent width x height block in colour slot 0.
void addPiece(CImageSet& set, int32_t number, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 200);
    set.addImage(number)->addLayer()->encodePixels(1.0, 0, pixels.data(), width, height, 32, 0, 0, 0, 0,
                                                   double(width), 2, false);
}

class SimpleViews {
public:
    SimpleViews() {
        fail(CTimerClass::init(CString("Simple Views Bench ")));
        fail(CBridgeWindowClass::init(CString("Simple Views Bench ")));
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        CClassTagTable::appendRows(rows, simpleBenchRows());
        CClassTagTable::sort(rows);
        fail(CClassRegistry::registerRows(rows));
        m_shared = new CObject();
        m_shared->initAsRoot();
        CObject::setSharedRoot(m_shared);
        m_root = new CObject();
        m_root->initAsRoot();
        m_root->setNotifyServer(new CNotifyServer());
        CObject* ui = make<CObject>(m_root, "ui:ui-event-bridge", "ui", {});
        make<CObject>(ui, "ui:window-shared-data", "window-shared-data", {});
        make<CObject>(ui, "bench:palette", "palette", {});
        m_window = dynamic_cast<CView*>(make(ui, "ui:view", "window", {{"is-root-view", "true"}}));
        if (!m_window) std::abort();
        for (int32_t image : {4, 5, 6, 7}) addPiece(m_frameImages, image, 8, 8);
        for (int32_t image : {0, 3}) addPiece(m_frameImages, image, 16, 8);
        for (int32_t image : {1, 2}) addPiece(m_frameImages, image, 8, 16);
        addPiece(m_pictureImages, 0, 64, 64);
        m_views.push_back(make(m_window, "ui:frame", "frame", {{"has-borders", "true"}}, &m_frameImages));
        m_views.push_back(make(m_window, "ui:picture", "picture",
                               {{"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"crop", "16"}},
                               &m_pictureImages));
        m_views.push_back(make(m_window, "ui:overlay-gradient", "gradient", {{"is-tiling-x", "true"}}));
        for (CView* view : m_views) {
            if (!view) std::abort();
            view->viewArea->setPlacement(CViewArea::placementOverlay);
            view->viewArea->setWidth(kWidth);
            view->viewArea->setHeight(kHeight);
        }
        m_window->viewArea->setWidth(kWidth);
        m_window->viewArea->setHeight(kHeight);
        fail(m_window->refreshLayout());
        delete m_window->viewArea->store()->takeRedrawList();
        if (m_bitmap.resize(kSector, kSector)) std::abort();
    }
    ~SimpleViews() {
        CObject::destroyTree(m_root);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(m_shared);
        CClassRegistry::clear();
        CBridgeWindowClass::release();
        CTimerClass::release();
    }

    // Every sector of the window: cleared, then the three views drawn into it.
    void paint(int32_t pass) {
        for (int32_t row = 0; row * kSector < kHeight; ++row)
            for (int32_t column = 0; column * kSector < kWidth; ++column) {
                m_bitmap.fillRect(CIntRect{0, 0, kSector, kSector}, m_black, 0, 1.0);
                for (CView* view : m_views)
                    if (view->isPaintableCached(pass))
                        view->render(&m_bitmap, column, row, CIntRect{0, 0, kSector, kSector});
            }
    }

private:
    using Attribute = std::pair<const char*, const char*>;

    static void fail(CErrorList* error) {
        if (!error) return;
        CString text;
        CErrorList::takeText(error, text, true);
        std::fprintf(stderr, "%s", text.toUTF8().chars8());
        std::abort();
    }
    template <typename T = CView>
    static T* make(CObject* parent, const char* tag, const char* name,
                   const std::vector<Attribute>& attributes, CImageSet* images = nullptr) {
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        CObject* child = nullptr;
        fail(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
        T* typed = dynamic_cast<T*>(child);
        if (typed && images) {
            if constexpr (std::is_base_of_v<CView, T>) typed->imageSet = images;
        }
        return typed;
    }

    CHeadlessMessageLoop m_loop{1000};
    CObject* m_shared = nullptr;
    CObject* m_root = nullptr;
    CView* m_window = nullptr;
    std::vector<CView*> m_views;
    CImageSet m_frameImages;
    CImageSet m_pictureImages;
    CLinearBitmap m_bitmap;
    CColor m_black = [] {
        CColor color;
        color.assignSolid(0, 0, 0);
        return color;
    }();
};

void BM_SimpleViews_paint(benchmark::State& state) {
    SimpleViews views;
    int32_t pass = 0;
    for (auto _ : state) views.paint(++pass);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_SimpleViews_paint)->Unit(benchmark::kMicrosecond);

} // namespace simpleviewsbench
