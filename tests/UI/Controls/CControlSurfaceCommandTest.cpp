// The control surface's commands against the real audio side: freeform mode switched on and off
// (and the curve rasteriser behind it), picking points and segments, the point popup and filter
// type switching, copying a channel group, the reset, the pointer entering, the rubber band and
// the auto-scroll that keeps a dragging pointer inside the visible part.
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "Core/LogTestSupport.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCurveRasterizer.h"

#include <cmath>

using namespace tml;
using namespace tml::controlsurfacetest;

namespace controlsurfacecommandtest {

class ControlSurfaceCommandTest : public ControlSurfaceTestBase {
protected:
    void SetUp() override {
        ControlSurfaceTestBase::SetUp();
        if (HasFatalFailure()) return;
        curve = surface("curve");
        eq = surface("eq");
        fillSurfaceImages(images);
        eq->imageSet = &images;
        restart();
    }
    void undo() {
        interfaceClient->setUndoHistoryPos(interfaceClient->undoHistoryPos - 1);
        loop.pump();
    }
    // Writes normalised (x, y) pairs as the curve's points, outside any undo entry.
    void setCurve(const std::vector<std::pair<double, double>>& points) {
        std::vector<CUIParamValue> values(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            values[i][0] = points[i].first;
            values[i][1] = points[i].second;
        }
        std::vector<double> flat;
        for (const CUIParamValue& v : values) {
            flat.push_back(v[0]);
            flat.push_back(v[1]);
        }
        CParamBridge* b = bridge("cs-xy-bridge");
        CArray<CUIParamValue, 4> records;
        for (const CUIParamValue& v : values) records.add(v);
        b->setNormValues(0, 0, int32_t(records.count()), records.data(), true);
        restart();
    }
    // The curve's normalised pairs as the parameter holds them.
    std::vector<std::pair<double, double>> curvePoints() {
        CUIParam* xy = uiParam("curve.curve.ui-param-xy");
        std::vector<std::pair<double, double>> out;
        for (int32_t i = 0; i < xy->getElementCount(-1); ++i) {
            CUIParamValue v;
            xy->getNormValue(v, i, -1);
            out.emplace_back(v[0], v[1]);
        }
        return out;
    }
    // Four bands of "eq" at 100, 200, 5000 and 8000 Hz, laid out over 1000 x 300 pixels.
    void fourBands() {
        setPlain("cs-freq-bridge", {100, 200, 5000, 8000});
        setPlain("cs-count-bridge", {4});
        eq->viewArea->setWidth(1000);
        eq->viewArea->setHeight(300);
        ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
        loop.pump();
        restart();
    }
    // The centre of a band's marker.
    CPoint centreOf(CControlSurfaceBase* s, CControlSurfacePointRef ref) {
        for (int32_t i = 0; i < s->pointMarkers.count(); ++i)
            if (s->pointMarkers[i]->ref == ref) return CPoint{s->pointMarkers[i]->x, s->pointMarkers[i]->y};
        ADD_FAILURE() << "no marker of point " << ref.point;
        return CPoint{-100, -100};
    }

    TRecordingSurface* curve = nullptr;
    TRecordingSurface* eq = nullptr;
    CImageSet images;
};

} // namespace controlsurfacecommandtest

using namespace controlsurfacecommandtest;

// ---- The rasteriser -----------------------------------------------------------------------------

