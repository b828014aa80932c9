// The layout pass over a window of about 300 areas: eight sections, each with a left panel of
// three balanced children, a row of 20 inline children, a scrollable list of ten rows with its
// scroll bar, and an overlay. A full layout of the fresh tree, and a relayout after one inline
// child changed its width.
#include "Core/CErrorList.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using tml::CViewArea;

// These give 313 areas: each section has 39 (itself, 4 for the panel, 21 for the row, 12 for the
// list, 1 overlay), times 8, plus the root.
constexpr int kSections = 8;
constexpr int kRowChildren = 20;
constexpr int kListRows = 10;

class Window {
public:
    Window() {
        CViewArea& root = add(nullptr);
        root.setWidth(1200);
        // Equals kSections times the section height of 220, so it has to change along with either.
        root.setHeight(8 * 220);
        for (int s = 0; s < kSections; ++s) {
            CViewArea& section = add(&root);
            section.setPlacement(CViewArea::placementTop);
            section.setWidthRatio(1);
            section.setHeight(220);
            section.setInnerBorderLeft(4);
            section.setInnerBorderRight(4);

            CViewArea& panel = add(&section);
            panel.setPlacement(CViewArea::placementLeft);
            panel.setWidth(160);
            panel.setHeightRatio(1);
            for (int i = 0; i < 3; ++i) {
                CViewArea& item = add(&panel);
                item.setPlacement(CViewArea::placementTop);
                item.setWidthRatio(1);
                item.setHeightBalanced();
            }

            CViewArea& row = add(&section);
            row.setPlacement(CViewArea::placementTop);
            row.setWidthRatio(1);
            row.setHeightCompact();
            row.setInlineAlignmentH(0);
            for (int i = 0; i < kRowChildren; ++i) {
                CViewArea& child = add(&row);
                child.setPlacement(CViewArea::placementInline);
                // Widths run from 30 to 34 and heights from 20 to 22, so neighbours differ in
                // size. Child 7 gets 30 + 2 = 32, the narrow width BM_LayoutLeafWidth returns to.
                child.setWidth(30 + i % 5);
                child.setHeight(20 + i % 3);
                child.setOuterBorderLeft(2);
                child.setOuterBorderRight(2);
                // kRowChildren must stay above 7, otherwise m_leaf remains null and leaf() has
                // nothing to refer to.
                if (s == 0 && i == 7) m_leaf = &child;
            }

            CViewArea& list = add(&section, true);
            list.setPlacement(CViewArea::placementFull);
            list.setWidthRatio(1);
            list.setHeightRatio(1);
            list.setScrollerWidth(12);
            list.setRatioY(0.4);
            list.setOffsetY(0.25);
            CViewArea& bar = add(&list);
            bar.setPlacement(CViewArea::placementScrollerV);
            bar.setWidth(12);
            bar.setHeightRatio(1);
            for (int i = 0; i < kListRows; ++i) {
                CViewArea& item = add(&list);
                item.setPlacement(CViewArea::placementTop);
                item.setWidthRatio(1);
                // Ten rows of 24 make 240, more than the section's 220, so the rows are taller
                // than the list can show.
                item.setHeight(24);
            }

            CViewArea& overlay = add(&section);
            overlay.setPlacement(CViewArea::placementOverlay);
            overlay.setWidth(40);
            overlay.setHeight(16);
        }
    }
    // Areas are added parent first, so removing from the back destroys children before their
    // parents. The vector's own destructor promises no such order.
    ~Window() {
        while (!m_areas.empty()) m_areas.pop_back();
    }

    CViewArea& root() { return *m_areas.front(); }
    CViewArea& leaf() { return *m_leaf; }
    int areaCount() const { return int(m_areas.size()); }

private:
    // The first call must create the root, because root() returns the front element. References
    // handed out stay valid while the vector grows, since each area has its own heap allocation.
    CViewArea& add(CViewArea* parent, bool isScrollable = false) {
        m_areas.push_back(std::make_unique<CViewArea>(&m_handler, parent, isScrollable));
        return *m_areas.back();
    }

    // Declared before the areas, which are given its address, so that it is destroyed after them.
    tml::CViewAreaUpdateHandler m_handler;
    std::vector<std::unique_ptr<CViewArea>> m_areas;
    CViewArea* m_leaf = nullptr;
};

// The caller owns both the error list and the redraw list and deletes them here. Inside a
// benchmark loop, that work is part of the timed span. The rounds counter keeps the value of the
// last call only.
void layout(CViewArea& root, benchmark::State& state) {
    int rounds = 0;
    if (tml::CErrorList* error = root.updateLayout(&rounds)) {
        delete error;
        state.SkipWithError("layout failed");
    }
    delete root.store()->takeRedrawList();
    state.counters["rounds"] = rounds;
}

void BM_LayoutFull(benchmark::State& state) {
    int areas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        areas = window->areaCount();
        state.ResumeTiming();
        layout(window->root(), state);
        state.PauseTiming();
        // Destroyed explicitly while the clock is stopped; left to the end of the scope, the
        // teardown would run after ResumeTiming and be measured.
        window.reset();
        state.ResumeTiming();
    }
    state.counters["areas"] = areas;
}

// The first layout runs before the loop and is not timed, so the iterations measure only relayouts
// of a tree already laid out.
void BM_LayoutLeafWidth(benchmark::State& state) {
    Window window;
    layout(window.root(), state);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        // The leaf starts at 32, so the first iteration sets 41 and each later one switches, which
        // means no iteration sets the width the leaf already has.
        window.leaf().setWidth(wide ? 41 : 32);
        layout(window.root(), state);
    }
    state.counters["areas"] = window.areaCount();
}

} // namespace

BENCHMARK(BM_LayoutFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutLeafWidth)->Unit(benchmark::kMicrosecond);
