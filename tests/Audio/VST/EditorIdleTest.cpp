// The editor's idle calls and its reopening: an idle call that finds nothing changed puts nothing on
// the screen, and an editor opened again draws what the first one drew.
#include "HeadlessEditorTest.h"

#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CSelector.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace editoridletest {

constexpr int32_t kIdleBlock = 512;

// The window's pixels as the host's window shows them.
std::vector<uint8_t> pixelsOf(CHeadlessWindowSystem* system, CWindowRenderer* renderer) {
    const CHeadlessWindowSystem::Frame* frame = renderer ? system->frame(renderer->nativeWindow()) : nullptr;
    return frame ? frame->pixels : std::vector<uint8_t>();
}

// The pixels whose colour differs (the unused fourth byte aside); all of them for frames of
// different sizes.
size_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) / 4;
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return count;
}

class EditorIdleTest : public HeadlessEditorTest {
protected:
    void SetUp() override {
        HeadlessEditorTest::SetUp();
        for (int c = 0; c < 8; ++c) {
            in.emplace_back(size_t(kIdleBlock), 0.0);
            out.emplace_back(size_t(kIdleBlock), 0.0);
            inPointers.push_back(in.back().data());
            outPointers.push_back(out.back().data());
        }
    }

    // A running effect at the idle block size with its editor open, and the main window's renderer.
    void openRunningEditor(AEffect*& effect, CWindowRenderer*& main) {
        ASSERT_TRUE(system && loop);
        effect = makeRunning(48000.0, kIdleBlock, kVstProcessPrecision64);
        ASSERT_NE(effect, nullptr);
        ASSERT_NE(openEditorInHostWindow(effect), 0u);
        main = renderer(effect);
        ASSERT_NE(main, nullptr);
    }
    // The main window's renderer of the open editor.
    CWindowRenderer* renderer(AEffect* effect) {
        CObject* root = object(effect)->vstEditor()->uiRoot();
        return root ? dynamic_cast<CWindowRenderer*>(
                          root->findObject(CString("ui.main-window.window-renderer")))
                    : nullptr;
    }
    // Blocks of a tone (amplitude 0 for silence) with an idle call every third block, as a host at
    // about 30 idle calls a second does.
    void run(AEffect* effect, int blocks, double amplitude) {
        for (int i = 0; i < blocks; ++i) {
            for (auto& channel : in)
                for (int32_t s = 0; s < kIdleBlock; ++s)
                    channel[size_t(s)] = amplitude * std::sin(0.05 * double(phase + s));
            phase += kIdleBlock;
            effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(), kIdleBlock);
            if (i % 3 == 0) {
                loop->advance(33);
                dispatch(effect, effEditIdle);
            }
        }
    }

    // The pixels a redraw of the whole main window from its views changes on the screen.
    size_t changedByARedrawOfEverything(CWindowRenderer* main) {
        system->sendPaints();
        const std::vector<uint8_t> shown = pixelsOf(system, main);
        CSectorMap* map = main->sectorMap();
        map->invalidateRect(CRect{0.0, 0.0, double(map->columns() * CSectorMap::kSectorSize),
                                  double(map->rows() * CSectorMap::kSectorSize)});
        CErrorList* error = main->render();
        EXPECT_EQ(error, nullptr);
        delete error;
        system->sendPaints();
        return differingPixels(pixelsOf(system, main), shown);
    }

    std::vector<std::vector<double>> in, out;
    std::vector<double*> inPointers, outPointers;
    int64_t phase = 0;
};

TEST_F(EditorIdleTest, IdleCallsPaintOnlyWhatTheLevelsChanged) {
    AEffect* effect = nullptr;
    CWindowRenderer* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(openRunningEditor(effect, main));
    // Long enough for the meters to fall back and every fade to end.
    run(effect, 600, 0.0);
    const std::vector<uint8_t> quiet = pixelsOf(system, main);
    ASSERT_FALSE(quiet.empty());
    uint64_t blits = system->blitCount();
    const uint32_t passes = main->renderPassCount();
    run(effect, 30, 0.0);
    EXPECT_GT(main->renderPassCount(), passes) << "the idle calls render";
    EXPECT_EQ(system->blitCount(), blits) << "silence, and nothing changed on the screen";

    // A tone moves the meters and the spectrum: those are painted.
    run(effect, 30, 0.5);
    EXPECT_GT(system->blitCount(), blits);
    EXPECT_GT(differingPixels(pixelsOf(system, main), quiet), 0u);

    // Back to silence: once everything fell back the screen is the quiet one, and stays.
    run(effect, 600, 0.0);
    EXPECT_EQ(differingPixels(pixelsOf(system, main), quiet), 0u);
    blits = system->blitCount();
    run(effect, 30, 0.0);
    EXPECT_EQ(system->blitCount(), blits);
}

