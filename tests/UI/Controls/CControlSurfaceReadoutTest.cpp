// The control surface's read-outs against the real audio side: the note and detune of a
// frequency, the x, y and bandwidth texts of the pointer or the shown point with the crosshair
// cells, what is kept while the pointer is outside, the alignment of the read-out views, the
// current band's values, the current graph point, the unhold timer and the level difference of
// two spectra (through a stand-in of the spectrum container).
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include "Core/Application.h"
#include "Core/CTimer.h"
#include "UI/CHIDInfo.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CSpectrumLevelSource.h"

#include <cmath>
#include <functional>

using namespace tml;
using namespace tml::controlsurfacetest;

namespace controlsurfacereadouttest {

// An open window at the screen origin (0, 0).
class TReadoutWindow : public CWindowRenderer {
    TML_OBJECT_CLASS(TReadoutWindow)

public:
    CErrorList* onUpdateWindowOrigin() override { return nullptr; }
    void open() {
        m_nativeWindow = 0x42;
        m_isWindowCreated = true;
    }
};

// The spectrum container's part the level difference reads: two curves set by the test.
class TSpectrumStandIn : public CView, public CSpectrumLevelSource {
    TML_OBJECT_CLASS(TSpectrumStandIn)

public:
    bool getLevelCurve(int32_t which, CSpectrumLevelCurve& out) override {
        if (which < 0 || which > 1 || !hasData[which]) return false;
        out = curves[which];
        out.points = points[which].data();
        out.count = int32_t(points[which].size());
        return true;
    }
    CSpectrumLevelCurve curves[2];
    std::vector<CPoint> points[2];
    bool hasData[2] = {true, true};
};

const CClassTagEntry* readoutTestRows() {
    static const CClassTagEntry rows[] = {classRow<TReadoutWindow>("test:readout-window"),
                                          classRow<TSpectrumStandIn>("test:spectrum-stand-in"),
                                          CClassTagTable::kEndRow};
    return rows;
}

class ControlSurfaceReadoutTest : public ControlSurfaceTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), controlSurfaceTestRows(), readoutTestRows()};
    }
    void SetUp() override {
        ControlSurfaceTestBase::SetUp();
        if (HasFatalFailure()) return;
        eq = surface("eq");
        CObject* made = nullptr;
        ASSERT_EQ(
            takeMessage(ui->addChild(made, CString("test:readout-window"), CString("readout-window"), false)),
            "");
        dynamic_cast<TReadoutWindow*>(made)->open();
        ASSERT_EQ(takeMessage(eq->setAttribute(CString("window"), CString("ui.readout-window"), false)), "");
        eq->viewArea->setWidth(1000);
        eq->viewArea->setHeight(300);
        ASSERT_EQ(takeMessage(eq->refreshLayout()), "");
        eq->plotX = 0;
        eq->plotY = 0;
        eq->plotWidth = 1001; // 1000 pixels between the plot's ends
        eq->plotHeight = 301;
        eq->isMouseOutside = false;
        setPlain("cs-count-bridge", {2});
    }
    CHIDInfo& hid() { return find<CWindowSharedData>("window-shared-data")->hidInfo(); }
    // The pointer at a view pixel, then the read-outs.
    void pointAt(double x, double y) {
        hid().cursorPos = CPoint{x, y};
        ASSERT_EQ(takeMessage(eq->updateCursorReadouts()), "");
    }
    std::string text(const char* name) { return utf8(eq->getAttrString(CString(name))); }
    int32_t number(const char* name) { return eq->getAttrInt(CString(name)); }
    double real(const char* name) { return eq->getAttrReal(CString(name)); }
    CRect cell(int32_t index) { return eq->cells[index]->requestedRect; }
    // The pixel of a frequency on the log axis 20 to 16000 over 1000 pixels.
    static double column(double hz) { return std::log(hz / 20.0) / std::log(800.0) * 1000.0; }

    TRecordingSurface* eq = nullptr;
};

} // namespace controlsurfacereadouttest

using namespace controlsurfacereadouttest;

TEST(ControlSurfaceNoteTest, NotesAndDetuneOfFrequencies) {
    struct Case {
        double hz;
        const char* note;
        const char* detune;
    };
    const Case cases[] = {{440, "A4", "0"},    {452, "A4", "47"}, {455, "A#4", "-42"}, {261.63, "C4", "0"},
                          {246.94, "B3", "0"}, {27.5, "A0", "0"}, {1000, "B5", "21"},  {0, "", ""},
                          {-440, "", ""},      {NAN, "", ""},     {INFINITY, "", ""}};
    for (const Case& c : cases) {
        CString note;
        CString detune;
        CControlSurfaceBase::noteOfFrequency(c.hz, note, detune);
        EXPECT_EQ(utf8(note), c.note) << c.hz;
        EXPECT_EQ(utf8(detune), c.detune) << c.hz;
    }
}

