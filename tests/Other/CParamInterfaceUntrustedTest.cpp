// Messages are untrusted input: a request cut short at any byte, an id that names a client no
// connector has registered, a group or element beyond a parameter's size, and an update whose count
// exceeds the bytes left are refused with an error and change nothing.
#include "InterfaceTestSupport.h"

#include <functional>

using namespace tml;
using namespace tml::interfacetest;

namespace {

// Sends damaged or out-of-range requests to the base and compares a text snapshot of its state
// from before and after. SetUp leaves live listener ids and an open undo record with a change in
// it, so the requests have something valid to refer to and a wrongly accepted one shows in the
// snapshot. Requests go in as bytes through process(), which returns the error text, or through a
// real client whose connector keeps the refused ones. The last test turns the direction round and
// sends a damaged update to the client.
class UntrustedTest : public InterfaceTestBase {
protected:
    void SetUp() override {
        // The base fixture comes first, since the ids below are obtained through its client.
        InterfaceTestBase::SetUp();
        gain = listenParam(client, "gain");
        registry = listenRegistry(client, "param-registry");
        undo = createUndoData(client, "Open");
        // The change stays in a record that is still open, so a submit or a removal that runs by
        // mistake alters the record count in state().
        EXPECT_TRUE(changeParam(client, gain, "gain", 0, 0, {1}, undo));
        // Drops the replies to the set-up requests, so that a later check for an empty log speaks
        // only of the test's own messages.
        client->take();
    }

    // Everything a request may change.
    std::string state() {
        // All parts are joined into one string, so a single comparison covers them and a failure
        // prints both sides.
        std::string out = std::to_string(valueOf("gain")) + "|" + std::to_string(valueOf("mix", 1)) + "|" +
                          std::to_string(base->paramListeners.count()) + "|" +
                          std::to_string(base->registryListeners.count()) + "|" +
                          std::to_string(base->undoRecords.count()) + "|" +
                          std::to_string(master->getCurrentPreset()) + "|" + utf8(master->getPresetName(0));
        COwnedArray<CString> entries;
        int32_t position = 0;
        base->getUndoHistory(entries, position);
        // Count and position both go in, as "count@position", because a move through the history
        // changes the position without adding an entry.
        out += "|" + std::to_string(entries.count()) + "@" + std::to_string(position);
        CAudioPreset defaults;
        master->capturePreset(defaults, false, -1);
        // The element counts catch what the values above miss: a change that appends to a group
        // leaves its first value as it was.
        return out + "|" + std::to_string(defaults.entries.count()) + "|" +
               std::to_string(provider.edits.size()) + "|" + sizes("gain") + sizes("mix");
    }
    // The element counts of a parameter's groups, as "[1,1,1]".
    std::string sizes(const char* relative) {
        CAudioParam* p = param(relative);
        // The guard lasts until the return, so all the counts come from the same state of the
        // parameter.
        CCriticalSectionLock guard(p->lock);
        std::string out = "[";
        for (int g = 0; g < p->values.groupCount(); ++g)
            out += (g ? "," : "") + std::to_string(p->values.elementCount(g));
        return out + "]";
    }

