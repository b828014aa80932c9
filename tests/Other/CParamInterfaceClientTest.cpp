// The user interface's parameter client against the real interface base in one process: ids per
// kind, listening, changes, resets, undo records and the history copy, preset operations and their
// replies, deinit's withdrawals, the handlers' ignored ids and cut messages, the connector
// failures of init, and updates sent from a host thread arriving on the user-interface thread.
#include "Core/NotesTestSupport.h"
#include "InterfaceTestSupport.h"

#include <thread>

using namespace tml;
using namespace tml::interfacetest;

namespace {

// Renders a change as one comparable line: group, first element, element count, then the values
// cut to integers. The value 7 for element 0 of group 0 gives "g0 f0 n1 7".
std::string changeLine(const CAudioParamChange& c) {
    std::string out = "g" + std::to_string(c.group) + " f" + std::to_string(c.firstElement) + " n" +
                      std::to_string(c.elementCount);
    // The values are printed as numbers only for the real data type and when the pointer is set;
    // otherwise the line ends after the count. One element can hold several values, so the loop
    // runs to count times element size.
    if (c.format.dataType == CAudioParamFormat::kReal && c.values)
        for (int i = 0; i < c.elementCount * c.format.elementSize; ++i)
            out += " " + std::to_string(int(c.values[i]));
    return out;
}

// Notes every call of the client in arrival order, so a test can compare both content and
// sequence, and keeps the thread the last call came on.
class ParamListener : public CParamInterfaceParamListener, public notestest::TNotes {
public:
    // The listener loads the info from the message stream itself. In the messages built below a
    // has-change integer follows the info, so this must read exactly one info record.
    CErrorList* onUpdateParamInfo(CPosInputStream& in) override {
        CAudioParamInfo info;
        TML_CHECK(info.load(in));
        log.push_back(std::string("info ") + (info.valid ? "valid" : "undefined"));
        thread = gettid();
        return nullptr;
    }
    void onUpdateParam(const CAudioParamChange& change) override {
        log.push_back(changeLine(change));
        thread = gettid();
    }
    // Zero until the first call, then overwritten by each one.
    pid_t thread = 0;
};

// Notes the registry's callbacks as text. It holds a pointer to the caller's id variable instead
// of a copy, so that variable has to outlive the callbacks.
class RegistryListener : public CParamInterfaceRegistryListener, public notestest::TNotes {
public:
    explicit RegistryListener(int32_t* id = nullptr) : idVariable(id) {}
    // The id is read at call time. A value copied at construction would still be the initial 0,
    // while reading through the pointer shows whether the id was set before this callback. A null
    // pointer is noted as 0.
    void onListen() override { log.push_back("listen " + std::to_string(idVariable ? *idVariable : 0)); }
    void onUpdateRegistry(bool factory, const CString& registryId, const CArray<CString*>& names,
                          int32_t current) override {
        std::string line = std::string(factory ? "factory " : "session ") + utf8(registryId) + " current " +
                           std::to_string(current) + " [";
        // The separator goes before each name except the first, so an empty list gives "[]" and
        // two names give "[a|b]".
        for (int i = 0; i < names.count(); ++i) line += (i ? "|" : "") + utf8(*names[i]);
        log.push_back(line + "]");
    }
    void onPresetData(int32_t tag, CAudioPreset& preset) override {
        log.push_back("preset " + std::to_string(tag) + " " + utf8(preset.name));
    }
    void onBankData(int32_t tag, CAudioPresetBank& bank) override {
        log.push_back("bank " + std::to_string(tag) + " " + std::to_string(bank.count()));
    }
    int32_t* idVariable;
};

class ParamClientTest : public InterfaceTestBase {
protected:
    void SetUp() override {
        InterfaceTestBase::SetUp();
        // The stand-in client holds id 0; the real one gets 1.
        real = addRealClient<CParamInterfaceClient>("test:param-interface-client", &connector);
        // A fatal failure in SetUp makes GoogleTest skip the test body, which uses the pointer
        // without checking it.
        ASSERT_NE(real, nullptr);
    }
    // Runs a message of the base on the real client as its connector delivers one.
    std::string deliver(CParamInterfaceMessage& m) {
        CMemoryBlock block;
        m.take(block);
        // As the connector delivers: its lock, then the client's.
        CCriticalSectionLock connection(real->connector->lock);
        // Taken after the connector's lock and, being the later local, released before it. Keep
        // this order the same as in delivery, since two threads taking the locks in opposite order
        // could deadlock.
        CCriticalSectionLock guard(real->deliveryLock);
        // Calls the client directly, without pumping the loop, so the handler has finished on
        // return and its error text reaches the test. An empty string means success.
        return takeMessage(real->deliverMessage(block.data(), block.size()));
    }
    static std::string gainName() { return "plugin.modMain.gain"; }

