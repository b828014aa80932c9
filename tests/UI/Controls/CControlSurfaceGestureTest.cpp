// The control surface's pointer gestures against the real audio side: presses, double clicks,
// the point drag and its limits, the bandwidth adjustment, rubber bands and zoom rectangles,
// freeform strokes, the right button, panning, the sweep, the wheel, the extra buttons and the
// popup's result. The pointer moves through the window shared data's pointer state, which the
// surfaces' drags measure; events are sent as the window layer sends them.
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include "Core/CAttrMap.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace tml;
using namespace tml::controlsurfacetest;

namespace controlsurfacegesturetest {

// The buttons and keys of one pointer event.
struct Keys {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool doubleClick = false;
    bool left = false;
    bool right = false;
    // With this default, send() passes a button that is neither 'L' nor 'R'. The press and release
    // helpers rely on the event name instead, so a plain Keys() is enough for them.
    int32_t button = '?';
};

// The key state of a move while the left button is held: both the held flag and the button code
// are set, because send() passes them as separate arguments. The order is alt, ctrl, shift, so
// leftDrag(false, true) is a Ctrl drag.
Keys leftDrag(bool alt = false, bool ctrl = false, bool shift = false) {
    Keys k;
    k.left = true;
    k.button = 'L';
    k.alt = alt;
    k.ctrl = ctrl;
    k.shift = shift;
    return k;
}

// Public, so that the case tables' preparations can reach it.
class ControlSurfaceGestureTest : public ControlSurfaceTestBase {
public:
    void SetUp() override {
        ControlSurfaceTestBase::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function, so the failure is
        // checked here before ui and the loop are used.
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/ControlSurfaceGesture.xml"), false)), "");
        loop.pump();
        band = surface("gband");
        slider = surface("gslider");
        curve = surface("gcurve");
        ASSERT_TRUE(band && slider && curve);
        fillSurfaceImages(images);
        // The surfaces get only a pointer to the fixture's image set, so the set is filled first
        // and stays a member for the whole test.
        for (TRecordingSurface* s : {band, slider, curve}) s->imageSet = &images;
        hid = &find<CWindowSharedData>("window-shared-data")->hidInfo();
    }
    // Marker positions are read after a layout, so a test that changes the number of points behind
    // a surface's back calls this again before centreOf(). The ASSERT inside ends only this
    // helper, not the calling test.
    void layOut(TRecordingSurface* s, double width, double height) {
        s->viewArea->setWidth(width);
        s->viewArea->setHeight(height);
        ASSERT_EQ(takeMessage(s->refreshLayout()), "");
        loop.pump();
    }
    // Bands of "gband" at these frequencies and gains, laid out over 400 x 200 pixels.
    // Gains are amplitudes (1 is 0 dB). Updates held by an earlier gesture are let through first.
    void bands(const std::vector<double>& frequencies, const std::vector<double>& gains) {
        ASSERT_EQ(takeMessage(band->runEvent(CString("unhold-timer"))), "");
        setPlain("cs-freq-bridge", frequencies);
        setPlain("cs-gain-bridge", gains);
        // The count is taken from the frequencies alone, so callers pass as many gains as
        // frequencies. Values for elements beyond the count may still be written separately, as
        // the sweep test does.
        setPlain("cs-count-bridge", {double(frequencies.size())});
        layOut(band, 400, 200);
        // Restarting last keeps the writes above out of gained(), so a test that begins with
        // bands() sees only the undo entries of its own gestures.
        restart();
    }
    // Returns the event's error list unread. The helpers below demand an empty message, while a
    // test that expects a failure calls this directly and takes the message itself.
    CErrorList* send(TRecordingSurface* s, const char* event, double x, double y, const Keys& k) {
        // The pointer state is moved before the event runs and to the same place as the x and y
        // arguments. If only the arguments changed, a drag would measure no distance.
        hid->currentPos = hid->cursorPos = CPoint{x, y};
        CAttrMap arguments;
        arguments.setReal("x", x);
        arguments.setReal("y", y);
        arguments.setInt("button", k.button);
        arguments.setInt("is-button-l", k.left ? 1 : 0);
        arguments.setInt("is-button-r", k.right ? 1 : 0);
        arguments.setInt("is-alt", k.alt ? 1 : 0);
        arguments.setInt("is-ctrl", k.ctrl ? 1 : 0);
        arguments.setInt("is-shift", k.shift ? 1 : 0);
        arguments.setInt("is-double-click", k.doubleClick ? 1 : 0);
        return s->runEvent(CString(event), arguments);
    }
    void press(TRecordingSurface* s, CPoint p, Keys k = Keys()) {
        EXPECT_EQ(takeMessage(send(s, "mouse-press", p.x, p.y, k)), "");
    }
    void move(TRecordingSurface* s, CPoint p, Keys k = Keys()) {
        EXPECT_EQ(takeMessage(send(s, "mouse-move", p.x, p.y, k)), "");
    }
    void release(TRecordingSurface* s, CPoint p, Keys k = Keys()) {
        EXPECT_EQ(takeMessage(send(s, "mouse-release", p.x, p.y, k)), "");
    }
    void pressR(TRecordingSurface* s, CPoint p, Keys k = Keys()) {
        EXPECT_EQ(takeMessage(send(s, "mouse-press-r", p.x, p.y, k)), "");
    }
    void releaseR(TRecordingSurface* s, CPoint p, Keys k = Keys()) {
        EXPECT_EQ(takeMessage(send(s, "mouse-release-r", p.x, p.y, k)), "");
    }
    // Looks the marker up by its reference, not by its index in the marker list. The result is a
    // copy, so a position taken before a drag stays the press position while the marker moves on.
    // A missing marker fails the test but still yields a point outside the plot, so the calling
    // code can run on.
    CPoint centreOf(TRecordingSurface* s, CControlSurfacePointRef ref) {
        for (int32_t i = 0; i < s->pointMarkers.count(); ++i)
            if (s->pointMarkers[i]->ref == ref) return CPoint{s->pointMarkers[i]->x, s->pointMarkers[i]->y};
        ADD_FAILURE() << "no marker of point " << ref.point;
        return CPoint{-100, -100};
    }
    static CPoint shifted(CPoint p, double dx, double dy) { return CPoint{p.x + dx, p.y + dy}; }
    CControlSurfacePoint* point(TRecordingSurface* s, int32_t layer, int32_t index) {
        return s->getPoint(CControlSurfacePointRef{layer, index});
    }
    // Replaces the selection with points of layer 0, in the order given. That order matters, since
    // selection() reports it and some gestures treat the first entry specially.
    void select(TRecordingSurface* s, std::initializer_list<int32_t> points) {
        s->clearSelection(false);
        for (int32_t p : points) s->addToSelection(CControlSurfacePointRef{0, p}, true);
    }
    // Keeps the order of the selection but drops the layer, so comparisons are sensitive to order
    // and cannot tell two layers apart.
    static std::vector<int32_t> selection(TRecordingSurface* s) {
        std::vector<int32_t> out;
        for (int i = 0; i < s->selectedPoints.count(); ++i) out.push_back(s->selectedPoints[i].point);
        return out;
    }
    // Reads what has arrived on the audio side, in the parameter's own units, whereas point()
    // shows the surface's plot fractions. A gesture can change one before the other, which is why
    // some tests pump the loop before they call this.
    double plain(const char* bridgeName, int32_t element) { return bridged(bridge(bridgeName), 0, element); }
    // The normalised value of element e of one of the band layer's parameters.
    double norm(const char* param, int32_t e) {
        CUIParamValue value;
        uiParam((std::string("gband.bands.") + param).c_str())->getNormValue(value, e, -1);
        return value[0];
    }
    CView* scroller(const char* name) { return find<CView>(name); }
    CObject* bandsLayer() { return find<CObject>("gband.bands"); }
    const CGlobalSettings* settings() { return find<CGlobalSettings>("global-settings"); }
    CObject* label(const char* name) { return find<CObject>(name); }

