// The editor used while the host plays: a running effect's editor opened for the first time while
// blocks play on the host's audio thread, and the user's changes made through it (every routing
// preset, the oversampling filters' type, the oversampling factor) reach the blocks without a call of
// the C heap there.
#include "Audio/VST/EditorControlsTestSupport.h"
#include "HeapCallCount.h"

#include "Audio/CAudioEnv.h"
#include "UI/CTextLine.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CSelector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace editorwhileplayingtest {

class EditorWhilePlayingTest : public editorcontrolstest::EditorControlsTest {
protected:
    // The host's block size; a case sets it before the effect is made.
    int32_t m_playBlock = 256;
    // The blocks played after each change, so that the blocks have taken it up.
    static constexpr int64_t kBlocksAfterChange = 24;
    static constexpr int64_t kBlocksWhileChanging = 8;
    static constexpr size_t kPeaksKept = 1024;

    void TearDown() override {
        stopAudio();
        EditorControlsTest::TearDown();
    }

    // What the blocks did while one change of the user was made and taken up.
    struct Step {
        std::string name;
        std::atomic<int64_t> heapCalls{0};
        std::atomic<int64_t> blocks{0};
        int64_t effectHeapCalls = 0;
        // The peak over every output of each block, as far as room was kept (blocks).
        std::vector<double> peaks;
    };

