// The control surface's point model against the real audio side: point counts, the points
// following their parameters through the layers' axes, the selection, removing a point as one
// undo step, the default pairs of an empty x-y parameter, the parameters that move no point, the
// filter-mode notices; and the conversions between plot coordinates and parameter values.
#include "UI/CViewArea.h"
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include <cmath>

using namespace tml;
using namespace tml::controlsurfacetest;

namespace controlsurfacemodeltest {

// Records the "index" argument of the events it is subscribed to with the handler "record".
class TIndexRecorder : public CObject {
    TML_OBJECT_CLASS(TIndexRecorder)

public:
    static void describe(CClassBinder<TIndexRecorder>& binder) {
        TML_BIND_EVENT_ARGS(binder, "record", onRecord);
    }
    CErrorList* onRecord(CAttrMap* arguments) {
        indices.push_back(arguments->getInt(CString("index")));
        return nullptr;
    }
    std::vector<int32_t> indices;
};

const CClassTagEntry* modelTestRows() {
    static const CClassTagEntry rows[] = {classRow<TIndexRecorder>("test:index-recorder"),
                                          CClassTagTable::kEndRow};
    return rows;
}

class ControlSurfaceModelTest : public ControlSurfaceTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), controlSurfaceTestRows(), modelTestRows()};
    }
    // Four bands on "eq" at 100, 200, 400 and 800 Hz with gains 0, 3, 6 and 9 dB (the gain
    // parameter holds amplitude factors).
    void fourBands() {
        setPlain("cs-freq-bridge", {100, 200, 400, 800});
        setPlain("cs-gain-bridge", {1.0, amplitude(3), amplitude(6), amplitude(9)});
        setPlain("cs-count-bridge", {4});
        restart();
    }
    // A layer below the surface "open" with an x parameter on a bridge and a range of x; its index.
    int32_t axisLayer(const char* name, const char* range, const char* bridgeName) {
        CObject* layer = nullptr;
        EXPECT_EQ(create(surface("open"), "ui:control-surface-layer", name, {{"min-max-x", range}}, &layer),
                  "");
        if (*bridgeName) {
            EXPECT_EQ(create(layer, "ui:ui-param", "ui-param-x", {{"bridge", bridgeName}}), "");
        }
        loop.pump();
        return dynamic_cast<CControlSurfaceLayer*>(layer)->layerIndex;
    }
    static double amplitude(double db) { return std::pow(10.0, db / 20.0); }
    // The frequency's plot position on the log axis 20 to 16000.
    static double freqPosition(double hz) { return std::log(hz / 20.0) / std::log(800.0); }
};

} // namespace controlsurfacemodeltest

using namespace controlsurfacemodeltest;

TEST_F(ControlSurfaceModelTest, PointCountsComeFromTheCountParameterOrTheXyElements) {
    int32_t count = -7;
    int32_t maximum = -7;
    ASSERT_EQ(takeMessage(surface("eq")->getPointCount(0, count, maximum, -1)), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(maximum, 8);
    ASSERT_EQ(takeMessage(surface("curve")->getPointCount(0, count, maximum, -1)), "");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(maximum, 999);
    // Outside simple x-y mode a layer needs its count parameter; the outputs stay.
    count = maximum = -7;
    EXPECT_EQ(takeMessage(surface("slider")->getPointCount(0, count, maximum, -1)),
              "UIParamCount not defined.");
    EXPECT_EQ(count, -7);
    // A layer index outside the layers has no point.
    ASSERT_EQ(takeMessage(surface("slider")->getPointCount(5, count, maximum, -1)), "");
    EXPECT_EQ(count, 0);
}

TEST_F(ControlSurfaceModelTest, PointsFollowTheirParametersThroughTheAxes) {
    fourBands();
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    ASSERT_EQ(bands->pointCount, 4);
    const double gains[] = {0, 3, 6, 9};
    const double freqs[] = {100, 200, 400, 800};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bands->points[i].x, freqPosition(freqs[i]), 1e-3) << i;
        EXPECT_NEAR(bands->points[i].y, (gains[i] + 15.0) / 30.0, 1e-9) << i;
        EXPECT_NEAR(bands->points[i].bandwidth, 0.5, 1e-9) << i;
    }
    // Sorted along y (a vertical layer).
    EXPECT_EQ(std::vector<int32_t>(bands->pointOrder.begin(), bands->pointOrder.end()),
              (std::vector<int32_t>{0, 1, 2, 3}));
    setPlain("cs-gain-bridge", {amplitude(12)});
    EXPECT_EQ(std::vector<int32_t>(bands->pointOrder.begin(), bands->pointOrder.end()),
              (std::vector<int32_t>{1, 2, 3, 0}));

    // The slider's point moves along x only.
    setPlain("cs-unit-bridge", {0.25});
    CControlSurfaceLayerInfo* level = layerOf("slider");
    ASSERT_EQ(level->pointCount, 1);
    EXPECT_NEAR(level->points[0].x, 0.25, 1e-9);
    EXPECT_NEAR(level->points[0].y, 0.5, 1e-9);

    // A range that changes maps the points again.
    CMinMax* gainRange = find<CMinMax>("cs-gain-range");
    ASSERT_EQ(takeMessage(gainRange->setAttribute(CString("min"), CString("-30"), true)), "");
    loop.pump();
    EXPECT_NEAR(bands->points[1].y, (3.0 + 30.0) / 45.0, 1e-9);
}