    CParamInterfaceClient* real = nullptr;
    RecordingClientConnector* connector = nullptr;
};

// An id is the client id times 65536 plus a running count from 1, so client 1 starts at 65537 and
// client 0 at 1. Parameters, undo records and registries count separately, which is why the first
// of each kind is 65537 here.
TEST_F(ParamClientTest, IdsCountPerKindFromTheClientIdAndRequestsTheHistoryAtInit) {
    EXPECT_EQ(real->clientId, 1);
    EXPECT_EQ(connector->client, real);
    // Taken before any listening, so the list holds the traffic of init alone. The checks after it
    // show that the answer has already arrived as well.
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"request-undo-history"});
    EXPECT_EQ(real->undoHistoryPos, 0);
    ASSERT_EQ(real->undoHistoryNames.count(), 1);
    EXPECT_EQ(utf8(*real->undoHistoryNames[0]), "Undo history start");

    ParamListener gain;
    EXPECT_EQ(real->listenParam(CString(gainName().c_str()), &gain), 65537);
    // A null listener is accepted and still uses up an id.
    EXPECT_EQ(real->listenParam(CString("plugin.modMain.mix"), nullptr), 65538);
    EXPECT_EQ(real->createUndoData(CString("A"), false, 0), 65537);
    int32_t registryId = 0;
    RegistryListener registry(&registryId);
    real->listenRegistry(CString("param-registry-io"), &registry, registryId);
    EXPECT_EQ(registryId, 65537);

    // The stand-in client, id 0, counts from 1 in the same way.
    EXPECT_EQ(listenParam(client, "gain"), 1);
}

TEST_F(ParamClientTest, ListeningChangingAndResettingRoundTrip) {
    ParamListener gain;
    ParamListener mix;
    const int32_t g = real->listenParam(CString(gainName().c_str()), &gain);
    const int32_t m = real->listenParam(CString("plugin.modMain.mix"), &mix);
    std::vector<std::string> log = gain.take();
    // Has to be fatal, because the next checks index the first three lines.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "info valid");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the line stays unchecked.
    EXPECT_EQ(log[1].rfind("g9999", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "g0 f0 n1 0");
    EXPECT_EQ(mix.take().size(), 5u); // info, the redefinition, three groups

    RealChange change(param("gain"), 0, 0, {7});
    // Undo id 0 names no record, so this change adds no history step.
    real->changeParam(g, change.change, 0);
    // No pump is needed: the in-process base has applied the value by the time the request
    // returns.
    EXPECT_EQ(valueOf("gain"), 7);
    // The client that sent the change is told of it like any other listener.
    EXPECT_EQ(gain.take(), std::vector<std::string>{"g0 f0 n1 7"});

    RealChange mixChange(param("mix"), 1, 0, {11});
    real->changeParam(m, mixChange.change, 0);
    real->resetParam(m, 1, 0, 0, true); // group 1 to the first default, that of group 0
    EXPECT_EQ(valueOf("mix", 1), 50);
    // Group and element -1 address everything. With the first-default flag off, group 1 goes back
    // to its own default 60 instead of the 50 it took from group 0.
    real->resetParam(m, -1, -1, 0, false);
    EXPECT_EQ(valueOf("mix", 1), 60);
    EXPECT_FALSE(mix.take().empty());

    // After unlisten the base sends nothing more for the id, and a second unlisten sends nothing.
    connector->takeSent();
    // Three calls, one message: the first withdraws the id, the second finds it gone, and 4711 was
    // not handed out at all.
    real->unlistenParam(g);
    real->unlistenParam(g);
    real->unlistenParam(4711);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"unlisten-param 65537"});
    EXPECT_EQ(real->paramListeners().count(), 1);
    real->changeParam(m, mixChange.change, 0);
    RealChange other(param("gain"), 0, 0, {3});
    // Applied to the parameter itself, past the client, so a base that still listened for the
    // withdrawn id would send an update now.
    param("gain")->applyChange(other.change, nullptr, CAudioParamChangeContext());
    EXPECT_TRUE(gain.take().empty());
}

