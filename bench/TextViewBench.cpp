// A text view as a popup list of 100 items (a value list, the test fonts of the text model's tests,
// hover and selection bars in a palette's colours): one paint of the whole list, sector by sector
// into a linear bitmap, and one measuring (compact size and scroll ratios) after its wrap width
// changed, which wraps every item again.
#include "Other/CPalette.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CViewColorSlots.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/TextModelFixtures.h"
#include "ViewBenchScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace textviewbench {

using namespace viewbench;

constexpr int32_t kItems = 100;
constexpr int32_t kListWidth = 300;
constexpr int32_t kListHeight = 400;

class PopupList {
public:
    PopupList() {
        CObject* ui = m_scene.ui;
        auto* fonts = make<CFontObject>(ui, "font", "font");
        auto* items = make<CValueList>(ui, "ui:value-list-manual", "items");
        if (!fonts || !items) std::abort();
        fonts->setFont(CFontObject::kRegular, textmodeltest::makeTestFont(textmodeltest::kRegularAdvance));
        fonts->setFont(CFontObject::kBold, textmodeltest::makeTestFont(textmodeltest::kBoldAdvance));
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
        m_window = m_scene.makeWindow(kListWidth, kListHeight);
        m_window->colorSlots->palette = &m_palette;
        m_window->colorSlots->isDirty = true;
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
        if (!m_list) std::abort();
        m_list->viewArea->setPlacement(CViewArea::placementOverlay);
        m_list->viewArea->setWidth(kListWidth);
        m_list->viewArea->setHeight(kListHeight);
        ViewBenchScene::layOut(m_window);
        CTextWrapper& model = *m_list->textWrapper;
        model.setWrapWidth(kListWidth);
        model.setSelectedParagraph(12);
        model.trackPointer(5.0, model.getParagraph(7)->top + 2.0, false);
        m_list->refreshHighlightCells();
    }

    // Every sector of the list's whole text (its total rectangle, taller than the window).
    void paint(int32_t pass) {
        const CRect total = m_list->viewArea->totalRect();
        const auto rows = int32_t(std::ceil((total.y + total.height) / kSector));
        m_scene.renderSectors((kListWidth + kSector - 1) / kSector, rows, {m_list}, pass);
    }

    void measureAfterWidthChange(double width) {
        m_list->textWrapper->setWrapWidth(width);
        fail(m_list->measureContent());
    }

    int32_t lineCount() { return m_list->textWrapper->yMap().count(); }

private:
    // Declared before the scene: the window's colours come from it until the scene's tree is gone.
    CPalette m_palette;
    ViewBenchScene m_scene{SceneOptions{"Text View Bench "}};
    CView* m_window = nullptr;
    CTextView* m_list = nullptr;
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