TEST_F(ControlSurfaceModelTest, ParametersThatMoveNoPoint) {
    fourBands();
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    TIndexRecorder* recorder = nullptr;
    {
        CObject* made = nullptr;
        ASSERT_EQ(create(ui, "test:index-recorder", "band-modes", {}, &made), "");
        made->listenObject(surface("eq")->fullName(), CString("band-mode-changed"), CString("record"));
        recorder = dynamic_cast<TIndexRecorder*>(made);
    }
    const std::vector<std::string> before = positions(bands);
    setPlain("cs-dyn-bridge", {0.7, 0.8});
    EXPECT_EQ(positions(bands), before);

    // The reset parameter moves no point but the order is rebuilt.
    bands->points[0].y = 0.99;
    setPlain("cs-reset-bridge", {1});
    EXPECT_NEAR(bands->points[0].y, 0.99, 1e-12);
    EXPECT_EQ(bands->pointOrder[3], 0);

    // Filter modes of elements 2 and 3 changed in one change.
    recorder->indices.clear();
    const double modes[] = {4, 5};
    bridge("cs-mode-bridge")->changeValues(0, 2, 2, modes, false);
    loop.pump();
    EXPECT_EQ(recorder->indices, (std::vector<int32_t>{2, 3}));
}

TEST_F(ControlSurfaceModelTest, SelectionDecidesWhichPointsADragMoves) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    for (int32_t point = 0; point < 4; ++point) EXPECT_TRUE(eq->isPointSelected(bands->bwParam, point));
    eq->addToSelection(CControlSurfacePointRef{0, 1}, true);
    // Points that do not exist are not selected.
    eq->addToSelection(CControlSurfacePointRef{0, 4}, false);
    eq->addToSelection(CControlSurfacePointRef{1, 0}, false);
    EXPECT_EQ(eq->selectedPoints.count(), 1);
    EXPECT_EQ(eq->flaggedSelection.count(), 1);
    EXPECT_TRUE(eq->isPointSelected(bands->yParam, 1));
    EXPECT_FALSE(eq->isPointSelected(bands->yParam, 0));
    // The bandwidth parameter is no layer's xy or y parameter.
    EXPECT_FALSE(eq->isPointSelected(bands->bwParam, 1));
    // Selected again without the flag: it leaves the flagged list.
    eq->addToSelection(CControlSurfacePointRef{0, 1}, false);
    EXPECT_EQ(eq->selectedPoints.count(), 1);
    EXPECT_EQ(eq->flaggedSelection.count(), 0);
    eq->clearSelection(false);
    EXPECT_TRUE(eq->isPointSelected(bands->bwParam, 1));
}

TEST_F(ControlSurfaceModelTest, RemovingAPointIsOneUndoStep) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    const std::vector<std::string> before = positions(bands);
    eq->addToSelection(CControlSurfacePointRef{0, 2}, false);
    ASSERT_EQ(takeMessage(eq->removePoint(CControlSurfacePointRef{0, 1}, false, -1)), "");
    loop.pump();
    EXPECT_EQ(positions(bands), (std::vector<std::string>{before[0], before[3], before[2]}));
    EXPECT_EQ(bands->pointCount, 3);
    EXPECT_TRUE(eq->selectedPoints.isEmpty());
    EXPECT_EQ(gained(), std::vector<std::string>{"Control point remove"});
    EXPECT_NEAR(valueOf("cs-count"), 3.0, 1e-12);

    // A quiet removal of a temporary point keeps a point of another filter mode and opens nothing.
    restart();
    eq->sweep.tempPointFilterMode = 2;
    eq->sweep.tempPointLayer = 0;
    ASSERT_EQ(takeMessage(eq->removePoint(CControlSurfacePointRef{0, 0}, true, -1)), "");
    loop.pump();
    EXPECT_EQ(bands->pointCount, 3);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
    EXPECT_TRUE(gained().empty());
    // A point that does not exist is not removed.
    ASSERT_EQ(takeMessage(eq->removePoint(CControlSurfacePointRef{0, 7}, false, -1)), "");
    ASSERT_EQ(takeMessage(eq->removePoint(CControlSurfacePointRef{3, 0}, false, -1)), "");
    loop.pump();
    EXPECT_EQ(bands->pointCount, 3);
}

TEST_F(ControlSurfaceModelTest, AnEmptyXyParameterShowsItsDefaultPairs) {
    CControlSurfaceLayerInfo* curve = layerOf("curve");
    ASSERT_EQ(curve->pointCount, 3);
    EXPECT_EQ(surface("curve")->pointsFromDefaults, 0);
    bridge("cs-xy-bridge")->changeValues(0, 0, 0, nullptr, true);
    loop.pump();
    ASSERT_EQ(uiParam("curve.curve.ui-param-xy")->getElementCount(-1), 0);
    EXPECT_EQ(surface("curve")->pointsFromDefaults, 1);
    ASSERT_EQ(curve->pointCount, 3);
    EXPECT_NEAR(curve->points[0].x, 0.0, 1e-3);
    EXPECT_NEAR(curve->points[0].y, 0.5, 1e-9);
    EXPECT_NEAR(curve->points[1].x, freqPosition(1000), 1e-3);
    EXPECT_NEAR(curve->points[1].y, 0.75, 1e-9);
    EXPECT_NEAR(curve->points[2].x, 1.0, 1e-3);
    EXPECT_NEAR(curve->points[2].y, 0.0, 1e-9);
}

