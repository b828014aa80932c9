// The response graph over the fixture's four bands: which curves become items and at which opacity
// (current, previous, show-all, fade steps on the render clock), the empty and unresolved cases,
// band weights reset by "band-mode-changed"; the grid lines and the sample-rate marks; and
// snapshots of the filter editor's graph in the generated skin for looking at.
#include "UI/FilterResponseTestSupport.h"

#include "Other/DrawingTestSupport.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CRuler.h"
#include "UI/CSectorMap.h"
#include "UI/DrawViewTestSupport.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace graphtest {

using namespace tml;
using namespace tml::filterresponsetest;

using viewtest::layOut;
using viewtest::place;

// The fixture keeps the response, the monitor and the message loop from its base and adds the
// three views that lie on top of each other in the graph's box. Tests change attributes or fields,
// then read the result after a paintable query.
class GraphTest : public FilterResponseTestBase {
protected:
    // The clock goes to 0 before the base builds the views, because the first test counts the
    // graph's first 0.1 s from that moment.
    void SetUp() override {
        setRenderClockForTesting(0.0);
        FilterResponseTestBase::SetUp();
        // A failed ASSERT in the base only leaves the base's own function, so without this check
        // the lookups below would run on a tree that was not built.
        if (HasFatalFailure()) return;
        root = find<CView>("eq");
        graph = find<CGraph>("eq.box.graph");
        lines = find<CGraphLogLines>("eq.box.graph-log-lines");
        marker = find<CGraphSampleRate>("eq.box.graph-sample-rate");
        ASSERT_TRUE(root && graph && lines && marker);
        layOutAll(kWidth, kHeight);
    }
    // All views get the same origin and size, so an x in the graph is also a column of the box.
    // Layout runs last, once every rectangle is set.
    void layOutAll(double width, double height) {
        place(root, 0, 0, width, height);
        place(find<CView>("eq.box"), 0, 0, width, height);
        // The casts give the braced list one element type; three different pointer types would not
        // deduce.
        for (CView* view :
             {static_cast<CView*>(lines), static_cast<CView*>(graph), static_cast<CView*>(marker)})
            place(view, 0, 0, width, height);
        layOut(root);
    }
    // The expected message is empty. ASSERT leaves only this helper, so after a failed set the
    // calling test still goes on.
    void setAttr(CObject* object, const char* name, const char* value) {
        ASSERT_EQ(takeMessage(object->setAttribute(CString(name), CString(value), true)), "");
    }

public:
    // An item as drawn: its colour entry, whether it is current, its opacity and point count.
    struct Shown {
        int32_t colorIndex;
        bool isCurrent;
        double opacity;
        int32_t points;
        // Comparison is exact, opacities included, so a test that uses it needs clock values that
        // give exact results, such as the start and the end of a fade.
        bool operator==(const Shown&) const = default;
    };

protected:
    // The paintable query comes first for its effect on the items, and its answer is dropped. The
    // list keeps the order of graph->items, so expectations also fix the order of the curves.
    std::vector<Shown> shown() {
        (void)graph->isPaintable(++pass);
        std::vector<Shown> out;
        for (CGraphItem* item : graph->items)
            out.push_back(
                {item->colorIndex, item->isCurrent, graph->itemOpacity(*item), item->points.count()});
        return out;
    }

