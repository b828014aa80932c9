// The plug-in control against the real audio side: listening with and without the user's stored
// default preset, a new default preset written on another thread sent once the bridged update has
// run, a damaged stored preset ignored, A/B, copy and reset only while listening (with the
// instance's state swapped, copied and reset), and the end of listening when it closes.
#include "Other/InterfaceTestSupport.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "UI/CPluginControl.h"

#include <thread>

using namespace tml;
using namespace tml::interfacetest;

namespace plugincontroltest {

using Sent = std::vector<std::string>;

// Each test runs a control against a fixture made of the base's instance and a real audio client
// whose connector logs what is sent. The stored default preset lives in the local data, outside
// the fixture, so it is emptied before and after each test. Tests usually write a preset, open a
// control or pump the loop, then compare the log. Reading the log with takeSent() also empties it,
// so each comparison covers only what was sent since the previous one.
class PluginControlTest : public InterfaceTestBase {
protected:
    // The store is emptied before the base sets up, so nothing left by an earlier run is picked
    // up. The final pump and takeSent() drop the setup's own messages, because the tests compare
    // whole lists.
    void SetUp() override {
        clearStored();
        InterfaceTestBase::SetUp();
        if (HasFatalFailure()) return;
        audioClient = addRealClient<CAudioInterfaceClient>("audio:interface-client", &connector);
        ASSERT_NE(audioClient, nullptr);
        loop.pump();
        connector->takeSent();
    }
    // The store is emptied last, since a write while a control is open queues an update for it.
    void TearDown() override {
        InterfaceTestBase::TearDown();
        clearStored();
    }
    // An empty block counts as no preset: a control opened afterwards only sends
    // "listen-registry".
    static void clearStored() {
        ASSERT_TRUE(CLocalData::instance().writeData(CString("default-preset"), CMemoryBlock(), nullptr,
                                                     CApplicationData::kTypePreset));
    }
    static void store(const Bytes& bytes) {
        CMemoryBlock block;
        block.assign(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(CLocalData::instance().writeData(CString("default-preset"), block, nullptr,
                                                     CApplicationData::kTypePreset));
    }
    // Builds a preset with a single gain value and returns its saved form, ready for store().
    static Bytes presetBytes(const char* name, double gain) {
        CAudioPreset preset;
        fillPreset(preset, name, {{"gain", {{gain}}}});
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeMessage(preset.save(out)), "");
        return contentOf(out);
    }
    // An empty registry name gives a control that never listens and keeps listenerId at -1. The
    // result is null if creation fails, so callers assert on it.
    CPluginControl* makeControl(const char* registry = "plugin.param-registry") {
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "ui:plugin-control", "plugin-control",
                         {{"interface-client", "^client2"}, {"param-registry", registry}}, &made),
                  "");
        return dynamic_cast<CPluginControl*>(made);
    }
    std::string run(CObject* control, const char* event) {
        return takeMessage(control->runEvent(CString(event)));
    }
    // The registry's defaults as a reset shows them: gain after "activate-default-preset".
    double gainAfterReset(int32_t id) {
        // The id must come from listenRegistry() on the same client that sends here, not from the
        // control.
        CParamInterfaceMessage m("activate-default-preset");
        m.writeInt(id);
        EXPECT_TRUE(client->send(m));
        return valueOf("gain");
    }

    CAudioInterfaceClient* audioClient = nullptr;
    RecordingClientConnector* connector = nullptr;
};

TEST_F(PluginControlTest, ListeningSendsTheStoredDefaultPresetWhenThereIsOne) {
    CPluginControl* control = makeControl();
    ASSERT_NE(control, nullptr);
    EXPECT_NE(control->listenerId, -1);
    EXPECT_EQ(connector->takeSent(), Sent{"listen-registry"});
    // The id is read now because the control is gone when the unlisten message is checked.
    const int32_t first = control->listenerId;
    CObject::destroyTree(control);
    std::string unlisten = "unlisten-registry ";
    unlisten += std::to_string(first);
    EXPECT_EQ(connector->takeSent(), Sent{unlisten});

    // No control is open at this point, so the preset is found by the next one while opening, not
    // through an update.
    store(presetBytes("zz99:Mine", -7));
    control = makeControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(connector->takeSent(), (Sent{"listen-registry", "set-default-preset"}));
    // The registry resets to the sent defaults.
    const int32_t id = listenRegistry(client, "param-registry");
    EXPECT_EQ(gainAfterReset(id), -7);
}

