#pragma once
// Helpers of the processing module tests: the shared root holds the generators and generator arrays
// of the compiled fixture "Filters.xml" (or another description); the test's root holds an audio
// environment and parameter collector (makeInstance); module definitions are made with their
// allocations, processes from them, and parameters are defined per group and changed at a sample
// position or a time. Every process made is disconnected and deleted at the end, after which no
// kernel slot may be held.
#include "../ParamTestSupport.h"
#include "../Process/ProcessTestSupport.h"

#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/KOLMA/CKOLMARealDFT.h"
#include "Audio/KOLMA/CKOLMARealDFTWorkspace.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Core/CCoreClassTags.h"
#include "Core/CResourceMap.h"
#include "Platform/RealFFT.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tml::processtest {

using Attributes = std::vector<std::pair<const char*, const char*>>;

// The slots of the idle transform set-ups that the context's pool keeps for later users.
inline int pooledTransformSlots(CKOLMAContext* context) {
    int held = 0;
    for (int order = realFFT::kMinOrder; order <= realFFT::kMaxOrder; ++order)
        for (const CKOLMARealDFT* dft = context->getRealDFTWorkspace()->firstIdle(order); dft;
             dft = dft->next)
            held += (dft->descriptorSlot != kKOLMANoHandle) + (dft->workSlot != kKOLMANoHandle);
    return held;
}

class ModuleTest : public objecttest::TreeTestBase, public ProcessOwner {
protected:
    // The process owner's, not the tree fixture's.
    using ProcessOwner::create;
    using ProcessOwner::make;
    static void SetUpTestSuite() { ASSERT_TRUE(realFFT::planAll()); }

    void SetUp() override { setUpModules({}); }
    // Registers the audio and core rows and the extra rows, loads the description into the shared
    // root and makes the instance's environment and collector.
    void setUpModules(std::initializer_list<const CClassTagEntry*> extraRows,
                      const char* description = "Test/Audio/Filters.xml") {
        CResourceMap::fillFromLinkedTable();
        std::vector<const CClassTagEntry*> tables{CAudioClassTags::rows(), CCoreClassTags::rows()};
        tables.insert(tables.end(), extraRows.begin(), extraRows.end());
        setUpTrees(tables);
        ASSERT_EQ(audiotest::takeMessage(shared->loadDescription(CString(description), true)), "");
        makeInstance();
        ASSERT_TRUE(env && collector);
        env->isActive = true;
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector = collector;
        madeAudioEnv = env;
    }
    // Makes env and collector: an audio environment and a parameter collector in the test's root.
    virtual void makeInstance() {
        env = add<CAudioEnv>(root, "audio:audio-env", "audio-env");
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("param-collector"), false),
                  nullptr);
        collector = dynamic_cast<CAudioParamCollector*>(object);
        ASSERT_EQ(object->setAttribute(CString("env"), CString("^audio-env"), false), nullptr);
        ASSERT_EQ(audiotest::takeMessage(object->init()), "");
    }
    void TearDown() override {
        destroyAll();
        EXPECT_EQ(context->slotsInUse(), pooledTransformSlots(context.get()))
            << "slots left held after teardown";
        objecttest::TreeTestBase::TearDown();
    }

    // Starts over with a fresh tree, collector and kernel context (one case of a table).
    void restart() {
        TearDown();
        SetUp();
    }

    // A child of parent with its attributes, through init and postInit; children come later.
    CObject* object(CObject* parent, const char* tag, const char* name, const Attributes& attributes) {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), nullptr);
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(child->setAttribute(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(audiotest::takeMessage(child->init()), "");
        EXPECT_EQ(audiotest::takeMessage(child->postInit()), "");
        return child;
    }
    // A module definition of a tag with allocations of the names given as keys 0, 1, ...
    template <typename D = CAudioProcessDefBase>
    D* makeDef(const char* tag, const char* name, const Attributes& attributes,
               std::vector<const char*> params = {}) {
        std::vector<std::pair<int, const char*>> allocations;
        for (size_t k = 0; k < params.size(); ++k) allocations.push_back({int(k), params[k]});
        return makeKeyedDef<D>(tag, name, attributes, allocations);
    }
    // The same with allocations of the keys given (key, parameter name).
    template <typename D = CAudioProcessDefBase>
    D* makeKeyedDef(const char* tag, const char* name, const Attributes& attributes,
                    const std::vector<std::pair<int, const char*>>& allocations) {
        CObject* d = object(root, tag, name, attributes);
        for (const auto& [key, paramName] : allocations) {
            const std::string index = std::to_string(key);
            CObject* alloc = object(d, "audio:param-alloc", paramName,
                                    {{"index", index.c_str()}, {"param-name", paramName}});
            EXPECT_EQ(audiotest::takeMessage(alloc->initChilds()), "");
        }
        EXPECT_EQ(audiotest::takeMessage(d->initChilds()), "");
        return dynamic_cast<D*>(d);
    }
    // The run-time parameter processName.paramName, one element per group with the values given.
    CAudioParam* defineParam(const char* processName, const char* paramName,
                             std::vector<double> groupValues) {
        std::vector<std::vector<double>> rows;
        for (double value : groupValues) rows.push_back({value});
        return defineRows(processName, paramName, 1, rows);
    }
    // The same with rows of elements of elementSize components per group.
    CAudioParam* defineRows(const char* processName, const char* paramName, int32_t elementSize,
                            const std::vector<std::vector<double>>& rows) {
        const std::string local = std::string(processName) + "." + paramName;
        const std::string global = "G " + local;
        CAudioParam* param = paramOf(local);
        CAudioParamInfo info = audiotest::makeInfo(global.c_str(), elementSize, rows);
        for (int32_t c = 0; c < elementSize; ++c) {
            info.minimumValues[c] = -1e9;
            info.maximumValues[c] = 1e9;
        }
        param->setInfo(info, nullptr, CAudioParamChangeContext());
        collector->addRemap(CString(local.c_str()), CString(global.c_str()));
        collector->processChanges(0.0);
        return param;
    }
    // The parameter defineParam or defineRows made for "process.name".
    CAudioParam* paramOf(const std::string& localName) {
        return collector->getParam(CString(("G " + localName).c_str()));
    }
    CAudioParam* paramOf(const char* processName, const char* paramName) {
        return paramOf(std::string(processName) + "." + paramName);
    }
    // A change of a parameter's group, due at the block that starts at an absolute sample position
    // (at 44100 Hz).
    void change(CAudioParam* param, int32_t group, double value, int64_t at) {
        changeAtTime(param, group, value, double(at) / 44100.0);
    }
    // The same due at a time in seconds.
    void changeAtTime(CAudioParam* param, int32_t group, double value, double at) {
        audiotest::RealChange record(param, group, 0, {value});
        collector->queueTimedChange(param, record.change, false, 0.0);
        collector->processChanges(at);
    }
    // Pushes the signals' samples from offset in one block of n samples through host, process and
    // recorder.
    void play(HostInput* host, CAudioProcessBase* process, Recorder* recorder,
              const std::vector<Signal>& signals, size_t offset, int32_t n) {
        play(host, signals, offset, n, {process, recorder});
    }
    // Appends n samples of each signal from offset and runs the processes in order.
    void play(HostInput* host, const std::vector<Signal>& signals, size_t offset, int32_t n,
              const std::vector<CAudioProcessBase*>& run) {
        host->push(signals, offset, n);
        for (CAudioProcessBase* process : run) process->process();
    }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
};

