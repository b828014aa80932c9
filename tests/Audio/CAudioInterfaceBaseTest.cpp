// The audio interface base: the plug-in core's answers and notices, the sample-rate sequence,
// visualisation listeners counted once per id at the collector and released by deinit, the export
// slot names, the channel-label import and the edit gestures passed to the data provider.
#include "Other/InterfaceTestSupport.h"

using namespace tml;
using namespace tml::interfacetest;

namespace {

class AudioInterfaceBaseTest : public CleanClientTest {
protected:
    bool listenViz(int32_t exportSlot, const char* name, int32_t id) {
        CParamInterfaceMessage m("listen-viz");
        m.writeInt(exportSlot);
        m.writeString(CString(name));
        m.writeInt(id);
        return client->send(m);
    }
    int32_t listeners(const char* name) {
        base->vizCollector->update();
        return base->vizCollector->getSlot(CString(name))->listenerCount.load();
    }
};

TEST_F(AudioInterfaceBaseTest, RequestsAreAnsweredFromTheDataProvider) {
    for (const char* event : {"request-internal-channel-count", "request-group-count",
                              "request-io-channel-counts", "request-sample-rate"})
        EXPECT_TRUE(sendInts(client, event, {0})) << event;
    EXPECT_EQ(client->take(),
              (std::vector<std::string>{"internal 4", "groups 2", "io 2 2 1", "rate 1 48000"}));
    // The sequence goes on across notices and answers, so a late answer never replaces a newer rate.
    provider.sampleRate = 44100.0;
    base->sendSampleRate(-1);
    EXPECT_TRUE(sendInts(client, "request-sample-rate", {0}));
    base->sendIoChannelCounts(-1);
    EXPECT_EQ(client->take(), (std::vector<std::string>{"rate 2 44100", "rate 3 44100", "io 2 2 1"}));
    EXPECT_TRUE(sendInts(client, "import-channel-labels", {}));
    EXPECT_EQ(provider.imports, 1);
    EXPECT_TRUE(client->take().empty());
}

TEST_F(AudioInterfaceBaseTest, VisualisationNoticesAreTheirNameAlone) {
    TestInterfaceClient* second = addClient();
    base->sendStartViz(1);
    base->sendStopViz(-1);
    base->sendClearClient();
    EXPECT_EQ(client->take(), (std::vector<std::string>{"stop-viz", "clear-client"}));
    EXPECT_EQ(second->take(), (std::vector<std::string>{"start-viz", "stop-viz", "clear-client"}));
    EXPECT_TRUE(second->faults().empty());
}

TEST_F(AudioInterfaceBaseTest, VizListenersCountOncePerIdAndDeinitReleasesThem) {
    EXPECT_TRUE(listenViz(-1, "meter-in", 1));
    EXPECT_TRUE(listenViz(-1, "meter-in", 1)); // the first registration stays
    EXPECT_EQ(listeners("meter-in"), 1);
    EXPECT_TRUE(listenViz(-1, "meter-in", 2));
    EXPECT_TRUE(listenViz(-1, "spectrum", 3));
    EXPECT_EQ(listeners("meter-in"), 2);
    EXPECT_TRUE(sendInts(client, "unlisten-viz", {1}));
    EXPECT_TRUE(sendInts(client, "unlisten-viz", {99}));
    EXPECT_EQ(listeners("meter-in"), 1);
    EXPECT_TRUE(sendInts(client, "request-viz-data", {0}));
    EXPECT_TRUE(sendInts(client, "request-export-slot-names", {0}));
    EXPECT_EQ(client->take(), (std::vector<std::string>{"viz-data", "export-slot-names"}));

    EXPECT_EQ(takeMessage(base->deinit()), "");
    EXPECT_EQ(listeners("meter-in"), 0);
    EXPECT_EQ(listeners("spectrum"), 0);
    EXPECT_EQ(base->vizListeners.count(), 2);
    // Detached from its connector: requests are refused.
    EXPECT_EQ(baseConnector->baseObject(), nullptr);
    EXPECT_FALSE(sendInts(client, "request-group-count", {0}));
}

TEST_F(AudioInterfaceBaseTest, EditGesturesReachTheDataProvider) {
    const int32_t mix = listenParam(client, "mix");
    const int32_t undo = createUndoData(client, "Mix");
    EXPECT_TRUE(changeParam(client, mix, "mix", 2, 0, {10}, undo));
    EXPECT_TRUE(changeParam(client, mix, "mix", 2, 0, {11}, undo));
    EXPECT_TRUE(sendInts(client, "remove-undo-data", {undo}));
    EXPECT_EQ(provider.edits,
              (std::vector<std::string>{"begin plugin.modMain.mix 2:0", "end plugin.modMain.mix 2:0"}));
}

} // namespace
