#pragma once
// Helpers of the processing module tests: an instance tree with its audio environment and
// parameter collector, module definitions made by class tag with their parameter allocations,
// run-time parameters under the names the processes bind, and processes created from their
// definitions as the graph creates them. The processes are disconnected and deleted before the
// tree goes, and every kernel slot must be back by then.
#include "../ParamTestSupport.h"
#include "../Process/ProcessTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/Process/CAudioProcessDefBase.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tml::processtest {

class ModuleTest : public audiotest::ParamTestBase {
protected:
    using Attributes = std::vector<std::pair<const char*, const char*>>;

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
        processes.clear();
        EXPECT_EQ(context->slotsInUse(), 0) << "slots left held after teardown";
        audiotest::ParamTestBase::TearDown();
    }

    // A definition of a class tag below the root with its attributes and one allocation per
    // parameter name (index = position in the list), through its whole lifecycle.
    CAudioProcessDefBase* def(const char* tag, const char* name, const Attributes& attributes,
                              const std::vector<const char*>& params = {}) {
        CObject* object = nullptr;
        EXPECT_EQ(root->addChild(object, CString(tag), CString(name), false), nullptr);
        if (!object) return nullptr;
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(object->setAttribute(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(audiotest::takeMessage(object->init()), "");
        for (size_t k = 0; k < params.size(); ++k) {
            CObject* alloc = nullptr;
            EXPECT_EQ(object->addChild(alloc, CString("audio:param-alloc"), CString(params[k]), false),
                      nullptr);
            EXPECT_EQ(alloc->setAttribute(CString("index"), CString::fromInt(int32_t(k)), false), nullptr);
            EXPECT_EQ(alloc->setAttribute(CString("param-name"), CString(params[k]), false), nullptr);
            EXPECT_EQ(audiotest::takeMessage(alloc->init()), "");
            EXPECT_EQ(audiotest::takeMessage(alloc->initChilds()), "");
        }
        EXPECT_EQ(audiotest::takeMessage(object->initChilds()), "");
        return dynamic_cast<CAudioProcessDefBase*>(object);
    }

    // The run-time process of a definition under a full name, for a group, as the graph creates it.
    template <typename P>
    P* create(CAudioProcessDefBase* definition, const char* processName, int32_t group = 0) {
        names.emplace_back(std::make_unique<CString>(processName));
        CAudioProcessBase* slot = nullptr;
        EXPECT_EQ(audiotest::takeMessage(definition->createProcess(&slot, names.back().get(), &processEnv,
                                                                   0.0, group, 0, false, false, false)),
                  "");
        if (slot) processes.push_back(slot);
        auto* process = dynamic_cast<P*>(slot);
        EXPECT_NE(process, nullptr);
        return process;
    }

    // A test process (HostInput, Recorder, Relay) wired to the test's context and environment.
    template <typename P, typename... Args> P* make(Args&&... args) {
        P* process = new P(std::forward<Args>(args)...);
        process->context = context.get();
        process->environment = &processEnv;
        process->audioEnv = env;
        process->makePort(0);
        processes.push_back(process);
        return process;
    }

    // The run-time parameter that processName binds as paramName: a global parameter with one
    // value per group (its default rows), remapped from the local name.
    CAudioParam* param(const char* processName, const char* paramName,
                       const std::vector<double>& groupValues) {
        const std::string global = std::string("Test ") + processName + " " + paramName;
        std::vector<std::vector<double>> rows;
        for (double value : groupValues) rows.push_back({value});
        CAudioParam* p = define(audiotest::makeInfo(global.c_str(), 1, rows));
        const std::string local = std::string(processName) + "." + paramName;
        collector->addRemap(CString(local.c_str()), CString(global.c_str()));
        collector->processChanges(0.0);
        return p;
    }

    // A change of one group's value that falls due at a sample position of the stream.
    void change(CAudioParam* p, int32_t group, double value, int64_t at, double rate = 44100.0) {
        audiotest::RealChange record(p, group, 0, {value});
        collector->queueTimedChange(p, record.change, false, 0.0);
        collector->processChanges(double(at) / rate);
    }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    std::vector<CAudioProcessBase*> processes;
    std::vector<std::unique_ptr<CString>> names;
};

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