    TRecordingSurface* band = nullptr;
    TRecordingSurface* slider = nullptr;
    TRecordingSurface* curve = nullptr;
    CHIDInfo* hid = nullptr;
    CImageSet images;
    // Far from every band of the usual layout.
    const CPoint empty{380.0, 20.0};
};

} // namespace controlsurfacegesturetest

using namespace controlsurfacegesturetest;

// ---- Left press ---------------------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, AltDoubleClickResetsTheZoomOnlyEvenOverAPoint) {
    bands({100, 1000, 5000}, {0, 0, 0});
    CView* x = scroller("gs-scroller.x");
    CView* y = scroller("gs-scroller.y");
    // Both axes start away from the full view (ratio 1, offset 0), so each of the four
    // expectations below can only hold if the press reset that value.
    ASSERT_EQ(takeMessage(x->setAttrReal(CString("ratio-x"), 0.5, true)), "");
    ASSERT_EQ(takeMessage(x->setAttrReal(CString("offset-x"), 0.3, true)), "");
    ASSERT_EQ(takeMessage(y->setAttrReal(CString("ratio-y"), 0.4, true)), "");
    ASSERT_EQ(takeMessage(y->setAttrReal(CString("offset-y"), 0.2, true)), "");
    // The press goes to point 0 while point 1 is selected. If the press went on to its selection
    // step after the zoom reset, the selection would change.
    select(band, {1});
    Keys k;
    k.alt = k.doubleClick = true;
    press(band, centreOf(band, {0, 0}), k);
    EXPECT_DOUBLE_EQ(x->getAttrReal(CString("offset-x")), 0.0);
    EXPECT_DOUBLE_EQ(x->getAttrReal(CString("ratio-x")), 1.0);
    EXPECT_DOUBLE_EQ(y->getAttrReal(CString("offset-y")), 0.0);
    EXPECT_DOUBLE_EQ(y->getAttrReal(CString("ratio-y")), 1.0);
    EXPECT_EQ(selection(band), std::vector<int32_t>{1});
    EXPECT_FALSE(band->isPointDragGesture);
    EXPECT_FALSE(band->dragInfo.isActive);
    EXPECT_TRUE(gained().empty());
}

TEST_F(ControlSurfaceGestureTest, DoubleClicksAddPointsAndSwitchFilters) {
    bands({100, 1000, 5000}, {0, 0, 0});
    Keys k;
    k.doubleClick = true;

    // On empty ground: a point at the pointer, and the press ends there.
    press(band, empty, k);
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 4.0);
    EXPECT_FALSE(band->isPointDragGesture);
    EXPECT_EQ(gained(), std::vector<std::string>{"Control point add"});
    release(band, empty);

    // On a band: its filter goes off, its type kept as the previous one, and on again.
    setPlain("cs-mode-bridge", {1, 3, 1, 1});
    // Drops the entry of the point addition, so that the list checked further down holds just the
    // two filter switches.
    restart();
    press(band, centreOf(band, {0, 1}), k);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 1), 0.0);
    EXPECT_DOUBLE_EQ(plain("cs-prev-mode-bridge", 1), 3.0);
    release(band, centreOf(band, {0, 1}));
    press(band, centreOf(band, {0, 1}), k);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 1), 3.0);
    // Switching on changes the type alone, which the combiner names after its parameter.
    EXPECT_EQ(gained(), (std::vector<std::string>{"Filter type change", "Filter change"}));
    release(band, centreOf(band, {0, 1}));

    // At the layer's maximum nothing is added.
    bands({100, 200, 400, 800, 1600, 3200, 6400, 12800}, {0, 0, 0, 0, 0, 0, 0, 0});
    press(band, CPoint{10, 190}, k);
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 8.0);
    EXPECT_TRUE(gained().empty());
}

TEST_F(ControlSurfaceGestureTest, SimpleXyDoubleClickRemovesInnerPointsAndResetsTheEnds) {
    setPlain("cs-xy-bridge", {});
    CParamBridge* b = bridge("cs-xy-bridge");
    // Component 0 is the position along x and component 1 the height. The heights start at 0.9,
    // well away from the default, so a reset of the last point shows.
    CUIParamValue values[4];
    const double xs[4] = {0.0, 0.3, 0.6, 1.0};
    for (int i = 0; i < 4; ++i) {
        values[i][0] = xs[i];
        values[i][1] = 0.9;
    }
    b->setNormValues(0, 0, 4, values, true);
    layOut(curve, 400, 200);
    restart();
    Keys k;
    k.doubleClick = true;
    press(curve, centreOf(curve, {0, 1}), k);
    EXPECT_EQ(curve->layerAt(0)->pointCount, 3);
    // Released in the corner, away from the removed point, so that the press is finished before
    // the next double click.
    release(curve, CPoint{1, 1});
    // After the removal the old point 3 is point 2. The new layout brings the markers in line with
    // that, so centreOf() finds the end point and not a former inner one.
    layOut(curve, 400, 200);
    // The last point stays and takes its default height (-15 dB of the curve's default).
    press(curve, centreOf(curve, {0, 2}), k);
    EXPECT_EQ(curve->layerAt(0)->pointCount, 3);
    CUIParamValue last;
    uiParam("gcurve.curve.ui-param-xy")->getNormValue(last, 2, -1);
    EXPECT_NEAR(last[1], 0.0, 1e-9);
}

