#pragma once
// Helpers of the knob tests: the UI parameter tests' plug-in instance and editor tree with the
// fixture Knob.xml (a root view of 800 x 300 with the knobs "knob", "follower", "idle" and "stray"),
// the pointer state of the headless window system, pointer events as argument maps, and a render
// of one knob into a sector bitmap.
#include "UI/UIParamTestSupport.h"

#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CHIDInfo.h"
#include "UI/CKnob.h"
#include "UI/CLinearBitmapDC.h"
#include "UI/CUIParamController.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tml::knobtest {

using namespace tml::uiparamtest;

// One pointer event's arguments: reals, and flags set to true.
struct Event {
    double x = 0.0;
    double y = 0.0;
    std::vector<const char*> flags;
    int32_t button = 0;
    double delta = 0.0;
};

inline void fill(CAttrMap& arguments, const Event& event) {
    arguments.setReal("x", event.x);
    arguments.setReal("y", event.y);
    if (event.button) arguments.setInt("button", event.button);
    if (event.delta != 0.0) arguments.setReal("delta", event.delta);
    for (const char* flag : event.flags) arguments.setBool(flag, true);
}

class KnobTestBase : public UIParamTestBase {
protected:
    void SetUp() override {
        previousSystem = CNativeWindowSystem::install(&system);
        UIParamTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/Knob.xml"), false)), "");
        CWindowSharedData* sharedData = find<CWindowSharedData>("window-shared-data");
        ASSERT_NE(sharedData, nullptr);
        hid = &sharedData->hidInfo();
        hid->currentPos = CPoint{400, 200};
        hid->cursorPos = hid->currentPos;
        editor = find<CView>("editor");
        knob = knobOf("knob");
        follower = knobOf("follower");
        idle = knobOf("idle");
        ASSERT_TRUE(editor && knob && follower && idle);
        layOut();
        restart();
    }
    void TearDown() override {
        UIParamTestBase::TearDown();
        CNativeWindowSystem::install(previousSystem);
    }

    CKnob* knobOf(const std::string& container) {
        return find<CKnob>((std::string("editor.") + container + ".knob-base").c_str());
    }
    CUIParamController* controllerOf(CKnob* k) { return k->controller; }
    CGlobalSettings* settings() { return find<CGlobalSettings>("global-settings"); }

    // The layout pass of the editor's window, its redraw list dropped.
    void layOut() {
        ASSERT_EQ(takeMessage(editor->refreshLayout()), "");
        delete editor->viewArea->store()->takeRedrawList();
    }
    // Moves a knob's container to (x, y) of the window.
    void moveContainer(CKnob* k, double x, double y) {
        CViewArea* area = k->placementParent->viewArea;
        area->setOuterBorderLeft(x);
        area->setOuterBorderTop(y);
        layOut();
    }

    // Runs a pointer event on the knob; the error's text.
    std::string run(CKnob* k, const char* name, const Event& event) {
        CAttrMap arguments;
        fill(arguments, event);
        std::string error = takeMessage(k->runEvent(CString(name), arguments));
        loop.pump();
        return error;
    }
    // The pointer moves by dy (downwards positive) and the knob hears it at (x, y).
    std::string moveBy(CKnob* k, double dy, Event event) {
        hid->currentPos.y += dy;
        hid->cursorPos = hid->currentPos;
        return run(k, "mouse-move", event);
    }

    // A knob's element in a group, normalised, once the echoes are in.
    double norm(CKnob* k, int32_t group = -1) {
        loop.pump();
        CUIParamValue value;
        return k->uiParam->getNormValue(value, k->element, group)[0];
    }
    void setNorm(CKnob* k, double x, int32_t group = -1) {
        CUIParamValue value;
        value[0] = x;
        k->uiParam->setNormValue(k->element, value, group);
        loop.pump();
    }
    // Forgets what was sent, the host's gestures, the pointer's log and the history so far.
    void restart() {
        loop.pump();
        connector->takeSent();
        provider.edits.clear();
        system.clearCursorLog();
        historyBefore = history();
        hid->currentPos = hid->cursorPos = CPoint{400, 200};
    }
    // The history's titles added since the last restart.
    size_t stepsGained() {
        loop.pump();
        return history().size() - std::min(history().size(), historyBefore.size());
    }

    // Draws the knob into the bitmap of sector (0, 0), cleared to black first.
    void render(CKnob* k, CLinearBitmapDC& bitmap) {
        ASSERT_EQ(takeMessage(bitmap.resize(128, 128)), "");
        std::fill(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * bitmap.height(), uint8_t(0));
        k->render(&bitmap, 0, 0, CIntRect{0, 0, 128, 128});
    }

    CHeadlessWindowSystem system;
    CNativeWindowSystem* previousSystem = nullptr;
    CHIDInfo* hid = nullptr;
    CView* editor = nullptr;
    CKnob* knob = nullptr;
    CKnob* follower = nullptr;
    CKnob* idle = nullptr;
    std::vector<std::string> historyBefore;
};

} // namespace tml::knobtest
