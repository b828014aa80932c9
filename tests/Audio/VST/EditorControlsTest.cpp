// The editor's controls as a user handles them: the editor opened by the host through the effect in
// a host window of the headless window system, driven with the pointer and the wheel at screen
// positions. The wheel turns every knob, also over its ring of scale labels; the key filter's bands
// are drawn, dragged, widened with the wheel, switched on, added and removed, and the audio side's
// band parameters, the drawn response and the key filter's preset name follow; the KEY meter shows
// the threshold, and a drag, a double click and the wheel on it move, reset and step it.
#include "Audio/VST/EditorControlsTestSupport.h"
#include "HeapCallCount.h"

#include <thread>

using namespace tml;
using namespace tml::vsttest;

namespace editorcontrolstest {

// ---- Knobs --------------------------------------------------------------------------------------

// A wheel notch over any of the eight knobs turns it, and the opposite notch turns it back; the
// ring of scale labels over the knob takes no part, also where a label lies over the knob.
TEST_F(EditorControlsTest, TheWheelOverEveryKnobTurnsIt) {
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const struct {
        const char* knob;
        const char* bridge;
    } knobs[] = {
        {"ui.main-window.threshold.knob-base", "ui.threshold-bridge"},
        {"ui.main-window.ratio.knob-base", "ui.ratio-bridge"},
        {"ui.main-window.knee.knob-base", "ui.knee-bridge"},
        {"ui.main-window.punch.knob-base", "ui.punch-bridge"},
        {"ui.main-window.attack.knob-base", "ui.attack-bridge"},
        {"ui.main-window.release.knob-base", "ui.release-bridge"},
        {"ui.main-window.compgain.knob-base", "ui.compgain-bridge"},
        {"ui.main-window.outgain.knob-base", "ui.outgain-bridge"},
    };
    for (const auto& row : knobs) {
        SCOPED_TRACE(row.knob);
        auto* knob = find<CView>(row.knob);
        ASSERT_TRUE(knob && knob->viewArea);
        const CRect rect = knob->viewArea->totalRect();
        // Where its description puts the dial's centre.
        ASSERT_NO_FATAL_FAILURE(pointAt(knob, rect.width * 0.5, rect.height * 0.45));
        const double before = bridgeValue(row.bridge);
        wheel(1);
        const double turned = bridgeValue(row.bridge);
        EXPECT_NE(turned, before);
        wheel(-1);
        EXPECT_NEAR(bridgeValue(row.bridge), before, 1e-6 * (1.0 + std::fabs(before)));
    }

    // Over each scale label of the threshold's ring that lies on the knob.
    auto* knob = find<CView>("ui.main-window.threshold.knob-base");
    auto* ring = find<CKnobLabels>("ui.main-window.threshold.knob-base.knob-labels");
    ASSERT_TRUE(knob && ring);
    const CRect knobRect = knob->viewArea->totalRect();
    int tried = 0;
    for (CTextView* label : ring->labels) {
        if (!label || !label->viewArea) continue;
        const CRect rect = label->viewArea->totalRect();
        const double x = rect.x + rect.width / 2 - knobRect.x;
        const double y = rect.y + rect.height / 2 - knobRect.y;
        if (x < 1 || y < 1 || x > knobRect.width - 1 || y > knobRect.height - 1) continue;
        SCOPED_TRACE(utf8Of(label->getAttrString(CString("title"))));
        ++tried;
        ASSERT_NO_FATAL_FAILURE(pointAt(knob, x, y));
        const double before = bridgeValue("ui.threshold-bridge");
        wheel(-1);
        EXPECT_NE(bridgeValue("ui.threshold-bridge"), before);
        wheel(1);
    }
    EXPECT_GE(tried, 3);
}

// ---- The key filter's bands ---------------------------------------------------------------------

// Every band of the default setting is drawn where its frequency and gain put it, with a marker the
// pointer can take; hiding the layer takes the markers' pixels away.
TEST_F(KeyFilterBandsTest, EveryBandIsDrawnWhereItsParametersPutIt) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    ASSERT_EQ(bandCount(), 5);
    const double frequencies[] = {31, 125, 500, 2000, 8000};
    const CRect area = bands->viewArea->totalRect();
    for (int32_t band = 0; band < 5; ++band) {
        SCOPED_TRACE(band);
        const CControlSurfacePointMarker* m = marker(band);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->x, xOf(frequencies[band]), 1.0);
        EXPECT_NEAR(m->y, yOf(0.0), 1.0);
        EXPECT_GT(m->hitRect.width, 8.0);
        EXPECT_GT(m->hitRect.height, 8.0);
    }
    const CControlSurfacePointMarker* m = marker(2);
    ASSERT_NE(m, nullptr);
    const CRect spot{area.x + m->hitRect.x, area.y + m->hitRect.y, m->hitRect.width, m->hitRect.height};
    const std::vector<uint32_t> shown = pixelsOf(spot);
    CObject* layer = ui->findObject(CString("ui.main-window.eq.bands.bands"));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->setAttribute(CString("is-hidden"), CString("true"), true), nullptr);
    pump(4);
    EXPECT_NE(pixelsOf(spot), shown);
}

