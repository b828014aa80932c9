// The transport between the audio side and the user interface: client ids, requests run at once on
// the sender's thread with their replies delivered before the send returns, base messages from
// other threads queued for the user-interface thread, broadcasts, dropped messages and the
// connectors' failures.
#include "InterfaceTestSupport.h"

#include <thread>

using namespace tml;
using namespace tml::interfacetest;

namespace {

// Drives the client and base connectors from the test's own thread and from a second one. A test
// takes a message's bytes into a block for sendBaseData(), which leads to the client, or passes a
// request to the client's send() or to process(). What is sent on the test's own thread shows in
// the client's log at once, while messages from a std::thread stay in the connector's pending
// queue until loop.pump() runs. The fixture's client has id 0, and take() empties its log, so each
// check sees only what came since the last one.
class TransportTest : public InterfaceTestBase {};

// The message holds the event name alone. An event that needs arguments therefore comes out
// incomplete, which the drain test relies on for "update-group-count".
CMemoryBlock messageOf(const char* event) {
    CParamInterfaceMessage m(event);
    CMemoryBlock block;
    m.take(block);
    return block;
}

TEST_F(TransportTest, ClientIdsCountFromZeroAndAreNeverGivenTwice) {
    EXPECT_EQ(client->clientId, 0);
    TestInterfaceClient* second = addClient();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->clientId, 1);
    EXPECT_EQ(baseConnector->clientCount(), 2);
    // The second editor part goes (client first, then its connector, as a tree is released).
    CObject* connector = second->connector;
    CObject::destroyTree(second);
    CObject::destroyTree(connector);
    EXPECT_EQ(baseConnector->clientCount(), 1);
    EXPECT_FALSE(baseConnector->isClientRegistered(1));
    // Only client 0 is left, yet the next id is 2 and not the freed 1, so a late message addressed
    // to 1 cannot reach a newcomer.
    EXPECT_EQ(addClient()->clientId, 2);
}

TEST_F(TransportTest, ABroadcastReachesEveryClientInIdOrderAndMovesIntoTheLast) {
    TestInterfaceClient* second = addClient();
    TestInterfaceClient* third = addClient();
    CMemoryBlock block = messageOf("clear-client");
    // The id -1 addresses every client. The last one takes over the bytes themselves, so the
    // caller's block is empty afterwards and cannot be sent again.
    baseConnector->sendBaseData(-1, block);
    EXPECT_EQ(block.size(), 0);
    EXPECT_EQ(block.data(), nullptr);
    for (TestInterfaceClient* c : {client, second, third}) {
        EXPECT_EQ(c->take(), std::vector<std::string>{"clear-client"});
        EXPECT_TRUE(c->faults().empty());
    }
}

TEST_F(TransportTest, AMessageForAnUnregisteredClientIsDroppedAndLeftWithTheCaller) {
    CMemoryBlock block = messageOf("clear-client");
    // The copy is needed because the send takes the block by reference and, as in a broadcast, may
    // empty it.
    const CMemoryBlock before = block;
    baseConnector->sendBaseData(7, block);
    EXPECT_TRUE(block == before);
    EXPECT_TRUE(client->take().empty());
    EXPECT_EQ(client->connector->pendingCount(), 0);
}

