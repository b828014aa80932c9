/*
 * Drives both ends of the parameter messaging in one process and turns what the interface side
 * receives into text that a test can compare. The fixture builds the instance tree first and the
 * editor tree second; a request then goes from a helper such as listenParam through
 * TestInterfaceClient::send and its connector to the base. Messages for the client reach its event
 * handlers, which decode them and append a line to the log, after comparing a rewritten copy with
 * the received bytes where they build one. The handlers share messageReader and the state set by
 * begin, so begin has to run before anything is read. TestProvider answers for the plug-in core
 * from plain fields, and RecordingClientConnector can hold requests back. TearDown destroys the
 * editor before the instance tree.
 */
#pragma once
// Helpers of the message interface tests: a plug-in instance built from "Interface.xml" (its base
// connector, interface base, collector and registries, the interface base attached with a recording
// data provider), an editor tree of its own on a headless message loop whose root points at the
// instance ("BaseConnectorRootPtr"), and a test client below its "ui" event-bridge object that
// plays the user interface's side: it sends requests, decodes every update and reply into a line of
// its log, checks that the message reads back into the same bytes, and notes the thread it ran on.
#include "Audio/RegistryTestSupport.h"

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CNotifyServer.h"
#include "Core/CTimer.h"
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamInterfaceUni.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CUIClassTags.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace tml::interfacetest {

using namespace tml::audiotest;

// The user interface's end as the tests play it.
class TestInterfaceClient : public CObject, public CParamInterfaceReceiver {
    TML_OBJECT_CLASS(TestInterfaceClient)

public:
    // Each name bound here is spelled again in its handler. Where a handler rewrites the message,
    // the copy starts with that name and is compared byte for byte, so a spelling that differs
    // shows up as a fault.
    static void describe(CClassBinder<TestInterfaceClient>& binder) {
        TML_BIND_EVENT(binder, "update-param-info", onUpdateParamInfo);
        TML_BIND_EVENT(binder, "update-param", onUpdateParam);
        TML_BIND_EVENT(binder, "update-registry", onUpdateRegistry);
        TML_BIND_EVENT(binder, "update-undo-history", onUpdateUndoHistory);
        TML_BIND_EVENT(binder, "registry-data", onRegistryData);
        TML_BIND_EVENT(binder, "start-viz", onStartViz);
        TML_BIND_EVENT(binder, "stop-viz", onStopViz);
        TML_BIND_EVENT(binder, "clear-client", onClearClient);
        TML_BIND_EVENT(binder, "update-sample-rate", onUpdateSampleRate);
        TML_BIND_EVENT(binder, "update-io-channel-counts", onUpdateIoChannelCounts);
        TML_BIND_EVENT(binder, "update-internal-channel-count", onUpdateInternalChannelCount);
        TML_BIND_EVENT(binder, "update-group-count", onUpdateGroupCount);
        TML_BIND_EVENT(binder, "viz-data", onVizData);
        TML_BIND_EVENT(binder, "export-slot-names", onExportSlotNames);
    }

    // The connector is looked up through the "client-connector" attribute, so it has to exist
    // before the client is created. The thread that runs init becomes the one on which begin
    // expects all later messages.
    CErrorList* init() override {
        TML_CHECK_OWNER(CObject::init(), fullName());
        TML_CHECK_OWNER(findObjectByAttr(connector, CString("client-connector"), true), fullName());
        connector->setClient(this);
        clientId = connector->clientId;
        uiThread = gettid();
        return nullptr;
    }
    // Detaches from the connector before the object goes, so that the connector keeps no pointer
    // to a dead client. The null test covers an init that failed before it found the connector.
    CErrorList* deinit() override {
        if (connector) connector->setClient(nullptr);
        return CObject::deinit();
    }
    CObject* receiverObject() override { return this; }

    // Sends a request; true when the base ran it without error.
    bool send(CParamInterfaceMessage& message) {
        // The message is moved into a block because the connector takes whole encoded messages;
        // its result is returned unchanged, so a test can also expect a refusal.
        CMemoryBlock block;
        message.take(block);
        return connector->sendClientData(block);
    }
    // The next id of a kind, as clients make them.
    int32_t nextId(int32_t& count) { return clientId * 65536 + ++count; }

    // The log since the last call, and whether every message ran on the user-interface thread and
    // read back into its own bytes.
    std::vector<std::string> take() {
        // Swapping under the lock empties the log in the same step, so a line recorded at the same
        // time lands either in this result or in the next one, never in both.
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> out;
        out.swap(m_log);
        return out;
    }
    // Returns a copy and clears nothing, unlike take, so a fault from early in a test is still
    // there when the test ends.
    std::vector<std::string> faults() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_faults;
    }

    CParamInterfaceClientConnector* connector = nullptr;
    // Copied from the connector in init; it is the high part of the ids nextId makes and stays -1
    // until then.
    int32_t clientId = -1;
    pid_t uiThread = 0;
    // Running counts for nextId, one per kind of id. With clientId 2 the third parameter id is 2 *
    // 65536 + 3 = 131075. Because the kinds count separately, a parameter and a registry entry of
    // the same client can have the same number.
    int32_t paramIds = 0;
    int32_t registryIds = 0;
    int32_t undoIds = 0;

private:
    // The message being handled, from its event name on; call first in a handler.
    void begin(const char* event) {
        // The reader already stands behind the event name when a handler starts. Stepping back
        // from the data pointer by the position gives the first byte of the message, so m_raw
        // covers the name as well as the payload.
        m_event = event;
        int64_t position = 0;
        (void)messageReader.getPosition(position);
        const uint8_t* rest = messageReader.getDataPointer();
        int64_t size = 0;
        (void)messageReader.getSize(size);
        // With a null data pointer there is nothing to step back from; m_raw is left empty and
        // record then skips its byte comparison.
        m_raw.assign(rest ? reinterpret_cast<const char*>(rest - position) : "", rest ? size_t(size) : 0);
        if (gettid() != uiThread) fault(std::string(event) + " ran off the user-interface thread");
    }
    // Records a decoded message; copy holds the message written again from what was read.
    void record(const std::string& line, CParamInterfaceMessage* copy) {
        // A null copy means that the handler did not rebuild the message, so only the log line is
        // kept.
        if (copy) {
            CMemoryBlock block;
            copy->take(block);
            const std::string again(reinterpret_cast<const char*>(block.data()), size_t(block.size()));
            // This must stay ahead of the guard below: fault locks m_lock itself, and locking a
            // std::mutex twice on one thread is undefined behaviour and would usually hang.
            if (!m_raw.empty() && again != m_raw) fault(m_event + " does not read back into its bytes");
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_log.push_back(line);
    }
    void fault(const std::string& text) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_faults.push_back(text);
    }
    // Gives group, first element and element count, then the values when they are real numbers and
    // present. Two elements of size 1 from element 1 of group 0, holding 60 and 70, give "g0 f1 n2
    // 60 70"; other formats stop after "n2".
    static std::string changeText(const CAudioParamChange& c) {
        std::string out = "g" + std::to_string(c.group) + " f" + std::to_string(c.firstElement) + " n" +
                          std::to_string(c.elementCount);
        if (c.format.dataType == CAudioParamFormat::kReal && c.values) {
            // An element may consist of several numbers, so the loop runs over count times size: 2
            // elements of size 3 print 6 values.
            for (int i = 0; i < c.elementCount * c.format.elementSize; ++i) {
                char text[32];
                std::snprintf(text, sizeof text, " %g", c.values[i]);
                out += text;
            }
        }
        return out;
    }

    // The payload is the id, the parameter's description and a flag, followed by a change only
    // when the flag is not zero. The copy is written in exactly this order, since any other order
    // would fail the comparison in record.
    CErrorList* onUpdateParamInfo() {
        begin("update-param-info");
        int32_t id = 0;
        int32_t hasChange = 0;
        CAudioParamInfo info;
        TML_CHECK(messageReader.readInt(id));
        TML_CHECK(info.load(messageReader));
        TML_CHECK(messageReader.readInt(hasChange));
        CParamInterfaceMessage copy("update-param-info");
        copy.writeInt(id);
        TML_CHECK(info.save(copy.out()));
        copy.writeInt(hasChange);
        std::string line = "info " + std::to_string(id) + (info.valid ? " valid" : " undefined");
        // Without a change the line ends after "valid" or "undefined"; with one it goes on, as in
        // "info 65537 valid g0 f0 n1 6".
        if (hasChange) {
            CAudioParamChangeBuffer buffer;
            CAudioParamChange change;
            TML_CHECK(CAudioParamChange::load(buffer, messageReader, change));
            TML_CHECK(change.save(copy.out()));
            line += " " + changeText(change);
        }
        record(line, &copy);
        return nullptr;
    }
    // Logs a change of a listened parameter under the id the client chose, for example "param
    // 65537 g0 f0 n1 6". A test can match it with the id that listenParam returned.
    CErrorList* onUpdateParam() {
        begin("update-param");
        int32_t id = 0;
        CAudioParamChangeBuffer buffer;
        CAudioParamChange change;
        TML_CHECK(messageReader.readInt(id));
        TML_CHECK(CAudioParamChange::load(buffer, messageReader, change));
        CParamInterfaceMessage copy("update-param");
        copy.writeInt(id);
        TML_CHECK(change.save(copy.out()));
        record("param " + std::to_string(id) + " " + changeText(change), &copy);
        return nullptr;
    }
    // The head fields and the count are copied before the names are read, because the copy has to
    // grow in the order of the original. The names end up between brackets, separated by bars.
    CErrorList* onUpdateRegistry() {
        begin("update-registry");
        int32_t id = 0;
        int32_t kind = 0;
        CString registryId;
        int32_t current = 0;
        int32_t count = 0;
        TML_CHECK(messageReader.readInt(id));
        TML_CHECK(messageReader.readInt(kind));
        TML_CHECK(messageReader.readString(registryId));
        TML_CHECK(messageReader.readInt(current));
        TML_CHECK(CParamInterfaceMessage::readCount(messageReader, 4, count));
        CParamInterfaceMessage copy("update-registry");
        copy.writeInt(id);
        copy.writeInt(kind);
        copy.writeString(registryId);
        copy.writeInt(current);
        copy.writeInt(count);
        std::string line = "registry " + std::to_string(id) + " kind " + std::to_string(kind) + " " +
                           utf8(registryId) + " current " + std::to_string(current) + " [";
        // The separator goes before every name but the first, so two names give "[a|b]" and a
        // count of zero gives "[]".
        for (int32_t i = 0; i < count; ++i) {
            CString name;
            TML_CHECK(messageReader.readString(name));
            copy.writeString(name);
            line += (i ? "|" : "") + utf8(name);
        }
        record(line + "]", &copy);
        return nullptr;
    }
    // Works like onUpdateRegistry, but the head is only the position in the history: two entries
    // at position 1 are logged as "history 1 [first|second]".
    CErrorList* onUpdateUndoHistory() {
        begin("update-undo-history");
        int32_t position = 0;
        int32_t count = 0;
        TML_CHECK(messageReader.readInt(position));
        TML_CHECK(CParamInterfaceMessage::readCount(messageReader, 4, count));
        CParamInterfaceMessage copy("update-undo-history");
        copy.writeInt(position);
        copy.writeInt(count);
        std::string line = "history " + std::to_string(position) + " [";
        for (int32_t i = 0; i < count; ++i) {
            CString entry;
            TML_CHECK(messageReader.readString(entry));
            copy.writeString(entry);
            line += (i ? "|" : "") + utf8(entry);
        }
        record(line + "]", &copy);
        return nullptr;
    }
    // The third integer decides how the rest is read: anything but zero means a single preset,
    // zero means a whole bank. It is not logged itself, but the word "preset" or "bank" in the
    // line shows which branch ran.
    CErrorList* onRegistryData() {
        begin("registry-data");
        int32_t id = 0;
        int32_t tag = 0;
        int32_t kind = 0;
        TML_CHECK(messageReader.readInt(id));
        TML_CHECK(messageReader.readInt(tag));
        TML_CHECK(messageReader.readInt(kind));
        CParamInterfaceMessage copy("registry-data");
        copy.writeInt(id);
        copy.writeInt(tag);
        copy.writeInt(kind);
        std::string line = "data " + std::to_string(id) + " tag " + std::to_string(tag);
        if (kind) {
            CAudioPreset preset;
            TML_CHECK(preset.load(messageReader));
            TML_CHECK(preset.save(copy.out()));
            line += " preset " + utf8(preset.name) + " entries " + std::to_string(preset.entries.count());
        } else {
            CAudioPresetBank bank;
            TML_CHECK(bank.load(messageReader));
            TML_CHECK(bank.save(copy.out()));
            line += " bank presets " + std::to_string(bank.count());
        }
        record(line, &copy);
        return nullptr;
    }
    CErrorList* onStartViz() { return plain("start-viz"); }
    CErrorList* onStopViz() { return plain("stop-viz"); }
    CErrorList* onClearClient() { return plain("clear-client"); }
    // Handles messages that consist of the event name alone. A data pointer that is not null means
    // bytes follow the name, which is recorded as a fault. The log line is the bare event name.
    CErrorList* plain(const char* event) {
        begin(event);
        if (messageReader.getDataPointer()) fault(std::string(event) + " carries a payload");
        CParamInterfaceMessage copy(event);
        record(event, &copy);
        return nullptr;
    }
    CErrorList* onUpdateSampleRate() {
        begin("update-sample-rate");
        int32_t sequence = 0;
        double rate = 0.0;
        TML_CHECK(messageReader.readInt(sequence));
        TML_CHECK(messageReader.readDouble(rate));
        CParamInterfaceMessage copy("update-sample-rate");
        copy.writeInt(sequence);
        copy.writeDouble(rate);
        char text[64];
        // The %g format keeps six significant digits and drops trailing zeros, so sequence 3 at
        // 48000.0 reads "rate 3 48000", and a rate that needs more digits is rounded in the log.
        std::snprintf(text, sizeof text, "rate %d %g", int(sequence), rate);
        record(text, &copy);
        return nullptr;
    }
    CErrorList* onUpdateIoChannelCounts() { return counts("update-io-channel-counts", "io", 3); }
    CErrorList* onUpdateInternalChannelCount() {
        return counts("update-internal-channel-count", "internal", 1);
    }
    CErrorList* onUpdateGroupCount() { return counts("update-group-count", "groups", 1); }
    // Reads n integers and logs them after head, so "io" with three values gives a line such as
    // "io 2 2 1". The number n is fixed by the caller and not carried in the message.
    CErrorList* counts(const char* event, const char* head, int n) {
        begin(event);
        CParamInterfaceMessage copy(event);
        std::string line = head;
        for (int i = 0; i < n; ++i) {
            int32_t value = 0;
            TML_CHECK(messageReader.readInt(value));
            copy.writeInt(value);
            line += ' ';
            line += std::to_string(value);
        }
        record(line, &copy);
        return nullptr;
    }
    // Reads only the time in front and passes no copy to record, so neither the time nor what
    // follows it is checked or logged. Only the arrival and the thread are noted.
    CErrorList* onVizData() {
        begin("viz-data");
        double time = 0.0;
        TML_CHECK(messageReader.readDouble(time));
        record("viz-data", nullptr);
        return nullptr;
    }
    // Notes the arrival without decoding the payload, so a test learns that the message came but
    // not which names it held.
    CErrorList* onExportSlotNames() {
        begin("export-slot-names");
        record("export-slot-names", nullptr);
        return nullptr;
    }

    // Guards m_log and m_faults, so a test can collect them while a message arrives on another
    // thread. m_event and m_raw are used without it.
    std::mutex m_lock;
    std::vector<std::string> m_log;
    std::vector<std::string> m_faults;
    // Set by begin and read by record for the message being handled; both are overwritten by the
    // next message.
    std::string m_event;
    std::string m_raw;
};

