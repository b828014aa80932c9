#include "../ParamTestSupport.h"
#include "ProcessTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Core/CPoolAllocator.h"

namespace tml::processtest {
namespace {

using audiotest::makeInfo;
using audiotest::RealChange;

// An instance tree with its collector, a kernel context and the environment record; the processes
// go before the tree does.
class ProcessParamTest : public audiotest::ParamTestBase {
protected:
    void SetUp() override {
        audiotest::ParamTestBase::SetUp();
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector = collector;
        env->isActive = true; // queued changes are not merged
    }
    void TearDown() override {
        for (CAudioProcessBase* process : processes) process->disconnect();
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) delete *it;
        EXPECT_EQ(context->slotsInUse(), 0);
        audiotest::ParamTestBase::TearDown();
    }

    template <typename P> P* make(const char* name) {
        P* process = new P();
        names.emplace_back(std::make_unique<CString>(name));
        process->name = names.back().get();
        process->context = context.get();
        process->environment = &processEnv;
        process->audioEnv = env;
        process->paramAllocs = &allocs;
        process->makePort(0);
        processes.push_back(process);
        return process;
    }
    // An allocation "index" -> "param-name" of the definition the processes read.
    CAudioParamAllocDef* alloc(int32_t index, const char* paramName) {
        CObject* object = nullptr;
        const std::string name = "alloc" + std::to_string(index);
        EXPECT_EQ(root->addChild(object, CString("audio:param-alloc"), CString(name.c_str()), false),
                  nullptr);
        EXPECT_EQ(object->setAttribute(CString("param-name"), CString(paramName), false), nullptr);
        EXPECT_EQ(object->setAttribute(CString("index"), CString::fromInt(index), false), nullptr);
        EXPECT_EQ(audiotest::takeMessage(object->init()), "");
        auto* allocation = dynamic_cast<CAudioParamAllocDef*>(object);
        allocs.findOrInsert(index)->value() = allocation;
        return allocation;
    }
    // A timed change delivered at the next block start (stream time 0), at seconds.
    void change(CAudioParam* param, int32_t group, double value, double seconds) {
        RealChange record(param, group, 0, {value});
        collector->queueTimedChange(param, record.change, false, seconds);
    }