TEST_F(EditorIdleTest, WhileTheMetersMoveOnlyTheRedrawnRectanglesReachTheWindow) {
    AEffect* effect = nullptr;
    CWindowRenderer* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(openRunningEditor(effect, main));
    int32_t width = 0, height = 0;
    ASSERT_TRUE(system->getClientSize(main->nativeWindow(), width, height));
    run(effect, 60, 0.5);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const uint64_t pixels = system->copiedPixels();
        run(effect, 30, 0.5);
        const uint64_t perCall = (system->copiedPixels() - pixels) / 10;
        EXPECT_GT(perCall, 0u) << "the meters move";
        EXPECT_LT(perCall, uint64_t(width) * uint64_t(height) * 3 / 4)
            << "the parts that did not change are not sent again";
        // What the window shows is what a copy of the whole window gives.
        const std::vector<uint8_t> shown = pixelsOf(system, main);
        system->invalidate(main->nativeWindow(), nullptr);
        system->sendPaints();
        EXPECT_EQ(differingPixels(pixelsOf(system, main), shown), 0u);
    }
}

// While the meters move, their sectors are drawn over the cached picture of the views below them.
// Whatever the user changes (the pointer's hover, a value and its text, the palette, the layout of
// the group controls), each frame the window shows is the one a redraw of every view from nothing
// gives.
TEST_F(EditorIdleTest, WhileTheMetersMoveEveryFrameIsWhatAFullRedrawDraws) {
    AEffect* effect = nullptr;
    CWindowRenderer* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(openRunningEditor(effect, main));
    CObject* ui = object(effect)->vstEditor()->uiRoot()->findObject(CString("ui"));
    ASSERT_NE(ui, nullptr);

    const auto changedByAFullRedraw = [&] { return changedByARedrawOfEverything(main); };
    // The screen point of a view's middle, in whichever window shows it.
    const auto middleOf = [&](CView* view, int32_t& x, int32_t& y) {
        CObject* root = view;
        while (root && !root->getAttrBool(CString("is-root-view"))) root = root->parent();
        auto* window =
            root ? dynamic_cast<CWindowRenderer*>(root->findChild(CString("window-renderer"))) : nullptr;
        CHeadlessWindowSystem::WindowInfo info;
        if (!window || !view->viewArea || !system->windowInfo(window->nativeWindow(), info)) return false;
        const CRect rect = view->viewArea->totalRect();
        x = info.bounds.x + int32_t(rect.x + rect.width / 2);
        y = info.bounds.y + int32_t(rect.y + rect.height / 2);
        return true;
    };
    const auto click = [&](CView* view) {
        int32_t x = 0, y = 0;
        ASSERT_TRUE(view && middleOf(view, x, y));
        system->movePointer(x, y);
        run(effect, 3, 0.5);
        system->press(MouseButton::Left);
        run(effect, 3, 0.5);
        system->release(MouseButton::Left);
        run(effect, 3, 0.5);
    };
    // A button of a row of the settings window, which the settings button opens.
    const auto settingsButton = [&](const char* row, int index) -> CView* {
        auto* opener = dynamic_cast<CView*>(ui->findObject(CString("ui.main-window.settings")));
        if (!opener) return nullptr;
        CObject* window =
            opener->popupWindowName.isEmpty() ? nullptr : ui->findObject(opener->popupWindowName);
        if (!window) {
            click(opener);
            window = opener->popupWindowName.isEmpty() ? nullptr : ui->findObject(opener->popupWindowName);
        }
        auto* selector =
            window ? dynamic_cast<CSelector*>(window->parent()->findObject(CString(row))) : nullptr;
        return selector && index < selector->buttons.count() ? dynamic_cast<CView*>(selector->buttons[index])
                                                             : nullptr;
    };
    const auto value = [&](const char* path) {
        auto* shared = dynamic_cast<CSharedAttribute*>(ui->findObject(CString(path)));
        return shared ? utf8Of(shared->getAttrString(shared->attributeName())) : std::string();
    };
    const auto parameters = [&] {
        std::vector<float> values;
        for (int32_t i = 0; i < effect->numParams; ++i) values.push_back(effect->getParameter(effect, i));
        return values;
    };

    // The per-user settings the test changes go back as they were, whatever happens.
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&, stored = std::vector<std::string>{value("ui.local-data.ui-color-scheme"),
                                                    value("ui.local-data.ui-min-infrastructure"),
                                                    value("ui.local-data.ui-scale")}] {
        const char* paths[] = {"ui.local-data.ui-color-scheme", "ui.local-data.ui-min-infrastructure",
                               "ui.local-data.ui-scale"};
        for (size_t i = 0; i < stored.size(); ++i)
            if (auto* shared = dynamic_cast<CSharedAttribute*>(ui->findObject(CString(paths[i]))))
                CErrorList::logAndDelete(shared->storeValue(CString(stored[i].c_str())));
    }};

    run(effect, 60, 0.5);
    struct Change {
        const char* what;
        std::function<void()> make;
        // What shows that the change was made; none for the meters alone.
        std::function<bool()> made;
    };
    int32_t width = 0, height = 0;
    std::vector<float> before;
    std::string palette, layout;
    const Change changes[] = {
        {"the meters alone", [] {}, nullptr},
        {"the pointer's hover across the window",
         [&] {
             for (int32_t y = 10; y < height; y += 37)
                 for (int32_t x = 10; x < width; x += 53) {
                     system->movePointer(x, y);
                     run(effect, 3, 0.5);
                     ASSERT_EQ(changedByAFullRedraw(), 0u) << x << ", " << y;
                 }
         },
         nullptr},
        {"the threshold's text, turned by the wheel",
         [&] {
             before = parameters();
             int32_t x = 0, y = 0;
             auto* knob = dynamic_cast<CView*>(ui->findObject(CString("ui.main-window.threshold.knob-base")));
             ASSERT_TRUE(knob && middleOf(knob, x, y));
             system->movePointer(x, y);
             run(effect, 3, 0.5);
             for (int i = 0; i < 3; ++i) {
                 system->wheel(-1);
                 run(effect, 3, 0.5);
             }
         },
         [&] { return parameters() != before; }},
        {"the palette",
         [&] {
             palette = value("ui.local-data.ui-color-scheme");
             click(settingsButton(".rows.color-scheme.selector-palette", 2));
         },
         [&] { return value("ui.local-data.ui-color-scheme") != palette; }},
        {"the group controls' layout",
         [&] {
             layout = value("ui.local-data.ui-min-infrastructure");
             click(settingsButton(".rows.group-layout.selector-group-layout", layout == "1" ? 0 : 1));
         },
         [&] { return value("ui.local-data.ui-min-infrastructure") != layout; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(system->getClientSize(main->nativeWindow(), width, height));
        change.make();
        if (change.made) {
            EXPECT_TRUE(change.made()) << "the change was made";
        }
        for (int frame = 0; frame < 4; ++frame) {
            run(effect, 3, 0.5);
            ASSERT_EQ(changedByAFullRedraw(), 0u) << "frame " << frame;
        }
    }
}

// The scale, read at the start-up, takes effect at an opening: at each scale the settings offer, the
// frames of an editor opened again, the first one included, are what a redraw of every view from
// nothing gives while the meters move.
TEST_F(EditorIdleTest, AnEditorOpenedAgainAtEachScaleDrawsItsFirstFramesAsAFullRedrawDoes) {
    AEffect* effect = nullptr;
    CWindowRenderer* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(openRunningEditor(effect, main));
    struct ScaleScope {
        double saved = uiScale;
        ~ScaleScope() { uiScale = saved; }
    } scope;
    run(effect, 60, 0.5);
    for (const double scale : {1.25, 0.8, 1.0}) {
        SCOPED_TRACE(scale);
        dispatch(effect, effEditClose);
        uiScale = scale;
        run(effect, 30, 0.5);
        ASSERT_NE(openEditorInHostWindow(effect), 0u);
        main = renderer(effect);
        ASSERT_NE(main, nullptr);
        // The frame the opening drew, then those of the idle calls.
        for (int frame = 0; frame < 5; ++frame) {
            if (frame > 0) run(effect, 3, 0.5);
            ASSERT_EQ(changedByARedrawOfEverything(main), 0u) << "frame " << frame;
        }
    }
}

TEST_F(EditorIdleTest, AnEditorOpenedAgainDrawsWhatTheFirstOneDrew) {
    ASSERT_TRUE(system && loop);
    AEffect* effect = makeRunning(48000.0, kIdleBlock, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    std::vector<std::vector<uint8_t>> frames;
    for (int open = 0; open < 3; ++open) {
        ASSERT_NE(openEditorInHostWindow(effect), 0u) << "open " << open;
        run(effect, 300, 0.0);
        frames.push_back(pixelsOf(system, renderer(effect)));
        ASSERT_FALSE(frames.back().empty());
        dispatch(effect, effEditClose);
    }
    EXPECT_EQ(differingPixels(frames[1], frames[0]), 0u);
    EXPECT_EQ(differingPixels(frames[2], frames[0]), 0u);
}

} // namespace editoridletest