TEST(CurveRasterizerTest, ColumnsOfCurves) {
    CCurveRasterizer rasterizer;
    rasterizer.setup(60, 0.5);
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        std::vector<int> columns;   // columns checked
        std::vector<double> values; // their values
        double atMost = 2.0;        // no column above
    };
    const Case cases[] = {
        {"no point", {}, {}, {0, 5, 10}, {0.0, 0.0, 0.0}},
        {"one point", {0.3}, {0.7}, {0, 5, 10}, {0.7, 0.7, 0.7}},
        // Only 0.4 .. 0.6 is drawn: the fill value left and right of it.
        {"part of the range",
         {0.4, 0.6},
         {0.5, 0.5},
         {0, 3, 4, 5, 6, 7, 10},
         {0.0, 0.0, 0.5, 0.5, 0.5, 0.0, 0.0}},
        // The second segment goes back over the first one's columns (its values rise to 0.9):
        // they keep the first one's, which stay at or below 0.2.
        {"overlap", {0.0, 1.0, 0.0}, {0.2, 0.2, 0.9}, {}, {}, 0.2},
        // A spline swinging far beyond both ends writes only the columns that exist.
        {"overshoot", {-0.5, 0.5, 1.5, 0.5}, {0.0, 1.0, 0.0, 1.0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> columns(13, -1.0);
        // A guard column past the end shows any write beyond the raster.
        rasterizer.rasterize(c.xs.data(), c.ys.data(), int32_t(c.xs.size()), columns.data(), 11, 0.0);
        for (size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_NEAR(columns[c.columns[i]], c.values[i], 1e-9) << c.columns[i];
        EXPECT_EQ(columns[11], -1.0);
        EXPECT_EQ(columns[12], -1.0);
        for (int i = 0; i < 11; ++i) {
            EXPECT_LT(columns[i], 1e5) << "column " << i << " left empty";
            EXPECT_LE(columns[i], c.atMost + 1e-12) << "column " << i;
        }
    }
    // The basis: t = 1 lands on the segment's second point.
    const double* last = rasterizer.row(60);
    EXPECT_NEAR(last[0], 0.0, 1e-12);
    EXPECT_NEAR(last[1], 0.0, 1e-12);
    EXPECT_NEAR(last[2], 1.0, 1e-12);
    EXPECT_NEAR(last[3], 0.0, 1e-12);
}

// ---- Freeform mode ------------------------------------------------------------------------------

TEST_F(ControlSurfaceCommandTest, FreeformModeResamplesTheCurveAndThinsItAgainAsOneUndoStepEach) {
    CControlSurfaceLayerInfo* info = layerOf("curve");
    setCurve({{0.0, 0.2}, {0.5, 0.8}, {1.0, 0.2}});
    const auto before = curvePoints();
    curve->addToSelection(CControlSurfacePointRef{0, 1}, true);

    // Off while off: nothing changes and no entry opens.
    ASSERT_EQ(takeMessage(curve->setFreeformDrawing(0, false)), "");
    EXPECT_TRUE(gained().empty());
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});

    ASSERT_EQ(takeMessage(curve->runEvent(CString("toggle-freeform-drawing"))), "");
    EXPECT_EQ(gained(), std::vector<std::string>{"Freeform drawing mode toggle"});
    EXPECT_TRUE(info->isFreeformDrawing);
    EXPECT_TRUE(curve->selectedPoints.isEmpty());
    const auto dense = curvePoints();
    ASSERT_EQ(dense.size(), 60u);
    for (size_t k = 0; k < dense.size(); ++k) EXPECT_NEAR(dense[k].first, double(k) / 59.0, 1e-9) << k;
    EXPECT_NEAR(dense[0].second, 0.2, 1e-9);
    EXPECT_NEAR(dense[59].second, 0.2, 1e-9);
    EXPECT_NEAR(dense[30].second, 0.8, 0.05); // the top of the curve
    EXPECT_NEAR(bridged(bridge("cs-freeform-bridge"), 0, 0), 1.0, 1e-12);

    // The second toggle returns to the first mode.
    ASSERT_EQ(takeMessage(curve->runEvent(CString("toggle-freeform-drawing"))), "");
    EXPECT_FALSE(info->isFreeformDrawing);
    EXPECT_EQ(gained(),
              (std::vector<std::string>{"Freeform drawing mode toggle", "Freeform drawing mode toggle"}));

    // Undo of a switch restores points and mode together.
    const auto thinned = curvePoints();
    ASSERT_EQ(takeMessage(curve->runEvent(CString("toggle-freeform-drawing"))), "");
    loop.pump();
    EXPECT_EQ(curvePoints().size(), 60u);
    undo();
    EXPECT_EQ(curvePoints(), thinned);
    EXPECT_FALSE(info->isFreeformDrawing);
    EXPECT_NEAR(bridged(bridge("cs-freeform-bridge"), 0, 0), 0.0, 1e-12);
    EXPECT_EQ(before.size(), 3u);

    restart();
    ASSERT_EQ(takeMessage(curve->runEvent(CString("disable-freeform-drawing"))), "");
    EXPECT_TRUE(gained().empty());
}