TEST_F(ControlSurfaceGestureTest, CtrlDoubleClickResetsTheSelectedHeightsAndTheReleaseDoesNothing) {
    bands({100, 1000, 5000}, {5, -5, 10});
    select(band, {0, 1, 2});
    Keys k;
    k.ctrl = k.doubleClick = true;
    press(band, empty, k);
    loop.pump();
    // The expected heights are asked from the parameter for each element, so the test holds
    // whatever default the description gives. The starting gains are all different, which a reset
    // must level out.
    CUIParam* gain = uiParam("gband.bands.ui-param-y");
    for (int32_t e = 0; e < 3; ++e)
        EXPECT_DOUBLE_EQ(norm("ui-param-y", e), gain->getDefaultNormValue(e, 0)) << e;
    // The press sets this flag and the next release consumes it. If it stayed set, the release
    // after that would be swallowed too.
    EXPECT_TRUE(band->isSkipRelease);
    release(band, empty);
    EXPECT_FALSE(band->isSkipRelease);
    // An ordinary release would have cleared the selection of a click on empty ground.
    EXPECT_EQ(selection(band), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ControlSurfaceGestureTest, PressOnSelectedPointsKeepsAndDragsThem) {
    struct Case {
        const char* name;
        std::initializer_list<int32_t> selected;
        std::vector<int32_t> after;
    };
    // The second case leaves point 2 out of the selection, so it must stay put while point 0
    // moves. The first shows that pressing one of several selected points does not reduce the
    // selection to that point.
    const Case cases[] = {{"several", {0, 2}, {0, 2}}, {"one", {0}, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bands({100, 1000, 5000}, {0, 0, 0});
        select(band, c.selected);
        const double x0 = point(band, 0, 0)->x;
        const double x2 = point(band, 0, 2)->x;
        // Taken once, before the press. The marker travels with the point, so asking again after
        // the move would measure from the wrong place.
        const CPoint at = centreOf(band, {0, 0});
        press(band, at);
        EXPECT_EQ(selection(band), c.after);
        EXPECT_EQ(band->pressSegment, (CControlSurfacePointRef{0, 0}));
        // 40 pixels of a 400-pixel plot: a tenth of the axis.
        move(band, shifted(at, 40, 0), leftDrag());
        EXPECT_NEAR(point(band, 0, 0)->x, x0 + 0.1, 1e-9);
        EXPECT_NEAR(point(band, 0, 2)->x, c.after.size() > 1 ? x2 + 0.1 : x2, 1e-9);
        release(band, shifted(at, 40, 0));
    }
}

TEST_F(ControlSurfaceGestureTest, EmptyGroundStartsARubberBandAZoomOrASweep) {
    bands({100, 1000, 5000}, {0, 0, 0});
    Keys shift;
    shift.shift = true;

    // Shift with the selection area: a rubber band that keeps the selection.
    select(band, {1});
    // The press lands on empty ground with point 1 selected. Without Shift the selection would not
    // survive a click here, as the click selection cases show.
    press(band, empty, shift);
    EXPECT_TRUE(band->isSelectionAreaActive);
    EXPECT_TRUE(band->dragInfo.isActive);
    EXPECT_FALSE(band->isHiddenCursorDrag);
    EXPECT_EQ(selection(band), std::vector<int32_t>{1});
    release(band, empty);

    // With the selection area disabled, a Shift press on empty ground keeps the selection and
    // starts no drag.
    band->isSelectionAreaEnabled = false;
    select(band, {1});
    press(band, empty, shift);
    EXPECT_FALSE(band->isSelectionAreaActive);
    EXPECT_FALSE(band->dragInfo.isActive);
    EXPECT_EQ(selection(band), std::vector<int32_t>{1});
    release(band, empty);

    // Alt with zooming: a zoom rectangle even so; with nothing selected the drag limits come from
    // an empty range and hold the drag where it is.
    band->clearSelection(true);
    Keys alt;
    alt.alt = true;
    press(band, CPoint{300, 40}, alt);
    EXPECT_TRUE(band->isZoomSelection);
    EXPECT_TRUE(band->isSelectionAreaActive);
    // The zoom start is kept as plot fractions, not pixels: 300 of 400 is 0.75 and 40 of 200 is
    // 0.2, with y counted downwards from the top.
    EXPECT_DOUBLE_EQ(band->zoomStart.x, 0.75);
    EXPECT_DOUBLE_EQ(band->zoomStart.y, 0.2);
    EXPECT_DOUBLE_EQ(band->dragInfo.minX, 0.0);
    EXPECT_DOUBLE_EQ(band->dragInfo.maxX, 0.0);
    EXPECT_DOUBLE_EQ(band->dragInfo.minY, 0.0);
    EXPECT_DOUBLE_EQ(band->dragInfo.maxY, 0.0);
    release(band, CPoint{300, 40});
}

TEST_F(ControlSurfaceGestureTest, MovesAfterAPressThatStartedNoDragMoveNothing) {
    // An amplitude of 1 is 0 dB, the middle of the axis. An ordinary drag comes first on purpose:
    // it leaves behind the state of a finished gesture, which the later press must not pick up
    // again.
    bands({100, 1000, 5000}, {1, 1, 1});
    select(band, {1});
    const CPoint at = centreOf(band, {0, 1});
    press(band, at);
    move(band, shifted(at, 40, 0), leftDrag());
    release(band, shifted(at, 40, 0));
    const double moved = point(band, 0, 1)->x;
    // Shift on empty ground without the selection area: the press ends after its selection step.
    band->isSelectionAreaEnabled = false;
    Keys shift;
    shift.shift = true;
    press(band, empty, shift);
    // The moves below prove something only if this press started no drag, so the test stops here
    // otherwise.
    ASSERT_FALSE(band->dragInfo.isActive);
    // Five pixels each way is more than the one pixel a drag needs to start, so the distance is
    // not what keeps the point in place. Point 1 is still selected and would follow if a drag were
    // running.
    move(band, shifted(empty, -5, 5), leftDrag(false, false, true));
    EXPECT_DOUBLE_EQ(point(band, 0, 1)->x, moved);
    release(band, shifted(empty, -5, 5));
}

TEST_F(ControlSurfaceGestureTest, SegmentPressSelectsItsEndsAndTheReleaseRestoresTheSelection) {
    // Set before bands(), because the layout done there is the one after which the segments are
    // expected to exist.
    ASSERT_EQ(takeMessage(bandsLayer()->setAttrInt(CString("is-drag-segments"), 1, true)), "");
    bands({100, 1000, 5000}, {0, 0, 0});
    ASSERT_GT(band->segments.count(), 0);
    // Point 2 is not an end of the pressed segment, so both the temporary selection of the ends
    // and the return to the old one are visible.
    select(band, {2});
    const CPoint a = centreOf(band, {0, 0});
    const CPoint b = centreOf(band, {0, 1});
    // Halfway between the two markers the press meets the line and neither of its points. Pressed
    // on a marker, it would grab that point instead.
    const CPoint middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
    press(band, middle);
    EXPECT_EQ(selection(band), (std::vector<int32_t>{0, 1}));
    EXPECT_GE(band->pressSegmentIndex, 0);
    release(band, middle);
    EXPECT_EQ(selection(band), std::vector<int32_t>{2});
    EXPECT_EQ(band->pickedSegment, -1);
}

// ---- The drag step ------------------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, DragStartsAfterOnePixelAndSwitchesFiltersOnAsOneStep) {
    bands({100, 1000, 5000}, {0, 0, 0});
    // The two points to be dragged start switched off. Point 2 is on already, so the second
    // gesture below involves no filter switch.
    setPlain("cs-mode-bridge", {0, 0, 1});
    select(band, {0, 1});
    restart();
    const double x0 = point(band, 0, 0)->x;
    const CPoint at = centreOf(band, {0, 0});
    press(band, at);
    // Half a pixel each way is about 0.71 pixels in all, still under the one pixel that starts a
    // drag. Neither the positions nor the filters may change yet, so a slightly shaky click alters
    // nothing.
    move(band, shifted(at, 0.5, 0.5), leftDrag());
    EXPECT_DOUBLE_EQ(point(band, 0, 0)->x, x0);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 0), 0.0);
    EXPECT_FALSE(band->isDragStarted);
    EXPECT_TRUE(gained().empty());

    // Switching on is part of the drag: one entry for the whole gesture, made at the release.
    move(band, shifted(at, 40, 20), leftDrag());
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 0), 1.0);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 1), 1.0);
    EXPECT_TRUE(gained().empty());
    release(band, shifted(at, 40, 20));
    EXPECT_EQ(gained(), std::vector<std::string>{"Control points group position change"});

    // The second gesture drags a single point. Only the number of dragged points decides between
    // the two titles, so the expected text loses its group wording.
    restart();
    select(band, {2});
    press(band, centreOf(band, {0, 2}));
    move(band, shifted(centreOf(band, {0, 2}), -30, 30), leftDrag());
    release(band, shifted(centreOf(band, {0, 2}), -30, 30));
    EXPECT_EQ(gained(), std::vector<std::string>{"Control point position change"});
}

