// The control surface's point model against the real audio side: point counts, the points
// following their parameters through the layers' axes, the selection, removing a point as one
// undo step, the default pairs of an empty x-y parameter, the parameters that move no point, the
// filter-mode notices; and the conversions between plot coordinates and parameter values.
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
    void restart() {
        loop.pump();
        connector->takeSent();
        historyBefore = history();
    }
    std::vector<std::string> gained() {
        loop.pump();
        const std::vector<std::string> now = history();
        return std::vector<std::string>(now.begin() + std::min(now.size(), historyBefore.size()), now.end());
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

    std::vector<std::string> historyBefore;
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
