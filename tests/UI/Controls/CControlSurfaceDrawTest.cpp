// The control surface's drawing: the markers, segments, slider bars and point-number labels rebuilt
// from the layer records, the plot fitted into the laid-out surface with the rulers and slider
// hairlines following it, and painting into a sector bitmap with images made in code (each a
// single dot whose place tells which image was drawn) and a palette of plain colours.
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include "Core/Application.h"
#include "Other/CBrushSet.h"
#include "Other/CPalette.h"
#include "Other/DrawingTestSupport.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CColorSwatch.h"
#include "UI/CHIDInfo.h"
#include "UI/CLinearBitmap.h"
#include "UI/CLinearBitmapDC.h"
#include "UI/CRuler.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/CWindowSharedData.h"

#include <cmath>
#include <filesystem>

using namespace tml;
using namespace tml::controlsurfacetest;

namespace controlsurfacedrawtest {

// A point in plot units: x runs from 0 at the left edge to 1 at the right, y from 0 at the bottom
// to 1 at the top. The kind has a default so that two values in braces make an ordinary point, and
// a third value turns it into an anchor.
struct DrawPoint {
    double x;
    double y;
    int32_t kind = CControlSurfacePoint::kKindPoint;
};

// Base of the paint and skin fixtures below. Tests write layer records directly, so a new or
// changed record reaches the markers, segments and bars once layOut or rebuildVisualItems has run;
// markers are looked up after that step.
class ControlSurfaceDrawTest : public ControlSurfaceTestBase {
protected:
    void SetUp() override {
        ControlSurfaceTestBase::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure is
        // asked for here before the surfaces are looked up and dereferenced.
        if (HasFatalFailure()) return;
        fillSurfaceImages(images);
        open = surface("open");
        eq = surface("eq");
        // Both surfaces point at the fixture's own image set, whose single-dot images let a
        // painted pixel tell which image was drawn. The skin fixture replaces this pointer again
        // in useSkin.
        open->imageSet = &images;
        eq->imageSet = &images;
    }
    // Lays a surface out at width x height.
    void layOut(CControlSurfaceBase* s, double width, double height) {
        s->viewArea->setWidth(width);
        s->viewArea->setHeight(height);
        // The layout is requested explicitly, because a test may call this with an unchanged size
        // after editing a record and still expects the items to be rebuilt. The ASSERT below ends
        // this helper, not the test that called it.
        s->requestLayout();
        ASSERT_EQ(takeMessage(s->refreshLayout()), "");
        loop.pump();
    }
    // A layer record of "open" holding the points, editable; its index.
    int32_t addLayer(const std::vector<DrawPoint>& points, bool vertical = false) {
        const int32_t index = open->addLayer(CString("drawn"));
        CControlSurfaceLayerInfo* info = open->layerAt(index);
        for (size_t i = 0; i < points.size(); ++i) {
            CControlSurfacePoint* p = info->pointAt(int32_t(i));
            p->x = points[i].x;
            p->y = points[i].y;
            p->kind = points[i].kind;
            // Colour 1 is "CSPoint" in the surface's swatch. Colour 0 is the one a switched-off
            // band takes, so leaving the index at 0 would give these points another label.
            p->colorIndex = 1;
        }
        // The records were filled in behind the surface's back, so the count is set by hand and
        // the point order rebuilt afterwards. The returned index is the layer part of the
        // references by which tests find these points.
        info->pointCount = int32_t(points.size());
        open->rebuildPointOrder(index);
        info->isEditable = 1;
        info->isVertical = vertical;
        return index;
    }
    // Searches by reference because markers are not stored in point order: the last layer comes
    // first. Gives null when the point has no marker, for instance when its layer is hidden.
    const CControlSurfacePointMarker* markerOf(CControlSurfaceBase* s, CControlSurfacePointRef ref) {
        for (int32_t i = 0; i < s->pointMarkers.count(); ++i)
            if (s->pointMarkers[i]->ref == ref) return s->pointMarkers[i];
        return nullptr;
    }
    // Turns the markers into "layer:point" texts in their stored order, so that one comparison
    // checks both which points have markers and their sequence, and a failure prints a readable
    // list.
    std::vector<std::string> refs(CControlSurfaceBase* s) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < s->pointMarkers.count(); ++i)
            out.push_back(std::to_string(s->pointMarkers[i]->ref.layer) + ":" +
                          std::to_string(s->pointMarkers[i]->ref.point));
        return out;
    }

    CImageSet images;
    TRecordingSurface* open = nullptr;
    TRecordingSurface* eq = nullptr;
};

} // namespace controlsurfacedrawtest

using namespace controlsurfacedrawtest;

// ---- Visual items -------------------------------------------------------------------------------

TEST_F(ControlSurfaceDrawTest, MarkersComeLastLayerFirstPlacedOnThePlot) {
    // Outside slider mode the plot has no margins, so a surface 201 wide gives x * 200 and one 101
    // high gives (1 - y) * 101. The layers are added after this layout, which is why the rebuild
    // is called by hand.
    layOut(open, 201, 101);
    ASSERT_EQ(open->plotWidth, 201.0);
    // The two slightly negative x values lie on either side of the range tolerance: -0.000005
    // still counts as in range and -0.00002 does not. Both are held at the left edge; unclamped,
    // the first would come out at -0.001 and fail the exact comparison with 0.
    addLayer({{0.5, 0.5}, {-0.000005, 0.5}});
    addLayer({{-0.00002, 0.5}, {1.0, 0.0}, {0.0, 1.0}});
    ASSERT_EQ(takeMessage(open->rebuildVisualItems()), "");
    EXPECT_EQ(refs(open), (std::vector<std::string>{"1:0", "1:1", "1:2", "0:0", "0:1"}));

    struct Case {
        CControlSurfacePointRef ref;
        double x, y;
        bool inRange;
    };
    const Case cases[] = {
        {{0, 1}, 0.0, 50.5, true},    // just left of 0 is still in range
        {{1, 0}, 0.0, 50.5, false},   // further left: out of range, at the left edge
        {{1, 1}, 200.0, 101.0, true}, // x by width - 1, y by height
        {{1, 2}, 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        const CControlSurfacePointMarker* m = markerOf(open, c.ref);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->x, c.x) << c.ref.point;
        EXPECT_EQ(m->y, c.y) << c.ref.point;
        EXPECT_EQ(bool(m->isInRange), c.inRange) << c.ref.point;
        // The surface's swatch names colour 1.
        EXPECT_EQ(utf8(m->label), "CSPoint");
    }
    // Hidden layers and layers without points give nothing.
    open->layerAt(1)->isVisible = 0;
    // The two layers drop out for different reasons: layer 1 still has three points but is hidden,
    // while layer 0 is visible and its point records still exist, but its count says there are
    // none.
    open->layerAt(0)->pointCount = 0;
    ASSERT_EQ(takeMessage(open->rebuildVisualItems()), "");
    EXPECT_TRUE(open->pointMarkers.isEmpty());
}

