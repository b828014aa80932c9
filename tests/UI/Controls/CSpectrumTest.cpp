// The spectrum view: its set-up, where items of the instance and of an export slot land, aging on
// the update timer, freezing and group changes, the slope, smoothing and filled-display parameters,
// and when it has data.
#include "UI/Controls/SpectrumTestSupport.h"

#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"

using namespace tml;
using namespace tml::spectrumtest;

namespace spectrumviewtest {

// Drives two views with items sent under one visual name: live takes the instance's own items by
// channel letter, slot3 those of an export slot by channel number. An arriving item only marks its
// channel as shown; updateCurve then computes the points, and hasData and isPaintable depend on
// that result. Time is the render clock set by the tests, and the timer and timeout handlers are
// called directly, so aging needs no waiting.
class SpectrumViewTest : public SpectrumTestBase {
protected:
    void SetUp() override {
        SpectrumTestBase::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked before anything is looked up.
        if (HasFatalFailure()) return;
        live = find<CSpectrum>("graph.live");
        slot3 = find<CSpectrum>("graph.slot3");
        ASSERT_TRUE(live && slot3);
    }
    // Sets a parameter below graph.live from text, through its shared attribute value. A failed
    // assertion leaves only this helper; the calling test goes on.
    void setParamText(const char* name, const char* text) {
        auto* param = find<CUIParam>((std::string("graph.live.") + name).c_str());
        ASSERT_NE(param, nullptr);
        ASSERT_EQ(takeMessage(param->setAttribute(CString("shared-attribute-value"), CString(text), true)),
                  "");
    }
    CSpectrum* live = nullptr;
    CSpectrum* slot3 = nullptr;
};

TEST_F(SpectrumViewTest, SetUpChecksTheVizNameAndMakesATimerAboveTheMinimumTimeout) {
    CObject* graph = find<CObject>("graph");
    const struct {
        const char* isStatic;
        const char* vizName;
        const char* expected;
    } cases[] = {{"true", "spectrum.main", "Visual object name is defined for static spectrum."},
                 {"false", "", "Visual object name is not defined."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(create(graph, "ui:spectrum", "bad",
                         {{"is-static", c.isStatic}, {"viz-name", c.vizName}, {"color-swatch", "ui.swatch"}}),
                  c.expected);
    }
    ASSERT_NE(live->updateTimer, nullptr);
    EXPECT_EQ(live->updateTimer->getAttrReal(CString("interval")), 0.5);
    auto* quiet = find<CSpectrum>("graph.quiet");
    ASSERT_NE(quiet, nullptr);
    // Without a timer there is neither a pointer nor a child object of that name.
    EXPECT_EQ(quiet->updateTimer, nullptr);
    EXPECT_EQ(quiet->findChild(CString("update-timer")), nullptr);
    // Set-up has entered the visual name in the exchange's listener table.
    EXPECT_NE(exchange->listenerTable().find(CString("spectrum.main")), nullptr);
    // After set-up: the channel list's two channels, none shown, nothing to draw.
    EXPECT_EQ(flags(live), (std::vector<int>{0, 0}));
    EXPECT_FALSE(live->hasData());
    EXPECT_FALSE(live->isPaintable(1));
}

TEST_F(SpectrumViewTest, ItemsLandByChannelLetterOrByChannelOfTheExportSlot) {
    // Letters A and C: channel 2 is index 1; channel 1 has no letter; group 2 is not shown.
    send("spectrum.main", 2);
    EXPECT_EQ(flags(live), (std::vector<int>{0, 1}));
    send("spectrum.main", 1);
    send("spectrum.main", 0, 1e-4, 2);
    EXPECT_EQ(flags(live), (std::vector<int>{0, 1}));
    // The record keeps the source's channel number, 2, although it is stored at index 1.
    EXPECT_EQ(live->displayData.channels[1]->channel, 2);
    EXPECT_EQ(live->displayData.channels[1]->count(), 1025);

    // Export slot 3: channel 5 grows the arrays to 6; slot 4 and channel -1 are ignored.
    EXPECT_TRUE(flags(slot3).empty());
    send("spectrum.main", 5, 1e-4, 0, 3);
    // Here the channel number is the index itself: channel 5 needs six entries, and the five
    // before it stay hidden.
    EXPECT_EQ(flags(slot3), (std::vector<int>{0, 0, 0, 0, 0, 1}));
    // The arrival times run parallel to the flags and must grow with them, since aging reads them
    // by the same index.
    EXPECT_EQ(slot3->arrivalTimes.count(), 6);
    send("spectrum.main", 0, 1e-4, 0, 4);
    send("spectrum.main", -1, 1e-4, 0, 3);
    EXPECT_EQ(flags(slot3), (std::vector<int>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(flags(live), (std::vector<int>{0, 1})) << "items of export slots are not the instance's own";
}

TEST_F(SpectrumViewTest, ChannelsAgeOutOnTheTimerAndTheLastOneClearsTheCurve) {
    send("spectrum.main", 0);
    EXPECT_FALSE(live->hasData()) << "shown, but no curve was computed with it yet";
    setRenderClockForTesting(0.4);
    send("spectrum.main", 2);
    live->updateCurve();
    EXPECT_TRUE(live->hasData());
    EXPECT_GT(live->displayData.points.count(), 0);

    setRenderClockForTesting(0.6);
    ASSERT_EQ(takeMessage(live->onUpdateTimer()), "");
    // The second channel arrived at 0.4 and is 0.2 old, so it stays while the older one goes.
    EXPECT_EQ(flags(live), (std::vector<int>{0, 1}));
    EXPECT_TRUE(live->isDirty);
    // The curve is computed again from the remaining channel alone.
    live->updateCurve();
    EXPECT_TRUE(live->hasData());

    setRenderClockForTesting(1.0);
    ASSERT_EQ(takeMessage(live->onUpdateTimer()), "");
    // Now the second channel is 0.6 old and goes as well.
    EXPECT_EQ(flags(live), (std::vector<int>{0, 0}));
    // Clearing the flags is one step and emptying the points another: the curve is checked after
    // this recomputation.
    live->updateCurve();
    EXPECT_FALSE(live->hasData());
    EXPECT_TRUE(live->displayData.points.isEmpty());
    EXPECT_FALSE(live->isPaintable(2));
}

TEST_F(SpectrumViewTest, FrozenViewsIgnoreItemsAndApplyATimeoutOnUnfreezing) {
    send("spectrum.main", 0);
    ASSERT_EQ(takeMessage(freeze(live, "ui.graph.freeze-button", false)), "");
    EXPECT_TRUE(live->isFrozen);
    send("spectrum.main", 2);
    // The item for index 1 was dropped, while the channel shown before freezing stays.
    EXPECT_EQ(flags(live), (std::vector<int>{1, 0}));
    live->onVizTimeout();
    // A timeout during the freeze is only remembered, so the frozen picture stays on screen;
    // unfreezing then hides the channels and resets the mark.
    EXPECT_TRUE(live->timeoutWhileFrozen);
    EXPECT_EQ(flags(live), (std::vector<int>{1, 0}));

    ASSERT_EQ(takeMessage(freeze(live, "ui.graph.freeze-button", true)), "");
    EXPECT_FALSE(live->isFrozen);
    EXPECT_FALSE(live->timeoutWhileFrozen);
    EXPECT_EQ(flags(live), (std::vector<int>{0, 0}));

    // A source that is missing or no button fails and leaves the state alone.
    EXPECT_EQ(takeMessage(freeze(live, "ui.graph.nothing", false)),
              "Unable to find object 'ui.graph.nothing' ('ui.graph.nothing')");
    // This object exists but is a spectrum view, hence a different message from that for a missing
    // name.
    EXPECT_EQ(takeMessage(freeze(live, "ui.graph.slot3", false)),
              "Incompatible type of object 'ui.graph.slot3' ('ui.graph.slot3')");
    // Neither failed call leaves a button behind that a later release would act on.
    EXPECT_EQ(live->freezeButton, nullptr);
    EXPECT_FALSE(live->isFrozen);
}

TEST_F(SpectrumViewTest, AGroupChangeUnfreezesReleasesTheButtonAndClearsTheCurve) {
    auto* button = find<CButton>("graph.freeze-button");
    ASSERT_NE(button, nullptr);
    send("spectrum.main", 0);
    ASSERT_EQ(takeMessage(freeze(live, "ui.graph.freeze-button", false)), "");
    ASSERT_EQ(live->freezeButton, button);
    // The button is made active first, so that the 0 read at the end shows a real change.
    ASSERT_EQ(takeMessage(button->setAttrInt(CString("is-active"), 1, true)), "");
    ASSERT_EQ(takeMessage(find<CParamGroupSelector>("groupsel")->setGroupIndex(2)), "");
    // The event loop runs once before the effects of the group change are read.
    loop.pump();
    EXPECT_FALSE(live->isFrozen);
    EXPECT_EQ(button->getAttrInt(CString("is-active")), 0);
    EXPECT_EQ(flags(live), (std::vector<int>{0, 0}));
}

TEST_F(SpectrumViewTest, SlopeSmoothingAndFilledDisplayFollowTheirParameters) {
    send("spectrum.main", 0);
    live->updateCurve();
    ASSERT_FALSE(live->isDirty);

    // A slope change within 2^-52 recomputes nothing; a larger one does.
    setParamText("ui-param-slope", "0.0000000000000001");
    EXPECT_FALSE(live->isDirty);
    // The tiny value, 1e-16 against a limit of about 2.2e-16, is not stored either: the slope
    // stays exactly 0.
    EXPECT_EQ(live->displayData.slope, 0.0);
    setParamText("ui-param-slope", "4.5");
    EXPECT_TRUE(live->isDirty);
    EXPECT_EQ(live->displayData.slope, 4.5);
    // No usable axis starts at -1 Hz, so this value matches no minimum frequency and makes the
    // next computation renew what it keeps for the columns, which depends on the slope.
    EXPECT_EQ(live->displayData.cachedMinFreq, -1.0);
    live->updateCurve();

    // The text is rounded to the nearest index, halves upwards, and limited to 0 to 11: 2.5 gives
    // 3, 0.49 gives 0, and 40 and -2 end at the limits.
    const struct {
        const char* text;
        int32_t index;
    } smoothing[] = {{"2.5", 3}, {"40", 11}, {"-2", 0}, {"0.49", 0}, {"10.5", 11}};
    for (const auto& c : smoothing) {
        SCOPED_TRACE(c.text);
        setParamText("ui-param-smoothing", c.text);
        EXPECT_EQ(live->displayData.smoothingIndex, c.index);
        // Each index is also computed once, so that every one reached here is known to give a
        // curve.
        live->updateCurve();
        EXPECT_GT(live->displayData.points.count(), 0);
    }

    // The switch is strict: exactly 0.5 is still off.
    setParamText("ui-param-filled-display", "0.5");
    EXPECT_FALSE(live->isFilledDisplay);
    setParamText("ui-param-filled-display", "0.51");
    EXPECT_TRUE(live->isFilledDisplay);
}

TEST_F(SpectrumViewTest, GeometryComesFromTheVisibleWidthAndTheAxes) {
    send("spectrum.main", 0);
    live->updateCurve();
    // A reference, so the last check sees the geometry after the area update.
    const CSpectrumDisplayData& d = live->displayData;
    // One point for each of the 300 visible pixels.
    EXPECT_EQ(d.pointCount, 300);
    EXPECT_NEAR(d.minFreq, 20.0, 1e-9);
    EXPECT_NEAR(d.maxFreq, 16000.0, 1e-6);
    EXPECT_EQ(d.minDb, -84.0);
    EXPECT_EQ(d.maxDb, -18.0);
    // Pixels count downwards: the top, 0, belongs to -18 dB and the bottom, 100, to -84 dB.
    EXPECT_EQ(d.top, 0.0);
    EXPECT_EQ(d.bottom, 100.0);
    // -40 dB at every bin, 0 dB slope and size term: one row of pixels, 100 x 22/66 down.
    ASSERT_EQ(d.points.count(), 300);
    for (const CPoint& p : d.points) EXPECT_NEAR(p.y, 100.0 * 22.0 / 66.0, 1e-9);

    // A one-pixel visible width has no curve.
    ASSERT_EQ(takeMessage(live->handleViewAreaUpdate(CRect{0, 0, 300, 100}, CRect{10, 0, 1, 100})), "");
    EXPECT_FALSE(live->isPaintable(3));
    // The count follows the visible part, not the view's full width of 300; a single point spans
    // no frequency range.
    EXPECT_EQ(d.pointCount, 1);
}

} // namespace spectrumviewtest
