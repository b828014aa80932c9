#include "../ParamTestSupport.h"
#include "ProcessTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Process/ProcessKernels.h"
#include "Core/CCoreClassTags.h"
#include "Core/LogTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using audiotest::makeInfo;
using audiotest::RealChange;
using audiotest::takeMessage;
using audiotest::utf8;

// What the test modules did, in order: "setup c<channel> g<group> all<0|1> k<changed keys>",
// "attach c<channel>".
std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

// A worker that scales each input by its "gain" (key 0) and declares "latency" (key 1) more samples
// of latency on its outputs; with "split" (key 2) above 0 a single-input module has two outputs.
class ScaleModule : public CAudioModule {
public:
    void registerParams() override { registerParamRecords(records, 3); }
    void attach() override { events().push_back("attach c" + std::to_string(channelKey)); }
    void setup() override {
        std::string keys;
        for (int k = 0; k < 3; ++k)
            if (records[k].changed) keys += std::to_string(k);
        events().push_back("setup c" + std::to_string(channelKey) + " g" + std::to_string(group) + " all" +
                           std::to_string(int(allChanged)) + " k" + keys);
        gain = getParamValue(records[0], 1.0);
        const int32_t extra = int32_t(getParamValue(records[1], 0.0));
        if (getParamValue(records[2], 0.0) > 0.0 && inputCount == 1) {
            outputCount = 2;
            outputs[1] = outputs[0];
            outputs[1].address = outputs[0].address + 16;
        }
        for (int k = 0; k < outputCount; ++k) outputs[k].latency = moduleLatency + extra;
    }
    void run() override {
        for (int k = 0; k < outputCount; ++k) {
            const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
            emitKernel(kernelContext, KOLMA_mulc, blockLength, gain,
                       {out, inputBlock(k < inputCount ? k : 0)});
            outputs[k].block = out;
        }
    }

    CAudioModuleParam records[3];
    double gain = 1.0;
};

class ScaleTerminalProcess : public CAudioProcessTerminal<ScaleModule> {};

class ScaleDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override { return new ScaleTerminalProcess(); }
};

