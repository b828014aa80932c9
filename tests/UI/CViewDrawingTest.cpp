// The drawing operations of views on a palette and an image set made in code: cells cut to the
// view and rounded to whole pixels, images numbered within the view's range and tiled across
// sectors, the disabled colours, aligned image positions, and curves that continue across sectors.
#include "Other/DrawingTestSupport.h"

#include "DrawViewTestSupport.h"

#include <algorithm>

namespace tml::viewdrawtest {

using namespace drawviewtest;

// Paints known colours through real views and checks single pixels against these constants.
// CodeSkin puts the colours into a palette and an image set, the fixture hands both to a window
// and a 300 x 50 painter, and each test stores its drawing calls in view->draw before Sector
// renders one 128-pixel column at a time. The slot and override colours all differ, so a sampled
// pixel tells which one was used, and 0 means that nothing was drawn there.
constexpr uint32_t kPanel = 0x203040;
constexpr uint32_t kSlotColors[] = {0xA00000, 0x00B000, 0x0000C0, 0xD0D000};
constexpr uint32_t kDisabled = 0x112233;
constexpr uint32_t kDisabledText = 0x445566;
constexpr uint32_t kCurve = 0xF08020;

// The casts keep the low eight bits of each shift: 0xF08020 gives 0xF0, 0x80 and 0x20.
CColor colorOf(uint32_t rgb) {
    return solid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// The palette and pictures of these tests: images 0 to 3 are 4 x 4 blocks in slots 0 to 3 (named
// "A" to "D" by the views), the range "Pushed" holds images 2 and 3, and image 4 is a 30 x 4 block
// in a picture 50 wide, for tiling.
struct CodeSkin {
    CodeSkin() {
        palette.setColor(CString("Panel"), colorOf(kPanel));
        const char* names[] = {"PanelA", "PanelB", "PanelC", "PanelD"};
        for (int i = 0; i < 4; ++i) {
            palette.setColor(CString(names[i]), colorOf(kSlotColors[i]));
            // Image i is painted in slot i, so the colour found on screen identifies the image
            // that was picked.
            addBlock(images.addImage(i), i, 4, 4);
        }
        palette.setColor(CString("Disabled"), colorOf(kDisabled));
        palette.setColor(CString("DisabledText"), colorOf(kDisabledText));
        // The block fills 30 of the picture's 50 columns, so repeated tiles show 30 coloured
        // columns and then a gap of 20.
        addBlock(images.addImage(4), 0, 30, 4, 0, 0, 50, 4);
        // Both ends belong to the range: relative index 0 is image 2 and relative index 1 is image
        // 3.
        images.setRange(CString("Pushed"), 2, 3);
        curve = colorOf(kCurve);
    }
    CPalette palette;
    CImageSet images;
    CColor curve;
};

// A 128 x 128 sector bitmap.
struct Sector {
    // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    Sector() { EXPECT_EQ(bitmap.resize(128, 128), nullptr); }
    // Renders view into sector (column, 0) from black.
    void render(CView* view, int32_t column) {
        clear(bitmap);
        // Column c shows x from 128 * c to 128 * c + 127, while at() takes positions inside the
        // bitmap. Tests therefore subtract the sector's start, as in 280 - 256 = 24 for column 2.
        view->render(&bitmap, column, 0, CIntRect{0, 0, 128, 128});
    }
    uint32_t at(int32_t x, int32_t y) const { return rgb(bitmap, x, y); }
    CLinearBitmap bitmap;
};

class ViewDrawingTest : public DrawViewTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // root and view without checking them for null.
        DrawViewTest::SetUp();
        CObject* ui = makeTree();
        root = makeRoot(ui, "window", 400, 100, &skin.palette);
        ASSERT_NE(root, nullptr);
        // The slot names complete the default prefix "Panel" to the palette's "PanelA" to
        // "PanelD". At 300 pixels wide, the view reaches into sector columns 0, 1 and 2.
        view = addPainter(root, "view", 0, 0, 300, 50, {{"color-slots", "A|B|C|D"}});
        ASSERT_NE(view, nullptr);
        view->imageSet = &skin.images;
    }

    // The views are given the addresses of its palette and images, so it must exist for as long as
    // they render.
    CodeSkin skin;
    TPainter* root = nullptr;
    TPainter* view = nullptr;
    Sector sector;
};