// The plug-in core as the interface base sees it: fixed answers, recorded gestures.
class TestProvider : public CAudioInterfaceDataProvider {
public:
    int32_t getInternalChannelCount() override { return internalChannels; }
    int32_t getGroupCount() override { return groups; }
    int32_t getInputChannelCount() override { return inputs; }
    int32_t getOutputChannelCount() override { return outputs; }
    int32_t getSidechainChannelCount() override { return sidechains; }
    double getSampleRate() override { return sampleRate; }
    // Gestures are kept in the order of arrival as text, "begin", the parameter's name and then
    // group:element, so element 2 of group 1 ends in "1:2". Begin and end share one list, which
    // lets a test check how they are paired.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override {
        edits.push_back("begin " + utf8(*param->name) + " " + std::to_string(group) + ":" +
                        std::to_string(element));
    }
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override {
        edits.push_back("end " + utf8(*param->name) + " " + std::to_string(group) + ":" +
                        std::to_string(element));
    }
    // Only counts the request; no labels are imported.
    void importChannelLabels() override { ++imports; }

    // The counts the audio side answers with.
    int32_t internalChannels = 4;
    // Tests may change these fields, and the getters return the new value from the next call on.
    // Nothing here tells the base about such a change.
    int32_t groups = 2;
    int32_t inputs = 2;
    int32_t outputs = 2;
    int32_t sidechains = 1;
    double sampleRate = 48000.0;
    std::vector<std::string> edits;
    int imports = 0;
};