// Follows one record from creation to a history step, back through an undo, and then a second
// record that is dropped. The client's copy of the history is checked after each stage.
TEST_F(ParamClientTest, UndoRecordsFillTheHistoryCopyAndMovingItUndoes) {
    ParamListener gain;
    const int32_t g = real->listenParam(CString(gainName().c_str()), &gain);
    // Attached after init, so the history answer that init asked for is not counted.
    TestEventCounter* changed = countEvents(real, "undo-history-changed");
    const int32_t undo = real->createUndoData(CString("Knob"), false, 0);
    RealChange change(param("gain"), 0, 0, {9});
    real->changeParam(g, change.change, undo);
    // The title given here replaces "Knob" from the creation, as the step's name below shows.
    real->submitUndoData(undo, CString("Gain edit"));
    // Creating the record and changing the parameter raise no event; submitting raises the one
    // counted.
    EXPECT_EQ(changed->count, 1);
    // The position indexes the names: 0 is the start entry and 1 the new step.
    EXPECT_EQ(real->undoHistoryPos, 1);
    ASSERT_EQ(real->undoHistoryNames.count(), 2);
    EXPECT_EQ(utf8(*real->undoHistoryNames[1]), "Gain edit");

    real->setUndoHistoryPos(0);
    EXPECT_EQ(valueOf("gain"), 0);
    EXPECT_EQ(real->undoHistoryPos, 0);
    // Moving back keeps the undone step in the list, so two names remain while the position is 0.
    EXPECT_EQ(real->undoHistoryNames.count(), 2);
    EXPECT_EQ(changed->count, 2);

    // A removed record leaves no step.
    const int32_t removed = real->createUndoData(CString("Gone"), false, 0);
    real->changeParam(g, change.change, removed);
    real->removeUndoData(removed);
    // Removing the record does not roll the value back. It stays 9, and the event count stays at 2
    // because the history has not changed.
    EXPECT_EQ(valueOf("gain"), 9);
    EXPECT_EQ(changed->count, 2);
}

TEST_F(ParamClientTest, PresetOperationsRoundTripToTheRegistryListener) {
    ParamListener gain;
    real->listenParam(CString(gainName().c_str()), &gain);
    // The listener keeps this variable's address and listenRegistry fills it, so the first request
    // below can use it right after the call.
    int32_t id = 0;
    RegistryListener registry(&id);
    real->listenRegistry(CString("param-registry"), &registry, id);
    // onListen runs with the id set, once the request has returned; the in-process connector has
    // delivered the registry's answers by then.
    EXPECT_EQ(registry.take(),
              (std::vector<std::string>{"session zz99 current 0 [zz99:Init|zz99:Loud]",
                                        "factory zz99 current -1 [zz99:Init|zz99:Loud]", "listen 65537"}));

    real->setCurrentProgram(id, 1);
    EXPECT_EQ(master->getCurrentPreset(), 1);
    EXPECT_EQ(valueOf("gain"), 6);
    // The program change may note other lines too, so the expected one is searched for instead of
    // comparing the whole log.
    const std::vector<std::string> log = registry.take();
    EXPECT_NE(std::find(log.begin(), log.end(), "session zz99 current 1 [zz99:Init|zz99:Loud]"), log.end());

    real->renamePreset(id, 1, CString("Quiet"));
    // The new name was given without the "zz99:" prefix, yet the registry reports it with the
    // prefix kept.
    EXPECT_EQ(registry.take().back(), "session zz99 current 1 [zz99:Init|zz99:Quiet]");

    // The tag 42 comes back with the answer and pairs it with its request. Program 1 is still
    // "zz99:Loud" here because the rename touched the session names, while true asks for the
    // factory preset.
    real->requestPreset(id, 42, true, 1, -1);
    real->requestBank(id, 43, false);
    EXPECT_EQ(registry.take(), (std::vector<std::string>{"preset 42 zz99:Loud", "bank 43 2"}));

    // A preset applied through the client; an id the base does not hold fails.
    CAudioPreset preset;
    fillPreset(preset, "zz99:Mine", {{"gain", {{-3}}}});
    EXPECT_TRUE(real->activatePreset(id, preset, -1));
    EXPECT_EQ(valueOf("gain"), -3);
    // The request gives a result, so the base's refusal of an id it does not hold comes back as
    // false.
    EXPECT_FALSE(real->activatePreset(id + 100, preset, -1));

    real->activateFactoryPreset(id, 0);
    EXPECT_EQ(valueOf("gain"), 0);

    // The default preset: set, changed away from, activated again.
    real->setDefaultPreset(id, preset);
    // Moves gain to 6 first, so the -3 seen afterwards must come from the default preset and not
    // from a value left standing.
    real->activateFactoryPreset(id, 1);
    EXPECT_EQ(valueOf("gain"), 6);
    real->activateDefaultPreset(id);
    EXPECT_EQ(valueOf("gain"), -3);

    // Unlisten sends once; the registry's later updates reach no listener.
    connector->takeSent();
    real->unlistenRegistry(id);
    real->unlistenRegistry(id);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"unlisten-registry 65537"});
    // Empties the log after the withdrawal, so whatever the direct selection below caused would
    // stand out.
    registry.take();
    master->selectPreset(0, nullptr);
    EXPECT_TRUE(registry.take().empty());
}

