// Painting a text view (a golden capture of a fixture list drawn with the test resources, sampled
// pixels of the colour rules, a view without palette) and measuring it (compact size, scroll
// ratios, centring the selected paragraph); snapshots of a list in the generated skin's fonts.
#include "Other/DrawingTestSupport.h"
#include "UI/CValueList.h"
#include "UI/CViewColorSlots.h"
#include "UI/RenderClock.h"
#include "UI/Text/TextViewTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tml::textpainttest {

using namespace textviewfixture;

// Where the golden capture lives, and the folder for snapshots to look at.
std::filesystem::path textGoldenPath() {
    // The path starts from a source directory compiled in as a macro, so a run that rewrites the
    // capture changes the fixture in the source tree, not a copy beside the binary.
    return std::filesystem::path(TML_UI_TEST_SOURCES) / "Text" / "fixtures" / "TextViewList.golden";
}

std::filesystem::path textSnapshotFolder() {
    return drawtest::snapshotFolder();
}

// The frame's pixels as text: a legend of one letter per colour ("." for black) in the order the
// colours first appear, then one row of letters per pixel row.
std::string frameText(const CHeadlessWindowSystem::Frame& frame, int32_t width, int32_t height) {
    // 62 letters. Colours beyond the 62nd non-black one share '?' in the rows, though each still
    // gets its own legend line with its RGB value.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Black is entered beforehand, so it takes no legend line and no letter from kLetters.
    std::map<uint32_t, char> letters{{0u, '.'}};
    std::ostringstream rows;
    std::ostringstream legend;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The top byte is masked off, so two pixels that differ only there count as the same
            // colour.
            const uint32_t rgb = frame.pixel(x, y) & 0xFFFFFF;
            auto found = letters.find(rgb);
            if (found == letters.end()) {
                // The map already holds black, so its size minus one is the index of the next free
                // letter: with only black known the size is 1 and the first new colour gets index
                // 0, 'A'. Letters follow the order of discovery, row by row, so one new colour
                // near the top shifts the letters of those found after it.
                const size_t next = letters.size() - 1;
                const char letter = next < sizeof(kLetters) - 1 ? kLetters[next] : '?';
                found = letters.emplace(rgb, letter).first;
                char line[16];
                std::snprintf(line, sizeof line, "%c %06X\n", letter, rgb);
                legend << line;
            }
            rows << found->second;
        }
        rows << '\n';
    }
    // The legend is complete only once all the pixels have been scanned, which is why it is
    // gathered in a stream of its own and put in front at the end.
    return legend.str() + "--\n" + rows.str();
}

// Fixture for the paint and measuring tests. A test adds a list to the ui tree, builds a window
// with views that name that list as their source, sets hover and selection through hoverAndSelect,
// draws with render and then compares pixels at the places pointsOf works out from the laid out
// text.
class TextPaintTest : public TextViewTestBase {
protected:
    void SetUp() override {
        TextViewTestBase::SetUp();
        // The base set-up has to run first; the tree made here is the parent of the lists and
        // windows that the tests add.
        ui = makeTextTree();
    }

    // A fake dynamic list "ui.NAME" of three items whose second opens a sub-list and holds the
    // two-layer picture named "Action".
    TFakeDynList* threeItems(const char* name) {
        // Returns null when the object can't be added, so callers assert on the result before they
        // draw. Item 1 of list 0 opens list 1 through the pair {0, 1}.
        auto* list = add<TFakeDynList>(ui, "test:fake-dyn-list", name, {});
        if (!list) return nullptr;
        list->lists[0] = {"Aaa", "Bbb [IMG=is.button#Two:Action]", "Ccc"};
        list->subLists[{0, 1}] = 1;
        return list;
    }