TEST_F(ControlSurfaceCommandTest, SwitchingOnTakesTheCurvesHeightAndOffKeepsOnlyBends) {
    CControlSurfaceLayerInfo* info = layerOf("curve");
    // One point: sixty at its height. (No point reads the parameter's three default pairs.)
    setCurve({{0.3, 0.7}});
    ASSERT_EQ(takeMessage(curve->setFreeformDrawing(0, true)), "");
    loop.pump();
    auto points = curvePoints();
    ASSERT_EQ(points.size(), 60u);
    for (const auto& p : points) EXPECT_NEAR(p.second, 0.7, 1e-9);

    // A straight row of 60 points thins to its two ends.
    ASSERT_EQ(takeMessage(curve->setFreeformDrawing(0, false)), "");
    loop.pump();
    setCurve({});
    std::vector<std::pair<double, double>> row;
    for (int k = 0; k < 60; ++k) row.emplace_back(k / 59.0, 0.1 + 0.5 * k / 59.0);
    setCurve(row);
    info->isFreeformDrawing = 1;
    ASSERT_EQ(takeMessage(curve->setFreeformDrawing(0, false)), "");
    loop.pump();
    points = curvePoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].first, 0.0, 1e-9);
    EXPECT_NEAR(points[1].first, 1.0, 1e-9);
    EXPECT_NEAR(points[1].second, 0.6, 1e-9);

    // B between two coinciding points A and C stays (its distance is no number).
    setCurve({{0.5, 0.5}, {0.5, 0.51}, {0.5, 0.5}});
    info->isFreeformDrawing = 1;
    ASSERT_EQ(takeMessage(curve->setFreeformDrawing(0, false)), "");
    loop.pump();
    EXPECT_EQ(curvePoints().size(), 3u);

    // Out-of-range point counts are held to 2 .. 999.
    for (auto [count, expected] : {std::pair{1, 2}, std::pair{5000, 999}}) {
        setCurve({{0.0, 0.5}, {1.0, 0.5}});
        info->isFreeformDrawing = 0;
        curve->setFreeformDrawingPointCount(0, count);
        ASSERT_EQ(takeMessage(curve->setFreeformDrawing(0, true)), "");
        loop.pump();
        EXPECT_EQ(curvePoints().size(), size_t(expected)) << count;
    }
}

TEST_F(ControlSurfaceCommandTest, ALayerWithoutFreeformParameterIsLeftAlone) {
    // The band layer has no xy parameter.
    ASSERT_EQ(takeMessage(eq->setFreeformDrawing(0, true)), "");
    EXPECT_FALSE(layerOf("eq")->isFreeformDrawing);
    EXPECT_TRUE(gained().empty());
    ASSERT_EQ(takeMessage(eq->setFreeformDrawing(7, true)), "");
}

// ---- Picking, the popup and filter types --------------------------------------------------------

