// The text model's layout with the fonts of the text model's tests (7-pixel advances, 14-pixel
// lines): a list of 200 paragraphs with markup (names in bold and colours, descriptions long
// enough to wrap, unavailable items, separators) wrapped from scratch, then wrapped again after the
// box's width changed (380 and 260 pixels in turn); and one typed character's re-layout in the
// middle of a wrapped 2000-character paragraph.
#include "UI/CTextWrapper.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/UIKeyCode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace tml;

constexpr int kListParagraphs = 200;
constexpr int kLongParagraph = 2000;

struct TextBenchModel {
    TextBenchModel() : fonts(textmodeltest::makeTestFontObject()), model(&owner) {
        owner.recording = false;
        (void)model.setFontObject(fonts.get());
        model.setTextWrapped(true);
        model.setTextAlignment(CTextWrapper::kAlignLeft);
        model.setBorders(4.0, 2.0, 4.0, 2.0);
        model.setWrapWidth(380.0);
    }

    void fillList() {
        model.clearParagraphs();
        for (int i = 0; i < kListParagraphs; ++i) {
            std::string text;
            if (i % 25 == 24) {
                text = tml::CTextParagraph::kSeparatorText;
            } else {
                if (i % 10 == 7) text = "[N/A]";
                text += "[B]Preset " + std::to_string(i) + "[/B] [C1]factory[/C1] ";
                if (i % 3 == 0)
                    text += "a slow attack with a long release that keeps the [I]body[/I] of the drums and "
                            "lets the room [C2]breathe[/C2] between the hits[SUP]2[/SUP]";
                else
                    text += "bus glue";
            }
            model.addParagraph(CString(text.c_str()));
        }
    }

    textmodeltest::RecordingOwner owner;
    std::unique_ptr<CFontObject> fonts;
    CTextWrapper model;
};

void BM_TextLayoutList(benchmark::State& state) {
    TextBenchModel bench;
    for (auto _ : state) {
        bench.fillList();
        bench.model.updateLayout();
        benchmark::DoNotOptimize(bench.model.totalHeight());
    }
    state.SetItemsProcessed(state.iterations() * kListParagraphs);
}

void BM_TextLayoutListRewrap(benchmark::State& state) {
    TextBenchModel bench;
    bench.fillList();
    bench.model.updateLayout();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        bench.model.setWrapWidth(narrow ? 260.0 : 380.0);
        bench.model.updateLayout();
        benchmark::DoNotOptimize(bench.model.totalHeight());
    }
    state.SetItemsProcessed(state.iterations() * kListParagraphs);
    int lines = 0;
    for (int i = 0; i < bench.model.paragraphCount(); ++i)
        lines += bench.model.getParagraph(i)->lines.count();
    state.counters["lines"] = lines;
}

void BM_TextLayoutKeystroke(benchmark::State& state) {
    TextBenchModel bench;
    std::string words;
    while (int(words.size()) < kLongParagraph) words += "compress [B]the[/B] drums ";
    words.resize(kLongParagraph);
    const CString text(words.c_str());
    bench.model.clearParagraphs();
    bench.model.addParagraph(text);
    bench.model.gainFocus(false, false);
    bench.model.moveCaretTo(0, kLongParagraph / 2);
    int typed = 0;
    for (auto _ : state) {
        bool endEditing = false;
        bench.model.handleKey('x', false, false, endEditing);
        // Back to 2000 characters now and then, outside the measurement.
        if (++typed == 256) {
            state.PauseTiming();
            bench.model.setParagraphText(0, text);
            bench.model.moveCaretTo(0, kLongParagraph / 2);
            typed = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_TextLayoutList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayoutListRewrap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayoutKeystroke)->Unit(benchmark::kMicrosecond);