    // The attributes of a hoverable, selectable list in the fixture colours.
    static std::vector<std::pair<const char*, const char*>> listAttributes(const char* source) {
        // The order matters: the colour rules test overwrites entries 6 and 7 (hover and selection
        // colour) and erases entry 8 (selected text colour) by index. Insert new attributes at the
        // end, or adjust those indices. The source pointer is stored as it is, so its string must
        // outlive the returned vector.
        return {{"text-source", source},
                {"dynamic-list-parent-id", "-1"},
                {"is-paragraph-hoverable", "true"},
                {"is-paragraph-selectable", "true"},
                {"text-alignment", "left"},
                {"disabled-paragraph-opacity", "0.33"},
                {"paragraph-hover-color", "/Hover"},
                {"paragraph-select-color", "/Selection"},
                {"paragraph-select-text-color", "/SelectText"},
                {"text-color", "/Text"},
                {"text-color1", "/Color1"}};
    }

    // Hovers paragraph hovered and selects paragraph selected (-1: none), as the pointer would.
    static void hoverAndSelect(CTextView* view, int32_t hovered, int32_t selected) {
        CTextWrapper& model = *view->textWrapper;
        // The wrap width comes first because the pointer position below is read from the first
        // line's y, which depends on how the paragraphs above have wrapped.
        model.setWrapWidth(view->viewArea->totalRect().width);
        model.setSelectedParagraph(selected);
        // The pointer on the paragraph's first line: with paragraph spacing its top lies in the gap.
        if (hovered >= 0) model.trackPointer(2.0, model.getParagraph(hovered)->lines[0]->y + 2.0, false);
        // The model now knows the hovered and selected paragraphs; this carries them over to the
        // view's highlight cells, which draw the bars.
        view->refreshHighlightCells();
    }

    // Window points of a paragraph's first line: inside its first glyph, on its bar right of the
    // text, inside its picture's slot 0 and slot 1 layers, and inside its sub-list arrow.
    struct Points {
        // Whole window pixels, ready to be passed to the frame's pixel lookup.
        int32_t glyphX, glyphY, barX, barY, pictureX, pictureY, arrowX, arrowY;
    };
    // Recomputes from the model where the painter should have put things, so it needs a wrapped
    // layout: call it after hoverAndSelect. The small offsets added to the edges move the samples
    // off the borders and into the shapes.
    static Points pointsOf(CTextView* view, int32_t paragraph) {
        CTextWrapper& model = *view->textWrapper;
        const CRect total = view->viewArea->totalRect();
        const CTextParagraph* p = model.getParagraph(paragraph);
        const CTextLine* line = p->lines[0];
        // The view's top is rounded before the line offsets are added, while the bar position
        // below uses the unrounded top. At whole-pixel view positions both give the same.
        const double top = roundHalfAway(total.y) + line->y + line->contentShift;
        // Zeroed, so a paragraph without a picture leaves pictureX and pictureY at 0; only read
        // them for a paragraph that has one.
        Points points{};
        points.glyphX = int32_t(total.x + line->x) + 2;
        // Text is sampled 4 pixels above the run's y, whereas a picture run's y serves directly as
        // the top of the picture further down.
        points.glyphY = int32_t(top + line->runs[0].y) - 4;
        points.barX = int32_t(total.x + total.width) - 10;
        // The bar reaches the bottom of the paragraph's own text (below any spacing above it).
        points.barY = int32_t(total.y + line->y + p->height) - 2;
        // Walks the runs from left to right, adding up their advances, so x is the left edge of
        // the current run. A run whose colorNameIndex is not -1 is taken to be the picture; with
        // several of them the last one would win.
        double x = total.x + line->x;
        for (const CTextRun& run : line->runs) {
            if (run.colorNameIndex != -1) {
                points.pictureX = int32_t(x);
                points.pictureY = int32_t(top + run.y);
            }
            x += run.advance;
        }
        // Arrows stand in a column at the view's right edge, so arrowX depends on the view alone
        // and is the same for all its paragraphs. Vertically the arrow is centred in the line:
        // half of the height left over goes above it.
        points.arrowX = int32_t(total.x + total.width) - textmodeltest::kArrowWidth + 2;
        points.arrowY = int32_t(roundHalfAway(line->y + line->contentShift +
                                              (line->height - textmodeltest::kArrowHeight) * 0.5 + total.y)) +
                        4;
        return points;
    }

