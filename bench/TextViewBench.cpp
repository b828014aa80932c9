// A text view as a popup list of 100 items (a value list, the test fonts of the text model's tests,
// hover and selection bars in a palette's colours): one paint of the whole list, sector by sector
// into a linear bitmap, and one measuring (compact size and scroll ratios) after its wrap width
// changed, which wraps every item again.
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Other/CPalette.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CDynamicPalette.h"
#include "UI/CLinearBitmap.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIClassTags.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/TextModelFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace textviewbench {

using namespace tml;

const CClassTagEntry* textViewBenchRows() {
    static const CClassTagEntry rows[] = {
        classRow<CDynamicPalette>("bench:text-palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

constexpr int32_t kItems = 100;
constexpr int32_t kListWidth = 300;
constexpr int32_t kListHeight = 400;
constexpr int32_t kSectorSize = 128;

class PopupList {
public:
    PopupList() {
        fail(CTimerClass::init(CString("Text View Bench ")));
        fail(CBridgeWindowClass::init(CString("Text View Bench ")));
        CClassRegistry::clear();
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        CClassTagTable::appendRows(rows, textViewBenchRows());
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
        make<CObject>(ui, "bench:text-palette", "palette", {});
        auto* fonts = make<CFontObject>(ui, "font", "font", {});
        fonts->setFont(CFontObject::kRegular, textmodeltest::makeTestFont(textmodeltest::kRegularAdvance));
        fonts->setFont(CFontObject::kBold, textmodeltest::makeTestFont(textmodeltest::kBoldAdvance));
        auto* items = make<CValueList>(ui, "ui:value-list-manual", "items", {});
        COwnedArray<CString> texts;
        for (int32_t i = 0; i < kItems; ++i) {
            const std::string text = "Preset " + std::to_string(i) + " [B]bus[/B] compression, slow release";
            texts.add(CString(text.c_str()));
        }
        fail(items->setValues(texts));

        for (auto [name, grey] :
             {std::pair{"Text", 220}, {"Hover", 70}, {"Selection", 120}, {"SelectText", 255}}) {
            CColor color;
            color.assignSolid(uint8_t(grey), uint8_t(grey), uint8_t(grey));
            m_palette.setColor(CString(name), color);
        }
        m_window = make<CView>(ui, "ui:view", "window", {{"is-root-view", "true"}});
        m_window->colorSlots->palette = &m_palette;
        m_window->colorSlots->isDirty = true;
        m_window->viewArea->setWidth(kListWidth);
        m_window->viewArea->setHeight(kListHeight);
        m_list = make<CTextView>(m_window, "ui:textview", "list",
                                 {{"font-name", "ui.font"},
                                  {"text-source", "ui.items"},
                                  {"text-source-single-value", "-1"},
                                  {"is-scrollable", "true"},
                                  {"is-read-only", "true"},
                                  {"is-text-wrapped", "true"},
                                  {"is-paragraph-hoverable", "true"},
                                  {"is-paragraph-selectable", "true"},
                                  {"text-alignment", "left"},
                                  {"paragraph-hover-color", "/Hover"},
                                  {"paragraph-select-color", "/Selection"},
                                  {"paragraph-select-text-color", "/SelectText"},
                                  {"text-color", "/Text"}});
        m_list->viewArea->setPlacement(CViewArea::placementOverlay);
        m_list->viewArea->setWidth(kListWidth);
        m_list->viewArea->setHeight(kListHeight);
        fail(m_window->refreshLayout());
        delete m_window->viewArea->store()->takeRedrawList();
        CTextWrapper& model = *m_list->textWrapper;
        model.setWrapWidth(kListWidth);
        model.setSelectedParagraph(12);
        model.trackPointer(5.0, model.getParagraph(7)->top + 2.0, false);
        m_list->refreshHighlightCells();
        if (m_bitmap.resize(kSectorSize, kSectorSize)) std::abort();
        m_black.assignSolid(0, 0, 0);
    }
    ~PopupList() {
        CObject::destroyTree(m_root);
        CObject::setSharedRoot(nullptr);
        CObject::destroyTree(m_shared);
        CClassRegistry::clear();
        CBridgeWindowClass::release();
        CTimerClass::release();
    }

    // Every sector of the list's whole text (its total rectangle, taller than the window).
    void paint(int32_t pass) {
        const CRect total = m_list->viewArea->totalRect();
        for (int32_t row = 0; row * kSectorSize < total.y + total.height; ++row)
            for (int32_t column = 0; column * kSectorSize < kListWidth; ++column) {
                m_bitmap.fillRect(CIntRect{0, 0, kSectorSize, kSectorSize}, m_black, 0, 1.0);
                if (m_list->isPaintableCached(pass))
                    m_list->render(&m_bitmap, column, row, CIntRect{0, 0, kSectorSize, kSectorSize});
            }
    }

    void measureAfterWidthChange(double width) {
        m_list->textWrapper->setWrapWidth(width);
        fail(m_list->measureContent());
    }

    int32_t lineCount() { return m_list->textWrapper->yMap().count(); }

private:
    using Attribute = std::pair<const char*, const char*>;

    static void fail(CErrorList* error) {
        if (!error) return;
        CString text;
        CErrorList::takeText(error, text, true);
        std::fprintf(stderr, "%s", text.toUTF8().chars8());
        std::abort();
    }
    template <typename T>
    static T* make(CObject* parent, const char* tag, const char* name,
                   const std::vector<Attribute>& attributes) {
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        T* child = nullptr;
        fail(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
        if (!child) std::abort();
        return child;
    }

    CHeadlessMessageLoop m_loop{1000};
    CObject* m_shared = nullptr;
    CObject* m_root = nullptr;
    CView* m_window = nullptr;
    CTextView* m_list = nullptr;
    CPalette m_palette;
    CLinearBitmap m_bitmap;
    CColor m_black;
};

void BM_TextView_paint(benchmark::State& state) {
    PopupList list;
    int32_t pass = 0;
    for (auto _ : state) list.paint(++pass);
    state.counters["lines"] = list.lineCount();
}
BENCHMARK(BM_TextView_paint)->Unit(benchmark::kMicrosecond);

void BM_TextView_measureAfterWidthChange(benchmark::State& state) {
    PopupList list;
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        list.measureAfterWidthChange(narrow ? kListWidth - 60 : kListWidth);
    }
    state.counters["lines"] = list.lineCount();
}
BENCHMARK(BM_TextView_measureAfterWidthChange)->Unit(benchmark::kMicrosecond);

} // namespace textviewbench
