// The ruler painted: which tick image each side, kind and variant draws (a synthetic image set whose
// images carry their own number as a pixel pattern), when the ruler paints at all, and snapshots of
// rulers with labels in the generated skin for looking at.
#include "Core/Application.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CMinMax.h"
#include "UI/CRuler.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"

#include "Other/DrawingTestSupport.h"
#include "UI/DrawViewTestSupport.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace tml::rulerpainttest {

using namespace drawviewtest;

// Drives rulers through layout, update and painting and checks what comes out. One test puts marks
// on four rulers by hand and reads back image numbers coded as pixels, one asks only whether a
// ruler is paintable, and one renders rulers with labels in the skin and saves pictures. In all of
// them layOut has to run before marks are looked at, because the update pass inside it fills
// markMap. Mark points are in window pixels, so they can be used directly to look up a drawn
// pixel.
constexpr int32_t kCodeBits = 5;
// White, the colour the first test gives the palette entry "Tick". codeAt compares all 24 bits, so
// a pixel blended with anything darker does not count as lit.
constexpr uint32_t kTick = 0xFFFFFF;

// Image number of a 6 x 6 picture: its top-left pixel lit, and bit b of number lit at (b + 1, 0)
// and at (0, b + 1), so it reads back along either direction from the point it was drawn at.
void addCodedImage(CImageSet& set, int32_t number) {
    CImage* image = set.addImage(number);
    addBlock(image, 0, 1, 1, 0, 0, 6, 6);
    // Number 5 is binary 00101, so bits 0 and 2 light (1, 0) and (3, 0) along the top and (0, 1)
    // and (0, 3) down the left side. Five bits reach up to 31, and together with the corner they
    // fill the six pixels of a side exactly; a larger number would lose its high bits here.
    for (int32_t bit = 0; bit < kCodeBits; ++bit)
        if (number >> bit & 1) {
            addBlock(image, 0, 1, 1, bit + 1, 0, 6, 6);
            addBlock(image, 0, 1, 1, 0, bit + 1, 6, 6);
        }
}

// The snapshots go beside the test stores in the build folder.
std::filesystem::path rulerSnapshotFolder() {
    return drawtest::snapshotFolder();
}

// Adds two pixel readers to the drawing fixture. Both look at the root's sectors, so they need
// sizeSectors and renderSectors to have run; the snapshot test reads a window frame instead.
class RulerPaintTest : public DrawViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), CParamInterfaceClassTags::rows()};
    }

    // The pixel (x, y) of the root's sectors as 0xRRGGBB.
    static uint32_t pixel(CView* root, int32_t x, int32_t y) {
        // Sectors are 128 pixels square: x = 150 is column 22 of sector 1. The point must be
        // non-negative and inside the size given to sizeSectors.
        return rgb(root->sectorMap->sector(x / 128, y / 128)->bitmap, x % 128, y % 128);
    }
    // The image number drawn at point, read along the ruler's depth; -1 without the lit corner.
    static int32_t codeAt(CView* root, CIntPoint point, bool vertical) {
        // The corner is lit in every coded image, number 0 included, so "nothing drawn here" stays
        // distinct from image 0.
        if (pixel(root, point.x, point.y) != kTick) return -1;
        int32_t code = 0;
        for (int32_t bit = 0; bit < kCodeBits; ++bit) {
            // Ticks of one ruler follow each other along its length. Reading across it, to the
            // right on a vertical ruler and downward on a horizontal one, keeps a neighbour's
            // pixels out of the code.
            const int32_t x = point.x + (vertical ? bit + 1 : 0);
            const int32_t y = point.y + (vertical ? 0 : bit + 1);
            if (pixel(root, x, y) == kTick) code |= 1 << bit;
        }
        return code;
    }
};