TEST_F(ControlSurfaceGestureTest, DraggedPointsKeepTheirLimits) {
    struct Case {
        const char* name;
        // The preparation gets the fixture as an argument, so the table's lambdas need no capture.
        std::function<void(ControlSurfaceGestureTest&)> prepare;
        int32_t dragged;
        double dx, dy;
        double x;      // expected; NAN: the start value
        int32_t yFrom; // y is added to this point's start y (-1: to 0)
        double y;
    };
    const Case cases[] = {
        {"fixed in x", [](ControlSurfaceGestureTest& t) { t.point(t.band, 0, 1)->isFixedX = 1; }, 1, 40, -10,
         NAN, 1, 0.05},
        // Point 1, dragged below point 0, stops 0.05 above it (point 2 stands well above both).
        {"minimum distance on a vertical layer",
         [](ControlSurfaceGestureTest& t) {
             EXPECT_EQ(takeMessage(t.bandsLayer()->setAttrReal(CString("min-distance"), 0.05, true)), "");
         },
         1, 0, 100, NAN, 0, 0.05},
        // The axis runs from -30 to 30 dB, the parameter from -15 to 15: y stays within 0.25 .. 0.75.
        {"parameter range downwards", [](ControlSurfaceGestureTest&) {}, 0, 0, 300, NAN, -1, 0.25},
        {"parameter range upwards", [](ControlSurfaceGestureTest&) {}, 0, 0, -300, NAN, -1, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One of the cases sets a minimum distance of 0.05 on the layer. Without this the distance
        // would carry over into the parameter range cases that follow it.
        ASSERT_EQ(takeMessage(bandsLayer()->setAttrReal(CString("min-distance"), -1.0, true)), "");
        // Gains are amplitudes: 0, 6 and 12 dB.
        bands({100, 1000, 5000}, {1, 2, 4});
        // Runs after bands(), because it may change a point object directly and must work on the
        // points that layout left behind.
        c.prepare(*this);
        select(band, {c.dragged});
        const double x = point(band, 0, c.dragged)->x;
        // The start heights are read before the press. In the distance case point 1 stands at
        // about 0.6 (6 dB) and 100 of 200 pixels would take it down to 0.1. Point 0 stands at 0.5,
        // so point 1 stops at 0.55. In the first case 10 pixels upwards add 0.05.
        const double y = c.yFrom < 0 ? c.y : point(band, 0, c.yFrom)->y + c.y;
        const CPoint at = centreOf(band, {0, c.dragged});
        press(band, at);
        // The range cases move 300 pixels, one and a half plot heights, so the limit is reached
        // from point 0's start in the middle. On the axis, -15 dB is (-15 + 30) / 60 = 0.25 and 15
        // dB is 0.75.
        move(band, shifted(at, c.dx, c.dy), leftDrag());
        EXPECT_NEAR(point(band, 0, c.dragged)->x, std::isnan(c.x) ? x : c.x, 1e-9);
        EXPECT_NEAR(point(band, 0, c.dragged)->y, y, 1e-9);
        release(band, shifted(at, c.dx, c.dy));
        // The flag sits on the point itself and would otherwise stay set for the next case, where
        // point 1 is used again.
        point(band, 0, 1)->isFixedX = 0;
    }
}

TEST_F(ControlSurfaceGestureTest, SimpleXyEndsNeverMoveSidewaysAndInnerPointsStayInside) {
    CParamBridge* b = bridge("cs-xy-bridge");
    CUIParamValue values[3];
    const double xs[3] = {0.0, 0.5, 1.0};
    for (int i = 0; i < 3; ++i) {
        values[i][0] = xs[i];
        values[i][1] = 0.5;
    }
    b->setNormValues(0, 0, 3, values, true);
    layOut(curve, 400, 200);
    restart();
    const double first = point(curve, 0, 0)->x;
    const double last = point(curve, 0, 2)->x;
    // The ends are selected along with the inner point, so their fixed x comes from being ends and
    // not from being left out of the drag.
    select(curve, {0, 1, 2});
    const CPoint at = centreOf(curve, {0, 1});
    press(curve, at);
    // 300 of 400 pixels would take the inner point from 0.5 to 1.25. It stops 0.001 before the
    // last point instead, so the two never share an x and their order is kept.
    move(curve, shifted(at, 300, 0), leftDrag());
    EXPECT_DOUBLE_EQ(point(curve, 0, 0)->x, first);
    EXPECT_DOUBLE_EQ(point(curve, 0, 2)->x, last);
    EXPECT_NEAR(point(curve, 0, 1)->x, last - 0.001, 1e-9);
    release(curve, shifted(at, 300, 0));
}

TEST_F(ControlSurfaceGestureTest, CtrlDragOfALinkedSliderMirrorsTheOtherSliderOnTheUpdateTick) {
    // Both sliders start in the middle, which leaves room for one to go up while the other goes
    // down by the same amount.
    setPlain("cs-unit-bridge", {0.5});
    setPlain("cs-dyn-bridge", {0.5});
    layOut(slider, 400, 100);
    restart();
    // Expected values are worked out from the real plot width and not from the 400 pixels of the
    // view, so they hold for whatever room the slider's layout leaves to the plot.
    const double width = slider->plotWidth;
    const CPoint at = centreOf(slider, {0, 0});
    Keys ctrl = leftDrag(false, true);
    press(slider, at, ctrl);
    move(slider, shifted(at, 40, 0), ctrl);
    EXPECT_NEAR(point(slider, 0, 0)->x, 0.5 + 40 / width, 1e-9);
    // The mirrored move is only queued at this point. The dragged slider on layer 0 has moved
    // already, while the one on layer 1 waits for the update tick, which the test runs by hand
    // below.
    ASSERT_EQ(slider->pendingMoves.count(), 1);
    EXPECT_EQ(slider->pendingMoves[0].layer, 1);
    ASSERT_EQ(takeMessage(slider->runEvent(CString("update-timer"))), "");
    loop.pump();
    // The mirrored slider moves by the same distance the other way. The tolerance is wider here
    // because the values are read from the audio side and not from the surface.
    EXPECT_NEAR(plain("cs-dyn-bridge", 0), 0.5 - 40 / width, 1e-6);
    EXPECT_NEAR(plain("cs-unit-bridge", 0), 0.5 + 40 / width, 1e-6);
    release(slider, shifted(at, 40, 0));
    // Slider mode: the selection is empty after the release, the title counts the one dragged.
    EXPECT_TRUE(slider->selectedPoints.isEmpty());
    EXPECT_EQ(gained(), std::vector<std::string>{"Control point position change"});
}

// ---- Bandwidth adjustment -----------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, BothButtonsOrAltAdjustTheSelectedBandwidths) {
    struct Case {
        const char* name;
        Keys keys;
        bool adjusts;
    };
    Keys both = leftDrag();
    both.right = true;
    // The right button and Alt both turn a running left drag into a bandwidth adjustment. Ctrl
    // together with Alt does not: it keeps the drag horizontal instead.
    const Case cases[] = {{"left then right", both, true},
                          {"alt", leftDrag(true), true},
                          {"ctrl and alt drag horizontally", leftDrag(true, true), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bands({100, 1000, 5000}, {0, 0, 0});
        // Two different start values show that the adjustment adds the same amount to each point
        // and does not set them all to one value.
        setPlain("cs-bw-bridge", {0.5, 0.3, 0.5});
        select(band, {0, 1});
        const CPoint at = centreOf(band, {0, 0});
        // A move without buttons comes first, so that the surface knows which points lie under the
        // pointer before the press. The test stops if the hover did not register.
        move(band, at);
        ASSERT_FALSE(band->hoveredPoints.isEmpty());
        const double x0 = point(band, 0, 0)->x;
        const double y0 = point(band, 0, 0)->y;
        press(band, at);
        // A move of no distance with the keys held starts the adjustment at the press position.
        // The next move then counts its full 100 pixels: 100 / 400 adds 0.25, which takes 0.5 to
        // 0.75 and 0.3 to 0.55.
        move(band, at, c.keys);
        move(band, shifted(at, 100, 30), c.keys);
        EXPECT_EQ(band->isBandwidthDrag, c.adjusts);
        if (c.adjusts) {
            EXPECT_NEAR(point(band, 0, 0)->bandwidth, 0.75, 1e-9);
            EXPECT_NEAR(point(band, 0, 1)->bandwidth, 0.55, 1e-9);
            EXPECT_DOUBLE_EQ(point(band, 0, 0)->x, x0);
            // Past 1 the adjustment stops at the pointer; coming back starts from there.
            move(band, shifted(at, 300, 30), c.keys);
            EXPECT_DOUBLE_EQ(point(band, 0, 0)->bandwidth, 1.0);
            move(band, shifted(at, 400, 30), c.keys);
            move(band, shifted(at, 200, 30), c.keys);
            EXPECT_NEAR(point(band, 0, 0)->bandwidth, 0.75, 1e-9);
            // Letting go of the right button (or Alt) ends it; the drag goes on.
            system.clearCursorLog();
            move(band, shifted(at, 200, 30), leftDrag());
            // The adjustment has its own drag record, eventsDragInfo, separate from the point
            // drag's dragInfo. Only the first may end here, and the bandwidth reached so far has
            // to stay.
            EXPECT_FALSE(band->isBandwidthDrag);
            EXPECT_FALSE(band->eventsDragInfo.isActive);
            EXPECT_TRUE(band->dragInfo.isActive);
            EXPECT_NEAR(point(band, 0, 0)->bandwidth, 0.75, 1e-9);
        } else {
            // Here the move is an ordinary drag: 100 / 400 shifts x by 0.25, the 30 pixels of
            // height are ignored, and the bandwidth keeps its start value.
            EXPECT_DOUBLE_EQ(point(band, 0, 0)->bandwidth, 0.5);
            EXPECT_NEAR(point(band, 0, 0)->x, x0 + 0.25, 1e-9);
            EXPECT_DOUBLE_EQ(point(band, 0, 0)->y, y0);
        }
        release(band, shifted(at, 200, 30));
        EXPECT_FALSE(band->isBandwidthDrag);
    }
}

TEST_F(ControlSurfaceGestureTest, BandwidthAdjustmentPastAMissingPointKeepsEachStartValue) {
    bands({100, 1000, 5000}, {0, 0, 0});
    setPlain("cs-bw-bridge", {0.5, 0.2, 0.4});
    select(band, {1, 2});
    // The first entry names a point that no longer exists.
    band->selectedPoints.insert(0, CControlSurfacePointRef{0, 7});
    const CPoint at = centreOf(band, {0, 1});
    move(band, at);
    press(band, at);
    ASSERT_EQ(band->selectedPoints.count(), 3);
    move(band, at, leftDrag(true));
    move(band, shifted(at, 100, 0), leftDrag(true));
    ASSERT_TRUE(band->isBandwidthDrag);
    // The missing point takes a place among the start values too, which keeps them parallel to the
    // selection. If it were skipped, point 1 would begin from another point's value. As it is, 0.2
    // becomes 0.45 and 0.4 becomes 0.65.
    EXPECT_EQ(band->startBandwidths.count(), 3);
    EXPECT_NEAR(point(band, 0, 1)->bandwidth, 0.45, 1e-9);
    EXPECT_NEAR(point(band, 0, 2)->bandwidth, 0.65, 1e-9);
    release(band, shifted(at, 100, 0));
}

TEST_F(ControlSurfaceGestureTest, SliderModeHasNoBandwidthGestureAndTheRightButtonMakesTheDragFine) {
    setPlain("cs-unit-bridge", {0.5});
    layOut(slider, 400, 100);
    const double width = slider->plotWidth;
    const CPoint at = centreOf(slider, {0, 0});
    move(slider, at);
    press(slider, at);
    Keys both = leftDrag();
    both.right = true;
    // The same two buttons that adjust a bandwidth on the band surface only scale the movement
    // here: the 40 pixels are multiplied by the precision factor otherwise used for Shift.
    move(slider, shifted(at, 40, 0), both);
    EXPECT_FALSE(slider->isBandwidthDrag);
    EXPECT_NEAR(point(slider, 0, 0)->x, 0.5 + 40 * settings()->shiftKeyPrecision() / width, 1e-9);
    release(slider, shifted(at, 40, 0));
}

// ---- Hover, exit and panning --------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, MouseExitForgetsTheHover) {
    bands({100, 1000, 5000}, {0, 0, 0});
    move(band, centreOf(band, {0, 1}));
    ASSERT_EQ(band->hoverPoint, (CControlSurfacePointRef{0, 1}));
    // Set by hand together with the segment below, so that the exit has something to change in
    // both fields and the expectations cannot pass on leftover values.
    band->isMouseOutside = false;
    band->hoverSegment = 0;
    ASSERT_EQ(takeMessage(band->runEvent(CString("mouse-exit"))), "");
    EXPECT_TRUE(band->hoveredPoints.isEmpty());
    EXPECT_EQ(band->hoverPoint, CControlSurfacePointRef());
    EXPECT_EQ(band->hoverSegment, -1);
    EXPECT_TRUE(band->isMouseOutside);
}