const CClassTagEntry* scaleRows() {
    static const CClassTagEntry rows[] = {
        classRow<ScaleDef>("test:modScale"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The weight of the new module at fade sample k of n.
double fadeIn(int k, int n) {
    return 0.5 - 0.5 * std::cos(M_PI * k / n);
}

class TerminalTest : public objecttest::TreeTestBase, public ProcessOwner {
protected:
    using ProcessOwner::make;
    void SetUp() override {
        events().clear();
        setUpTrees({CAudioClassTags::rows(), CCoreClassTags::rows(), scaleRows()});
        env = add<CAudioEnv>(root, "audio:audio-env", "audio-env");
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("param-collector"), false),
                  nullptr);
        collector = dynamic_cast<CAudioParamCollector*>(object);
        ASSERT_EQ(object->setAttribute(CString("env"), CString("^audio-env"), false), nullptr);
        ASSERT_EQ(takeMessage(object->init()), "");
        env->isActive = true;
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector = collector;
    }
    void TearDown() override {
        destroyAll();
        EXPECT_EQ(context->slotsInUse(), 0);
        objecttest::TreeTestBase::TearDown();
    }

    // A child of parent with its attributes, through its whole lifecycle; children come later.
    CObject* object(CObject* parent, const char* tag, const char* name,
                    std::vector<std::pair<const char*, const char*>> attributes) {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), nullptr);
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(child->setAttribute(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(takeMessage(child->init()), "");
        EXPECT_EQ(takeMessage(child->postInit()), "");
        return child;
    }
    // A module definition with allocations of "gain", "latency" and "split" (keys 0 to 2).
    ScaleDef* makeDef(std::vector<std::pair<const char*, const char*>> attributes) {
        CObject* d = object(root, "test:modScale", "scale", std::move(attributes));
        const char* names[] = {"gain", "latency", "split"};
        for (int k = 0; k < 3; ++k) {
            const std::string index = std::to_string(k);
            CObject* alloc = object(d, "audio:param-alloc", names[k],
                                    {{"index", index.c_str()}, {"param-name", names[k]}});
            EXPECT_EQ(takeMessage(alloc->initChilds()), "");
        }
        EXPECT_EQ(takeMessage(d->initChilds()), "");
        return dynamic_cast<ScaleDef*>(d);
    }
    // The run-time parameters of the three keys for a process name, with per-group default rows.
    void defineParams(const char* processName, int groups) {
        const char* names[] = {"gain", "latency", "split"};
        const double defaults[] = {1.0, 0.0, 0.0};
        for (int k = 0; k < 3; ++k) {
            const std::string global = std::string("Scale ") + names[k];
            params[k] = collector->getParam(CString(global.c_str()));
            params[k]->setInfo(
                makeInfo(global.c_str(), 1, std::vector<std::vector<double>>(size_t(groups), {defaults[k]})),
                nullptr, CAudioParamChangeContext());
            const std::string local = std::string(processName) + "." + names[k];
            collector->addRemap(CString(local.c_str()), CString(global.c_str()));
        }
        collector->processChanges(0.0);
    }
    ScaleTerminalProcess* create(ScaleDef* d, const char* processName, int32_t group = 0) {
        return ProcessOwner::create<ScaleTerminalProcess>(d, processName, group);
    }
    // A change of key k for a group, due at an absolute sample position.
    void change(int k, int32_t group, double value, int64_t at) {
        RealChange record(params[k], group, 0, {value});
        collector->queueTimedChange(params[k], record.change, false, 0.0);
        collector->processChanges(double(at) / 44100.0);
    }
    // Plays blocks of n samples of constant channels through host, terminal and recorder.
    void play(HostInput* host, ScaleTerminalProcess* terminal, Recorder* recorder, std::vector<double> levels,
              int32_t n) {
        std::vector<Signal> signals;
        for (double level : levels) signals.emplace_back(size_t(n), level);
        host->push(signals, 0, n);
        terminal->process();
        recorder->process();
    }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParam* params[3] = {};
};

std::vector<std::string> without(const std::vector<std::string>& list, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : list)
        if (line.rfind(prefix, 0) != 0) out.push_back(line);
    return out;
}