// The expected image is kind * 8 + side * 2, plus 1 when the hairlines point outward. Kinds 0 to 2
// and sides 0 to 3 give 24 different numbers, 0 to 23, so a mix-up of kind, side or direction
// shows as a wrong number. Kind 1 on the right ruler, outward, is 8 + 6 + 1 = 15.
TEST_F(RulerPaintTest, EachSideKindAndVariantDrawsItsOwnImage) {
    CPalette palette;
    palette.setColor(CString("Tick"), solid(255, 255, 255));
    CObject* ui = makeTree();
    ASSERT_NE(add<CMinMax>(ui, "ui:min-max", "range", {{"min", "-60"}, {"max", "0"}}), nullptr);
    TPainter* root = makeRoot(ui, "window", 200, 200, &palette);
    ASSERT_NE(root, nullptr);
    CView* ruled = addView(root, "ruled", {{"placement", "overlay"}});
    ASSERT_NE(ruled, nullptr);
    // Leaves 40 pixels free on each side of the 200 x 200 window, room for rulers 20 thick.
    place(ruled, 40, 40, 120, 120);
    CImageSet images;
    for (int32_t number = 0; number < 24; ++number) addCodedImage(images, number);
    images.setRange(CString(), 0, 23);
    struct Side {
        const char* placement;
        int32_t side;
        bool vertical;
        CRuler* ruler = nullptr;
    };
    std::vector<Side> sides = {
        {"top", 0, false}, {"bottom", 1, false}, {"left", 2, true}, {"right", 3, true}};
    for (Side& s : sides) {
        s.ruler = addView<CRuler>(root, s.placement,
                                  {{"placement", s.placement},
                                   {"min-max", "ui.range"},
                                   {"ruled-view", "ui.window.ruled"},
                                   {"is-show-hairlines", "true"},
                                   {"ruler-size", "20"},
                                   {"color-slots", "/Tick"},
                                   {"ruler-stepping", "1/6"}},
                                  "ui:ruler");
        ASSERT_NE(s.ruler, nullptr);
        // The rulers get a pointer to a set on the test's stack, so nothing may be rendered from
        // them after the test body ends.
        s.ruler->imageSet = &images;
        // The ruler sets its thickness; its length is the description's to give.
        if (s.vertical)
            s.ruler->viewArea->setHeight(200);
        else
            s.ruler->viewArea->setWidth(200);
    }
    layOut(root);
    sizeSectors(root, 200, 200);
    int32_t pass = 0;
    for (bool inward : {true, false}) {
        // One mark of each kind, well apart inside each ruler's own area.
        for (Side& s : sides) {
            ASSERT_GT(s.ruler->markMap.count(), 0) << s.placement << ": the update made marks";
            s.ruler->hairlineInward = inward;
            // The layout's update pass has already made marks for the range. They are dropped so
            // that no other tick can lie over the three placed below; another update would replace
            // these in turn.
            s.ruler->markMap.clear();
            const CRect own = s.ruler->viewArea->totalRect();
            for (int32_t kind = 0; kind < 3; ++kind) {
                // The marks lie at 30, 42 and 54 along the ruler. With images 6 pixels wide, 6
                // pixels stay free between neighbours. From depth 4 the code is read up to depth
                // 9, inside the ruler's thickness of 20.
                const int32_t along = 30 + 12 * kind;
                const CIntPoint point = s.vertical ? CIntPoint{int32_t(own.x) + 4, int32_t(own.y) + along}
                                                   : CIntPoint{int32_t(own.x) + along, int32_t(own.y) + 4};
                s.ruler->markMap.findOrInsert(kind)->value().add(point);
            }
        }
        // Both rounds use the same points, so each needs a render of its own before its codes are
        // read.
        renderSectors(root, ++pass);
        for (const Side& s : sides)
            for (int32_t kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(std::string(s.placement) + (inward ? " inward" : " outward"));
                const CIntPoint point = s.ruler->markMap.find(kind)->value()[0];
                EXPECT_EQ(codeAt(root, point, s.vertical), kind * 8 + s.side * 2 + (inward ? 0 : 1))
                    << "kind " << kind;
            }
    }
}