TEST_F(ControlSurfaceGestureTest, AltRightButtonPansAndAViewNeverLaidOutStaysAtZero) {
    layOut(curve, 400, 200);
    Keys alt;
    alt.alt = true;
    pressR(curve, CPoint{200, 100}, alt);
    EXPECT_TRUE(curve->isPanning);
    EXPECT_TRUE(curve->isRightButtonDown);
    // Alt is needed only for the press that begins the panning. The moves after it carry just the
    // held right button.
    Keys right;
    right.right = true;
    right.button = 'R';
    move(curve, CPoint{260, 120}, right);
    // The pointer has moved 60 pixels, yet the offset stays at 0, because this scroller was never
    // laid out and has no size to turn pixels into an offset.
    EXPECT_DOUBLE_EQ(scroller("gs-plain")->getAttrReal(CString("offset-x")), 0.0);
    releaseR(curve, CPoint{260, 120});
    EXPECT_FALSE(curve->isPanning);
    EXPECT_FALSE(curve->isRightButtonDown);
    EXPECT_FALSE(curve->dragInfo.isActive);

    // Without zooming Alt is a plain right press.
    band->isZoomingEnabled = false;
    layOut(band, 400, 200);
    pressR(band, CPoint{200, 100}, alt);
    EXPECT_FALSE(band->isPanning);
    releaseR(band, CPoint{200, 100});
}

// ---- Left release -------------------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, ClickSelection) {
    struct Case {
        const char* name;
        std::initializer_list<int32_t> selected;
        int32_t clicked; // -1: empty ground
        bool alt;
        std::vector<int32_t> after;
        double reset; // "ui-param-reset" afterwards (1 before)
    };
    // The reset parameter drops to 0 only when empty ground is clicked with nothing selected and
    // without Alt. If there was a selection, the click just clears it. Clicking one of several
    // selected points keeps them all, while clicking an unselected point selects it alone.
    const Case cases[] = {
        {"empty ground, nothing selected", {}, -1, false, {}, 0.0},
        {"empty ground with Alt", {}, -1, true, {}, 1.0},
        {"empty ground after a selection", {1}, -1, false, {}, 1.0},
        {"one of several selected", {0, 2}, 2, false, {0, 2}, 1.0},
        {"another point", {0, 2}, 1, false, {1}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bands({100, 1000, 5000}, {0, 0, 0});
        setPlain("cs-reset-bridge", {1});
        select(band, c.selected);
        const CPoint at = c.clicked < 0 ? empty : centreOf(band, {0, c.clicked});
        Keys k;
        k.alt = c.alt;
        // Press and release share one position with no move between them, which makes this a click
        // and not a drag.
        press(band, at, k);
        release(band, at, k);
        loop.pump();
        EXPECT_EQ(selection(band), c.after);
        EXPECT_DOUBLE_EQ(plain("cs-reset-bridge", 0), c.reset);
        EXPECT_FALSE(band->isPointDragGesture);
        EXPECT_FALSE(band->dragInfo.isActive);
        // Every release, whatever it selected, leaves the unhold timer running. That is why
        // bands() sends the timer's event itself before it writes new values.
        EXPECT_TRUE(band->unholdTimer.resolve() != nullptr);
    }
}

TEST_F(ControlSurfaceGestureTest, SimpleXyReleaseAfterADoubleClickAdditionDoesNotSelect) {
    CParamBridge* b = bridge("cs-xy-bridge");
    CUIParamValue values[2];
    values[0][0] = 0.0;
    values[1][0] = 1.0;
    values[0][1] = values[1][1] = 0.5;
    b->setNormValues(0, 0, 2, values, true);
    layOut(curve, 400, 200);
    Keys k;
    k.doubleClick = true;
    press(curve, CPoint{200, 40}, k);
    ASSERT_TRUE(curve->lastAddedPoint.isValid());
    // The new layout gives the added point a marker under the pointer, so the release really
    // happens over a point. It would select that point if the surface did not remember having just
    // added it.
    layOut(curve, 400, 200);
    release(curve, CPoint{200, 40});
    EXPECT_TRUE(curve->selectedPoints.isEmpty());
    // The memory of the added point lasts for one release only. Kept longer, it would stop a later
    // click from selecting.
    EXPECT_FALSE(curve->lastAddedPoint.isValid());
}