// Per-channel modules bound to their groups; a smooth change of group 1 cross-fades that channel's
// module after the new module's extra latency (100 samples of the old output, then 441 fade
// samples), leaves channel 0 alone, and a second change during the fade waits for its end.
TEST_F(TerminalTest, SmoothChangesCrossFadeOnlyTheChangedGroupsModules) {
    defineParams("main.scale", 2);
    ScaleDef* d = makeDef({{"smooth-update-params", "gain"}, {"xfade-length", "0.01"}});
    auto* host = make<HostInput>();
    ScaleTerminalProcess* terminal = create(d, "main.scale");
    ASSERT_NE(terminal, nullptr);
    auto* recorder = make<Recorder>();
    host->addLink(terminal, 0, 0);
    terminal->addLink(recorder, 0, 0);
    host->open(2, 44100.0, 0, {0, 1});
    ASSERT_EQ(terminal->paramTable.count(), 3);
    EXPECT_TRUE(terminal->paramTable[0].isSmooth);
    EXPECT_FALSE(terminal->paramTable[1].isSmooth);

    play(host, terminal, recorder, {1.0, 2.0}, 512);
    ASSERT_EQ(terminal->moduleEntries.count(), 2);
    EXPECT_EQ(terminal->xfadeSamples, 441);
    auto* first = static_cast<ScaleModule*>(terminal->moduleEntries[0]->module);
    EXPECT_NE(first->records[0].storage, nullptr);
    EXPECT_EQ(events(), (std::vector<std::string>{"attach c0", "attach c1", "setup c0 g0 all1 k012",
                                                  "setup c1 g1 all1 k012"}));
    events().clear();

    change(0, 1, 3.0, 512);
    change(1, 1, 100.0, 512);
    play(host, terminal, recorder, {1.0, 2.0}, 512);
    EXPECT_EQ(terminal->fadingEntries.count(), 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"attach c1", "setup c1 g1 all1 k012"}));
    change(0, 1, 4.0, 1024); // during the fade: waits
    for (int i = 0; i < 3; ++i) play(host, terminal, recorder, {1.0, 2.0}, 512);
    EXPECT_EQ(events(), (std::vector<std::string>{"attach c1", "setup c1 g1 all1 k012", "attach c1",
                                                  "setup c1 g1 all1 k012"}));
    // Both fades are over (the second ended at 1594); the restart reused the first old module.
    EXPECT_TRUE(terminal->fadingEntries.isEmpty());
    EXPECT_EQ(terminal->spareModules.count(), 1);
    EXPECT_EQ(terminal->moduleList.count(), 2);
    for (int i = 0; i < 2; ++i) play(host, terminal, recorder, {1.0, 2.0}, 512);

    ASSERT_EQ(recorder->channels.size(), 2u);
    const Signal& left = recorder->channels[0];
    const Signal& right = recorder->channels[1];
    ASSERT_EQ(right.size(), size_t(512 * 7));
    for (double v : left) ASSERT_EQ(v, 1.0);
    // The first fade: 100 samples of the old output from 512, 441 fade samples from 2 to 6; at 1053
    // the second: 100 samples of 6, then 441 from 6 to 8.
    for (size_t i = 0; i < right.size(); ++i) {
        double expected = 2.0;
        if (i >= 612 && i < 1053)
            expected = 2.0 + 4.0 * fadeIn(int(i - 612), 441);
        else if (i >= 1053 && i < 1153)
            expected = 6.0;
        else if (i >= 1153 && i < 1594)
            expected = 6.0 + 2.0 * fadeIn(int(i - 1153), 441);
        else if (i >= 1594)
            expected = 8.0;
        ASSERT_NEAR(right[i], expected, 1e-9) << "sample " << i;
    }
    // Blocks are cut where each fade ends.
    ASSERT_GE(recorder->blocks.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(recorder->blocks.begin(), recorder->blocks.begin() + 6),
              (std::vector<int32_t>{512, 512, 29, 483, 58, 454}));
    // The new module's latency reached the consumer with a new segment.
    EXPECT_EQ(recorder->findPort(0)->channels[1].block.latency, 100);
}

TEST_F(TerminalTest, DirectChangesSetUpInPlaceAndRaiseOutputsChanged) {
    defineParams("main.scale", 2);
    ScaleDef* d = makeDef({});
    auto* host = make<HostInput>();
    ScaleTerminalProcess* terminal = create(d, "main.scale");
    auto* recorder = make<Recorder>();
    host->addLink(terminal, 0, 0);
    terminal->addLink(recorder, 0, 0);
    host->open(2, 48000.0, 0, {0, 1});
    play(host, terminal, recorder, {1.0, 1.0}, 64);
    EXPECT_EQ(terminal->xfadeSamples, 5); // the 0.0001 s floor at 48 kHz
    events().clear();
    change(1, 0, 32.0, 64 * 44100 / 48000); // due at the next block
    change(2, 0, 1.0, 64 * 44100 / 48000);
    play(host, terminal, recorder, {1.0, 1.0}, 64);
    EXPECT_EQ(events(), (std::vector<std::string>{"setup c0 g0 all0 k12"}));
    EXPECT_TRUE(terminal->fadingEntries.isEmpty());
    // Channel 0's module now has two outputs (addresses 0 and 16) with 32 samples more latency.
    ASSERT_EQ(terminal->outputChannelCount, 3);
    EXPECT_EQ(terminal->outputChannels[0].address, 0);
    EXPECT_EQ(terminal->outputChannels[1].address, 16);
    EXPECT_EQ(terminal->outputChannels[1].latency, 32);
    EXPECT_EQ(terminal->outputChannels[2].address, 1);
    EXPECT_EQ(terminal->outputChannels[2].latency, 0);
}