    static constexpr double kWidth = 400;
    static constexpr double kHeight = 200;
    CView* root = nullptr;
    CGraph* graph = nullptr;
    CGraphLogLines* lines = nullptr;
    CGraphSampleRate* marker = nullptr;
    // Raised before each paintable query, so no two queries of one test carry the same number.
    int32_t pass = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// fixture. A failure then reads {0 current 0.5 400} instead of raw bytes.
void PrintTo(const GraphTest::Shown& s, std::ostream* out) {
    *out << "{" << s.colorIndex << (s.isCurrent ? " current " : " ") << s.opacity << " " << s.points << "}";
}

// Each expected entry reads colour entry, current or not, opacity, points. The summary stays first
// at full opacity throughout, and only the entries behind it take part in the fade.
TEST_F(GraphTest, TheCurrentCurveFadesInAndThePreviousOutAfterTheFirstTenthOfASecond) {
    const int32_t W = int32_t(kWidth);
    // No current graph: the summary alone, one point per column.
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, W}}));
    EXPECT_EQ(response->pointCount, W);
    EXPECT_NEAR(response->lowFrequency, 20.0, 1e-9);
    EXPECT_NEAR(response->highFrequency, 16000.0, 1e-9);

    // Within 0.1 s of init: at once.
    setRenderClockForTesting(0.05);
    setAttr(graph, "current-graph", "1");
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, W}, {0, true, 1.0, W}}));
    EXPECT_FALSE(graph->fading);
    // Were a repeated value taken as a change, curve 1 would become its own previous curve and
    // fade against itself.
    setAttr(graph, "current-graph", "1");
    EXPECT_EQ(graph->previousGraph, -1) << "the same value changes nothing";

    // Later: in steps of the fade timer (20 per second) over 0.1 s.
    setRenderClockForTesting(5.0);
    // The clock is now far past the first 0.1 s, so the change starts a fade at 0: the old curve
    // is still at 1.0 and the new one at 0.0.
    setAttr(graph, "current-graph", "2");
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, W}, {0, false, 1.0, W}, {0, true, 0.0, W}}));
    ASSERT_NE(graph->fadeTimer, nullptr);
    EXPECT_EQ(graph->fadeTimer->getAttrInt(CString("fps")), 20);
    struct Step {
        double clock;
        double fade;
        bool fading;
    };
    // The fade is the clock time since 5.0 divided by 0.1: 5.05 gives 0.5, 5.075 gives 0.75, and
    // 5.2 would give 2 but is held at 1.0 and ends the fade.
    for (const Step& step : {Step{5.05, 0.5, true}, Step{5.075, 0.75, true}, Step{5.2, 1.0, false}}) {
        // The clock is set before the loop moves, because the tick reads it. The loop's 50 ms are
        // one timer period at 20 per second and only make the timer fire; they do not decide the
        // fade value.
        setRenderClockForTesting(step.clock);
        loop.advance(50);
        loop.pump();
        EXPECT_NEAR(graph->fade, step.fade, 1e-9) << step.clock;
        EXPECT_EQ(graph->fading, step.fading) << step.clock;
    }
    // After the fade the previous curve is still an item, with opacity 0.
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, W}, {0, false, 0.0, W}, {0, true, 1.0, W}}));

    // A fade of no length is complete at once, never 0 / 0.
    graph->fadeTime = 0.0;
    setAttr(graph, "current-graph", "0");
    EXPECT_EQ(graph->fade, 1.0);
    // Fading is forced on so that the handler really computes. The clock has stood at 5.2 since
    // the change, so the elapsed time is 0 as well as the length.
    graph->fading = true;
    ASSERT_EQ(takeMessage(graph->onFadeTimer()), "");
    EXPECT_EQ(graph->fade, 1.0);
}

// With weights on, a curve brings a second item in colour entry 4. While the fade runs both curves
// have theirs, which makes five items; afterwards the previous curve keeps only its plain one, at
// opacity 0.
TEST_F(GraphTest, PreviousWeightedCurvesAreDrawnOnlyWhileTheFadeRuns) {
    graph->useWeights = true;
    setRenderClockForTesting(5.0);
    setAttr(graph, "current-graph", "1");
    setRenderClockForTesting(10.0);
    setAttr(graph, "current-graph", "2");
    const int32_t W = int32_t(kWidth);
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, W},
                                           {0, false, 1.0, W},
                                           {4, false, 1.0, W},
                                           {0, true, 0.0, W},
                                           {4, true, 0.0, W}}));
    // One second after the change is well beyond the fade time, so a single direct call of the
    // handler finishes the fade without the message loop.
    setRenderClockForTesting(11.0);
    ASSERT_EQ(takeMessage(graph->onFadeTimer()), "");
    EXPECT_EQ(shown(), (std::vector<Shown>{
                           {2, false, 1.0, W}, {0, false, 0.0, W}, {0, true, 1.0, W}, {4, true, 1.0, W}}));
}

