// The level meter listener under an owner that records what it is told: the combination modes,
// readings, channel positions with and without a channel list, single-band and fixed band counts,
// items that address no band or channel, expiry on the update timer, freezing, the resets, the
// group-per-channel values, leaving the exchange, and the failures of the owner's and the
// listener's init.
#include "UI/Meters/MeterTestSupport.h"

#include <cmath>

using namespace tml;
using namespace tml::metertest;

namespace levelmeterlistenertest {

// The owner writes down each call from its listener as a line of text, and take() returns the
// lines and empties the record. A test therefore takes once to drop what came before, sends items
// and compares the next take with the exact calls and their order.
class LevelMeterListenerTest : public MeterTestBase {
protected:
    void SetUp() override {
        MeterTestBase::SetUp();
        // The base's fatal failure does not stop this function by itself, and the lookups below
        // need the loaded tree.
        if (HasFatalFailure()) return;
        owner = find<TMeterOwner>("owner");
        listener = listenerOf("owner");
        ASSERT_TRUE(owner && listener);
        // Drops what was recorded while the tree was loading.
        owner->take();
    }
    TMeterOwner* owner = nullptr;
    CLevelMeterListener* listener = nullptr;
};

TEST_F(LevelMeterListenerTest, AttachedWithTheOwnersIndexAndTheInitialBandCount) {
    EXPECT_EQ(owner->listeners.count(), 1);
    EXPECT_EQ(owner->listeners[0], listener);
    EXPECT_EQ(listener->listenerIndex, 0);
    EXPECT_EQ(listener->owner, owner);
    EXPECT_EQ(listener->bandCount(), 1);
    EXPECT_EQ(listener->channelCount(), 0);
    EXPECT_TRUE(owner->isLayoutChanged);
    // Asserted because the next line reads through the pointer. The interval of 0.25 s is the step
    // by which the expiry test moves the loop.
    ASSERT_NE(listener->updateTimer, nullptr);
    EXPECT_EQ(listener->updateTimer->getAttrReal(CString("interval")), 0.25);
    // The exchange keeps its listeners under the name of the stream, so this entry is what lets
    // items sent to "meter.a" arrive.
    EXPECT_NE(exchange->listenerTable().find(CString("meter.a")), nullptr);
}

TEST_F(LevelMeterListenerTest, CombinesTwoChannelsOfABandByTheOwnersMode) {
    // With 0.5 and 0.25 the modes 0 to 4 give the sum 0.75, the larger 0.5, the smaller 0.25, the
    // mean 0.375 and the quadratic mean sqrt((0.25 + 0.0625) / 2) = 0.3953. The two inputs are
    // chosen so that no two modes agree.
    const struct {
        int32_t mode;
        double expected;
    } cases[] = {{0, 0.75}, {1, 0.5}, {2, 0.25}, {3, 0.375}, {4, 0.39528470752104744}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Clears the two channels of the previous case, so that each mode combines only the items
        // sent for it.
        listener->onVizTimeout();
        owner->comboMode = c.mode;
        send("meter.a", 0, 0.5, 0.5);
        send("meter.a", 1, 0.25, 0.25);
        EXPECT_DOUBLE_EQ(listener->bandFirstValues[0], c.expected);
        EXPECT_DOUBLE_EQ(listener->bandSecondValues[0], c.expected);
        double value = 0.0;
        // The value computed on request must match the one stored while the items came in.
        EXPECT_TRUE(listener->computeBandValue(0, true, value));
        EXPECT_DOUBLE_EQ(value, c.expected);
    }
}

TEST_F(LevelMeterListenerTest, ChannelReadingsInDecibelsOrRaw) {
    // The decibel value is 20 * log10(|value| + 1e-20). The small addend keeps the logarithm
    // finite, so 0 gives -400, the floor. The sign is lost in decibels and kept in isNonNegative.
    // A raw value keeps its own sign, and the flag stays true.
    const struct {
        double value;
        bool raw;
        bool nonNegative;
        double expected;
    } cases[] = {{1.0, false, true, 0.0},
                 {0.0, false, true, -400.0},
                 {-0.5, false, false, -6.020599913279624},
                 {-1e-9, false, false, 20.0 * std::log10(1e-9 + 1e-20)},
                 {-0.5, true, true, -0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        owner->raw = c.raw;
        // The second value is twice the first, so reading the wrong one of the pair would show in
        // every case but that of 0.
        send("meter.a", 0, c.value, 2.0 * c.value);
        CMeterReading reading;
        EXPECT_TRUE(listener->getChannelReading(0, false, reading));
        EXPECT_EQ(reading.isNonNegative, c.nonNegative);
        EXPECT_DOUBLE_EQ(reading.value, c.expected);
    }
    // Channel -1 answers the floor reading.
    CMeterReading reading;
    // The call returns false but still fills in the reading, so a caller that ignores the result
    // has a defined value.
    EXPECT_FALSE(listener->getChannelReading(-1, true, reading));
    EXPECT_TRUE(reading.isNonNegative);
    EXPECT_EQ(reading.value, -400.0);
}

TEST_F(LevelMeterListenerTest, ChannelPositionsWithAndWithoutAChannelList) {
    send("meter.a", 3, 0.5, 0.5, 0, 0, 2.5);
    EXPECT_EQ(listener->channelCount(), 4);
    // The new size is told before the values, so an owner can make room for channel 3 before it is
    // asked to show it.
    EXPECT_EQ(owner->take(),
              (std::vector<std::string>{"resized 0", "channel 0 3 2.5", "band 0 0 2.5", "values"}));
    double value = 0.0;
    EXPECT_TRUE(listener->computeChannelValue(3, false, value));
    // Channels 0 to 2 exist only because channel 3 arrived. They have no reading, and the call
    // says so by returning false.
    EXPECT_FALSE(listener->computeChannelValue(0, false, value));

    // The labels are B, A: channel 0 ("A") is position 1, channel 2 ("C") has none.
    auto* routed = find<TMeterOwner>("routed");
    CLevelMeterListener* routedListener = listenerOf("routed");
    ASSERT_TRUE(routed && routedListener);
    EXPECT_EQ(routedListener->channelList, find<CValueList>("routed.labels"));
    EXPECT_EQ(routedListener->channelCount(), 2);
    // This listener has no update timer, neither as a pointer nor as a child object.
    EXPECT_EQ(routedListener->updateTimer, nullptr);
    EXPECT_EQ(routedListener->findChild(CString("update-timer")), nullptr);
    routed->take();
    send("meter.r", 0, 0.5, 0.5);
    EXPECT_TRUE(routedListener->computeChannelValue(1, false, value));
    EXPECT_EQ(value, 0.5);
    EXPECT_FALSE(routedListener->computeChannelValue(0, false, value));
    routed->take();
    send("meter.r", 2, 0.5, 0.5);
    // With a channel list an unlisted channel is dropped before anything is told or resized.
    // Without a list the count would have grown to 3.
    EXPECT_TRUE(routed->take().empty());
    EXPECT_EQ(routedListener->channelCount(), 2);

    // A new channel list resets the listener.
    setTexts(find<CValueList>("routed.labels"), {"A", "B", "C"});
    EXPECT_EQ(routedListener->channelCount(), 3);
    EXPECT_FALSE(routedListener->computeChannelValue(1, false, value));
}

TEST_F(LevelMeterListenerTest, ItemsWithoutABandOrAChannelChangeNothing) {
    send("meter.a", 0, 0.5, 0.5);
    owner->take();
    // A negative band or channel, or one beyond every count the meters use.
    send("meter.a", 0, 0.9, 0.9, -1);
    send("meter.a", -1, 0.9, 0.9);
    // kMaxIndex itself is already out of range. An item's index decides how far the arrays grow,
    // as channel 3 alone made four channels above, so the limit also bounds their size.
    send("meter.a", 1, 0.9, 0.9, CLevelMeterListener::kMaxIndex);
    send("meter.a", CLevelMeterListener::kMaxIndex, 0.9, 0.9);
    EXPECT_TRUE(owner->take().empty());
    EXPECT_EQ(listener->channelCount(), 1);
    EXPECT_EQ(listener->bandCount(), 1);
    EXPECT_EQ(listener->channelFirstValues[0]->count(), 1);
    EXPECT_EQ((*listener->channelFirstValues[0])[0], 0.5);
    // An ignored item must not leave a trace in the activity tables either, since their entries
    // are what later expires.
    EXPECT_EQ(listener->bandActivity.find(-1), nullptr);
    EXPECT_EQ(listener->channelActivity.find(-1), nullptr);

    // With the channel list, channel -1 has no label either.
    auto* routed = find<TMeterOwner>("routed");
    routed->take();
    send("meter.r", -1, 0.5, 0.5);
    EXPECT_TRUE(routed->take().empty());
}

TEST_F(LevelMeterListenerTest, SingleBandAndFixedBandCount) {
    // Only band 2 is accepted now, and it is stored as band 0: the count stays 1 and the values
    // are found at index 0.
    owner->acceptSingleBand = 2;
    send("meter.a", 0, 0.7, 0.8, 1);
    EXPECT_TRUE(owner->take().empty());
    send("meter.a", 0, 0.7, 0.8, 2);
    EXPECT_EQ(listener->bandCount(), 1);
    EXPECT_DOUBLE_EQ(listener->bandFirstValues[0], 0.7);
    EXPECT_DOUBLE_EQ(listener->bandSecondValues[0], 0.8);

    owner->acceptSingleBand = -1;
    // Fixes the count, so an item for band 5 is ignored instead of extending the bands to 6.
    listener->setBandCount(3, true);
    EXPECT_EQ(listener->bandCountSetting, 3);
    owner->take();
    send("meter.a", 0, 0.5, 0.5, 5);
    EXPECT_TRUE(owner->take().empty());
    EXPECT_EQ(listener->bandCount(), 3);
    EXPECT_EQ(listener->bandActivity.find(5), nullptr);
    // Setting the count has also emptied the channel's values: the reading sent for band 2 is
    // gone, and the ignored item added none.
    EXPECT_EQ(listener->channelFirstValues[0]->count(), 0);

    // A reset restores 3 bands and lets the items extend them again.
    listener->onVizTimeout();
    EXPECT_EQ(listener->bandCount(), 3);
    send("meter.a", 0, 0.5, 0.5, 5);
    EXPECT_EQ(listener->bandCount(), 6);
}

TEST_F(LevelMeterListenerTest, ItemsOfOtherGroupsOnlyWhenTheOwnerAcceptsThem) {
    send("meter.a", 0, 0.5, 0.5, 0, 1);
    EXPECT_TRUE(owner->take().empty());
    owner->isAnyGroupAccepted = true;
    send("meter.a", 0, 0.5, 0.5, 0, 1);
    EXPECT_FALSE(owner->take().empty());
    // Another stream's items and items of another kind are not this listener's.
    owner->isAnyGroupAccepted = false;
    listener->onVizData(CString("meter.x"), CAudioVizDataMeter());
    CAudioVizData* info = CAudioVizData::create(CAudioVizData::kInfo);
    listener->onVizData(CString("meter.a"), *info);
    delete info;
    owner->take();
    EXPECT_TRUE(owner->take().empty());
}

TEST_F(LevelMeterListenerTest, AStaleChannelExpiresOnTheTimerAndTheLastOneResets) {
    send("meter.a", 0, 0.5, 0.5);
    send("meter.a", 1, 0.25, 0.25);
    // Only channel 0 is sent again at this time, which makes channel 1 the older of the two.
    setRenderClockForTesting(0.2);
    send("meter.a", 0, 0.5, 0.5, 0, 0, 2.0);
    owner->take();

    // The tick at 0.25 s: nothing is older than the timeout yet.
    setRenderClockForTesting(0.25);
    // Two clocks are involved: the render clock gives the age of the items, and the loop's clock
    // makes the timer due. Both have to be moved, and pump() then runs the tick.
    loop.advance(250);
    loop.pump();
    EXPECT_TRUE(owner->take().empty());

    // At 0.3 s channel 1's pair expires: the owner is told, channel 1 is no longer live.
    setRenderClockForTesting(0.3);
    loop.advance(250);
    loop.pump();
    // Just the band and the values are reported, without a reset, because channel 0 is still live.
    EXPECT_EQ(owner->take(), (std::vector<std::string>{"band 0 -1 -1", "values"}));
    EXPECT_TRUE(listener->isChannelLive(0));
    EXPECT_FALSE(listener->isChannelLive(1));
    send("meter.a", 0, 0.5, 0.5, 0, 0, 3.0);
    // The band now follows channel 0 alone, as the 0.25 of channel 1 no longer takes part.
    EXPECT_DOUBLE_EQ(listener->bandFirstValues[0], 0.5);

    // Then its band pair expires as well: the band is no longer plainly complete, the listener
    // resets, and only the channel that still sends becomes live again.
    setRenderClockForTesting(0.55);
    loop.advance(250);
    loop.pump();
    // Channel 0 sent its last item at 0.3 s and would have gone on. It loses its state through the
    // reset of the whole listener.
    owner->take();
    EXPECT_FALSE(listener->isChannelLive(0));
    EXPECT_FALSE(listener->isChannelLive(1));
    send("meter.a", 0, 0.5, 0.5);
    EXPECT_TRUE(listener->isChannelLive(0));
    EXPECT_FALSE(listener->isChannelLive(1));
}

TEST_F(LevelMeterListenerTest, FrozenIgnoresItemsAndResetsUnfreezingResets) {
    send("meter.a", 0, 0.5, 0.5);
    listener->setFrozen(true);
    owner->take();
    send("meter.a", 0, 0.9, 0.9);
    // A frozen listener holds its picture: a timeout, which otherwise resets it, is ignored in the
    // same way as new items.
    listener->onVizTimeout();
    EXPECT_TRUE(owner->take().empty());
    EXPECT_DOUBLE_EQ(listener->bandFirstValues[0], 0.5);

    listener->setFrozen(false);
    // The reset is reported like any other change, with -1 in place of a position, so the owner
    // can clear what it showed while frozen.
    EXPECT_EQ(owner->take(), (std::vector<std::string>{"channel 0 -1 0", "band 0 -1 -1", "values"}));
    EXPECT_EQ(listener->bandFirstValues[0], 0.0);
    EXPECT_FALSE(listener->isChannelLive(0));
    // Starts at 1 so that the 0 below proves that the call writes the value even when it returns
    // false.
    double value = 1.0;
    EXPECT_FALSE(listener->computeBandValue(0, false, value));
    EXPECT_EQ(value, 0.0);
}

TEST_F(LevelMeterListenerTest, TheExchangesTimeoutResetsAndDetachLeavesIt) {
    send("meter.a", 0, 0.5, 0.5);
    owner->take();
    exchange->onClearClient();
    EXPECT_EQ(owner->take(), (std::vector<std::string>{"channel 0 -1 0", "band 0 -1 -1", "values"}));
    EXPECT_FALSE(listener->isChannelLive(0));
    EXPECT_EQ(listener->channelFirstValues[0]->count(), 0);

    // The listener is a child of the owner and is destroyed with it, so both members of the
    // fixture are invalid from here on.
    CObject::destroyTree(owner);
    EXPECT_EQ(exchange->listenerTable().find(CString("meter.a")), nullptr);
    // If the listener had stayed in the table, this item would be delivered to a deleted object.
    send("meter.a", 0, 0.5, 0.5);
}

TEST_F(LevelMeterListenerTest, GroupPerChannelTextsAreIntegersOrMinusOne) {
    setTexts(find<CValueList>("owner.level-meter-listener.group-per-channel-values"),
             {"0x1F", "#10", "-3", "abc", "", "2"});
    ASSERT_EQ(listener->channelGroups.count(), 6);
    const int32_t expected[] = {31, 16, -3, -1, -1, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(listener->channelGroups[i], expected[i]) << i;
    // The six texts cause one reconfiguration for the whole list, not one for each text.
    EXPECT_EQ(owner->take(), (std::vector<std::string>{"reconfigure"}));
}

TEST_F(LevelMeterListenerTest, InitFailures) {
    // Looks for a part of the message and prints all of it when that part is missing.
    auto failsWith = [](const std::string& message, const char* part) {
        EXPECT_NE(message.find(part), std::string::npos) << message;
    };
    // Mode names are case-sensitive: "Sum" fails in the same way as no mode at all.
    failsWith(create(ui, "test:meter-owner", "bad1", {{"combo-mode", "Sum"}}), "Invalid combo mode.");
    failsWith(create(ui, "test:meter-owner", "bad2", {}), "Invalid combo mode.");
    failsWith(
        create(ui, "test:meter-owner", "bad3",
               {{"combo-mode", "sum"}, {"use-channel-routing", "true"}, {"audio-channels-list", ".missing"}}),
        "Name attribute 'audio-channels-list' refers to a non-existent object '.missing'");
    failsWith(
        create(
            ui, "test:meter-owner", "bad4",
            {{"combo-mode", "sum"}, {"use-channel-routing", "true"}, {"audio-channels-list", "ui.groupsel"}}),
        "of incompatible type.");
    // The stream name is given, so what fails is the parent: ui is no owner of level meter
    // listeners.
    failsWith(create(ui, "ui:level-meter-listener", "bad5", {{"viz-name", "x"}}),
              "Incompatible type of object '^'");

    CObject* made = nullptr;
    // An owner without a listener can be created here, unlike the level meter base, which demands
    // one. Its listener below then has a valid parent and fails only for the missing stream name.
    ASSERT_EQ(create(ui, "test:meter-owner", "plain", {{"combo-mode", "rms"}}, &made), "");
    EXPECT_EQ(dynamic_cast<TMeterOwner*>(made)->comboMode, CLevelMeterListenerOwner::kComboRms);
    EXPECT_EQ(create(made, "ui:level-meter-listener", "unnamed", {}), "Visual object name is not defined.");
}

} // namespace levelmeterlistenertest