TEST_F(ControlSurfaceModelTest, PlotCoordinatesAndParameterValues) {
    ASSERT_EQ(create(ui, "ui:min-max", "power2", {{"scale-power", "2"}, {"min", "0"}, {"max", "1"}}), "");
    ASSERT_EQ(create(ui, "ui:min-max", "log0",
                     {{"is-log", "true"}, {"scale-power", "1"}, {"min", "0"}, {"max", "100"}}),
              "");
    TRecordingSurface* open = surface("open");
    const int32_t power2 = axisLayer("power2", "ui.power2", "ui.cs-unit-bridge");
    const int32_t linear = axisLayer("linear", "ui.cs-unit-range", "ui.cs-unit-bridge");
    const int32_t zeroLow = axisLayer("zero-low", "ui.cs-freq-range", "ui.cs-unit-bridge");
    const int32_t zeroMin = axisLayer("zero-min", "ui.log0", "ui.cs-unit-bridge");
    const int32_t bare = axisLayer("bare", "", "");
    const int32_t noParam = axisLayer("no-param", "ui.cs-unit-range", "");

    EXPECT_NEAR(open->mapAxisValue(false, power2, 0.25, true), 0.5, 1e-9);
    EXPECT_NEAR(open->mapAxisValue(false, power2, 0.5, false), 0.25, 1e-9);
    EXPECT_EQ(open->mapAxisValue(false, power2, -0.5, false), 0.0);
    EXPECT_NEAR(open->mapAxisValue(false, linear, -0.5, false), -0.5, 1e-9);
    for (double v : {0.0, 0.3, 1.0}) {
        EXPECT_EQ(open->mapAxisValue(false, zeroLow, v, true), 0.0) << v;
        EXPECT_EQ(open->mapAxisValue(false, zeroMin, v, false), 0.0) << v;
        for (bool toParam : {false, true}) {
            EXPECT_EQ(open->mapAxisValue(false, bare, v, toParam), v);
            EXPECT_EQ(open->mapAxisValue(true, noParam, v, toParam), v);
            EXPECT_EQ(open->mapAxisValue(false, 99, v, toParam), v);
        }
    }
    // Simple x-y mode that ignores the ranges maps nothing.
    TRecordingSurface* curve = surface("curve");
    CObject* curveLayer = find<CObject>("curve.curve");
    ASSERT_EQ(takeMessage(curveLayer->setAttribute(CString("min-max-y"), CString("ui.power2"), true)), "");
    // Plot 0.25 is 0.5 on the range, (0.5 + 15) / 30 of the gain parameter.
    EXPECT_NEAR(curve->mapAxisValue(true, 0, 0.25, true), 15.5 / 30.0, 1e-9);
    curve->isSimpleXyIgnoreMinmax = true;
    EXPECT_EQ(curve->mapAxisValue(true, 0, 0.25, true), 0.25);
    EXPECT_EQ(curve->mapAxisValue(true, 0, 0.7, false), 0.7);

    CMinMax* freq = find<CMinMax>("cs-freq-range");
    EXPECT_NEAR(freq->fromNormalized(0.5), 20.0 * std::sqrt(800.0), 1e-9);
    CObject* flat = nullptr;
    ASSERT_EQ(create(ui, "ui:min-max", "flat", {{"scale-power", "1"}, {"min", "5"}, {"max", "5"}}, &flat),
              "");
    EXPECT_EQ(dynamic_cast<CMinMax*>(flat)->fromNormalized(0.5), 5.0);

    // The press anchor: none gives the plot's bottom-left corner.
    CPoint anchor;
    EXPECT_FALSE(open->getPressAnchor(anchor));
    EXPECT_EQ(anchor.x, open->plotX);
    EXPECT_EQ(anchor.y, open->plotY + open->plotHeight);
}

// ---- Writing points back ------------------------------------------------------------------------

namespace controlsurfacemodeltest {

CControlSurfacePointMove pointMove(int32_t point, double dx, double dy, bool moveX, bool moveY) {
    CControlSurfacePointMove move;
    move.dx = dx;
    move.dy = dy;
    move.moveX = moveX;
    move.moveY = moveY;
    move.layer = 0;
    move.point = point;
    return move;
}

} // namespace controlsurfacemodeltest

TEST_F(ControlSurfaceModelTest, MovedPointsAreWrittenInRunsIntoOneUndoEntry) {
    setPlain("cs-count-bridge", {6});
    restart();
    TRecordingSurface* eq = surface("eq");
    const double before5 = bridged(bridge("cs-freq-bridge"), 0, 5);
    for (int32_t point : {0, 1, 2, 5}) eq->pendingMoves.add(pointMove(point, 0.01, 0.1, true, true));
    // A point beyond the count and a move along no axis are dropped.
    eq->pendingMoves.add(pointMove(6, 0.01, 0.1, true, true));
    eq->pendingMoves.add(pointMove(3, 0.01, 0.1, false, false));
    ASSERT_EQ(takeMessage(eq->applyPointChanges()), "");
    EXPECT_TRUE(eq->pendingMoves.isEmpty());
    const std::vector<std::string> sent = connector->takeSent();
    // x and y: elements 0 to 2 in one change, element 5 in another.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "change-param"), 4) << ::testing::PrintToString(sent);
    EXPECT_EQ(lastChange().substr(0, 6), "g0 f5 ");
    EXPECT_GT(bridged(bridge("cs-freq-bridge"), 0, 5), before5);
    eq->changeCombiner.commit(CString("Control point position change"));
    EXPECT_EQ(gained(), std::vector<std::string>{"Control point position change"});
}