    // A recorder "modMain.modGain" fed by an opened host input, its key 0 bound to the defined
    // parameter that "modMain.modGain.gain" is remapped to.
    struct BoundRecorder {
        HostInput* host = nullptr;
        Recorder* recorder = nullptr;
        CAudioParamStorage* storage = nullptr;
        int32_t mask = 0;
    };
    void bindRecorder(const char* paramName, BoundRecorder& bound) {
        collector->addRemap(CString("modMain.modGain.gain"), CString(paramName));
        alloc(0, "gain");
        bound.host = make<HostInput>("host");
        bound.recorder = make<Recorder>("modMain.modGain");
        bound.recorder->regParam(0, &bound.storage, &bound.mask);
        ASSERT_NE(bound.storage, nullptr);
        bound.host->addLink(bound.recorder, 0, 0);
        bound.host->open(1);
    }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    CMap<int32_t, CAudioParamAllocDef*> allocs;
    std::vector<CAudioProcessBase*> processes;
    std::vector<std::unique_ptr<CString>> names;
};

// Changes due 2.4 and 1.4 samples into a block end it after 2 and 1 samples; with use-time-shift
// and 441 samples of input latency, 441 samples later.
TEST_F(ProcessParamTest, ChangesCutTheBlockAtTheSampleTheyFallDue) {
    CAudioParam* param = define(makeInfo("Output gain", 1, {{0.5}}));
    deliver();
    double value = 0.5;
    collector->addRemap(CString("modMain.modGain.gain"), CString("Output gain"));
    alloc(0, "gain");
    struct Case {
        double at; // samples after the block start
        bool timeShift;
        std::vector<int32_t> blocks;
    };
    for (const Case& c :
         {Case{2.4, false, {2, 510}}, Case{1.4, false, {1, 511}}, Case{44.0, true, {485, 27}}}) {
        SCOPED_TRACE(c.at);
        auto* host = make<HostInput>("host");
        auto* recorder = make<Recorder>("modMain.modGain");
        recorder->useTimeShift = c.timeShift;
        CAudioParamStorage* storage = nullptr;
        int32_t mask = 0;
        recorder->regParam(0, &storage, &mask);
        ASSERT_NE(storage, nullptr);
        host->addLink(recorder, 0, 0);
        host->open(1, 44100.0, c.timeShift ? 441 : 0);
        const double initial = value;
        value += 0.25;
        change(param, 0, value, c.at / 44100.0);
        deliver(0.0);
        std::vector<double> seen;
        recorder->onUpdate = [&] { seen.push_back(recorder->getParamValue(storage, -1.0)); };
        host->push({Signal(512, 0.0)}, 0, 512);
        recorder->process();
        EXPECT_EQ(recorder->blocks, c.blocks);
        EXPECT_EQ(seen, (std::vector<double>{initial, value})); // the current value, then the change
        EXPECT_EQ(mask, 0);
        deliver(1.0); // the collector folds this block's change into the parameter
    }
}

TEST_F(ProcessParamTest, TheChangeMaskMarksTheChangedGroupsDuringUpdateOnly) {
    CAudioParam* param = define(makeInfo("Output gain", 1, {{0.5}}));
    deliver(); // the definition reaches the audio side
    BoundRecorder bound;
    ASSERT_NO_FATAL_FAILURE(bindRecorder("Output gain", bound));
    auto* host = bound.host;
    auto* recorder = bound.recorder;
    const int32_t& mask = bound.mask;
    std::vector<uint32_t> masks;
    recorder->onUpdate = [&] { masks.push_back(uint32_t(mask)); };
    host->push({Signal(8, 0.0)}, 0, 8);
    recorder->process(); // the first block reconfigures: every bit
    change(param, 33, 1.0, 0.0);
    change(param, 3, 1.0, 0.0);
    deliver(8 / 44100.0);
    host->push({Signal(8, 0.0)}, 0, 8);
    recorder->process();
    EXPECT_EQ(masks, (std::vector<uint32_t>{0xFFFFFFFFu, (1u << 1) | (1u << 3)}));
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(bound.storage->groupCount(), 34);
}

// A change that starts beyond the elements it would have to fill from template values, and has
// none to give (here a redefinition that starts at element 2 without values), is refused by every
// copy of the parameter. The block loop's copy refused it by building an error object on the audio
// thread, only to delete it; it now counts the refusal and builds nothing (the malloc-routed builds
// see every request of the framework's allocation entries).
TEST_F(ProcessParamTest, ARefusedChangeIsCountedWithoutAnErrorObject) {
    CAudioParam* param = define(makeInfo("Curve", 1, {{0.5}}));
    deliver();
    BoundRecorder bound;
    ASSERT_NO_FATAL_FAILURE(bindRecorder("Curve", bound));
    auto* host = bound.host;
    auto* recorder = bound.recorder;
    const CAudioParamStorage* storage = bound.storage;
    host->push({Signal(8, 0.0)}, 0, 8);
    recorder->process();
    change(param, 0, 1.0, 0.0);
    CAudioParamChange beyond;
    beyond.group = CAudioParamChange::kRedefine;
    beyond.firstElement = 2;
    beyond.format = param->values.format();
    collector->queueTimedChange(param, beyond, false, 0.0);
    deliver(8 / 44100.0);
    host->push({Signal(8, 0.0)}, 0, 8);
    const int64_t requestsBefore = CPoolAllocator::routedClassRequests();
    {
        CPoolAllocator::HeapFreeScope heapFree;
        recorder->process();
        EXPECT_EQ(heapFree.heapCalls(), 0);
    }
    EXPECT_EQ(CPoolAllocator::routedClassRequests() - requestsBefore, 0);
    EXPECT_EQ(processEnv.counters.refusedChanges.load(), 1);
    // The change before it was taken, the refused one left the copy as it was.
    ASSERT_EQ(storage->elementCount(0), 1);
    EXPECT_EQ(storage->row(0)[0], 1.0);
}

TEST_F(ProcessParamTest, BindingFollowsRemappingsScopesAndGroupFilters) {
    CAudioParam* gain = define(makeInfo("Output gain", 1, {{0.5}, {0.6}, {0.7}}));
    collector->addRemap(CString("modMain.modGain.gain"), CString("Output gain"));
    collector->addRemap(CString("modMain.modGain.trim"), CString("Output gain"));
    alloc(0, "gain");
    alloc(1, "trim");
    CAudioParamAllocDef* local = alloc(2, "knee");
    CAudioParamAllocDef* scoped = alloc(3, "gain");
    collector->addRemap(CString("modMain.modStack.gain"), CString("Output gain"));

    auto* process = make<Recorder>("modMain.modGain");
    CAudioParamStorage* first = nullptr;
    CAudioParamStorage* second = nullptr;
    CAudioParamStorage* knee = nullptr;
    int32_t masks[3] = {};
    process->regParam(0, &first, &masks[0]);
    process->regParam(1, &second, &masks[1]);
    process->regParam(2, &knee, &masks[2]);
    process->regParam(7, &knee, &masks[2]); // no allocation: nothing happens
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr); // the same parameter is bound once
    ASSERT_NE(process->findBinding(gain), nullptr);
    EXPECT_EQ(process->bindingNodes->param, gain);
    EXPECT_EQ(process->bindingNodes->group, -1); // not a per-group process
    // No remapping and no global definition: a local copy that never changes.
    ASSERT_NE(knee, nullptr);
    EXPECT_FALSE(knee->isDefined());
    EXPECT_EQ(process->getParamValue(knee, 0.25), 0.25);
    EXPECT_EQ(process->bindings.count(), 2);
    (void)local;