    // Renders the root's window and shows it in a headless window.
    const CHeadlessWindowSystem::Frame* render(CView* root, int32_t width, int32_t height) {
        // Remembers the window handle in shown, which the tests hand to capturePng afterwards;
        // render has to come before the capture.
        shown = drawSectors(root, width, height);
        return system.frame(shown);
    }

    // Root of the object tree; a list added here as "dyn" is reached by views as "ui.dyn".
    CObject* ui = nullptr;
    WindowHandle shown = 0;
};

// Puts many paragraph states into one small window and checks it twice: first a few sampled
// pixels, which say what rule broke, then the whole frame against the stored text, which catches
// changes anywhere else.
TEST_F(TextPaintTest, AFixtureListMatchesItsGoldenCapture) {
    drawtest::ScaleGuard scale(1.0);
    auto* list = add<TFakeDynList>(ui, "test:fake-dyn-list", "dyn", {});
    ASSERT_NE(list, nullptr);
    list->lists[0] = {"Alpha",
                      "Beta opens",
                      "[C1]Gamma[/C1] off",
                      "Delta [IMG=is.button#Two:Action]",
                      "Epsilon",
                      "Zeta wraps over two lines here"};
    // Item 2, "Gamma", is the unavailable one and is later expected to be drawn faded.
    list->unavailable[0] = {2};
    list->subLists[{0, 1}] = 1;
    list->subLists[{0, 5}] = 2;
    // This is the list's own chosen item, 0, and is separate from the paragraph the view
    // highlights as selected, which is 4 below.
    list->selected[0] = 0;
    const int32_t width = 200, height = 120;
    TPainter* root = makeRoot(ui, "list-window", width, height, &palette);
    ASSERT_NE(root, nullptr);
    std::vector<std::pair<const char*, const char*>> attributes = listAttributes("ui.dyn");
    attributes.push_back({"is-text-wrapped", "true"});
    attributes.push_back({"active-paragraph-prefix", "> "});
    CTextView* view = addText(root, "list", 6, 6, 188, 108, attributes);
    ASSERT_NE(view, nullptr);
    hoverAndSelect(view, 1, 4);
    // The arrow checks and the capture count on the last item taking two lines at this width; a
    // change of font or width that undoes the wrap stops the test here.
    ASSERT_EQ(view->textWrapper->getParagraph(5)->lines.count(), 2);

    const CHeadlessWindowSystem::Frame* frame = render(root, width, height);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(system.capturePng(shown, (textSnapshotFolder() / "text-view-list.png").string()));

    // Sampled: the bars, the selected glyphs, the disabled glyphs, the picture's two layers and
    // the arrows of both lines of the last paragraph.
    auto at = [frame](int32_t x, int32_t y) { return frame->pixel(x, y) & 0xFFFFFF; };
    const Points beta = pointsOf(view, 1);
    const Points epsilon = pointsOf(view, 4);
    const Points delta = pointsOf(view, 3);
    const Points gamma = pointsOf(view, 2);
    EXPECT_EQ(at(beta.barX, beta.barY), kHover);
    EXPECT_EQ(at(epsilon.barX, epsilon.barY), kSelection);
    EXPECT_EQ(at(epsilon.glyphX, epsilon.glyphY), kSelectText);
    EXPECT_EQ(at(delta.glyphX, delta.glyphY), kText);
    // The two samples tell the layers apart: one pixel in from the corner lies on the slot 0
    // layer, four pixels in on the slot 1 layer.
    EXPECT_EQ(at(delta.pictureX + 1, delta.pictureY + 1), kAction);
    EXPECT_EQ(at(delta.pictureX + 4, delta.pictureY + 4), kAction1);
    // Colour 1 at a third of its opacity over black.
    const uint32_t faded = at(gamma.glyphX, gamma.glyphY);
    // Checked as bounds, not as an exact blend: something was drawn, and its green byte is below
    // that of the full colour.
    EXPECT_NE(faded, 0u);
    EXPECT_LT(faded & 0xFF00, kColor1 & 0xFF00);
    const CTextParagraph* zeta = view->textWrapper->getParagraph(5);
    for (const CTextLine* line : zeta->lines) {
        const int32_t arrowY =
            int32_t(roundHalfAway(line->y + (line->height - textmodeltest::kArrowHeight) * 0.5 +
                                  view->viewArea->totalRect().y)) +
            4;
        // beta.arrowX serves for the last paragraph too, since arrows share a column. That
        // paragraph is not hovered, yet its arrows have the hover colour, and both of its lines
        // carry one.
        EXPECT_EQ(at(beta.arrowX, arrowY), kHover) << line->y;
    }

    const std::string text = frameText(*frame, width, height);
    const std::filesystem::path golden = textGoldenPath();
    // Only the variable's presence counts, so even an empty value or "0" switches to writing. The
    // test then ends as skipped, because a capture just written proves nothing by being compared
    // with itself. A failed ASSERT above returns earlier and leaves the old file alone.
    if (std::getenv("TML_UPDATE_GOLDEN")) {
        std::ofstream(golden) << text;
        GTEST_SKIP() << "golden capture written to " << golden;
    }
    std::ifstream in(golden);
    ASSERT_TRUE(in.good()) << golden << " is missing (TML_UPDATE_GOLDEN=1 writes it)";
    std::stringstream expected;
    expected << in.rdbuf();
    // Comparing inside EXPECT_TRUE keeps the failure message to the path; EXPECT_EQ would print
    // both captures, 120 rows of 200 letters each plus the legend.
    EXPECT_TRUE(expected.str() == text) << "the capture differs from " << golden;
}

