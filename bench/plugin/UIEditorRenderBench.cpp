// The editor's main window as the plug-in shows it, opened through the effect on the headless window
// system in a host window of the editor's rectangle (scale 1.0): one layout pass of the whole window
// after the root's width changed, and one full render pass (every sector redrawn from scratch, the
// static caches taken again).
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"
#include "UI/CRect.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include <benchmark/benchmark.h>

// Times the layout and the drawing of the plug-in's editor, opened through the dispatcher calls a
// host would make. Both benchmarks share the one Editor that Editor::instance() builds at first
// use, so the cost of opening stays outside the timed loops. Its constructor attaches the headless
// backend, asks the effect for the editor's rectangle, opens the editor in a host window of that
// size and looks up the two objects to be measured. If opening stops early, the pointers stay null
// and each benchmark skips with an error. The layout benchmark changes the shared window's width
// and has to put it back for whatever runs next.
extern "C" tml::AEffect* VSTPluginMain(tml::VstHostCallback host);

namespace editorrenderbench {

using namespace tml;

intptr_t editorHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The open editor, made once for the benchmarks of this file.
struct Editor {
    CView* root = nullptr;
    CWindowRenderer* renderer = nullptr;

    static Editor& instance() {
        static Editor editor;
        return editor;
    }

private:
    Editor() {
        AEffect* effect = VSTPluginMain(&editorHost);
        if (!effect) return;
        // Must precede the installed() query below, whose cast accepts only a headless window
        // system.
        CEditorPump::attach(
            CEditorPump::Backend{[]() -> CMessageLoop* { return new CHeadlessMessageLoop(1000); },
                                 []() -> CNativeWindowSystem* { return new CHeadlessWindowSystem; }});
        auto* system = dynamic_cast<CHeadlessWindowSystem*>(CNativeWindowSystem::installed());
        ERect* rect = nullptr;
        effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
        if (!system || !rect) return;
        const NativeParentId host =
            system->createHostWindow(rect->right - rect->left, rect->bottom - rect->top);
        // The window id travels as an integer widened to pointer size. Any result other than 1
        // counts as a refusal and leaves root and renderer null.
        if (effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(host)), 0.0f) !=
            1)
            return;
        CObject* ui = static_cast<CAudioWrapperVST*>(effect->object)->vstEditor()->uiRoot();
        root = dynamic_cast<CView*>(ui->findObject(CString("ui.main-window")));
        renderer = dynamic_cast<CWindowRenderer*>(ui->findObject(CString("ui.main-window.window-renderer")));
    }
};

void BM_UIEditorRender_layout(benchmark::State& state) {
    Editor& editor = Editor::instance();
    if (!editor.root || !editor.renderer) {
        state.SkipWithError("the editor does not open");
        return;
    }
    CViewArea* area = editor.root->viewArea;
    double width = area->totalRect().width;
    for (auto _ : state) {
        // Alternates 690, 691, 690, so that each pass sees a width different from the last one.
        // Any other starting width goes to 690 first. Both values are exact in a double, so the
        // equality test is reliable.
        width = width == 690.0 ? 691.0 : 690.0;
        area->setWidth(width);
        CErrorList* error = area->updateLayout();
        if (error) {
            CErrorList::logAndDelete(error);
            state.SkipWithError("the layout pass failed");
            break;
        }
    }
    // Also reached after a failed pass, because the loop is left with break and not with return.
    area->setWidth(690.0);
    CErrorList::logAndDelete(area->updateLayout());
}
BENCHMARK(BM_UIEditorRender_layout)->Unit(benchmark::kMicrosecond);

void BM_UIEditorRender_full(benchmark::State& state) {
    Editor& editor = Editor::instance();
    if (!editor.root || !editor.renderer) {
        state.SkipWithError("the editor does not open");
        return;
    }
    for (auto _ : state) {
        // Repeated in every iteration, so that each pass has the whole 690 by 282 area to redraw
        // and not just what changed since the previous pass.
        editor.renderer->sectorMap()->invalidateRect(CRect{0, 0, 690, 282});
        CErrorList* error = editor.renderer->render();
        if (error) {
            CErrorList::logAndDelete(error);
            state.SkipWithError("the render pass failed");
            break;
        }
    }
}
BENCHMARK(BM_UIEditorRender_full)->Unit(benchmark::kMicrosecond);

} // namespace editorrenderbench