TEST_F(ControlSurfaceReadoutTest, ThePointerShowsFrequencyNoteAndTheCrosshair) {
    // An object bound to the surface's read-out follows it.
    CObject* bound = nullptr;
    ASSERT_EQ(create(eq, "test:event-recorder", "bound", {{"shown", "{*/^ curpos-x}"}}, &bound), "");
    pointAt(column(440), 150);
    EXPECT_EQ(utf8(bound->getAttrString(CString("shown"))), text("curpos-x"));
    EXPECT_EQ(text("curpos-note"), "A4");
    EXPECT_EQ(text("curpos-detone"), "0");
    EXPECT_NE(text("curpos-x"), "");
    EXPECT_EQ(number("curpos-hide-labels"), 0);
    EXPECT_EQ(number("curpos-hide-spectrum"), 0);
    EXPECT_NEAR(cell(eq->cursorCellB).x, column(440), 1e-6);
    EXPECT_NEAR(cell(eq->cursorCellA).y, 150, 1e-6);
    // Without Shift or "is-gain-shown" the y text is empty, the alternate y is published.
    EXPECT_EQ(text("curpos-y"), "");
    EXPECT_EQ(real("curpos-y-opacity"), 0.0);
    EXPECT_EQ(text("curpos-y-alt"), "");
    // The alternate axis (-84 to -18 dB) over the surface itself: 1 - 150 / 299 of it.
    eq->scrollerBaseViewYAlt.init(eq, eq->fullName(), CString(), nullptr, CString());
    pointAt(column(440), 150);
    EXPECT_EQ(text("curpos-y"), "");
    EXPECT_EQ(text("curpos-y-alt"), "-51.1");
    eq->isGainShown = true;
    pointAt(column(440), 150);
    EXPECT_EQ(text("curpos-y"), "0.0");
    EXPECT_EQ(real("curpos-y-opacity"), 1.0);
    // No point: no bandwidth.
    EXPECT_EQ(text("curpos-bw"), "");
    EXPECT_EQ(real("curpos-bw-opacity"), 0.0);

    // Outside the view the read-outs hide and keep their texts.
    const std::string x = text("curpos-x");
    eq->isMouseOutside = true;
    pointAt(column(1000), 20);
    EXPECT_EQ(number("curpos-hide-labels"), 1);
    EXPECT_EQ(number("curpos-hide-spectrum"), 1);
    EXPECT_EQ(text("curpos-x"), x);
    EXPECT_EQ(text("curpos-note"), "A4");
}

TEST_F(ControlSurfaceReadoutTest, AShownPointGivesItsValuesAndAnAnchorLiftsTheLine) {
    CControlSurfaceLayerInfo* bands = layerOf("eq");
    eq->hoverPoint = CControlSurfacePointRef{0, 1};
    pointAt(10, 10);
    EXPECT_NE(text("curpos-bw"), "");
    EXPECT_EQ(real("curpos-bw-opacity"), 1.0);
    EXPECT_NEAR(cell(eq->cursorCellA).y, (1.0 - bands->points[1].y) * 300.0, 1e-6);
    bands->points[1].kind = CControlSurfacePoint::kKindAnchor;
    pointAt(10, 10);
    EXPECT_NEAR(cell(eq->cursorCellA).y, 0.0 - 15.0 * uiScale + 300.0, 1e-6);

    // Only the bandwidth exported: the lines stay outside the view.
    eq->isExportX = false;
    eq->isExportY = false;
    eq->hoverPoint = CControlSurfacePointRef{0, 0};
    pointAt(10, 10);
    EXPECT_EQ(cell(eq->cursorCellA).y, -1.0);
    EXPECT_EQ(cell(eq->cursorCellB).x, -1.0);
    EXPECT_NE(text("curpos-bw"), "");
}

TEST_F(ControlSurfaceReadoutTest, TheAlignmentFlipsOnlyNearTheOtherEdge) {
    eq->isExportX = false;
    ASSERT_EQ(text("curpos-alignment"), "bottom");
    pointAt(10, 200);
    EXPECT_EQ(text("curpos-alignment"), "bottom");
    pointAt(10, 280); // within 30 pixels of the bottom
    EXPECT_EQ(text("curpos-alignment"), "top");
    pointAt(10, 150);
    EXPECT_EQ(text("curpos-alignment"), "top");
    pointAt(10, 20); // within 30 pixels of the top
    EXPECT_EQ(text("curpos-alignment"), "bottom");
}

TEST_F(ControlSurfaceReadoutTest, TheCurrentBandsValuesShowOnItsSide) {
    ASSERT_EQ(takeMessage(eq->setCurrentBand(CControlSurfacePointRef{0, 1})), "");
    CControlSurfacePointMarker* marker = eq->pointMarkers.addNew();
    marker->ref = CControlSurfacePointRef{0, 1};
    marker->label = CString("2");
    pointAt(10, 10);
    EXPECT_EQ(number("curpos-hide-values"), 0);
    EXPECT_EQ(number("curpos-hide-td-values"), 1);
    EXPECT_EQ(text("curpos-active-color"), "2");
    // Seen from another active layer.
    eq->activeLayer = 1;
    pointAt(10, 10);
    EXPECT_EQ(number("curpos-hide-values"), 1);
    EXPECT_EQ(number("curpos-hide-td-values"), 0);
}