TEST_F(PluginControlTest, ANewDefaultPresetIsSentOnceTheBridgedUpdateRuns) {
    CPluginControl* control = makeControl();
    ASSERT_NE(control, nullptr);
    connector->takeSent();
    // Joining first means the write is complete, so the empty log below shows the update waiting
    // for the pump.
    std::thread([] { store(presetBytes("zz99:Other", 4)); }).join();
    EXPECT_EQ(connector->takeSent(), Sent{}) << "not before the pump";
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(connector->takeSent(), Sent{"set-default-preset"});
    EXPECT_TRUE(control->hasDefaultPreset);
    EXPECT_EQ(utf8(control->defaultPreset()->name), "zz99:Other");

    // A damaged item is ignored: the preset held before is sent again.
    Bytes damaged = presetBytes("zz99:Broken", 9);
    // Cutting the last three bytes leaves a preset that cannot be loaded.
    damaged.resize(damaged.size() - 3);
    store(damaged);
    EXPECT_EQ(loop.pump(), 1);
    // The message alone would look the same for either preset, so the name and the reset gain (4,
    // not 9) tell which one was kept.
    EXPECT_EQ(connector->takeSent(), Sent{"set-default-preset"});
    EXPECT_EQ(utf8(control->defaultPreset()->name), "zz99:Other");
    const int32_t id = listenRegistry(client, "param-registry");
    EXPECT_EQ(gainAfterReset(id), 4);
}

TEST_F(PluginControlTest, ADamagedStoredPresetIsIgnoredAtOpening) {
    store(Bytes{1, 2, 3, 4, 5, 6, 7});
    CPluginControl* control = makeControl();
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->hasDefaultPreset);
    EXPECT_EQ(connector->takeSent(), Sent{"listen-registry"});
}

TEST_F(PluginControlTest, CompareCopyAndResetReachTheRegistryOnlyWhileListening) {
    CPluginControl* idle = makeControl("");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->listenerId, -1);
    for (const char* event : {"on-ab", "on-copy", "on-reset"}) EXPECT_EQ(run(idle, event), "") << event;
    EXPECT_EQ(connector->takeSent(), Sent{});
    CObject::destroyTree(idle);
    EXPECT_EQ(connector->takeSent(), Sent{});

    CPluginControl* control = makeControl();
    ASSERT_NE(control, nullptr);
    connector->takeSent();
    const int32_t gain = listenParam(client, "gain");
    // Copy stores 2 in the shadow state and the live gain then becomes 3. The first A/B swaps them
    // to live 2, shadow 3, the second swaps back to 3, and reset gives the default 0.
    ASSERT_TRUE(changeParam(client, gain, "gain", 0, 0, {2}));
    EXPECT_EQ(run(control, "on-copy"), "");
    ASSERT_TRUE(changeParam(client, gain, "gain", 0, 0, {3}));
    EXPECT_EQ(run(control, "on-ab"), "");
    EXPECT_EQ(valueOf("gain"), 2);
    EXPECT_EQ(run(control, "on-ab"), "");
    EXPECT_EQ(valueOf("gain"), 3);
    EXPECT_EQ(run(control, "on-reset"), "");
    EXPECT_EQ(valueOf("gain"), 0);
    EXPECT_EQ(connector->takeSent(), (Sent{"update-shadow-preset", "exchange-shadow-preset",
                                           "exchange-shadow-preset", "activate-default-preset"}));
    EXPECT_EQ(connector->refused, Sent{});
}

} // namespace plugincontroltest