    // Plays blocks of a loud sine on every input on a thread of their own until stopAudio, each
    // block's calls of the C heap counted against the step that is current.
    void startAudio(size_t steps) {
        m_steps = std::vector<Step>(steps);
        for (Step& s : m_steps) s.peaks.reserve(kPeaksKept);
        const size_t inputs = size_t(effect->numInputs), outputs = size_t(effect->numOutputs);
        m_audio = std::thread([this, inputs, outputs] {
            std::vector<std::vector<double>> in(inputs, std::vector<double>(m_playBlock));
            std::vector<std::vector<double>> out(outputs, std::vector<double>(m_playBlock));
            std::vector<double*> inPointers, outPointers;
            for (auto& channel : in) inPointers.push_back(channel.data());
            for (auto& channel : out) outPointers.push_back(channel.data());
            int64_t position = 0;
            for (;;) {
                {
                    // Waits while the host has no more blocks to play.
                    std::unique_lock<std::mutex> guard(m_lock);
                    m_changed.wait(guard, [&] { return m_stop || m_played < m_allowed; });
                    if (m_stop) return;
                }
                for (int32_t n = 0; n < m_playBlock; ++n, ++position)
                    for (auto& channel : in)
                        channel[size_t(n)] = 0.9 * std::sin(2.0 * M_PI * 440.0 * double(position) / 48000.0);
                Step& current = m_steps[size_t(m_current.load())];
                int64_t calls = 0;
                {
                    test::HeapCallCount count;
                    effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(),
                                                   m_playBlock);
                    calls = count.calls();
                }
                current.heapCalls += calls;
                if (current.peaks.size() < current.peaks.capacity()) {
                    double peak = 0.0;
                    for (const auto& channel : out)
                        for (double v : channel) peak = std::max(peak, std::fabs(v));
                    current.peaks.push_back(peak);
                }
                ++current.blocks;
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    ++m_played;
                }
                m_changed.notify_all();
            }
        });
    }
    void stopAudio() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_audio.joinable()) m_audio.join();
    }
    // Lets the audio thread play blocks more blocks than it has played or may play already.
    void allow(int64_t blocks) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_allowed = std::max(m_allowed, m_played) + blocks;
        }
        m_changed.notify_all();
    }
    // Waits, pumping the editor as a host's idle calls do, until the audio thread has played every
    // block it may play.
    void playAllowed() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(m_lock);
                if (m_changed.wait_for(guard, std::chrono::milliseconds(5),
                                       [&] { return m_played >= m_allowed; }))
                    return;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the audio thread stopped playing";
            if (ui) pump();
        }
    }
    // Makes one change of the user while blocks play and lets the blocks take it up; what the blocks
    // do meanwhile counts against it.
    void step(const std::string& name, const std::function<void()>& change) {
        SCOPED_TRACE(name);
        const size_t index = m_next++;
        ASSERT_LT(index, m_steps.size());
        m_steps[index].name = name;
        const int64_t effectBefore = effectHeapCalls();
        m_current.store(int(index));
        // Blocks play while the user makes the change, and for a while after it.
        allow(kBlocksWhileChanging);
        change();
        allow(kBlocksAfterChange);
        ASSERT_NO_FATAL_FAILURE(playAllowed());
        m_steps[index].effectHeapCalls = effectHeapCalls() - effectBefore;
    }
    int64_t effectHeapCalls() { return object(effect)->processEnv()->counters.heapCalls.load(); }
    // Lets the blocks play on, without a change, for blocks more blocks (as a step of its own).
    void hold(const std::string& name, int64_t blocks) {
        const size_t index = m_next++;
        ASSERT_LT(index, m_steps.size());
        m_steps[index].name = name;
        m_current.store(int(index));
        allow(blocks);
        ASSERT_NO_FATAL_FAILURE(playAllowed());
    }

    // The running effect the host plays, made at the host's block size. The host records every call
    // of the effect; room for all of them, so that recording the calls the blocks make calls no heap.
    void makePlayedEffect() {
        effect = makeRunning(48000.0, m_playBlock, kVstProcessPrecision64);
        ASSERT_NE(effect, nullptr);
        host().calls.reserve(size_t(1) << 16);
        m_hostRoom = host().calls.capacity();
    }
    // The step that opens the editor for the first time, in the host's window.
    void openEditorWhilePlaying() {
        ASSERT_NO_FATAL_FAILURE(step("the editor's first open", [&] {
            ASSERT_NE(openEditorInHostWindow(effect), 0u);
            ui = object(effect)->vstEditor()->uiRoot()->findObject(CString("ui"));
            ASSERT_NE(ui, nullptr);
            pump(6);
        }));
        ASSERT_NE(ui, nullptr);
    }
    // Once the audio has stopped: every step was made and played, and none reached the heap.
    void expectStepsWithoutHeap() {
        ASSERT_EQ(host().calls.capacity(), m_hostRoom) << "the host's record of calls grew";
        // A build that routes the framework's pool to malloc hands every request of the blocks (and
        // the first large blocks of the linear-phase designs) to the heap; there only the changes
        // are checked.
        if (TML_POOL_USE_MALLOC) return;
        for (size_t i = 0; i < m_steps.size(); ++i) {
            const Step& s = m_steps[i];
            ASSERT_FALSE(s.name.empty()) << "every step was made";
            SCOPED_TRACE("step " + std::to_string(i) + ": " + s.name);
            EXPECT_GE(s.blocks.load(), kBlocksAfterChange);
            EXPECT_EQ(s.heapCalls.load(), 0) << "heap calls in the blocks";
            EXPECT_EQ(s.effectHeapCalls, 0) << "the effect's count of heap calls moved";
        }
    }

    // Clicks the button of the oversampling filters' type in the Settings window: 0 minimum phase,
    // 1 linear phase.
    void choosePhase(int button) {
        auto* opener = find<CView>("ui.main-window.settings");
        ASSERT_NE(opener, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickOn(opener));
        pump(4);
        CView* settings = popupOf(opener);
        ASSERT_NE(settings, nullptr);
        auto* row = dynamic_cast<CSelector*>(
            settings->findObject(CString(".rows.oversampling-type.selector-shared-attr")));
        ASSERT_TRUE(row && row->buttons.count() == 2);
        ASSERT_NO_FATAL_FAILURE(clickOn(dynamic_cast<CView*>(row->buttons[button])));
        pump(2);
        EXPECT_EQ(row->activeButton, button);
        ASSERT_NO_FATAL_FAILURE(closeWindow(settings));
    }
    // Chooses an oversampling factor ("1x" to "8x") in the main window's popup list.
    void chooseFactor(const std::string& factor) {
        auto* opener = find<CView>("ui.main-window.oversampling.object0.button");
        ASSERT_NE(opener, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickOn(opener));
        pump(4);
        CView* popup = popupOf(opener);
        ASSERT_NE(popup, nullptr);
        auto* list = dynamic_cast<CTextView*>(popup->findChild(CString("list")));
        ASSERT_TRUE(list && list->textWrapper);
        const int32_t index = paragraphOf(list, factor);
        ASSERT_GE(index, 0) << factor;
        ASSERT_NO_FATAL_FAILURE(pointAtParagraph(list, index));
        click();
        pump(4);
        EXPECT_EQ(popupOf(opener), nullptr) << "the choice closes the list";
    }

    // The audio side's values of a parameter of the plug-in's main process (its first group).
    std::vector<double> held(const char* name) {
        const std::string path = std::string("plugin.modMain.") + name;
        CAudioParam* param = object(effect)->paramCollector()->getParam(CString(path.c_str()));
        EXPECT_NE(param, nullptr) << path;
        if (!param) return {};
        CCriticalSectionLock guard(param->lock);
        const double* row = param->values.row(0);
        return row ? std::vector<double>(row, row + param->values.elementCount(0)) : std::vector<double>();
    }

    std::vector<Step> m_steps;