TEST_F(TerminalTest, CrossFadeLengthFollowsTheRateWithAFloor) {
    struct Case {
        const char* length;
        double rate;
        int32_t samples;
    };
    for (const Case& c : {Case{"0.015", 44100.0, 662}, Case{"0.015", 48000.0, 720}, Case{nullptr, 44100.0, 4},
                          Case{"0", 48000.0, 5}, Case{"0.00001", 44100.0, 4}}) {
        SCOPED_TRACE(c.length ? c.length : "none");
        std::vector<std::pair<const char*, const char*>> attributes;
        if (c.length) attributes.push_back({"xfade-length", c.length});
        ScaleDef* d = makeDef(attributes);
        auto* host = make<HostInput>();
        ScaleTerminalProcess* terminal = create(d, "solo");
        host->addLink(terminal, 0, 0);
        host->open(1, c.rate);
        host->push({Signal(8, 0.0)}, 0, 8);
        terminal->process();
        EXPECT_EQ(terminal->xfadeSamples, c.samples);
        EXPECT_GE(terminal->xfadeLength, 0.0001);
    }
}

// Channels going from two to one and back reuse the spare module; new entries are attached, kept
// ones are not; whole mode keeps one entry over every channel.
TEST_F(TerminalTest, EntriesFollowTheInputChannels) {
    ScaleDef* d = makeDef({});
    auto* host = make<HostInput>();
    ScaleTerminalProcess* terminal = create(d, "modMain.modGain");
    host->addLink(terminal, 0, 0);
    EXPECT_EQ(terminal->counters().missingModuleParams.load(), 0);
    host->open(2);
    host->push({Signal(8, 0.0), Signal(8, 0.0)}, 0, 8);
    terminal->process();
    ASSERT_EQ(terminal->moduleEntries.count(), 2);
    CAudioModule* second = terminal->moduleEntries[1]->module;
    host->open(1);
    host->push({Signal(8, 0.0)}, 0, 8);
    terminal->process();
    ASSERT_EQ(terminal->moduleEntries.count(), 1);
    EXPECT_EQ(terminal->spareModules.count(), 1);
    EXPECT_EQ(terminal->moduleList.count(), 1);
    EXPECT_EQ(terminal->moduleList.data()[1], nullptr);
    events().clear();
    host->open(2);
    host->push({Signal(8, 0.0), Signal(8, 0.0)}, 0, 8);
    terminal->process();
    EXPECT_EQ(terminal->moduleEntries[1]->module, second);
    EXPECT_TRUE(terminal->spareModules.isEmpty());
    EXPECT_EQ(without(events(), "setup"), (std::vector<std::string>{"attach c1"}));

    ScaleDef* whole = makeDef({{"is-terminal-whole", "true"}});
    auto* wholeHost = make<HostInput>();
    ScaleTerminalProcess* wholeTerminal = create(whole, "whole", 3);
    wholeHost->addLink(wholeTerminal, 0, 0);
    wholeHost->open(3, 44100.0, 0, {0, 1, 1});
    wholeHost->push({Signal(8, 0.0), Signal(8, 0.0), Signal(8, 0.0)}, 0, 8);
    wholeTerminal->process();
    ASSERT_EQ(wholeTerminal->moduleEntries.count(), 1);
    const CAudioModule* module = wholeTerminal->moduleEntries[0]->module;
    EXPECT_EQ(module->channelKey, -1);
    EXPECT_EQ(module->group, 3);
    EXPECT_EQ(module->inputCount, 3);
    EXPECT_EQ(module->outputCount, 3);
    EXPECT_EQ(module->outputs[2].group, 1);
    EXPECT_EQ(wholeTerminal->outputChannelCount, 3);
}

TEST_F(TerminalTest, AMissingKeyIsCountedAndLeavesTheStorage) {
    logtest::LogRecorder log;
    CObject* d = object(root, "test:modScale", "gainOnly", {});
    object(d, "audio:param-alloc", "gain", {{"index", "0"}, {"param-name", "gain"}});
    ASSERT_EQ(takeMessage(d->initChilds()), "");
    auto* host = make<HostInput>();
    ScaleTerminalProcess* terminal = create(dynamic_cast<ScaleDef*>(d), "modMain.modGain");
    host->addLink(terminal, 0, 0);
    host->open(1);
    host->push({Signal(8, 0.0)}, 0, 8);
    terminal->process();
    const auto* module = static_cast<ScaleModule*>(terminal->moduleEntries[0]->module);
    EXPECT_NE(module->records[0].storage, nullptr);
    EXPECT_EQ(module->records[1].storage, nullptr);
    // Keys 1 and 2 have no row; modules register on the audio thread, so nothing is logged.
    EXPECT_EQ(terminal->counters().missingModuleParams.load(), 2);
    EXPECT_FALSE(log.contains("regModuleParam"));
}

