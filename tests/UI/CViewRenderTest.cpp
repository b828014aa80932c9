// Rendering views into sectors: negligible views, the opacity layer, cross-fades between two looks
// with their colour states and ranges, the debug highlight, paintability asked once per pass, and
// drawing outside a render call after the window shrank. End to end, a window of views drawn
// sector by sector into a headless window, on a palette and pictures made in code and, for looking
// at, on the generated skin at its three scales.
#include "Other/DrawingTestSupport.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"

#include "DrawViewTestSupport.h"

#include <filesystem>

namespace tml::viewrendertest {

using namespace drawviewtest;

// Colours are written as 0xRRGGBB. Each face differs from its hover colour in all three channels,
// so a blend of the two can be told from both ends in each channel.
constexpr uint32_t kPanel = 0x203040;
constexpr uint32_t kPanelHover = 0x406080;
constexpr uint32_t kButton = 0x505050;
constexpr uint32_t kButtonHover = 0xA0A0A0;
constexpr uint32_t kText = 0xE0E0E0;
constexpr uint32_t kCurve = 0xF08020;
constexpr uint32_t kFrame = 0x102010;

// Splits the number from the top byte down: 0x203040 gives red 0x20, green 0x30 and blue 0x40.
CColor colorFrom(uint32_t rgb) {
    return solid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// A shift of 16 selects red, 8 green and 0 blue. The cast drops the higher bits.
uint8_t channel(uint32_t rgb, int shift) {
    return uint8_t(rgb >> shift);
}

// Each channel of mid lies strictly between those of a and b (or equals both).
bool between(uint32_t mid, uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int lo = std::min(channel(a, shift), channel(b, shift));
        const int hi = std::max(channel(a, shift), channel(b, shift));
        const int m = channel(mid, shift);
        // Where the two ends agree, the middle must agree too, since no value lies strictly
        // between them. For the panel and its hover colour, red must lie above 0x20 and below
        // 0x40.
        if (lo == hi ? m != lo : (m <= lo || m >= hi)) return false;
    }
    return true;
}

// The palette of the code-made window.
struct CodePalette {
    // A colour state picks the entry with its name appended after an underscore: state "Hover" on
    // a view coloured "Panel" reads "Panel_Hover". An entry missing here would leave that look
    // without its own colour.
    CodePalette() {
        palette.setColor(CString("Panel"), colorFrom(kPanel));
        palette.setColor(CString("Panel_Hover"), colorFrom(kPanelHover));
        palette.setColor(CString("PanelText"), colorFrom(kText));
        palette.setColor(CString("Button"), colorFrom(kButton));
        palette.setColor(CString("Button_Hover"), colorFrom(kButtonHover));
        palette.setColor(CString("Curve"), colorFrom(kCurve));
        palette.setColor(CString("Frame"), colorFrom(kFrame));
    }
    CPalette palette;
};

// Fills the total cell with the face (ramp entry 128) of the view's colour entry 0.
void fillWithColour(TPainter& view) {
    // The colour is fetched at paint time, so the fill follows whichever colour state the render
    // call has selected.
    view.fillCell(view.totalCellIndex, view.colorSlots->getColor(0), 128);
}

// Where the snapshots of the views go: beside the test stores in the build folder.
std::filesystem::path snapshotFolder() {
    return drawtest::snapshotFolder();
}

class ViewRenderTest : public DrawViewTest {
protected:
    void SetUp() override {
        DrawViewTest::SetUp();
        ui = makeTree();
        root = makeRoot(ui, "window", 384, 256, &colors.palette);
        ASSERT_NE(root, nullptr);
        // At 200 wide the view reaches from the first sector column into the second, while its 50
        // rows leave the lower part of the sector free for checks outside it.
        view = addPainter(root, "view", 0, 0, 200, 50);
        ASSERT_NE(view, nullptr);
        // The target has the size of one sector, 128 x 128, so a render call draws what that
        // sector would hold.
        ASSERT_EQ(target.resize(128, 128), nullptr);
    }

    // The target is cleared first, so pixels from an earlier render cannot pass for new ones.
    // Another background value lets a test recognise bytes that were copied from the target.
    void renderView(int32_t column = 0, CIntRect clip = CIntRect{0, 0, 128, 128}, uint8_t background = 0) {
        clear(target, background);
        view->render(&target, column, 0, clip);
    }