// A drag moves a band in frequency and gain on the audio side, switches it on with the type its
// frequency calls for (a peak at 500 Hz) and names the setting "User"; the drawn response shows its
// gain. The wheel over the band widens or narrows it; a double click switches it off, keeping its
// type, and on again.
TEST_F(KeyFilterBandsTest, ABandIsDraggedWidenedAndSwitchedOffAndOn) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    EXPECT_EQ(bridgeValue("ui.eq-mode-bridge", 2), 0.0);
    const CControlSurfacePointMarker* m = marker(2);
    ASSERT_NE(m, nullptr);
    const double x = m->x, y = m->y;
    // Right to about 1 kHz, up to +6 dB.
    const double dx = xOf(1000.0) - x, dy = yOf(6.0) - y;
    ASSERT_NO_FATAL_FAILURE(drag(bands, x, y, dx, dy));
    EXPECT_NEAR(bandValue("freq", 2) / 1000.0, 1.0, 0.05);
    EXPECT_NEAR(decibels(bandValue("gain", 2)), 6.0, 0.5);
    EXPECT_NEAR(bridgeValue("ui.eq-freq-bridge", 2), bandValue("freq", 2), 1e-6 * bandValue("freq", 2));
    EXPECT_EQ(bandValue("mode", 2), 1.0);
    EXPECT_NEAR(responseAt(bandValue("freq", 2)), 6.0, 0.6);
    EXPECT_NEAR(responseAt(100.0), 0.0, 0.6);
    EXPECT_EQ(presetName(), "User");
    auto* selector = find<CView>("ui.main-window.quick-preset-selector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(utf8Of(selector->getAttrString(CString("title"))), "User");

    m = marker(2);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->x, x + dx, 1.5);
    EXPECT_NEAR(m->y, y + dy, 1.5);
    ASSERT_NO_FATAL_FAILURE(pointAt(bands, m->x, m->y));
    const double width = bandValue("bw", 2);
    wheel(1);
    EXPECT_NE(bandValue("bw", 2), width);
    wheel(-1);
    EXPECT_NEAR(bandValue("bw", 2), width, 1e-6 * width);

    click(true);
    pump(2);
    EXPECT_EQ(bandValue("mode", 2), 0.0);
    EXPECT_EQ(bandValue("prevmode", 2), 1.0);
    EXPECT_NEAR(responseAt(bandValue("freq", 2)), 0.0, 0.05);
    click(true);
    pump(2);
    EXPECT_EQ(bandValue("mode", 2), 1.0);
    EXPECT_NEAR(responseAt(bandValue("freq", 2)), 6.0, 0.6);
}

// The band is heard: a 1 kHz tone 5 dB below the threshold passes without gain reduction until a
// band dragged up to +12 dB at 1 kHz lifts the key above the threshold.
TEST_F(KeyFilterBandsTest, ABandRaisedOnTheEditorIsHeard) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    startAudio();
    // -15 dB threshold; a sine of peak 0.25 is about -15 dB RMS, so -5 dB below it.
    const double peak = 0.25 * std::pow(10.0, -5.0 / 20.0);
    const double flat = play(1000.0, peak, 160);
    const CControlSurfacePointMarker* m = marker(2);
    ASSERT_NE(m, nullptr);
    ASSERT_NO_FATAL_FAILURE(drag(bands, m->x, m->y, xOf(1000.0) - m->x, yOf(12.0) - m->y));
    ASSERT_EQ(bandValue("mode", 2), 1.0);
    ASSERT_NEAR(decibels(bandValue("gain", 2)), 12.0, 0.5);
    const double keyed = play(1000.0, peak, 160);
    EXPECT_LT(keyed, flat - 1.0) << flat << " dB without the band";
}