// A client connector that notes the event name and the int32 fields after it (up to three) of
// every message it sends before it runs it on the base, the bytes of the last one, and the names of
// those the base refused.
class RecordingClientConnector : public CParamInterfaceClientConnectorUni {
    TML_OBJECT_CLASS(RecordingClientConnector)

public:
    bool sendClientData(CMemoryBlock& message) override {
        // A reader of its own looks into the bytes, so the message itself is passed on unchanged
        // below.
        CMemoryReader reader(message.data(), message.size());
        CString event;
        // A message whose event name cannot be read is logged as "?" and is still held or sent on
        // like the others.
        std::string line = takeMessage(reader.readString(event)).empty() ? utf8(event) : "?";
        // Only these three requests have their id added, as in "unlisten-param 65537"; other
        // requests are logged by event name alone. If the id cannot be read, the name stands by
        // itself.
        if (line == "unlisten-param" || line == "unlisten-registry" || line == "unlisten-viz") {
            int32_t id = 0;
            if (takeMessage(reader.readInt(id)).empty()) line += " " + std::to_string(id);
        }
        sent.push_back(line);
        last.assign(message.data(), message.data() + message.size());
        // A held message is reported as sent, so the caller carries on as if the base had accepted
        // it, and refused gets no entry for it even if the base rejects it later.
        if (holding) {
            held.emplace_back(message.data(), message.data() + message.size());
            return true;
        }
        const bool ran = CParamInterfaceClientConnectorUni::sendClientData(message);
        if (!ran) refused.push_back(line);
        return ran;
    }
    // Empties sent and leaves last and refused as they are.
    std::vector<std::string> takeSent() {
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }

