#pragma once
// The UI parameter tests' instance and editor objects with parameters of a test's own (a shared
// description loaded below "audio.modMain") and an editor description below "ui" that holds a
// visualisation exchange ("viz-exchange"), to which a test hands items as the interface client
// would. The timer class is initialised for the listeners' timers, and the render clock is the
// test's.
#include "UI/UIParamTestSupport.h"

#include "Core/CTimerClass.h"
#include "UI/CVizExchange.h"
#include "UI/RenderClock.h"

namespace tml::vizexchangetest {

using namespace tml::uiparamtest;

class VizExchangeTestBase : public UIParamTestBase {
protected:
    // The description loaded below "audio.modMain" with the test's parameters.
    virtual const char* sharedDescription() const = 0;
    // The description loaded below "ui" with the exchange and the views under test.
    virtual const char* editorDescription() const = 0;

    void addDefinitions() override {
        UIParamTestBase::addDefinitions();
        CObject* modMain = shared->findObject(CString("audio.modMain"));
        ASSERT_EQ(takeMessage(modMain->loadDescription(CString(sharedDescription()), false)), "");
    }
    void SetUp() override {
        ASSERT_EQ(takeMessage(CTimerClass::init(CString("Test Orlan "))), "");
        setRenderClockForTesting(0.0);
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString(editorDescription()), false)), "");
        loop.pump();
        exchange = find<CVizExchange>("viz-exchange");
        ASSERT_NE(exchange, nullptr);
    }
    void TearDown() override {
        UIParamTestBase::TearDown();
        CTimerClass::release();
        setRenderClockForTesting(0.0);
    }

    CVizExchange* exchange = nullptr;
};

} // namespace tml::vizexchangetest