TEST_F(ControlSurfaceCommandTest, PickingPointsAndSegments) {
    fourBands();
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    bands->isDragSegments = 1;
    ASSERT_EQ(takeMessage(eq->rebuildVisualItems()), "");
    ASSERT_EQ(eq->segments.count(), 3);
    const CPoint p1 = centreOf(eq, {0, 1});

    // Without toggle a selected point stays and becomes flagged; with toggle it leaves.
    eq->addToSelection(CControlSurfacePointRef{0, 1}, false);
    ASSERT_EQ(takeMessage(eq->pickAt(p1.x, p1.y, false, true)), "");
    EXPECT_GE(eq->selectedPoints.indexOf(CControlSurfacePointRef{0, 1}), 0);
    EXPECT_GE(eq->flaggedSelection.indexOf(CControlSurfacePointRef{0, 1}), 0);
    ASSERT_EQ(takeMessage(eq->pickAt(p1.x, p1.y, true, true)), "");
    EXPECT_LT(eq->selectedPoints.indexOf(CControlSurfacePointRef{0, 1}), 0);
    EXPECT_LT(eq->flaggedSelection.indexOf(CControlSurfacePointRef{0, 1}), 0);

    // On the line between bands 2 and 3: the segment with both ends; within 12 pixels of an end
    // and off every point: nothing.
    const CPoint a = centreOf(eq, {0, 2});
    const CPoint b = centreOf(eq, {0, 3});
    eq->clearSelection(false);
    ASSERT_EQ(takeMessage(eq->pickAt((a.x + b.x) / 2, (a.y + b.y) / 2, false, true)), "");
    EXPECT_EQ(eq->pickedSegment, 2);
    EXPECT_EQ(eq->segmentPoints.count(), 2);
    EXPECT_EQ(eq->selectedPoints.count(), 2);
    EXPECT_TRUE(eq->dragInfo.isLockX);
    eq->clearSelection(false);
    ASSERT_EQ(takeMessage(eq->pickAt(a.x + 10, a.y, false, true)), "");
    EXPECT_EQ(eq->pickedSegment, -1);
    EXPECT_TRUE(eq->selectedPoints.isEmpty());
}

TEST_F(ControlSurfaceCommandTest, ThePointPopupOpensOnlyOnABandWithAFilterList) {
    fourBands();
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    const CPoint p2 = centreOf(eq, {0, 2});
    eq->addToSelection(CControlSurfacePointRef{0, 0}, false);

    // No list on the layer, or empty space: nothing opens and the selection stays.
    ASSERT_EQ(takeMessage(eq->openPointPopup(p2.x, p2.y)), "");
    ASSERT_EQ(takeMessage(eq->openPointPopup(500, 5)), "");
    EXPECT_EQ(eq->popups, 0);
    EXPECT_EQ(eq->selectedPoints.count(), 1);

    auto* list = find<CValueList>("cs-filter-types");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->fixedCount, 2);
    bands->filterModeValueListName = list->fullName();
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("popup-list-tag"), CString("test-popup"), true)), "");
    setPlain("cs-mode-bridge", {1, 1, 3, 1});
    eq->viewArea->setOuterBorderLeft(40);
    ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
    const double areaX = eq->viewArea->totalRect().x;
    ASSERT_EQ(takeMessage(eq->openPointPopup(p2.x, p2.y)), "");
    ASSERT_EQ(eq->popups, 1);
    CAttrMap& args = eq->popupArguments;
    EXPECT_EQ(utf8(args.getString(CString("popup-tag"))), "test-popup");
    EXPECT_EQ(args.getInt(CString("is-manual-coords")), 1);
    EXPECT_EQ(utf8(args.getString(CString("popup-inner-border"))), "LR6");
    EXPECT_NEAR(args.getReal(CString("shift-x")), (p2.x + areaX) / uiScale, 1e-9);
    EXPECT_EQ(utf8(args.getString(CString("popup-text-source"))), utf8(list->fullName()));
    EXPECT_EQ(args.getInt(CString("selected-item")), 3 + 2);
    // The point is the only selection, and a band picked from the popup goes where it opened.
    ASSERT_EQ(eq->selectedPoints.count(), 1);
    EXPECT_EQ(eq->selectedPoints[0], (CControlSurfacePointRef{0, 2}));
    EXPECT_TRUE(eq->skipGraphPointRefresh);
    EXPECT_EQ(eq->popupLayer, 0);
    EXPECT_EQ(eq->popupPosition.x, p2.x);
    EXPECT_EQ(eq->popupPosition.y, p2.y);

    // A list object of another class gives no selected item; slider and simple x-y mode open none.
    bands->filterModeValueListName = find<CObject>("cs-swatch")->fullName();
    ASSERT_EQ(takeMessage(eq->openPointPopup(p2.x, p2.y)), "");
    EXPECT_EQ(eq->popups, 2);
    EXPECT_EQ(eq->popupArguments.findAttr(CString("selected-item")), nullptr);
    eq->isSliderMode = true;
    ASSERT_EQ(takeMessage(eq->openPointPopup(p2.x, p2.y)), "");
    EXPECT_EQ(eq->popups, 2);
}