// A sine of amplitude 1 at f Hz.
inline Signal sine(double f, double rate, size_t n) {
    Signal s(n);
    for (size_t i = 0; i < n; ++i) s[i] = std::sin(2.0 * M_PI * f / rate * double(i));
    return s;
}

// The number of references a slot holds (0 when it is free).
inline int32_t slotReferences(const CKOLMAContext* context, KOLMAHandle handle) {
    const int32_t index = kolmaSlotOf(handle);
    const CKOLMABufferSlot& slot = context->slot(index);
    for (int32_t free = context->freeHead(); free >= 0; free = context->slot(free).link)
        if (free == index) return 0;
    return slot.link;
}

// The generator of the anti-denormal kernels: the next state of a 32-bit seed.
inline uint32_t nextNoiseSeed(uint32_t seed) {
    return seed * 30013u + 30011u;
}

// What KOLMA_denormn writes for n samples from a seed (+1e-11 or -1e-11 by bit 23 of each new
// seed); the seed advances.
inline Signal noiseSamples(uint32_t& seed, size_t n) {
    Signal out;
    for (size_t i = 0; i < n; ++i) {
        seed = nextNoiseSeed(seed);
        out.push_back(double((seed & 0xFFFFFFu) >> 23) * 2e-11 - 1e-11);
    }
    return out;
}

// What KOLMA_denorm writes for an input from a seed; the seed advances.
inline Signal noiseAdded(const Signal& input, uint32_t& seed) {
    Signal out;
    for (double x : input) {
        seed = nextNoiseSeed(seed);
        out.push_back((x - 1e-11) + double(seed & 0x800000u) * 2.38418579101563e-18);
    }
    return out;
}

} // namespace tml::processtest
