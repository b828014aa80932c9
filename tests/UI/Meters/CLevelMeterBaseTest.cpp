// The level meter base: the per-channel texts and the exported sums over the live channels, the
// number format (checked out-format, "-inf" below -300 dB), the threshold table with its shown
// channels and the selected group's channel, freezing and group changes, the corr-freqs count,
// and a meter without a listener.
#include "UI/Meters/MeterTestSupport.h"

#include "Core/CAttrMap.h"
#include "UI/CNumberFormat.h"

#include <cmath>

using namespace tml;
using namespace tml::metertest;

namespace levelmeterbasetest {

// Holds the loaded meter, the list it writes its channel texts to and the list of its listener's
// channel groups. The tests send items to the stream "meter.m" and then read the meter's fields
// and attributes, so a reading passes through the exchange and the listener before it is checked.
class LevelMeterBaseTest : public MeterTestBase {
protected:
    void SetUp() override {
        MeterTestBase::SetUp();
        // A fatal failure in the base's SetUp() only returns from that function. Without this
        // check the lookups below would run on a tree that may be incomplete.
        if (HasFatalFailure()) return;
        meter = find<CLevelMeterBase>("meter");
        texts = find<CValueList>("meter-texts");
        groups = find<CValueList>("meter.level-meter-listener.group-per-channel-values");
        // The tests use the three pointers without checking them. googletest does not run a test's
        // body after a fatal failure in SetUp().
        ASSERT_TRUE(meter && texts && groups);
    }
    std::string attr(const char* name) const { return utf8(meter->getAttrString(CString(name))); }
    // Copies the channel and threshold pairs in the table's own order, so comparing with a vector
    // checks the order as well.
    std::vector<std::pair<int32_t, double>> thresholds() const {
        std::vector<std::pair<int32_t, double>> out;
        for (auto* node = meter->thresholds.begin().node(); node; node = node->next())
            out.emplace_back(node->key(), node->value());
        return out;
    }
    CUIParam* param(const char* name) { return uiParam((std::string("meter.") + name).c_str()); }
    // Takes the value as text, so a test can also pass something that is not a plain number. The
    // ASSERT leaves only this helper: the calling test is marked as failed but goes on.
    void setParamText(const char* name, const char* text) {
        ASSERT_EQ(
            takeMessage(param(name)->setAttribute(CString("shared-attribute-value"), CString(text), true)),
            "");
    }

