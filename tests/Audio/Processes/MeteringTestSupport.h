#pragma once
// Helpers of the analysis module tests: an instance made from the visualisation fixture's "plugin"
// template (audio environment at 30 fps, parameter and visualisation collectors), a kernel context
// and the environment record the processes share; module definitions made by class tag with
// parameter allocations; parameters with values; and the items the modules handed to the
// visualisation collector.
#include "../ParamTestSupport.h"
#include "../Process/ProcessTestSupport.h"
#include "../VizTestSupport.h"

#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Audio/KOLMA/CKOLMARealDFT.h"
#include "Audio/KOLMA/CKOLMARealDFTWorkspace.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Core/CResourceMap.h"
#include "Platform/RealFFT.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tml::processtest {

using audiotest::makeInfo;
using audiotest::RealChange;
using audiotest::takeMessage;
using audiotest::utf8;

// One item a module submitted, with the name of its slot.
struct SubmittedItem {
    std::string slot;
    std::unique_ptr<CAudioVizData> item;

    const CAudioVizDataMeter* meter() const { return dynamic_cast<const CAudioVizDataMeter*>(item.get()); }
    const CAudioVizDataSpectrum* spectrum() const {
        return dynamic_cast<const CAudioVizDataSpectrum*>(item.get());
    }
};

