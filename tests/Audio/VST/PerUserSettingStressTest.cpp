// A per-user setting changed in one editor while several instances play. Four instances process on
// threads of their own at changing block sizes, two of them with their editors open and pumped on
// the test's thread, which is the host's user-interface thread; another thread takes and restores
// their chunks and automates their parameters. Meanwhile the filter mode, the automatic
// oversampling level and the meter times flip thousands of times (a few hundred under a
// sanitizer), each time in one of the two editors, and every instance of the process follows (the
// oversampling level, which an instance reads when it starts, every instance made after the flip).
// The instances are suspended and resumed in turn between the flips, as hosts do when they
// reconnect a track.
//
// The flips enter where the Setup dialog's buttons enter: a click on a row's button stores the
// value it stands for through the row's shared attribute (CSharedAttribute::storeValue), and so do
// most flips here, on the editor's own shared attribute of the row; one flip of the filter mode in
// fifteen is a user's click on the row's button, once the row shows the mode in force: the pointer
// moved to the button's place on the screen, in the dialog's window, and the button pressed and
// released there, the window system's input handed to the editor by its idle call. The editor's
// bridge of the peak time takes the value its meters show, and the two meter times that no control
// of the editor shows are written into the per-user store as a shared attribute writes its item;
// after each change of them every instance, with an editor or without, holds the three times last
// set. The automatic oversampling level is stored as its row stores it. The instances read it when
// they start, so every few of its changes an instance is made anew, as a host started again makes
// it, rendering offline: it reads the level last stored and chooses from it the host oversampling
// mode that its oversampling stage follows. The audio side hears of each setting only through the
// stores.
//
// Every flip writes a per-user item, and each write waits until the item is on the disk: the walk
// runs in this program started again (runAgainOn) on stores of its own in memory.
//
// What the host learns is checked after every block: the initial delay in the record is the
// graph's latency, and the block sent one IOChanged, with that delay in the record, when the delay
// differs from the one the host knew before (from the last resume or IOChanged), and none when it
// does not. The mode may flip twice between two blocks, or back while a block runs: the host then
// hears nothing, or of every latency that a block ended with. After each resume the initial delay
// is the latency of the mode last stored. No block reaches the heap or the control lock, and every
// output sample is finite.
#include "HeadlessEditorTest.h"

#include "Audio/AudioTestSupport.h"
#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CApplicationData.h"
#include "Core/CLocalData.h"
#include "Core/CObject.h"
#include "Core/CPoolAllocator.h"
#include "Core/CSharedAttribute.h"
#include "Core/FileTestSupport.h"
#include "Platform/WindowTypes.h"
#include "UI/CParamBridge.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CSelector.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace perusersettingstress {

constexpr int kInstances = 4;
// The instances whose editors are open.
constexpr int kEditors = 2;
constexpr double kRate = 48000.0;
constexpr int32_t kLargestBlock = 2048;
// The host's block sizes, which each audio thread walks through from a place of its own: single
// samples, a chunk and one sample more, sizes that no power of two divides, the largest.
constexpr int32_t kBlockSizes[] = {256, 1, 513, 64, 2048, 441, 1000, 37, 512, 128, 1024, 300};
constexpr int kBlockSizeCount = int(std::size(kBlockSizes));

// The flips of the filter mode. Under a sanitizer everything runs about ten times slower, so the
// walk makes fewer of them; the checks are the same.
#if defined(__SANITIZE_THREAD__) || TML_TEST_ASAN
constexpr int kFlips = 400;
#else
constexpr int kFlips = 3000;
#endif
// The blocks each instance plays after a flip, and how many it may still owe when the next flip
// comes: the audio threads play on while the user-interface thread flips.
constexpr int kBlocksPerFlip = 2;
constexpr int kBlocksBehind = 12;
// Every how many flips a real click flips the mode, the meter times and the oversampling level
// change (odd counts, so that each falls to the two editors in turn), the editors are pumped, and
// one instance is suspended and resumed.
constexpr int kClickEvery = 15;
constexpr int kMeterTimesEvery = 11;
constexpr int kLevelEvery = 7;
constexpr int kPumpEvery = 32;
constexpr int kResumeEvery = 40;
// Every how many changes of the oversampling level an instance is made anew, as a host started
// again makes it, to render offline with the level last stored: counts prime to the four levels,
// so that these instances meet each of them.
#if defined(__SANITIZE_THREAD__) || TML_TEST_ASAN
constexpr int kRestartEvery = 5;
#else
constexpr int kRestartEvery = 13;
#endif
// The tops of the editors' host windows on the screen: the second editor below the first one's
// Setup dialog, so that no window of one editor covers the other's dialog.
constexpr int32_t kEditorTop[kEditors] = {0, 400};
// A screen position outside every window, where the pointer rests between clicks.
constexpr int32_t kRestX = 1900, kRestY = 1060;
// How long the user-interface thread waits at most for what it waits for.
constexpr auto kLongestWait = std::chrono::seconds(60);

