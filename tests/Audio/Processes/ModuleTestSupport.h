#pragma once
// A fixture for the processing modules: an instance tree with its audio environment and parameter
// collector, module definitions made by class tag with their parameter allocations, run-time
// parameters remapped to them, processes created from the definitions, and timed changes.
#include "../ParamTestSupport.h"
#include "../Process/ProcessTestSupport.h"

#include "Audio/Process/CAudioProcessDefBase.h"
#include "Core/CCoreClassTags.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tml::processtest {

class ModuleTest : public objecttest::TreeTestBase {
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

    // A definition of a class tag with its attributes and one allocation per parameter name, key
    // by key (an empty name leaves its key out).
    template <typename D>
    D* makeDef(const char* tag, const char* name, std::vector<std::pair<const char*, const char*>> attributes,
               const std::vector<std::string>& paramNames = {}) {
        CObject* d = nullptr;
        EXPECT_EQ(root->addChild(d, CString(tag), CString(name), false), nullptr);
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(d->setAttribute(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(audiotest::takeMessage(d->init()), "");
        EXPECT_EQ(audiotest::takeMessage(d->postInit()), "");
        for (size_t k = 0; k < paramNames.size(); ++k) {
            if (paramNames[k].empty()) continue;
            const std::string index = std::to_string(k);
            CObject* alloc = nullptr;
            EXPECT_EQ(d->addChild(alloc, CString("audio:param-alloc"), CString(paramNames[k].c_str()), false),
                      nullptr);
            EXPECT_EQ(alloc->setAttribute(CString("index"), CString(index.c_str()), false), nullptr);
            EXPECT_EQ(alloc->setAttribute(CString("param-name"), CString(paramNames[k].c_str()), false),
                      nullptr);
            EXPECT_EQ(audiotest::takeMessage(alloc->init()), "");
            EXPECT_EQ(audiotest::takeMessage(alloc->postInit()), "");
            EXPECT_EQ(audiotest::takeMessage(alloc->initChilds()), "");
        }
        EXPECT_EQ(audiotest::takeMessage(d->initChilds()), "");
        return dynamic_cast<D*>(d);
    }

    // A run-time parameter of one value per group (the rows' defaults), which the process's
    // parameter "<processName>.<name>" is remapped to, as the description's remappings do.
    CAudioParam* defineParam(const char* processName, const char* name, std::vector<double> groupDefaults) {
        const std::string local = std::string(processName) + "." + name;
        const std::string global = "params." + local;
        CAudioParam* param = collector->getParam(CString(global.c_str()));
        std::vector<std::vector<double>> rows;
        for (double value : groupDefaults) rows.push_back({value});
        param->setInfo(audiotest::makeInfo(global.c_str(), 1, rows), nullptr, CAudioParamChangeContext());
        collector->addRemap(CString(local.c_str()), CString(global.c_str()));
        collector->processChanges(0.0);
        return param;
    }

    // Creates the definition's process under a name for a group.
    template <typename P> P* create(CAudioProcessDefBase* d, const char* processName, int32_t group = 0) {
        names.emplace_back(std::make_unique<CString>(processName));
        CAudioProcessBase* slot = nullptr;
        EXPECT_EQ(audiotest::takeMessage(d->createProcess(&slot, names.back().get(), &processEnv, 0.0, group,
                                                          0, false, false, false)),
                  "");
        processes.push_back(slot);
        return dynamic_cast<P*>(slot);
    }
    // A helper process of the test (host input, recorder, relay).
    template <typename P, typename... Args> P* make(Args&&... args) {
        P* process = new P(std::forward<Args>(args)...);
        process->context = context.get();
        process->environment = &processEnv;
        process->makePort(0);
        processes.push_back(process);
        return process;
    }

    // A change of a parameter for a group, due at an absolute sample position at the rate.
    void change(CAudioParam* param, int32_t group, double value, int64_t at, double rate = 44100.0) {
        audiotest::RealChange record(param, group, 0, {value});
        collector->queueTimedChange(param, record.change, false, 0.0);
        collector->processChanges(double(at) / rate);
    }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    std::vector<CAudioProcessBase*> processes;
    std::vector<std::unique_ptr<CString>> names;
};

} // namespace tml::processtest