    // Hands the held messages to the audio side, in order, and stops holding.
    void releaseHeld() {
        // Cleared before the loop, so a request that is sent in reaction to one of these goes
        // straight to the base instead of being held.
        holding = false;
        std::vector<Bytes> messages;
        // The list is moved to a local one first, so held is already empty and nothing that
        // happens during the loop can change the list being walked.
        messages.swap(held);
        for (Bytes& bytes : messages) {
            CMemoryBlock block;
            block.assign(bytes.data(), int(bytes.size()));
            // The qualified call goes past the override above, so the messages are not entered in
            // sent a second time. Its result is dropped, so refused does not grow here.
            CParamInterfaceClientConnectorUni::sendClientData(block);
        }
    }

    std::vector<std::string> sent;
    Bytes last;
    std::vector<std::string> refused;
    // While set, messages are recorded and kept instead of reaching the audio side, as when its
    // answers come later.
    bool holding = false;
    std::vector<Bytes> held;
};

// Counts the events it is subscribed to with the handler "count".
class TestEventCounter : public CObject {
    TML_OBJECT_CLASS(TestEventCounter)

public:
    static void describe(CClassBinder<TestEventCounter>& binder) {
        TML_BIND_EVENT_ARGS(binder, "count", onCount);
    }
    // Counts the event and keeps its "title-message", when it has one.
    CErrorList* onCount(CAttrMap* arguments) {
        // An event without arguments still counts, and it resets lastMessage to an empty string,
        // so the text always belongs to the latest event.
        ++count;
        lastMessage = arguments ? arguments->getString(CString("title-message")) : CString();
        return nullptr;
    }
    int count = 0;
    CString lastMessage;
};