private:
    std::thread m_audio;
    // The step whose blocks play, and the next one.
    std::atomic<int> m_current{0};
    size_t m_next = 0;
    // The room of the host's record of calls before the audio started.
    size_t m_hostRoom = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // The blocks played and the blocks the audio thread may play; whether it stops.
    int64_t m_played = 0;
    int64_t m_allowed = 0;
    bool m_stop = false;
};

// A running effect plays blocks on the host's audio thread while the user opens its editor for the
// first time and, with the pointer, chooses every routing preset of the Routing window, switches the
// oversampling filters between linear and minimum phase, steps the oversampling from 1x to 8x and,
// at 8x with the stereo side-chain routing, switches the filters' type again. Each change reaches
// the audio side and is played for a while; from before the editor opens to the end, no block calls
// the C heap and the effect's own count of heap calls stays where it was.
TEST_F(EditorWhilePlayingTest, ChangesMadeInTheEditorReachTheBlocksWithoutTheHeap) {
    ASSERT_TRUE(system && loop);
    ASSERT_NO_FATAL_FAILURE(makePlayedEffect());
    // The routing presets' names, channel routing and grouping.
    struct Routing {
        const char* name;
        std::vector<double> inRouting, grouping;
    };
    const Routing routings[] = {
        {"Default Stereo", {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"2.1 Stereo", {1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 2, 3, 3, 4}},
        {"5.1 Surround", {1, 2, 3, 4, 5, 6, 0, 0}, {0, 0, 1, 2, 3, 3, 4, 4}},
        {"Dual Mono", {1, 2, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 2, 3, 3, 4, 4}},
        {"Mid-Side Stereo", {1, 2, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 2, 3, 3, 4, 4}},
        {"Mono To Stereo", {1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"Stereo Side-Chain", {1, 2, 3, 4, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"Mono Side-Chain", {1, 2, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 2, 2, 3, 3, 4}},
        {"Force Mono", {1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
    };
    const char* const factors[] = {"1x", "2x", "4x", "8x"};
    const int phaseSwitches = 4;
    startAudio(2 + std::size(routings) + 2 + std::size(factors) + 1 + phaseSwitches);
    ASSERT_NO_FATAL_FAILURE(step("the blocks before the editor opens", [] {}));
    ASSERT_NO_FATAL_FAILURE(openEditorWhilePlaying());

    // The Routing window lists these presets, and only these.
    {
        CPresetManager* manager = openRouting();
        ASSERT_NE(manager, nullptr);
        std::vector<std::string> listed;
        for (int32_t i = 0; i < manager->presetList->textWrapper->paragraphCount(); ++i)
            listed.push_back(utf8Of(manager->presetList->textWrapper->getParagraph(i)->text));
        std::vector<std::string> expected;
        for (const Routing& routing : routings) expected.emplace_back(routing.name);
        EXPECT_EQ(listed, expected);
        ASSERT_NO_FATAL_FAILURE(closeWindow(manager));
    }

    const auto routingStep = [&](const Routing& routing, const std::string& where) {
        ASSERT_NO_FATAL_FAILURE(step(std::string("routing ") + routing.name + where,
                                     [&] { ASSERT_NO_FATAL_FAILURE(chooseRouting(routing.name)); }));
        EXPECT_EQ(held("io-params.in-routing"), routing.inRouting) << routing.name;
        EXPECT_EQ(held("io-params.grouping"), routing.grouping) << routing.name;
    };
    const auto phaseStep = [&](int linear, const std::string& where) {
        ASSERT_NO_FATAL_FAILURE(step((linear ? "linear phase" : "minimum phase") + where,
                                     [&] { ASSERT_NO_FATAL_FAILURE(choosePhase(linear)); }));
        EXPECT_EQ(held("lp-oversampling-enable"), std::vector<double>{double(linear)});
    };
    for (const Routing& routing : routings) ASSERT_NO_FATAL_FAILURE(routingStep(routing, ""));
    ASSERT_NO_FATAL_FAILURE(phaseStep(1, ""));
    ASSERT_NO_FATAL_FAILURE(phaseStep(0, ""));
    for (size_t f = 0; f < std::size(factors); ++f) {
        ASSERT_NO_FATAL_FAILURE(step(std::string("oversampling ") + factors[f],
                                     [&] { ASSERT_NO_FATAL_FAILURE(chooseFactor(factors[f])); }));
        // The plain values 1 to 4 stand for 1x to 8x (0 is the automatic choice).
        EXPECT_EQ(held("oversampling"), std::vector<double>{double(f + 1)}) << factors[f];
    }
    const Routing& stereoSideChain = routings[6];
    ASSERT_EQ(std::string(stereoSideChain.name), "Stereo Side-Chain");
    ASSERT_NO_FATAL_FAILURE(routingStep(stereoSideChain, " at 8x"));
    for (int k = 0; k < phaseSwitches; ++k)
        ASSERT_NO_FATAL_FAILURE(phaseStep(k % 2 == 0 ? 1 : 0, " at 8x with the stereo side-chain"));
    stopAudio();
    expectStepsWithoutHeap();
}

// The routing preset with the most channels, its filters made linear-phase, and then at once the
// highest oversampling: the change that grows the most kernel blocks in one go, in a fresh process
// as the first change of its kind. Blocks play throughout and call no heap; the effect's own count
// stays where it was.
TEST_F(EditorWhilePlayingTest, TheLargestGraphsFirstSwitchTo8xReachesTheBlocksWithoutTheHeap) {
    ASSERT_TRUE(system && loop);
    // At the block size of a JACK session's default period the buffers at 8x take the largest blocks.
    m_playBlock = 1024;
    ASSERT_NO_FATAL_FAILURE(makePlayedEffect());
    startAudio(4);
    ASSERT_NO_FATAL_FAILURE(openEditorWhilePlaying());
    ASSERT_NO_FATAL_FAILURE(
        step("routing 5.1 Surround", [&] { ASSERT_NO_FATAL_FAILURE(chooseRouting("5.1 Surround")); }));
    ASSERT_NO_FATAL_FAILURE(step("linear phase", [&] { ASSERT_NO_FATAL_FAILURE(choosePhase(1)); }));
    ASSERT_NO_FATAL_FAILURE(step("oversampling 8x", [&] { ASSERT_NO_FATAL_FAILURE(chooseFactor("8x")); }));
    stopAudio();
    EXPECT_EQ(held("oversampling"), std::vector<double>{4.0});
    expectStepsWithoutHeap();
}

// Switches made in the editor while the host plays keep the compressor's level: from -37.8 dB and
// 3.6:1 on every channel group, settled, the user chooses routing presets that move channels between
// groups, switches the oversampling filters' phase and changes the factor. No block after a switch
// rises more than 3 dB above the level settled before it or after it (the block of the switch may
// hold a click of up to 6 dB).
TEST_F(EditorWhilePlayingTest, SwitchesMadeInTheEditorKeepTheLevel) {
    ASSERT_TRUE(system && loop);
    ASSERT_NO_FATAL_FAILURE(makePlayedEffect());
    for (int g = 1; g <= 4; ++g) {
        const std::string group = std::to_string(g);
        auto index = [&](const std::string& name) {
            for (int32_t i = 0; i < effect->numParams; ++i)
                if (text(effect, effGetParamName, i) == name) return i;
            ADD_FAILURE() << name;
            return 0;
        };
        effect->setParameter(effect, index(group + "Thresh"), float((-37.8 + 60.0) / 72.0));
        effect->setParameter(effect, index(group + "Ratio"), 0.7f); // 3.61:1
    }
    struct Switch {
        std::string name;
        std::function<void()> make;
    };
    const std::vector<Switch> switches = {
        {"routing Dual Mono", [&] { chooseRouting("Dual Mono"); }},
        {"routing Default Stereo", [&] { chooseRouting("Default Stereo"); }},
        {"routing 2.1 Stereo", [&] { chooseRouting("2.1 Stereo"); }},
        {"routing 5.1 Surround", [&] { chooseRouting("5.1 Surround"); }},
        {"routing Mid-Side Stereo", [&] { chooseRouting("Mid-Side Stereo"); }},
        {"oversampling 4x", [&] { chooseFactor("4x"); }},
        {"linear phase", [&] { choosePhase(1); }},
        {"oversampling 8x", [&] { chooseFactor("8x"); }},
        {"minimum phase", [&] { choosePhase(0); }},
        {"routing Default Stereo at 8x", [&] { chooseRouting("Default Stereo"); }},
    };
    // At 256 samples and 48 kHz: 2 s to settle, then 0.5 s after each switch before its level is read.
    constexpr int64_t kSettleBlocks = 375, kAfterBlocks = 94;
    startAudio(2 + 2 * switches.size());
    ASSERT_NO_FATAL_FAILURE(openEditorWhilePlaying());
    ASSERT_NO_FATAL_FAILURE(hold("settling", kSettleBlocks));
    // The level of the last 40 blocks of a hold.
    const auto settledOf = [&](const Step& held) {
        EXPECT_GE(held.peaks.size(), 40u);
        return held.peaks.size() < 40 ? 0.0 : *std::max_element(held.peaks.end() - 40, held.peaks.end());
    };
    for (size_t i = 0; i < switches.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(step(switches[i].name, [&] { ASSERT_NO_FATAL_FAILURE(switches[i].make()); }));
        ASSERT_NO_FATAL_FAILURE(hold("after " + switches[i].name, kSettleBlocks));
    }
    stopAudio();
    for (size_t i = 0; i < switches.size(); ++i) {
        SCOPED_TRACE(switches[i].name);
        const Step& before = m_steps[2 * i + 1];
        const Step& made = m_steps[2 * i + 2];
        const Step& after = m_steps[2 * i + 3];
        const double bound = 20.0 * std::log10(std::max(settledOf(before), settledOf(after)));
        // The blocks while the change is made, those after it, and the first half second of the hold.
        std::vector<double> peaks = made.peaks;
        peaks.insert(peaks.end(), after.peaks.begin(),
                     after.peaks.begin() + std::min<size_t>(kAfterBlocks, after.peaks.size()));
        double worst = -1e9;
        for (size_t b = 0; b < peaks.size(); ++b) {
            const double over = 20.0 * std::log10(std::max(peaks[b], 1e-30)) - bound;
            worst = std::max(worst, over);
        }
        EXPECT_LE(worst, 6.0) << "a click of the switch";
        // Every block but the loudest one: a click spans one block at most.
        std::sort(peaks.begin(), peaks.end());
        if (peaks.size() >= 2)
            EXPECT_LE(20.0 * std::log10(std::max(peaks[peaks.size() - 2], 1e-30)) - bound, 3.0);
    }
}

} // namespace editorwhileplayingtest