// A double click on empty ground adds a band at the pointer, its type from its frequency: a low
// shelf below 100 Hz, a peak up to 7 kHz, a high shelf above; the response shows it at once.
TEST_F(KeyFilterBandsTest, ADoubleClickOnEmptyGroundAddsABand) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    const struct {
        double hz;
        double db;
        double type;
    } rows[] = {{60.0, 6.0, 2.0}, {3000.0, -6.0, 1.0}, {12000.0, 9.0, 3.0}};
    int32_t count = bandCount();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hz);
        // The pointer lands on whole pixels: the band's place is that pixel's frequency and gain.
        const double x = std::round(xOf(row.hz)), y = std::round(yOf(row.db));
        const CRect area = bands->viewArea->totalRect();
        ASSERT_NO_FATAL_FAILURE(pointAt(bands, x, y));
        click(true);
        pump(2);
        ASSERT_EQ(bandCount(), count + 1);
        EXPECT_NEAR(bandValue("freq", count) / (20.0 * std::pow(800.0, x / area.width)), 1.0, 0.01);
        EXPECT_NEAR(decibels(bandValue("gain", count)), 15.0 - 30.0 * y / area.height, 0.1);
        EXPECT_EQ(bandValue("mode", count), row.type);
        EXPECT_NE(marker(count), nullptr);
        ++count;
    }
    EXPECT_NEAR(responseAt(3000.0), -6.0, 1.0);
    EXPECT_GT(responseAt(15000.0), 6.0);
    EXPECT_GT(responseAt(25.0), 4.0);
}

// A right click on a band opens its list: choosing a type sets it; "Remove band" removes the band,
// the bands after it move up, and the response loses it.
TEST_F(KeyFilterBandsTest, TheBandsListSetsATypeAndRemovesTheBand) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    // Chooses the item of a band's list whose text is given.
    const auto choose = [&](int32_t band, const char* text) {
        const CControlSurfacePointMarker* m = marker(band);
        ASSERT_NE(m, nullptr);
        ASSERT_NO_FATAL_FAILURE(pointAt(bands, m->x, m->y));
        click(false, MouseButton::Right);
        pump(4);
        CObject* window =
            bands->popupWindowName.isEmpty() ? nullptr : bands->findObject(bands->popupWindowName);
        auto* root = window ? dynamic_cast<CView*>(window->parent()) : nullptr;
        ASSERT_NE(root, nullptr);
        auto* list = dynamic_cast<CTextView*>(root->findChild(CString("list")));
        ASSERT_TRUE(list && list->textWrapper);
        int32_t index = -1;
        for (int32_t i = 0; i < list->textWrapper->paragraphCount(); ++i)
            if (utf8Of(list->textWrapper->getParagraph(i)->text) == text) index = i;
        ASSERT_GE(index, 0) << text;
        const CTextParagraph* paragraph = list->textWrapper->getParagraph(index);
        ASSERT_FALSE(paragraph->lines.isEmpty());
        ASSERT_NO_FATAL_FAILURE(pointAt(list, 20, paragraph->lines[0]->y + paragraph->lines[0]->height / 2));
        click();
        pump(4);
    };

    ASSERT_NO_FATAL_FAILURE(drag(bands, marker(1)->x, marker(1)->y, 0.0, yOf(9.0) - marker(1)->y));
    ASSERT_NO_FATAL_FAILURE(choose(1, "Hi-shelf"));
    EXPECT_EQ(bandValue("mode", 1), 3.0);
    EXPECT_GT(responseAt(5000.0), 8.0);

    ASSERT_NO_FATAL_FAILURE(choose(1, "Remove band"));
    ASSERT_EQ(bandCount(), 4);
    // The last band takes the removed one's place.
    std::vector<double> left;
    for (int32_t band = 0; band < 4; ++band) {
        left.push_back(std::round(bandValue("freq", band)));
        EXPECT_EQ(bridgeValue("ui.eq-mode-bridge", band), 0.0) << band;
        EXPECT_NE(marker(band), nullptr) << band;
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<double>{31, 500, 2000, 8000}));
    EXPECT_EQ(marker(4), nullptr);
    EXPECT_NEAR(responseAt(5000.0), 0.0, 0.05);
}

// ---- The KEY meter's threshold --------------------------------------------------------------------

