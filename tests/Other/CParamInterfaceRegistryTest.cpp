// The interface base's registry requests: listening to a master and a plain registry, programs,
// names, presets and banks fetched under a request tag, the shadow preset, and the errors of ids
// that name no registry.
#include "InterfaceTestSupport.h"

using namespace tml;
using namespace tml::interfacetest;

namespace {

class RegistryRequestTest : public CleanClientTest {
protected:
    std::string request(const char* event, std::vector<int32_t> values) {
        CParamInterfaceMessage m(event);
        for (int32_t v : values) m.writeInt(v);
        return process(bytesOf(m));
    }
};

// Client 0 hands out the ids 1, 2 and 3 in the order of the listens. Kind 0 lines carry the
// session names and kind 1 lines the factory names, and the plain registry answers with kind 0
// alone.
TEST_F(RegistryRequestTest, ListeningAnswersSessionThenFactoryNamesOfAMasterOnly) {
    const int32_t id = listenRegistry(client, "param-registry");
    EXPECT_EQ(client->take(),
              (std::vector<std::string>{"registry 1 kind 0 zz99 current 0 [zz99:Init|zz99:Loud]",
                                        "registry 1 kind 1 zz99 current -1 [zz99:Init|zz99:Loud]"}));
    listenRegistry(client, "param-registry-io");
    // A registry without presets reports current -1 and an empty list.
    EXPECT_EQ(client->take(), std::vector<std::string>{"registry 2 kind 0 io current -1 []"});
    // The same id again, and a name that names no registry: accepted, nothing answered.
    CParamInterfaceMessage again("listen-registry");
    again.writeString(CString("param-registry"));
    again.writeInt(id);
    EXPECT_TRUE(client->send(again));
    // The id 3 is used up although no registry has that name. The failure shows at the first
    // request that uses the id, with the same text as for 77, which was not listened to at all.
    const int32_t none = listenRegistry(client, "no-registry");
    EXPECT_TRUE(client->take().empty());
    EXPECT_EQ(request("set-current-program", {none, 1}), "No param registry object '3' found.");
    EXPECT_EQ(request("set-current-program", {77, 1}), "No param registry object '77' found.");
    EXPECT_EQ(master->getCurrentPreset(), 0);
}

// One client asks for the program, yet each listening client gets the update under its own id: 1
// for client 0, and 65537 for client 1, which is 65536 plus 1.
TEST_F(RegistryRequestTest, ProgramChangesReachEveryListeningClient) {
    TestInterfaceClient* second = addClient();
    const int32_t id = listenRegistry(client, "param-registry");
    listenRegistry(second, "param-registry");
    const int32_t gain = listenParam(client, "gain");
    // Drops the answers to the listens, so the logs below hold what the program change caused.
    client->take();
    second->take();
    EXPECT_EQ(request("set-current-program", {id, 1}), "");
    EXPECT_EQ(master->getCurrentPreset(), 1);
    EXPECT_EQ(valueOf("gain"), 6);
    const std::vector<std::string> log = client->take();
    // The change sends parameter and registry lines together, so each expected line is looked up
    // without fixing their order.
    EXPECT_NE(std::find(log.begin(), log.end(), "param " + std::to_string(gain) + " g0 f0 n1 6"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "registry 1 kind 0 zz99 current 1 [zz99:Init|zz99:Loud]"),
              log.end());
    const std::vector<std::string> other = second->take();
    EXPECT_NE(
        std::find(other.begin(), other.end(), "registry 65537 kind 0 zz99 current 1 [zz99:Init|zz99:Loud]"),
        other.end());
    // A program index the registry refuses gives the client no error.
    EXPECT_EQ(request("set-current-program", {id, 9}), "");
    // There are two programs, so index 9 is refused and the current one stays at 1, although the
    // request itself gave no error.
    EXPECT_EQ(master->getCurrentPreset(), 1);

    CParamInterfaceMessage rename("rename-preset");
    rename.writeInt(id);
    rename.writeInt(0);
    rename.writeString(CString("Quiet"));
    EXPECT_EQ(process(bytesOf(rename)), "");
    // Only the part after the colon is replaced; the "zz99:" prefix stays.
    EXPECT_EQ(utf8(master->getPresetName(0)), "zz99:Quiet");
    EXPECT_EQ(client->take().back(), "registry 1 kind 0 zz99 current 1 [zz99:Quiet|zz99:Loud]");
}

TEST_F(RegistryRequestTest, PresetsAndBanksAreFetchedUnderTheirRequestTag) {
    const int32_t id = listenRegistry(client, "param-registry");
    const int32_t io = listenRegistry(client, "param-registry-io");
    client->take();
    // The arguments begin with the registry id and the tag. Index -1 fetches "zz99:Init", the
    // program current at this point, and the tag is returned unchanged even when negative.
    EXPECT_EQ(request("request-preset", {id, -7, 0, -1, 0}), "");
    EXPECT_EQ(request("request-preset", {id, 3, 1, 1, 0}), "");
    EXPECT_EQ(request("request-bank", {id, 4, 1}), "");
    // The plain registry holds no presets, but index 0 still gets an answer: a preset with an
    // empty name and no entries.
    EXPECT_EQ(request("request-preset", {io, 5, 0, 0, 0}), "");
    // The answers arrive in request order, each with the registry's id and the tag of its request.
    EXPECT_EQ(client->take(),
              (std::vector<std::string>{"data 1 tag -7 preset zz99:Init entries 2",
                                        "data 1 tag 3 preset zz99:Loud entries 2",
                                        "data 1 tag 4 bank presets 2", "data 2 tag 5 preset  entries 0"}));
    // Out of the bank, and a bank of a registry that is not master: an error and no answer.
    EXPECT_EQ(request("request-preset", {id, 6, 1, 5, 0}), "Invalid preset index 5 specified.");
    EXPECT_EQ(request("request-bank", {io, 7, 0}), "Acquiring bank in a non-master registry is an error.");
    // A failed fetch sends nothing under its tag, so whoever waits for that tag has to rely on the
    // error.
    EXPECT_TRUE(client->take().empty());
}

// The two presets differ in name prefix and in value. The "zz99" one sets gain to -5, and the
// "xx11" one is refused before its -9 reaches the parameter.
TEST_F(RegistryRequestTest, APresetIsAppliedOnlyWhenItBelongsToTheRegistry) {
    const int32_t id = listenRegistry(client, "param-registry");
    client->take();
    CAudioPreset preset;
    fillPreset(preset, "zz99:Sent", {{"gain", {{-5}}}});
    CParamInterfaceMessage own("activate-preset");
    own.writeInt(id);
    // The preset record follows this integer directly, so the order of the writes is the message
    // layout.
    own.writeInt(-1);
    EXPECT_EQ(takeMessage(preset.save(own.out())), "");
    EXPECT_TRUE(client->send(own));
    EXPECT_EQ(valueOf("gain"), -5);
    fillPreset(preset, "xx11:Other", {{"gain", {{-9}}}});
    CParamInterfaceMessage foreign("activate-preset");
    foreign.writeInt(id);
    foreign.writeInt(-1);
    EXPECT_EQ(takeMessage(preset.save(foreign.out())), "");
    EXPECT_FALSE(client->send(foreign));
    EXPECT_EQ(valueOf("gain"), -5);
}

// Each step moves gain to a different value, so a request that did nothing would show: 2 is stored
// as the shadow, 3 is set, the exchange brings back 2, factory program 1 gives 6 and the default
// gives 0.
TEST_F(RegistryRequestTest, TheShadowPresetAndTheDefaultsFollowTheirRequests) {
    const int32_t id = listenRegistry(client, "param-registry");
    const int32_t gain = listenParam(client, "gain");
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {2}));
    EXPECT_EQ(request("update-shadow-preset", {id}), "");
    EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {3}));
    EXPECT_EQ(request("exchange-shadow-preset", {id}), "");
    EXPECT_EQ(valueOf("gain"), 2);
    EXPECT_EQ(request("activate-factory-preset", {id, 1}), "");
    EXPECT_EQ(valueOf("gain"), 6);
    EXPECT_EQ(request("activate-default-preset", {id}), "");
    EXPECT_EQ(valueOf("gain"), 0);
    const std::vector<std::string> log = client->take();
    // Position 2 counts the two activations. The plain changes were sent without an undo record,
    // and neither they nor the shadow requests appear as steps.
    EXPECT_NE(
        std::find(log.begin(), log.end(), "history 2 [Undo history start|ROM preset activate|Master reset]"),
        log.end());
    EXPECT_EQ(request("unlisten-registry", {id}), "");
    // Once withdrawn, the id is treated like one that names no registry.
    EXPECT_EQ(request("activate-default-preset", {id}), "No param registry object '1' found.");
}

} // namespace