TEST_F(ControlSurfaceModelTest, MovesChangeTheAxesTheirParametersHoldAndClampAtTheEnds) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    CUIParam* freq = uiParam("eq.bands.ui-param-x");
    CUIParam* gain = uiParam("eq.bands.ui-param-y");
    CUIParamValue v;
    v[0] = 0.98;
    freq->setNormValue(0, v, -1);
    loop.pump();
    const double gainBefore = gain->getNormValue(v, 0, -1)[0];
    // Only moveX: the separate y parameter keeps its value although dy is set.
    eq->pendingMoves.add(pointMove(0, 0.05, 0.2, true, false));
    ASSERT_EQ(takeMessage(eq->applyPointChanges()), "");
    loop.pump();
    EXPECT_EQ(freq->getNormValue(v, 0, -1)[0], 1.0);
    EXPECT_EQ(gain->getNormValue(v, 0, -1)[0], gainBefore);

    // An xy parameter moves by both deltas whatever the flags say.
    TRecordingSurface* curve = surface("curve");
    CUIParam* xy = uiParam("curve.curve.ui-param-xy");
    CUIParamValue start;
    xy->getNormValue(start, 1, -1);
    curve->pendingMoves.add(pointMove(1, 0.01, 0.1, true, false));
    ASSERT_EQ(takeMessage(curve->applyPointChanges()), "");
    loop.pump();
    xy->getNormValue(v, 1, -1);
    EXPECT_NEAR(v[0], start[0] + 0.01, 1e-6);
    EXPECT_NEAR(v[1], start[1] + 0.1, 1e-6);
}

TEST_F(ControlSurfaceModelTest, SimpleXyPointsStayInXOrderAndTheirReferencesFollow) {
    TRecordingSurface* curve = surface("curve");
    CUIParam* xy = uiParam("curve.curve.ui-param-xy");
    const CControlSurfacePointRef first{0, 0};
    const CControlSurfacePointRef second{0, 1};
    curve->selectedPoints.add(first);
    curve->hoveredPoints.add(first);
    curve->segmentPoints.add(first);
    curve->segmentPoints.add(second);
    curve->pressSegment = first;
    curve->hoverPoint = first;
    curve->dragInfo.isActive = true;
    // Point 0 (x 0) dragged past point 1 (x about 0.585); the values come back from the audio
    // side, then the drag sorts the layer.
    curve->pendingMoves.add(pointMove(0, 0.7, 0.0, true, true));
    ASSERT_EQ(takeMessage(curve->applyPointChanges()), "");
    loop.pump();
    ASSERT_EQ(takeMessage(curve->sortLayerPoints(0, true, -1, nullptr)), "");
    curve->dragInfo.isActive = false;
    loop.pump();
    CUIParamValue v;
    EXPECT_NEAR(xy->getNormValue(v, 1, -1)[0], 0.7, 1e-6);
    EXPECT_LT(xy->getNormValue(v, 0, -1)[0], 0.7);
    EXPECT_EQ(curve->selectedPoints[0], second);
    EXPECT_EQ(curve->hoveredPoints[0], second);
    EXPECT_EQ(curve->segmentPoints[0], second);
    EXPECT_EQ(curve->segmentPoints[1], first);
    EXPECT_EQ(curve->pressSegment, second);
    EXPECT_EQ(curve->hoverPoint, second);

    // Without a drag the press and hover references stay where they were.
    curve->pendingMoves.add(pointMove(1, -0.7, 0.0, true, false));
    ASSERT_EQ(takeMessage(curve->applyPointChanges()), "");
    loop.pump();
    ASSERT_EQ(takeMessage(curve->sortLayerPoints(0, true, -1, nullptr)), "");
    loop.pump();
    EXPECT_EQ(curve->selectedPoints[0], first);
    EXPECT_EQ(curve->pressSegment, second);

    // x 0.333331 before 0.33333: one key, so the old order stays and nothing is written.
    CUIParamValue values[4];
    const double xs[] = {0.0, 0.333331, 0.33333, 1.0};
    for (int i = 0; i < 4; ++i) {
        values[i][0] = xs[i];
        values[i][1] = 0.5;
    }
    xy->setNormValues(0, 4, values, true, -1);
    loop.pump();
    connector->takeSent();
    ASSERT_EQ(takeMessage(curve->sortLayerPoints(0, true, -1, nullptr)), "");
    EXPECT_TRUE(connector->takeSent().empty());
    EXPECT_NEAR(xy->getNormValue(v, 1, -1)[0], 0.333331, 1e-9);
}