TEST_F(ViewDrawingTest, CellsAreCutToTheViewAndRoundedToWholePixels) {
    // The first added cell gets index 2 because a view starts with its clip cell at 0 and its
    // total cell at 1.
    ASSERT_EQ(view->addCell(), 2);
    ASSERT_EQ(view->addCell(), 3);
    EXPECT_EQ(view->cells[2]->sectorColumns, 0) << "empty until placed";
    const CRect clip = view->cells[0]->requestedRect;
    // Cells 0 and 1 belong to the view: setting or clearing their rectangles from outside must
    // change nothing.
    view->setCellRect(0, CRect{1, 1, 5, 5});
    view->setCellRect(1, CRect{1, 1, 5, 5});
    view->clearCellRect(1);
    EXPECT_EQ(view->cells[0]->requestedRect, clip);
    EXPECT_EQ(view->cells[1]->rect.width, 300.0);

    // 10.46 to 20.44 covers pixels 11 to 19.
    view->setCellRect(2, CRect{10.46, 5, 9.98, 10});
    view->setCellRect(3, CRect{280, 40, 100, 100});
    const CColor red = colorOf(0xFF0000);
    // The same lambda serves all the renders below, so the differences in the picture come from
    // the cells and the opacity alone.
    view->draw = [&](TPainter& v) {
        v.fillCell(2, &red, 0);
        v.fillCell(3, &red, 0);
    };
    sector.render(view, 0);
    EXPECT_EQ(sector.at(10, 8), 0u);
    EXPECT_EQ(sector.at(11, 8), 0xFF0000u);
    EXPECT_EQ(sector.at(19, 8), 0xFF0000u);
    EXPECT_EQ(sector.at(20, 8), 0u);
    // Cut to the view: x 280 to 300, y 40 to 50.
    EXPECT_EQ(view->cells[3]->rect, (CRect{280, 40, 20, 10}));
    sector.render(view, 2);
    EXPECT_EQ(sector.at(280 - 256, 45), 0xFF0000u);
    EXPECT_EQ(sector.at(300 - 256, 45), 0u);
    EXPECT_EQ(sector.at(290 - 256, 55), 0u);

    // Outside the view, or cleared: nothing.
    view->setCellRect(3, CRect{320, 0, 10, 10});
    EXPECT_EQ(view->cells[3]->sectorColumns, 0);
    view->clearCellRect(2);
    sector.render(view, 0);
    sector.render(view, 2);
    // Counts bytes, four to a pixel, so the fourth byte of each pixel has to be untouched too.
    EXPECT_EQ(std::count(sector.bitmap.pixels(), sector.bitmap.pixels() + 128 * 128 * 4, 0), 128 * 128 * 4);

    // Fills take the draw opacity.
    view->drawOpacity = 0.5;
    view->updateDrawOpacity();
    // Cell 2 was cleared above and needs a rectangle again before a fill can show.
    view->setCellRect(2, CRect{0, 0, 10, 10});
    sector.render(view, 0);
    // Half of 255 over black is about 128; the tolerance of 1 allows for either rounding.
    EXPECT_NEAR(double(sector.at(5, 5) >> 16), 0x80, 1);
    EXPECT_EQ(sector.at(5, 5) & 0xFFFF, 0u);
}

TEST_F(ViewDrawingTest, ImagesAreNumberedWithinTheViewsRange) {
    struct Case {
        const char* imageSetRange;
        // Placed in fromVisual, the look being drawn. When it is not empty, it is looked up
        // instead of the view's own range.
        const char* stateRange;
        int32_t index;
        bool relative;
        int image; // -1: nothing drawn
        const char* logLine;
    };
    // A relative index is added to the start of the range: 1 in "Pushed" is 2 + 1 = image 3, while
    // an absolute 1 stays image 1. The unknown "Nope" does not fall back to the view's "Pushed",
    // which would give image 3; it counts from 0 and logs. The last row asks for 2 + 3 = 5, and
    // the images end at 4.
    const Case cases[] = {
        {"", "", 1, true, 1, nullptr},
        {"Pushed", "", 0, true, 2, nullptr},
        {"Pushed", "", 1, false, 1, nullptr},
        {"", "Pushed", 1, true, 3, nullptr},
        {"Pushed", "Nope", 1, true, 1, "Range not found <Nope>"},
        {"", "", 5, false, -1, nullptr},
        {"", "", -1, false, -1, nullptr},
        {"Pushed", "", 3, true, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.imageSetRange) + "/" + c.stateRange + " " + std::to_string(c.index));
        view->imageSetRange = CString(c.imageSetRange);
        view->fromVisual.imageSetRange = CString(c.stateRange);
        view->draw = [&](TPainter& v) {
            v.drawImage(c.index, c.relative, 10, 10, 1, 1.0, false, false, false);
        };
        // Cleared for each case, since the line count below must cover this render only.
        log.lines.clear();
        sector.render(view, 0);
        // The block covers x and y from 10 to 13, so (11, 11) lies inside it and x 14 is the first
        // column past it. The test for -1 also keeps the colour array from being indexed below its
        // start.
        EXPECT_EQ(sector.at(11, 11), c.image < 0 ? 0u : kSlotColors[c.image]);
        EXPECT_EQ(sector.at(14, 11), 0u);
        EXPECT_EQ(log.lines.size(), c.logLine ? 1u : 0u);
        // A failed EXPECT does not stop the test, so an empty log has to be ruled out before its
        // first line is read.
        if (c.logLine && !log.lines.empty()) {
            EXPECT_EQ(log.lines[0], c.logLine);
        }
    }

    // The queries address images the same way.
    view->imageSetRange = CString("Pushed");
    view->drawImageRange = CString();
    double width = 0, height = 0;
    view->getImageSize(1, true, width, height);
    EXPECT_EQ(width, 4.0);
    EXPECT_EQ(height, 4.0);
    // Index 3 again means image 5, which does not exist: the width of 4 left by the previous call
    // is overwritten with 0.
    view->getImageSize(3, true, width, height);
    EXPECT_EQ(width, 0.0);
    const CColor* color = nullptr;
    int32_t ramp = -1;
    view->getImageColor(0, false, color, ramp);
    // Compares addresses, so the query must return the palette's own entry. That entry is plain
    // "Panel", not the "PanelA" in which image 0 is drawn.
    EXPECT_EQ(color, skin.palette.findColor(CString("Panel"), 0)) << "the colour table's entry of slot 0";
    EXPECT_EQ(ramp, 128);
    view->getImageColor(9, false, color, ramp);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(ramp, 0);
}