TEST_F(ControlSurfaceCommandTest, FilterTypesSwitchOffAndBackOrByFrequency) {
    fourBands();
    setPlain("cs-mode-bridge", {3, 0, 0, 0});
    setPlain("cs-prev-mode-bridge", {0, 0, 0, 0});
    CParamBridge* mode = bridge("cs-mode-bridge");
    CParamBridge* prev = bridge("cs-prev-mode-bridge");
    restart();

    eq->toggleFilterType(CControlSurfacePointRef{0, 0}, false, true);
    loop.pump();
    EXPECT_EQ(bridged(mode, 0, 0), 0.0);
    EXPECT_EQ(bridged(prev, 0, 0), 3.0);
    eq->toggleFilterType(CControlSurfacePointRef{0, 0}, false, true);
    loop.pump();
    EXPECT_EQ(bridged(mode, 0, 0), 3.0);
    // Switching on changes the filter type alone, which the combiner names after the parameter.
    EXPECT_EQ(gained(), (std::vector<std::string>{"Filter type change", "Filter change"}));

    // Nothing remembered: the type of "0,100,2, 100,7000,1, 7000,96000,3" that covers the band.
    struct Case {
        double hz;
        double type;
    };
    for (const Case& c : {Case{5000, 1}, Case{100, 2}, Case{8000, 3}}) {
        setPlain("cs-freq-bridge", {100, 200, c.hz, 8000});
        setPlain("cs-mode-bridge", {3, 0, 0, 0});
        eq->toggleFilterType(CControlSurfacePointRef{0, 2}, false, true);
        loop.pump();
        EXPECT_EQ(bridged(mode, 0, 2), c.type) << c.hz;
    }

    // Only switching on: a filter that is on stays and nothing is committed.
    restart();
    eq->toggleFilterType(CControlSurfacePointRef{0, 0}, true, true);
    loop.pump();
    EXPECT_EQ(bridged(mode, 0, 0), 3.0);
    EXPECT_TRUE(gained().empty());
}

// ---- Commands -----------------------------------------------------------------------------------

TEST_F(ControlSurfaceCommandTest, CopyGroupAndReset) {
    TRecordingSurface* groups = surface("groups");
    setPlain("cs-count-bridge", {2});
    restart();
    auto run = [&](TRecordingSurface* s, const char* event,
                   std::initializer_list<std::pair<const char*, const char*>> args) {
        CAttrMap map;
        for (auto [name, value] : args) map.setFromText(name, CString(value));
        restart();
        EXPECT_EQ(takeMessage(s->runEvent(CString(event), map)), "");
        loop.pump();
    };
    // Group 1 is the current one: nothing is copied.
    run(groups, "copy-group", {{"text", "1"}});
    EXPECT_TRUE(gained().empty());
    // The layer's count parameter comes first and is the only one copied; it holds one group only.
    run(groups, "copy-group", {{"text", "2"}});
    const std::vector<std::string> copied = gained();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0].find("Bands"), std::string::npos) << copied[0];

    // Reset: one entry whatever the layers hold.
    setPlain("cs-freq-bridge", {300, 600});
    restart();
    run(eq, "reset", {});
    EXPECT_EQ(gained(), std::vector<std::string>{"Control surface reset"});
    EXPECT_NEAR(bridged(bridge("cs-freq-bridge"), 0, 0), 100.0, 1e-6);
    EXPECT_NEAR(bridged(bridge("cs-count-bridge"), 0, 0), 0.0, 1e-12);
    run(eq, "reset", {{"title", "EQ"}, {"group", "1"}});
    const std::string titled = "EQ (" + utf8(interfaceClient->getGroupName(1)) + ") reset";
    EXPECT_EQ(gained(), std::vector<std::string>{titled});
    // Every layer inactive: the entry is opened and submitted without a change (the history keeps
    // no empty entry).
    layerOf("eq")->isInactive = 1;
    run(eq, "reset", {});
    EXPECT_EQ(connector->takeSent(), (std::vector<std::string>{"create-undo-data", "submit-undo-data"}));
}