class KeyMeterTest : public EditorControlsTest {
protected:
    // The editor of a running effect whose meters have had a few blocks of silence, so that they
    // know their channels.
    void openMeter() {
        ASSERT_NO_FATAL_FAILURE(openEditor());
        meter = find<CLevelMeter>("ui.main-window.input-block.input");
        ASSERT_TRUE(meter && meter->viewArea);
        startAudio();
        play(0.0, 0.0, 8);
        pump(2);
        ASSERT_GT(meter->thresholds.count(), 0);
    }
    // The meter's y (view pixels) of a level: 0 dB at the top, -54 dB at the foot.
    double yOf(double db) const { return -db / 54.0 * meter->viewArea->totalRect().height; }
    double threshold() { return bridgeValue("ui.threshold-bridge"); }

    CLevelMeter* meter = nullptr;
};

// The threshold is drawn on the meter as a mark at its level: changing it moves the mark, so the
// pixels that change are those at the old and at the new level.
TEST_F(KeyMeterTest, TheThresholdIsMarkedOnTheMeter) {
    ASSERT_NO_FATAL_FAILURE(openMeter());
    ASSERT_NEAR(threshold(), -15.0, 1e-9);
    const CRect rect = meter->viewArea->totalRect();
    const std::vector<uint32_t> before = pixelsOf(rect);
    auto* bridge = find<CParamBridge>("ui.threshold-bridge");
    ASSERT_NE(bridge, nullptr);
    CUIParamValue value;
    value[0] = -40.0;
    bridge->setValue(0, 0, value);
    pump(4);
    const std::vector<uint32_t> after = pixelsOf(rect);
    ASSERT_EQ(before.size(), after.size());
    const int32_t width = int32_t(rect.width);
    std::vector<int32_t> changedRows;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && (changedRows.empty() || changedRows.back() != int32_t(i) / width))
            changedRows.push_back(int32_t(i) / width);
    ASSERT_FALSE(changedRows.empty());
    const auto near = [&](double y) {
        for (int32_t row : changedRows)
            if (std::fabs(row - y) <= 4.0) return true;
        return false;
    };
    EXPECT_TRUE(near(yOf(-15.0)));
    EXPECT_TRUE(near(yOf(-40.0)));
    for (int32_t row : changedRows)
        EXPECT_TRUE(std::fabs(row - yOf(-15.0)) <= 6.0 || std::fabs(row - yOf(-40.0)) <= 6.0) << row;
}

// A drag up on the meter raises the threshold (on the audio side too), a double click resets it
// and the wheel steps it.
TEST_F(KeyMeterTest, TheMeterDragsResetsAndStepsTheThreshold) {
    ASSERT_NO_FATAL_FAILURE(openMeter());
    const CRect rect = meter->viewArea->totalRect();
    ASSERT_NO_FATAL_FAILURE(drag(meter, rect.width / 2, rect.height * 0.7, 0.0, -40.0));
    const double raised = threshold();
    EXPECT_GT(raised, -15.0 + 1.0);
    CAudioParam* audio =
        object(effect)->paramCollector()->getParam(CString("plugin.modMain.modOrlanCompressor.threshold"));
    ASSERT_NE(audio, nullptr);
    {
        CCriticalSectionLock guard(audio->lock);
        EXPECT_NEAR(audio->values.row(0)[0], raised, 1e-6);
    }

    // On the mark, where the pointer stands after the drag.
    ASSERT_NO_FATAL_FAILURE(pointAt(meter, rect.width / 2, yOf(raised)));
    click(true);
    pump(2);
    EXPECT_NEAR(threshold(), -15.0, 1e-9);

    wheel(1);
    const double stepped = threshold();
    EXPECT_GT(stepped, -15.0);
    wheel(-1);
    EXPECT_NEAR(threshold(), -15.0, 1e-6);
}