// The table is static, so the pointer stays valid after the call, and it closes with the end row
// because no length is passed along with it. The tags are those that the create calls of the
// fixture use.
inline const CClassTagEntry* interfaceTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<CTimer>("core:timer"),
        classRow<TestEventCounter>("test:event-counter"),
        classRow<TestInterfaceClient>("test:interface-client"),
        classRow<CParamInterfaceClient>("test:param-interface-client"),
        classRow<RecordingClientConnector>("test:recording-client-connector"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The order in SetUp matters: class rows and definitions come first, then the factory bank, the
// instance, its parameters, the start of the collector, the data provider and last the editor with
// its first client. A subclass extends it through the three virtual methods, which SetUp calls at
// the right moments.
class InterfaceTestBase : public objecttest::TreeTestBase {
protected:
    void SetUp() override {
        pointStoresOnce();
        CResourceMap::fillFromLinkedTable();
        ASSERT_EQ(CBridgeWindowClass::init(CString("Test Orlan ")), nullptr);
        std::vector<const CClassTagEntry*> rows = {CAudioClassTags::rows(), CParamInterfaceClassTags::rows(),
                                                   CUIClassTags::rows(), interfaceTestRows()};
        for (const CClassTagEntry* table : moreRows()) rows.push_back(table);
        setUpTrees(rows);
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/Other/Interface.xml"), true)), "");
        addDefinitions();
        // A failed ASSERT inside addDefinitions returns only from that method, so SetUp has to
        // look for the failure itself and stop.
        if (HasFatalFailure()) return;
        // A factory bank of two programs.
        CAudioPresetBank bank;
        fillPreset(*bank.addPreset(), "zz99:Init", {{"gain", {{0}}}, {"mix", {{50}, {60}, {70}}}});
        fillPreset(*bank.addPreset(), "zz99:Loud", {{"gain", {{6}}}, {"mix", {{80}, {81}}}});
        CMemoryWriteBuffer out;
        ASSERT_EQ(takeMessage(bank.saveBlock(out)), "");
        // Embedded before the instance is created below, so the bank is already in place while the
        // instance's objects initialise.
        embedResource("Test/Interface/FactoryROM.cbf", contentOf(out));

        ASSERT_EQ(takeMessage(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr,
                                                nullptr)),
                  "");
        ASSERT_NE(plugin, nullptr);
        base = dynamic_cast<CAudioInterfaceBase*>(plugin->findChild(CString("interface-base")));
        baseConnector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
            plugin->findChild(CString("interface-base-connector")));
        collector = dynamic_cast<CAudioParamCollector*>(plugin->findChild(CString("param-collector")));
        master = dynamic_cast<CAudioParamRegistry*>(plugin->findChild(CString("param-registry")));
        io = dynamic_cast<CAudioParamRegistry*>(plugin->findChild(CString("param-registry-io")));
        // A child that is missing or of another type leaves a null pointer after the casts, so
        // this one test covers all five.
        ASSERT_TRUE(base && baseConnector && collector && master && io);
        // Called for the effect and not the result: asking the collector for these parameters
        // before start is what makes them exist by then.
        for (const char* name : {"gain", "mix", "preset-name", "io-params.group-names"}) param(name);
        for (const char* name : moreParams()) param(name);
        collector->start();
        base->setDataProvider(&provider);

        // The editor's tree, which finds the instance through its root's pointer.
        instanceRoot = root;
        // The editor is a root of its own with its own notify server, separate from the instance's
        // tree. The attribute set below is the link between the two.
        editor = new CObject();
        editor->initAsRoot();
        editor->setNotifyServer(new CNotifyServer());
        // Passes the address of a member and not of a local variable, so the pointer it leads to
        // remains valid for the whole test.
        ASSERT_EQ(editor->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot), nullptr);
        ASSERT_EQ(create(editor, "ui:ui-event-bridge", "ui", {}, &ui), "");
        client = addClient();
    }
    // Class rows a test program adds to the interface's, definitions it adds to the shared tree
    // before the instance is made, and parameters (below "plugin.modMain") the instance makes
    // before it starts, so that they take their definitions.
    virtual std::vector<const CClassTagEntry*> moreRows() const { return {}; }
    virtual void addDefinitions() {}
    virtual std::vector<const char*> moreParams() const { return {}; }

    void TearDown() override {
        // The editor goes first, while the instance its connectors refer to still exists; the
        // shared slot manager and the window class follow once both trees are gone.
        CObject::destroyTree(editor);
        TreeTestBase::TearDown();
        CAudioVizSlotManager::destroyShared();
        CBridgeWindowClass::release();
    }

    // A client connector and a client after it below "ui".
    TestInterfaceClient* addClient() {
        // The number is shared with addRealClient, so the names below "ui" stay unique however the
        // two are mixed. The first pair is "connector1" and "client1".
        const std::string n = std::to_string(++m_clients);
        EXPECT_EQ(create(ui, "other:param-interface-client-connector-uni", ("connector" + n).c_str(),
                         {{"base-connector", "plugin.interface-base-connector"}}),
                  "");
        CObject* made = nullptr;
        const std::string path = "^connector" + n;
        EXPECT_EQ(create(ui, "test:interface-client", ("client" + n).c_str(),
                         {{"client-connector", path.c_str()}}, &made),
                  "");
        return dynamic_cast<TestInterfaceClient*>(made);
    }

    // A recording client connector and a client of that tag after it below "ui"; groupNames, when
    // given, is the client's "group-names-param".
    template <typename T>
    T* addRealClient(const char* tag, RecordingClientConnector** connector = nullptr,
                     const char* groupNames = nullptr) {
        const std::string n = std::to_string(++m_clients);
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "test:recording-client-connector", ("connector" + n).c_str(),
                         {{"base-connector", "plugin.interface-base-connector"}}, &made),
                  "");
        // Has to be read here, because made is used again for the client below.
        if (connector) *connector = dynamic_cast<RecordingClientConnector*>(made);
        const std::string path = "^connector" + n;
        const std::string name = "client" + n;
        if (groupNames)
            EXPECT_EQ(create(ui, tag, name.c_str(),
                             {{"client-connector", path.c_str()}, {"group-names-param", groupNames}}, &made),
                      "");
        else
            EXPECT_EQ(create(ui, tag, name.c_str(), {{"client-connector", path.c_str()}}, &made), "");
        // Null when the object created for the tag is not a T, so tag and type have to agree.
        return dynamic_cast<T*>(made);
    }
    // An event counter below "ui" subscribed to the sender's event.
    TestEventCounter* countEvents(CObject* sender, const char* event) {
        CObject* made = nullptr;
        EXPECT_EQ(
            create(ui, "test:event-counter", ("counter" + std::to_string(++m_counters)).c_str(), {}, &made),
            "");
        // "count" is the handler name that TestEventCounter binds in describe.
        made->listenObject(sender->fullName(), CString(event), CString("count"));
        return dynamic_cast<TestEventCounter*>(made);
    }

    // Puts the instance's path in front, so "gain" asks for "plugin.modMain.gain".
    CAudioParam* param(const char* relative) {
        return collector->getParam(CString((std::string("plugin.modMain.") + relative).c_str()));
    }
    double valueOf(const char* relative, int32_t group = 0, int32_t element = 0) {
        CAudioParam* p = param(relative);
        // The lock is held over both the size test and the read, so the row cannot shrink between
        // them for code that takes the same lock.
        CCriticalSectionLock guard(p->lock);
        // A group with too few elements gives this marker instead of reading past the row, so a
        // comparison with an expected value fails with a number that is easy to recognise.
        if (p->values.elementCount(group) <= element) return -12345.0;
        return p->values.row(group)[element];
    }

    // ---- Requests as a client writes them --------------------------------------------------

    int32_t listenParam(TestInterfaceClient* c, const char* relative) {
        // The client picks the id and the base uses it in its answers, so the returned value is
        // needed to find the matching lines in the log.
        const int32_t id = c->nextId(c->paramIds);
        CParamInterfaceMessage m("listen-param");
        m.writeString(CString((std::string("plugin.modMain.") + relative).c_str()));
        m.writeInt(id);
        EXPECT_TRUE(c->send(m));
        return id;
    }
    // The result is returned and not expected to be true, so a test can also send a change that
    // should be refused. The order on the wire is parameter id, undo id, change.
    bool changeParam(TestInterfaceClient* c, int32_t id, const char* relative, int32_t group, int32_t first,
                     std::vector<double> values, int32_t undoId = 0) {
        RealChange change(param(relative), group, first, std::move(values));
        CParamInterfaceMessage m("change-param");
        m.writeInt(id);
        m.writeInt(undoId);
        EXPECT_EQ(takeMessage(change.change.save(m.out())), "");
        return c->send(m);
    }
    int32_t createUndoData(TestInterfaceClient* c, const char* title, bool merge = false,
                           int32_t mergeId = 0) {
        // The id comes from the client's own undo count and is returned for later use in
        // changeParam and submitUndoData.
        const int32_t id = c->nextId(c->undoIds);
        CParamInterfaceMessage m("create-undo-data");
        m.writeInt(id);
        m.writeString(CString(title));
        m.writeFlag(merge);
        m.writeInt(mergeId);
        EXPECT_TRUE(c->send(m));
        return id;
    }
    // Serves requests whose payload is nothing but integers; an empty list sends the event name
    // alone.
    bool sendInts(TestInterfaceClient* c, const char* event, std::vector<int32_t> values) {
        CParamInterfaceMessage m(event);
        for (int32_t v : values) m.writeInt(v);
        return c->send(m);
    }
    bool submitUndoData(TestInterfaceClient* c, int32_t id, const char* title = "") {
        CParamInterfaceMessage m("submit-undo-data");
        m.writeInt(id);
        m.writeString(CString(title));
        return c->send(m);
    }
    int32_t listenRegistry(TestInterfaceClient* c, const char* name) {
        const int32_t id = c->nextId(c->registryIds);
        CParamInterfaceMessage m("listen-registry");
        m.writeString(CString(name));
        m.writeInt(id);
        EXPECT_TRUE(c->send(m));
        return id;
    }
    // Runs raw message bytes on the base connector; its error message, empty for success.
    std::string process(const Bytes& bytes) {
        // Goes past the connector and its result, so a test can pass in cut or altered bytes and
        // compare the exact error text.
        CMemoryReader reader(bytes.data(), int(bytes.size()));
        return takeMessage(baseConnector->processClientData(reader));
    }
    // Copies the encoded message out of a block that ends with this call. The result can be
    // altered and then given to process.
    static Bytes bytesOf(CParamInterfaceMessage& m) {
        CMemoryBlock block;
        m.take(block);
        return Bytes(block.data(), block.data() + block.size());
    }

    // Declared first, so it is constructed before the other members of this class and destroyed
    // after them.
    CHeadlessMessageLoop loop;
    // The base receives a pointer to it in SetUp. As a member it outlasts TearDown, where the
    // instance is destroyed.
    TestProvider provider;
    CObject* plugin = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* io = nullptr;
    CObject* instanceRoot = nullptr;
    CObject* editor = nullptr;
    CObject* ui = nullptr;
    TestInterfaceClient* client = nullptr;

private:
    int m_clients = 0;
    int m_counters = 0;
};

// A fixture whose client starts with an empty log and must end without a fault.
class CleanClientTest : public InterfaceTestBase {
protected:
    void SetUp() override {
        InterfaceTestBase::SetUp();
        // Drops the lines that setting up produced, so a test sees only the answers to its own
        // requests. Faults from that time are kept and still count at the end.
        client->take();
    }
    void TearDown() override {
        // Has to come before the base class's TearDown, which destroys the client along with the
        // editor. Only the first client is checked; a test that adds more has to look at their
        // faults itself.
        EXPECT_TRUE(client->faults().empty());
        InterfaceTestBase::TearDown();
    }
};

} // namespace tml::interfacetest
