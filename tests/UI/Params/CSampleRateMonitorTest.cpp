// The sample-rate monitor: the effective rate from the host's rate and the oversampling choices,
// "update" only when a rate changes, and 44100 Hz before the audio side reports or without a client.
#include "SwitchesTestSupport.h"

using namespace tml;
using namespace tml::switchestest;

namespace sampleratetest {

class SampleRateMonitorTest : public SwitchesTestBase {
protected:
    void SetUp() override {
        SwitchesTestBase::SetUp();
        if (HasFatalFailure()) return;
        monitor = find<CSampleRateMonitor>("sample-rate-monitor");
        ASSERT_NE(monitor, nullptr);
        updates = countEvents(monitor, "update");
    }
    void sendRate(double rate) {
        provider.sampleRate = rate;
        base->sendSampleRate(-1);
        loop.pump();
    }

    CSampleRateMonitor* monitor = nullptr;
    TestEventCounter* updates = nullptr;
};

TEST_F(SampleRateMonitorTest, TheEffectiveRateFollowsTheOversamplingChoice) {
    // The fixture's parameters: 48000 Hz from the audio side, "2x".
    EXPECT_EQ(monitor->sampleRate, 48000.0);
    EXPECT_EQ(monitor->effectiveSampleRate, 96000.0);
    struct Case {
        double quality;
        double hostQuality;
        double effective;
    };
    const Case cases[] = {{4, 0, 384000}, {1, 3, 48000},  {0, 0, 48000},
                          {0, 2, 192000}, {3, 2, 192000}, {2, 2, 96000}};
    for (const Case& c : cases) {
        setParam("quality-bridge", 0, 0, c.quality);
        setParam("host-quality-bridge", 0, 0, c.hostQuality);
        EXPECT_EQ(monitor->effectiveSampleRate, c.effective) << c.quality << " " << c.hostQuality;
        EXPECT_EQ(monitor->sampleRate, 48000.0);
    }
}

TEST_F(SampleRateMonitorTest, UpdateIsSentOnlyWhenARateChanges) {
    sendRate(48000.0);
    EXPECT_EQ(updates->count, 0);
    setParam("quality-bridge", 0, 0, 3);
    EXPECT_EQ(updates->count, 1);
    EXPECT_EQ(monitor->effectiveSampleRate, 192000.0);
    sendRate(44100.0);
    EXPECT_EQ(updates->count, 2);
    EXPECT_EQ(monitor->effectiveSampleRate, 176400.0);
    // A change that leaves both rates as they are.
    setParam("host-quality-bridge", 0, 0, 3);
    EXPECT_EQ(updates->count, 2);
}

TEST_F(SampleRateMonitorTest, BeforeAnyReportTheRateIs44100) {
    // A client whose audio side does not answer, and a client that does not resolve.
    baseConnector->setBaseObject(nullptr);
    auto* quiet = addRealClient<CAudioInterfaceClient>("audio:interface-client");
    baseConnector->setBaseObject(base);
    ASSERT_NE(quiet, nullptr);
    for (const char* path : {"ui.client2", "ui.nothing"}) {
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "ui:sample-rate-monitor", "early", {{"interface-client", path}}, &made), "");
        auto* early = dynamic_cast<CSampleRateMonitor*>(made);
        ASSERT_NE(early, nullptr);
        EXPECT_EQ(early->sampleRate, 44100.0) << path;
        EXPECT_EQ(early->effectiveSampleRate, 44100.0) << path;
    }
}

} // namespace sampleratetest
