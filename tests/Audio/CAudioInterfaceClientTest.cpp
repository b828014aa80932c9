// The user interface's audio interface client against the real interface base: the channel
// configuration and sample rate with their defaults, stale and cut notices, the viz listener ids
// and their withdrawal, the visualisation messages without a processor, the group-names copy and
// the display names of channel groups, and the import command.
#include "Other/InterfaceTestSupport.h"

#include "Audio/CAudioInterfaceClient.h"

using namespace tml;
using namespace tml::interfacetest;

namespace {

// Runs a real client against the interface base of the inherited fixture. Messages reach the
// client either from that base, as answers and notices, or as hand-made ones through deliver(),
// which can also be cut short or out of sequence.
class AudioClientTest : public InterfaceTestBase {
protected:
    // Also sets the fixture's connector, so call it before using that field. Passing null for the
    // name leaves the client without a group-names parameter.
    CAudioInterfaceClient* addAudioClient(const char* groupNames = "plugin.modMain.io-params.group-names") {
        return addRealClient<CAudioInterfaceClient>("audio:interface-client", &connector, groupNames);
    }
    // Hands the bytes of a message straight to the client, past the base, and returns the error
    // text, which is empty on success.
    std::string deliver(CAudioInterfaceClient* c, CParamInterfaceMessage& m) {
        CMemoryBlock block;
        m.take(block);
        // As the connector delivers: its lock, then the client's.
        CCriticalSectionLock connection(c->connector->lock);
        CCriticalSectionLock guard(c->deliveryLock);
        return takeMessage(c->deliverMessage(block.data(), block.size()));
    }
    // The order is internal, groups, input, output, sidechain. The base's answers give 4, 2, 2, 2,
    // 1 and the client's own defaults 2, 2, 2, 2, 0.
    static std::vector<int32_t> countsOf(const CAudioInterfaceClient* c) {
        return {c->getInternalChannelCount(), c->getGroupCount(), c->getInputChannelCount(),
                c->getOutputChannelCount(), c->getSidechainChannelCount()};
    }