TEST_F(ControlSurfaceCommandTest, ThePointerEnteringRunsNoViewCommands) {
    ASSERT_EQ(create(eq, "ui:view-command", "enter",
                     {{"on-event", "mouse-enter"}, {"run-event", "reset"}, {"run-event-target", "ui.eq"}}),
              "");
    eq->isMouseOutside = true;
    ASSERT_EQ(takeMessage(eq->runEvent(CString("mouse-enter"))), "");
    EXPECT_FALSE(eq->isMouseOutside);
    EXPECT_EQ(eq->resetArguments, -2);
    // The view's own handling would have run it.
    ASSERT_EQ(takeMessage(eq->CView::onMouseEnter()), "");
    EXPECT_NE(eq->resetArguments, -2);
}

TEST_F(ControlSurfaceCommandTest, RangeUpdatesReadTheLayersOfThatRangeAgain) {
    fourBands();
    const double before = layerOf("eq")->pointAt(1)->x;
    // The range's own change reaches the layers bound to it.
    ASSERT_EQ(
        takeMessage(find<CObject>("cs-freq-range")->setAttribute(CString("max"), CString("8000"), true)), "");
    loop.pump();
    EXPECT_GT(std::fabs(layerOf("eq")->pointAt(1)->x - before), 0.005);

    // A sender that names no range: a diagnostic line, success, nothing changed.
    logtest::LogRecorder log;
    CAttrMap arguments;
    arguments.setString("sender", CString("ui.nothing-here"));
    const double now = layerOf("eq")->pointAt(1)->x;
    EXPECT_EQ(takeMessage(eq->runEvent(CString("min-max-update"), arguments)), "");
    EXPECT_TRUE(log.contains("Unable to find min/max object: ui.nothing-here"))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(layerOf("eq")->pointAt(1)->x, now);
}

TEST_F(ControlSurfaceCommandTest, FlagAttributesRedrawOnlyWhenTheyShouldAndTheZoomLabelFollowsTheBand) {
    auto redraws = [&] {
        const int before = eq->paintChecks;
        eq->isPaintableCached(77);
        return eq->paintChecks - before;
    };
    redraws();
    ASSERT_EQ(takeMessage(eq->setAttribute(CString("is-crosshair-shown"), CString("false"), true)), "");
    EXPECT_EQ(redraws(), 0);
    ASSERT_EQ(takeMessage(eq->setAttribute(CString("is-crosshair-shown"), CString("true"), true)), "");
    EXPECT_EQ(redraws(), 1);
    ASSERT_EQ(takeMessage(eq->setAttribute(CString("ui-style-shadow-hidden"), CString("true"), true)), "");
    EXPECT_EQ(redraws(), 1);

    // A zoom rectangle: the label shows from a width of 10 / sqrt(2) on, at its top-left corner.
    CObject* made = nullptr;
    ASSERT_EQ(create(eq, "ui:textview", "zoom-in", {{"placement", "overlay"}}, &made), "");
    eq->zoomInLabel.init(eq, made->fullName(), CString(), nullptr, CString());
    eq->isZoomSelection = true;
    eq->selectionAnchor = CPoint{100, 50};
    struct Case {
        double x;
        int hidden;
    };
    for (const Case& c : {Case{105.5, 1}, Case{106, 1}, Case{106.1, 0}, Case{40, 0}}) {
        ASSERT_EQ(takeMessage(eq->updateSelectionArea(c.x, 200)), "");
        EXPECT_EQ(made->getAttrInt(CString("is-hidden")), c.hidden) << c.x;
    }
}

// ---- Rubber band and auto-scroll ----------------------------------------------------------------