TEST_F(ControlSurfaceModelTest, DefaultPointsAreWrittenWholeOnceOneIsQueued) {
    TRecordingSurface* curve = surface("curve");
    CUIParam* xy = uiParam("curve.curve.ui-param-xy");
    bridge("cs-xy-bridge")->changeValues(0, 0, 0, nullptr, true);
    loop.pump();
    ASSERT_EQ(curve->pointsFromDefaults, 1);
    ASSERT_EQ(xy->getElementCount(-1), 0);
    curve->markPointForRewrite(CControlSurfacePointRef{0, 1});
    EXPECT_TRUE(curve->pointsToRewrite.isEmpty());
    ASSERT_EQ(takeMessage(curve->applyPointChanges()), "");
    loop.pump();
    EXPECT_EQ(xy->getElementCount(-1), 3);
    EXPECT_TRUE(curve->layersToRewrite.isEmpty());

    // Outside that state single points are queued; queues naming no layer are dropped.
    TRecordingSurface* eq = surface("eq");
    eq->markPointForRewrite(CControlSurfacePointRef{0, 2});
    eq->markPointForRewrite(CControlSurfacePointRef{7, 0});
    ASSERT_EQ(eq->pointsToRewrite.count(), 2);
    ASSERT_EQ(takeMessage(eq->applyPointChanges()), "");
    EXPECT_TRUE(eq->pointsToRewrite.isEmpty());
}

TEST_F(ControlSurfaceModelTest, TheSweepPointIsWrittenToEveryListedGroup) {
    setPlain("cs-count-bridge", {4});
    restart();
    TRecordingSurface* groups = surface("groups");
    CControlSurfaceLayerInfo* sweep = layerOf("groups");
    ASSERT_EQ(sweep->pointCount, 4);
    // The temporary point is point 1 here (group 0) and element 3 in group 1; point 2 is an
    // ordinary point.
    sweep->points[1].x = freqPosition(1000);
    sweep->points[2].x = freqPosition(2000);
    groups->sweep.tempPoint = CControlSurfacePointRef{0, 1};
    groups->sweep.tempPointGroups.findOrInsert(0)->value() = CControlSurfacePointRef{0, 1};
    groups->sweep.tempPointGroups.findOrInsert(1)->value() = CControlSurfacePointRef{0, 3};
    groups->markPointForRewrite(CControlSurfacePointRef{0, 1});
    groups->markPointForRewrite(CControlSurfacePointRef{0, 2});
    ASSERT_EQ(takeMessage(groups->applyPointChanges()), "");
    // Its own group takes both points in one run; group 1 only the temporary point, at its element.
    EXPECT_EQ(lastChange().substr(0, 9), "g0 f1 n2 ");
    EXPECT_NEAR(valueOf("cs-group-freq", 0, 1), 1000.0, 1.0);
    EXPECT_NEAR(valueOf("cs-group-freq", 0, 2), 2000.0, 2.0);
    EXPECT_NEAR(valueOf("cs-group-freq", 1, 3), 1000.0, 1.0);
    EXPECT_NEAR(valueOf("cs-group-freq", 1, 1), 200.0, 1e-9);
    EXPECT_NEAR(valueOf("cs-group-freq", 1, 2), 400.0, 1e-9);
    EXPECT_NEAR(valueOf("cs-group-freq", 0, 3), 800.0, 1e-9);
}

TEST_F(ControlSurfaceModelTest, TheSelectionIsKeptPerContext) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    const CControlSurfacePointRef a1{0, 1};
    const CControlSurfacePointRef a3{0, 3};
    // Both keys empty, as at construction.
    eq->contextKey = CString();
    eq->selectedPoints.add(a1);
    eq->switchSelectionContext();
    EXPECT_EQ(eq->selectedPoints.count(), 1);

    eq->contextKey = CString("Group=0,Bridge=A");
    eq->switchSelectionContext();
    EXPECT_TRUE(eq->selectedPoints.isEmpty());
    ASSERT_TRUE(eq->savedSelections.find(CString()));
    EXPECT_EQ(eq->savedSelections.find(CString())->value().count(), 1);

    eq->selectedPoints.add(a1);
    eq->selectedPoints.add(a3);
    eq->selectedPoints.add(CControlSurfacePointRef{0, 2});
    eq->flaggedSelection.add(a3);
    eq->contextKey = CString("Group=1,Bridge=A");
    eq->switchSelectionContext();
    EXPECT_TRUE(eq->selectedPoints.isEmpty());
    eq->selectedPoints.add(CControlSurfacePointRef{0, 0});

    // Point 3 goes meanwhile: an index equal to the count is dropped, one below it kept.
    setPlain("cs-count-bridge", {3});
    eq->contextKey = CString("Group=0,Bridge=A");
    eq->switchSelectionContext();
    ASSERT_EQ(eq->selectedPoints.count(), 2);
    EXPECT_EQ(eq->selectedPoints[0], a1);
    EXPECT_EQ(eq->selectedPoints[1], (CControlSurfacePointRef{0, 2}));
    EXPECT_TRUE(eq->flaggedSelection.isEmpty());

    // A layer that no longer exists.
    eq->savedSelections.findOrInsert(CString("Group=2,Bridge=A"))->value().add(CControlSurfacePointRef{4, 0});
    eq->contextKey = CString("Group=2,Bridge=A");
    eq->switchSelectionContext();
    EXPECT_TRUE(eq->selectedPoints.isEmpty());
}