// Five views of the same three items stand side by side in one window, 120 pixels apart, so a
// single frame shows five combinations of state and colours. Each block below samples one view.
TEST_F(TextPaintTest, BarsRunsAndArrowsFollowTheColourRules) {
    drawtest::ScaleGuard scale(1.0);
    ASSERT_NE(threeItems("three"), nullptr);
    TPainter* root = makeRoot(ui, "cases", 640, 80, &palette);
    ASSERT_NE(root, nullptr);
    // The disabled flag sits on this parent, not on the text view inside it, so the view has to
    // find it by looking up its chain of parents.
    CView* off = addView(root, "off", {{"is-disabled", "true"}});
    ASSERT_NE(off, nullptr);
    place(off, 120, 0, 120, 80);

    std::vector<std::pair<const char*, const char*>> unnamed = listAttributes("ui.three");
    unnamed[6].second = "/Nothing"; // hover
    unnamed[7].second = "/Nothing"; // selection
    std::vector<std::pair<const char*, const char*>> noSelectText = listAttributes("ui.three");
    // Entry 8 is "paragraph-select-text-color"; without it the view has a selection bar but no
    // colour of its own for the text on it.
    noSelectText.erase(noSelectText.begin() + 8);

    CTextView* unnamedView = addText(root, "unnamed", 0, 0, 100, 60, unnamed);
    CTextView* disabledView = addText(off, "disabled", 0, 0, 100, 60, listAttributes("ui.three"));
    CTextView* plainSelected = addText(root, "plain-selected", 240, 0, 100, 60, noSelectText);
    CTextView* hoverOnSelected =
        addText(root, "hover-on-selected", 360, 0, 100, 60, listAttributes("ui.three"));
    CTextView* edited = addText(root, "edited", 480, 0, 100, 60, listAttributes("ui.three"));
    ASSERT_TRUE(unnamedView && disabledView && plainSelected && hoverOnSelected && edited);
    hoverAndSelect(unnamedView, 1, 0);
    hoverAndSelect(disabledView, 1, 0);
    hoverAndSelect(plainSelected, -1, 1);
    hoverAndSelect(hoverOnSelected, 1, 1);
    hoverAndSelect(edited, -1, -1);
    // Set directly, without opening an edit box: paragraph 1 must then leave out its text, picture
    // and arrow, while its neighbours are drawn as usual.
    edited->editedParagraph = 1;

    const CHeadlessWindowSystem::Frame* frame = render(root, 640, 80);
    ASSERT_NE(frame, nullptr);
    auto at = [frame](int32_t x, int32_t y) { return frame->pixel(x, y) & 0xFFFFFF; };

    {
        SCOPED_TRACE("colours the palette lacks: no bars");
        const Points first = pointsOf(unnamedView, 0), second = pointsOf(unnamedView, 1);
        EXPECT_EQ(at(first.barX, first.barY), 0u);
        EXPECT_EQ(at(second.barX, second.barY), 0u);
        // Only the bar depends on the missing selection colour; the selected text colour still
        // applies.
        EXPECT_EQ(at(first.glyphX, first.glyphY), kSelectText);
        // The arrow takes the hover entry's colour all the same: the palette's default.
        EXPECT_EQ(at(second.arrowX, second.arrowY), rampTop(palette.defaultColor()));
    }
    {
        SCOPED_TRACE("disabled in its chain");
        const Points first = pointsOf(disabledView, 0), second = pointsOf(disabledView, 1);
        // Paragraph 0 is selected and paragraph 1 hovered: when disabled, the selection loses its
        // bar, and the hover bar stays but in the disabled colour.
        EXPECT_EQ(at(first.barX, first.barY), 0u);
        EXPECT_EQ(at(second.barX, second.barY), kDisabled);
        EXPECT_EQ(at(first.glyphX, first.glyphY), kDisabledText);
        EXPECT_EQ(at(second.pictureX + 1, second.pictureY + 1), kDisabledText);
        EXPECT_EQ(at(second.arrowX, second.arrowY), kDisabledText);
    }
    {
        SCOPED_TRACE("selected without a selected-text colour");
        const Points second = pointsOf(plainSelected, 1);
        EXPECT_EQ(at(second.barX, second.barY), kSelection);
        // The text falls back to the palette's default colour, not to the view's normal text
        // colour. The picture keeps its own two layer colours.
        EXPECT_EQ(at(second.glyphX, second.glyphY), rampTop(palette.defaultColor()));
        EXPECT_EQ(at(second.pictureX + 1, second.pictureY + 1), kAction);
        EXPECT_EQ(at(second.pictureX + 4, second.pictureY + 4), kAction1);
    }
    {
        SCOPED_TRACE("hovered and selected: the selection bar alone");
        const Points second = pointsOf(hoverOnSelected, 1);
        EXPECT_EQ(at(second.barX, second.barY), kSelection);
        // The pixel alone can't tell a missing hover bar from one covered by the selection bar, so
        // the cell's empty rectangle is checked as well.
        EXPECT_TRUE(hoverOnSelected->cells[hoverOnSelected->hoverCell]->requestedRect.isEmpty());
    }
    {
        SCOPED_TRACE("under the edit box");
        const Points first = pointsOf(edited, 0), second = pointsOf(edited, 1);
        EXPECT_EQ(at(first.glyphX, first.glyphY), kText);
        // 0 is the black background: nothing of the edited paragraph shows through.
        EXPECT_EQ(at(second.glyphX, second.glyphY), 0u);
        EXPECT_EQ(at(second.pictureX + 1, second.pictureY + 1), 0u);
        EXPECT_EQ(at(second.arrowX, second.arrowY), 0u);
    }
}