// The three meters follow the "flat meters" look switch, the meters' peak time and the
// show-all-channels switch of the audio side.
TEST_F(KeyMeterTest, TheMetersFollowTheirSwitchesAndPeakTime) {
    ASSERT_NO_FATAL_FAILURE(openMeter());
    const char* const paths[] = {"ui.main-window.input-block.input",
                                 "ui.main-window.reduction-block.reduction",
                                 "ui.main-window.output-block.output"};
    const auto expectAll = [&](bool flat, double peakTime, bool allGroups) {
        for (const char* path : paths) {
            auto* each = find<CLevelMeter>(path);
            ASSERT_NE(each, nullptr) << path;
            EXPECT_EQ(each->isFlat, flat) << path;
            EXPECT_NEAR(each->peakHoldTime, peakTime, 1e-9) << path;
            EXPECT_EQ(each->isAnyGroupAccepted, allGroups) << path;
        }
    };
    const double peakTime = bridgeValue("ui.meter-peaktime-bridge");
    EXPECT_GT(peakTime, 0.0);
    expectAll(false, peakTime, false);
    // The peak time is the user's own setting, kept for every editor after this one: the tests
    // that follow in this process find it as it was.
    struct PeakTimeBack {
        CParamBridge* bridge;
        double time;
        ~PeakTimeBack() {
            CUIParamValue value;
            value[0] = time;
            if (bridge) bridge->setValue(0, 0, value);
        }
    } peakTimeBack{find<CParamBridge>("ui.meter-peaktime-bridge"), peakTime};

    auto* flat = find<CSharedAttribute>("ui.global-data.ui-flat-meters");
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(flat->storeValue(CString("true")), nullptr);
    for (const char* name : {"ui.meter-peaktime-bridge", "ui.show-all-channels-bridge"}) {
        auto* bridge = find<CParamBridge>(name);
        ASSERT_NE(bridge, nullptr) << name;
        CUIParamValue value;
        value[0] = std::string(name) == "ui.show-all-channels-bridge" ? 1.0 : 2500.0;
        bridge->setValue(0, 0, value);
    }
    pump(4);
    expectAll(true, 2500.0, true);
    ASSERT_EQ(flat->storeValue(CString("false")), nullptr);
    pump(4);
    EXPECT_FALSE(meter->isFlat);
}

// ---- What the host hears of the user's edits -----------------------------------------------------

// The calls of one opcode the host received since its calls were cleared, as their indices.
std::vector<int32_t> noticedIndices(int32_t opcode) {
    std::vector<int32_t> indices;
    for (const HostCall& call : TestHost::current().callsOf(opcode)) indices.push_back(call.index);
    return indices;
}

// The host hears of every drag: of the threshold, which it automates, as one gesture of automation
// of that parameter alone; of the knee and of a key filter band, which no exported parameter
// carries, as a change of its state (a display update) with no automation at all, which a host in
// a writing mode would record as points of parameters the user did not touch.
TEST_F(KeyFilterBandsTest, EveryDragTellsTheHostAndAutomatesOnlyWhatItMoves) {
    ASSERT_NO_FATAL_FAILURE(openBands());
    const auto dragKnob = [&](const char* path) {
        auto* knob = find<CView>(path);
        ASSERT_TRUE(knob && knob->viewArea) << path;
        const CRect rect = knob->viewArea->totalRect();
        host().calls.clear();
        ASSERT_NO_FATAL_FAILURE(drag(knob, rect.width * 0.5, rect.height * 0.45, 0.0, -40.0));
    };

    const double threshold = bridgeValue("ui.threshold-bridge");
    ASSERT_NO_FATAL_FAILURE(dragKnob("ui.main-window.threshold.knob-base"));
    EXPECT_NE(bridgeValue("ui.threshold-bridge"), threshold);
    EXPECT_EQ(noticedIndices(audioMasterBeginEdit), std::vector<int32_t>{3});
    EXPECT_EQ(noticedIndices(audioMasterEndEdit), std::vector<int32_t>{3});
    const std::vector<int32_t> automated = noticedIndices(audioMasterAutomate);
    EXPECT_FALSE(automated.empty());
    EXPECT_EQ(std::count(automated.begin(), automated.end(), 3), std::ptrdiff_t(automated.size()));

    const double knee = bridgeValue("ui.knee-bridge");
    ASSERT_NO_FATAL_FAILURE(dragKnob("ui.main-window.knee.knob-base"));
    EXPECT_NE(bridgeValue("ui.knee-bridge"), knee);
    EXPECT_GT(host().countOf(audioMasterUpdateDisplay), 0);
    EXPECT_EQ(host().countOf(audioMasterAutomate), 0);
    EXPECT_EQ(host().countOf(audioMasterBeginEdit), 0);
    // The same from a wheel notch that the host hands on (its vendor request 'stCA' 'Whee').
    const double dragged = bridgeValue("ui.knee-bridge");
    host().calls.clear();
    EXPECT_EQ(dispatch(effect, effVendorSpecific, 0x73744341, 0x57686565, nullptr, 1.0f), 1);
    pump(2);
    EXPECT_NE(bridgeValue("ui.knee-bridge"), dragged);
    EXPECT_GT(host().countOf(audioMasterUpdateDisplay), 0);
    EXPECT_EQ(host().countOf(audioMasterAutomate), 0);

    const CControlSurfacePointMarker* m = marker(2);
    ASSERT_NE(m, nullptr);
    host().calls.clear();
    ASSERT_NO_FATAL_FAILURE(drag(bands, m->x, m->y, xOf(1000.0) - m->x, yOf(6.0) - m->y));
    EXPECT_NEAR(decibels(bandValue("gain", 2)), 6.0, 0.5);
    EXPECT_GT(host().countOf(audioMasterUpdateDisplay), 0);
    EXPECT_EQ(host().countOf(audioMasterAutomate), 0);
    EXPECT_EQ(host().countOf(audioMasterBeginEdit), 0);

    // A drag of the threshold that the host cuts short by closing the editor still ends, so that
    // the host does not go on writing automation.
    auto* knob = find<CView>("ui.main-window.threshold.knob-base");
    ASSERT_TRUE(knob && knob->viewArea);
    const CRect rect = knob->viewArea->totalRect();
    ASSERT_NO_FATAL_FAILURE(pointAt(knob, rect.width * 0.5, rect.height * 0.45));
    host().calls.clear();
    system->press(MouseButton::Left);
    pump();
    for (int step = 0; step < 3; ++step) {
        system->movePointer(system->pointerX(), system->pointerY() - 5);
        pump();
    }
    ASSERT_EQ(noticedIndices(audioMasterBeginEdit), std::vector<int32_t>{3});
    dispatch(effect, effEditClose);
    EXPECT_EQ(noticedIndices(audioMasterEndEdit), std::vector<int32_t>{3});
}