TEST_F(ViewDrawingTest, TilesRepeatBothWaysFromThePointAcrossSectors) {
    view->draw = [](TPainter& v) { v.drawImage(4, false, 200, 10, 1, 1.0, true, false, false); };
    // Tiles start at 100, 150, 200 and 250 in the sector of columns 128 to 255.
    sector.render(view, 1);
    // Tiles are 50 apart and 30 wide. The one at 100 covers 100 to 129, which leaves columns 0 and
    // 1 of this sector, and the one at 150 covers 150 to 179, which is 22 to 51 here.
    for (int x : {0, 1, 22, 51, 72, 101, 122, 127}) EXPECT_EQ(sector.at(x, 12), kSlotColors[0]) << x;
    for (int x : {2, 21, 52, 71, 102, 121}) EXPECT_EQ(sector.at(x, 12), 0u) << x;
    sector.render(view, 0);
    // Going left from 200 in steps of 50 reaches 100, 50 and 0, so the pattern also fills the
    // sector before the starting point.
    for (int x : {0, 29, 50, 79, 100, 127}) EXPECT_EQ(sector.at(x, 12), kSlotColors[0]) << x;
    for (int x : {30, 49, 80}) EXPECT_EQ(sector.at(x, 12), 0u) << x;
    EXPECT_EQ(sector.at(5, 14), 0u) << "not tiled down";
}

TEST_F(ViewDrawingTest, AViewDisabledInItsChainDrawsInTheDisabledColours) {
    TPainter* child = addPainter(view, "child", 40, 0, 40, 40, {{"color-slots", "A|B|C|D"}});
    ASSERT_NE(child, nullptr);
    child->imageSet = &skin.images;
    const CImageLayer* glyph = skin.images.image(0)->layers()[0];
    const CColor red = colorOf(0xFF0000);
    child->draw = [&](TPainter& v) {
        // The child's left edge is at 40 and the images are drawn from 40 on: drawing positions
        // count from the window, not from the child. A step of 5 leaves one empty column between
        // blocks.
        for (int i = 0; i < 4; ++i) v.drawImage(i, false, 40 + 5 * i, 0, 1, 1.0, false, false, false);
        // The two layer calls differ in the flag after the opacity. Both paint in the given red
        // while enabled; once disabled, true selects "DisabledText" and false selects "Disabled".
        v.drawImageLayer(glyph, 40, 10, 1, &red, 1.0, true, false);
        v.drawImageLayer(glyph, 50, 10, 1, &red, 1.0, false, false);
    };
    sector.render(child, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sector.at(41 + 5 * i, 1), kSlotColors[i]) << i;
    EXPECT_EQ(sector.at(41, 11), 0xFF0000u);

    // The parent disabled: images in "Disabled", text in "DisabledText", fills in "Disabled".
    ASSERT_EQ(view->setDisabled(true), nullptr);
    sector.render(child, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sector.at(41 + 5 * i, 1), kDisabled) << i;
    EXPECT_EQ(sector.at(41, 11), kDisabledText);
    EXPECT_EQ(sector.at(51, 11), kDisabled);
    child->draw = [&](TPainter& v) { v.fillCell(1, &red, 0); };
    sector.render(child, 0);
    EXPECT_EQ(sector.at(60, 30), kDisabled);
}

