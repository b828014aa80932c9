#pragma once
// Helpers of the state switch and sample-rate monitor tests: the UI parameter tests' instance and
// editor tree with the parameters of "SwitchesShared.xml" and the objects of "Switches.xml" below
// "ui", and a setter that changes a parameter through its bridge and lets the update come back.
#include "UI/UIParamTestSupport.h"

#include "UI/CSampleRateMonitor.h"
#include "UI/CStateSwitch.h"

namespace tml::switchestest {

using namespace tml::uiparamtest;

class SwitchesTestBase : public UIParamTestBase {
protected:
    void addDefinitions() override {
        UIParamTestBase::addDefinitions();
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_EQ(takeMessage(modMain->loadDescription(CString("Test/UI/SwitchesShared.xml"), false)), "");
    }
    std::vector<const char*> moreParams() const override {
        std::vector<const char*> params = UIParamTestBase::moreParams();
        for (const char* name : {"sidechain-mute", "host-offline", "quality", "host-quality"})
            params.push_back(name);
        return params;
    }
    void SetUp() override {
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/Switches.xml"), false)), "");
        loop.pump();
        connector->takeSent();
    }
    // Sets element of group through the bridge and delivers the audio side's update.
    void setParam(const char* bridgeName, int32_t group, int32_t element, double value) {
        CParamBridge* b = bridge(bridgeName);
        ASSERT_NE(b, nullptr) << bridgeName;
        CUIParamValue plain;
        plain[0] = value;
        b->setValue(group, element, plain);
        loop.pump();
        ASSERT_EQ(bridged(b, group, element), value) << bridgeName;
    }
};

} // namespace tml::switchestest