    // Ids from SetUp: two of listeners and one of the open undo record. The requests below name
    // their targets with them.
    int32_t gain = 0;
    int32_t registry = 0;
    int32_t undo = 0;
};

TEST_F(UntrustedTest, ARequestCutShortAtAnyByteFailsAndChangesNothing) {
    CAudioPreset preset;
    // The value -5 differs from the 1 that SetUp gave "gain", so a preset applied by mistake shows
    // in state().
    fillPreset(preset, "zz99:Sent", {{"gain", {{-5}}}});
    // Each function writes a complete set of arguments with usable ids, so that the cut is the
    // only reason for a refusal.
    const std::vector<std::pair<const char*, std::function<void(CParamInterfaceMessage&)>>> requests = {
        {"listen-param",
         [&](CParamInterfaceMessage& m) {
             m.writeString(CString("plugin.modMain.mix"));
             // 9 is below 65536 and so belongs to client 0, which is registered. The refusal has
             // to come from the missing bytes and not from the check of the client id.
             m.writeInt(9);
         }},
        {"change-param",
         [&](CParamInterfaceMessage& m) {
             m.writeInt(gain);
             m.writeInt(undo);
             RealChange change(param("gain"), 0, 0, {7, 8});
             // The change is saved straight into the message's own buffer behind the two ids, so
             // some of the cuts fall inside its data.
             EXPECT_EQ(takeMessage(change.change.save(m.out())), "");
         }},
        {"reset-param",
         [&](CParamInterfaceMessage& m) {
             for (int32_t v : {gain, -1, -1, undo, 1}) m.writeInt(v);
         }},
        {"create-undo-data",
         [&](CParamInterfaceMessage& m) {
             // One past the open record's id, so that the request does not name the record that
             // SetUp made.
             m.writeInt(undo + 1);
             m.writeString(CString("Title"));
             m.writeInt(1);
             m.writeInt(3);
         }},
        {"submit-undo-data",
         [&](CParamInterfaceMessage& m) {
             m.writeInt(undo);
             m.writeString(CString("Done"));
         }},
        {"remove-undo-data", [&](CParamInterfaceMessage& m) { m.writeInt(undo); }},
        {"set-undo-history-pos", [&](CParamInterfaceMessage& m) { m.writeInt(0); }},
        {"listen-registry",
         [&](CParamInterfaceMessage& m) {
             m.writeString(CString("param-registry-io"));
             m.writeInt(9);
         }},
        {"unlisten-registry", [&](CParamInterfaceMessage& m) { m.writeInt(registry); }},
        {"unlisten-param", [&](CParamInterfaceMessage& m) { m.writeInt(gain); }},
        {"set-current-program",
         [&](CParamInterfaceMessage& m) {
             for (int32_t v : {registry, 1}) m.writeInt(v);
         }},
        {"rename-preset",
         [&](CParamInterfaceMessage& m) {
             m.writeInt(registry);
             m.writeInt(0);
             m.writeString(CString("Renamed"));
         }},
        {"activate-factory-preset",
         [&](CParamInterfaceMessage& m) {
             for (int32_t v : {registry, 1}) m.writeInt(v);
         }},
        {"activate-preset",
         [&](CParamInterfaceMessage& m) {
             m.writeInt(registry);
             m.writeInt(-1);
             EXPECT_EQ(takeMessage(preset.save(m.out())), "");
         }},
        {"set-default-preset",
         [&](CParamInterfaceMessage& m) {
             m.writeInt(registry);
             EXPECT_EQ(takeMessage(preset.save(m.out())), "");
         }},
        {"request-preset",
         [&](CParamInterfaceMessage& m) {
             for (int32_t v : {registry, 1, 1, 1, 0}) m.writeInt(v);
         }},
        {"request-bank",
         [&](CParamInterfaceMessage& m) {
             for (int32_t v : {registry, 1, 1}) m.writeInt(v);
         }},
        {"activate-default-preset", [&](CParamInterfaceMessage& m) { m.writeInt(registry); }},
        {"exchange-shadow-preset", [&](CParamInterfaceMessage& m) { m.writeInt(registry); }},
        {"update-shadow-preset", [&](CParamInterfaceMessage& m) { m.writeInt(registry); }},
        {"request-undo-history", [&](CParamInterfaceMessage& m) { m.writeInt(0); }},
    };
    const std::string before = state();
    for (const auto& [event, fill] : requests) {
        CParamInterfaceMessage m(event);
        fill(m);
        const Bytes full = bytesOf(m);
        // The cuts start right behind the name, where no argument is left. For "unlisten-param"
        // this is 4 + 14 = 18 of 22 bytes, so the cuts run from 18 to 21, the last one leaving
        // three bytes of the int32.
        const size_t nameEnd = 4 + std::string(event).size();
        // The full length is excluded, because the whole request is valid and would change the
        // state.
        for (size_t cut = nameEnd; cut < full.size(); ++cut) {
            const Bytes shortened(full.begin(), full.begin() + long(cut));
            EXPECT_NE(process(shortened), "") << event << " cut at " << cut;
            // Comparing after every cut shows the exact byte at which a handler acts too early. A
            // handler must have read its last argument before it changes anything.
            EXPECT_EQ(state(), before) << event << " cut at " << cut;
        }
    }
    EXPECT_TRUE(client->take().empty());
    EXPECT_EQ(client->connector->pendingCount(), 0);
}

TEST_F(UntrustedTest, IdsOfUnregisteredClientsAreRefused) {
    const std::string before = state();
    CParamInterfaceMessage listen("listen-param");
    listen.writeString(CString("plugin.modMain.mix"));
    // The upper half of a listener id names the client: 7 * 65536 + 1 is number 1 of client 7,
    // which no connector has registered.
    listen.writeInt(7 * 65536 + 1);
    EXPECT_EQ(process(bytesOf(listen)), "Unknown client id 7.");
    CParamInterfaceMessage registryListen("listen-registry");
    registryListen.writeString(CString("param-registry"));
    // -65536 has the upper half -1. That value means every client in a broadcast, but a listener
    // must belong to one registered client.
    registryListen.writeInt(-65536);
    EXPECT_EQ(process(bytesOf(registryListen)), "Unknown client id -1.");
    CParamInterfaceMessage history("request-undo-history");
    // Here the argument is the client id itself, not a listener id with the client in its upper
    // half.
    history.writeInt(3);
    EXPECT_EQ(process(bytesOf(history)), "Unknown client id 3.");
    for (const char* event : {"request-viz-data", "request-sample-rate", "request-group-count"}) {
        CParamInterfaceMessage request(event);
        // A request is answered to one client, so the -1 that sendBaseData() takes for all of them
        // is refused here.
        request.writeInt(-1);
        EXPECT_EQ(process(bytesOf(request)), "Unknown client id -1.") << event;
    }
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(client->take().empty());
}

TEST_F(UntrustedTest, GroupsAndElementsBeyondAParameterAreRefused) {
    // The editor's client; "mix" holds the groups 50; 60; 70, and the instance has two channel groups.
    RecordingClientConnector* connector = nullptr;
    auto* editor = addRealClient<CParamInterfaceClient>("test:param-interface-client", &connector);
    ASSERT_NE(editor, nullptr);
    const int32_t mix = editor->listenParam(CString("plugin.modMain.mix"), nullptr);
    int32_t registryId = 0;
    editor->listenRegistry(CString("param-registry"), nullptr, registryId);
    // The record is created before the snapshot is taken, so its place in the record count is the
    // same on both sides of each comparison.
    const int32_t copyUndo = editor->createUndoData(CString("Copy to"), false, 0);
    CAudioParam* mixParam = param("mix");
    // The editor's group copy: the source group's row as the destination group's new row.
    auto copyGroup = [&](int32_t source, int32_t destination) {
        std::vector<double> row;
        {
            // The inner block ends the guard before the request is sent. The base runs the request
            // at once on this thread, and no lock of the parameter is held here meanwhile.
            CCriticalSectionLock guard(mixParam->lock);
            for (int32_t e = 0; e < mixParam->values.elementCount(source); ++e)
                row.push_back(mixParam->values.row(source)[e]);
        }
        RealChange change(mixParam, destination, 0, row, true);
        editor->changeParam(mix, change.change, copyUndo);
    };
    // Writes the single value 1 at element "first". An index equal to the group's size appends and
    // a larger one is refused: with one element in group 0, 1 is accepted and 2 is not.
    auto changeAt = [&](int32_t group, int32_t first) {
        RealChange change(mixParam, group, first, {1});
        editor->changeParam(mix, change.change, copyUndo);
    };
    CAudioPreset preset;
    fillPreset(preset, "zz99:Sent", {{"gain", {{-5}}}});

    // Each send must make exactly one request, because the loop expects one refusal and replays
    // only the connector's last bytes.
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* error;
    };
    // Some indices lie just past the limit and others near the top of the int32 range. The bounds
    // have to hold without adding to the index first, as 0x7FFFFFFF + 1 no longer fits an int32.
    const Case cases[] = {
        {"copy to group 3", [&] { copyGroup(0, 3); },
         "Group 3 lies outside the 3 groups of 'plugin.modMain.mix'."},
        {"change of a redefinition", [&] { changeAt(CAudioParamChange::kRedefine, 0); },
         "Group 9999 lies outside the 3 groups of 'plugin.modMain.mix'."},
        {"change far behind the group", [&] { changeAt(1, 0x07FFFFFF); },
         "Element 134217727 lies beyond the 1 elements of group 1 of 'plugin.modMain.mix'."},
        {"change behind the group", [&] { changeAt(0, 2); },
         "Element 2 lies beyond the 1 elements of group 0 of 'plugin.modMain.mix'."},
        {"reset far behind the group", [&] { editor->resetParam(mix, 1, 0x7FFFFFFF, copyUndo, false); },
         "Element 2147483647 lies beyond the 1 elements of group 1 of 'plugin.modMain.mix'."},
        {"reset of group 3", [&] { editor->resetParam(mix, 3, -1, copyUndo, false); },
         "Group 3 lies outside the 3 groups of 'plugin.modMain.mix'."},
        {"preset for a group far outside",
         [&] { EXPECT_FALSE(editor->activatePreset(registryId, preset, 0x0BFFFFFF)); },
         "Group 201326591 lies outside the 2 groups of 'plugin.param-registry'."},
        {"preset for group -2", [&] { EXPECT_FALSE(editor->activatePreset(registryId, preset, -2)); },
         "Group -2 lies outside the 2 groups of 'plugin.param-registry'."},
    };
    const std::string before = state();
    for (const Case& c : cases) {
        // Cleared for each case, so that the expected size of 1 belongs to this case alone.
        connector->refused.clear();
        c.send();
        EXPECT_EQ(connector->refused.size(), 1u) << c.what;
        EXPECT_EQ(state(), before) << c.what;
        // The same bytes once more, for the error that the client learns only as a failure.
        EXPECT_EQ(process(connector->last), c.error) << c.what;
        // The replay runs the request a second time, so the state is compared again.
        EXPECT_EQ(state(), before) << c.what;
    }

