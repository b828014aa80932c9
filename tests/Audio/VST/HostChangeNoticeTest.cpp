// What the effect tells its host after a change the host made itself: nothing. Hosts take every
// automation notice, display update and edit gesture as the user's edit (a session marked modified
// the moment it is loaded, automation written in a host's write mode), so a state chunk, a program,
// a parameter, the host's set-up calls and the editor's opening, idling and closing reach the host
// as no notice at all, neither at once nor from what they leave for the next idle or block.
#include "HeadlessEditorTest.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/VstInterface.h"

#include <functional>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace hostchangenoticetest {

using Bytes = std::vector<uint8_t>;

class HostChangeNoticeTest : public HeadlessEditorTest {
protected:
    // Opens the editor of an effect in a host window of its rectangle; false when it does not open.
    bool openEditor(AEffect* effect) {
        if (!system || !loop) return false;
        ERect* rect = nullptr;
        if (dispatch(effect, effEditGetRect, 0, 0, &rect) != 1 || !rect) return false;
        const NativeParentId window =
            system->createHostWindow(rect->right - rect->left, rect->bottom - rect->top);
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
    // "name index; ".
    static std::string editNotices() {
        std::string found;
        for (const HostCall& call : host().calls) {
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

} // namespace hostchangenoticetest