// The meter times: the per-user item of each, and the parameter of every instance that follows it.
struct MeterTime {
    const char* item;
    const char* param;
};
constexpr MeterTime kMeterTimes[] = {
    {"integration-time", "plugin.modMain.meter-rmstime"},
    {"release-time", "plugin.modMain.meter-releasetime"},
    {"peak-level-hold-time", "plugin.modMain.meter-peaktime"},
};
constexpr int kMeterTimeCount = int(std::size(kMeterTimes));
constexpr int kPeakTime = 2;
// The host's oversampling mode of an instance rendering offline at kRate, for each automatic
// oversampling level from -1 to 2.
constexpr int32_t kOfflineModes[] = {0, 1, 2, 3};

// The host's side of one instance, shared by the threads.
struct Instance {
    std::atomic<AEffect*> effect{nullptr};
    // The IOChanged notices it sent, and the initial delay its record held at the last of them.
    std::atomic<int64_t> notices{0};
    std::atomic<int32_t> noticedDelay{-1};

    // Under the lock: the blocks its audio thread has played and may play, whether it is inside a
    // block, whether the user-interface thread holds it (for a suspend and resume), and the initial
    // delay of a resume made meanwhile, -1 when none was.
    std::mutex lock;
    std::condition_variable changed;
    int64_t played = 0;
    int64_t allowed = 0;
    bool inBlock = false;
    bool held = false;
    int32_t resumedDelay = -1;
};

Instance g_instances[kInstances];
// IOChanged notices of an effect that is none of the instances.
std::atomic<int64_t> g_strayNotices{0};

intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    case audioMasterIOChanged:
        for (Instance& instance : g_instances) {
            if (instance.effect.load() != effect) continue;
            instance.noticedDelay.store(effect->initialDelay);
            instance.notices.fetch_add(1);
            return 1;
        }
        g_strayNotices.fetch_add(1);
        return 1;
    default:
        return 0;
    }
}

// What one audio thread found, block by block; read once it has ended.
struct AudioFindings {
    int64_t blocks = 0;
    // Blocks after which the record's initial delay differed from the one the host knew.
    int64_t latencyChanges = 0;
    // Blocks after which the record's initial delay was not the graph's latency.
    int64_t delayMismatches = 0;
    // Blocks that sent IOChanged without a changed delay, none or more than one with it, or one
    // with another delay in the record than the block left there.
    int64_t noticeMismatches = 0;
    // The first mismatch: its block, the delay the host knew before it, the record's delay after
    // it, the graph's latency and the notices the block sent.
    int64_t firstBlock = -1;
    int32_t firstKnown = 0, firstDelay = 0, firstLatency = 0;
    int64_t firstNotices = 0;
    int64_t nonFiniteSamples = 0;
    // From the first counted block on: the process environment's heap calls, and where the build
    // counts them, the allocations of this thread inside the processing entry that the pool would
    // have served without the heap.
    int64_t heapCalls = 0;
    int64_t allocations = 0;
    bool allocationsCounted = false;
};

class PerUserSettingStressTest : public HeadlessEditorTest {
protected:
    void TearDown() override {
        stopThreads();
        for (Instance& instance : g_instances) {
            if (AEffect* effect = instance.effect.exchange(nullptr)) dispatch(effect, effClose);
            instance.notices.store(0);
            instance.noticedDelay.store(-1);
            instance.played = instance.allowed = 0;
            instance.inBlock = instance.held = false;
            instance.resumedDelay = -1;
        }
        g_strayNotices.store(0);
        HeadlessEditorTest::TearDown();
    }

    static AEffect* effectOf(int i) { return g_instances[i].effect.load(); }