// ---- What the user sees of the host's automation ---------------------------------------------------

// The host automates the threshold on its audio thread, between two blocks, with the editor open.
// The change is made there, without the heap, and posts nothing to the user-interface thread, where
// the audio thread could wait for the locks of the editor's side; the editor's next idle call shows
// it, the threshold and the make-up gain it moves.
TEST_F(EditorControlsTest, AutomationOnTheAudioThreadReachesTheEditorAtItsNextIdleCall) {
    ASSERT_NO_FATAL_FAILURE(openEditor());
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    dispatch(effect, effMainsChanged, 0, 1);
    pump(2);
    int32_t threshold = -1;
    for (int32_t p = 0; p < effect->numParams; ++p)
        if (text(effect, effGetParamName, p) == "1Thresh") threshold = p;
    ASSERT_GE(threshold, 0);
    CAudioParamCollector* collector = object(effect)->paramCollector();
    const auto held = [&](const char* name) {
        CAudioParam* param = collector->getParam(CString(name));
        CCriticalSectionLock guard(param->lock);
        return param->values.row(0)[0];
    };
    const double shownThreshold = bridgeValue("ui.threshold-bridge");
    const double shownMakeUp = bridgeValue("ui.compgain-bridge");

    int64_t heapCalls = -1;
    int posted = -1;
    std::thread audio([&] {
        std::vector<std::vector<float>> buffers(size_t(std::max(effect->numInputs, effect->numOutputs)),
                                                std::vector<float>(256, 0.0f));
        std::vector<float*> pointers;
        for (auto& buffer : buffers) pointers.push_back(buffer.data());
        effect->processReplacing(effect, pointers.data(), pointers.data(), 256);
        const int before = loop->pendingMessageCount();
        test::HeapCallCount count;
        effect->setParameter(effect, threshold, 0.25f);
        heapCalls = count.calls();
        posted = loop->pendingMessageCount() - before;
    });
    audio.join();
    EXPECT_EQ(posted, 0) << "nothing posted to the user-interface thread";
    if (!TML_POOL_USE_MALLOC) {
        EXPECT_EQ(heapCalls, 0);
    }
    const double newThreshold = held("plugin.modMain.modOrlanCompressor.threshold");
    const double newMakeUp = held("plugin.modMain.modOrlanCompressor.compgain");
    ASSERT_NE(newThreshold, shownThreshold) << "the audio thread made the change";
    ASSERT_NE(newMakeUp, shownMakeUp);
    EXPECT_EQ(bridgeValue("ui.threshold-bridge"), shownThreshold)
        << "shown at the next idle call, not before";
    pump();
    EXPECT_NEAR(bridgeValue("ui.threshold-bridge"), newThreshold, 1e-9);
    EXPECT_NEAR(bridgeValue("ui.compgain-bridge"), newMakeUp, 1e-9);
}

} // namespace editorcontrolstest