TEST_F(ControlSurfaceReadoutTest, TheCurrentGraphPointNeedsAFilterOrForce) {
    setPlain("cs-mode-bridge", {0, 3});
    eq->hoverPoint = CControlSurfacePointRef{0, 0};
    ASSERT_EQ(takeMessage(eq->updateCurrentGraphPoint(false)), "");
    EXPECT_EQ(number("current-graph-point"), -1);
    ASSERT_EQ(takeMessage(eq->updateCurrentGraphPoint(true)), "");
    EXPECT_EQ(number("current-graph-point"), 0);
    // No hover: the current band.
    eq->hoverPoint = CControlSurfacePointRef();
    eq->currentBand = CControlSurfacePointRef{0, 1};
    ASSERT_EQ(takeMessage(eq->updateCurrentGraphPoint(false)), "");
    EXPECT_EQ(number("current-graph-point"), 1);
    eq->currentBand = CControlSurfacePointRef();
    ASSERT_EQ(takeMessage(eq->updateCurrentGraphPoint(true)), "");
    EXPECT_EQ(number("current-graph-point"), -1);
}

TEST_F(ControlSurfaceReadoutTest, HeldUpdatesAreReleasedOnceAfterTheLastStart) {
    CUIParam* freq = uiParam("eq.bands.ui-param-x");
    eq->holdLayerParamUpdates();
    ASSERT_TRUE(freq->isHolding());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(takeMessage(eq->startUnholdTimer()), "");
        ASSERT_TRUE(freq->isHolding() == (i == 0)) << i; // each restart releases what is held
        eq->holdLayerParamUpdates();
        loop.advance(50);
        loop.pump();
    }
    int timers = 0;
    for (int i = 0; i < eq->childCount(); ++i)
        if (utf8(eq->child(i)->fullName()).find("unhold-timer") != std::string::npos) ++timers;
    EXPECT_EQ(timers, 1);
    EXPECT_TRUE(freq->isHolding());
    loop.advance(200);
    loop.pump();
    EXPECT_FALSE(freq->isHolding());
    EXPECT_EQ(eq->unholdTimer.resolve(), nullptr);
}

TEST_F(ControlSurfaceReadoutTest, TheLevelDifferenceOfTwoSpectraUnderThePointer) {
    CObject* made = nullptr;
    ASSERT_EQ(create(eq, "test:spectrum-stand-in", "spectra", {}, &made), "");
    auto* spectra = dynamic_cast<TSpectrumStandIn*>(made);
    eq->spectrumContainer.init(eq, made->fullName(), CString(), nullptr, CString());
    // Levels from -84 dB at row 300 to -18 dB at row 0; -20 and -32.5 dB at column 11.
    for (int k = 0; k < 2; ++k) {
        spectra->curves[k] = CSpectrumLevelCurve{nullptr, 0, 0.0, 300.0, -84.0, -18.0};
        spectra->points[k].assign(20, CPoint{0, 300});
    }
    auto row = [](double db) { return (-18.0 - db) / 66.0 * 300.0; };
    spectra->points[0][11].y = row(-20.0);
    spectra->points[1][11].y = row(-32.5);
    hid().cursorPos = CPoint{10.5, 100};
    ASSERT_EQ(takeMessage(eq->updateDbDeltaReadout()), "");
    EXPECT_EQ(text("curpos-db-delta"), "12.5");
    EXPECT_EQ(real("curpos-db-delta-opacity"), 1.0);
    // Beyond one curve: that one reads -400 dB.
    spectra->points[1].resize(5);
    ASSERT_EQ(takeMessage(eq->updateDbDeltaReadout()), "");
    EXPECT_EQ(text("curpos-db-delta"), "380.0");

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case invalid[] = {
        {"pointer outside", [&] { eq->isMouseOutside = true; }},
        {"right button", [&] { eq->isRightButtonDown = true; }},
        {"no data", [&] { spectra->hasData[1] = false; }},
        // A spectrum of no height has no level scale.
        {"flat spectrum", [&] { spectra->curves[0].lowestLevelY = 0.0; }},
    };
    for (const Case& c : invalid) {
        ASSERT_EQ(takeMessage(eq->setAttribute(CString("curpos-db-delta"), CString("kept"), true)), "");
        c.change();
        ASSERT_EQ(takeMessage(eq->updateDbDeltaReadout()), "");
        EXPECT_EQ(real("curpos-db-delta-opacity"), 0.0) << c.what;
        EXPECT_EQ(text("curpos-db-delta"), "kept") << c.what;
        eq->isMouseOutside = false;
        eq->isRightButtonDown = false;
        spectra->hasData[1] = true;
        spectra->curves[0].lowestLevelY = 300.0;
    }
}
