#include "ContainerTestSupport.h"

#include "Audio/Process/CAudioProcessMB.h"

#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using audiotest::makeInfo;

class MultibandTest : public ContainerTestBase {
protected:
    double last() const { return recorder->channels.empty() ? -1.0 : recorder->channels[0].back(); }
    // The names of the children in run order.
    static std::vector<std::string> children(const CAudioProcessMB* mb) {
        std::vector<std::string> out;
        for (int i = 0; mb->childList[i]; ++i)
            out.push_back(audiotest::utf8(*mb->childList[i]->name) + " e" +
                          std::to_string(mb->childList[i]->elementIndex));
        return out;
    }
};

// The band count follows its parameter and the frequencies: one band (the band process alone),
// three bands as a cascade (lp0 -> band0; hp0 -> lp1 -> band1; hp0 -> hp1 -> band2), and two when
// the second frequency lies below the first. The bands add up at the receiver.
TEST_F(MultibandTest, TheBandsFollowTheCountAndTheFrequencies) {
    StrictLog log;
    CAudioParam* count = define(makeInfo("mb.count", 1, {{1.0}}));
    CAudioParam* freq = define(makeInfo("mb.freq", 1, {{100.0, 1000.0}}));
    deliver();
    auto* mb = create<CAudioProcessMB>("mb", "mb"); // multiband before stacked
    ASSERT_NE(mb, nullptr);
    surround(mb);
    run(mb, 16);
    EXPECT_EQ(last(), 1.0);
    EXPECT_EQ(children(mb), (std::vector<std::string>{"mb.mod e0"}));

    change(count, 0, {2.5}, 0.0);
    deliver(16 / 44100.0);
    run(mb, 16);
    // 2 * 1 + 3 * 2 * 2 + 3 * 3 * 3
    EXPECT_EQ(last(), 41.0);
    EXPECT_EQ(children(mb), (std::vector<std::string>{"mb.lp e0", "mb.hp e0", "mb.mod e0", "mb.lp e1",
                                                      "mb.hp e1", "mb.mod e1", "mb.mod e2"}));

    change(freq, 0, {1000.0, 500.0}, 0.0);
    deliver(32 / 44100.0);
    run(mb, 16);
    EXPECT_EQ(last(), 2.0 + 3.0 * 2.0); // two bands: lp0 -> band0, hp0 -> band1
    EXPECT_EQ(children(mb), (std::vector<std::string>{"mb.lp e0", "mb.hp e0", "mb.mod e0", "mb.mod e1"}));

    change(count, 0, {1.0}, 0.0);
    deliver(48 / 44100.0);
    run(mb, 16);
    EXPECT_EQ(last(), 1.0);
    EXPECT_EQ(children(mb), (std::vector<std::string>{"mb.mod e0"}));
    EXPECT_TRUE(log.lines.empty());
}

// Without a highpass every band but a lone one filters the input with its own lowpass; going from
// three bands to two keeps bands 0 and 1.
TEST_F(MultibandTest, WithoutAHighpassTheBandsFormAParallelBank) {
    CAudioParam* count = define(makeInfo("bank.count", 1, {{3.0}}));
    define(makeInfo("bank.freq", 1, {{100.0, 1000.0}}));
    deliver();
    auto* mb = create<CAudioProcessMB>("bank", "bank");
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->highpassDef, nullptr);
    surround(mb);
    run(mb, 16);
    EXPECT_EQ(last(), 2.0 * (1 + 2 + 3));
    ASSERT_EQ(mb->bands.count(), 3);
    CAudioProcessBase* band1 = mb->bands[1]->bandProcess;

    change(count, 0, {2.0}, 0.0);
    deliver(16 / 44100.0);
    run(mb, 16);
    EXPECT_EQ(last(), 2.0 * (1 + 2));
    EXPECT_EQ(mb->bands[1]->bandProcess, band1);
}

TEST_F(MultibandTest, InitNeedsBothParametersAndALowpass) {
    std::string error;
    create("nofreq", "nofreq", &error);
    EXPECT_EQ(error, "No 'multiband-freq-param' attribute defined.");
    create("nolp", "nolp", &error);
    EXPECT_EQ(error, "Object name attribute 'multiband-lp' cannot be empty.");
}

} // namespace
} // namespace tml::processtest