TEST_F(ViewDrawingTest, ImagesAlignInACellRoundedHalfAwayFromZero) {
    ASSERT_EQ(view->addCell(), 2);
    struct Case {
        double cellX;
        int32_t alignH;
        int32_t alignV;
        int32_t x;
        int32_t y;
    };
    // The image is 4 x 4, the cell 9 x 9 at (cellX, 0).
    const Case cases[] = {
        {0, 0, 0, 3, 3}, {-5, 0, 0, -3, 3}, {0, 1, 1, 5, 5}, {0, 2, 2, 0, 0}, {0, -1, 1, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cellX);
        SCOPED_TRACE(c.alignH);
        view->setCellRect(2, CRect{c.cellX, 0, 9, 9});
        // 77 is no expected result, so a call that writes nothing cannot pass.
        int32_t x = 77, y = 77;
        view->getAlignedImageCoords(0, false, c.alignH, c.alignV, 2, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // No such image: the outputs stay.
    int32_t x = 77, y = 77;
    view->getAlignedImageCoords(9, false, 0, 0, 2, x, y);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(y, 77);
    // Aligning in the clip cell is reported.
    log.lines.clear();
    view->getAlignedImageCoords(0, false, 0, 0, 0, x, y);
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"getAlignedImageCoords CLIP 0 // " + utf8(view->fullName())});
}

TEST_F(ViewDrawingTest, CurvesOfColumnPointsContinueAcrossSectors) {
    std::vector<CPoint> points;
    // One point per pixel column from 100 to 299, so the curve starts in sector 0, crosses sector
    // 1 and ends at column 43 of sector 2.
    for (int x = 100; x < 300; ++x) points.push_back(CPoint{double(x), 20.0});
    view->draw = [&](TPainter& v) {
        v.drawCurve(points.data(), int32_t(points.size()), 1.0, &skin.curve, 255, true, false);
    };
    sector.render(view, 0);
    EXPECT_EQ(sector.at(99, 20), 0u);
    EXPECT_EQ(sector.at(100, 20), kCurve);
    EXPECT_EQ(sector.at(127, 20), kCurve);
    sector.render(view, 1);
    EXPECT_EQ(sector.at(0, 20), kCurve);
    EXPECT_EQ(sector.at(127, 20), kCurve);
    sector.render(view, 2);
    EXPECT_EQ(sector.at(40, 20), kCurve);
    EXPECT_EQ(sector.at(50, 20), 0u);

    // Filled below: down to the bottom of the view.
    view->draw = [&](TPainter& v) {
        // Only the last argument differs from the call above; it turns on the filling, which here
        // runs from y 20 to the view's last row, 49.
        v.drawCurve(points.data(), int32_t(points.size()), 1.0, &skin.curve, 255, true, true);
    };
    sector.render(view, 1);
    EXPECT_EQ(sector.at(10, 19), 0u);
    EXPECT_EQ(sector.at(10, 20), kCurve);
    EXPECT_EQ(sector.at(10, 49), kCurve);
    EXPECT_EQ(sector.at(10, 50), 0u);

    // Stroked with a brush: the seam between two sectors looks like the middle of the stroke.
    CBrush brush;
    drawtest::ScaleGuard scale(1.0);
    drawtest::makeDiscBrush(brush, 2.5, 2, {1.0});
    drawtest::Bytes bytes = drawtest::written(brush);
    // The stroke uses the brush read back from its written bytes, not the one built in code.
    CBrush loaded;
    drawtest::readBack(loaded, bytes);
    view->draw = [&](TPainter& v) {
        v.drawBrushCurve(points.data(), int32_t(points.size()), 1.0, &skin.curve, 255, true);
    };
    sector.render(view, 0);
    // Has to run before view->brush is set, as it checks that a view without a brush paints no
    // stroke.
    EXPECT_EQ(sector.at(64, 20), 0u) << "no brush, no stroke";
    view->brush = &loaded;
    auto column = [&](int32_t x) {
        std::vector<uint32_t> pixels;
        // Rows 10 to 30 are centred on the curve, so index 10 is the row y 20.
        for (int32_t y = 10; y < 31; ++y) pixels.push_back(sector.at(x, y));
        return pixels;
    };
    sector.render(view, 0);
    // Column 120 is 20 pixels from the curve's start, clear of its end. The copy is needed because
    // the next render clears the bitmap.
    const std::vector<uint32_t> middle = column(120);
    // Without this check, the comparisons below would also pass on columns that are all black.
    EXPECT_NE(middle[10], 0u);
    EXPECT_EQ(column(127), middle);
    sector.render(view, 1);
    EXPECT_EQ(column(0), middle);
    EXPECT_EQ(column(127), middle);
}

} // namespace tml::viewdrawtest
