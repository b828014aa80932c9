// The simple views on image sets made in code: the frame's nine cells (colour fill, corners that do
// not fit, an empty corner, a frame too low, border images at full strength), the picture's
// alignment, crop cell, tiling and compact size, the gradient's band and the light overlay's
// anchor; the generated skin's frame sets, and a window of them drawn with the skin for looking at.
#include "Other/DrawingTestSupport.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGlobalTexture.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CPicture.h"
#include "UI/Resources/CImageSetObject.h"

#include "DrawViewTestSupport.h"

#include <filesystem>

namespace tml::simpleviewtest {

using namespace drawviewtest;

constexpr uint32_t kRed = 0xA00000;   // slot 0: corners
constexpr uint32_t kGreen = 0x00B000; // slot 1: edges
constexpr uint32_t kBlue = 0x0000C0;  // colour 0 ("Panel"): the frame colour, by image 5's slot 0

CColor colorOf(uint32_t rgb) {
    return solid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// A frame's eight pieces: corners left wide, right wide and high in red, edges 4 long in green;
// without corners only the edges and image 5 (4 x 4). Image 5's slot 0 makes colour entry 0
// ("Panel", blue) the frame colour.
void addFramePieces(CImageSet& set, int32_t left, int32_t right, int32_t high, bool corners = true) {
    if (corners) {
        addBlock(set.addImage(6), 0, left, high);
        addBlock(set.addImage(4), 0, left, high);
        addBlock(set.addImage(7), 0, right, high);
    }
    addBlock(set.addImage(5), 0, corners ? right : 4, corners ? high : 4);
    addBlock(set.addImage(3), 1, 4, high);
    addBlock(set.addImage(0), 1, 4, high);
    addBlock(set.addImage(1), 1, left, 4);
    addBlock(set.addImage(2), 1, right, 4);
}

class SimpleViewsTest : public DrawViewTest {
protected:
    void SetUp() override {
        DrawViewTest::SetUp();
        palette.setColor(CString("PanelA"), colorOf(kRed));
        palette.setColor(CString("PanelB"), colorOf(kGreen));
        palette.setColor(CString("Panel"), colorOf(kBlue));
        ui = makeTree();
        root = makeRoot(ui, "window", 256, 128, &palette);
        ASSERT_NE(root, nullptr);
    }

    // A view of tag under the root with the image set, placed and laid out.
    template <typename T>
    T* addSimple(const char* tag, const char* name, CImageSet* images, double x, double y, double width,
                 double height, std::vector<std::pair<const char*, const char*>> attributes = {}) {
        attributes.push_back({"color-slots", "A|B"});
        T* view = addView<T>(root, name, attributes, tag);
        if (!view) return nullptr;
        if (images) view->imageSet = images;
        place(view, x, y, width, height);
        layOut(root);
        return view;
    }

    // The window drawn from black; the pixel (x, y) as 0xRRGGBB.
    uint32_t pixel(int32_t x, int32_t y) {
        sizeSectors(root, 256, 128);
        renderSectors(root, ++pass);
        return rgb(root->sectorMap->sector(x / 128, y / 128)->bitmap, x % 128, y % 128);
    }
    // Whether any pixel of the rectangle has that colour.
    bool anyOf(uint32_t color, int32_t left, int32_t top, int32_t width, int32_t height) {
        pixel(0, 0);
        for (int32_t y = top; y < top + height; ++y)
            for (int32_t x = left; x < left + width; ++x)
                if (rgb(root->sectorMap->sector(x / 128, y / 128)->bitmap, x % 128, y % 128) == color)
                    return true;
        return false;
    }
    static CRect cellOf(const CFrame* frame, int column, int row) {
        return frame->cells[frame->borderCells[column][row]]->requestedRect;
    }

    CPalette palette;
    CObject* ui = nullptr;
    TPainter* root = nullptr;
    int32_t pass = 0;
};

TEST_F(SimpleViewsTest, AFrameWithoutBordersFillsItselfInImageFivesColourAndNeedsIt) {
    CImageSet withColor;
    addFramePieces(withColor, 8, 8, 8);
    CImageSet withoutColor;
    addBlock(withoutColor.addImage(0), 0, 4, 4);
    auto* plain = addSimple<CFrame>("ui:frame", "plain", &withColor, 10, 10, 40, 30);
    auto* colourless = addSimple<CFrame>("ui:shadow", "colourless", &withoutColor, 100, 10, 40, 30);
    ASSERT_TRUE(plain && colourless);
    EXPECT_FALSE(plain->hasBorders);
    EXPECT_EQ(plain->cells.count(), 2) << "no border cells";
    EXPECT_TRUE(plain->isPaintable(1));
    EXPECT_FALSE(colourless->isPaintable(1));
    EXPECT_EQ(pixel(10, 10), kBlue);
    EXPECT_EQ(pixel(49, 39), kBlue);
    EXPECT_EQ(pixel(50, 40), 0u);
    EXPECT_EQ(pixel(110, 20), 0u);
}

TEST_F(SimpleViewsTest, ABorderedFrameDrawsCornersEdgesAndTheCentreInTheirCells) {
    CImageSet pieces;
    addFramePieces(pieces, 8, 8, 8);
    auto* frame = addSimple<CFrame>("ui:frame", "frame", &pieces, 16, 16, 64, 48, {{"has-borders", "true"}});
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->cells.count(), 11);
    EXPECT_TRUE(frame->isPaintable(1));
    EXPECT_EQ(cellOf(frame, 1, 1), (CRect{24, 24, 48, 32}));
    struct Probe {
        int32_t x, y;
        uint32_t color;
    };
    for (const Probe& p :
         {Probe{16, 16, kRed}, Probe{79, 16, kRed}, Probe{16, 63, kRed}, Probe{79, 63, kRed},
          Probe{48, 16, kGreen}, Probe{48, 63, kGreen}, Probe{16, 40, kGreen}, Probe{79, 40, kGreen},
          Probe{48, 40, kBlue}, Probe{15, 15, 0u}, Probe{80, 64, 0u}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(pixel(p.x, p.y), p.color);
    }

    // 0.05 pixels high: nothing is drawn and the cells stay where they were.
    frame->viewArea->setHeight(0.05);
    layOut(root);
    EXPECT_FALSE(frame->isPaintable(2));
    EXPECT_EQ(cellOf(frame, 1, 1), (CRect{24, 24, 48, 32}));
    EXPECT_FALSE(anyOf(kBlue, 16, 16, 64, 48));
}

TEST_F(SimpleViewsTest, CornersThatDoNotFitShareTheExcessAndAnEmptyTopLeftCellDrawsNothing) {
    // Corners 20 and 12 wide in a frame 24 wide: columns 16, 0 and 8, so no top or bottom edge.
    CImageSet wide;
    addFramePieces(wide, 20, 12, 8);
    auto* frame = addSimple<CFrame>("ui:frame", "narrow", &wide, 16, 16, 24, 40, {{"has-borders", "true"}});
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isPaintable(1));
    EXPECT_EQ(cellOf(frame, 0, 0), (CRect{16, 16, 16, 8}));
    EXPECT_EQ(cellOf(frame, 1, 0).width, 0.0);
    EXPECT_EQ(cellOf(frame, 2, 0), (CRect{32, 16, 8, 8}));
    // The right column's image is aligned right in its cell.
    EXPECT_EQ(frame->borderImagePos[2][0].x, 40 - 12);
    EXPECT_FALSE(anyOf(kGreen, 16, 16, 24, 8));
    EXPECT_FALSE(anyOf(kGreen, 16, 48, 24, 8));
    EXPECT_TRUE(anyOf(kGreen, 16, 24, 24, 24)) << "the side edges";

    // Without corner images the top-left cell is empty: no fill, no edges.
    CImageSet edgesOnly;
    addFramePieces(edgesOnly, 8, 8, 8, false);
    auto* cornerless =
        addSimple<CFrame>("ui:frame", "cornerless", &edgesOnly, 100, 16, 60, 40, {{"has-borders", "true"}});
    ASSERT_NE(cornerless, nullptr);
    EXPECT_FALSE(cornerless->isPaintable(1));
    EXPECT_FALSE(anyOf(kGreen, 100, 16, 60, 40) || anyOf(kBlue, 100, 16, 60, 40));
}

TEST_F(SimpleViewsTest, BordersIgnoringTheColourOpacityStayAtFullStrengthWhileTheCentreFades) {
    CImageSet pieces;
    addFramePieces(pieces, 8, 8, 8);
    auto* full = addSimple<CFrame>(
        "ui:frame", "full", &pieces, 0, 0, 40, 40,
        {{"has-borders", "true"}, {"draw-opacity", "0.5"}, {"is-ignore-color-opacity", "true"}});
    auto* faded = addSimple<CFrame>("ui:frame", "faded", &pieces, 100, 0, 40, 40,
                                    {{"has-borders", "true"}, {"draw-opacity", "0.5"}});
    ASSERT_TRUE(full && faded);
    EXPECT_EQ(pixel(0, 0), kRed);
    EXPECT_EQ(pixel(20, 0), kGreen);
    EXPECT_NEAR(double(pixel(20, 20) & 0xFF), 0x60, 1) << "the centre at half";
    EXPECT_NEAR(double(pixel(100, 0) >> 16), 0x50, 1);
    EXPECT_NEAR(double(pixel(120, 20) & 0xFF), 0x60, 1);
}

TEST_F(SimpleViewsTest, APictureAlignsCropsAndTilesItsImage) {
    CImageSet block;
    addBlock(block.addImage(0), 0, 30, 10);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> attributes;
        double scale;
        int32_t offsetX; // of the image from the view's left edge
        bool ownCell;
        double inset; // of the picture cell, left and right
    };
    const Case cases[] = {
        {"no alignment", {}, 1.0, 0, true, 0},
        {"capital Center", {{"pic-alignment-h", "Center"}}, 1.0, 0, true, 0},
        // 100 + 7.5 rounds to 108.
        {"centre", {{"pic-alignment-h", "center"}}, 1.0, 8, true, 0},
        {"right", {{"pic-alignment-h", "right"}}, 1.0, 15, true, 0},
        {"crop 0", {{"crop", "0"}}, 1.0, 0, false, 0},
        {"crop empty", {{"crop", ""}}, 1.0, 0, true, 0},
        // 10 on the left and the right at scale 2: 20 pixels each.
        {"crop lr10", {{"crop", "lr10"}}, 2.0, 20, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawtest::ScaleGuard scale(c.scale);
        auto* picture = addSimple<CPicture>("ui:picture", c.name, &block, 100, 20, 45, 30, c.attributes);
        ASSERT_NE(picture, nullptr);
        const CRect total = picture->lastTotalRect;
        if (c.scale == 1.0) {
            EXPECT_EQ(total, (CRect{100, 20, 45, 30}));
        }
        EXPECT_EQ(picture->imagePos.x, int32_t(total.x) + c.offsetX);
        EXPECT_EQ(picture->imagePos.y, int32_t(total.y));
        EXPECT_EQ(picture->pictureCell != picture->totalCellIndex, c.ownCell);
        EXPECT_EQ(picture->cells[picture->pictureCell]->requestedRect,
                  (CRect{total.x + c.inset, total.y, total.width - 2 * c.inset, total.height}));
        CObject::destroyTree(picture);
    }

    // A 16-wide picture (green first column) tiled across 50 pixels: four copies, the last cut to 2.
    CImageSet striped;
    CImage* image = striped.addImage(0);
    addBlock(image, 0, 16, 4);
    addBlock(image, 1, 1, 4, 0, 0, 16, 4);
    auto* tiled =
        addSimple<CPicture>("ui:picture", "tiled", &striped, 0, 0, 50, 4, {{"is-tiling-x", "true"}});
    ASSERT_NE(tiled, nullptr);
    std::string row;
    pixel(0, 0);
    for (int32_t x = 0; x < 52; ++x) {
        const uint32_t c = rgb(root->sectorMap->sector(0, 0)->bitmap, x, 1);
        row += c == kGreen ? 'G' : c == kRed ? 'r' : '.';
    }
    EXPECT_EQ(row, "Grrrrrrrrrrrrrrr"
                   "Grrrrrrrrrrrrrrr"
                   "Grrrrrrrrrrrrrrr"
                   "Gr..");
}

TEST_F(SimpleViewsTest, APicturePublishesItsImageSizeInLayoutUnits) {
    drawtest::ScaleGuard scale(1.5);
    CImageSet big;
    addBlock(big.addImage(0), 0, 60, 30);
    CImageSet none;
    auto* picture = addSimple<CPicture>("ui:picture", "sized", &big, 0, 0, 10, 10);
    auto* empty = addSimple<CPicture>("ui:picture", "empty", &none, 0, 0, 10, 10);
    ASSERT_TRUE(picture && empty);
    ASSERT_EQ(takeMessage(picture->measureContent()), "");
    ASSERT_EQ(takeMessage(empty->measureContent()), "");
    EXPECT_EQ(picture->getAttrReal(CString("compact-width")), 40.0);
    EXPECT_EQ(picture->getAttrReal(CString("compact-height")), 20.0);
    EXPECT_EQ(empty->getAttrReal(CString("compact-width")), 0.0);
    EXPECT_EQ(empty->getAttrReal(CString("compact-height")), 0.0);
}

TEST_F(SimpleViewsTest, TheGradientBandRisesToFullInTheMiddleAndFallsAgain) {
    struct Case {
        int32_t rows;
        std::vector<int> alphas;
    };
    for (const Case& c : {Case{4, {0, 127, 255, 127}}, Case{5, {0, 85, 170, 255, 170}}, Case{1, {0}}}) {
        std::vector<uint8_t> band(size_t(c.rows) * CGradient::kBandWidth * 4, 0);
        CGradient::fillBand(band.data(), c.rows);
        std::vector<int> alphas;
        for (int32_t row = 0; row < c.rows; ++row)
            alphas.push_back(band[size_t(row) * CGradient::kBandWidth * 4 + 3]);
        EXPECT_EQ(alphas, c.alphas) << c.rows << " rows";
        EXPECT_EQ(band[size_t(c.rows) * CGradient::kBandWidth * 4 - 4], 255) << "white";
    }

    // A view 4 high shows the band in its colour at those alphas.
    auto* gradient = addSimple<CGradient>("ui:overlay-gradient", "gradient", nullptr, 0, 0, 32, 4);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->imageSet, gradient->gradientImageSet);
    EXPECT_EQ(gradient->gradientRows, 4);
    std::vector<int> reds;
    for (int32_t y = 0; y < 5; ++y) reds.push_back(int(pixel(5, y) >> 16));
    EXPECT_EQ(reds[0], 0);
    EXPECT_NEAR(reds[1], 0x50, 1);
    EXPECT_EQ(reds[2], 0xA0);
    EXPECT_NEAR(reds[3], 0x50, 1);
    EXPECT_EQ(reds[4], 0);