TEST_F(TransportTest, RepliesToARequestAreDeliveredBeforeTheSendReturns) {
    const int32_t id = listenParam(client, "gain");
    // A listener id is the client id times 65536 plus a running number, so the first one of client
    // 0 is 0 * 65536 + 1 = 1.
    EXPECT_EQ(id, 1);
    const std::vector<std::string> log = client->take();
    ASSERT_EQ(log.size(), 2u);
    // rfind with position 0 matches only at the start of the line, so the rest of the info line is
    // left open.
    EXPECT_EQ(log[0].rfind("info 1 valid g9999", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "param 1 g0 f0 n1 0");
    EXPECT_TRUE(client->faults().empty());
}

TEST_F(TransportTest, MessagesFromAHostThreadWaitForTheUserInterfaceThread) {
    listenParam(client, "gain");
    client->take();
    std::thread host([&] {
        // One notice goes to every client and the last one to id 0. With a single client both land
        // in the same queue, so the order check covers both ways of addressing.
        base->sendStartViz(-1);
        RealChange change(param("gain"), 0, 0, {4});
        param("gain")->applyChange(change.change, nullptr, CAudioParamChangeContext());
        base->sendStopViz(0);
    });
    host.join();
    // Nothing ran on the host thread: the three messages are queued in order.
    EXPECT_TRUE(client->take().empty());
    EXPECT_EQ(client->connector->pendingCount(), 3);
    EXPECT_EQ(loop.pump(), 3);
    // The first posted delivery takes all three; the later ones find nothing.
    EXPECT_EQ(client->take(), (std::vector<std::string>{"start-viz", "param 1 g0 f0 n1 4", "stop-viz"}));
    EXPECT_EQ(client->connector->pendingCount(), 0);
    EXPECT_TRUE(client->faults().empty());
}

TEST_F(TransportTest, ADrainStopsAtTheFirstMessageThatFails) {
    std::thread host([&] {
        CMemoryBlock first = messageOf("start-viz");
        baseConnector->sendBaseData(0, first);
        CMemoryBlock broken = messageOf("update-group-count"); // its int32 is missing
        baseConnector->sendBaseData(0, broken);
        CMemoryBlock third = messageOf("stop-viz");
        baseConnector->sendBaseData(0, third);
    });
    host.join();
    // The recorder has to exist before the pump, because the broken message fails inside it, on
    // this thread.
    logtest::LogRecorder recorder;
    loop.pump();
    EXPECT_EQ(client->take(), std::vector<std::string>{"start-viz"});
    // The queue is empty although "stop-viz" never reached the client: what follows a failed
    // message is dropped with it and not kept for a later pump.
    EXPECT_EQ(client->connector->pendingCount(), 0);
}

TEST_F(TransportTest, RequestsFailWithoutABaseAndForUnknownEvents) {
    baseConnector->setBaseObject(nullptr);
    CParamInterfaceMessage request("request-undo-history");
    request.writeInt(0);
    const Bytes bytes = bytesOf(request);
    EXPECT_EQ(process(bytes), "No base object defined.");
    CParamInterfaceMessage again("request-undo-history");
    again.writeInt(0);
    // Through the client the same failure shows only as false; the error text is seen through
    // process().
    EXPECT_FALSE(client->send(again));
    EXPECT_TRUE(client->take().empty());

    baseConnector->setBaseObject(base);
    CParamInterfaceMessage unknown("no-such-request");
    EXPECT_EQ(process(bytesOf(unknown)), "Unknown event 'no-such-request'.");
    // These are the bytes that failed above. They succeed once the base is set again, so the
    // refusal came from the connector's state and not from the message.
    EXPECT_EQ(process(bytes), "");
    EXPECT_EQ(client->take(), std::vector<std::string>{"history 0 [Undo history start]"});
}

TEST_F(TransportTest, AClientConnectorResolvesItsBaseConnectorWithATypeCheck) {
    std::string message = create(ui, "other:param-interface-client-connector-uni", "wrong",
                                 {{"base-connector", "plugin.param-collector"}});
    EXPECT_EQ(message, "Incompatible type of object 'plugin.param-collector' ('plugin.param-collector')");
    message = create(ui, "other:param-interface-client-connector-uni", "missing",
                     {{"base-connector", "plugin.nothing"}});
    EXPECT_EQ(message, "Unable to find object 'plugin.nothing' ('plugin.nothing')");
    EXPECT_EQ(baseConnector->clientCount(), 1);

    // Without "BaseConnectorRootPtr" the path starts at the connector's own root.
    CObject* connector = nullptr;
    EXPECT_EQ(create(plugin, "other:param-interface-client-connector-uni", "local",
                     {{"base-connector", "plugin.interface-base-connector"}}, &connector),
              "");
    // Id 1 directly follows the fixture's client 0, so the two failed creations above used up no
    // id.
    EXPECT_EQ(static_cast<CParamInterfaceClientConnector*>(connector)->clientId, 1);
}

TEST_F(TransportTest, RequestsHaveTheirExactBytes) {
    CParamInterfaceMessage unlisten("unlisten-param");
    unlisten.writeInt(1);
    // A message starts with the length of its event name as a little-endian int32, then the name
    // without a terminator, then the arguments. "unlisten-param" has 14 letters, hence 0x0E.
    Bytes expected = {0x0E, 0, 0, 0};
    for (char c : std::string("unlisten-param")) expected.push_back(uint8_t(c));
    expected.insert(expected.end(), {1, 0, 0, 0});
    EXPECT_EQ(bytesOf(unlisten), expected);
    CParamInterfaceMessage history("request-undo-history");
    history.writeInt(0);
    const Bytes bytes = bytesOf(history);
    // 4 bytes of length, 20 of name (0x14) and 4 for the one int32 argument make 28.
    EXPECT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[0], 0x14);
}

} // namespace