    // The root is given the address of this palette, so it is a member that stays valid for the
    // whole test and not a local of SetUp.
    CodePalette colors;
    CObject* ui = nullptr;
    TPainter* root = nullptr;
    TPainter* view = nullptr;
    CLinearBitmap target;
};

TEST_F(ViewRenderTest, ANegligibleViewIsNotDrawnAndItsRenderFieldsStay) {
    struct Case {
        const char* name;
        double width;
        double opacity;
        bool painted;
    };
    // The opacity limit is inclusive: 0.001 is drawn and 0.0009 is not. The first case has full
    // opacity, so its narrow clip alone makes it negligible.
    const Case cases[] = {
        {"a clip 0.1 wide", 0.1, 1.0, false},
        {"opacity 0.0009", 10, 0.0009, false},
        {"opacity 0.001", 10, 0.001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPainter* small = addPainter(root, "small", 0, 0, c.width, 10);
        ASSERT_NE(small, nullptr);
        small->setOpacity(c.opacity);
        // Column 7 with its origin at 896 differs from the column 0 rendered below. If the fields
        // still hold these values afterwards, the call returned before setting them.
        small->sectorColumn = 7;
        small->sectorOriginX = 7 * 128;
        small->render(&target, 0, 0, CIntRect{0, 0, 128, 128});
        EXPECT_EQ(small->paints.size(), c.painted ? 1u : 0u);
        EXPECT_EQ(small->sectorColumn, c.painted ? 0 : 7);
        EXPECT_EQ(small->sectorOriginX, c.painted ? 0 : 7 * 128);
        // The view is removed in each round so that the next one starts with no recorded paints
        // and unused render fields.
        CObject::destroyTree(small);
    }
}

TEST_F(ViewRenderTest, AViewBelowFullOpacityIsDrawnThroughTheOpacityLayer) {
    const CColor white = colorFrom(0xFFFFFF);
    // The fill is captured by reference to a local colour, so it may run only while this test
    // does.
    view->draw = [&](TPainter& v) { v.fillCell(1, &white, 0); };
    struct Case {
        double opacity;
        bool throughLayer;
        uint32_t pixel;
    };
    // At 0.999 and above the view draws straight into the target; 0.9989 already goes through the
    // layer, though the pixel looks the same within the tolerance. Half opacity of white on black
    // is 127.5, hence 0x80 give or take 1.
    const Case cases[] = {
        {1.0, false, 0xFFFFFF}, {0.999, false, 0xFFFFFF}, {0.9989, true, 0xFFFFFF}, {0.5, true, 0x808080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        view->setOpacity(c.opacity);
        view->paints.clear();
        renderView();
        ASSERT_EQ(view->paints.size(), 1u);
        EXPECT_EQ(view->paints[0].target, c.throughLayer ? view->opacityLayer : &target);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(channel(rgb(target, 10, 10), shift), channel(c.pixel, shift), 1);
        // The layer is a whole bitmap while the view is 50 high, so row 60 shows whether blending
        // stayed within the view.
        EXPECT_EQ(rgb(target, 10, 60), 0u) << "outside the view";
        // The render call's target and clip end with it.
        EXPECT_EQ(view->renderTarget, nullptr);
        EXPECT_EQ(view->renderClip, CIntRect{});
    }
}

TEST_F(ViewRenderTest, ACrossFadePaintsEachLookOfEnoughWeightInItsColourStateAndRange) {
    view->draw = fillWithColour;
    view->fromVisual.imageSetRange = CString("Rest");
    view->toVisual.colorState = CString("Hover");
    view->toVisual.imageSetRange = CString("Pushed");
    view->isVisualMorphing = true;
    struct Case {
        double progress;
        std::vector<std::string> states;
        uint32_t pixel; // 0: between the two looks
    };
    // A look whose weight is 0.005 is left out. At progress 0.005 the incoming look is skipped, at
    // 0.995 the outgoing one, and in the middle both are painted, the outgoing look first.
    const Case cases[] = {
        {0.0, {""}, kPanel},           {0.005, {""}, kPanel},
        {0.5, {"", "Hover"}, 0},       {0.995, {"Hover"}, kPanelHover},
        {1.0, {"Hover"}, kPanelHover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        // The progress is written directly, so the test does not depend on a running clock.
        view->morphBlend = c.progress;
        view->paints.clear();
        renderView(0, CIntRect{0, 0, 128, 128}, 0x5C);
        std::vector<std::string> states;
        for (const TPainter::Paint& paint : view->paints) {
            states.push_back(paint.colorState);
            // The look at rest has an empty colour state, so the state alone tells which range and
            // which layer a paint should have used.
            EXPECT_EQ(paint.range, paint.colorState.empty() ? "Rest" : "Pushed");
            EXPECT_EQ(paint.target, paint.colorState.empty() ? view->morphFromLayer : view->morphToLayer);
        }
        EXPECT_EQ(states, c.states);
        // Both looks' layers are made and the incoming range is set, whatever is painted.
        EXPECT_EQ(utf8(view->drawImageRange), "Pushed");
        EXPECT_EQ(view->morphFromLayer->width(), 128);
        // Row 100 lies below the view, yet the layer holds the background value there. The layer
        // therefore starts from what the target showed and not from blank pixels, even when its
        // look is not painted.
        EXPECT_EQ(view->morphFromLayer->pixelAt(5, 100)[0], 0x5C);
        const uint32_t pixel = rgb(target, 10, 10);
        // With a single look just the blue byte is compared, 0x40 against 0x80, and may differ by
        // 1 through blending. With two looks a strict position between them is enough.
        if (c.pixel)
            EXPECT_NEAR(double(pixel & 0xFF), double(c.pixel & 0xFF), 1.0) << std::hex << pixel;
        else
            EXPECT_TRUE(between(pixel, kPanel, kPanelHover)) << std::hex << pixel;
    }
    // The new colour state was appended once and is found again since.
    EXPECT_EQ(view->colorSlots->colorStates.count(), 2);
    EXPECT_FALSE(view->colorSlots->isDirty);

    // At rest the view is drawn in its look at rest.
    view->isVisualMorphing = false;
    view->fromVisual = view->toVisual;
    view->paints.clear();
    renderView();
    ASSERT_EQ(view->paints.size(), 1u);
    EXPECT_EQ(view->paints[0].colorState, "Hover");
    // Without a cross-fade there is nothing to blend, so the paint goes straight to the target and
    // not through a morph layer.
    EXPECT_EQ(view->paints[0].target, &target);
    EXPECT_EQ(rgb(target, 10, 10), kPanelHover);

    // A view that borrows colour slots leaves their state to the owner.
    TPainter* borrower = addPainter(view, "borrower", 0, 0, 10, 10, {{"shared-color", "^"}});
    ASSERT_NE(borrower, nullptr);
    // "Active" is a state the owner does not have. If the borrower applied it, the owner's current
    // state would change or its list would grow to three.
    borrower->fromVisual.colorState = CString("Active");
    const int state = view->colorSlots->currentColorState;
    borrower->render(&target, 0, 0, CIntRect{0, 0, 128, 128});
    EXPECT_EQ(view->colorSlots->currentColorState, state);
    EXPECT_EQ(view->colorSlots->colorStates.count(), 2);
}

// The state layer and the drawing meet: a state whose definition names a colour state is what the
// view paints in once its cross-fade has run, and leaving the state paints the look at rest again.
TEST_F(ViewRenderTest, AStateSetOnTheViewIsPaintedInItsDefinitionsColourState) {
    // The state definition is a child of the view. Its list of attributes names color-state, so
    // entering the state changes that attribute alone, and a duration of 0 leaves no intermediate
    // look to wait for.
    add(view, "ui:view-state", "hover-look",
        {{"state-name", "hover"},
         {"state-attrs", "color-state"},
         {"color-state", "Hover"},
         {"morph-duration", "0"}});
    renderView();
    // The last paint is inspected because a render can paint more than one look. The check for an
    // empty list comes first since back() needs an entry.
    ASSERT_FALSE(view->paints.empty());
    EXPECT_EQ(view->paints.back().colorState, "");

    // An event that succeeds leaves no error entries, so it is compared with an empty list.
    ASSERT_EQ(takeEntries(view->runEvent(CString("mouse-enter"))), std::vector<std::string>{});
    view->paints.clear();
    renderView();
    ASSERT_FALSE(view->paints.empty());
    EXPECT_EQ(view->paints.back().colorState, "Hover");

    ASSERT_EQ(takeEntries(view->runEvent(CString("mouse-exit"))), std::vector<std::string>{});
    view->paints.clear();
    renderView();
    ASSERT_FALSE(view->paints.empty());
    EXPECT_EQ(view->paints.back().colorState, "");
}

TEST_F(ViewRenderTest, TheDebugHighlightMarksTheTotalCellWithinTheClip) {
    TPainter* debug = addPainter(root, "debug", 20, 10, 30, 20, {{"debug-area", "true"}});
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isDebugArea);
    clear(target);
    // The cell spans columns 20 to 49 and rows 10 to 29. The clip is 40 wide, so column 39 is the
    // last one that may be marked.
    debug->render(&target, 0, 0, CIntRect{0, 0, 40, 128});
    EXPECT_EQ(rgb(target, 20, 10), 0xFFFF40u);
    EXPECT_EQ(rgb(target, 39, 29), 0xFFFF40u);
    EXPECT_EQ(rgb(target, 40, 10), 0u) << "cut at the render clip";
    EXPECT_EQ(rgb(target, 19, 10), 0u);
    EXPECT_EQ(target.pixelAt(20, 10)[3], 0xFF) << "the fourth byte is inverted too";
    // A clip of no width, or a sector the cell does not cover, shows nothing.
    clear(target);
    debug->render(&target, 0, 0, CIntRect{20, 0, 0, 128});
    // Sector column 1 starts at pixel 128, beyond the cell's right edge at 50.
    debug->render(&target, 1, 0, CIntRect{0, 0, 128, 128});
    // Counts zero bytes over the whole bitmap, 128 x 128 pixels of four bytes, so a change in the
    // fourth byte would be noticed too.
    EXPECT_EQ(std::count(target.pixels(), target.pixels() + 128 * 128 * 4, 0), 128 * 128 * 4);
    // Both calls that showed nothing still ran the view's own painting, so the count includes
    // them.
    EXPECT_EQ(debug->paints.size(), 3u);
}

TEST_F(ViewRenderTest, PaintabilityIsAskedOncePerPassAndAgainAfterARedrawRequest) {
    view->paintableAsked = 0;
    // Makes pass 5 newer than the last one remembered, so the first question really reaches the
    // view.
    view->lastPaintPass = 0;
    EXPECT_TRUE(view->isPaintableCached(5));
    view->paintable = false;
    EXPECT_TRUE(view->isPaintableCached(5));
    // An older pass number also gets the remembered answer. Pass numbers must therefore rise, or a
    // view would keep an outdated one.
    EXPECT_TRUE(view->isPaintableCached(4));
    EXPECT_EQ(view->paintableAsked, 1);
    // The request discards the remembered answer, so the same pass 5 now sees the false set above.
    view->requestRedraw();
    EXPECT_FALSE(view->isPaintableCached(5));
    EXPECT_EQ(view->paintableAsked, 2);
    EXPECT_FALSE(view->isPaintableCached(6));
    EXPECT_EQ(view->paintableAsked, 3);
}

TEST_F(ViewRenderTest, DrawingOutsideARenderCallAfterTheWindowShrankTouchesNothing) {
    CImageSet images;
    addBlock(images.addImage(0), 0, 8, 8);
    view->imageSet = &images;
    const CColor white = colorFrom(0xFFFFFF);
    // Both points lie right of pixel 128, so while rendering they concern the second sector
    // column, which is deleted later in the test.
    const std::vector<CPoint> points = {{130, 5}, {300, 40}};
    CBrush brush;
    drawtest::ScaleGuard scale(1.0);
    drawtest::makeDiscBrush(brush, 2.5, 2, {1.0});
    const drawtest::Bytes bytes = drawtest::written(brush);
    CBrush loaded;
    drawtest::readBack(loaded, bytes);
    view->brush = &loaded;
    // The same calls run inside a render and later outside one. The first run proves that they
    // work, so the second cannot pass merely because they were set up wrongly.
    auto drawEverything = [&](TPainter& v) {
        v.fillCell(1, &white, 0);
        v.xorCell(1);
        v.drawImage(0, false, 140, 10, 1, 1.0, true, true, false);
        v.drawImageLayer(images.image(0)->layers()[0], 140, 10, 1, &white, 1.0, false, false);
        v.drawCurve(points.data(), int32_t(points.size()), 1.0, &white, 255, false, true);
        v.drawBrushCurve(points.data(), int32_t(points.size()), 1.0, &white, 255, false);
    };
    view->draw = drawEverything;
    sizeSectors(root, 384, 256);
    renderSectors(root, 1);
    ASSERT_FALSE(view->paints.empty());
    // The 200 wide view covers columns 0 and 1, and column 1 comes last. This is the bitmap that
    // shrinking the window removes.
    EXPECT_EQ(view->paints.back().target, &root->sectorMap->sector(1, 0)->bitmap);

    // The window shrinks: the sectors the view drew into last are deleted. A mouse handler draws.
    sizeSectors(root, 100, 100);
    ASSERT_EQ(root->sectorMap->sector(1, 0), nullptr);
    EXPECT_EQ(view->renderTarget, nullptr);
    // With no render target each call has to return without writing. Nothing is compared
    // afterwards; the test relies on the calls not reaching freed memory.
    drawEverything(*view);
    int32_t x = 0, y = 0;
    // Measuring needs no target and keeps working. Alignment 0 centres the 8 wide image in the 200
    // wide view: (200 - 8) / 2 is 96.
    view->getAlignedImageCoords(0, false, 0, 0, 1, x, y);
    EXPECT_EQ(x, 96);
}

TEST_F(ViewRenderTest, AWindowOfViewsIsDrawnSectorBySectorInEveryLook) {
    // The root fills the window; a button across two sectors, a row of glyphs and a curve.
    root->draw = fillWithColour;
    CImageSet buttonImages;
    addBlock(buttonImages.addImage(1), 0, 64, 32);
    // The pushed picture is 48 x 16, set 8 pixels in from the left and top of the 64 x 32 area, so
    // the outer part of the button shows the panel.
    addBlock(buttonImages.addImage(2), 0, 48, 16, 8, 8, 64, 32);
    buttonImages.setRange(CString(""), 1, 1);
    buttonImages.setRange(CString("Pushed"), 2, 2);
    // The button covers columns 96 to 159 and so crosses the sector border at 128.
    TPainter* button = addPainter(root, "button", 96, 16, 64, 32, {{"color", "Button"}});
    ASSERT_NE(button, nullptr);
    button->imageSet = &buttonImages;
    // Image number 0 is counted within the current range, so the same call draws image 1 at rest
    // and image 2 when pushed.
    button->draw = [](TPainter& v) {
        v.drawImage(0, true, int32_t(v.lastTotalRect.x), int32_t(v.lastTotalRect.y), 1, 1.0, false, false,
                    false);
    };

    CImage glyphs;
    // The glyphs are 10, 7 and 4 high and are shifted up by their own height, so their lower edges
    // share one baseline.
    for (int i = 0; i < 3; ++i) addBlock(&glyphs, 0, 6, 10 - 3 * i, 0, -(10 - 3 * i));
    TPainter* text = addPainter(root, "text", 16, 64, 100, 16);
    text->colorSlots->setColorName(1, CString("Text"));
    text->draw = [&](TPainter& v) {
        int32_t pen = int32_t(v.lastTotalRect.x);
        // The baseline is at 64 + 12 = 76 and the pen moves 8 per glyph. The third glyph therefore
        // fills columns 32 to 37 and rows 72 to 75, which the pixel checks below rely on.
        for (const CImageLayer* glyph : glyphs.layers()) {
            v.drawImageLayer(glyph, pen, int32_t(v.lastTotalRect.y) + 12, 1, v.colorSlots->getColor(1), 1.0,
                             true, false);
            pen += 8;
        }
    };

    std::vector<CPoint> points;
    // One point per column from 128 to 247, swinging between 70 and 110, which stays inside the
    // curve's view of rows 64 to 119.
    for (int x = 128; x < 248; ++x) points.push_back(CPoint{double(x), 90 + 20 * std::sin(x / 10.0)});
    TPainter* curve = addPainter(root, "curve", 128, 64, 120, 56, {{"color", "Curve"}});
    curve->draw = [&](TPainter& v) {
        v.drawCurve(points.data(), int32_t(points.size()), 1.0, v.colorSlots->getColor(0), 255, true, false);
    };

    sizeSectors(root, 256, 128);
    int32_t pass = 0;
    auto show = [&]() {
        // Each look gets a new pass number, because a view remembers its paintability for the pass
        // it was last asked in.
        renderSectors(root, ++pass);
        const WindowHandle window = showSectors(root, 256, 128);
        return system.frame(window);
    };
    auto pixel = [](const CHeadlessWindowSystem::Frame* frame, int32_t x, int32_t y) {
        // Drops the top byte, so the comparison is between red, green and blue alone.
        return frame->pixel(x, y) & 0xFFFFFF;
    };

    const CHeadlessWindowSystem::Frame* rest = show();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(pixel(rest, 2, 2), kPanel);
    EXPECT_EQ(pixel(rest, 100, 20), kButton);
    EXPECT_EQ(pixel(rest, 127, 40), kButton);
    EXPECT_EQ(pixel(rest, 128, 40), kButton) << "the button continues in the next sector";
    EXPECT_EQ(pixel(rest, 159, 47), kButton);
    EXPECT_EQ(pixel(rest, 160, 47), kPanel);
    EXPECT_EQ(pixel(rest, 17, 75), kText);
    EXPECT_EQ(pixel(rest, 33, 71), kPanel) << "the third glyph is 4 high";
    EXPECT_EQ(pixel(rest, 33, 73), kText);
    EXPECT_EQ(pixel(rest, 38, 73), kPanel);
    // Point 20 lies at x = 148, where the sine gives about 105.8, so row 105 is the one expected
    // to carry the full curve colour.
    const int32_t peak = int32_t(std::floor(points[20].y));
    EXPECT_EQ(pixel(rest, 148, peak), kCurve);

    // Outside a cross-fade the view is drawn in fromVisual, so that is the look to change here.
    // Column 128 is checked as well because each sector is painted by its own render call.
    button->fromVisual.colorState = CString("Hover");
    const CHeadlessWindowSystem::Frame* hover = show();
    EXPECT_EQ(pixel(hover, 100, 20), kButtonHover);
    EXPECT_EQ(pixel(hover, 128, 40), kButtonHover);
    EXPECT_EQ(pixel(hover, 2, 2), kPanel);

    button->fromVisual.colorState = CString();
    button->fromVisual.imageSetRange = CString("Pushed");
    const CHeadlessWindowSystem::Frame* pushed = show();
    EXPECT_EQ(pixel(pushed, 100, 20), kPanel) << "the pushed picture is smaller";
    // The pushed picture covers columns 104 to 151 and rows 24 to 39, so (110, 30) is inside it
    // and (100, 20) is not.
    EXPECT_EQ(pixel(pushed, 110, 30), kButton);

    // Halfway from rest to hover.
    button->fromVisual.imageSetRange = CString();
    button->toVisual.colorState = CString("Hover");
    button->isVisualMorphing = true;
    // Both looks have half the weight, so the button must be an even mix. A differing pixel
    // between the two sectors would appear as a seam at column 128.
    button->morphBlend = 0.5;
    const CHeadlessWindowSystem::Frame* fading = show();
    EXPECT_TRUE(between(pixel(fading, 100, 20), kButton, kButtonHover)) << std::hex << pixel(fading, 100, 20);
    EXPECT_EQ(pixel(fading, 100, 20), pixel(fading, 140, 20)) << "the same in both sectors";
    EXPECT_EQ(pixel(fading, 2, 2), kPanel);
    EXPECT_TRUE(system.capturePng(sectorWindows.last(), (snapshotFolder() / "views-code.png").string()));
}

// Draws a frame of the image set's eight pieces (bottom, left, right, top, bottom-left,
// bottom-right, top-left, top-right) around the view's face, in the cells 2 to 6 that
// placeFrameCells set.
void drawFrame(TPainter& v) {
    double corner = 0, unused = 0;
    // The width of the top-left piece is used as the corner size in both directions, so the pieces
    // are expected to have square corners.
    v.getImageSize(6, true, corner, unused);
    const CRect& total = v.lastTotalRect;
    const int32_t x = int32_t(total.x), y = int32_t(total.y);
    const int32_t c = int32_t(corner);
    v.fillCell(6, v.colorSlots->getColor(0), 128);
    // The four edges start where the corners end and are drawn in their own cells, which keeps
    // them from covering the corner pieces.
    v.drawImage(3, true, x + c, y, 2, 1.0, true, false, false);
    v.drawImage(0, true, x + c, y + int32_t(total.height) - c, 3, 1.0, true, false, false);
    v.drawImage(1, true, x, y + c, 4, 1.0, false, true, false);
    v.drawImage(2, true, x + int32_t(total.width) - c, y + c, 5, 1.0, false, true, false);
    // In these alignments 2 means left or top and 1 means right or bottom: piece 6 with {2, 2}
    // goes to the top left, piece 5 with {1, 1} to the bottom right.
    const struct { int32_t piece, alignH, alignV; } corners[] = {{6, 2, 2}, {7, 1, 2}, {4, 2, 1}, {5, 1, 1}};
    for (const auto& piece : corners) {
        int32_t px = 0, py = 0;
        v.getAlignedImageCoords(piece.piece, true, piece.alignH, piece.alignV, 1, px, py);
        v.drawImage(piece.piece, true, px, py, 1, 1.0, false, false, false);
    }
}

// Call this after the layout, since it reads the size of the last total rectangle. Cell rectangles
// start at the view's own corner, while drawFrame works with window coordinates. Cells are added
// until index 6 exists, so a repeated call adds none.
void placeFrameCells(TPainter& v) {
    while (v.cells.count() < 7) v.addCell();
    double corner = 0, unused = 0;
    v.getImageSize(6, true, corner, unused);
    const double w = v.lastTotalRect.width, h = v.lastTotalRect.height;
    v.setCellRect(2, CRect{corner, 0, w - 2 * corner, corner});
    v.setCellRect(3, CRect{corner, h - corner, w - 2 * corner, corner});
    v.setCellRect(4, CRect{0, corner, corner, h - 2 * corner});
    v.setCellRect(5, CRect{w - corner, corner, corner, h - 2 * corner});
    v.setCellRect(6, CRect{corner, corner, w - 2 * corner, h - 2 * corner});
}

TEST_F(ViewRenderTest, TheGeneratedSkinDrawsAWindowAtEachScaleForLookingAt) {
    for (double scale : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scale);
        drawtest::ScaleGuard guard(scale);
        // The skin's layers are read at the user-interface scale: a shared tree of this scale's own.
        CObject* skin = new CObject();
        skin->initAsRoot();
        ASSERT_EQ(takeEntries(skin->loadDescription(CString("Test/UI/Skin.xml"), true)),
                  std::vector<std::string>{});
        // The shared root is exchanged before the window is built, because the views look up their
        // "shared::" image and brush sets in it.
        CObject::setSharedRoot(skin);
        // place takes final pixels, so the design sizes are scaled and rounded here. At 0.8 the
        // window is 282 x 128, from 281.6 and 128.
        auto px = [scale](double v) { return std::round(v * scale); };
        const int32_t width = int32_t(px(352)), height = int32_t(px(160));

        TPainter* window = addSkinWindow(ui, "skin-window", width, height);
        ASSERT_NE(window, nullptr);
        window->draw = fillWithColour;
        const char* looks[] = {"rest", "hover", "pushed"};
        TPainter* buttons[3] = {};
        for (int i = 0; i < 3; ++i) {
            buttons[i] = addView<TPainter>(
                window, looks[i], {{"color", "Button"}, {"image-set", "shared::is.button"}}, "test:painter");
            // The step of 72 leaves a gap of 8 between buttons 64 wide, so they start at 16, 88
            // and 160.
            place(buttons[i], px(16 + 72 * i), px(16), px(64), px(28));
            buttons[i]->draw = drawFrame;
        }
        buttons[1]->fromVisual.colorState = CString("Hover");
        buttons[2]->fromVisual.imageSetRange = CString("Pushed");
        TPainter* knob = addView<TPainter>(
            window, "knob",
            {{"color", "Knob"}, {"color-slots", ".|Indicator|/Custom1"}, {"image-set", "shared::is.knob"}},
            "test:painter");
        place(knob, px(272), px(8), px(70), px(74));
        knob->draw = [](TPainter& v) {
            v.drawImage(56, true, int32_t(v.lastTotalRect.x), int32_t(v.lastTotalRect.y), 1, 1.0, false,
                        false, false);
        };
        // The font belongs to the skin tree, so the pointer is good just until that tree is
        // destroyed at the end of the round.
        const CFont* font =
            dynamic_cast<CFontObject*>(skin->findObject(CString("font.base")))->font(CFontObject::kRegular);
        ASSERT_NE(font, nullptr);
        TPainter* text = addView<TPainter>(window, "text", {}, "test:painter");
        ASSERT_NE(text, nullptr);
        place(text, px(16), px(56), px(250), px(20));
        text->colorSlots->setColorName(1, CString("Text"));
        text->draw = [font](TPainter& v) {
            double pen = v.lastTotalRect.x;
            // The line height is multiplied by the scale here, whereas the advance of a layer is
            // used as it is further down.
            const int32_t baseline = int32_t(v.lastTotalRect.y + std::round(font->lineHeight * uiScale));
            for (const char* c = "Threshold -15.0 dB  Ratio 1.75:1"; *c; ++c) {
                const CImage* glyph = font->image(uint8_t(*c));
                // A character without a picture is skipped and does not move the pen.
                if (!glyph || glyph->layers().isEmpty()) continue;
                const CImageLayer* layer = glyph->layers()[0];
                // The position is cut to a whole pixel for drawing, but the pen keeps its
                // fraction, so rounding errors do not add up along the text.
                v.drawImageLayer(layer, int32_t(pen), baseline, 1, v.colorSlots->getColor(1), 1.0, true,
                                 false);
                pen += layer->advance();
            }
        };
        TPainter* graph = addView<TPainter>(window, "graph",
                                            {{"color", "SpectrumMain"}, {"brush-set", "shared::bs.brushes"}},
                                            "test:painter");
        place(graph, px(16), px(88), px(320), px(60));
        ASSERT_NE(graph->brush, nullptr);
        std::vector<CPoint> points;
        graph->draw = [&points](TPainter& v) {
            const CRect& r = v.lastTotalRect;
            // The painter can run once per sector, so the points are rebuilt each time. The vector
            // lives outside the lambda and has to outlast the drawing.
            points.clear();
            // One point per pixel column. The sine is 0 at the left edge, so the curve starts at
            // 0.55 of the height from the top.
            for (int x = 0; x < int(r.width); ++x)
                points.push_back(CPoint{r.x + x, r.y + r.height * (0.55 - 0.35 * std::sin(x / r.width * 6.0) *
                                                                              std::exp(-x / r.width))});
            v.fillCell(1, v.colorSlots->getColor(0), 40);
            v.drawBrushCurve(points.data(), int32_t(points.size()), 1.0, v.colorSlots->getColor(0), 255,
                             true);
        };
        // The order matters: the layout gives the buttons their rectangles, the frame cells are
        // derived from those, and the sectors are drawn last.
        layOut(window);
        for (TPainter* button : buttons) placeFrameCells(*button);
        const WindowHandle shown = drawSectors(window, width, height);
        const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
        ASSERT_NE(frame, nullptr);

        // Relations only: each look of the button differs from the one at rest.
        auto face = [&](int i) {
            // The sample is the middle of a button: 32 of its 64 columns in, and row 30 between
            // its edges at 16 and 44.
            return frame->pixel(int32_t(px(16 + 72 * i + 32)), int32_t(px(30))) & 0xFFFFFF;
        };
        EXPECT_NE(face(1), face(0));
        // Compares the same corner spot, 2 pixels in, on the pushed button and the one at rest, so
        // that the difference comes from the picture range.
        EXPECT_NE(frame->pixel(int32_t(px(16 + 72 * 2 + 2)), int32_t(px(18))),
                  frame->pixel(int32_t(px(16 + 2)), int32_t(px(18))));
        EXPECT_NE(face(0), frame->pixel(int32_t(px(4)), int32_t(px(4))) & 0xFFFFFF) << "the button shows";
        char name[32];
        // Two decimals keep the names apart, such as views-0.80.png and views-1.25.png, so one
        // scale does not overwrite another.
        std::snprintf(name, sizeof name, "views-%.2f.png", scale);
        EXPECT_TRUE(system.capturePng(shown, (snapshotFolder() / name).string()));

        // The window goes first because its views still use the skin's images, brushes and font.
        // The usual shared root is then restored before the skin is deleted, so no lookup can
        // reach a destroyed tree.
        CObject::destroyTree(window);
        CObject::setSharedRoot(shared);
        CObject::destroyTree(skin);
    }
}

} // namespace tml::viewrendertest