// Covers how a centre between pixels is drawn. The low part of the image number tells the shift: 1
// for half a pixel in x, 2 for half a pixel in y, and 30 is the unshifted image of an anchor.
TEST_F(ControlSurfaceDrawTest, HalfPixelCentresChooseTheShiftedImage) {
    layOut(open, 101, 100);
    // 10.36 right of the area's x: rounded to 10.4, drawn one pixel left of where it rounds to,
    // with the image shifted half a pixel.
    addLayer({{0.1036, 0.5}, {0.5, 0.505}, {0.5, 0.5, CControlSurfacePoint::kKindAnchor}});
    ASSERT_EQ(takeMessage(open->rebuildVisualItems()), "");
    const double areaX = open->viewArea->totalRect().x;
    const double areaY = open->viewArea->totalRect().y;
    // The expected image positions truncate the area's origin to an integer, which is exact when
    // the origin lies on a whole pixel. A fractional origin would also change the rounding that
    // this test measures.
    ASSERT_EQ(areaX, std::floor(areaX));
    const CControlSurfacePointMarker* m = markerOf(open, {0, 0});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->imageX, int32_t(areaX) + 10);
    EXPECT_EQ(m->image, 1);
    // The hit rectangle keeps the centre rounded to tenths rather than the whole pixel the image
    // was put on. It is 85 percent of the nine-pixel image, 7.65 wide, and its x is measured
    // without the area's origin, unlike imageX.
    EXPECT_NEAR(m->hitRect.x + m->hitRect.width / 2, 10.4, 1e-9);
    EXPECT_NEAR(m->hitRect.width, 9 * 0.85, 1e-9);
    // 49.5 in y rounds up to 50: the image one pixel higher and shifted half a pixel in y.
    m = markerOf(open, {0, 1});
    EXPECT_EQ(m->imageY, int32_t(areaY) + 49);
    EXPECT_EQ(m->image, 2);
    // The anchor's centre is 0.5 * 100 = 50 in both directions, a whole pixel, so no shift is
    // added to its base image 30.
    m = markerOf(open, {0, 2});
    EXPECT_EQ(m->image, 30);
    EXPECT_TRUE(m->isLineMarker);
}

// Shows the order in which a marker's colour name is found: the layer's swatch first, then the
// surface's, and an error when neither is there.
TEST_F(ControlSurfaceDrawTest, SwatchesAndTheColourOfAnOffFilter) {
    // A layer's own swatch wins; without any swatch the rebuild fails.
    layOut(open, 100, 100);
    const int32_t layer = addLayer({{0.5, 0.5}});
    open->setLayerColorSwatch(layer, find<CColorSwatch>("cs-slider-swatch"));
    open->layerAt(layer)->pointAt(0)->colorIndex = 0;
    ASSERT_EQ(takeMessage(open->rebuildVisualItems()), "");
    EXPECT_EQ(utf8(open->pointMarkers[0]->label), "CSSliderBar");
    // Both swatches have to go before the rebuild fails. With the layer's alone removed, the
    // surface's swatch would still supply a name.
    open->layerAt(layer)->colorSwatch.reset();
    open->colorSwatch.reset();
    EXPECT_EQ(takeMessage(open->rebuildVisualItems()), "Unable to locate color swatch");

    // A band whose filter is off takes the swatch's colour 0.
    setPlain("cs-freq-bridge", {100, 1000});
    // Mode 0 switches the first band off and mode 2 keeps the second on. The bands share one
    // layer, so the difference between the two labels below comes from the mode of each band.
    setPlain("cs-mode-bridge", {0, 2});
    setPlain("cs-count-bridge", {2});
    layOut(eq, 300, 100);
    EXPECT_EQ(utf8(markerOf(eq, {0, 0})->label), "CSPointOff");
    EXPECT_EQ(utf8(markerOf(eq, {0, 1})->label), "CSPoint");
}

// Labels are created on demand and then kept. Going from four bands to two hides the spare labels
// and leaves the list at four entries, so code that walks the list must not take its length for
// the number of points.
TEST_F(ControlSurfaceDrawTest, PointNumberLabelsAreMadeOnlyWhenShownAndHiddenWhenPointsGo) {
    setPlain("cs-freq-bridge", {100, 200, 400, 800});
    setPlain("cs-count-bridge", {4});
    layOut(eq, 300, 100);
    EXPECT_EQ(eq->findChild(CString("point-num")), nullptr);
    EXPECT_TRUE(eq->pointNumberLabels.isEmpty());

    eq->maxPointNumberShown = 9;
    eq->maxPointNumberShownGroups = 1;
    ASSERT_EQ(takeMessage(eq->rebuildVisualItems()), "");
    ASSERT_EQ(eq->pointNumberLabels.count(), 4);
    // The list holds references, not the label views themselves, so the view is resolved on every
    // use. Titles start at 1 while the indices start at 0.
    auto label = [&](int i) { return eq->pointNumberLabels[i]->resolve(); };
    EXPECT_EQ(utf8(label(0)->getAttrString(CString("title"))), "1");
    EXPECT_EQ(label(3)->getAttrInt(CString("is-hidden")), 0);
    setPlain("cs-count-bridge", {2});
    ASSERT_EQ(takeMessage(eq->rebuildVisualItems()), "");
    ASSERT_EQ(eq->pointNumberLabels.count(), 4);
    EXPECT_EQ(label(1)->getAttrInt(CString("is-hidden")), 0);
    EXPECT_EQ(label(2)->getAttrInt(CString("is-hidden")), 1);
    EXPECT_EQ(label(3)->getAttrInt(CString("is-hidden")), 1);
}