    AEffect* makeInstance(int i) {
        AEffect* effect = VSTPluginMain(&hostCallback);
        if (!effect) return nullptr;
        g_instances[i].effect.store(effect);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kRate));
        dispatch(effect, effSetBlockSize, 0, kLargestBlock);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision32);
        dispatch(effect, effMainsChanged, 0, 1);
        return effect;
    }

    // Opens the instance's editor in a host window and its Setup dialog, and finds what the flips
    // go through.
    void openEditor(int i) {
        AEffect* effect = effectOf(i);
        ASSERT_NE(openEditorInHostWindow(effect, 0, kEditorTop[i]), 0u);
        CObject* ui = object(effect)->vstEditor()->uiRoot()->findObject(CString("ui"));
        ASSERT_NE(ui, nullptr);
        pumpEditors(6);
        auto* setup = dynamic_cast<CView*>(ui->findObject(CString("ui.main-window.settings")));
        ASSERT_NE(setup, nullptr);
        ASSERT_EQ(filetest::takeMessage(setup->runEvent(CString("mouse-release"))), "");
        pumpEditors(6);
        CObject* renderer =
            setup->popupWindowName.isEmpty() ? nullptr : setup->findObject(setup->popupWindowName);
        ASSERT_NE(renderer, nullptr) << "the Setup dialog opens";
        CObject* dialog = renderer->parent();
        auto* dialogRenderer = dynamic_cast<CWindowRenderer*>(renderer);
        auto* mainRenderer =
            dynamic_cast<CWindowRenderer*>(ui->findObject(CString("ui.main-window.window-renderer")));
        ASSERT_TRUE(dialogRenderer && mainRenderer);
        dialogWindow[i] = dialogRenderer->nativeWindow();
        editorWindow[i] = mainRenderer->nativeWindow();
        phaseRow[i] = dynamic_cast<CSelector*>(
            dialog->findObject(CString(".rows.oversampling-type.selector-shared-attr")));
        levelRow[i] = dynamic_cast<CSelector*>(
            dialog->findObject(CString(".rows.oversampling-level.selector-oversampling")));
        phaseItem[i] =
            dynamic_cast<CSharedAttribute*>(ui->findObject(CString("ui.local-data.lp-oversampling-enable")));
        levelItem[i] =
            dynamic_cast<CSharedAttribute*>(ui->findObject(CString("ui.global-data.oversampling-level")));
        peakTime[i] = dynamic_cast<CParamBridge*>(ui->findObject(CString("ui.meter-peaktime-bridge")));
        ASSERT_TRUE(phaseRow[i] && levelRow[i] && phaseItem[i] && levelItem[i] && peakTime[i]);
        ASSERT_EQ(phaseRow[i]->buttons.count(), 2);
        ASSERT_EQ(levelRow[i]->buttons.count(), 4);
    }

    // The screen position of the middle of the button for a filter mode in editor e's Setup dialog.
    void buttonCentre(int e, int mode, int32_t& x, int32_t& y) {
        auto* button = dynamic_cast<CView*>(phaseRow[e]->buttons[mode]);
        ASSERT_TRUE(button && button->viewArea);
        WindowRect window;
        ASSERT_TRUE(system->getWindowRect(dialogWindow[e], window));
        const CRect rect = button->viewArea->totalRect();
        x = window.x + int32_t(std::lround(rect.x + rect.width / 2));
        y = window.y + int32_t(std::lround(rect.y + rect.height / 2));
    }

    // A user's click on the button for a filter mode in editor e's Setup dialog: the pointer moved
    // there, the left button pressed and released, each handed to the editor by its idle call as
    // the window system's input, and the pointer moved away again.
    void clickButton(int e, int mode) {
        int32_t x = 0, y = 0;
        ASSERT_NO_FATAL_FAILURE(buttonCentre(e, mode, x, y));
        const auto pumpInput = [&] {
            loop->advance(1);
            dispatch(effectOf(e), effEditIdle);
        };
        system->movePointer(x, y);
        pumpInput();
        system->press(MouseButton::Left);
        pumpInput();
        system->release(MouseButton::Left);
        pumpInput();
        system->movePointer(kRestX, kRestY);
        pumpInput();
        ASSERT_EQ(system->pendingInputCount(), 0) << "the editor's idle call takes the input";
    }

    // Checks that a click lands where it is aimed: each button of the filter-mode rows inside its
    // own Setup dialog and outside the other editor's windows, the pointer's resting place outside
    // every window.
    void expectButtonsApart() {
        for (int e = 0; e < kEditors; ++e) {
            WindowRect own, otherDialog, otherEditor, ownEditor;
            ASSERT_TRUE(system->getWindowRect(dialogWindow[e], own));
            ASSERT_TRUE(system->getWindowRect(editorWindow[e], ownEditor));
            ASSERT_TRUE(system->getWindowRect(dialogWindow[1 - e], otherDialog));
            ASSERT_TRUE(system->getWindowRect(editorWindow[1 - e], otherEditor));
            for (int mode = 0; mode < 2; ++mode) {
                int32_t x = 0, y = 0;
                ASSERT_NO_FATAL_FAILURE(buttonCentre(e, mode, x, y));
                EXPECT_TRUE(own.contains(x, y) && !otherDialog.contains(x, y) && !otherEditor.contains(x, y))
                    << "editor " << e << "'s button for filter mode " << mode << " at " << x << ", " << y;
            }
            EXPECT_FALSE(own.contains(kRestX, kRestY) || ownEditor.contains(kRestX, kRestY));
        }
    }

    // The value a parameter holds (its first element), NaN when it holds none.
    static double heldValue(CAudioParam* param) {
        CCriticalSectionLock guard(param->lock);
        const CAudioParamStorage& values = param->values;
        return values.isDefined() && values.groupCount() > 0 && values.elementCount(0) > 0 ? values.row(0)[0]
                                                                                           : std::nan("");
    }

    // Changes the meter times in editor e: the peak time through the editor's bridge of it, as its
    // meters' menu does, and the integration or the release time, which no control of the editor
    // shows, written into the per-user store as a shared attribute writes its item.
    void setMeterTimes(int e, double peakSeconds, int which, int milliseconds) {
        CUIParamValue value;
        value[0] = peakSeconds;
        peakTime[e]->setValue(0, 0, value);
        meterTime[kPeakTime] = peakSeconds;
        ASSERT_TRUE(CLocalData::instance().writeData(CString(kMeterTimes[which].item),
                                                     stringItem(std::to_string(milliseconds).c_str()),
                                                     &writer, CApplicationData::kTypeString));
        meterTime[which] = milliseconds / 1000.0;
    }

    // Waits until every instance, with an editor or without, holds the meter times last set, the
    // editors' idle calls going on meanwhile.
    void waitMeterTimes(int flip) {
        const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
        for (;;) {
            int late = -1, which = 0;
            double held = 0.0;
            for (int i = 0; i < kInstances && late < 0; ++i)
                for (int t = 0; t < kMeterTimeCount && late < 0; ++t) {
                    held = heldValue(meterParam[i][t]);
                    if (!(std::fabs(held - meterTime[t]) < 1e-9)) {
                        late = i;
                        which = t;
                    }
                }
            if (late < 0) return;
            if (std::chrono::steady_clock::now() > deadline) {
                char text[160];
                std::snprintf(text, sizeof(text), "instance %d holds %g ms as its %s, not the %g ms set last",
                              late, held * 1000.0, kMeterTimes[which].item, meterTime[which] * 1000.0);
                FAIL() << "flip " << flip << ": " << text;
            }
            loop->advance(1);
            for (int e = 0; e < kEditors; ++e) dispatch(effectOf(e), effEditIdle);
            std::this_thread::yield();
        }
    }

    // An instance made now, as a host started again makes it, rendering offline at kRate: it
    // takes the automatic oversampling level last stored, which chooses the host oversampling
    // mode that its oversampling stage follows.
    void expectLevelTaken(int level, int flip) {
        HostSettings settings;
        settings.processLevel = kVstProcessLevelOffline;
        AEffect* fresh = make(settings);
        ASSERT_NE(fresh, nullptr);
        dispatch(fresh, effSetSampleRate, 0, 0, nullptr, float(kRate));
        dispatch(fresh, effSetBlockSize, 0, kLargestBlock);
        dispatch(fresh, effMainsChanged, 0, 1);
        CAudioWrapperVST* wrapper = object(fresh);
        const int32_t taken = wrapper->offlineOversamplingLevel();
        const int32_t mode = wrapper->hostOversamplingMode();
        const double stageMode =
            heldValue(wrapper->paramCollector()->getParam(CString("plugin.modMain.host-oversampling-mode")));
        close(fresh);
        ++restarts;
        const int32_t expected = kOfflineModes[level + 1];
        EXPECT_EQ(taken, level) << "flip " << flip << ": the level a new instance reads";
        EXPECT_EQ(mode, expected) << "flip " << flip << ": level " << level << " rendering offline";
        EXPECT_EQ(stageMode, double(expected)) << "flip " << flip << ": the oversampling stage's mode";
    }

    // Each open editor's idle call, as a host sends them about 30 times a second.
    void pumpEditors(int times = 1) {
        for (int k = 0; k < times; ++k) {
            loop->advance(33);
            for (int e = 0; e < kEditors; ++e) dispatch(effectOf(e), effEditIdle);
        }
    }

    // The filter mode, in editor e: 0 minimum phase, 1 linear phase. A click waits until the row
    // shows the mode in force, as the user sees it before clicking the other button.
    void setFilterMode(int e, int mode, bool click) {
        if (click) {
            for (int k = 0; k < 30 && phaseRow[e]->activeButton != modeInForce; ++k) {
                loop->advance(1);
                dispatch(effectOf(e), effEditIdle);
            }
            ASSERT_EQ(phaseRow[e]->activeButton, modeInForce) << "the row shows the mode in force";
            ASSERT_NO_FATAL_FAILURE(clickButton(e, mode));
        } else {
            ASSERT_EQ(filetest::takeMessage(phaseItem[e]->storeValue(CString(mode ? "1" : "0"))), "");
        }
        modeInForce = mode;
        CString stored;
        CApplicationData::getStringValue(&CLocalData::instance(), stored, CString("lp-oversampling-enable"),
                                         CString());
        ASSERT_TRUE(stored == (mode ? "1" : "0"))
            << (click ? "the click on the button stores the mode" : "the flip stores the mode");
    }

    // Lets every audio thread play blocks more.
    void play(int blocks) {
        for (Instance& instance : g_instances) {
            {
                std::lock_guard<std::mutex> guard(instance.lock);
                instance.allowed += blocks;
            }
            instance.changed.notify_all();
        }
    }
    // Waits until no audio thread owes more than behind blocks.
    bool waitPlayed(int behind) {
        for (Instance& instance : g_instances) {
            std::unique_lock<std::mutex> guard(instance.lock);
            if (!instance.changed.wait_for(guard, kLongestWait,
                                           [&] { return instance.played >= instance.allowed - behind; }))
                return false;
        }
        return true;
    }

    // Suspends and resumes the instance with its audio thread held between two blocks, as a host
    // does when it reconnects the track, and checks that the resume gives the latency of the filter
    // mode in force as the initial delay.
    void resumeHeld(int i, const char* when) {
        Instance& instance = g_instances[i];
        {
            std::unique_lock<std::mutex> guard(instance.lock);
            instance.held = true;
            ASSERT_TRUE(instance.changed.wait_for(guard, kLongestWait, [&] { return !instance.inBlock; }))
                << "instance " << i << "'s audio thread ends its block";
        }
        AEffect* effect = effectOf(i);
        dispatch(effect, effMainsChanged, 0, 0);
        dispatch(effect, effMainsChanged, 0, 1);
        EXPECT_EQ(effect->initialDelay, modeLatency[modeInForce])
            << "instance " << i << " resumed " << when << " in filter mode " << modeInForce;
        ++resumes;
        {
            std::lock_guard<std::mutex> guard(instance.lock);
            instance.held = false;
            instance.resumedDelay = effect->initialDelay;
        }
        instance.changed.notify_all();
    }

    // The instance's audio thread: blocks of a tone at the sizes of the table, from a place of its
    // own, as the user-interface thread lets it play them, each checked against what the host
    // learnt.
    void audioThread(int i) {
        Instance& instance = g_instances[i];
        AEffect* effect = effectOf(i);
        CAudioWrapperVST* wrapper = object(effect);
        AudioFindings& found = findings[i];
        const int inputs = effect->numInputs, outputs = effect->numOutputs;
        std::vector<std::vector<float>> in(size_t(inputs), std::vector<float>(size_t(kLargestBlock), 0.0f));
        std::vector<std::vector<float>> out(size_t(outputs), std::vector<float>(size_t(kLargestBlock), 0.0f));
        std::vector<float*> inPointers, outPointers;
        for (auto& channel : in) inPointers.push_back(channel.data());
        for (auto& channel : out) outPointers.push_back(channel.data());
        // A loud tone, of a pitch of the instance's own.
        const int64_t period = 48 * (i + 2);
        std::vector<float> tone(size_t(period), 0.0f);
        for (int64_t s = 0; s < period; ++s)
            tone[size_t(s)] = float(0.7 * std::sin(2.0 * M_PI * double(s) / double(period)));
        // The latency the host knows: the initial delay of the last resume or IOChanged.
        int32_t known = effect->initialDelay;
        int64_t position = 0;
        int64_t heapCallsFrom = -1;
        const std::atomic<int64_t>& heapCalls = wrapper->processEnv()->counters.heapCalls;
        for (int64_t b = 0;; ++b) {
            {
                std::unique_lock<std::mutex> guard(instance.lock);
                instance.changed.wait(guard, [&] {
                    return stopAudio.load() || (!instance.held && instance.played < instance.allowed);
                });
                if (stopAudio.load()) break;
                instance.inBlock = true;
                if (instance.resumedDelay >= 0) known = instance.resumedDelay;
                instance.resumedDelay = -1;
            }
            const int32_t frames = kBlockSizes[(b + 5 * i) % kBlockSizeCount];
            for (auto& channel : in)
                for (int32_t s = 0; s < frames; ++s)
                    channel[size_t(s)] = tone[size_t((position + s) % period)];
            position += frames;
            const bool counted = counting.load();
            if (counted && heapCallsFrom < 0) heapCallsFrom = heapCalls.load();
            const int64_t noticesBefore = instance.notices.load();
            const int64_t routedBefore = CPoolAllocator::routedClassRequests();
            const int allocations = audiotest::allocationsDuring(
                [&] { effect->processReplacing(effect, inPointers.data(), outPointers.data(), frames); });
            if (counted && allocations >= 0) {
                found.allocationsCounted = true;
                found.allocations += allocations - (CPoolAllocator::routedClassRequests() - routedBefore);
            }
            const int64_t notices = instance.notices.load() - noticesBefore;
            const int32_t delay = effect->initialDelay;
            const int32_t latency = wrapper->audioEnv()->latency.load();
            const bool changed = delay != known;
            const bool delayWrong = delay != latency;
            const bool noticesWrong =
                notices != (changed ? 1 : 0) || (notices > 0 && instance.noticedDelay.load() != delay);
            found.latencyChanges += changed ? 1 : 0;
            found.delayMismatches += delayWrong ? 1 : 0;
            found.noticeMismatches += noticesWrong ? 1 : 0;
            if ((delayWrong || noticesWrong) && found.firstBlock < 0) {
                found.firstBlock = b;
                found.firstKnown = known;
                found.firstDelay = delay;
                found.firstLatency = latency;
                found.firstNotices = notices;
            }
            known = delay;
            for (int c = 0; c < outputs; ++c)
                for (int32_t s = 0; s < frames; ++s)
                    found.nonFiniteSamples += std::isfinite(out[size_t(c)][size_t(s)]) ? 0 : 1;
            ++found.blocks;
            {
                std::lock_guard<std::mutex> guard(instance.lock);
                instance.inBlock = false;
                ++instance.played;
            }
            instance.changed.notify_all();
        }
        if (heapCallsFrom >= 0) found.heapCalls = heapCalls.load() - heapCallsFrom;
    }

    // The host's other thread, a round for each flip: automation of an instance's parameters that
    // leave the latency alone, and every fifth round its chunk taken and given back, every third
    // time the bank's rather than the program's.
    void controlThread() {
        int32_t threshold[kInstances], attack[kInstances];
        for (int i = 0; i < kInstances; ++i) {
            AEffect* effect = effectOf(i);
            threshold[i] = attack[i] = -1;
            for (int32_t p = 0; p < effect->numParams; ++p) {
                const std::string name = text(effect, effGetParamName, p);
                if (name == "1Thresh") threshold[i] = p;
                if (name == "1Attack") attack[i] = p;
            }
        }
        for (int64_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> guard(controlLock);
                controlChanged.wait(guard, [&] { return stopControl.load() || controlRounds > k; });
                if (stopControl.load()) break;
            }
            const int i = int(k % kInstances);
            AEffect* effect = effectOf(i);
            effect->setParameter(effect, threshold[i], float(0.3 + 0.04 * double(k % 10)));
            effect->setParameter(effect, attack[i], float(0.2 + 0.05 * double(k % 7)));
            if (k % 5 != 0) continue;
            const bool preset = k % 15 != 0;
            void* data = nullptr;
            const intptr_t size = dispatch(effect, effGetChunk, preset ? 1 : 0, 0, &data);
            const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data),
                                             static_cast<uint8_t*>(data) + (data && size > 0 ? size : 0));
            if (chunk.empty() || dispatch(effect, effSetChunk, preset ? 1 : 0, intptr_t(chunk.size()),
                                          const_cast<uint8_t*>(chunk.data())) != 1)
                refusedChunks.fetch_add(1);
            else
                restoredChunks.fetch_add(1);
        }
    }

    // Lets the control thread make rounds more.
    void letControl(int rounds) {
        {
            std::lock_guard<std::mutex> guard(controlLock);
            controlRounds += rounds;
        }
        controlChanged.notify_all();
    }

    void stopThreads() {
        {
            std::lock_guard<std::mutex> guard(controlLock);
            stopControl.store(true);
        }
        controlChanged.notify_all();
        if (controller.joinable()) controller.join();
        stopAudio.store(true);
        for (Instance& instance : g_instances) {
            { std::lock_guard<std::mutex> guard(instance.lock); }
            instance.changed.notify_all();
        }
        for (std::thread& thread : audio)
            if (thread.joinable()) thread.join();
        audio.clear();
    }

    CSelector* phaseRow[kEditors] = {};
    CSelector* levelRow[kEditors] = {};
    CSharedAttribute* phaseItem[kEditors] = {};
    CSharedAttribute* levelItem[kEditors] = {};
    CParamBridge* peakTime[kEditors] = {};
    // The meter times' parameters of every instance, and the times last set, in seconds.
    CAudioParam* meterParam[kInstances][kMeterTimeCount] = {};
    double meterTime[kMeterTimeCount] = {};
    CObject writer;
    WindowHandle dialogWindow[kEditors] = {};
    WindowHandle editorWindow[kEditors] = {};
    int modeInForce = 0;
    int32_t modeLatency[2] = {-1, -1};
    int resumes = 0;
    int restarts = 0;
    AudioFindings findings[kInstances];
    std::vector<std::thread> audio;
    std::thread controller;
    std::mutex controlLock;
    std::condition_variable controlChanged;
    int64_t controlRounds = 0;
    std::atomic<bool> stopAudio{false}, stopControl{false}, counting{false};
    std::atomic<int64_t> restoredChunks{0}, refusedChunks{0};
};