// The curves follow the summary in band order: curve 0 at half opacity, the current curve 1 at
// full, curve 2 at half. The flat band keeps its item and points, and the opacity -1.0 marks it as
// not drawn.
TEST_F(GraphTest, ShowAllDrawsEveryCurveButFlatOnesWithoutFade) {
    setRenderClockForTesting(5.0);
    // Show-all is set before the current graph. In the other order the change at 5.0 would start a
    // fade, as in the first test.
    setAttr(graph, "is-show-all-graphs", "true");
    setAttr(graph, "current-graph", "1");
    EXPECT_FALSE(graph->fading);
    const int32_t W = int32_t(kWidth);
    // Band 3 is the bypass: flat at 0 dB, left out.
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, W},
                                           {0, false, 0.5, W},
                                           {0, true, 1.0, W},
                                           {0, false, 0.5, W},
                                           {0, false, -1.0, W}}));
    setAttr(graph, "is-show-all-graphs", "false");
    EXPECT_TRUE(graph->fading) << "the next tick ends the fade from its stored start";
}

TEST_F(GraphTest, GroupChangesSwitchAtOnceToTheAttributesCurrentGraph) {
    setRenderClockForTesting(7.0);
    // The value 3.0 is only a marker, so that the reset of every curve is visible.
    for (int32_t i = 0; i < 4; ++i) response->curve(i)->lastWeightTime = 3.0;
    ASSERT_EQ(takeMessage(graph->onGroupChange()), "");
    // The result is -0.275 for each curve. It depends neither on the old 3.0 nor on the clock at
    // 7.0.
    for (int32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(response->curve(i)->lastWeightTime, -1.1 * 0.25) << i;
    EXPECT_EQ(graph->currentGraph, -1) << "the description's current-graph";

    // A graph whose current-graph was never set shows curve 0 after a group change.
    CObject* made = nullptr;
    // The list leaves out current-graph on purpose; everything else the graph needs is given.
    ASSERT_EQ(create(find<CView>("eq.box"), "ui:graph", "plain",
                     {{"filter-response", "ui.filter-response"},
                      {"group-selector", "ui.groupsel"},
                      {"min-max-freq", "ui.min-max-freq"},
                      {"min-max-gain", "ui.min-max-gain"},
                      {"fade-time", "0.1"},
                      {"timer-tag", "core:timer"}},
                     &made),
              "");
    auto* plain = dynamic_cast<CGraph*>(made);
    ASSERT_NE(plain, nullptr);
    setRenderClockForTesting(9.0);
    // Two seconds after the graph was made an attribute change would fade, but a group change ends
    // with the fade complete.
    ASSERT_EQ(takeMessage(plain->onGroupChange()), "");
    EXPECT_EQ(plain->currentGraph, 0);
    EXPECT_EQ(plain->fade, 1.0);
    EXPECT_FALSE(plain->fading);
}

TEST_F(GraphTest, EmptyResponsesAndUnresolvedRangesDrawTheMiddleLineOrNothing) {
    // No curves: the summary without data is the middle line, in the summary colour.
    setAttr(uiParam("filter-response.gain-param"), "bridge", "ui.idle-bridge");
    ASSERT_EQ(response->getCurveCount(), 0);
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, 2}}));
    const CGraphItem& line = *graph->items[0];
    // Two end points make the line, not one point per column: from the left edge across all 400
    // columns at y = 100.
    EXPECT_FALSE(line.isPerColumn);
    EXPECT_EQ(line.points[0].y, kHeight / 2);
    EXPECT_EQ(line.points[1].x - line.points[0].x, kWidth);
    EXPECT_TRUE(graph->isPaintable(++pass));
    // This writes the field directly, so the handler has to be called by hand. The summary item
    // remains but holds no points, and the graph then has nothing to paint.
    graph->showEmpty = false;
    ASSERT_EQ(takeMessage(graph->onFilterResponseChange()), "");
    EXPECT_EQ(shown(), (std::vector<Shown>{{2, false, 1.0, 0}}));
    EXPECT_FALSE(graph->isPaintable(++pass));

    // An alternative curve outside its response: an item without data.
    graph->showEmpty = true;
    setAttr(graph, "filter-response-alt-current", "ui.no-monitor");
    // The alternative item stands before the summary, in colour entry 1. Without data it gets the
    // same two-point middle line, so showEmpty must be on again here.
    setAttr(graph, "current-alt-group", "0");
    setAttr(graph, "current-alt-filter", "5");
    EXPECT_EQ(shown(), (std::vector<Shown>{{1, false, 1.0, 2}, {2, false, 1.0, 2}}));

    // Equal gain ends, or a range that does not resolve: nothing at all.
    struct Case {
        const char* attribute;
        const char* object;
        const char* value;
    };
    for (const Case& c :
         {Case{"min", "min-max-gain", "15"}, Case{"min-max-gain", "eq.box.graph", "ui.nothing"},
          Case{"min-max-freq", "eq.box.graph", "ui.nothing"},
          Case{"filter-response", "eq.box.graph", "ui.nothing"}}) {
        SCOPED_TRACE(c.attribute);
        CObject* object = find<CObject>(c.object);
        // The old value is put back at the end of each round, so every case starts from a working
        // graph and fails for its own reason only.
        const CString before = object->getAttrString(CString(c.attribute));
        setAttr(object, c.attribute, c.value);
        ASSERT_EQ(takeMessage(graph->onMinMaxGainUpdate()), "");
        EXPECT_TRUE(shown().empty());
        EXPECT_FALSE(graph->isPaintable(++pass));
        setAttr(object, c.attribute, utf8(before).c_str());
    }
}