    // Records what the client sends. takeSent() also empties the record, so tests call it once
    // just to drop the messages of the initialisation.
    RecordingClientConnector* connector = nullptr;
};

TEST_F(AudioClientTest, InitTakesTheAudioSidesAnswersOverTheDefaults) {
    CAudioInterfaceClient* c = addAudioClient(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(connector->takeSent(),
              (std::vector<std::string>{"request-undo-history", "request-internal-channel-count",
                                        "request-group-count", "request-io-channel-counts",
                                        "request-sample-rate"}));
    // The answers have arrived by the time the client is returned. Internal count 4, sidechain 1
    // and the rate 48000 differ from the defaults and prove it; the other counts are the same
    // either way.
    EXPECT_EQ(countsOf(c), (std::vector<int32_t>{4, 2, 2, 2, 1}));
    EXPECT_EQ(c->getSampleRate(), 48000.0);
    // No group-names parameter named: no listener, decimal names.
    EXPECT_TRUE(c->paramListeners().isEmpty());
    EXPECT_EQ(utf8(c->getGroupName(0)), "1");
    EXPECT_EQ(utf8(c->getGroupName(2)), "3");
}

TEST_F(AudioClientTest, WithoutAnswersTheDefaultsStay) {
    // Detached only while the client initialises, so its requests find nobody to answer them. The
    // base is put back before the first assertion, so that a failure there cannot leave it
    // detached.
    baseConnector->setBaseObject(nullptr);
    CAudioInterfaceClient* c = addAudioClient(nullptr);
    baseConnector->setBaseObject(base);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(countsOf(c), (std::vector<int32_t>{2, 2, 2, 2, 0}));
    EXPECT_EQ(c->getSampleRate(), 44100.0);
}

TEST_F(AudioClientTest, NoticesAreStoredAndRaisedStaleRatesAndCutCountsChangeNothing) {
    CAudioInterfaceClient* c = addAudioClient(nullptr);
    TestEventCounter* rates = countEvents(c, "update-sample-rate");
    TestEventCounter* io = countEvents(c, "update-io-channel-counts");
    TestEventCounter* groups = countEvents(c, "update-group-count");
    TestEventCounter* internal = countEvents(c, "update-internal-channel-count");
    struct Rate {
        int32_t sequence;
        double rate;
        double expected;
        int notified;
    };
    // Only a sequence number below the last accepted one is stale: 5 after 7 changes nothing and
    // raises no event, while a second 7 is taken. A stale notice is still delivered without an
    // error.
    for (const Rate& r : {Rate{7, 96000.0, 96000.0, 1}, Rate{5, 22050.0, 96000.0, 1},
                          Rate{7, 88200.0, 88200.0, 2}, Rate{8, 44100.0, 44100.0, 3}}) {
        CParamInterfaceMessage m("update-sample-rate");
        m.writeInt(r.sequence);
        m.writeDouble(r.rate);
        EXPECT_EQ(deliver(c, m), "");
        EXPECT_EQ(c->getSampleRate(), r.expected) << r.sequence;
        EXPECT_EQ(rates->count, r.notified) << r.sequence;
    }
    // The base's own notices go on from its counter.
    provider.sampleRate = 192000.0;
    // The base has counted only the answer given during initialisation, so its next notice would
    // be below the 8 just accepted and be dropped as stale.
    base->sampleRateSequence = 100;
    base->sendSampleRate(-1);
    EXPECT_EQ(c->getSampleRate(), 192000.0);

    // Two of the three counts. The 6s that could be read must not be stored either: the counts
    // change together or not at all.
    CParamInterfaceMessage cut("update-io-channel-counts");
    cut.writeInt(6);
    cut.writeInt(6);
    EXPECT_NE(deliver(c, cut), "");
    EXPECT_EQ(countsOf(c), (std::vector<int32_t>{4, 2, 2, 2, 1}));
    EXPECT_EQ(io->count, 0);
    CParamInterfaceMessage whole("update-io-channel-counts");
    for (int32_t v : {6, 8, 0}) whole.writeInt(v);
    EXPECT_EQ(deliver(c, whole), "");
    EXPECT_EQ(countsOf(c), (std::vector<int32_t>{4, 2, 6, 8, 0}));
    EXPECT_EQ(io->count, 1);

    // The client stores the group count as sent, without a range check, and raises the event for
    // each notice. Code that uses the count has to expect zero and negative values.
    for (int32_t value : {0, -3}) {
        CParamInterfaceMessage m("update-group-count");
        m.writeInt(value);
        EXPECT_EQ(deliver(c, m), "");
        EXPECT_EQ(c->getGroupCount(), value);
    }
    EXPECT_EQ(groups->count, 2);
    CParamInterfaceMessage empty("update-internal-channel-count");
    EXPECT_NE(deliver(c, empty), "");
    EXPECT_EQ(c->getInternalChannelCount(), 4);
    EXPECT_EQ(internal->count, 0);
}

TEST_F(AudioClientTest, VizMessagesWithoutAProcessorSucceedAndDoNothing) {
    CAudioInterfaceClient* c = addAudioClient(nullptr);
    for (const char* event : {"start-viz", "stop-viz", "clear-client", "export-slot-names"}) {
        CParamInterfaceMessage m(event);
        EXPECT_EQ(deliver(c, m), "") << event;
    }
    CParamInterfaceMessage data("viz-data");
    data.writeDouble(1.0);
    EXPECT_EQ(deliver(c, data), "");
    // The base's answers and notices reach the client without one too.
    connector->takeSent();
    c->requestVizData();
    c->requestExportSlotNames();
    base->sendStartViz(-1);
    base->sendClearClient();
    EXPECT_EQ(connector->takeSent(),
              (std::vector<std::string>{"request-viz-data", "request-export-slot-names"}));
}

TEST_F(AudioClientTest, VizListenerIdsCountApartAndAreWithdrawnInIdOrder) {
    CAudioInterfaceClient* c = addAudioClient();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->clientId, 1);
    // The group-names listener took the first parameter listener id.
    ASSERT_EQ(c->paramListeners().count(), 1);
    EXPECT_EQ(c->paramListeners().begin()->key(), 65537);
    // The same number as the parameter listener's id: the two kinds are counted separately and may
    // be equal, because each is withdrawn by its own message.
    EXPECT_EQ(c->listenViz(-1, CString("plugin.one")), 65537);
    EXPECT_EQ(c->listenViz(-1, CString("plugin.two")), 65538);
    EXPECT_EQ(c->listenViz(3, CString("slot")), 65539);
    connector->takeSent();
    c->unlistenViz(65538);
    // Withdrawing an id again, or one that was not given out, sends nothing.
    c->unlistenViz(65538);
    c->unlistenViz(12);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"unlisten-viz 65538"});
    // The withdrawn 65538 is not given out again; counting goes on from 65539.
    EXPECT_EQ(c->listenViz(-1, CString("plugin.three")), 65540);
    connector->takeSent();
    // Withdraws the three remaining viz listeners first and the parameter listener after them.
    EXPECT_EQ(c->deinit(), nullptr);
    EXPECT_EQ(connector->takeSent(),
              (std::vector<std::string>{"unlisten-viz 65537", "unlisten-viz 65539", "unlisten-viz 65540",
                                        "unlisten-param 65537"}));
    // Deinit sends the withdrawals but leaves the entries in the map: 65537, 65539 and 65540.
    EXPECT_EQ(c->vizListeners().count(), 3);
}