// Deinit withdraws parameters first and registries second, each in rising id order. The client's
// own tables keep their entries, while the base's parameter listeners are gone.
TEST_F(ParamClientTest, DeinitUnlistensInIdOrderAndKeepsTheTables) {
    ParamListener a;
    ParamListener b;
    RegistryListener r;
    real->listenParam(CString(gainName().c_str()), &a);
    real->listenParam(CString("plugin.modMain.mix"), &b);
    int32_t id = 0;
    real->listenRegistry(CString("param-registry-io"), &r, id);
    // Drops the listen requests, so that the next list holds what deinit sends.
    connector->takeSent();
    EXPECT_EQ(real->deinit(), nullptr);
    EXPECT_EQ(connector->takeSent(), (std::vector<std::string>{"unlisten-param 65537", "unlisten-param 65538",
                                                               "unlisten-registry 65537"}));
    EXPECT_EQ(real->paramListeners().count(), 2);
    EXPECT_EQ(real->registryListeners().count(), 1);
    // The connector lets go of the client, so its pointer must not be used after deinit.
    EXPECT_EQ(connector->client, nullptr);
    EXPECT_TRUE(base->paramListeners.isEmpty());
}

TEST_F(ParamClientTest, HandlersIgnoreUnknownIdsAndStopAtACutMessage) {
    ParamListener gain;
    const int32_t g = real->listenParam(CString(gainName().c_str()), &gain);
    gain.take();
    TestEventCounter* changed = countEvents(real, "undo-history-changed");

    CParamInterfaceMessage unknown("update-param");
    // The message ends right after the id. Its success shows that an unknown id is dismissed
    // before the handler tries to read a change.
    unknown.writeInt(g + 1);
    EXPECT_EQ(deliver(unknown), "");
    EXPECT_TRUE(gain.take().empty());

    // has-change 0 reaches the info operation alone, has-change 1 both.
    CAudioParamInfo info;
    {
        // The info is copied under the parameter's lock, and the inner block releases the lock
        // before the messages are built and delivered.
        CCriticalSectionLock guard(param("gain")->lock);
        info = param("gain")->info;
    }
    // The flag tells the handler whether a change record follows the info. With 0 the message ends
    // at the flag; with 1 the change is read and passed on after the info.
    for (int32_t hasChange : {0, 1}) {
        CParamInterfaceMessage m("update-param-info");
        m.writeInt(g);
        ASSERT_EQ(takeMessage(info.save(m.out())), "");
        m.writeInt(hasChange);
        RealChange change(param("gain"), 0, 0, {4});
        if (hasChange) {
            ASSERT_EQ(takeMessage(change.change.save(m.out())), "");
        }
        EXPECT_EQ(deliver(m), "");
        const std::vector<std::string> expected = hasChange
                                                      ? std::vector<std::string>{"info valid", "g0 f0 n1 4"}
                                                      : std::vector<std::string>{"info valid"};
        EXPECT_EQ(gain.take(), expected);
    }

    // An empty history: names emptied, position taken, event still raised.
    CParamInterfaceMessage history("update-undo-history");
    history.writeInt(3);
    history.writeInt(0);
    EXPECT_EQ(deliver(history), "");
    // The position is stored as sent, even though the name list is empty and 3 indexes nothing.
    // Code that uses it as an index must check the count first.
    EXPECT_EQ(real->undoHistoryPos, 3);
    EXPECT_EQ(real->undoHistoryNames.count(), 0);
    EXPECT_EQ(changed->count, 1);

    // A cut change record fails and calls nothing.
    CParamInterfaceMessage cut("update-param");
    // The stream ends one integer into the change record, so loading fails and the listener is not
    // called with a half-read change.
    cut.writeInt(g);
    cut.writeInt(1);
    EXPECT_NE(deliver(cut), "");
    EXPECT_TRUE(gain.take().empty());

    // Registry data of kind 2 is a preset; an unknown registry id is read and ignored.
    int32_t id = 0;
    RegistryListener registry(&id);
    real->listenRegistry(CString("param-registry-io"), &registry, id);
    registry.take();
    CAudioPreset preset;
    fillPreset(preset, "io:One", {});
    // Both passes send a complete message of id, tag 9, kind 2 and preset. Both succeed, but only
    // the first id has a listener, so the log ends up with a single line.
    for (int32_t target : {id, id + 5}) {
        CParamInterfaceMessage data("registry-data");
        data.writeInt(target);
        data.writeInt(9);
        data.writeInt(2);
        ASSERT_EQ(takeMessage(preset.save(data.out())), "");
        EXPECT_EQ(deliver(data), "");
    }
    EXPECT_EQ(registry.take(), std::vector<std::string>{"preset 9 io:One"});
}