// Only the box shrinks to no width; the graph inside keeps its 400. The response is then asked for
// 0 points and has no summary curve, so callers must expect null from getSummaryCurve.
TEST_F(GraphTest, AHiddenWidthAsksForNoPoints) {
    place(find<CView>("eq.box"), 0, 0, 0, kHeight);
    layOut(root);
    (void)shown();
    EXPECT_EQ(response->pointCount, 0);
    EXPECT_EQ(response->getSummaryCurve(), nullptr);
}

TEST_F(GraphTest, BandModeChangesResetThatCurvesWeight) {
    CObject* surface = find<CObject>("control-surface");
    for (int32_t i = 0; i < 4; ++i) {
        response->curve(i)->lastWeightTime = 2.0;
        response->curve(i)->weight = 0.25;
    }
    // Curves run from 0 to 3, so 4 is one past the end and -1 lies before the start. Both must be
    // accepted without a message and leave every curve alone.
    for (int32_t index : {2, 4, -1}) {
        CAttrMap arguments;
        arguments.setInt("index", index);
        ASSERT_EQ(takeMessage(surface->notifyEvent(CString("band-mode-changed"), arguments, false)), "");
    }
    for (int32_t i = 0; i < 4; ++i) {
        // Curve 2 moves from 2.0 to 2.275 and its weight returns to 1. Here the time is moved on
        // from its old value, unlike the reset on a group change.
        EXPECT_DOUBLE_EQ(response->curve(i)->lastWeightTime, i == 2 ? 2.0 + 1.1 * 0.25 : 2.0) << i;
        EXPECT_EQ(response->curve(i)->weight, i == 2 ? 1.0 : 0.25) << i;
    }
}

// ---- Grid lines and sample-rate marks ----------------------------------------------------------