TEST_F(TextPaintTest, WithoutAnyPaletteNothingIsDrawn) {
    drawtest::ScaleGuard scale(1.0);
    ASSERT_NE(threeItems("three"), nullptr);
    TPainter* root = makeRoot(ui, "bare", 128, 80, nullptr);
    ASSERT_NE(root, nullptr);
    CTextView* view = addText(root, "list", 0, 0, 100, 60, listAttributes("ui.three"));
    ASSERT_NE(view, nullptr);
    // Hover and selection are set so that bars, selected text and the arrow would all have a
    // reason to appear if a colour could be found.
    hoverAndSelect(view, 1, 0);
    // The palette is cleared on the root, and both the root and the view are marked dirty so that
    // colours resolved earlier are looked up again instead of being reused.
    root->colorSlots->dynamicPalette = nullptr;
    root->colorSlots->isDirty = true;
    view->colorSlots->isDirty = true;
    const CHeadlessWindowSystem::Frame* frame = render(root, 128, 80);
    ASSERT_NE(frame, nullptr);
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 128; ++x) ASSERT_EQ(frame->pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
}

// ---- Measuring ----------------------------------------------------------------------------------

TEST_F(TextPaintTest, TheCompactWidthLeavesRoomForTheCaretOnlyInUnwrappedEditableText) {
    // At a scale of 1.5 pixels and compact units differ, so a forgotten division shows up. For a
    // widest line of 75 pixels the editable case expects (75 + 2) / 1.5 = 51.33 and the read-only
    // case 75 / 1.5 = 50: the caret's 2 pixels are added before dividing.
    drawtest::ScaleGuard scale(1.5);
    TPainter* root = makeRoot(ui, "window", 300, 200, &palette);
    ASSERT_NE(root, nullptr);
    const struct {
        const char* name;
        const char* readOnly;
        const char* wrapped;
        double extra; // -1: no compact width
    } cases[] = {
        {"editable", "false", "false", 2.0},
        {"read-only", "true", "false", 0.0},
        {"wrapped", "false", "true", -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view =
            addText(root, c.name, 0, 0, 200, 40,
                    {{"title", "Widest line"}, {"is-read-only", c.readOnly}, {"is-text-wrapped", c.wrapped}});
        ASSERT_NE(view, nullptr);
        // Gives the wrapped case a definite width to break at before anything is measured.
        view->textWrapper->setWrapWidth(200.0);
        ASSERT_EQ(takeEntries(view->measureContent()), std::vector<std::string>{});
        double widest = 0.0, height = 0.0;
        view->textWrapper->getTextSize(widest, height);
        ASSERT_GT(widest, 0.0);
        // Wrapped text must leave the attribute absent, not set to zero. The height is expected in
        // all three cases.
        if (c.extra < 0.0) {
            EXPECT_FALSE(view->hasAttr(CString("compact-width")));
        } else {
            EXPECT_DOUBLE_EQ(view->getAttrReal(CString("compact-width")), (widest + c.extra) / 1.5);
        }
        EXPECT_DOUBLE_EQ(view->getAttrReal(CString("compact-height")), height / 1.5);
    }
}

TEST_F(TextPaintTest, ScrollRatiosFollowTheContentAndTheSelectionIsCentredForOneSecond) {
    drawtest::ScaleGuard scale(1.0);
    // The clock is fixed before the views are made, because the period in which measuring centres
    // the selection is counted from their creation.
    setRenderClockForTesting(10.0);
    // 28 lines of 14 pixels: 392 pixels of text.
    COwnedArray<CString> items;
    for (int i = 0; i < 28; ++i) items.add(CString::fromInt(i));
    auto* list = add<CValueList>(ui, "ui:value-list-manual", "numbers", {});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(takeEntries(list->setValues(items)), std::vector<std::string>{});
    TPainter* root = makeRoot(ui, "window", 300, 600, &palette);
    ASSERT_NE(root, nullptr);

    // Clip 390 of 392: above 0.99, all visible.
    CTextView* almost = addText(
        root, "almost", 0, 0, 100, 390,
        {{"text-source", "ui.numbers"}, {"text-source-single-value", "-1"}, {"is-scrollable", "true"}});
    ASSERT_NE(almost, nullptr);
    // Guards the numbers below: 390 / 392 is about 0.995, and a clip only a few pixels lower would
    // drop to 0.99 or less and no longer round up to 1.
    ASSERT_EQ(almost->viewArea->clipRect().height, 390);
    ASSERT_EQ(takeEntries(almost->measureContent()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(almost->getAttrReal(CString("ratio-y")), 1.0);

    // Clip 98 of 392: a quarter; an offset of 0.9 is pulled back to 0.75.
    CTextView* quarter = addText(root, "quarter", 120, 0, 100, 98,
                                 {{"text-source", "ui.numbers"},
                                  {"text-source-single-value", "-1"},
                                  {"is-scrollable", "true"},
                                  {"is-paragraph-selectable", "true"}});
    ASSERT_NE(quarter, nullptr);
    // Only stored here; measureContent does the limiting. The largest offset is 1 minus the
    // visible ratio, so 1 - 98 / 392 = 0.75.
    ASSERT_EQ(takeEntries(quarter->setAttrReal(CString("offset-y"), 0.9, true)), std::vector<std::string>{});
    setRenderClockForTesting(20.0); // long after initChilds: no centring
    ASSERT_EQ(takeEntries(quarter->measureContent()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(quarter->getAttrReal(CString("ratio-y")), 0.25);
    EXPECT_DOUBLE_EQ(quarter->getAttrReal(CString("offset-y")), 0.75);
    ASSERT_EQ(takeEntries(quarter->refreshLayout()), std::vector<std::string>{});
    // The layout refresh must have passed the ratio on to the view area, which holds it as a
    // float.
    ASSERT_FLOAT_EQ(quarter->viewArea->value(CViewArea::varRatioY), 0.25f);

    // Within a second of initChilds measuring centres the selected paragraph; later it does not.
    CTextWrapper& model = *quarter->textWrapper;
    ASSERT_TRUE(model.setSelectedParagraph(20));
    // Reopens the period by hand: the clock stands at 20, so the deadline of 21 is still a second
    // away.
    quarter->keepSelectionVisibleUntil = 21.0;
    ASSERT_EQ(takeEntries(quarter->measureContent()), std::vector<std::string>{});
    const double top = model.getParagraph(20)->top, next = model.getParagraph(21)->top;
    // The paragraph's middle minus half the clip height, as a share of the content height. With
    // tops at 280 and 294 this is (280 + 294 - 98) / 2 = 238, and 238 / 392 is about 0.607, which
    // is below the limit of 0.75 and so is not cut.
    EXPECT_DOUBLE_EQ(quarter->getAttrReal(CString("offset-y")), (top + next - 98.0) * 0.5 / 392.0);
    setRenderClockForTesting(21.5);
    // The offset is put back to 0 so that a centring after the deadline would be visible as a
    // change.
    ASSERT_EQ(takeEntries(quarter->setAttrReal(CString("offset-y"), 0.0, true)), std::vector<std::string>{});
    ASSERT_EQ(takeEntries(quarter->measureContent()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(quarter->getAttrReal(CString("offset-y")), 0.0);

    // A selection past the end scrolls to the end; one at the top leaves the offset alone.
    ASSERT_EQ(takeEntries(quarter->centerSelectedParagraph()), std::vector<std::string>{});
    model.setSelectedParagraph(40);
    ASSERT_EQ(takeEntries(quarter->centerSelectedParagraph()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(quarter->getAttrReal(CString("offset-y")), 0.75);
    // Centring paragraph 0 would ask for (0 + 14 - 98) / 2 = -42 pixels, which is above the start
    // of the text. The offset is expected to stay at 0.75, not to jump to 0.
    model.setSelectedParagraph(0);
    ASSERT_EQ(takeEntries(quarter->centerSelectedParagraph()), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(quarter->getAttrReal(CString("offset-y")), 0.75);
}

// ---- The generated skin ---------------------------------------------------------------------------

TEST_F(TextPaintTest, AListInTheSkinsFontsIsDrawnForLookingAt) {
    // The window and the font named below come from the skin, so it has to be loaded before either
    // is used.
    loadSkin();
    for (double uiScaleValue : {1.0, 1.5}) {
        SCOPED_TRACE(uiScaleValue);
        drawtest::ScaleGuard scale(uiScaleValue);
        const std::string suffix = uiScaleValue == 1.0 ? "1.0" : "1.5";
        // Both passes add to the same ui tree, and the objects of the first are still there in the
        // second, so the tag keeps their names apart.
        const std::string tag = uiScaleValue == 1.0 ? "a" : "b";
        auto* list = add<TFakeDynList>(ui, "test:fake-dyn-list", ("skin-list-" + tag).c_str(), {});
        ASSERT_NE(list, nullptr);
        list->lists[0] = {"Vocal bus", "Drum bus [B]glue[/B]", "[N/A]Mastering",
                          "Bass",      "Acoustic guitar",      "Piano"};
        list->subLists[{0, 1}] = 1;
        list->selected[0] = 3;
        const int32_t width = int32_t(220 * uiScaleValue), height = int32_t(140 * uiScaleValue);
        TPainter* root = addSkinWindow(ui, ("skin-window-" + tag).c_str(), width, height, true);
        ASSERT_NE(root, nullptr);
        layOut(root);
        // Kept in a variable because the attribute list below takes only a pointer to its
        // characters.
        const std::string source = "ui.skin-list-" + tag;
        CTextView* view =
            addText(root, "list", 8 * uiScaleValue, 8 * uiScaleValue, 204 * uiScaleValue, 124 * uiScaleValue,
                    {{"font-name", "shared::font.base"},
                     {"text-source", source.c_str()},
                     {"dynamic-list-parent-id", "-1"},
                     {"is-paragraph-hoverable", "true"},
                     {"is-paragraph-selectable", "true"},
                     {"text-alignment", "left"},
                     {"disabled-paragraph-opacity", "0.33"},
                     {"active-paragraph-prefix", "* "},
                     {"paragraph-spacing", "4"},
                     {"paragraph-hover-color", "/HoveredParagraph"},
                     {"paragraph-select-color", "/Selection"},
                     {"paragraph-select-text-color", "/ActionText"},
                     {"text-color", "Text"}});
        ASSERT_NE(view, nullptr);
        hoverAndSelect(view, 1, 4);
        const CHeadlessWindowSystem::Frame* frame = render(root, width, height);
        ASSERT_NE(frame, nullptr);
        // Relations only: the selected and the hovered bar differ from the plain background.
        ASSERT_EQ(view->textWrapper->hoveredParagraph(), 1);
        const Points selected = pointsOf(view, 4);
        // Pixel (2, 2) lies in the window's margin, as the view begins 8 scaled pixels in, so it
        // shows the plain background. Exact colours are left out because they belong to the skin.
        EXPECT_NE(frame->pixel(selected.barX, selected.barY) & 0xFFFFFF, frame->pixel(2, 2) & 0xFFFFFF);
        const Points hovered = pointsOf(view, 1);
        EXPECT_NE(frame->pixel(hovered.barX, hovered.barY) & 0xFFFFFF, frame->pixel(2, 2) & 0xFFFFFF);
        EXPECT_TRUE(system.capturePng(
            shown, (textSnapshotFolder() / ("text-view-skin-" + suffix + ".png")).string()));
    }
}

} // namespace tml::textpainttest
