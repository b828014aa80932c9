#pragma once
// Helpers of the analysis module tests: the module test fixture with an instance made from the
// visualisation fixture's "plugin" template (audio environment at 30 fps, parameter and
// visualisation collectors), and the items the modules handed to the visualisation collector.
#include "../VizTestSupport.h"
#include "ModuleTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizSlotManager.h"

#include <memory>
#include <string>
#include <vector>

namespace tml::processtest {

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

class AnalysisModuleTest : public ModuleTest {
protected:
    void SetUp() override { setUpModules({}, "Test/Audio/VizCollector.xml"); }
    // The instance of the "plugin" template, with its environment and collectors.
    void makeInstance() override {
        CObject* plugin = nullptr;
        ASSERT_EQ(takeMessage(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr,
                                                nullptr)),
                  "");
        env = dynamic_cast<CAudioEnv*>(plugin->findChild(CString("audio-env")));
        collector = dynamic_cast<CAudioParamCollector*>(plugin->findChild(CString("param-collector")));
        viz = dynamic_cast<CAudioVizCollector*>(plugin->findChild(CString("viz-collector")));
        ASSERT_NE(viz, nullptr);
        processEnv.vizCollector = viz;
    }
    void TearDown() override {
        ModuleTest::TearDown();
        CAudioVizSlotManager::destroyShared();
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

    CAudioVizCollector* viz = nullptr;
};

} // namespace tml::processtest
