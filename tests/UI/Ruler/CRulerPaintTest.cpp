// The ruler painted: which tick image each side, kind and variant draws (a synthetic image set whose
// images carry their own number as a pixel pattern), when the ruler paints at all, and snapshots of
// rulers with labels in the generated skin for looking at.
#include "UI/CRuler.h"
#include "Core/Application.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CMinMax.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"

#include "Other/DrawingTestSupport.h"
#include "UI/DrawViewTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tml::rulerpainttest {

using namespace drawviewtest;

constexpr int32_t kCodeBits = 5;
constexpr uint32_t kTick = 0xFFFFFF;

// Image number of a 6 x 6 picture: its top-left pixel lit, and bit b of number lit at (b + 1, 0)
// and at (0, b + 1), so it reads back along either direction from the point it was drawn at.
void addCodedImage(CImageSet& set, int32_t number) {
    CImage* image = set.addImage(number);
    addBlock(image, 0, 1, 1, 0, 0, 6, 6);
    for (int32_t bit = 0; bit < kCodeBits; ++bit)
        if (number >> bit & 1) {
            addBlock(image, 0, 1, 1, bit + 1, 0, 6, 6);
            addBlock(image, 0, 1, 1, 0, bit + 1, 6, 6);
        }
}

// The snapshots go beside the test stores in the build folder.
std::filesystem::path rulerSnapshotFolder() {
    std::filesystem::path folder =
        std::filesystem::path(TML_TEST_STORES).parent_path().parent_path() / "view-snapshots";
    std::filesystem::create_directories(folder);
    return folder;
}

class RulerPaintTest : public DrawViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), CParamInterfaceClassTags::rows()};
    }

    // The pixel (x, y) of the root's sectors as 0xRRGGBB.
    static uint32_t pixel(CView* root, int32_t x, int32_t y) {
        return rgb(root->sectorMap->sector(x / 128, y / 128)->bitmap, x % 128, y % 128);
    }
    // The image number drawn at point, read along the ruler's depth; -1 without the lit corner.
    static int32_t codeAt(CView* root, CIntPoint point, bool vertical) {
        if (pixel(root, point.x, point.y) != kTick) return -1;
        int32_t code = 0;
        for (int32_t bit = 0; bit < kCodeBits; ++bit) {
            const int32_t x = point.x + (vertical ? bit + 1 : 0);
            const int32_t y = point.y + (vertical ? 0 : bit + 1);
            if (pixel(root, x, y) == kTick) code |= 1 << bit;
        }
        return code;
    }
};

TEST_F(RulerPaintTest, EachSideKindAndVariantDrawsItsOwnImage) {
    CPalette palette;
    palette.setColor(CString("Tick"), solid(255, 255, 255));
    CObject* ui = makeTree();
    ASSERT_NE(add<CMinMax>(ui, "ui:min-max", "range", {{"min", "-60"}, {"max", "0"}}), nullptr);
    TPainter* root = makeRoot(ui, "window", 200, 200, &palette);
    ASSERT_NE(root, nullptr);
    CView* ruled = addView(root, "ruled", {{"placement", "overlay"}});
    ASSERT_NE(ruled, nullptr);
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
    std::vector<Side> sides = {{"top", 0, false}, {"bottom", 1, false}, {"left", 2, true}, {"right", 3, true}};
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
            s.ruler->markMap.clear();
            const CRect own = s.ruler->viewArea->totalRect();
            for (int32_t kind = 0; kind < 3; ++kind) {
                const int32_t along = 30 + 12 * kind;
                const CIntPoint point = s.vertical ? CIntPoint{int32_t(own.x) + 4, int32_t(own.y) + along}
                                                   : CIntPoint{int32_t(own.x) + along, int32_t(own.y) + 4};
                s.ruler->markMap.findOrInsert(kind)->value().add(point);
            }
        }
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
    EXPECT_GT(hidden->markMap.count(), 0);
    EXPECT_FALSE(hidden->isPaintable(1)) << "hairlines off: nothing to paint although marks exist";
    EXPECT_TRUE(shown->isPaintable(1));
    shown->markMap.clear();
    EXPECT_FALSE(shown->isPaintable(1)) << "no marks";
    shown->markMap.findOrInsert(1);
    EXPECT_TRUE(shown->isPaintable(1)) << "a kind without points still counts";
}

} // namespace tml::rulerpainttest