// Asks isPaintable directly and renders nothing, so the window gets no palette. Two conditions
// must hold together: hairlines are shown and markMap has an entry. The hidden ruler fails the
// first with marks present, the shown one fails the second after the clear.
TEST_F(RulerPaintTest, ARulerPaintsOnlyWithHairlinesShownAndMarksKept) {
    CObject* ui = makeTree();
    ASSERT_NE(add<CMinMax>(ui, "ui:min-max", "range", {{"min", "-60"}, {"max", "0"}}), nullptr);
    TPainter* root = makeRoot(ui, "window", 200, 200, nullptr);
    ASSERT_NE(root, nullptr);
    CView* ruled = addView(root, "ruled", {{"placement", "overlay"}});
    ASSERT_NE(ruled, nullptr);
    place(ruled, 40, 0, 120, 200);
    auto* hidden = addView<CRuler>(root, "hidden",
                                   {{"placement", "left"},
                                    {"min-max", "ui.range"},
                                    {"ruled-view", "ui.window.ruled"},
                                    {"is-show-hairlines", "false"},
                                    {"ruler-size", "20"},
                                    {"ruler-stepping", "1/6"}},
                                   "ui:ruler");
    auto* shown = addView<CRuler>(root, "shown",
                                  {{"placement", "right"},
                                   {"min-max", "ui.range"},
                                   {"ruled-view", "ui.window.ruled"},
                                   {"is-show-hairlines", "true"},
                                   {"ruler-size", "20"},
                                   {"ruler-stepping", "1/6"}},
                                  "ui:ruler");
    ASSERT_TRUE(hidden && shown);
    layOut(root);
    // Marks are made even with the hairlines off. Without this check the next one could pass
    // merely because there were no marks.
    EXPECT_GT(hidden->markMap.count(), 0);
    EXPECT_FALSE(hidden->isPaintable(1)) << "hairlines off: nothing to paint although marks exist";
    EXPECT_TRUE(shown->isPaintable(1));
    shown->markMap.clear();
    EXPECT_FALSE(shown->isPaintable(1)) << "no marks";
    // findOrInsert leaves an entry with an empty point array. The answer depends on the number of
    // entries, not of points.
    shown->markMap.findOrInsert(1);
    EXPECT_TRUE(shown->isPaintable(1)) << "a kind without points still counts";
}

// ---- The generated skin ---------------------------------------------------------------------------