// The three attributes are an empty name, a name that matches no object, and an existing object of
// the wrong type. Each must fail with its own message and leave the client without a connector.
TEST_F(ParamClientTest, InitFailsWithoutAUsableConnectorAndSendsNothing) {
    struct Case {
        const char* attribute;
        const char* message;
    };
    for (const Case& c :
         {Case{"", "Object name attribute 'client-connector' cannot be empty."},
          Case{"^nowhere", "Name attribute 'client-connector' refers to a non-existent object"},
          Case{"^counter-target", "Name attribute 'client-connector' refers to object"}}) {
        CObject* target = nullptr;
        // The target is made in the first pass and found again in the later ones. It has to exist
        // for the third case, which is about its type.
        if (!ui->findChild(CString("counter-target"))) {
            ASSERT_EQ(create(ui, "test:event-counter", "counter-target", {}, &target), "");
        }
        CObject* made = nullptr;
        // A failed init still hands back the object, which the checks below need.
        const std::string message =
            create(ui, "test:param-interface-client", "broken", {{"client-connector", c.attribute}}, &made);
        // Compared as a prefix, because the wrong-type message goes on after the part given in the
        // case.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        auto* broken = dynamic_cast<CParamInterfaceClient*>(made);
        ASSERT_NE(broken, nullptr);
        EXPECT_EQ(broken->connector, nullptr);
        // Requests before a successful init are dropped.
        EXPECT_FALSE(broken->activatePreset(1, CAudioPreset(), -1));
        // Destroyed at the end of each pass, so the next pass starts without the previous broken
        // client.
        CObject::destroyTree(made);
    }
}

// The test's own thread plays the user-interface thread. An update raised elsewhere must wait in
// the loop until that thread pumps it.
TEST_F(ParamClientTest, UpdatesFromAHostThreadArriveOnTheUserInterfaceThread) {
    ParamListener gain;
    real->listenParam(CString(gainName().c_str()), &gain);
    gain.take();
    const pid_t uiThread = gettid();
    std::thread host([&] {
        RealChange change(param("gain"), 0, 0, {5});
        param("gain")->applyChange(change.change, nullptr, CAudioParamChangeContext());
    });
    // Joining first makes sure the change is fully applied, so the empty log that follows means
    // the update is queued and not merely late.
    host.join();
    EXPECT_TRUE(gain.take().empty());
    while (loop.pendingMessageCount() > 0) loop.pump();
    EXPECT_EQ(gain.take(), std::vector<std::string>{"g0 f0 n1 5"});
    // Listening had already set this field; the update overwrites it, so a direct call from the
    // host thread would have left another id here.
    EXPECT_EQ(gain.thread, uiThread);
}

} // namespace