TEST_F(ControlSurfaceModelTest, TheContextKeyNamesTheGroupAndBridgeOfTheActiveLayer) {
    TRecordingSurface* eq = surface("eq");
    setPlain("cs-freq-bridge", {150});
    EXPECT_EQ(utf8(eq->contextKey), "Group=0,Bridge=cs-freq-bridge");
    // A layer whose x parameter has no bridge keeps the key.
    TRecordingSurface* open = surface("open");
    open->contextKey = CString("kept");
    const int32_t layer = axisLayer("unbridged", "ui.cs-unit-range", "");
    open->updateContextKey(layer);
    EXPECT_EQ(utf8(open->contextKey), "kept");
}

// ---- Hit testing, current band and labels -------------------------------------------------------

namespace controlsurfacemodeltest {

// A marker of 10 x 10 pixels centred on (x, y).
void addMarker(CControlSurfaceBase* s, double x, double y, CControlSurfacePointRef ref) {
    CControlSurfacePointMarker* marker = s->pointMarkers.addNew();
    marker->x = x;
    marker->y = y;
    marker->screenX = int32_t(std::lround(x));
    marker->ref = ref;
    marker->hitRect = CRect{x - 5.0, y - 5.0, 10.0, 10.0};
}

void addSegment(CControlSurfaceBase* s, CPoint a, CPoint b) {
    CControlSurfaceSegment* segment = s->segments.addNew();
    segment->first = CControlSurfacePointRef{0, 0};
    segment->second = CControlSurfacePointRef{0, 1};
    segment->line.add(a);
    segment->line.add(b);
}

} // namespace controlsurfacemodeltest

TEST_F(ControlSurfaceModelTest, MarkersUnderThePointer) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    addMarker(eq, 50, 50, {0, 0});
    addMarker(eq, 50, 50, {0, 1});
    addMarker(eq, 200, 300, {0, 2});
    EXPECT_EQ(eq->nearestMarker(50, 50, true, false), 1);
    struct Case {
        double x, y;
        int32_t hit;
    };
    // Left and top edges are inside, right and bottom edges outside.
    for (const Case& c :
         {Case{45, 50, 1}, Case{50, 45, 1}, Case{55, 50, -1}, Case{50, 55, -1}, Case{54.9, 54.9, 1}})
        EXPECT_EQ(eq->nearestMarker(c.x, c.y, true, false), c.hit) << c.x << " " << c.y;
    // Along x only the nearest x counts, however far away the pointer is.
    EXPECT_EQ(eq->nearestMarker(190, -5000, true, true), 2);

    // The hover follows; points of hidden, inactive or locked layers are never hovered.
    eq->updateHover(50, 50);
    EXPECT_EQ(eq->hoverPoint, (CControlSurfacePointRef{0, 1}));
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    for (uint8_t* flag : {&bands->arePointsHidden, &bands->isInactive}) {
        *flag = 1;
        eq->updateHover(50, 50);
        EXPECT_FALSE(eq->hoverPoint.isValid());
        EXPECT_TRUE(eq->hoveredPoints.isEmpty());
        *flag = 0;
    }
    bands->isEditable = 0;
    eq->updateHover(50, 50);
    EXPECT_FALSE(eq->hoverPoint.isValid());
    bands->isEditable = 1;

    // Over a selected point.
    EXPECT_FALSE(eq->isOverSelectedPoint(200, 300));
    eq->addToSelection(CControlSurfacePointRef{0, 2}, false);
    EXPECT_TRUE(eq->isOverSelectedPoint(200, 300));
    // The rubber band catches 7 pixels around it; a flat one nothing.
    eq->selectionArea = CRect{100, 100, 50, 50};
    EXPECT_TRUE(eq->isInSelectionArea(94, 100));
    EXPECT_FALSE(eq->isInSelectionArea(157, 100));
    eq->selectionArea = CRect{100, 100, 50, 0};
    EXPECT_FALSE(eq->isInSelectionArea(120, 100));
}

TEST_F(ControlSurfaceModelTest, SegmentsUnderThePointer) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    const CRect origin = eq->viewArea->totalRect();
    addSegment(eq, CPoint{origin.x, origin.y + 100}, CPoint{origin.x + 200, origin.y + 100});
    struct Case {
        double x, y;
        int32_t hovered;
    };
    // 5 pixels from the middle; 5 from the line but 11 from an end; exactly 6 away.
    for (const Case& c : {Case{100, 105, 0}, Case{std::sqrt(96.0), 105, -1}, Case{100, 106, -1}}) {
        eq->updateHover(c.x, c.y);
        EXPECT_EQ(eq->hoverSegment, c.hovered) << c.x << " " << c.y;
    }
    CPoint foot;
    EXPECT_NEAR(eq->getSegmentFraction(50, 103, 0, foot), 0.25, 1e-12);
    EXPECT_EQ(foot.x, 50.0);
    EXPECT_EQ(foot.y, 100.0);
    // A point under the pointer wins over the segment.
    addMarker(eq, 100, 103, {0, 3});
    eq->updateHover(100, 105);
    EXPECT_EQ(eq->hoverSegment, -1);
    EXPECT_EQ(eq->hoverPoint, (CControlSurfacePointRef{0, 3}));
}