    // Found in the loaded tree and not owned by the fixture.
    CLevelMeterBase* meter = nullptr;
    CValueList* texts = nullptr;
    CValueList* groups = nullptr;
};

TEST_F(LevelMeterBaseTest, TextsAndSumsOverTheLiveChannels) {
    EXPECT_EQ(meter->listeners.count(), 1);
    EXPECT_EQ(meter->acceptSingleBand, -1);
    TestEventCounter* changes = countEvents(texts, "values-changed");
    // Channel 0 is not live: it shows channel 1's reading.
    send("meter.m", 1, 0.5, 1.0);
    send("meter.m", 2, 0.25, 0.5);
    // The qualified name is needed because the member "texts" hides the base's function of the
    // same name. The 0.25 of channel 2 is 20 * log10(0.25) = -12.04 dB, shown as "-12.0".
    EXPECT_EQ(metertest::MeterTestBase::texts(texts), (std::vector<std::string>{"-6.0", "-6.0", "-12.0"}));
    // Counts live channels only, so it is 2 although three texts are shown.
    EXPECT_EQ(meter->activeChannelCount, 2);
    // The signed quadratic means: sqrt((0.5^2 + 0.25^2) / 2) and sqrt((1 + 0.25) / 2).
    EXPECT_DOUBLE_EQ(meter->sumValue.value, 20.0 * std::log10(std::sqrt(0.15625)));
    EXPECT_DOUBLE_EQ(meter->sumPeak.value, 20.0 * std::log10(std::sqrt(0.625)));
    // The format has one decimal: -8.06 dB becomes "-8.1" and -2.04 dB becomes "-2.0".
    EXPECT_EQ(attr("sum-value"), "-8.1");
    EXPECT_EQ(attr("sum-peak"), "-2.0");

    // Signed squares of +1 and -1 cancel.
    meter->listeners[0]->onVizTimeout();
    // The timeout just before has dropped the earlier readings, so only these two channels enter
    // the sums. Their signed squares give (1 - 1) / 2 = 0, which lies far below the limit for a
    // number.
    send("meter.m", 0, 1.0, 1.0);
    send("meter.m", 1, -1.0, -1.0);
    EXPECT_EQ(attr("sum-value"), "-inf");

    // No live channel: the list empties and still tells its listeners; the sums read "-inf", or
    // the format of 0 for raw data.
    changes->count = 0;
    exchange->onClearClient();
    EXPECT_EQ(texts->count(), 0);
    EXPECT_EQ(changes->count, 1);
    EXPECT_EQ(meter->activeChannelCount, 0);
    EXPECT_EQ(attr("sum-peak"), "-inf");
    EXPECT_EQ(attr("sum-value"), "-inf");
    // The flag is set directly on the meter, and the timeout that follows makes it work out the
    // sums again.
    meter->rawData = true;
    meter->listeners[0]->onVizTimeout();
    EXPECT_EQ(attr("sum-peak"), "0.0");
    EXPECT_EQ(attr("sum-value"), "0.0");
}

// The limit itself is still a number. With one decimal -300.0001 would also print as "-300.0", so
// the "-inf" shows that the value is compared before it is formatted. The flag in front of the
// value leaves the text as it is.
TEST_F(LevelMeterBaseTest, NumbersBelowMinus300DecibelsReadMinusInf) {
    EXPECT_EQ(utf8(meter->formatReading({true, -300.0})), "-300.0");
    EXPECT_EQ(utf8(meter->formatReading({true, -300.0001})), "-inf");
    EXPECT_EQ(utf8(meter->formatReading({false, -6.04})), "-6.0");
}

TEST_F(LevelMeterBaseTest, OutFormatsOfAnythingButOneNumberAreLoggedAndReplaced) {
    // A printf format that wants anything but one double would read an argument that was not
    // passed. A replaced format prints -6.5 through "%g". In "%+08.2f%%" the width of 8 includes
    // the sign, giving "-0006.50" and then the percent sign. A width of 40 is accepted, one of 100
    // is not.
    const struct {
        const char* format;
        bool valid;
        const char* text;
    } cases[] = {
        {"%s", false, "-6.5"},
        {"%n", false, "-6.5"},
        {"%f %f", false, "-6.5"},
        {"%d", false, "-6.5"},
        {"%*f", false, "-6.5"},
        {"%Lf", false, "-6.5"},
        {"%100f", false, "-6.5"},
        {"%0.1f dB", true, "-6.5 dB"},
        {"%+08.2f%%", true, "-0006.50%"},
        {"level %lg", true, "level -6.5"},
        // Cut at 31 characters.
        {"%.40f", true, "-6.5000000000000000000000000000"},
        {"%-40.2f|", true, "-6.50                          "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(CNumberFormat::isValid(CString(c.format)), c.valid);
        // A recorder for each case, in place before the object is created, so that the lines
        // counted below belong to this format alone.
        logtest::LogRecorder log;
        CObject* made = nullptr;
        // Creation reports the missing listener, yet the object is handed back through made, with
        // its format already read. That is enough to test the formatting without a complete meter.
        EXPECT_EQ(create(ui, "ui:level-meter-base", ("formatted" + std::to_string(++n)).c_str(),
                         {{"is-root-view", "true"}, {"combo-mode", "sum"}, {"out-format", c.format}}, &made),
                  "At least one listener object is required.");
        auto* formatted = dynamic_cast<CLevelMeterBase*>(made);
        ASSERT_NE(formatted, nullptr);
        int logged = 0;
        for (const std::string& line : log.lines())
            if (line.find("out-format") != std::string::npos) ++logged;
        EXPECT_EQ(logged, c.valid ? 0 : 1);
        EXPECT_EQ(utf8(formatted->outFormat), c.valid ? c.format : "%g");
        EXPECT_EQ(utf8(formatted->formatReading({true, -6.5})), c.text);
    }
}

TEST_F(LevelMeterBaseTest, ThresholdTableOfTheShownChannels) {
    // Groups of the channels: 0, none, 2, 0; groupsel selects group 0.
    setTexts(groups, {"0", "-1", "2", "0"});
    // Channel 1 has group -1 and is not shown. The others are numbered without a gap, so channels
    // 0, 2 and 3 become entries 0, 1 and 2. That is why group 0 gives channel 2 below, which is
    // input channel 3, and group 2 gives channel 1.
    EXPECT_EQ(thresholds(), (std::vector<std::pair<int32_t, double>>{{0, -12.5}, {1, -12.5}, {2, -12.5}}));
    // The later of the two channels of group 0.
    EXPECT_EQ(meter->thresholdChannel, 2);
    ASSERT_EQ(takeMessage(find<CParamGroupSelector>("groupsel")->setGroupIndex(2)), "");
    EXPECT_EQ(meter->thresholdChannel, 1);

    // A text with a unit does not count as a number here, and the threshold becomes 0 instead of
    // -12.5.
    setParamText("ui-param-threshold", "-12.5 dB");
    EXPECT_EQ(thresholds(), (std::vector<std::pair<int32_t, double>>{{0, 0.0}, {1, 0.0}, {2, 0.0}}));
    setParamText("ui-param-threshold", "-3.25");
    // The field is written directly, so reconfigure() has to be called to build the table anew.
    // The inversion turns the sign: -3.25 is stored as 3.25.
    meter->thresholdInverse = true;
    meter->reconfigure();
    EXPECT_EQ(thresholds(), (std::vector<std::pair<int32_t, double>>{{0, 3.25}, {1, 3.25}, {2, 3.25}}));

    // threshold-enabled: 0.5 shows the table, anything below hides it.
    setParamText("ui-param-threshold-enabled", "0.49");
    EXPECT_TRUE(thresholds().empty());
    setParamText("ui-param-threshold-enabled", "0.5");
    EXPECT_EQ(thresholds().size(), 3u);
}

TEST_F(LevelMeterBaseTest, ThresholdChannelOfASingleGroupParameterAndNoThresholdParameter) {
    auto* single = find<CLevelMeterBase>("single-meter");
    ASSERT_NE(single, nullptr);
    setTexts(find<CValueList>("single-meter.level-meter-listener.group-per-channel-values"), {"0", "0"});
    // This helper reads the fixture's own meter, whose groups were not set in this test. The table
    // of the single meter is read directly below.
    EXPECT_EQ(thresholds().size(), 0u);
    EXPECT_EQ(single->thresholds.count(), 2);
    EXPECT_EQ(single->thresholds.find(1)->value(), 3.0);
    // Both channels belong to group 0, but here the first one is taken, unlike the meter with a
    // group selector, where the later one wins.
    EXPECT_EQ(single->thresholdChannel, 0);

    // A threshold bridge without a threshold parameter: no table.
    auto* corr = find<CLevelMeterBase>("corr-meter");
    ASSERT_NE(corr, nullptr);
    setTexts(find<CValueList>("corr-meter.level-meter-listener.group-per-channel-values"), {"0", "0"});
    // The flag alone does not mean that there are entries, so a reader of the table must still
    // expect it to be empty.
    EXPECT_TRUE(corr->hasThreshold);
    EXPECT_EQ(corr->thresholds.count(), 0);
}

TEST_F(LevelMeterBaseTest, FreezeAndGroupChange) {
    CObject* source = find<CObject>("freeze-source");
    CLevelMeterListener* listener = meter->listeners[0];
    send("meter.m", 0, 0.5, 0.5);
    // Sends the event as a button would, with the source's full path. A null state leaves the
    // argument out altogether, which is a case of its own.
    auto freeze = [&](const char* state) {
        CAttrMap arguments;
        arguments.setString("source", CString("ui.freeze-source"));
        if (state) arguments.setString("state", CString(state));
        ASSERT_EQ(takeMessage(meter->runEvent(CString("freeze"), arguments)), "");
    };
    // State true: running, and reset.
    freeze("true");
    EXPECT_FALSE(listener->isFrozen);
    EXPECT_FALSE(listener->isChannelLive(0));
    // State false or missing: frozen; items change nothing.
    for (const char* state : {"false", static_cast<const char*>(nullptr)}) {
        // Starts each round from the running state, so that the frozen state checked next comes
        // from this round's event and not from the one before.
        freeze("true");
        freeze(state);
        EXPECT_TRUE(listener->isFrozen);
        send("meter.m", 0, 0.5, 0.5);
        EXPECT_FALSE(listener->isChannelLive(0));
    }
    // A group change unfreezes and releases the source.
    EXPECT_EQ(source->getAttrInt(CString("is-active")), 1);
    ASSERT_EQ(takeMessage(find<CParamGroupSelector>("groupsel")->setGroupIndex(2)), "");
    EXPECT_FALSE(listener->isFrozen);
    EXPECT_EQ(source->getAttrInt(CString("is-active")), 0);
    // The selector now stands at group 2, so the item has to carry that group to be accepted.
    send("meter.m", 0, 0.5, 0.5, 0, 2);
    EXPECT_TRUE(listener->isChannelLive(0));
}

TEST_F(LevelMeterBaseTest, ShowAllChannelsAboveOneHalfTakesItemsOfEveryGroup) {
    CLevelMeterListener* listener = meter->listeners[0];
    EXPECT_FALSE(meter->isAnyGroupAccepted);
    send("meter.m", 0, 0.5, 0.5, 0, 1);
    EXPECT_FALSE(listener->isChannelLive(0));
    setParamText("ui-param-show-all-channels", "0.51");
    EXPECT_TRUE(meter->isAnyGroupAccepted);
    send("meter.m", 0, 0.5, 0.5, 0, 1);
    EXPECT_TRUE(listener->isChannelLive(0));
    // The flag outranks the parameter. It is set first, because the change of the parameter is
    // what makes the meter decide again.
    meter->showAllChannelsDisabled = true;
    setParamText("ui-param-show-all-channels", "1");
    EXPECT_FALSE(meter->isAnyGroupAccepted);
}

TEST_F(LevelMeterBaseTest, CorrFreqsCountGivesChannelsOrFixedBands) {
    for (const char* name : {"corr-meter", "corr-bands"}) {
        SCOPED_TRACE(name);
        auto* base = find<CLevelMeterBase>(name);
        ASSERT_NE(base, nullptr);
        ASSERT_EQ(base->listeners.count(), 2);
        // The same count of 3 goes to the bands or to the channels, depending on multibandDisplay.
        // As bands it is fixed, and the channels stay at 0 until items arrive.
        for (CLevelMeterListener* listener : base->listeners) {
            if (base->multibandDisplay) {
                EXPECT_EQ(listener->bandCount(), 3);
                EXPECT_TRUE(listener->isBandCountFixed);
                EXPECT_EQ(listener->channelCount(), 0);
            } else {
                EXPECT_EQ(listener->channelCount(), 3);
                EXPECT_EQ(listener->channelFirstReadings.count(), 3);
            }
        }
    }
}

// Neither object has a listener, but the one without a mode reports the mode, so that check comes
// first.
TEST_F(LevelMeterBaseTest, AMeterWithoutAListenerFails) {
    EXPECT_EQ(create(ui, "ui:level-meter-base", "bare", {{"is-root-view", "true"}, {"combo-mode", "sum"}}),
              "At least one listener object is required.");
    EXPECT_EQ(create(ui, "ui:level-meter-base", "unmoded", {{"is-root-view", "true"}}),
              "Invalid combo mode.");
}

} // namespace levelmeterbasetest