// A folder in memory for the walk's stores, where the system has one.
std::string memoryFolder() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                                               : "/tmp";
}

TEST_F(PerUserSettingStressTest, SettingsFlippedInOneEditorReachEveryPlayingInstance) {
    if (!isRunAgain()) {
        // The walk runs in a program of its own, whose stores start empty in a folder in memory.
        filetest::ScratchFolder root(memoryFolder());
        ASSERT_FALSE(root.path().empty());
        std::filesystem::create_directories(root / "user");
        std::filesystem::create_directories(root / "common");
        EXPECT_TRUE(runAgainOn(
            root.path(), "PerUserSettingStressTest.SettingsFlippedInOneEditorReachEveryPlayingInstance", 300))
            << "the walk";
        return;
    }
    ASSERT_TRUE(system && loop);
    for (int i = 0; i < kInstances; ++i) {
        ASSERT_NE(makeInstance(i), nullptr);
        for (int t = 0; t < kMeterTimeCount; ++t) {
            meterParam[i][t] = object(effectOf(i))->paramCollector()->getParam(CString(kMeterTimes[t].param));
            ASSERT_NE(meterParam[i][t], nullptr) << kMeterTimes[t].param;
        }
    }
    for (int e = 0; e < kEditors; ++e) ASSERT_NO_FATAL_FAILURE(openEditor(e));
    ASSERT_NO_FATAL_FAILURE(expectButtonsApart());
    // Meter times that each flip of them changes.
    ASSERT_NO_FATAL_FAILURE(setMeterTimes(1, 2.5, 0, 5));
    ASSERT_NO_FATAL_FAILURE(setMeterTimes(1, 2.5, 1, 5));
    ASSERT_NO_FATAL_FAILURE(waitMeterTimes(-1));

    // The latency of each filter mode, as a resume reports it.
    for (const int mode : {1, 0}) {
        ASSERT_NO_FATAL_FAILURE(setFilterMode(0, mode, false));
        dispatch(effectOf(0), effMainsChanged, 0, 0);
        dispatch(effectOf(0), effMainsChanged, 0, 1);
        modeLatency[mode] = effectOf(0)->initialDelay;
    }
    ASSERT_NE(modeLatency[0], modeLatency[1]) << "the filter modes differ in latency";
    for (int i = 0; i < kInstances; ++i) ASSERT_NO_FATAL_FAILURE(resumeHeld(i, "before playing"));

    for (int i = 0; i < kInstances; ++i) audio.emplace_back([this, i] { audioThread(i); });
    controller = std::thread([this] { controlThread(); });

    // Once each mode has run through every block size, what the first use of each sets up is in
    // place: from then on the audio threads count what reaches the heap.
    for (const int mode : {1, 0}) {
        ASSERT_NO_FATAL_FAILURE(setFilterMode(mode, mode, false));
        play(2 * kBlockSizeCount);
        ASSERT_TRUE(waitPlayed(0)) << "the audio threads play";
    }
    counting.store(true);

    const auto start = std::chrono::steady_clock::now();
    for (int flip = 0; flip < kFlips; ++flip) {
        const int e = flip % kEditors;
        // Every ninth flip comes while no block runs and is taken back before the next one.
        const bool twice = flip % 9 == 4;
        if (twice) {
            ASSERT_TRUE(waitPlayed(0)) << "the audio threads play on, flip " << flip;
            ASSERT_NO_FATAL_FAILURE(setFilterMode(1 - e, 1 - modeInForce, false));
        }
        ASSERT_NO_FATAL_FAILURE(setFilterMode(e, 1 - modeInForce, flip % kClickEvery == 0));
        play(kBlocksPerFlip);
        letControl(1);
        if (flip % kLevelEvery == 3) {
            const int k = flip / kLevelEvery;
            const int level = k % 4 - 1;
            ASSERT_EQ(filetest::takeMessage(levelItem[e]->storeValue(CString::fromInt(level))), "");
            if (k % kRestartEvery == 0) {
                ASSERT_NO_FATAL_FAILURE(expectLevelTaken(level, flip));
            }
        }
        if (flip % kMeterTimesEvery == 1) {
            const int k = flip / kMeterTimesEvery;
            ASSERT_NO_FATAL_FAILURE(setMeterTimes(e, k % 2 ? 2.5 : 1.0, k % 2 ? 0 : 1, k % 4 < 2 ? 300 : 5));
            ASSERT_NO_FATAL_FAILURE(waitMeterTimes(flip));
        }
        if (flip % kPumpEvery == 0) pumpEditors();
        if (flip % kResumeEvery == kResumeEvery / 2) {
            ASSERT_NO_FATAL_FAILURE(resumeHeld((flip / kResumeEvery) % kInstances, "between flips"));
        }
        ASSERT_TRUE(waitPlayed(kBlocksBehind)) << "the audio threads play on, flip " << flip;
    }
    ASSERT_TRUE(waitPlayed(0));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopThreads();
    for (int i = 0; i < kInstances; ++i) ASSERT_NO_FATAL_FAILURE(resumeHeld(i, "at the end"));
    pumpEditors(2);

    std::printf("%d flips in %.2f s, %d resumes, %d instances made anew, %lld chunks restored\n", kFlips,
                seconds, resumes, restarts, static_cast<long long>(restoredChunks.load()));
    for (int i = 0; i < kInstances; ++i) {
        const AudioFindings& f = findings[i];
        SCOPED_TRACE("instance " + std::to_string(i));
        std::printf("instance %d: %lld blocks, %lld latency changes\n", i, static_cast<long long>(f.blocks),
                    static_cast<long long>(f.latencyChanges));
        EXPECT_GT(f.latencyChanges, 0) << "the flips reached the audio thread";
        EXPECT_EQ(f.delayMismatches, 0)
            << "first at block " << f.firstBlock << ": the host knew " << f.firstKnown << ", the record held "
            << f.firstDelay << ", the graph's latency " << f.firstLatency << ", " << f.firstNotices
            << " IOChanged";
        EXPECT_EQ(f.noticeMismatches, 0)
            << "first at block " << f.firstBlock << ": the host knew " << f.firstKnown << ", the record held "
            << f.firstDelay << ", " << f.firstNotices << " IOChanged";
        EXPECT_EQ(f.nonFiniteSamples, 0);
        EXPECT_EQ(object(effectOf(i))->paramCollector()->controlLock.audioBlockEntries(), 0)
            << "an audio block waited for the control side";
        EXPECT_EQ(f.heapCalls, 0);
        if (f.allocationsCounted) {
            EXPECT_EQ(f.allocations, 0);
        }
    }
    EXPECT_EQ(g_strayNotices.load(), 0);
    EXPECT_EQ(refusedChunks.load(), 0);
    EXPECT_GT(restoredChunks.load(), 0);
}

} // namespace perusersettingstress