// Bars have a limit of 30, markers do not: 32 points give 32 markers and 30 bars. Code that pairs
// the two lists by index has to stop at the bar count.
TEST_F(ControlSurfaceDrawTest, SliderBarsStopAtThirtyAndTheirCountIsAnnouncedOnChange) {
    open->isSliderMode = true;
    // The listener is set up before the first layout so that no announcement is missed. The empty
    // layout leaves the count at 0 and announces nothing; going from 0 to 30 raises the single
    // event counted below.
    open->listenObject(open->fullName(), CString("slider-count-changed"), CString("count-slider-changes"));
    layOut(open, 300, 400);
    std::vector<DrawPoint> points;
    for (int i = 0; i < 32; ++i) points.push_back({0.5, i / 31.0});
    addLayer(points);
    ASSERT_EQ(takeMessage(open->rebuildVisualItems()), "");
    EXPECT_EQ(open->sliderCount, 30);
    EXPECT_EQ(open->pointMarkers.count(), 32);
    EXPECT_EQ(open->sliderRects.count(), 30);
    EXPECT_EQ(open->sliderCountChanges, 1);
    ASSERT_EQ(takeMessage(open->rebuildVisualItems()), "");
    EXPECT_EQ(open->sliderCountChanges, 1);
    // A horizontal bar spans the plot at the knob's height; its body is clipped between the caps.
    const CControlSurfaceSliderBar& bar = open->sliderBars[0];
    EXPECT_EQ(bar.baseImage, 200);
    EXPECT_EQ(bar.barRect.x, open->plotX);
    EXPECT_EQ(bar.barRect.width, open->plotWidth);
    EXPECT_EQ(bar.barRect.height, 12.0);
    EXPECT_GT(bar.barCell, 0);
    // The two end caps take four pixels of the bar's length together, so the body's cell is that
    // much shorter than the bar itself.
    EXPECT_EQ(open->cells[bar.barCell]->requestedRect.width, open->plotWidth - 4.0);
}

// The two bars stand at different x positions, 0.25 and 0.75, so a mix-up between layer order and
// bar order would show as a dirty rectangle in the wrong place.
TEST_F(ControlSurfaceDrawTest, AMovedSliderRedrawsItsOwnBar) {
    // Two single-point vertical slider layers: the bars come last layer first, so the bar of
    // layer 0's point is the second.
    open->isSliderMode = true;
    addLayer({{0.25, 0.5}}, true);
    addLayer({{0.75, 0.5}}, true);
    layOut(open, 200, 100);
    ASSERT_EQ(open->sliderRects.count(), 2);
    ASSERT_EQ(open->sliderRects[1].ref, (CControlSurfacePointRef{0, 0}));
    // This first call takes note of the current values. The record is then changed without a
    // rebuild and the dirty list emptied, so that the one rectangle left by the second call
    // belongs to the moved point.
    open->refreshSliders();
    open->layerAt(0)->pointAt(0)->y = 0.9;
    open->dirtyRects.clear();
    open->refreshSliders();
    ASSERT_EQ(open->dirtyRects.count(), 1);
    EXPECT_EQ(open->dirtyRects[0]->x, open->viewArea->totalRect().x + open->sliderRects[1].rect.x);
}

// ---- Area update --------------------------------------------------------------------------------

TEST_F(ControlSurfaceDrawTest, ThePlotKeepsTheKnobsInsideTheSurface) {
    // Outside slider mode the plot fills the whole surface, even though points at the edges are
    // then partly cut off. This is the reference for the margins that slider mode adds below.
    addLayer({{0.5, 0.5}});
    layOut(open, 300, 100);
    EXPECT_EQ(open->plotX, 0.0);
    EXPECT_EQ(open->plotWidth, 300.0);
    EXPECT_EQ(open->plotHeight, 100.0);

    // One horizontal single-point layer, knob 20 x 12: x margin 10, y margin 0.
    open->isSliderMode = true;
    // The x margin is half the knob's width on both sides, 300 - 2 * 10 = 280. A horizontal layer
    // with one point keeps the full height.
    layOut(open, 300, 101);
    EXPECT_EQ(open->plotX, 10.0);
    EXPECT_EQ(open->plotY, 0.0);
    EXPECT_EQ(open->plotWidth, 280.0);
    EXPECT_EQ(open->plotHeight, 101.0);
    layOut(open, 15, 101);
    // The margins take 20 of 15 pixels, which would leave -5. The plot width is held at a small
    // positive value instead, so it never becomes zero or negative.
    EXPECT_EQ(open->plotWidth, 0.001);
}

// Follows the surface's ruler list through growth and shrinking: one ruler added by hand, plus two
// references for every slider hairline.
TEST_F(ControlSurfaceDrawTest, RulersFollowThePlotAndHairlinesFollowTheBars) {
    CObject* made = nullptr;
    ASSERT_EQ(
        create(open, "ui:ruler", "side", {{"placement", "left"}, {"min-max", "ui.cs-unit-range"}}, &made),
        "");
    auto* ruler = dynamic_cast<CRuler*>(made);
    ASSERT_NE(ruler, nullptr);
    // A ruler placed at the left has to be vertical, since the checks below expect its scale to
    // follow the plot's y range.
    ASSERT_TRUE(ruler->vertical);
    open->rulers.addNew()->init(open, ruler->fullName(), CString(), nullptr, CString());

    // Two points on a horizontal layer: margins 10 and 6; over a plot from y 6, 100 high.
    open->isSliderMode = true;
    addLayer({{0.2, 0.5}, {0.4, 0.5}, {0.6, 0.5}});
    // With several points on the horizontal layer the y margin is half the knob's height, 6, so
    // the plot is 112 - 2 * 6 = 100 high. The ruler's scale ends on the last pixel inside it, 6 +
    // 100 - 1 = 105.
    layOut(open, 300, 112);
    EXPECT_EQ(open->plotY, 6.0);
    EXPECT_EQ(ruler->scale.start, 6.0);
    EXPECT_EQ(ruler->scale.end, 105.0);
    ASSERT_EQ(open->hairlines.count(), 3);
    // One ruler made above and two for each of the three hairlines: 1 + 3 * 2 = 7.
    EXPECT_EQ(open->rulers.count(), 7);
    CView* first = open->hairlines[0]->resolve();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->findChild(CString("ruler1")), nullptr);

    // The same geometry again: the rulers are left alone, the items rebuilt.
    ruler->scale.start = -1;
    open->layerAt(0)->pointAt(0)->x = 0.3;
    layOut(open, 300, 112);
    EXPECT_EQ(ruler->scale.start, -1.0);
    EXPECT_NEAR(open->pointMarkers[0]->x, 0.3 * 279 + 10, 1e-9);

    // Three bars to one: hairlines 1 and 2 go with their four ruler references.
    const CString second = open->hairlines[1]->fixedPath();
    open->layerAt(0)->pointCount = 1;
    layOut(open, 300, 112);
    loop.pump();
    EXPECT_EQ(open->hairlines.count(), 1);
    EXPECT_EQ(open->rulers.count(), 3);
    // The ruler added by hand keeps its place at the front and the first hairline is still the
    // same object, so shrinking removes from the end and does not build the remaining ones anew.
    EXPECT_EQ(utf8(open->rulers[0]->fixedPath()), utf8(ruler->fullName()));
    EXPECT_EQ(open->findObject(second), nullptr);
    EXPECT_EQ(open->hairlines[0]->resolve(), first);
}