TEST_F(ControlSurfaceModelTest, SlidersFollowTheirPointsAndResetOnEmptySpaceClearsTheHover) {
    TRecordingSurface* slider = surface("slider");
    // The markers of this case only, not those its layout drew.
    slider->pointMarkers.clear();
    addMarker(slider, 40, 10, {0, 0});
    slider->refreshSliders();
    ASSERT_EQ(slider->sliders.count(), 1);
    EXPECT_EQ(slider->sliders[0].ref, (CControlSurfacePointRef{0, 0}));
    CControlSurfaceSliderRect rect;
    rect.rect = CRect{30, 0, 20, 20};
    rect.ref = CControlSurfacePointRef{0, 0};
    slider->sliderRects.add(rect);

    // Unchanged: nothing to repaint.
    slider->pointLabelsDirty = false;
    slider->refreshSliders();
    EXPECT_FALSE(slider->pointLabelsDirty);
    // Moved and hovered: that slider is refreshed.
    setPlain("cs-unit-bridge", {0.75});
    slider->pointLabelsDirty = false;
    slider->updateHover(40, 10);
    EXPECT_EQ(slider->hoverSlider, (CControlSurfacePointRef{0, 0}));
    slider->refreshSliders();
    EXPECT_TRUE(slider->pointLabelsDirty);
    EXPECT_NEAR(slider->sliders[0].x, 0.75, 1e-9);
    EXPECT_EQ(slider->sliders[0].isHovered, 1);
    // Another marker count rebuilds every slider.
    addMarker(slider, 80, 10, {0, 0});
    slider->refreshSliders();
    EXPECT_EQ(slider->sliders.count(), 2);

    // A double click on the point resets it; on empty space only the hover goes.
    slider->resetSliderPoint(40, 10, false);
    loop.pump();
    EXPECT_NEAR(bridged(bridge("cs-unit-bridge"), 0, 0), 0.5, 1e-9); // its default
    slider->updateHover(40, 10);
    slider->resetSliderPoint(500, 500, false);
    EXPECT_FALSE(slider->hoverPoint.isValid());
    EXPECT_TRUE(slider->hoveredPoints.isEmpty());
    EXPECT_FALSE(slider->hoverSlider.isValid());
}

TEST_F(ControlSurfaceModelTest, TheCurrentBandAndSelectionStepping) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    // An invalid band publishes -1; a valid one its index and joins the selection.
    ASSERT_EQ(takeMessage(eq->setCurrentBand(CControlSurfacePointRef{0, 2})), "");
    EXPECT_EQ(eq->getAttrInt(CString("curpos-band-sel")), 2);
    EXPECT_EQ(eq->selectedPoints.indexOf(CControlSurfacePointRef{0, 2}), 0);
    ASSERT_EQ(takeMessage(eq->setCurrentBand(CControlSurfacePointRef{0, 4})), "");
    EXPECT_EQ(eq->getAttrInt(CString("curpos-band-sel")), -1);
    EXPECT_FALSE(eq->currentBand.isValid());
    // The selection parameter: 3 is point 2, pending until painting; 0 clears the band.
    setPlain("cs-sel-bridge", {3});
    EXPECT_EQ(eq->pendingCurrentBand, (CControlSurfacePointRef{0, 2}));
    // The same parameter on the second layer of "groups" names that layer's point.
    EXPECT_EQ(surface("groups")->pendingCurrentBand, (CControlSurfacePointRef{1, 2}));
    ASSERT_EQ(takeMessage(eq->setCurrentBand(eq->pendingCurrentBand)), "");
    setPlain("cs-sel-bridge", {0});
    EXPECT_FALSE(eq->currentBand.isValid());

    // Markers in screen order 3, 1 and 2 at one x (list order), 0.
    addMarker(eq, 10, 10, {0, 3});
    addMarker(eq, 50, 10, {0, 1});
    addMarker(eq, 50, 30, {0, 2});
    addMarker(eq, 90, 10, {0, 0});
    auto step = [&](int32_t delta) {
        EXPECT_EQ(takeMessage(eq->runEvent(CString(delta > 0 ? "sel-next" : "sel-prev"))), "");
        loop.pump();
        EXPECT_EQ(takeMessage(eq->setCurrentBand(eq->pendingCurrentBand)), "");
        return eq->currentBand.point;
    };
    EXPECT_EQ(step(1), 0); // no current band: point 0 of the active layer
    EXPECT_EQ(step(1), 3); // right-most wraps to left-most
    EXPECT_EQ(step(1), 1);
    EXPECT_EQ(step(1), 2);
    EXPECT_EQ(step(-1), 1);
    EXPECT_EQ(step(-1), 3);
    EXPECT_EQ(step(-1), 0); // left-most wraps to right-most
    // A current band that no marker shows: the left-most, stepping back the right-most.
    eq->pointMarkers.removeAt(0);
    EXPECT_EQ(step(1), 1);
    eq->currentBand = CControlSurfacePointRef{0, 3};
    EXPECT_EQ(step(-1), 0);
    EXPECT_EQ(eq->selectedPoints.count(), 1);
}