// The shared reset ends every fade at once and rebuilds the module list.
TEST_F(TerminalTest, ResetEndsTheFades) {
    defineParams("main.scale", 1);
    ScaleDef* d = makeDef({{"is-smooth-update", "true"}, {"xfade-length", "0.015"}});
    auto* host = make<HostInput>();
    ScaleTerminalProcess* terminal = create(d, "main.scale");
    host->addLink(terminal, 0, 0);
    host->open(1);
    host->push({Signal(64, 1.0)}, 0, 64);
    terminal->process();
    change(0, 0, 2.0, 64);
    host->push({Signal(64, 1.0)}, 0, 64);
    terminal->process();
    ASSERT_EQ(terminal->fadingEntries.count(), 1);
    EXPECT_EQ(terminal->moduleList.count(), 2);
    EXPECT_NE(terminal->timedNotices, nullptr);
    terminal->reset();
    EXPECT_TRUE(terminal->fadingEntries.isEmpty());
    EXPECT_FALSE(terminal->moduleEntries[0]->isFading);
    EXPECT_TRUE(terminal->moduleEntries[0]->fadeSlots.isEmpty());
    EXPECT_EQ(terminal->moduleList.count(), 1);
    EXPECT_EQ(terminal->spareModules.count(), 1);
    EXPECT_EQ(terminal->timedNotices, nullptr);
}

// A host whose channels leave through its output port 1 (addresses 16 and up).
class PortOneHost : public HostInput {
public:
    void openOnPortOne(int count, std::vector<int32_t> groups) {
        startOutputs(44100.0);
        for (int c = 0; c < count; ++c) addOutputChannel(16 + c, groups[c], 0);
    }
};

// The channel of a request is the low four bits of its block's address, so a channel fed from a
// producer's output port 1 finds its partner on the second input port.
TEST_F(TerminalTest, FindPortStreamsMatchesChannelAndGroup) {
    ScaleDef* d = makeDef({});
    auto* main = make<PortOneHost>();
    auto* side = make<HostInput>();
    ScaleTerminalProcess* terminal = create(d, "t");
    main->addLink(terminal, 0, 1);
    side->addLink(terminal, 1, 0);
    main->openOnPortOne(2, {2, 2});
    side->open(4, 44100.0, 0, {2, 2, 5, 2});
    main->push({Signal(8, 0.0), Signal(8, 0.0)}, 0, 8);
    side->push({Signal(8, 0.0), Signal(8, 0.0), Signal(8, 0.0), Signal(8, 0.0)}, 0, 8);
    ASSERT_TRUE(terminal->beginBlock());
    CAudioProcessPort* port0 = terminal->findPort(0);
    CAudioProcessPort* port1 = terminal->findPort(1);
    ASSERT_NE(port1, nullptr);
    ASSERT_EQ((*(&port0->channelBlocks[1]))->address, 17); // the producer's address, fast path
    CAudioBlock** answer[2] = {};
    CAudioBlock** const one[1] = {&port0->channelBlocks[1]};
    terminal->findPortStreams(answer, one, 1, 1);
    EXPECT_EQ(answer[0], &port1->channelBlocks[1]);
    // No exact match: the last channel of the same group; with two requests, nothing.
    port1->channels[1].block.address = 9;
    terminal->findPortStreams(answer, one, 1, 1);
    EXPECT_EQ(answer[0], &port1->channelBlocks[3]);
    CAudioBlock** const two[2] = {&port0->channelBlocks[1], &port0->channelBlocks[0]};
    terminal->findPortStreams(answer, two, 2, 1);
    EXPECT_EQ(answer[0], nullptr);
    EXPECT_EQ(answer[1], &port1->channelBlocks[0]);
    port1->channels[1].block.address = 1;
    terminal->findPortStreams(answer, two, 2, 7);
    EXPECT_EQ(answer[0], nullptr);
    EXPECT_EQ(answer[1], nullptr);
    terminal->endBlock();
}

