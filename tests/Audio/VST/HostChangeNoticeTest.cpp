// What the effect tells its host after a change the host made itself: nothing. Hosts take every
// automation notice, display update and edit gesture as the user's edit (a session marked modified
// the moment it is loaded, automation written in a host's write mode), so a state chunk, a program,
// a parameter, the host's set-up calls and the editor's opening, idling and closing reach the host
// as no notice at all, neither at once nor from what they leave for the next idle or block.
#include "HeadlessEditorTest.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Platform/CCriticalSection.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include <functional>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace hostchangenoticetest {

using Bytes = std::vector<uint8_t>;

class HostChangeNoticeTest : public HeadlessEditorTest {
protected:
    // Opens the editor of an effect in a host window of its rectangle at a screen position; false
    // when it does not open.
    bool openEditor(AEffect* effect, int32_t x = 0, int32_t y = 0) {
        if (!system || !loop) return false;
        ERect* rect = nullptr;
        if (dispatch(effect, effEditGetRect, 0, 0, &rect) != 1 || !rect) return false;
        const NativeParentId window =
            system->createHostWindow(rect->right - rect->left, rect->bottom - rect->top, x, y);
        return dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) == 1;
    }
    // What the host does between its calls: idle calls a frame apart and blocks of audio.
    void runFor(AEffect* effect, int frames) {
        std::vector<std::vector<float>> in(size_t(effect->numInputs), std::vector<float>(256, 0.1f));
        std::vector<std::vector<float>> out(size_t(effect->numOutputs), std::vector<float>(256));
        std::vector<float*> inputs, outputs;
        for (auto& channel : in) inputs.push_back(channel.data());
        for (auto& channel : out) outputs.push_back(channel.data());
        for (int i = 0; i < frames; ++i) {
            if (loop) loop->advance(40);
            dispatch(effect, effEditIdle);
            effect->processReplacing(effect, inputs.data(), outputs.data(), 256);
        }
    }
    // The calls since the host's calls were cleared that it takes as the user's edits, each as
    // "name index; ": of every effect, or of one.
    static std::string editNotices() { return editNoticesOf(nullptr); }
    static std::string editNoticesOf(const AEffect* effect) {
        std::string found;
        for (const HostCall& call : host().calls) {
            if (effect && call.effect != effect) continue;
            const char* name = call.opcode == audioMasterAutomate        ? "automate"
                               : call.opcode == audioMasterUpdateDisplay ? "update-display"
                               : call.opcode == audioMasterBeginEdit     ? "begin-edit"
                               : call.opcode == audioMasterEndEdit       ? "end-edit"
                                                                         : nullptr;
            if (name) found += std::string(name) + " " + std::to_string(call.index) + "; ";
        }
        return found;
    }
};

// Every way a host changes the effect, on an effect whose state the change moves, with the editor
// closed and open.
TEST_F(HostChangeNoticeTest, AChangeTheHostMakesIsNeverReportedBack) {
    // A saved state unlike a fresh effect's: another program, exported and other settings moved.
    AEffect* saved = make();
    ASSERT_NE(saved, nullptr);
    dispatch(saved, effSetProgram, 0, 4);
    for (int32_t i = 0; i < saved->numParams; i += 3) saved->setParameter(saved, i, 0.3f);
    CAudioParam* knee =
        object(saved)->paramCollector()->getParam(CString("plugin.modMain.modOrlanCompressor.knee"));
    ASSERT_NE(knee, nullptr);
    object(saved)->setHostParam(knee, 20.0, false, 0.0);
    const Bytes preset = chunkOf(saved, true);
    const Bytes bank = chunkOf(saved, false);
    ASSERT_FALSE(preset.empty());
    ASSERT_FALSE(bank.empty());

    struct Row {
        const char* name;
        std::function<void(AEffect*)> change;
    };
    const std::vector<Row> rows = {
        {"preset chunk",
         [&](AEffect* e) {
             Bytes copy(preset);
             ASSERT_EQ(dispatch(e, effSetChunk, 1, intptr_t(copy.size()), copy.data()), 1);
         }},
        {"bank chunk",
         [&](AEffect* e) {
             Bytes copy(bank);
             ASSERT_EQ(dispatch(e, effSetChunk, 0, intptr_t(copy.size()), copy.data()), 1);
         }},
        {"program", [](AEffect* e) { dispatch(e, effSetProgram, 0, 7); }},
        {"program name",
         [](AEffect* e) {
             char name[] = "Renamed";
             dispatch(e, effSetProgramName, 0, 0, name);
         }},
        {"every parameter",
         [](AEffect* e) {
             for (int32_t i = 0; i < e->numParams; ++i) e->setParameter(e, i, i % 2 ? 0.9f : 0.1f);
         }},
        {"set-up",
         [](AEffect* e) {
             dispatch(e, effMainsChanged, 0, 0);
             dispatch(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
             dispatch(e, effSetBlockSize, 0, 128);
             dispatch(e, effSetProcessPrecision, 0, kVstProcessPrecision32);
             dispatch(e, effMainsChanged, 0, 1);
         }},
        {"offline", [](AEffect*) { host().settings.processLevel = kVstProcessLevelOffline; }},
    };
    for (bool editor : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (editor ? ", editor open" : ", editor closed"));
            AEffect* effect = makeRunning();
            ASSERT_NE(effect, nullptr);
            if (editor) {
                ASSERT_TRUE(openEditor(effect));
                runFor(effect, 8);
            }
            host().calls.clear();
            ASSERT_NO_FATAL_FAILURE(row.change(effect));
            runFor(effect, 12);
            EXPECT_EQ(editNotices(), "");
            close(effect);
        }
    }
}