TEST_F(ControlSurfaceGestureTest, ZoomRectangles) {
    struct Case {
        const char* name;
        CPoint from, to; // plot fractions
        double ratioX, offsetX, ratioY, offsetY;
    };
    // The first rectangle spans 0.25 to 0.75, so the ratio is 0.5 and the offset 0.25. The second
    // is only 0.05 wide and is widened to 0.2. From 0.9 that would run past the end, so the offset
    // falls back to 1 - 0.2 = 0.8. Nine pixels are too few to count as a rectangle, and the full
    // view stays.
    const Case cases[] = {
        {"worked example", {0.25, 0.5}, {0.75, 0.6}, 0.5, 0.25, 0.1, 0.5},
        {"below the minimum ratio", {0.9, 0.2}, {0.95, 0.8}, 0.2, 0.8, 0.6, 0.2},
        {"nine pixels", {0.5, 0.5}, {0.5 + 9.0 / 400, 0.5}, 1.0, 0.0, 1.0, 0.0},
    };
    CView* x = scroller("gs-scroller.x");
    CView* y = scroller("gs-scroller.y");
    CObject* zoomLabel = label("gs-labels.zoom");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the second case would start in the first case's zoomed view, and its
        // fractions would no longer be fractions of the whole axis.
        ASSERT_EQ(takeMessage(band->resetZoom()), "");
        layOut(band, 400, 200);
        band->clearSelection(true);
        Keys alt;
        alt.alt = true;
        const CPoint from{c.from.x * 400, c.from.y * 200};
        const CPoint to{c.to.x * 400, c.to.y * 200};
        press(band, from, alt);
        ASSERT_TRUE(band->isZoomSelection);
        move(band, to, leftDrag(true));
        release(band, to, alt);
        EXPECT_NEAR(x->getAttrReal(CString("ratio-x")), c.ratioX, 1e-9);
        EXPECT_NEAR(x->getAttrReal(CString("offset-x")), c.offsetX, 1e-9);
        EXPECT_NEAR(y->getAttrReal(CString("ratio-y")), c.ratioY, 1e-9);
        EXPECT_NEAR(y->getAttrReal(CString("offset-y")), c.offsetY, 1e-9);
        EXPECT_EQ(zoomLabel->getAttrInt(CString("is-hidden")), 1);
        EXPECT_FALSE(band->isZoomSelection);
    }
}

// ---- Freeform strokes ---------------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, FreeformStrokes) {
    struct Case {
        const char* name;
        std::function<void(ControlSurfaceGestureTest&)> prepare;
        CPoint from, to;
        bool ctrl;
        // Expected pixel heights of the points at x 100, 140 and 200; NAN: untouched.
        double y100, y140, y200;
    };
    // In the first case the line from (90, 50) to (150, 80) passes x 100 at 50 + 30 * 10 / 60 =
    // 55. The point at 140 takes the height of the stroke's end, 80, and the one at 200 lies
    // outside the stroke. In the vertical case too, the point takes the end's height.
    const Case cases[] = {
        {"worked example", [](ControlSurfaceGestureTest&) {}, {90, 50}, {150, 80}, false, 55, 80, NAN},
        {"vertical stroke", [](ControlSurfaceGestureTest&) {}, {140, 50}, {140, 120}, false, NAN, 120, NAN},
        {"shorter than the delta",
         [](ControlSurfaceGestureTest&) {},
         {90, 50},
         {91, 51},
         false,
         NAN,
         NAN,
         NAN},
        {"not editable",
         [](ControlSurfaceGestureTest& t) { t.band->layerAt(0)->isEditable = 0; },
         {90, 50},
         {150, 80},
         false,
         NAN,
         NAN,
         NAN},
        {"inactive",
         [](ControlSurfaceGestureTest& t) { t.band->layerAt(0)->isInactive = 1; },
         {90, 50},
         {150, 80},
         false,
         NAN,
         NAN,
         NAN},
        {"hidden points, editable",
         [](ControlSurfaceGestureTest& t) { t.band->layerAt(0)->arePointsHidden = 1; },
         {90, 50},
         {150, 80},
         false,
         55,
         80,
         NAN},
        // The default of 0 dB lies halfway up the -30 .. 30 axis.
        {"ctrl paints the default",
         [](ControlSurfaceGestureTest&) {},
         {90, 50},
         {150, 80},
         true,
         100,
         100,
         NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bands({100, 1000, 5000}, {12, 12, 12});
        // All filters start switched off, so the mode of each point tells afterwards whether the
        // stroke touched it.
        setPlain("cs-mode-bridge", {0, 0, 0});
        band->isFreehandModeAllowed = true;
        // The markers are placed by hand, so the expected heights do not depend on where the axis
        // puts 100, 1000 and 5000 Hz. This has to follow bands(), whose layout places them afresh.
        // The index is the marker's point and not its place in the list.
        const double pixelX[3] = {100, 140, 200};
        for (int32_t i = 0; i < band->pointMarkers.count(); ++i)
            band->pointMarkers[i]->x = pixelX[band->pointMarkers[i]->ref.point];
        c.prepare(*this);
        restart();
        double before[3];
        for (int32_t p = 0; p < 3; ++p) before[p] = point(band, 0, p)->y;
        Keys k;
        k.ctrl = c.ctrl;
        // The stroke is a press and a single move, so one event has to reach all the points
        // between its two ends.
        pressR(band, c.from, k);
        k.right = true;
        k.button = 'R';
        move(band, c.to, k);
        const double expected[3] = {c.y100, c.y140, c.y200};
        for (int32_t p = 0; p < 3; ++p) {
            // Pixels count downwards and the plot's y counts upwards. With plotY 0 and a plot
            // height of 200, pixel 55 becomes 1 - 55 / 200 = 0.725.
            const double y =
                std::isnan(expected[p]) ? before[p] : 1.0 - (expected[p] - band->plotY) / band->plotHeight;
            EXPECT_NEAR(point(band, 0, p)->y, y, 1e-9) << p;
            // Each painted point's filter came on, each as a step of its own.
            EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", p), std::isnan(expected[p]) ? 0.0 : 1.0) << p;
        }
        // One entry is expected for each painted point, and none in the cases where the stroke
        // does nothing. They are counted before the release, so they come from the stroke itself.
        size_t painted = 0;
        for (double e : expected) painted += std::isnan(e) ? 0 : 1;
        EXPECT_EQ(gained(), std::vector<std::string>(painted, "Filter change"));
        releaseR(band, c.to);
        EXPECT_FALSE(band->isDragging);
        // These flags belong to the layer, which all cases share, so what one case switched must
        // be put back before the next.
        band->layerAt(0)->isEditable = 1;
        band->layerAt(0)->isInactive = 0;
        band->layerAt(0)->arePointsHidden = 0;
    }
}

// ---- Right button -------------------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, RightClicksSelectTheCurrentLayerAwayFromTheSelection) {
    bands({100, 1000, 5000}, {0, 0, 0});
    // With freehand strokes allowed, a right press could begin a stroke. They are off for the
    // first two clicks and switched on for the stroke further down.
    band->isFreehandModeAllowed = false;
    CWindowSharedData* shared = find<CWindowSharedData>("window-shared-data");
    // Gives the window a pressed view, so that its empty name after the right press means it was
    // really cleared.
    shared->setPressedView(band);

    // On empty ground: no popup, the pressed view forgotten, the unhold timer running, the read-outs
    // hidden while the button is down; the release selects the layer's points, marked.
    pressR(band, empty);
    EXPECT_EQ(band->popups, 0);
    EXPECT_TRUE(shared->pressedViewName().isEmpty());
    EXPECT_TRUE(band->unholdTimer.resolve() != nullptr);
    EXPECT_TRUE(band->isCursorOutside());
    releaseR(band, empty);
    EXPECT_EQ(selection(band), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(band->flaggedSelection.count(), 3);
    EXPECT_FALSE(band->isRightButtonDown);

    // On a point: its popup selects it, and the release over it keeps that.
    pressR(band, centreOf(band, {0, 1}));
    EXPECT_EQ(band->popups, 1);
    releaseR(band, centreOf(band, {0, 1}));
    EXPECT_EQ(selection(band), std::vector<int32_t>{1});

    // A freehand stroke longer than the delta keeps the selection; a click selects the layer.
    band->isFreehandModeAllowed = true;
    Keys right;
    right.right = true;
    right.button = 'R';
    // The stroke of 30 pixels keeps the selection of point 1 from the step before. The second
    // release, one pixel from its press, still counts as a click and selects the whole layer.
    pressR(band, CPoint{10, 10});
    move(band, CPoint{10, 40}, right);
    releaseR(band, CPoint{10, 40});
    EXPECT_EQ(selection(band), std::vector<int32_t>{1});
    pressR(band, CPoint{10, 10});
    releaseR(band, CPoint{11, 10});
    EXPECT_EQ(selection(band), (std::vector<int32_t>{0, 1, 2}));

    // Slider mode: never.
    layOut(slider, 400, 100);
    pressR(slider, CPoint{5, 5});
    releaseR(slider, CPoint{5, 5});
    EXPECT_TRUE(slider->selectedPoints.isEmpty());
}