TEST_F(ControlSurfaceCommandTest, TheRubberBandAndTheZoomInLabel) {
    eq->viewArea->setWidth(400);
    eq->viewArea->setHeight(200);
    ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
    eq->selectionAnchor = CPoint{100, 50};
    ASSERT_EQ(takeMessage(eq->updateSelectionArea(140, 80)), "");
    EXPECT_EQ(eq->selectionArea, (CRect{100, 50, 41, 31}));
    // Left of and above the anchor: the pointer's own position.
    ASSERT_EQ(takeMessage(eq->updateSelectionArea(60, 20)), "");
    EXPECT_EQ(eq->selectionArea, (CRect{60, 20, 40, 30}));
}

TEST_F(ControlSurfaceCommandTest, AutoScrollKeepsADraggingPointerTwentyPixelsInside) {
    // The x axis' scroller base view: 1000 pixels, a quarter of them shown from offset 0.
    CObject* made = nullptr;
    ASSERT_EQ(create(eq, "ui:view", "cs-base", {{"is-scrollable", "true"}}, &made), "");
    auto* base = dynamic_cast<CView*>(made);
    ASSERT_NE(base, nullptr);
    eq->viewArea->setWidth(1000);
    eq->viewArea->setHeight(300);
    base->viewArea->setWidth(250); // the whole content is 250 / r
    base->viewArea->setHeight(300);
    ASSERT_EQ(takeMessage(base->setAttrReal(CString("ratio-x"), 0.25, true)), "");
    ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
    loop.pump();
    ASSERT_NEAR(base->viewArea->value(CViewArea::varRatioX), 0.25, 1e-6);
    eq->scrollerBaseViewX.init(eq, base->fullName(), CString(), nullptr, CString());

    struct Case {
        double f;
        double target;
    };
    // 10 pixels inside the right edge: the target puts it 20 inside; the middle changes nothing;
    // beyond the end the target stops at 1 - r.
    for (const Case& c : {Case{0.24, 0.01}, Case{0.125, 0.5}, Case{1.0, 0.75}}) {
        eq->scrollOffsetX = 0.5;
        eq->scrollAxisTowards(false, c.f, false);
        EXPECT_NEAR(eq->scrollOffsetX, c.target, 1e-6) << c.f;
    }

    // The step: 15 % of the way per tick, from where the layout has the view.
    eq->scrollOffsetX = 1.0;
    eq->scrollOffsetsChanged = true;
    ASSERT_EQ(takeMessage(eq->stepAutoScroll()), "");
    EXPECT_NEAR(base->getAttrReal(CString("offset-x")), 0.15, 1e-12);
    ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
    loop.pump();
    ASSERT_EQ(takeMessage(eq->stepAutoScroll()), "");
    EXPECT_NEAR(base->getAttrReal(CString("offset-x")), 0.2775, 1e-6);
    // Arrived: nothing moves and the animation ends.
    eq->scrollOffsetX = base->getAttrReal(CString("offset-x"));
    ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
    loop.pump();
    eq->scrollOffsetX = base->viewArea->value(CViewArea::varOffsetX);
    ASSERT_EQ(takeMessage(base->setAttrReal(CString("offset-x"), eq->scrollOffsetX, true)), "");
    ASSERT_EQ(takeMessage(eq->stepAutoScroll()), "");
    EXPECT_FALSE(eq->scrollOffsetsChanged);

    // A drag in slider mode, or on a surface 0.05 pixel high, leaves the target alone; otherwise
    // the pointer (outside any window: at -1, -1) pulls it to the start.
    struct Guard {
        bool slider;
        double height;
        double target;
    };
    for (const Guard& g : {Guard{true, 300, 0.5}, Guard{false, 0.05, 0.5}, Guard{false, 300, 0.0}}) {
        eq->isSliderMode = g.slider;
        eq->viewArea->setHeight(g.height);
        ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
        eq->isAutoScrollDrag = true;
        eq->scrollOffsetX = 0.5;
        ASSERT_EQ(takeMessage(eq->runEvent(CString("auto-scroll-timer"))), "");
        EXPECT_NEAR(eq->scrollOffsetX, g.target, 1e-6) << g.slider << " " << g.height;
    }
}