TEST_F(GraphTest, GridLinesStandAtDecadeFrequenciesAndGainSteps) {
    // From 20 to 20000 is a factor of 1000, so a fraction f stands for 20 * 1000^f; 200 Hz lies at
    // one third.
    setAttr(find<CObject>("min-max-freq"), "max", "20000");
    setAttr(find<CObject>("min-max-gain"), "min", "-24");
    setAttr(find<CObject>("min-max-gain"), "max", "24");
    // The step is written past the attribute, so the update is called by hand.
    lines->gainStep = 6;
    ASSERT_EQ(takeMessage(lines->onLinesUpdate()), "");
    ASSERT_TRUE(lines->isPaintable(++pass));
    // The fractions within the view, as frequencies.
    std::vector<long> frequencies;
    for (int i = 0; i < lines->frequencyLines.count(); ++i) {
        const double f = lines->frequencyLines[i];
        // The list may also hold lines outside the range: 10 Hz would lie at about -0.1.
        if (f >= 0.0 && f <= 1.0) frequencies.push_back(std::lround(20.0 * std::pow(1000.0, f)));
    }
    // The two ends come first, then the multiples strictly between them, so neither end appears
    // twice: 28 lines in all.
    std::vector<long> expected = {20, 20000};
    for (long decade : {10, 100, 1000, 10000})
        for (long j = 1; j <= 9; ++j)
            if (j * decade > 20 && j * decade < 20000) expected.push_back(j * decade);
    EXPECT_EQ(frequencies, expected);
    // The full count, with the lines outside the view, because the painted cells hold one entry
    // for each frequency line and the gain lines start after them.
    const int32_t F = lines->frequencyLines.count();
    // Nine gain lines, from the top row down to the bottom row.
    ASSERT_EQ(lines->gainLines.count(), 9);
    ASSERT_EQ(lines->paintedCells.count(), F + 9);
    const CRect top = lines->cells[lines->paintedCells[F]]->requestedRect;
    const CRect bottom = lines->cells[lines->paintedCells[F + 8]]->requestedRect;
    EXPECT_EQ(top.y, 0.0);
    // The last line starts at row 199, not 200, and so stays inside the view. The right edge at
    // column 399 follows the same rule.
    EXPECT_EQ(bottom.y, kHeight - 1);
    EXPECT_EQ(top.width, kWidth);
    EXPECT_EQ(lines->cells[lines->paintedCells[1]]->requestedRect.x, kWidth - 1) << "the right edge";

    struct Case {
        double step;
        int32_t count;
    };
    // The range is 48. A step of 0 or less gives no lines, 100 fits only the line at the top, and
    // 48 gives the top and the bottom.
    for (const Case& c : {Case{0, 0}, Case{-6, 0}, Case{100, 1}, Case{48, 2}}) {
        lines->gainStep = c.step;
        ASSERT_EQ(takeMessage(lines->onLinesUpdate()), "");
        (void)lines->isPaintable(++pass);
        ASSERT_EQ(lines->gainLines.count(), c.count) << c.step;
        // With no lines there is no first element to read.
        if (c.count > 0) {
            EXPECT_EQ(lines->gainLines[0], 0.0) << c.step;
        }
    }
}

TEST_F(GraphTest, ANamedRulersHairlinesReplaceTheComputedLines) {
    CView* box = find<CView>("eq.box");
    // The ruler is made before the lines that name it in ruler-gain.
    ASSERT_EQ(create(box, "ui:ruler", "gain-ruler",
                     {{"placement", "left"},
                      {"min-max", "ui.min-max-gain"},
                      {"ruled-view", "ui.eq.box.graph"},
                      {"ruler-size", "30"},
                      {"step-minor", "5"},
                      {"step-major", "10"},
                      {"is-show-hairlines", "true"}}),
              "");
    CObject* made = nullptr;
    ASSERT_EQ(
        create(
            box, "ui:graph-log-lines", "ruled-lines",
            {{"gain-step", "3"}, {"min-max-gain", "ui.min-max-gain"}, {"ruler-gain", "ui.eq.box.gain-ruler"}},
            &made),
        "");
    auto* ruled = dynamic_cast<CGraphLogLines*>(made);
    auto* ruler = find<CRuler>("eq.box.gain-ruler");
    ASSERT_TRUE(ruled && ruler);
    place(ruled, 0, 0, kWidth, kHeight);
    layOut(root);
    // An empty array has no element 0 whose address could be taken, so two null pointers stand for
    // an empty range.
    const auto hairlines = [&] {
        CArray<double> positions;
        ruler->getHairlinePositions(positions);
        return std::vector<double>(positions.count() ? &positions[0] : nullptr,
                                   positions.count() ? &positions[0] + positions.count() : nullptr);
    };
    const auto gainLines = [&] {
        (void)ruled->isPaintable(++pass);
        return std::vector<double>(ruled->gainLines.count() ? &ruled->gainLines[0] : nullptr,
                                   ruled->gainLines.count() ? &ruled->gainLines[0] + ruled->gainLines.count()
                                                            : nullptr);
    };
    const std::vector<double> first = hairlines();
    ASSERT_GT(first.size(), 2u);
    // Step 3 over a range of 30 gives 30 / 3 + 1 = 11 lines. A different count shows that
    // gain-step was not used.
    EXPECT_NE(first.size(), 11u) << "not the computed lines of step 3";
    EXPECT_EQ(gainLines(), first);
    // The wider range moves the hairlines. No update handler of the lines is called here, so they
    // must follow the ruler by themselves.
    setAttr(find<CObject>("min-max-gain"), "max", "45");
    layOut(root);
    const std::vector<double> second = hairlines();
    EXPECT_NE(second, first);
    EXPECT_EQ(gainLines(), second);
}