// Creation fills the process from the definition; replacing a process in its slot disconnects the
// old one first, so its consumer's stream ends.
TEST_F(TerminalTest, CreationConfiguresAndReplacesTheSlot) {
    ScaleDef* d = makeDef({{"stack-index-shift", "1"}, {"use-time-shift", "true"}, {"is-group0", "true"}});
    CObject* remap =
        object(d, "audio:param-remap", "remap", {{"orig", "index"}, {"new", "/plugin.modMain.enable"}});
    ASSERT_EQ(takeMessage(remap->initChilds()), "");
    ASSERT_EQ(takeMessage(d->initChilds()), ""); // collects the remapping as well
    const CString name("p.q");
    CAudioProcessBase* slot = nullptr;
    ASSERT_EQ(takeMessage(d->createProcess(&slot, &name, &processEnv, 0.5, 2, 2, false, true, false)), "");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->name, &name);
    EXPECT_EQ(slot->elementIndex, 3);
    EXPECT_EQ(slot->groupIndex, 2);
    EXPECT_EQ(slot->time, 0.5);
    EXPECT_TRUE(slot->useTimeShift && slot->perGroupBinding && slot->definitionIsGroup0);
    EXPECT_EQ(slot->context, context.get());
    ASSERT_NE(slot->findPort(0), nullptr);
    const CAudioParamCollector::Remap* entry = collector->findRemap(CString("p.q.index"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(utf8(entry->target), "plugin.modMain.enable");
    EXPECT_EQ(entry->uses, 1);

    auto* recorder = make<Recorder>();
    slot->addLink(recorder, 0, 0);
    static_cast<ScaleTerminalProcess*>(slot)->setupOutputs();
    ASSERT_EQ(recorder->findPort(0)->streams.count(), 1);
    const CAudioStream* stream = recorder->findPort(0)->streams[0];
    EXPECT_TRUE(stream->live);
    ASSERT_EQ(takeMessage(d->createProcess(&slot, &name, &processEnv, 0.5, 2, 2, false, true, false)), "");
    EXPECT_FALSE(stream->live); // the old process was disconnected before it went
    EXPECT_EQ(collector->findRemap(CString("p.q.index"))->uses, 1); // one use given back, one taken
    // Stack items register nothing.
    CAudioProcessBase* item = nullptr;
    const CString itemName("p.r");
    ASSERT_EQ(takeMessage(d->createProcess(&item, &itemName, &processEnv, 0.0, 0, 0, true, true, false)), "");
    EXPECT_EQ(collector->findRemap(CString("p.r.index")), nullptr);
    processes.push_back(slot);
    processes.push_back(item);
}

// Parameter filters are made for the new process with names resolved against it; a failing one
// leaves the slot as it was and returns the filter's error.
TEST_F(TerminalTest, AFailingFilterLeavesTheSlotAlone) {
    for (bool valid : {true, false}) {
        ScaleDef* d = makeDef({});
        CObject* filter = object(d, "audio:param-filter-mult", "mult",
                                 {{"src", valid ? "gain,^knee" : "gain"}, {"dst", "/out"}});
        ASSERT_EQ(takeMessage(filter->initChilds()), "");
        ASSERT_EQ(takeMessage(d->initChilds()), "");
        const CString name(valid ? "p.valid" : "p.invalid");
        CAudioProcessBase* before = make<Recorder>();
        processes.pop_back();
        CAudioProcessBase* slot = before;
        const std::string message =
            takeMessage(d->createProcess(&slot, &name, &processEnv, 0.0, 0, 0, false, false, false));
        processes.push_back(slot);
        if (valid) {
            EXPECT_EQ(message, "");
            ASSERT_NE(slot, before);
            EXPECT_EQ(slot->paramFilters.count(), 1);
        } else {
            EXPECT_EQ(message, "Not enough source parameters 1 defined in the param filter (required 2).");
            EXPECT_EQ(slot, before);
        }
    }
}

} // namespace
} // namespace tml::processtest