TEST_F(AudioClientTest, GroupNamesFollowTheParameterAndFallBackSafely) {
    CAudioInterfaceClient* c = addAudioClient();
    ASSERT_NE(c, nullptr);
    for (int32_t i : {0, 1, 2, 7}) EXPECT_EQ(utf8(c->getGroupName(i)), std::to_string(i + 1));
    EXPECT_EQ(utf8(c->getGroupName(-1)), "0"); // a negative index reads no value

    CAudioParam* names = param("io-params.group-names");
    names->setStringValue(0, 1, CString("Side"), nullptr, nullptr, nullptr);
    EXPECT_EQ(utf8(c->getGroupName(1)), "Side");

    // Group 0 cut to two elements: beyond them the template's text, beyond the template its first.
    CAudioParamData data;
    // A string is stored in the data block and stands in the change as a number, so the change
    // needs both the numbers and a pointer to that block.
    const double a = data.addString(CString("Main"));
    const double b = data.addString(CString("Aux"));
    TestChange cut(0, 0, {a, b}, true, names->values.format(), &data);
    names->applyChange(cut.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(utf8(c->getGroupName(0)), "Main");
    EXPECT_EQ(utf8(c->getGroupName(1)), "Aux");
    EXPECT_EQ(utf8(c->getGroupName(5)), "6");
    // Distinguishes the two fallbacks: the decimal text for index 8 would be "9", while the
    // template's first element gives "1".
    EXPECT_EQ(utf8(c->getGroupName(8)), "1");
    EXPECT_EQ(utf8(c->getGroupName(1000)), "1");

    // A redefinition without values leaves no template: the decimal texts, no read past the end.
    CParamInterfaceParamListener* listener = c->paramListeners().begin()->value().listener;
    TestChange empty(CAudioParamChange::kRedefine, 0, {}, false, names->values.format(), &data);
    // Given to the listener directly, so only the client's copy loses its values and the parameter
    // itself stays as it was.
    listener->onUpdateParam(empty.change);
    EXPECT_EQ(utf8(c->getGroupName(0)), "1");
    EXPECT_EQ(utf8(c->getGroupName(3)), "4");

    // A change of another format is ignored.
    CAudioParamFormat other = names->values.format();
    // Another revision is enough to make the format a different one. Had the change been taken,
    // index 0 would read "Main" and not "1".
    other.revision += 1;
    TestChange foreign(0, 0, {a}, true, other, &data);
    listener->onUpdateParam(foreign.change);
    EXPECT_EQ(utf8(c->getGroupName(0)), "1");
}

TEST_F(AudioClientTest, ImportingChannelLabelsSendsOneMessage) {
    CAudioInterfaceClient* c = addAudioClient(nullptr);
    connector->takeSent();
    EXPECT_EQ(takeMessage(c->runEvent(CString("import-channel-labels"))), "");
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"import-channel-labels"});
    // The count at the provider shows that the message was also carried out by the base.
    EXPECT_EQ(provider.imports, 1);
}

TEST_F(AudioClientTest, AFailedInitSendsNothingAndKeepsTheDefaults) {
    CObject* made = nullptr;
    // The initialisation fails because the connector's name finds no object, yet the client object
    // is still handed back and can be examined.
    EXPECT_NE(create(ui, "audio:interface-client", "broken", {{"client-connector", "^nowhere"}}, &made), "");
    auto* c = dynamic_cast<CAudioInterfaceClient*>(made);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->connector, nullptr);
    EXPECT_EQ(countsOf(c), (std::vector<int32_t>{2, 2, 2, 2, 0}));
    EXPECT_TRUE(c->paramListeners().isEmpty());
}

} // namespace