TEST_F(GraphTest, SampleRateMarksStandAtHalfTheProcessingAndTheHostRate) {
    setAttr(find<CObject>("min-max-freq"), "max", "64000");
    // Reads the two marks, processing rate first and host rate second. A cell without width counts
    // as no mark and is reported as -1.0.
    const auto markers = [&] {
        EXPECT_TRUE(marker->isPaintable(++pass));
        std::vector<double> out;
        for (int i = 0; i < 2; ++i) {
            const CRect& rect = marker->cells[marker->markerCells[i]]->requestedRect;
            out.push_back(rect.width > 0 ? rect.x : -1.0);
        }
        return out;
    };
    // The axis is logarithmic from 20 to 64000, a factor of 3200. 24000 falls at about column
    // 351.4 and 48000 at about 385.7.
    const auto column = [](double frequency) {
        return std::log(frequency / 20.0) / std::log(3200.0) * kWidth;
    };
    sendRate(-1.0);
    EXPECT_EQ(markers(), (std::vector<double>{-1.0, -1.0}));
    sendRate(48000.0);
    std::vector<double> got = markers();
    EXPECT_NEAR(got[0], column(24000), 1e-9);
    EXPECT_NEAR(got[1], column(24000), 1e-9);
    // Twice the rate inside the plug-in: the first mark moves.
    monitor->effectiveSampleRate = 96000.0;
    // The monitor's field was written directly, so the marker is told by hand. Only the first mark
    // moves, as the host rate is still 48000.
    ASSERT_EQ(takeMessage(marker->onMarkerUpdate()), "");
    got = markers();
    EXPECT_NEAR(got[0], column(48000), 1e-9);
    EXPECT_NEAR(got[1], column(24000), 1e-9);
    // Beyond the range: outside the view.
    sendRate(192000.0);
    got = markers();
    // Half of 192000 is 96000, which falls at about column 420, past the width of 400.
    EXPECT_GT(got[0], kWidth);
    // Without the monitor: no marks, and still paintable.
    setAttr(marker, "sample-rate-monitor", "ui.nothing");
    ASSERT_EQ(takeMessage(marker->onMarkerUpdate()), "");
    EXPECT_EQ(markers(), (std::vector<double>{-1.0, -1.0}));
}

// ---- The generated skin ---------------------------------------------------------------------------

std::filesystem::path graphSnapshotFolder() {
    return drawtest::snapshotFolder();
}