    // "image-set" leaves the band's set; a band is made again only for a change of 2 rows or more,
    // never above 512 rows, and a height that rounds below zero makes none.
    EXPECT_EQ(takeMessage(gradient->setAttribute(CString("image-set"), CString("shared::is.nowhere"), true)),
              "");
    EXPECT_EQ(gradient->imageSet, gradient->gradientImageSet);
    struct Step {
        double height;
        int32_t rows;
    };
    for (const Step& s : {Step{100, 100}, Step{101, 100}, Step{102, 102}, Step{800, 512}, Step{-3.4, 0},
                          Step{100, 100}, Step{-0.6, 0}}) {
        SCOPED_TRACE(s.height);
        ASSERT_EQ(takeMessage(gradient->handleViewAreaUpdate(CRect{0, 0, 32, s.height}, CRect{0, 0, 32, 1})),
                  "");
        EXPECT_EQ(gradient->gradientRows, s.rows);
        EXPECT_EQ(gradient->gradientLayer->fullHeight(), s.rows);
    }
}

TEST_F(SimpleViewsTest, TheLightOverlayIsAnchoredToTheWindow) {
    drawtest::ScaleGuard scale(1.0);
    auto* big = makeRoot(ui, "big-window", 800, 600, &palette);
    ASSERT_NE(big, nullptr);
    CImageSet light;
    addBlock(light.addImage(0), 0, 400, 300);
    auto* overlay =
        addView<CGlobalTexture>(big, "light", {{"pos-x", "0.5"}, {"pos-y", "0"}}, "ui:overlay-global-light");
    auto* unanchored = addView<CGlobalTexture>(big, "unanchored", {}, "ui:overlay-global-light");
    ASSERT_TRUE(overlay && unanchored);
    for (CGlobalTexture* view : {overlay, unanchored}) {
        view->imageSet = &light;
        place(view, 100, 40, 300, 200);
    }
    layOut(big);
    EXPECT_EQ(overlay->imagePos.x, 225);
    EXPECT_EQ(overlay->imagePos.y, -140);
    // Without anchors: centred on the window's corner, plus a quarter of the view's offset.
    EXPECT_EQ(unanchored->imagePos.x, -200 + 25);
    EXPECT_EQ(unanchored->imagePos.y, -150 + 10);
}