TEST_F(ControlSurfaceGestureTest, RightReleaseEndsABandwidthAdjustmentAndTheLeftDragGoesOn) {
    bands({100, 1000, 5000}, {0, 0, 0});
    band->isFreehandModeAllowed = false;
    select(band, {0});
    const CPoint at = centreOf(band, {0, 0});
    move(band, at);
    press(band, at);
    Keys both = leftDrag();
    both.right = true;
    // No right press event is sent: the held flag of the moves alone starts the adjustment. The
    // first move has no distance and only sets where it begins.
    move(band, at, both);
    move(band, shifted(at, 40, 0), both);
    ASSERT_TRUE(band->isBandwidthDrag);
    releaseR(band, shifted(at, 40, 0));
    EXPECT_FALSE(band->isBandwidthDrag);
    // The right release ends the adjustment alone. The left button is still down, so the point
    // drag has to survive until its own release below.
    EXPECT_TRUE(band->isPointDragGesture);
    EXPECT_TRUE(band->dragInfo.isActive);
    release(band, shifted(at, 40, 0));
}

// ---- Sweep --------------------------------------------------------------------------------------

TEST_F(ControlSurfaceGestureTest, SweepGroupsComeFromTheValueList) {
    struct Case {
        std::vector<const char*> entries;
        std::vector<int32_t> groups;
    };
    // An entry gives its group after the semicolon, counted from 1, so "Left;1" is group 0. An
    // entry without a number gives no group, and one that is not a number gives -1. Hexadecimal
    // works too: 0x10 and 16 both mean group 15, which is listed once.
    const Case cases[] = {
        {{"Left;1", "Right;2", "Both"}, {0, 1}},
        {{"Left;1", "Mid;x"}, {0, -1}},
        {{"Side;0x10", "Left;1", "Side;16"}, {15, 0}},
    };
    auto* list = find<CValueList>("gs-groups");
    // The group that the layer's count parameter is working on is part of the result even when no
    // entry names it. It then comes last, which the expected list copies below.
    const int32_t countGroup = band->layerAt(0)->countParam->currentGroup;
    for (const Case& c : cases) {
        COwnedArray<CString> items;
        for (const char* entry : c.entries) *items.addNew() = CString(entry);
        ASSERT_EQ(takeMessage(list->setValues(items)), "");
        band->sweep.collectGroups();
        std::vector<int32_t> expected = c.groups;
        if (std::find(expected.begin(), expected.end(), countGroup) == expected.end())
            expected.push_back(countGroup);
        std::vector<int32_t> got;
        for (int i = 0; i < band->sweep.groups.count(); ++i) got.push_back(band->sweep.groups[i]);
        EXPECT_EQ(got, expected) << c.entries[c.entries.size() - 1];
    }
}

TEST_F(ControlSurfaceGestureTest, CtrlOnEmptyGroundSweepsATemporaryPointAcrossTheGroups) {
    bands({100, 1000, 5000}, {0, 0, 0});
    // Elements 3 and 4 lie beyond the three bands and are the places the temporary points will
    // take. Their 0.9 shows later that the sweep writes its own bandwidth and does not inherit
    // what was there.
    setPlain("cs-bw-bridge", {0.5, 0.5, 0.5, 0.9, 0.9});
    select(band, {0, 1});
    CObject* unitsX = label("gs-labels.x");
    CObject* unitsY = label("gs-labels.y");
    Keys ctrl;
    ctrl.ctrl = true;
    press(band, CPoint{200, 150}, ctrl);
    ASSERT_TRUE(band->sweep.isActive());
    // One temporary point for each of the two groups takes the count from 3 to 5.
    EXPECT_EQ(band->sweep.tempPointGroups.count(), 2);
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 5.0);
    // The current group's point is made last, selected alone and grabbed.
    EXPECT_EQ(band->sweep.tempPoint, (CControlSurfacePointRef{0, 4}));
    EXPECT_EQ(selection(band), std::vector<int32_t>{4});
    EXPECT_EQ(band->pressSegment, band->sweep.tempPoint);
    EXPECT_DOUBLE_EQ(plain("cs-bw-bridge", 4), 0.5);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 4), 8.0);
    EXPECT_EQ(utf8(unitsX->getAttrString(CString("title"))), "Hz");
    EXPECT_EQ(utf8(unitsY->getAttrString(CString("title"))), "dB");
    // The main point follows the pointer.
    const double x = point(band, 0, 4)->x;
    move(band, CPoint{240, 150}, leftDrag(false, true));
    EXPECT_NEAR(point(band, 0, 4)->x, x + 0.1, 1e-9);
    CUIParamValue bandwidth;
    bandwidth[0] = 0.25;
    // Changes the main point's bandwidth in the middle of the sweep. The end of the sweep has to
    // read it before the point is removed, so that the next sweep can start from it.
    band->layerAt(0)->bwParam->setValue(4, bandwidth, -1);
    loop.pump();

    // From here on gained() covers just the end of the sweep. Taking the temporary points away
    // must leave no undo entry.
    restart();
    release(band, CPoint{240, 150}, ctrl);
    EXPECT_FALSE(band->sweep.isActive());
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 3.0);
    // The selection and both unit titles return to what they were before the sweep, so a sweep
    // leaves no trace except the remembered bandwidth.
    EXPECT_EQ(selection(band), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(utf8(unitsX->getAttrString(CString("title"))), "kHz");
    EXPECT_EQ(utf8(unitsY->getAttrString(CString("title"))), "");
    EXPECT_EQ(gained(), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(band->sweep.tempPointBandwidth, 0.25);

    // The next sweep starts with the main point's last bandwidth.
    band->clearSelection(true);
    press(band, CPoint{200, 150}, ctrl);
    EXPECT_DOUBLE_EQ(plain("cs-bw-bridge", 4), 0.25);
    release(band, CPoint{200, 150}, ctrl);
}

TEST_F(ControlSurfaceGestureTest, SweepEndThatFailsPartWayNeverRemovesAPointTwice) {
    bands({100, 1000, 5000}, {0, 0, 0});
    Keys ctrl;
    ctrl.ctrl = true;
    press(band, CPoint{200, 150}, ctrl);
    ASSERT_EQ(band->sweep.tempPointGroups.count(), 2);
    band->removals.clear();
    // Makes the second of the two removals fail. The first has succeeded by then, and its entry
    // must be gone from the list before the error returns.
    band->failRemoval = 2;
    // Sent directly, because release() would report the expected error as a test failure.
    EXPECT_NE(takeMessage(send(band, "mouse-release", 200, 150, ctrl)), "");
    ASSERT_EQ(band->removals.size(), 2u);
    EXPECT_EQ(band->sweep.tempPointGroups.count(), 1);
    band->failRemoval = 0;
    // The sweep is still active after the failure, so another release takes up the rest. In all
    // there are three attempts for two points: one success, one failure and its repetition.
    release(band, CPoint{200, 150}, ctrl);
    // Only the entry that failed is tried again.
    ASSERT_EQ(band->removals.size(), 3u);
    EXPECT_EQ(band->removals[2], band->removals[1]);
    EXPECT_FALSE(band->sweep.isActive());
}

TEST_F(ControlSurfaceGestureTest, SweepWithoutFilterModeMakesNoPointAndSimpleXyUsesItsLayer) {
    bands({100, 1000, 5000}, {0, 0, 0});
    // With no filter mode for temporary points the Ctrl press has nothing to create, so the count
    // stays at 3 and no sweep becomes active.
    band->sweep.tempPointFilterMode = -1;
    band->sweep.audioGroups.reset();
    Keys ctrl;
    ctrl.ctrl = true;
    press(band, CPoint{200, 150}, ctrl);
    EXPECT_FALSE(band->sweep.isActive());
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 3.0);
    release(band, CPoint{200, 150}, ctrl);

    setPlain("cs-count-bridge", {0});
    layOut(curve, 400, 200);
    ASSERT_EQ(curve->activeLayer, 0);
    press(curve, CPoint{200, 150}, ctrl);
    // On this surface the sweep switches to layer 1 while it lasts, and the release must bring
    // back the layer that was active before.
    EXPECT_EQ(curve->activeLayer, 1);
    EXPECT_TRUE(curve->sweep.isActive());
    release(curve, CPoint{200, 150}, ctrl);
    EXPECT_EQ(curve->activeLayer, 0);
    EXPECT_FALSE(curve->sweep.isActive());
}