// ---- Painting -----------------------------------------------------------------------------------

namespace controlsurfacedrawtest {

// Each of these three colours uses one channel alone. Red in a pixel therefore measures how
// strongly a point was drawn, green its hover colour and blue its selection marker, without the
// others disturbing the reading.
constexpr uint32_t kPoint = 0xFF0000;
constexpr uint32_t kPointHover = 0x00FF00;
constexpr uint32_t kSelectLine = 0x0000FF;

// Adds the palette, brushes and a bitmap to the drawing fixture and paints "eq" into them. The
// editor is 120 x 100, so it fits into the single 128 x 128 sector that render draws.
class ControlSurfacePaintTest : public ControlSurfaceDrawTest {
protected:
    void SetUp() override {
        ControlSurfaceDrawTest::SetUp();
        if (HasFatalFailure()) return;
        const std::pair<const char*, uint32_t> colours[] = {
            {"CSPoint", kPoint},          {"CSPoint_Hover", kPointHover}, {"CSSelectLine", kSelectLine},
            {"CSSegment", 0xFFFFFF},      {"CrosshairLine", 0xFFFF00},    {"CSSelectBG", 0x00FFFF},
            {"CSSliderBarPit", 0x808080}, {"GraphCurrentLines", 0xFF00FF}};
        for (auto [name, rgb] : colours) {
            CColor colour;
            colour.assignSolid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
            palette.setColor(CString(name), colour);
        }
        eq->colorSlots->palette = &palette;
        // The palette is exchanged by assigning the pointer, so the slots are marked dirty by hand
        // to have their colours looked up again.
        eq->colorSlots->isDirty = true;
        // Brushes of 2, 4 and 5 pixels, read back so that they hold their masks.
        CBrushSet made;
        for (double size : {2.0, 4.0, 5.0}) drawtest::makeDiscBrush(*made.addBrush(), size, 2, {1.0});
        brushBytes = drawtest::written(made);
        drawtest::readBack(brushes, brushBytes);
        eq->brushSet = &brushes;
        ASSERT_EQ(bitmap.resize(128, 128), nullptr);
        // Two bands on a 120 x 100 editor, the line between them dragged as a segment.
        setPlain("cs-freq-bridge", {100, 3000});
        setPlain("cs-count-bridge", {2});
        // Set before the layout, which then makes the one segment joining the two points; the
        // tests below read its end points.
        layerOf("eq")->isDragSegments = 1;
        layOut(eq, 120, 100);
        ASSERT_EQ(eq->segments.count(), 1);
    }
    // Clears the bitmap to zero, so that an untouched pixel reads as 0, then runs the paint check
    // before drawing, since that check also carries out the surface's deferred updates. The pass
    // number rises every time so that a result kept for an earlier pass is not used.
    void render() {
        std::fill(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * bitmap.height(), 0);
        eq->isPaintableCached(++pass);
        eq->render(&bitmap, 0, 0, CIntRect{0, 0, 128, 128});
    }
    // The bitmap stores blue, green, red in that order. They are packed as 0xRRGGBB to compare
    // directly with the colour constants: bytes 0, 0, 255 become 0xFF0000, which is kPoint. The
    // coordinates must lie inside the bitmap.
    uint32_t at(int32_t x, int32_t y) const {
        const uint8_t* p = bitmap.pixelAt(x, y);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // The pixel of image n's dot drawn for a marker.
    uint32_t dotOf(const CControlSurfacePointMarker* m, int32_t n) const {
        // Image n has its dot at column n % 9 and row n / 9 % 9 of a 9 x 9 field. Image 22 has it
        // at (4, 2) and image 12 at (3, 1), so images drawn on top of each other can still be told
        // apart. Numbers 81 apart would share a place.
        return at(m->imageX + n % 9, m->imageY + n / 9 % 9);
    }

    CPalette palette;
    drawtest::Bytes brushBytes;
    CBrushSet brushes;
    CLinearBitmap bitmap;
    int32_t pass = 0;
};

} // namespace controlsurfacedrawtest

// Paints the same two bands in several states and reads single pixels: selected, current, hovered,
// and with the segment between them hovered or not.
TEST_F(ControlSurfacePaintTest, PointsMarkersAndSegmentsLandWhereTheyAreLaidOut) {
    const CControlSurfacePointMarker* a = markerOf(eq, {0, 0});
    const CControlSurfacePointMarker* b = markerOf(eq, {0, 1});
    // The first paint check files the (empty) selection under the layer's context.
    render();
    eq->addToSelection(CControlSurfacePointRef{0, 0}, false);
    ASSERT_EQ(takeMessage(eq->setCurrentBand(CControlSurfacePointRef{0, 1})), "");
    // Kept to show that drawing puts the slot prefix back: painting composes different colour
    // names for points and markers, and the prefix has to be the same afterwards.
    const CString prefix = eq->colorSlots->prefix;
    render();
    // Each point's image in its colour; the selected one's marker (image + 10) at half strength,
    // the current one's (image + 20) in full.
    EXPECT_EQ(dotOf(a, a->image), kPoint);
    EXPECT_EQ(dotOf(b, b->image), kPoint);
    const uint32_t half = dotOf(a, a->image + 10);
    EXPECT_NEAR(double(half & 0xFF), 128.0, 2.0);
    // No red or green in the pixel means that it holds the selection colour over black and nothing
    // of the point image, whose dot lies elsewhere.
    EXPECT_EQ(half >> 8, 0u);
    EXPECT_EQ(dotOf(b, b->image + 20), kSelectLine);
    EXPECT_EQ(dotOf(b, b->image + 10), 0u);
    // The segment between them in the segment colour.
    const CPoint& p = eq->segments[0]->line[0];
    const CPoint& q = eq->segments[0]->line[1];
    const uint32_t line = at(int32_t((p.x + q.x) / 2), int32_t(std::lround((p.y + q.y) / 2)));
    EXPECT_GT(line & 0xFF, 0xC0u) << std::hex << line; // anti-aliased
    // The segment colour is white, so anti-aliasing may darken it but must keep the three channels
    // equal. The multiplication copies the lowest byte into all three: 0xE0 gives 0xE0E0E0.
    EXPECT_EQ(line, (line & 0xFF) * 0x010101u) << std::hex << line;
    EXPECT_EQ(eq->colorSlots->prefix, prefix);

    // The hovered point in its hover colour, the hovered segment with the brush nearest 4.5.
    eq->hoveredPoints.add(CControlSurfacePointRef{0, 0});
    eq->hoverSegment = 0;
    render();
    EXPECT_EQ(dotOf(a, a->image), kPointHover);
    ASSERT_NE(eq->brush, nullptr);
    // Of the brushes 2, 4 and 5, both 4 and 5 are half a pixel away from the wanted 4.5, so this
    // also fixes that the smaller one wins a tie. Without the hover, the brush of size 2 is used.
    EXPECT_EQ(eq->brush->size(), 4.0);
    eq->hoverSegment = -1;
    render();
    EXPECT_EQ(eq->brush->size(), 2.0);
    EXPECT_EQ(eq->colorSlots->prefix, prefix);
}

TEST_F(ControlSurfacePaintTest, MarkerImagesOfPointsAndAnchors) {
    struct Case {
        int32_t image;
        bool selected;
        bool current;
        int32_t marker;
        double opacity;
    };
    // Being current wins over being selected and draws at full strength. Ordinary points add 10
    // for selected and 20 for current, so 2 gives 22; anchors add 10 and 40, so 31 gives 41 and 30
    // gives 70.
    const Case cases[] = {{2, true, true, 22, 1.0}, {31, true, false, 41, 0.5}, {30, false, true, 70, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        ASSERT_EQ(takeMessage(eq->rebuildVisualItems()), "");
        // The marker is fetched again in each round because its image number is overwritten below.
        // The rebuild before it removes the number left by the previous case.
        CControlSurfacePointMarker* m = eq->pointMarkers[0];
        m->image = c.image;
        eq->clearSelection(false);
        if (c.selected) eq->selectedPoints.add(m->ref);
        eq->currentBand = c.current ? m->ref : CControlSurfacePointRef();
        render();
        // The low byte is blue, the colour of the selection line. The red point dot adds nothing
        // to it, so the value gives the marker's opacity: 0.5 is about 127.
        EXPECT_NEAR(double(dotOf(m, c.marker) & 0xFF), 255.0 * c.opacity, 2.0);
    }
}

// The two kinds of fading multiply: out of range gives 0.5, and an inactive layer takes a quarter
// of that, 0.125 or about 32 of 255.
TEST_F(ControlSurfacePaintTest, OutOfRangeAndInactivePointsFade) {
    // No segment over the points here.
    layerOf("eq")->isDragSegments = 0;
    // The record is set past the right end directly. The rebuild keeps its marker on the last
    // column, plotWidth - 1, so the point stays visible although it is out of range.
    layerOf("eq")->pointAt(1)->x = 1.2;
    ASSERT_EQ(takeMessage(eq->rebuildVisualItems()), "");
    const CControlSurfacePointMarker* m = markerOf(eq, {0, 1});
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(m->isInRange);
    EXPECT_EQ(m->x, eq->plotWidth - 1);
    render();
    EXPECT_NEAR(double(dotOf(m, m->image) >> 16), 255.0 * 0.5, 2.0);
    layerOf("eq")->isInactive = 1;
    render();
    EXPECT_NEAR(double(dotOf(m, m->image) >> 16), 255.0 * 0.125, 2.0);
}

TEST_F(ControlSurfacePaintTest, WhatIsNotDrawnAndWhatMakesTheSurfacePaintable) {
    // Slider mode: no crosshair, segment, marker or rubber band.
    eq->isSliderMode = true;
    eq->isCrosshairShown = true;
    eq->isSelectionAreaActive = true;
    eq->selectionArea = CRect{0, 0, 120, 100};
    eq->setCellRect(eq->selectionAreaCell, eq->selectionArea);
    eq->addToSelection(CControlSurfacePointRef{0, 0}, false);
    const CControlSurfacePointMarker* a = markerOf(eq, {0, 0});
    render();
    EXPECT_EQ(dotOf(a, a->image + 10), 0u);
    // This pixel lies in the bottom row, inside the rubber band and away from the points, so the
    // same place can prove the band absent here and present once slider mode is off.
    EXPECT_EQ(at(60, 99), 0u) << "no rubber band, no crosshair";
    const CPoint& p = eq->segments[0]->line[0];
    const CPoint& q = eq->segments[0]->line[1];
    EXPECT_EQ(at(int32_t((p.x + q.x) / 2), int32_t(std::lround((p.y + q.y) / 2))), 0u);
    eq->isSliderMode = false;
    render();
    EXPECT_EQ(at(60, 99), 0x00FFFFu) << "the rubber band's ground";

    // Nothing to draw: not paintable.
    eq->isSelectionAreaActive = false;
    eq->isCrosshairShown = false;
    // Points alone make the surface paintable. Once they are gone the crosshair alone is enough,
    // and with neither of them the paint check answers no.
    EXPECT_TRUE(eq->isPaintable(++pass));
    setPlain("cs-count-bridge", {0});
    layOut(eq, 120, 100);
    EXPECT_FALSE(eq->isPaintable(++pass));
    eq->isCrosshairShown = true;
    EXPECT_TRUE(eq->isPaintable(++pass));

    // While a sweep holds temporary points, simple x-y mode draws nothing.
    TRecordingSurface* curve = surface("curve");
    curve->imageSet = &images;
    curve->colorSlots->palette = &palette;
    layOut(curve, 120, 100);
    ASSERT_FALSE(curve->pointMarkers.isEmpty());
    const CControlSurfacePointMarker* c = curve->pointMarkers[0];
    // The fixture's render works on "eq", so this does the same steps for "curve", using the
    // shared bitmap and pass counter, and returns the pixel of the first marker's dot.
    auto drawn = [&] {
        std::fill(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * bitmap.height(), 0);
        curve->isPaintableCached(++pass);
        curve->render(&bitmap, 0, 0, CIntRect{0, 0, 128, 128});
        return at(c->imageX + c->image % 9, c->imageY + c->image / 9 % 9);
    };
    EXPECT_NE(drawn(), 0u);
    // One entry in the temporary groups is enough to stop the drawing. The markers themselves are
    // untouched, which the dot seen just before confirms.
    curve->sweep.tempPointGroups.findOrInsert(0)->value() = CControlSurfacePointRef{0, 5};
    EXPECT_EQ(drawn(), 0u);
    curve->sweep.tempPointGroups.clear();
}

// The paint check does more than answer whether to paint: it applies a pending current band and
// brings the graph point up to date. Calling it can therefore change state that later code reads.
TEST_F(ControlSurfacePaintTest, ThePaintCheckRunsTheDeferredUpdates) {
    // A pending current band is applied once; the current graph point follows.
    setPlain("cs-mode-bridge", {2, 2});
    eq->pendingCurrentBand = CControlSurfacePointRef{0, 1};
    EXPECT_TRUE(eq->isPaintable(++pass));
    EXPECT_EQ(eq->currentBand, (CControlSurfacePointRef{0, 1}));
    EXPECT_FALSE(eq->pendingCurrentBand.isValid());
    EXPECT_EQ(eq->getAttrInt(CString("current-graph-point")), 1);
    // After the popup opened the graph point is left as it is once.
    eq->currentBand = CControlSurfacePointRef{0, 0};
    eq->graphPointDirty = true;
    // The skip lasts for one check. That check clears the dirty flag but keeps the old graph point
    // 1; when the flag is set again, the next check moves it to 0 without the test touching the
    // skip flag.
    eq->skipGraphPointRefresh = true;
    eq->isPaintable(++pass);
    EXPECT_EQ(eq->getAttrInt(CString("current-graph-point")), 1);
    EXPECT_FALSE(eq->graphPointDirty);
    eq->graphPointDirty = true;
    eq->isPaintable(++pass);
    EXPECT_EQ(eq->getAttrInt(CString("current-graph-point")), 0);
}

// ---- The generated skin -------------------------------------------------------------------------

namespace controlsurfacedrawtest {

// The window serves as a target to paint into and capture from, so it answers 0 to every message.
intptr_t quietSurfaceWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

// Draws with the generated skin in place of the coded images. The order matters: the scale is set,
// the skin is loaded, useSkin binds it to a surface, and then the surface is laid out and
// captured.
class ControlSurfaceSkinTest : public ControlSurfaceDrawTest {
protected:
    // Binds the generated skin's image set, palette and brushes to a surface.
    void useSkin(TRecordingSurface* s) {
        // Cleared first so that the check for a set at the end proves that the attribute found the
        // skin's images, and not that the pointer from SetUp is still there.
        s->imageSet = nullptr;
        ASSERT_EQ(takeMessage(s->setAttribute(CString("image-set"), CString("shared::is.csurface"), true)),
                  "");
        ASSERT_EQ(takeMessage(s->setAttribute(CString("brush-set"), CString("shared::bs.brushes"), true)),
                  "");
        ASSERT_EQ(takeMessage(s->setAttribute(CString("palette"), CString("Default"), true)), "");
        ASSERT_NE(s->imageSet, nullptr);
        ASSERT_NE(s->colorSlots->palette, nullptr);
    }
    // The band editor of 16 points on "open": a curve with selection, current point, hover, the
    // hovered segment, the crosshair and a rubber band.
    void bandEditor(double scale) {
        useSkin(open);
        std::vector<DrawPoint> points;
        // The sixteen points run from x = 0.03 to 0.96 on a sine between 0.15 and 0.85. The eighth
        // is an anchor, and since it is also selected below, the picture includes an anchor's
        // selection marker.
        for (int i = 0; i < 16; ++i)
            points.push_back({0.03 + i * 0.062, 0.5 + 0.35 * std::sin(i * 0.7),
                              i == 7 ? CControlSurfacePoint::kKindAnchor : CControlSurfacePoint::kKindPoint});
        const int32_t layer = addLayer(points);
        open->layerAt(layer)->isDragSegments = 1;
        open->isDrawSegments = true;
        layOut(open, 400 * scale, 200 * scale);
        for (int i : {3, 4, 7}) open->addToSelection(CControlSurfacePointRef{layer, i}, false);
        open->currentBand = CControlSurfacePointRef{layer, 4};
        open->hoveredPoints.add(CControlSurfacePointRef{layer, 10});
        open->hoverSegment = 12;
        open->isCrosshairShown = true;
        // The crosshair's cells are placed by hand because no pointer moves here. Their positions
        // follow the scale, but the lines stay one pixel thick.
        open->setCellRect(open->cursorCellA, CRect{0, 150 * scale, 400 * scale, 1});
        open->setCellRect(open->cursorCellB, CRect{300 * scale, 0, 1, 200 * scale});
        open->isSelectionAreaActive = true;
        open->selectionAnchor = CPoint{20 * scale, 120 * scale};
        // The band runs from the anchor at (20, 120) to (150, 190), both times the scale. The
        // snapshot test samples pixels inside and above this rectangle, so the numbers there
        // depend on these.
        ASSERT_EQ(takeMessage(open->updateSelectionArea(150 * scale, 190 * scale)), "");
    }
    // 30 vertical slider bars on "slider".
    void sliders(double scale) {
        TRecordingSurface* s = surface("slider");
        useSkin(s);
        // The surface's own layer is hidden so that all 30 bars, the most the surface makes,
        // belong to the layer built here.
        s->layerAt(0)->isVisible = 0;
        const int32_t layer = s->addLayer(CString("bars"));
        CControlSurfaceLayerInfo* info = s->layerAt(layer);
        for (int i = 0; i < 30; ++i) {
            CControlSurfacePoint* p = info->pointAt(i);
            // Puts each bar in the middle of one of 30 equal columns: the first at 0.5 / 30, the
            // last at 29.5 / 30, so no bar is centred on the plot's edge.
            p->x = (i + 0.5) / 30.0;
            p->y = 0.5 + 0.45 * std::cos(i * 0.4);
        }
        info->pointCount = 30;
        s->rebuildPointOrder(layer);
        info->isEditable = 1;
        info->isVertical = 1;
        ASSERT_EQ(takeMessage(s->attrUiStyleShadowHidden(nullptr)), "");
        s->isShadowHidden = false;
        layOut(s, 600 * scale, 160 * scale);
        s->addToSelection(CControlSurfacePointRef{layer, 5}, false);
    }
    // Renders the surface sector by sector into a headless window and writes it as a PNG.
    void capture(TRecordingSurface* s, const char* file) {
        const CRect total = s->viewArea->totalRect();
        // Sectors are 128 pixels square and the counts round up to cover a partly filled last one:
        // 400 x 200 becomes 4 columns and 2 rows, a window of 512 x 256.
        const int32_t columns = int32_t(std::ceil(total.width / 128.0));
        const int32_t rows = int32_t(std::ceil(total.height / 128.0));
        ASSERT_EQ(system.registerClass("Surface Snapshot", &quietSurfaceWindowProc, 0, WindowCursor::Inherit),
                  0);
        NativeWindowParams params;
        params.className = "Surface Snapshot";
        params.bounds = {0, 0, columns * 128, rows * 128};
        WindowHandle window = 0;
        ASSERT_EQ(system.createWindow(window, params), 0);
        CPaintTarget target;
        ASSERT_TRUE(system.beginPaint(window, target));
        target.clip = WindowRect{0, 0, columns * 128, rows * 128};
        CLinearBitmapDC bitmap;
        ASSERT_EQ(bitmap.resize(128, 128), nullptr);
        ASSERT_TRUE(s->isPaintableCached(1));
        // Counts pixels whose green byte differs from the 0x30 the sector was filled with. This
        // shows that something was drawn; the picture itself is written out and not compared with
        // another.
        int64_t lit = 0;
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column) {
                // A dark panel below, as the editor's frame gives.
                std::fill(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * bitmap.height(),
                          0x30);
                s->render(&bitmap, column, row, CIntRect{0, 0, 128, 128});
                for (int32_t y = 0; y < 128; ++y)
                    for (int32_t x = 0; x < 128; ++x) lit += bitmap.pixelAt(x, y)[1] != 0x30;
                bitmap.blitTo(target, column * 128, row * 128);
            }
        system.endPaint(window, target);
        EXPECT_GT(lit, 0);
        const std::filesystem::path folder = drawtest::snapshotFolder();
        EXPECT_TRUE(system.capturePng(window, (folder / file).string()));
        system.destroyWindow(window);
        // The class is removed after its window is gone, so that the next capture in the same test
        // can register the same name again.
        EXPECT_EQ(CWindowRegistry::unregisterClass("Surface Snapshot"), 0);
    }
    // Every image the surface's items ask for exists, and every colour name it composes is one of
    // the palette's.
    void expectSkinHasWhatIsAsked(TRecordingSurface* s) {
        const CPalette* palette = s->colorSlots->palette;
        auto named = [palette](const CString& name) { return palette->colors().find(name) != nullptr; };
        for (const char* name : {"CSSelectBG", "CSSelectLine", "CSSegment", "CSSegmentUnderlay",
                                 "CrosshairLine", "GraphCurrentLines", "CSSliderBarPit"})
            EXPECT_TRUE(named(CString(name))) << name;
        for (int32_t i = 0; i < s->pointMarkers.count(); ++i) {
            const CControlSurfacePointMarker* m = s->pointMarkers[i];
            // Works on a copy, so that adding the suffix leaves the marker's own label as it is.
            CString hover(m->label);
            hover.append("_Hover");
            EXPECT_TRUE(named(m->label)) << utf8(m->label);
            EXPECT_TRUE(named(hover)) << utf8(hover);
            std::vector<int32_t> asked = {m->image};
            if (s->isSliderMode) {
                asked.insert(asked.end(), {m->image + 1, m->image + 5});
            } else {
                const int32_t marker = m->image + 10;
                asked.push_back(marker);
                // The current marker follows from the selected one: point image 2 gives 12 and
                // then 22, anchor image 30 gives 40 and then 70.
                asked.push_back(marker < 20 ? marker + 10 : marker + 30);
            }
            for (int32_t n : asked) EXPECT_NE(s->imageSet->image(n), nullptr) << n;
        }
        for (int32_t i = 0; i < s->sliderCount; ++i)
            for (int32_t k = 2; k <= 4; ++k)
                EXPECT_NE(s->imageSet->image(s->sliderBars[i].baseImage + k), nullptr);
        if (!s->isSliderMode) {
            for (int32_t n : {50, 60}) EXPECT_NE(s->imageSet->image(n), nullptr) << n;
        }
    }
    // The pixel at (x, y) of the surface rendered over the dark panel that capture uses.
    static uint32_t renderedPixel(TRecordingSurface* s, int32_t x, int32_t y) {
        CLinearBitmapDC bitmap;
        EXPECT_EQ(bitmap.resize(128, 128), nullptr);
        EXPECT_TRUE(s->isPaintableCached(1));
        std::fill(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * bitmap.height(), 0x30);
        s->render(&bitmap, x / 128, y / 128, CIntRect{0, 0, 128, 128});
        const uint8_t* p = bitmap.pixelAt(x % 128, y % 128);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    void snapshots(double scale, const std::string& suffix) {
        // Stands before the skin is loaded so that loading, layout and drawing all take place at
        // this scale.
        drawtest::ScaleGuard guard(scale);
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/UI/Skin.xml"), true)), "");
        bandEditor(scale);
        expectSkinHasWhatIsAsked(open);
        {
            // The rubber band shows, and the point inside it (the sixth) still shows through it.
            const auto px = [scale](double v) { return int32_t(std::round(v * scale)); };
            const CControlSurfacePointMarker* inside = nullptr;
            for (const CControlSurfacePointMarker* m : open->pointMarkers)
                if (m->ref.point == 5) inside = m;
            // At scale 1 this point lies near (136, 125), inside the band from (20, 120) to (150,
            // 190). If the curve in bandEditor or the band changes, the point has to stay inside.
            ASSERT_NE(inside, nullptr);
            ASSERT_TRUE(open->isInSelectionArea(inside->x, inside->y));
            // Both samples share the column at 30 and differ in height: 180 is inside the band and
            // 110 just above its top at 120.
            const uint32_t band = renderedPixel(open, px(30), px(180));
            EXPECT_NE(band, renderedPixel(open, px(30), px(110)));
            EXPECT_NE(renderedPixel(open, inside->imageX, inside->imageY), band);
        }
        capture(open, ("control-surface-bands-" + suffix + ".png").c_str());
        sliders(scale);
        TRecordingSurface* s = surface("slider");
        EXPECT_EQ(s->sliderCount, 30);
        expectSkinHasWhatIsAsked(s);
        capture(s, ("control-surface-sliders-" + suffix + ".png").c_str());
    }
    // Sends a pointer event to a surface as the window layer does, the pointer state moved first.
    void pointer(TRecordingSurface* s, const char* event, double x, double y, int32_t button, bool ctrl) {
        CHIDInfo& hid = find<CWindowSharedData>("window-shared-data")->hidInfo();
        hid.currentPos = hid.cursorPos = CPoint{x, y};
        CAttrMap arguments;
        arguments.setReal("x", x);
        arguments.setReal("y", y);
        arguments.setInt("button", button);
        arguments.setInt("is-button-l", button == 'L' ? 1 : 0);
        arguments.setInt("is-button-r", button == 'R' ? 1 : 0);
        arguments.setInt("is-ctrl", ctrl ? 1 : 0);
        EXPECT_EQ(takeMessage(s->runEvent(CString(event), arguments)), "") << event;
    }
    // The band editor of the gesture tests in the middle of a two-point drag, of a sweep and of a
    // freeform stroke.
    void gestureSnapshots(double scale, const std::string& suffix) {
        drawtest::ScaleGuard guard(scale);
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/UI/Skin.xml"), true)), "");
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/ControlSurfaceGesture.xml"), false)), "");
        loop.pump();
        TRecordingSurface* s = surface("gband");
        useSkin(s);
        setPlain("cs-freq-bridge", {60, 250, 1000, 4000, 12000});
        setPlain("cs-gain-bridge", {1.5, 0.7, 1.2, 2.0, 0.8});
        setPlain("cs-count-bridge", {5});
        // Finds a point's place on the plot from the current markers. Without a marker it gives a
        // place well outside the surface, so an event sent there does not land on another point.
        auto centre = [s](int32_t point) {
            for (int32_t i = 0; i < s->pointMarkers.count(); ++i)
                if (s->pointMarkers[i]->ref.point == point)
                    return CPoint{s->pointMarkers[i]->x, s->pointMarkers[i]->y};
            return CPoint{-100, -100};
        };
        layOut(s, 400 * scale, 200 * scale);
        for (int32_t i : {1, 2}) s->addToSelection(CControlSurfacePointRef{0, i}, true);
        // The place is taken once, before the drag, so the move and the release are both measured
        // from where the press happened and not from the moved point.
        const CPoint at = centre(1);
        pointer(s, "mouse-press", at.x, at.y, '?', false);
        pointer(s, "mouse-move", at.x + 40 * scale, at.y - 30 * scale, 'L', false);
        // The surface is laid out again in the middle of the gesture so that the capture shows the
        // points where the drag has put them.
        layOut(s, 400 * scale, 200 * scale);
        capture(s, ("control-surface-drag-" + suffix + ".png").c_str());
        pointer(s, "mouse-release", at.x + 40 * scale, at.y - 30 * scale, '?', false);
        // The timer event is raised by hand after the release instead of waiting for it, before
        // the next gesture begins.
        ASSERT_EQ(takeMessage(s->runEvent(CString("unhold-timer"))), "");

        pointer(s, "mouse-press", 330 * scale, 40 * scale, '?', true);
        EXPECT_TRUE(s->sweep.isActive());
        layOut(s, 400 * scale, 200 * scale);
        capture(s, ("control-surface-sweep-" + suffix + ".png").c_str());
        pointer(s, "mouse-release", 330 * scale, 40 * scale, '?', true);
        ASSERT_EQ(takeMessage(s->runEvent(CString("unhold-timer"))), "");

        // Freehand mode is allowed before the right button goes down, as the stroke below depends
        // on it.
        s->isFreehandModeAllowed = true;
        layOut(s, 400 * scale, 200 * scale);
        pointer(s, "mouse-press-r", 20 * scale, 160 * scale, '?', false);
        // Eight steps of 45 right and 15 up lead from (20, 160) to (380, 40), which is where the
        // button is released.
        for (int step = 1; step <= 8; ++step)
            pointer(s, "mouse-move", (20 + 45 * step) * scale, (160 - 15 * step) * scale, 'R', false);
        EXPECT_TRUE(s->isDragging);
        layOut(s, 400 * scale, 200 * scale);
        capture(s, ("control-surface-stroke-" + suffix + ".png").c_str());
        pointer(s, "mouse-release-r", 380 * scale, 40 * scale, '?', false);
    }
};

} // namespace controlsurfacedrawtest

TEST_F(ControlSurfaceSkinTest, TheSkinHoldsWhatTheSurfaceDrawsAtScaleZeroPointEight) {
    // The surfaces become 320 x 160 and 480 x 128. The suffix goes into the file names, so that
    // pictures of different scales do not overwrite each other.
    snapshots(0.8, "0.8");
}

TEST_F(ControlSurfaceSkinTest, TheSkinHoldsWhatTheSurfaceDrawsAtScaleOne) {
    snapshots(1.0, "1.0");
}

TEST_F(ControlSurfaceSkinTest, TheSkinHoldsWhatTheSurfaceDrawsAtScaleOneAndAQuarter) {
    // At this scale the sample (30, 180) falls on 37.5 and 225, and the first is rounded to 38.
    // The band editor is 500 x 250, still 4 by 2 sectors.
    snapshots(1.25, "1.25");
}

TEST_F(ControlSurfaceSkinTest, GesturesInTheSkinAtScaleZeroPointEight) {
    gestureSnapshots(0.8, "0.8");
}

TEST_F(ControlSurfaceSkinTest, GesturesInTheSkinAtScaleOne) {
    gestureSnapshots(1.0, "1.0");
}

TEST_F(ControlSurfaceSkinTest, GesturesInTheSkinAtScaleOneAndAQuarter) {
    gestureSnapshots(1.25, "1.25");
}
