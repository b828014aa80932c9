#pragma once

// Effects whose editors open on the headless window system: the editor pump of each test takes a
// headless message loop and window system, which the test drives and reads back.

#include "VstTestHost.h"

#include "Core/Application.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"

#include <functional>
#include <string>

namespace tml::vsttest {

// Visits an object and every object below it, parents first.
inline void walk(CObject* object, const std::function<void(CObject*)>& visit) {
    visit(object);
    for (int i = 0; i < object->childCount(); ++i) walk(object->child(i), visit);
}

// The interface scale the library reads while the scope lasts.
class ScaleScope {
public:
    explicit ScaleScope(double scale) : m_saved(uiScale) { uiScale = scale; }
    ~ScaleScope() { uiScale = m_saved; }
    ScaleScope(const ScaleScope&) = delete;
    ScaleScope& operator=(const ScaleScope&) = delete;

private:
    double m_saved;
};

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

    // A host window of the editor's size at a screen position with the effect's editor opened in
    // it; 0 when the effect gives no rectangle or opens no editor.
    NativeParentId openEditorInHostWindow(AEffect* effect, int32_t x = 0, int32_t y = 0) {
        ERect* rect = nullptr;
        if (dispatch(effect, effEditGetRect, 0, 0, &rect) != 1 || !rect) return 0;
        const NativeParentId host =
            system->createHostWindow(rect->right - rect->left, rect->bottom - rect->top, x, y);
        if (dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(host))) != 1) return 0;
        return host;
    }

    CHeadlessWindowSystem* system = nullptr;
    CHeadlessMessageLoop* loop = nullptr;
};

} // namespace tml::vsttest