// A decibel ruler left of a graph and a frequency ruler below it, with labels, in the skin's ticks
// and fonts at the product's scales 1.0 and 1.25.
TEST_F(RulerPaintTest, RulersWithLabelsInTheSkinAreDrawnForLookingAt) {
    loadSkin();
    CObject* ui = makeTree();
    ASSERT_EQ(takeEntries(ui->loadDescription(CString("Test/UI/Ruler.xml"), false)),
              std::vector<std::string>{});
    ASSERT_NE(add<CMinMax>(ui, "ui:min-max", "gain", {{"scale-power", "1.0"}, {"min", "-24"}, {"max", "24"}}),
              nullptr);
    ASSERT_NE(add<CMinMax>(ui, "ui:min-max", "frequency",
                           {{"scale-power", "1.0"}, {"min", "20"}, {"max", "20000"}, {"is-log", "true"}}),
              nullptr);
    for (double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        // Held for the whole round, so that the views are made, laid out and captured at one
        // scale.
        drawtest::ScaleGuard guard(scale);
        const std::string suffix = scale == 1.0 ? "1.0" : "1.25";
        // The name becomes part of the dotted path in ruledPath, so it ends in a letter and not in
        // the scale, whose text has a dot of its own. The two rounds need different names because
        // both windows hang below the same ui object.
        const std::string name = std::string("skin-window-") + (scale == 1.0 ? "a" : "b");
        const auto px = [scale](double value) { return std::round(value * scale); };
        // At 1.25 the width 356 becomes exactly 445, while the height 230 becomes 287.5 and rounds
        // up to 288.
        const int32_t width = int32_t(px(356)), height = int32_t(px(230));
        TPainter* root = addSkinWindow(ui, name.c_str(), width, height, true);
        ASSERT_NE(root, nullptr);
        CView* box = addView(root, "box", {});
        ASSERT_NE(box, nullptr);
        place(box, px(20), px(16), px(300), px(200));
        const std::string ruledPath = "ui." + name + ".box.graph";
        // The list keeps only the pointer from ruledPath.c_str(), so ruledPath must stay alive and
        // unchanged until both rulers are made.
        const std::vector<std::pair<const char*, const char*>> common = {{"ruled-view", ruledPath.c_str()},
                                                                         {"is-show-hairlines", "true"},
                                                                         {"is-show-labels", "true"},
                                                                         {"is-hairline-inward", "true"},
                                                                         {"label-tag", "ui:ruler-label"},
                                                                         {"label-font-height", "14"},
                                                                         {"label-shift", "3.0"},
                                                                         {"label-format", "%.0f"},
                                                                         {"color-slots", "/GraphLines"},
                                                                         {"label-text-align", "center"},
                                                                         {"label-unclip-level", "1"},
                                                                         {"step-minor", "3"},
                                                                         {"step-major", "6"}};
        // Puts a ruler's own attributes before the shared ones. No name stands in both lists; one
        // that did would be passed twice.
        auto withCommon = [&](std::vector<std::pair<const char*, const char*>> own) {
            own.insert(own.end(), common.begin(), common.end());
            return own;
        };
        auto* left = addView<CRuler>(box, "gain",
                                     withCommon({{"placement", "left"},
                                                 {"alignment-v", "top"},
                                                 {"min-max", "ui.gain"},
                                                 {"ruler-size", "36"},
                                                 {"label-size", "13"},
                                                 {"ruler-stepping", "1/3 3/6 6/12"}}),
                                     "ui:ruler");
        auto* bottom = addView<CRuler>(box, "frequency",
                                       // A horizontal ruler's labels need room for "20k" side by side.
                                       withCommon({{"placement", "bottom"},
                                                   {"min-max", "ui.frequency"},
                                                   {"ruler-size", "20"},
                                                   {"label-size", "30"}}),
                                       "ui:ruler");
        TPainter* graph = addView<TPainter>(box, "graph", {}, "test:painter");
        ASSERT_TRUE(left && bottom && graph);
        graph->draw = [](TPainter& painter) {
            painter.colorSlots->setColorName(0, CString("/CSBackground"));
            painter.fillCell(painter.totalCellIndex, painter.colorSlots->getColor(0), 255);
        };
        // The graph takes what the rulers leave of the box: 264 x 180 at scale 1.0, and 375 - 45 =
        // 330 by 250 - 25 = 225 at 1.25. Each length is rounded before the subtraction, so the
        // edges fall on whole pixels.
        place(graph, px(36), 0, px(300) - px(36), px(200) - px(20));
        left->viewArea->setHeight(px(200) - px(20));
        bottom->viewArea->setWidth(px(300) - px(36));
        // This layout makes the label views. Before it labelViews is empty, and the loop below
        // would set no font.
        layOut(root);
        // The label template leaves the font to the description; the snapshot gives the skin's.
        for (CRuler* ruler : {left, bottom})
            for (CView* label : ruler->labelViews) {
                ASSERT_EQ(takeMessage(
                              label->setAttribute(CString("font-name"), CString("shared::font.base"), true)),
                          "");
                ASSERT_EQ(
                    takeMessage(label->setAttribute(CString("text-color"), CString("/PanelText"), true)), "");
            }
        ASSERT_EQ(takeMessage(left->setAttribute(CString("image-set"), CString("shared::is.ruler"), true)),
                  "");
        ASSERT_EQ(takeMessage(bottom->setAttribute(CString("image-set"), CString("shared::is.ruler"), true)),
                  "");
        // The fonts, colours and tick images came after the first pass, so both rulers are asked
        // for another one before anything is drawn.
        left->requestUpdate();
        bottom->requestUpdate();
        layOut(root);
        ASSERT_GT(left->labelViews.count(), 2);
        ASSERT_GT(bottom->labelViews.count(), 2);

        const WindowHandle shown = drawSectors(root, width, height);
        const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
        ASSERT_NE(frame, nullptr);
        // Relations only: each ruler's end marks show beside the graph, inside the ruler.
        const CRect ruled = graph->viewArea->totalRect();
        // Pixel (2, 2) lies in the margin outside the box and stands for the bare background; any
        // other colour counts as drawn. The mask leaves the top byte out of the comparison.
        const auto drawn = [&](int32_t x, int32_t y) {
            return (frame->pixel(x, y) & 0xFFFFFF) != (frame->pixel(2, 2) & 0xFFFFFF);
        };
        const auto* ends = left->markMap.find(CRulerScale::kEndTick);
        ASSERT_NE(ends, nullptr);
        const CArray<CIntPoint>& leftEnds = ends->value();
        ASSERT_GT(leftEnds.count(), 0);
        for (const CIntPoint& mark : leftEnds) EXPECT_TRUE(drawn(int32_t(ruled.x) - 1, mark.y)) << mark.y;
        // Any tick will do here, so the first kind in the map is taken. The row looked at is the
        // first one below the graph, which itself ends at y + height - 1.
        const auto* firstKind = bottom->markMap.begin().node();
        ASSERT_NE(firstKind, nullptr);
        const CArray<CIntPoint>& bottomMarks = firstKind->value();
        ASSERT_GT(bottomMarks.count(), 0);
        EXPECT_TRUE(drawn(bottomMarks[0].x, int32_t(ruled.y + ruled.height))) << bottomMarks[0].x;
        // The scale is part of the file name, so the second round does not overwrite the first
        // picture.
        EXPECT_TRUE(
            system.capturePng(shown, (rulerSnapshotFolder() / ("ruler-skin-" + suffix + ".png")).string()));
    }
}

} // namespace tml::rulerpainttest