    // A stacked item with group 2 subscribes its group only, unless the parameter is scoped to
    // group 0 or the process uses every group.
    CObject* object = nullptr;
    ASSERT_EQ(root->addChild(object, CString("audio:param-scope"), CString("scope"), false), nullptr);
    ASSERT_EQ(object->setAttribute(CString("param-name"), CString("gain"), false), nullptr);
    ASSERT_EQ(object->setAttribute(CString("is-group0"), CString("1"), false), nullptr);
    ASSERT_EQ(audiotest::takeMessage(object->init()), "");
    struct Case {
        bool useAllGroups;
        CAudioParamScopeDef* scope;
        int32_t group;
    };
    for (const Case& c : {Case{false, nullptr, 2}, Case{true, nullptr, -1},
                          Case{false, dynamic_cast<CAudioParamScopeDef*>(object), -1}}) {
        auto* item = make<Recorder>("modMain.modStack");
        item->perGroupBinding = true;
        item->groupIndex = 2;
        item->useAllParamGroups = c.useAllGroups;
        scoped->scope = c.scope;
        CAudioParamStorage* storage = nullptr;
        int32_t mask = 0;
        item->regParam(3, &storage, &mask);
        ASSERT_NE(item->bindingNodes, nullptr);
        EXPECT_EQ(item->bindingNodes->group, c.group);
        EXPECT_EQ(item->findBinding(gain)->bound.isGroup0, c.scope != nullptr);
    }
    scoped->scope = nullptr;

    // A process's registrations go with it.
    for (CAudioProcessBase* p : processes) delete p;
    processes.clear();
    EXPECT_EQ(gain->bindings(), nullptr);
}

} // namespace
} // namespace tml::processtest