    // Next to them: the instance's last channel group, the parameter's last group, a group's end.
    connector->refused.clear();
    // Group 1 is the last of the instance's two channel groups. The -5 arrives in that group of
    // "gain", as checked below.
    EXPECT_TRUE(editor->activatePreset(registryId, preset, 1));
    copyGroup(0, 2);
    changeAt(0, 1);
    // Depends on the change just before, which made group 0 two elements long, so that index 2 is
    // now its end. In the cases above the same index was refused for a change.
    editor->resetParam(mix, 0, 2, copyUndo, false);
    EXPECT_TRUE(connector->refused.empty());
    EXPECT_EQ(valueOf("gain", 1), -5);
    EXPECT_EQ(sizes("mix"), "[3,0,1]");
    // This group held 70 until the copy replaced its row with the 50 of group 0.
    EXPECT_EQ(valueOf("mix", 2), 50);
    EXPECT_EQ(valueOf("mix", 0, 1), 1);
    // The reset appended this element and gave it the default 50, next to the 1 that the change
    // wrote at index 1.
    EXPECT_EQ(valueOf("mix", 0, 2), 50);
}

TEST_F(UntrustedTest, AnUpdateWhoseCountExceedsTheBytesLeftIsRefused) {
    CParamInterfaceMessage names("update-registry");
    for (int32_t v : {registry, 0}) names.writeInt(v);
    names.writeString(CString("zz99"));
    names.writeInt(0);
    // 1 << 28 is 268435456, a positive int32, so a check for negative counts alone would let it
    // pass. It has to be compared with the bytes that remain.
    names.writeInt(1 << 28); // far more names than bytes
    names.writeString(CString("zz99:Init"));
    CMemoryBlock block;
    names.take(block);
    logtest::LogRecorder recorder;
    baseConnector->sendBaseData(0, block); // delivered at once: this is the user-interface thread
    EXPECT_TRUE(client->take().empty());

    const Bytes bytes = {2, 0, 0, 0, 'a', 'b'};
    CMemoryReader in(bytes.data(), int(bytes.size()));
    int32_t count = 0;
    EXPECT_EQ(takeMessage(CParamInterfaceMessage::readCount(in, 1, count)), ""); // two one-byte items fit
    EXPECT_EQ(count, 2);
    CMemoryReader again(bytes.data(), int(bytes.size()));
    // The second argument is the least size of one item. Two items of 4 bytes need 8, but only 2
    // bytes follow the count.
    EXPECT_EQ(takeMessage(CParamInterfaceMessage::readCount(again, 4, count)),
              "Count 2 exceeds the 2 bytes left.");
    // Four 0xFF bytes read as -1. The sign needs its own check, since -1 * 4 is less than the 0
    // bytes left and would pass a plain comparison.
    const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF};
    CMemoryReader minus(negative.data(), int(negative.size()));
    EXPECT_EQ(takeMessage(CParamInterfaceMessage::readCount(minus, 4, count)),
              "Count -1 exceeds the 0 bytes left.");
}

} // namespace
