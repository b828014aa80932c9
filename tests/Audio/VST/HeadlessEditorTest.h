#pragma once

// Effects whose editors open on the headless window system: the editor pump of each test takes a
// headless message loop and window system, which the test drives and reads back.

#include "VstTestHost.h"

#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"

namespace tml::vsttest {

class HeadlessEditorTest : public VstTest {
protected:
    void SetUp() override {
        CEditorPump::attach(
            CEditorPump::Backend{[]() -> CMessageLoop* { return new CHeadlessMessageLoop(1000); },
                                 []() -> CNativeWindowSystem* { return new CHeadlessWindowSystem; }});
        system = dynamic_cast<CHeadlessWindowSystem*>(CNativeWindowSystem::installed());
        loop = dynamic_cast<CHeadlessMessageLoop*>(CMessageLoop::current());
    }
    void TearDown() override {
        VstTest::TearDown();
        CEditorPump::detach();
    }

    CHeadlessWindowSystem* system = nullptr;
    CHeadlessMessageLoop* loop = nullptr;
};

} // namespace tml::vsttest
