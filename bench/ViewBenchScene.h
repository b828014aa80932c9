#pragma once
// The scene the views' benchmarks share: the timer and bridge window classes (and the UI window
// class when asked), the core and UI class rows with the benchmark's own and a "bench:palette" row,
// the shared root, a root with its notify server, the "ui" event bridge under it with the window
// shared data (and the interface preferences when asked) and the palette; views made from texts;
// sectors of 128 x 128 rendered into one linear bitmap; all torn down in reverse.
//
// A benchmark holds the scene as a member (objects that must exist before it, such as an installed
// window system, are declared before it).
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CErrorList.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Other/CColor.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CDynamicPalette.h"
#include "UI/CLinearBitmap.h"
#include "UI/CUIClassTags.h"
#include "UI/CUIWindowClass.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace viewbench {

using namespace tml;

using Attribute = std::pair<const char*, const char*>;

constexpr int32_t kSector = 128;

// Prints the error's text and stops the benchmark.
inline void fail(CErrorList* error) {
    if (!error) return;
    CString text;
    CErrorList::takeText(error, text, true);
    std::fprintf(stderr, "%s", text.toUTF8().chars8());
    std::abort();
}

// A child of tag with its whole life cycle, attributes given as texts; null when it is no T.
template <typename T = CObject>
T* make(CObject* parent, const char* tag, const char* name, const std::vector<Attribute>& attributes = {}) {
    CAttrMap map;
    for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
    CObject* child = nullptr;
    fail(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
    return dynamic_cast<T*>(child);
}

// A child attached, given its attributes and initialised as a description makes it; its children
// and initChilds follow.
inline CObject* begin(CObject* parent, const char* tag, const char* name,
                      const std::vector<Attribute>& attributes) {
    CObject* child = nullptr;
    fail(parent->addChild(child, CString(tag), CString(name), false));
    for (const auto& [key, text] : attributes) fail(child->setAttribute(CString(key), CString(text), false));
    fail(child->init());
    fail(child->postInit());
    return child;
}

// The plain dynamic palette of the scenes that bring no palette class of their own.
inline const CClassTagEntry* paletteRows() {
    static const CClassTagEntry rows[] = {
        classRow<CDynamicPalette>("bench:palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

struct SceneOptions {
    // Prefix of the window classes' names.
    const char* name = "View Bench ";
    // Rows beside the core and UI ones; paletteRows() unless the benchmark registers "bench:palette".
    std::vector<const CClassTagEntry*> rows = {paletteRows()};
    // The linked resources (compiled descriptions) filled in and cleared again.
    bool resources = false;
    bool uiWindowClass = false;
    // "global-settings" under "ui".
    bool globalSettings = false;
};

class ViewBenchScene {
public:
    explicit ViewBenchScene(const SceneOptions& options) : m_options(options) {
        if (options.resources) CResourceMap::fillFromLinkedTable();
        fail(CTimerClass::init(CString(options.name)));
        fail(CBridgeWindowClass::init(CString(options.name)));
        if (options.uiWindowClass) fail(CUIWindowClass::init(CString(options.name)));
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        for (const CClassTagEntry* own : options.rows) CClassTagTable::appendRows(rows, own);
        CClassTagTable::sort(rows);
        fail(CClassRegistry::registerRows(rows));
        m_shared = new CObject();
        m_shared->initAsRoot();
        CObject::setSharedRoot(m_shared);
        root = new CObject();
        root->initAsRoot();
        root->setNotifyServer(new CNotifyServer());
        ui = make(root, "ui:ui-event-bridge", "ui");
        if (!ui) std::abort();
        make(ui, "ui:window-shared-data", "window-shared-data");
        if (options.globalSettings) make(ui, "ui:global-settings", "global-settings");
        make(ui, "bench:palette", "palette");
        if (bitmap.resize(kSector, kSector)) std::abort();
        black.assignSolid(0, 0, 0);
    }
    ~ViewBenchScene() {
        CObject::destroyTree(root);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(m_shared);
        CClassRegistry::clear();
        if (m_options.uiWindowClass) CUIWindowClass::release();
        CBridgeWindowClass::release();
        CTimerClass::release();
        if (m_options.resources) CResourceMap::clear();
    }
    ViewBenchScene(const ViewBenchScene&) = delete;
    ViewBenchScene& operator=(const ViewBenchScene&) = delete;

    // A root view of width x height under "ui".
    CView* makeWindow(double width, double height, const char* name = "window") {
        auto* window = make<CView>(ui, "ui:view", name, {{"is-root-view", "true"}});
        if (!window) std::abort();
        window->viewArea->setWidth(width);
        window->viewArea->setHeight(height);
        return window;
    }

    // The window's layout pass; the redraw list it leaves is dropped.
    static void layOut(CView* window) {
        fail(window->refreshLayout());
        delete window->viewArea->store()->takeRedrawList();
    }

    // Each sector of columns x rows from (0, 0): cleared to black, then each of the views that
    // paints in pass drawn into it.
    void renderSectors(int32_t columns, int32_t rows, const std::vector<CView*>& views, int32_t pass) {
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column) {
                bitmap.fillRect(CIntRect{0, 0, kSector, kSector}, black, 0, 1.0);
                for (CView* view : views)
                    if (view->isPaintableCached(pass))
                        view->render(&bitmap, column, row, CIntRect{0, 0, kSector, kSector});
            }
    }

    CObject* root = nullptr;
    CObject* ui = nullptr;
    CLinearBitmap bitmap;
    CColor black;

private:
    SceneOptions m_options;
    CHeadlessMessageLoop m_loop{1000};
    CObject* m_shared = nullptr;
};

} // namespace viewbench