// A fresh effect, made, run, its editor opened, idled and closed by the host, tells it nothing.
TEST_F(HostChangeNoticeTest, AFreshEffectAndItsEditorTellTheHostNothing) {
    AEffect* effect = makeRunning();
    ASSERT_NE(effect, nullptr);
    runFor(effect, 4);
    ASSERT_TRUE(openEditor(effect));
    runFor(effect, 20);
    dispatch(effect, effEditClose);
    runFor(effect, 4);
    ASSERT_TRUE(openEditor(effect));
    runFor(effect, 20);
    EXPECT_EQ(editNotices(), "");
}

// A drag in one editor is the user's edit and reaches that editor's host in full wherever the host
// happens to run the editor's events: in the editor's own idle call, inside the opening of another
// instance's editor (which pumps every editor of the thread) and in an idle call the host makes
// from inside a request to another instance (a host that runs its event loop in a callback).
TEST_F(HostChangeNoticeTest, AUserDragReachesItsOwnHostInsideAnotherInstancesCall) {
    constexpr int32_t kThreshold = 3;
    struct Row {
        const char* name;
        // Runs the events the drag left queued, by way of instance other.
        std::function<void(AEffect* dragged, AEffect* other)> deliver;
    };
    const std::vector<Row> rows = {
        {"its own idle call", [](AEffect* dragged, AEffect*) { dispatch(dragged, effEditIdle); }},
        {"the other's editor opening",
         [this](AEffect*, AEffect* other) { ASSERT_TRUE(openEditor(other, 0, 1200)); }},
        {"an idle call inside the other's resume",
         [](AEffect* dragged, AEffect* other) {
             host().beforeAnswer = [dragged, other](AEffect* caller, int32_t opcode) {
                 if (caller == other && opcode == audioMasterGetCurrentProcessLevel)
                     dispatch(dragged, effEditIdle);
             };
             dispatch(other, effMainsChanged, 0, 0);
             dispatch(other, effMainsChanged, 0, 1);
             host().beforeAnswer = nullptr;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AEffect* dragged = makeRunning();
        AEffect* other = makeRunning();
        ASSERT_TRUE(dragged && other);
        ASSERT_TRUE(openEditor(dragged));
        runFor(dragged, 8);
        CObject* ui = object(dragged)->vstEditor()->uiRoot();
        auto* knob = dynamic_cast<CView*>(ui->findObject(CString("ui.main-window.threshold.knob-base")));
        auto* renderer =
            dynamic_cast<CWindowRenderer*>(ui->findObject(CString("ui.main-window.window-renderer")));
        ASSERT_TRUE(knob && knob->viewArea && renderer);
        CHeadlessWindowSystem::WindowInfo window;
        ASSERT_TRUE(system->windowInfo(renderer->nativeWindow(), window));
        const CRect rect = knob->viewArea->totalRect();
        const int32_t x = window.bounds.x + int32_t(rect.x + rect.width * 0.5);
        const int32_t y = window.bounds.y + int32_t(rect.y + rect.height * 0.45);
        CAudioParam* threshold = object(dragged)->paramCollector()->getParam(
            CString("plugin.modMain.modOrlanCompressor.threshold"));
        ASSERT_NE(threshold, nullptr);
        const auto thresholdValue = [threshold] {
            CCriticalSectionLock guard(threshold->lock);
            return threshold->values.row(0)[0];
        };
        const double before = thresholdValue();

        // The whole drag waits in the queue of the thread's window system.
        system->movePointer(x, y);
        system->press(MouseButton::Left);
        system->movePointer(x, y - 40);
        system->release(MouseButton::Left);
        host().calls.clear();
        ASSERT_NO_FATAL_FAILURE(row.deliver(dragged, other));

        EXPECT_GT(thresholdValue(), before);
        int begins = 0, automations = 0, ends = 0;
        for (const HostCall& call : host().calls) {
            if (call.effect != dragged) continue;
            EXPECT_EQ(call.index, kThreshold);
            begins += call.opcode == audioMasterBeginEdit;
            automations += call.opcode == audioMasterAutomate;
            ends += call.opcode == audioMasterEndEdit;
        }
        EXPECT_EQ(begins, 1);
        EXPECT_GT(automations, 0);
        EXPECT_EQ(ends, 1);
        // The other instance, which the user did not touch, tells its host of no edit.
        EXPECT_EQ(editNoticesOf(other), "");
        close(other);
        close(dragged);
    }
}

} // namespace hostchangenoticetest