// ---- The generated skin ---------------------------------------------------------------------------

// The snapshots go beside the test stores in the build folder.
std::filesystem::path simpleSnapshotFolder() {
    return drawtest::snapshotFolder();
}

TEST_F(SimpleViewsTest, TheSkinsFrameSetsHoldTheEightPiecesAndDrawAWindowForLookingAt) {
    loadSkin();
    for (const char* name : {"is.frame", "is.shadow"}) {
        SCOPED_TRACE(name);
        auto* object = dynamic_cast<CImageSetObject*>(shared->findObject(CString(name)));
        ASSERT_TRUE(object && object->imageSet());
        const CImageSetRange* range = object->imageSet()->findRange(CString());
        ASSERT_NE(range, nullptr);
        for (int32_t piece = 0; piece < 8; ++piece) {
            const CImage* image = object->imageSet()->image(range->first + piece);
            ASSERT_TRUE(image && !image->layers().isEmpty()) << piece;
        }
    }

    const int32_t width = 360, height = 200;
    TPainter* window = addSkinWindow(ui, "skin-window", width, height);
    ASSERT_NE(window, nullptr);
    auto* back = addView<CPicture>(
        window, "back", {{"image-set", "shared::is.globallight"}, {"color", "ShadowLight"}}, "ui:picture");
    auto* shadow = addView<CFrame>(window, "shadow",
                                   {{"image-set", "shared::is.shadow"},
                                    {"color", "Shadow"},
                                    {"has-borders", "true"},
                                    {"draw-opacity", "0.33"}},
                                   "ui:shadow");
    auto* panel = addView<CFrame>(
        window, "panel", {{"image-set", "shared::is.frame"}, {"color", "Panel"}, {"has-borders", "true"}},
        "ui:frame");
    auto* band = addView<CGradient>(window, "band", {{"color", "ShadowLight"}, {"is-tiling-x", "true"}},
                                    "ui:overlay-gradient");
    ASSERT_TRUE(back && shadow && panel && band);
    place(back, 0, 0, width, height);
    place(shadow, 20, 20, 220, 150);
    place(panel, 28, 28, 204, 134);
    place(band, 260, 20, 80, 160);
    layOut(window);
    const WindowHandle shown = drawSectors(window, width, height);
    const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
    ASSERT_NE(frame, nullptr);
    // Relations only: the panel's face differs from what lies around it.
    EXPECT_NE(frame->pixel(130, 95) & 0xFFFFFF, frame->pixel(250, 95) & 0xFFFFFF);
    EXPECT_TRUE(system.capturePng(shown, (simpleSnapshotFolder() / "simple-views.png").string()));
}

} // namespace tml::simpleviewtest
