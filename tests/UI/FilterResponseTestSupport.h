#pragma once
// Helpers of the filter response and graph tests: the level meter tests' instance and editor
// objects (interface client, group selector, visualisation exchange) with the band parameters of
// "FilterResponseShared.xml", the generated skin in the shared tree and the objects of
// "FilterResponse.xml" below "ui": the generator array, the sample-rate monitor, the responses and
// the graph window. Rates reach the monitor as the audio side's "update-sample-rate".
#include "UI/Meters/MeterTestSupport.h"

#include "Core/FileTestSupport.h"
#include "UI/CFilterResponse.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CGraph.h"
#include "UI/Controls/CGraphLogLines.h"
#include "UI/Controls/CGraphSampleRate.h"
#include "UI/ViewTestSupport.h"

#include <string>
#include <vector>

namespace tml::filterresponsetest {

using filetest::takeEntries;

using namespace tml::metertest;
using filetest::takeEntries;

class FilterResponseTestBase : public MeterTestBase {
protected:
    void addDefinitions() override {
        MeterTestBase::addDefinitions();
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_EQ(takeMessage(modMain->loadDescription(CString("Test/UI/FilterResponseShared.xml"), false)),
                  "");
        ASSERT_EQ(takeEntries(shared->loadDescription(CString("Test/UI/Skin.xml"), false)),
                  std::vector<std::string>{});
    }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> names = MeterTestBase::moreParams();
        for (const char* name : {"fr-freq", "fr-gain", "fr-bw", "fr-length", "fr-type", "fr-count"})
            names.push_back(name);
        return names;
    }
    void SetUp() override {
        provider.sampleRate = 48000.0;
        MeterTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/FilterResponse.xml"), false)), "");
        loop.pump();
        response = find<CFilterResponse>("filter-response");
        monitor = find<CSampleRateMonitor>("sample-rate-monitor");
        ASSERT_TRUE(response && monitor);
        sendRate(48000.0);
        ASSERT_EQ(monitor->effectiveSampleRate, 48000.0);
        ASSERT_EQ(response->getCurveCount(), 4);
    }

    // The audio side's rate, delivered to the monitor.
    void sendRate(double rate) {
        provider.sampleRate = rate;
        base->sendSampleRate(-1);
        loop.pump();
    }
    // Sets one element of a band parameter and lets the update come back.
    void setBand(const char* name, int32_t element, double value) {
        CParamBridge* b = bridge((std::string(name) + "-bridge").c_str());
        ASSERT_NE(b, nullptr) << name;
        CUIParamValue plain;
        plain[0] = value;
        b->setValue(0, element, plain);
        loop.pump();
    }
    // The level values of a curve as a vector (empty for null).
    static std::vector<double> levels(CFilterResponse* r, int32_t index) {
        const double* values = r->getFilterCurve(index);
        return values ? std::vector<double>(values, values + r->getCurveLength(index))
                      : std::vector<double>{};
    }

    CFilterResponse* response = nullptr;
    CSampleRateMonitor* monitor = nullptr;
};

} // namespace tml::filterresponsetest