// ---- Wheel, extra buttons, popup, scroll offsets ------------------------------------------------

TEST_F(ControlSurfaceGestureTest, WheelChangesBandwidthsAndSliderValues) {
    bands({100, 1000, 5000}, {0, 0, 0});
    setPlain("cs-bw-bridge", {0.5, 0.5, 0.5});
    select(band, {0, 2});
    restart();
    const CPoint at = centreOf(band, {0, 1});
    // Point 1 is hovered while points 0 and 2 are selected. Outside a drag the wheel follows the
    // hover, so it changes point 1, leaves the others alone and clears the selection.
    move(band, at);
    // Unlike send(), this leaves the window's pointer state as it is. The point under the wheel is
    // the one found by the move before it.
    auto wheel = [&](TRecordingSurface* s, CPoint p, double delta, bool shift) {
        CAttrMap arguments;
        arguments.setReal("x", p.x);
        arguments.setReal("y", p.y);
        arguments.setReal("delta", delta);
        arguments.setInt("is-shift", shift ? 1 : 0);
        EXPECT_EQ(takeMessage(s->runEvent(CString("mouse-wheel"), arguments)), "");
        loop.pump();
    };
    const double notch = settings()->mouseWheelPrecision();
    wheel(band, at, 1, false);
    EXPECT_NEAR(norm("ui-param-bw", 1), 0.5 + notch, 1e-9);
    EXPECT_DOUBLE_EQ(plain("cs-bw-bridge", 0), 0.5);
    EXPECT_TRUE(band->selectedPoints.isEmpty());
    EXPECT_DOUBLE_EQ(plain("cs-sel-bridge", 0), 2.0);
    // One undo step; its title names the first parameter the write-back touched.
    EXPECT_EQ(gained().size(), 1u);
    EXPECT_NEAR(plain("cs-freq-bridge", 1), 1000.0, 1e-3);
    // With Shift a notch is scaled by the precision factor. Turning back by one fine notch
    // therefore removes only part of the first step and does not return to 0.5.
    wheel(band, at, -1, true);
    EXPECT_NEAR(norm("ui-param-bw", 1), 0.5 + notch - notch * settings()->shiftKeyPrecision(), 1e-9);

    // During a drag: every selected bandwidth, inside the drag's entry.
    select(band, {0, 2});
    press(band, centreOf(band, {0, 0}));
    // Restarted after the press, so the empty list below shows that the wheel's changes wait for
    // the drag's own entry and do not make one themselves.
    restart();
    wheel(band, centreOf(band, {0, 0}), 1, false);
    EXPECT_NEAR(norm("ui-param-bw", 0), 0.5 + notch, 1e-9);
    EXPECT_NEAR(norm("ui-param-bw", 2), 0.5 + notch, 1e-9);
    EXPECT_TRUE(gained().empty());
    release(band, centreOf(band, {0, 0}));

    // Slider mode: the hovered slider's free axis.
    setPlain("cs-unit-bridge", {0.5});
    layOut(slider, 400, 100);
    move(slider, centreOf(slider, {0, 0}));
    const CControlSurfacePointRef hovered = slider->hoverSlider;
    ASSERT_TRUE(hovered.isValid());
    // The slider's value lies along x, so one notch must show there as a plain addition.
    const double before = point(slider, hovered.layer, hovered.point)->x;
    wheel(slider, centreOf(slider, {0, 0}), 1, false);
    EXPECT_NEAR(point(slider, hovered.layer, hovered.point)->x, before + notch, 1e-9);
}

TEST_F(ControlSurfaceGestureTest, ExtraButtonsStepTheFilterTypeAround) {
    // The filter list holds two types after its two manual entries: 0 and 1.
    struct Case {
        double current;
        int32_t xbutton;
        double after;
    };
    // With two types a step in either direction lands on the other one, so buttons 1 and 2 both
    // turn 0 into 1 and 1 into 0, wrapping at the ends. Button numbers 3 and 0 change nothing.
    const Case cases[] = {{1, 1, 0}, {0, 1, 1}, {0, 2, 1}, {1, 2, 0}, {0, 3, 0}, {1, 0, 1}};
    bands({100, 1000, 5000}, {0, 0, 0});
    // The button event carries no position, so the band it steps is the one hovered here.
    move(band, centreOf(band, {0, 1}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.xbutton));
        setPlain("cs-mode-bridge", {1, c.current});
        CAttrMap arguments;
        arguments.setInt("xbutton", c.xbutton);
        EXPECT_EQ(takeMessage(band->runEvent(CString("mouse-xbutton-release"), arguments)), "");
        loop.pump();
        EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 1), c.after);
    }
}

TEST_F(ControlSurfaceGestureTest, PopupResultsAddRemoveOrSetTheType) {
    bands({100, 1000, 5000}, {0, 0, 0});
    // The index counts the popup's rows, with the two manual entries first. Row 2 is therefore
    // type 0 and row 3 type 1.
    auto result = [&](int32_t index) {
        CAttrMap arguments;
        arguments.setInt("index", index);
        EXPECT_EQ(takeMessage(band->runEvent(CString("popup-result"), arguments)), "");
        loop.pump();
    };
    // Nothing selected: a point where the popup was opened.
    band->clearSelection(true);
    // No popup is opened in this test, so the layer and position it would have remembered are set
    // by hand.
    band->popupLayer = 0;
    band->popupPosition = CPoint{200, 100};
    result(3);
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 4.0);
    EXPECT_NEAR(point(band, 0, 3)->x, (200 - band->plotX) / band->plotWidth, 1e-6);

    // The remove entry (two manual items, then -2) removes the first selected point only.
    bands({100, 1000, 5000}, {0, 0, 0});
    select(band, {1, 2});
    band->removals.clear();
    result(0);
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 2.0);
    EXPECT_EQ(band->removals, std::vector<CControlSurfacePointRef>{(CControlSurfacePointRef{0, 1})});

    // A type, and an index beyond the list, which does nothing.
    bands({100, 1000, 5000}, {0, 0, 0});
    setPlain("cs-mode-bridge", {1, 1, 1});
    // Point 1 is left out of the selection, and both selected points must take the type. The
    // removal above, by contrast, acts on the first selected point alone.
    select(band, {0, 2});
    result(2);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 0), 0.0);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 2), 0.0);
    result(9);
    EXPECT_DOUBLE_EQ(plain("cs-mode-bridge", 0), 0.0);
    EXPECT_DOUBLE_EQ(plain("cs-count-bridge", 0), 3.0);
}

TEST_F(ControlSurfaceGestureTest, ScrollOffsetsBeforeInitOrFromAViewNeverLaidOutAreZero) {
    CControlSurface fresh;
    fresh.scrollOffsetX = 0.5;
    // Without an initialised view the call returns before it touches anything: the offset keeps
    // its 0.5 and no change is flagged.
    fresh.updateScrollOffsets();
    EXPECT_DOUBLE_EQ(fresh.scrollOffsetX, 0.5);
    EXPECT_FALSE(fresh.scrollOffsetsChanged);

    curve->scrollOffsetX = curve->scrollOffsetY = 0.7;
    // This surface has a scroller, but one that was never laid out. The offsets are therefore read
    // as 0, and the step from 0.7 is reported as a change.
    curve->updateScrollOffsets();
    EXPECT_DOUBLE_EQ(curve->scrollOffsetX, 0.0);
    EXPECT_DOUBLE_EQ(curve->scrollOffsetY, 0.0);
    EXPECT_TRUE(curve->scrollOffsetsChanged);
}
