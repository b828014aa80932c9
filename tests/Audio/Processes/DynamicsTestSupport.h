#pragma once
// Helpers of the dynamics module tests: module definitions made by their class tags with one
// parameter allocation per key, run-time parameters (per-group rows) that the process's names are
// remapped to, timed changes, and a graph of host input, modules and recorders.
#include "../ParamTestSupport.h"
#include "../Process/ProcessTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Core/CCoreClassTags.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tml::processtest {

class DynamicsTest : public objecttest::TreeTestBase {
protected:
    void SetUp() override {
        setUpTrees({CAudioClassTags::rows(), CCoreClassTags::rows()});
        env = add<CAudioEnv>(root, "audio:audio-env", "audio-env");
        CObject* object = nullptr;
        ASSERT_EQ(root->addChild(object, CString("audio:param-collector"), CString("param-collector"), false),
                  nullptr);
        collector = dynamic_cast<CAudioParamCollector*>(object);
        ASSERT_EQ(object->setAttribute(CString("env"), CString("^audio-env"), false), nullptr);
        ASSERT_EQ(audiotest::takeMessage(object->init()), "");
        env->isActive = true;
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector = collector;
    }
    void TearDown() override {
        for (CAudioProcessBase* process : processes) process->disconnect();
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) delete *it;
        processes.clear();
        EXPECT_EQ(context->slotsInUse(), 0) << "slots left held after teardown";
        objecttest::TreeTestBase::TearDown();
    }

    // A module definition of a class tag with its attributes and one allocation per name (the
    // name's position is its index; an empty name leaves that index out).
    CAudioProcessDefBase* makeDef(const char* tag,
                                  std::vector<std::pair<const char*, const char*>> attributes,
                                  const std::vector<std::string>& paramNames) {
        const std::string defName = "def" + std::to_string(++m_defCount);
        CObject* d = object(root, tag, defName.c_str(), std::move(attributes));
        for (size_t k = 0; k < paramNames.size(); ++k) {
            if (paramNames[k].empty()) continue;
            const std::string index = std::to_string(k);
            CObject* alloc = object(d, "audio:param-alloc", paramNames[k].c_str(),
                                    {{"index", index.c_str()}, {"param-name", paramNames[k].c_str()}});
            EXPECT_EQ(audiotest::takeMessage(alloc->initChilds()), "");
        }
        EXPECT_EQ(audiotest::takeMessage(d->initChilds()), "");
        return dynamic_cast<CAudioProcessDefBase*>(d);
    }
    // The run-time parameter behind "<processName>.<paramName>", with one row per group (a single
    // value each); define before creating the process.
    CAudioParam* defineParam(const std::string& processName, const std::string& paramName,
                             std::vector<double> groupValues) {
        const std::string global = "T " + processName + "." + paramName;
        CAudioParam* param = collector->getParam(CString(global.c_str()));
        std::vector<std::vector<double>> rows;
        for (double value : groupValues) rows.push_back({value});
        param->setInfo(audiotest::makeInfo(global.c_str(), 1, rows), nullptr, CAudioParamChangeContext());
        collector->addRemap(CString((processName + "." + paramName).c_str()), CString(global.c_str()));
        collector->processChanges(0.0);
        return param;
    }
    // A process of a definition, created and initialised as the graph does.
    template <typename P> P* create(CAudioProcessDefBase* d, const char* processName, int32_t group = 0) {
        m_names.emplace_back(std::make_unique<CString>(processName));
        CAudioProcessBase* slot = nullptr;
        EXPECT_EQ(audiotest::takeMessage(d->createProcess(&slot, m_names.back().get(), &processEnv, 0.0,
                                                          group, 0, false, false, false)),
                  "");
        processes.push_back(slot);
        return dynamic_cast<P*>(slot);
    }
    template <typename P, typename... Args> P* make(Args&&... args) {
        P* process = new P(std::forward<Args>(args)...);
        process->context = context.get();
        process->environment = &processEnv;
        process->makePort(0);
        processes.push_back(process);
        return process;
    }
    // A change of a parameter's group (-1 all groups) delivered with the block that starts at time.
    void change(CAudioParam* param, int32_t group, double value, double time) {
        audiotest::RealChange record(param, group, 0, {value});
        collector->queueTimedChange(param, record.change, false, 0.0);
        collector->processChanges(time);
    }
    // The samples of a kernel buffer slot.
    const double* samples(KOLMAHandle handle) const { return context->slotSamples(handle); }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    std::vector<CAudioProcessBase*> processes;

private:
    CObject* object(CObject* parent, const char* tag, const char* name,
                    std::vector<std::pair<const char*, const char*>> attributes) {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), nullptr);
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(child->setAttribute(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(audiotest::takeMessage(child->init()), "");
        EXPECT_EQ(audiotest::takeMessage(child->postInit()), "");
        return child;
    }

    int m_defCount = 0;
    std::vector<std::unique_ptr<CString>> m_names;
};

// A level of dBFS as a linear factor.
inline double fromDb(double db) {
    return std::pow(10.0, db / 20.0);
}

} // namespace tml::processtest