TEST_F(ControlSurfaceModelTest, PointLabelsAreNumbersWithinTheShownRange) {
    setPlain("cs-count-bridge", {8});
    TRecordingSurface* eq = surface("eq");
    eq->maxPointNumberShown = 9;
    eq->maxPointNumberShownGroups = 1;
    EXPECT_EQ(utf8(eq->getPointLabelText({0, 0})), "1");
    EXPECT_EQ(utf8(eq->getPointLabelText({0, 8})), "9");
    EXPECT_EQ(utf8(eq->getPointLabelText({0, 9})), "");
    EXPECT_EQ(utf8(eq->getPointLabelText({3, 0})), "");
    eq->maxPointNumberShownGroups = 0;
    EXPECT_EQ(utf8(eq->getPointLabelText({0, 0})), "");
    EXPECT_EQ(eq->getPoint({0, 8}), nullptr);
    EXPECT_NE(eq->getPoint({0, 7}), nullptr);
}

// ---- Adding points -----------------------------------------------------------------------------

TEST_F(ControlSurfaceModelTest, AddingABandChoosesItsFilterTypeByFrequencyInOneUndoStep) {
    fourBands();
    TRecordingSurface* eq = surface("eq");
    eq->plotX = 0.0;
    eq->plotY = 0.0;
    eq->plotWidth = 1000.0;
    eq->plotHeight = 100.0;
    struct Case {
        double hz;
        int32_t type;
    };
    int32_t n = 4;
    for (const Case& c : {Case{100, 2}, Case{5000, 1}, Case{16000, 3}}) {
        restart();
        ASSERT_EQ(takeMessage(eq->addPoint(0, freqPosition(c.hz) * 1000.0, 50.0, false, -1)), "");
        loop.pump();
        EXPECT_EQ(eq->lastAddedPoint, (CControlSurfacePointRef{0, n})) << c.hz;
        EXPECT_NEAR(valueOf("cs-count"), n + 1, 1e-12);
        EXPECT_NEAR(bridged(bridge("cs-mode-bridge"), 0, n), c.type, 1e-12) << c.hz;
        EXPECT_NEAR(bridged(bridge("cs-freq-bridge"), 0, n), c.hz, c.hz * 1e-3);
        EXPECT_EQ(gained(), std::vector<std::string>{"Control point add"});
        ++n;
    }
    // A display value outside every row: type 0. A click outside the plot is clamped to it.
    eq->addBandAutoTypes.clear();
    CAddBandAutoType* low = eq->addBandAutoTypes.addNew();
    low->rangeFrom = 0;
    low->rangeTo = 50;
    low->filterType = 4;
    ASSERT_EQ(takeMessage(eq->addPoint(0, 5000.0, -300.0, false, -1)), "");
    loop.pump();
    EXPECT_NEAR(bridged(bridge("cs-mode-bridge"), 0, n), 0.0, 1e-12);
    EXPECT_NEAR(bridged(bridge("cs-freq-bridge"), 0, n), 16000.0, 1e-6);
    EXPECT_NEAR(bridged(bridge("cs-gain-bridge"), 0, n), amplitude(15.0), 1e-6);

    // A sweep writes its bandwidth and filter mode and records nothing.
    restart();
    ++n;
    eq->sweep.tempPointBandwidth = 0.3;
    eq->sweep.tempPointFilterMode = 5;
    ASSERT_EQ(takeMessage(eq->addPoint(0, 500.0, 50.0, true, -1)), "");
    loop.pump();
    EXPECT_NEAR(bridged(bridge("cs-bw-bridge"), 0, n), 0.3, 1e-9);
    EXPECT_NEAR(bridged(bridge("cs-mode-bridge"), 0, n), 5.0, 1e-12);
    EXPECT_TRUE(gained().empty());
}

TEST_F(ControlSurfaceModelTest, AnAdditionThatDoesNothingLeavesLastAddedAtTheSelectedPoint) {
    TRecordingSurface* curve = surface("curve");
    curve->plotX = 0.0;
    curve->plotY = 0.0;
    curve->plotWidth = 1000.0;
    curve->plotHeight = 100.0;
    CUIParam* xy = uiParam("curve.curve.ui-param-xy");
    // Within 0.001 of the first or last point, or beyond them: nothing, the selection cleared.
    for (double x : {0.5, 999.5, 1200.0}) {
        curve->selectedPoints.add(CControlSurfacePointRef{0, 1});
        curve->lastAddedPoint = CControlSurfacePointRef{0, 0};
        ASSERT_EQ(takeMessage(curve->addPoint(0, x, 50.0, false, -1)), "");
        loop.pump();
        EXPECT_EQ(xy->getElementCount(-1), 3) << x;
        EXPECT_TRUE(curve->selectedPoints.isEmpty()) << x;
        EXPECT_EQ(curve->lastAddedPoint, curve->selectedPoint) << x;
    }
    // Between them the point joins in x order.
    ASSERT_EQ(takeMessage(curve->addPoint(0, 300.0, 50.0, false, -1)), "");
    loop.pump();
    ASSERT_EQ(xy->getElementCount(-1), 4);
    CUIParamValue v;
    EXPECT_NEAR(xy->getNormValue(v, 1, -1)[0], 0.3, 1e-6);
    EXPECT_EQ(curve->lastAddedPoint, (CControlSurfacePointRef{0, 3}));

    // A layer without count parameter outside simple x-y mode adds nothing.
    TRecordingSurface* slider = surface("slider");
    ASSERT_EQ(takeMessage(slider->addPoint(0, 10.0, 10.0, false, -1)), "");
    EXPECT_FALSE(slider->lastAddedPoint.isValid());
}