// Runs the graph fixture once per interface scale, with a headless window system in place of the
// installed one.
class GraphSnapshotTest : public GraphTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        // The scale and the window system must be in place before the views are built. TearDown
        // undoes the three steps in reverse, so the views go while both still hold, and the old
        // system is back before this member is destroyed.
        scale = std::make_unique<drawtest::ScaleGuard>(GetParam());
        previousSystem = CNativeWindowSystem::install(&system);
        GraphTest::SetUp();
    }
    void TearDown() override {
        GraphTest::TearDown();
        CNativeWindowSystem::install(previousSystem);
        scale.reset();
    }
    std::unique_ptr<drawtest::ScaleGuard> scale;
    CHeadlessWindowSystem system;
    CNativeWindowSystem* previousSystem = nullptr;
};

// Four bands (a boost, a narrow cut, a resonant low-pass and a bypass) with the summary, the second
// band current, the others shown; the grid and a mark at half of 22050 Hz.
TEST_P(GraphSnapshotTest, TheFilterEditorsGraphIsDrawnForLookingAt) {
    const double s = GetParam();
    // Sizes are rounded to whole pixels: 400 by 200 becomes 320 by 160 at 0.8 and 500 by 250 at
    // 1.25.
    const auto px = [s](double value) { return std::round(value * s); };
    const int32_t width = int32_t(px(kWidth)), height = int32_t(px(kHeight));
    setBand("fr-type", 2, 4);
    sendRate(22050.0);
    setAttr(graph, "is-show-all-graphs", "true");
    setAttr(graph, "current-graph", "1");
    // Replaces the unscaled layout from SetUp.
    layOutAll(width, height);
    ASSERT_NE(graph->brush, nullptr);
    ASSERT_EQ(takeEntries(root->sectorMap->resize(root, width, height)), std::vector<std::string>{});
    CSectorMap* map = root->sectorMap;
    for (int32_t row = 0; row < map->rows(); ++row)
        for (int32_t column = 0; column < map->columns(); ++column) {
            CSector* sector = map->sector(column, row);
            uint8_t* pixels = sector->bitmap.pixels();
            // The editor's panel behind the graph.
            for (int64_t i = 0; i < int64_t(sector->bitmap.stride()) * sector->bitmap.height(); i += 4) {
                pixels[i] = 0x2a;
                pixels[i + 1] = 0x2d;
                pixels[i + 2] = 0x31;
            }
            // Views are painted straight onto the sector's bitmap in this order, so a later one
            // covers an earlier one.
            for (auto* entry = sector->views.begin().node(); entry; entry = entry->next())
                for (CView* view : entry->value())
                    if (view->viewArea->isEffectivelyVisible() && view->isPaintableCached(++pass))
                        view->render(&sector->bitmap, column, row, CIntRect{0, 0, 128, 128});
        }
    drawviewtest::TSectorWindows shown(system, "Graph Snapshot");
    // Shown only after every sector is painted, so the frame holds the finished picture.
    const WindowHandle window = shown.show(root, width, height);
    // Relations only: the summary curve leaves the background at its middle column.
    const CHeadlessWindowSystem::Frame* frame = system.frame(window);
    ASSERT_NE(frame, nullptr);
    const CGraphItem* summary = graph->items[0];
    ASSERT_EQ(summary->colorIndex, 2);
    const int32_t k = summary->points.count() / 2;
    const CPoint middle = summary->points[k];
    // The mask drops the top byte and compares colour only. The pixel near the corner stands for
    // the background.
    EXPECT_NE(frame->pixel(int32_t(middle.x), int32_t(std::lround(middle.y))) & 0xFFFFFF,
              frame->pixel(1, 1) & 0xFFFFFF);
    // Exact comparison works because the parameter is one of the same literals.
    const std::string name = s == 0.8 ? "0.8" : s == 1.0 ? "1.0" : "1.25";
    EXPECT_TRUE(
        system.capturePng(window, (graphSnapshotFolder() / ("graph-skin-" + name + ".png")).string()));
    // Closed while the headless system is still installed; TearDown puts the old one back.
    shown.close();
}

// A new scale also needs its own name in the test, whose last branch gives every other value the
// 1.25 file.
INSTANTIATE_TEST_SUITE_P(Scales, GraphSnapshotTest, ::testing::Values(0.8, 1.0, 1.25));

} // namespace graphtest