class AnalysisModuleTest : public objecttest::TreeTestBase {
protected:
    void SetUp() override {
        CResourceMap::fillFromLinkedTable();
        setUpTrees({CAudioClassTags::rows()});
        ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/Audio/VizCollector.xml"), true)), "");
        CObject* plugin = nullptr;
        ASSERT_EQ(takeMessage(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr,
                                                nullptr)),
                  "");
        env = dynamic_cast<CAudioEnv*>(plugin->findChild(CString("audio-env")));
        params = dynamic_cast<CAudioParamCollector*>(plugin->findChild(CString("param-collector")));
        viz = dynamic_cast<CAudioVizCollector*>(plugin->findChild(CString("viz-collector")));
        ASSERT_TRUE(env && params && viz);
        env->isActive = true;
        processEnv.audioEnv = env;
        processEnv.kernelContext = context.get();
        processEnv.collector = params;
        processEnv.vizCollector = viz;
    }
    void TearDown() override {
        for (CAudioProcessBase* process : processes) process->disconnect();
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) delete *it;
        processes.clear();
        EXPECT_EQ(context->slotsInUse(), idleTransformSlots()) << "slots left held after teardown";
        objecttest::TreeTestBase::TearDown();
        CAudioVizSlotManager::destroyShared();
    }

    // Slots the context's pool of idle transform set-ups holds until the context goes.
    int idleTransformSlots() const {
        const auto* pool =
            static_cast<const CKOLMARealDFTWorkspace*>(context->findWorkspace(CKOLMARealDFTWorkspace::kKey));
        int slots = 0;
        for (int order = realFFT::kMinOrder; pool && order <= realFFT::kMaxOrder; ++order)
            for (const CKOLMARealDFT* dft = pool->firstIdle(order); dft; dft = dft->next)
                slots += int(dft->descriptorSlot != kKOLMANoHandle) + int(dft->workSlot != kKOLMANoHandle);
        return slots;
    }

    // A child of parent with its attributes, through its lifecycle; children come later.
    CObject* object(CObject* parent, const char* tag, const char* name,
                    const std::vector<std::pair<const char*, const char*>>& attributes) {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), nullptr);
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(child->setAttribute(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(takeMessage(child->init()), "");
        EXPECT_EQ(takeMessage(child->postInit()), "");
        return child;
    }
    // A module definition of a class tag with its attributes and allocations (key, "param-name").
    CAudioProcessDefBase* makeDef(const char* tag,
                                  const std::vector<std::pair<const char*, const char*>>& attributes,
                                  const std::vector<std::pair<int, const char*>>& allocations) {
        const std::string name = "def" + std::to_string(++m_defCount);
        CObject* d = object(root, tag, name.c_str(), attributes);
        for (const auto& [key, paramName] : allocations) {
            const std::string index = std::to_string(key);
            CObject* alloc = object(d, "audio:param-alloc", paramName,
                                    {{"index", index.c_str()}, {"param-name", paramName}});
            EXPECT_EQ(takeMessage(alloc->initChilds()), "");
        }
        EXPECT_EQ(takeMessage(d->initChilds()), "");
        return dynamic_cast<CAudioProcessDefBase*>(d);
    }
    // The parameter a process binds as "process.name", made as a global parameter that the local
    // name is remapped to, with one element per group row, in a range wide enough for any test
    // value; delivered at once.
    CAudioParam* defineParam(const std::string& localName, std::vector<std::vector<double>> rows) {
        const std::string global = "global." + localName;
        CAudioParamInfo info = makeInfo(global.c_str(), 1, std::move(rows));
        info.minimumValues[0] = -1e9;
        info.maximumValues[0] = 1e9;
        CAudioParam* param = params->getParam(CString(global.c_str()));
        param->setInfo(info, nullptr, CAudioParamChangeContext());
        params->addRemap(CString(localName.c_str()), CString(global.c_str()));
        params->processChanges(0.0);
        return param;
    }
    // The parameter defineParam made for a local name.
    CAudioParam* paramOf(const std::string& localName) {
        return params->getParam(CString(("global." + localName).c_str()));
    }
    // A change of a parameter's group, due at a time in seconds.
    void change(CAudioParam* param, int32_t group, double value, double at) {
        RealChange record(param, group, 0, {value});
        params->queueTimedChange(param, record.change, false, 0.0);
        params->processChanges(at);
    }
    template <typename P> P* create(CAudioProcessDefBase* d, const char* processName, int32_t group = 0) {
        names.emplace_back(std::make_unique<CString>(processName));
        CAudioProcessBase* slot = nullptr;
        EXPECT_EQ(takeMessage(d->createProcess(&slot, names.back().get(), &processEnv, 0.0, group, 0, false,
                                               false, false)),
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
    // Appends n samples of each signal from offset and runs the processes in order.
    void play(HostInput* host, const std::vector<Signal>& signals, size_t offset, int32_t n,
              const std::vector<CAudioProcessBase*>& run) {
        host->push(signals, offset, n);
        for (CAudioProcessBase* process : run) process->process();
    }
    // Every item queued in the visualisation collector since the last call, slot by slot in the
    // collector's order, each slot's items in submission order.
    std::vector<SubmittedItem> takeItems() {
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeMessage(viz->writeVizData(out)), "");
        const audiotest::Bytes bytes = audiotest::contentOf(out);
        CMemoryReader in(bytes.data(), int(bytes.size()));
        std::vector<SubmittedItem> items;
        double time = 0.0;
        EXPECT_EQ(takeMessage(in.readDouble(time)), "");
        for (;;) {
            int32_t n = 0;
            EXPECT_EQ(takeMessage(in.readInt(n)), "");
            if (n <= 0) break;
            CString name;
            EXPECT_EQ(takeMessage(in.readString(name)), "");
            for (int32_t i = 0; i < n; ++i) {
                CAudioVizData* item = nullptr;
                EXPECT_EQ(takeMessage(CAudioVizData::readObject(in, item)), "");
                items.push_back(SubmittedItem{utf8(name), std::unique_ptr<CAudioVizData>(item)});
            }
        }
        return items;
    }

    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    CAudioProcessEnv processEnv;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* params = nullptr;
    CAudioVizCollector* viz = nullptr;
    std::vector<CAudioProcessBase*> processes;
    std::vector<std::unique_ptr<CString>> names;

private:
    int m_defCount = 0;
};

} // namespace tml::processtest
