// The editor's description "UserInterface.xml" as the plug-in embeds it, opened by the host through
// the effect in a host window of the headless window system, over the product's shared tree: it
// loads without a logged error, its references resolve (bridged parameters, timers, swatches, value
// lists, skin objects and colour names) and its main window fills the editor's rectangle at each
// interface scale.
#include "Audio/VST/HeadlessEditorTest.h"
#include "Core/FileTestSupport.h"
#include "Core/LogTestSupport.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/Application.h"
#include "Core/CLocalData.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CSharedAttribute.h"
#include "Other/CPalette.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessSystemBackend.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CWindowRegistry.h"
#include "Platform/WindowTypes.h"
#include "UI/CEditorPump.h"
#include "UI/CFilterResponse.h"
#include "UI/CKnobLabels.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CUndoHistory.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Resources/CPaletteObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace editordescriptiontest {

bool endsWith(const std::string& value, const std::string& suffix) {
    return value.size() >= suffix.size() &&
           value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class EditorDescriptionTest : public HeadlessEditorTest {
protected:
    // A fresh effect whose editor the host opens in a window of the editor's rectangle; null when it
    // does not open.
    AEffect* openEditor() {
        if (!system || !loop) return nullptr;
        AEffect* effect = make();
        made = effect;
        if (!effect) return nullptr;
        ERect* rect = nullptr;
        if (dispatch(effect, effEditGetRect, 0, 0, &rect) != 1 || !rect) return nullptr;
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        hostWindow = system->createHostWindow(width, height);
        return dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(hostWindow))) == 1
                   ? effect
                   : nullptr;
    }

    CObject* ui(AEffect* effect) {
        CObject* root = object(effect)->vstEditor()->uiRoot();
        return root ? root->findObject(CString("ui")) : nullptr;
    }

    int32_t width = 0;
    int32_t height = 0;
    // The effect the last openEditor made, whether its editor opened or not, and the host's window.
    AEffect* made = nullptr;
    NativeParentId hostWindow = 0;
};

TEST_F(EditorDescriptionTest, LoadsWithoutAnErrorAndEveryReferenceResolves) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    // The interface client's answers arrive at the next pumps.
    for (int i = 0; i < 4; ++i) {
        loop->advance(40);
        dispatch(effect, effEditIdle);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    CObject* top = ui(effect);
    ASSERT_NE(top, nullptr);
    auto* paletteObject = dynamic_cast<CPaletteObject*>(top->findObject(CString("shared::pal.Default")));
    ASSERT_TRUE(paletteObject && paletteObject->palette());
    const CPalette& palette = *paletteObject->palette();

    int bridges = 0, timers = 0, sharedNames = 0, colours = 0, controllers = 0;
    walk(top, [&](CObject* object) {
        const std::string path = utf8Of(object->fullName());
        if (auto* bridge = dynamic_cast<CParamBridge*>(object);
            bridge && !object->getAttrString(CString("param")).isEmpty()) {
            ++bridges;
            EXPECT_TRUE(bridge->isActive()) << path << " " << utf8Of(object->getAttrString(CString("param")));
        }
        if (auto* controller = dynamic_cast<CParamGroupController*>(object)) {
            ++controllers;
            EXPECT_NE(controller->groupSelector.resolve(), nullptr) << path;
            EXPECT_NE(controller->interfaceClient.resolve(), nullptr) << path;
            // Each child names a bridge or a controller made before, and every bridge was taken.
            int own = 0;
            for (int i = 0; i < object->childCount(); ++i) {
                CObject* child = object->child(i);
                const CString& bridgePath = child->getAttrString(CString("bridge"));
                if (!bridgePath.isEmpty()) {
                    ++own;
                    EXPECT_TRUE(dynamic_cast<CParamBridge*>(child->findObject(bridgePath))) << path;
                } else {
                    auto* other = dynamic_cast<CParamGroupController*>(
                        child->findObject(child->getAttrString(CString("object"))));
                    ASSERT_NE(other, nullptr) << path;
                    own += other->bridges.count();
                }
            }
            EXPECT_GT(own, 0) << path;
            EXPECT_EQ(controller->bridges.count(), own) << path;
        }
        if (dynamic_cast<CControlSurface*>(object)) {
            EXPECT_FALSE(object->getAttrString(CString("interface-client")).isEmpty()) << path;
            EXPECT_NE(object->findObject(object->getAttrString(CString("color-swatch"))), nullptr) << path;
        }
        for (const char* listAttr : {"item-list", "object-value-list"}) {
            if (dynamic_cast<CValueList*>(object->findObject(object->getAttrString(CString(listAttr))))) {
                EXPECT_FALSE(object->getAttrString(CString("dynlist-value-list-tag")).isEmpty()) << path;
            }
        }
        for (auto* node : object->attributes()) {
            const std::string name = utf8Of(node->key());
            const std::string value = utf8Of(node->value().getString());
            if (name == "timer-tag") {
                ++timers;
                EXPECT_EQ(value, "core:timer") << path;
            }
            if (value.rfind("shared::", 0) == 0) {
                ++sharedNames;
                EXPECT_NE(object->findObject(node->value().getString()), nullptr) << path << " " << name;
            }
            const bool colourAttr = name == "color" || endsWith(name, "-color") ||
                                    (name.rfind("color", 0) == 0 && name != "color-index" &&
                                     name != "color-swatch" && name != "color-state");
            if (colourAttr && !value.empty() && value.find('{') == std::string::npos && value != "/") {
                ++colours;
                const std::string colour = value[0] == '/' ? value.substr(1) : value;
                EXPECT_NE(palette.findColor(CString(colour.c_str()), 0.5), nullptr) << path << " " << name;
            }
        }
    });
    EXPECT_GT(bridges, 20);
    EXPECT_GT(timers, 0);
    EXPECT_GT(sharedNames, 0);
    EXPECT_GT(colours, 0);
    EXPECT_EQ(controllers, 3);
}

TEST_F(EditorDescriptionTest, TheMainWindowFillsTheEditorRectangleAtEachScale) {
    const std::filesystem::path folder =
        std::filesystem::path(TML_TEST_STORES).parent_path().parent_path() / "snapshots";
    std::filesystem::create_directories(folder);
    struct Row {
        double scale;
        int32_t width, height;
        const char* file;
    };
    for (const Row& row :
         {Row{1.0, 690, 282, "main-window-100.png"}, Row{0.8, 552, 226, "main-window-80.png"},
          Row{1.25, 863, 353, "main-window-125.png"}}) {
        SCOPED_TRACE(row.scale);
        ScaleScope scale(row.scale);
        AEffect* effect = openEditor();
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(height, row.height);
        loop->advance(40);
        dispatch(effect, effEditIdle);
        auto* main = dynamic_cast<CView*>(ui(effect)->findObject(CString("ui.main-window")));
        ASSERT_TRUE(main && main->viewArea);
        EXPECT_NEAR(main->viewArea->totalRect().width, width, 1.0);
        EXPECT_NEAR(main->viewArea->totalRect().height, height, 1.0);
        auto* renderer =
            dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
        ASSERT_NE(renderer, nullptr);
        const CHeadlessWindowSystem::Frame* frame = system->frame(renderer->nativeWindow());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->width, width);
        EXPECT_EQ(frame->height, height);
        close(effect);
    }
}

// The host's calls on its user-interface thread pump the open editor: a drag on the threshold knob
// made while the host sends only other requests changes the threshold as one host edit gesture; a
// second open answers 0; without idle calls the editor says so once, 2 s after the open.
TEST_F(EditorDescriptionTest, AHostWithoutIdleCallsStillGetsADrawnEditorThatTakesInput) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    auto* renderer =
        dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_NE(renderer, nullptr);
    // The first frame is drawn inside the open.
    const CHeadlessWindowSystem::Frame* frame = system->frame(renderer->nativeWindow());
    ASSERT_NE(frame, nullptr);
    const uint32_t background = frame->pixel(2, 2);
    bool drawn = false;
    for (int32_t y = 0; y < frame->height && !drawn; y += 3)
        for (int32_t x = 0; x < frame->width && !drawn; x += 3) drawn = frame->pixel(x, y) != background;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0,
                       reinterpret_cast<void*>(uintptr_t(system->createHostWindow(10, 10)))),
              0);

    std::vector<float> before;
    for (int32_t i = 0; i < effect->numParams; ++i) before.push_back(effect->getParameter(effect, i));
    host().calls.clear();
    // The threshold knob's centre, then 60 pixels up; each step reaches the editor at the next
    // request the host makes.
    const auto step = [&] {
        loop->advance(20);
        dispatch(effect, effGetProgram);
    };
    system->movePointer(120, 87);
    step();
    system->press(MouseButton::Left);
    step();
    for (int32_t y = 80; y >= 27; y -= 7) {
        system->movePointer(120, y);
        step();
    }
    system->release(MouseButton::Left);
    step();
    std::vector<int32_t> changed;
    for (int32_t i = 0; i < effect->numParams; ++i)
        if (effect->getParameter(effect, i) != before[size_t(i)]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_GT(effect->getParameter(effect, changed[0]), before[size_t(changed[0])]);
    EXPECT_NE(text(effect, effGetParamName, changed[0]).find("Thresh"), std::string::npos);
    EXPECT_EQ(host().countOf(audioMasterBeginEdit), 1);
    EXPECT_EQ(host().countOf(audioMasterEndEdit), 1);

    // 2 s after the open without an idle call: one line, however often the host calls.
    const auto noIdleLines = [&] {
        int count = 0;
        for (const std::string& line : log.lines()) count += line == CAudioWrapperVSTEditor::kNoIdleCallsLine;
        return count;
    };
    EXPECT_EQ(noIdleLines(), 0);
    loop->advance(CAudioWrapperVSTEditor::kIdleCallWaitMs);
    step();
    step();
    EXPECT_EQ(noIdleLines(), 1);
    close(effect);

    // A host that sends idle calls never sees the line.
    AEffect* idling = openEditor();
    ASSERT_NE(idling, nullptr);
    dispatch(idling, effEditIdle);
    loop->advance(3 * CAudioWrapperVSTEditor::kIdleCallWaitMs);
    dispatch(idling, effGetProgram);
    EXPECT_EQ(noIdleLines(), 1);
}

// A description that does not load opens nothing: open answers 0, shows the error window with the
// loader's error, leaves no tree and no pump, and the next open with the good description works.
TEST_F(EditorDescriptionTest, ABrokenDescriptionOpensNothing) {
    CHeadlessSystemBackend shown;
    CSystemBackend* previous = CSystemBackend::install(&shown);
    // A string count far beyond the blob.
    static const uint8_t kBroken[] = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    const CResourceTableEntry table[] = {{kBroken, "UserInterface.xml"}, {nullptr, ""}};
    CResourceMap::fill(table);
    AEffect* effect = openEditor();
    CResourceMap::fillFromLinkedTable();
    CSystemBackend::install(previous);
    EXPECT_EQ(effect, nullptr);
    const std::vector<CHeadlessSystemBackend::ErrorWindow> windows = shown.errorWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(windows[0].title.empty());
    EXPECT_NE(windows[0].details.find("UserInterface.xml"), std::string::npos) << windows[0].details;
    AEffect* refused = made;
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(object(refused)->vstEditor()->uiRoot(), nullptr);
    EXPECT_FALSE(object(refused)->vstEditor()->isPumping());
    EXPECT_EQ(CEditorPump::attachCount(), 1); // the test's own
    EXPECT_NE(openEditor(), nullptr);
}

using filetest::takeMessage;

// What a secondary window must be: a draggable dialog (a CWinDrag at its root or filling it), a
// popup list, or a helper dialog that takes no focus (the keyboards).
enum class WindowKind { Dialog, Popup, Keyboard };

class EditorWindowsTest : public EditorDescriptionTest {
protected:
    // Pumps the open editor as a host would: the window opener polls at 15 Hz.
    void pump(AEffect* effect, int times = 6) {
        for (int i = 0; i < times; ++i) {
            loop->advance(70);
            dispatch(effect, effEditIdle);
        }
    }
    // The root view of the window the view opened last (its name is the window's renderer), or null.
    static CView* popupOf(CObject* opener) {
        auto* view = dynamic_cast<CView*>(opener);
        CObject* window =
            view && !view->popupWindowName.isEmpty() ? view->findObject(view->popupWindowName) : nullptr;
        return window ? dynamic_cast<CView*>(window->parent()) : nullptr;
    }
    // A left click at a point of the editor's window (layout units at scale 1.0).
    void click(AEffect* effect, int32_t x, int32_t y) {
        system->movePointer(x, y);
        pump(effect, 1);
        system->press(MouseButton::Left);
        pump(effect, 1);
        system->release(MouseButton::Left);
        pump(effect, 1);
    }
    // Moves the pointer to a point (view pixels) of a view in whichever window shows it.
    void pointAt(AEffect* effect, CView* view, double x, double y) {
        CObject* root = view;
        while (root && !root->getAttrBool(CString("is-root-view"))) root = root->parent();
        ASSERT_NE(root, nullptr);
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findChild(CString("window-renderer")));
        ASSERT_NE(renderer, nullptr);
        CHeadlessWindowSystem::WindowInfo info;
        ASSERT_TRUE(system->windowInfo(renderer->nativeWindow(), info));
        ASSERT_TRUE(view->viewArea);
        const CRect rect = view->viewArea->totalRect();
        system->movePointer(info.bounds.x + int32_t(rect.x + x), info.bounds.y + int32_t(rect.y + y));
        pump(effect, 1);
    }
    // Moves the pointer to the middle of a view.
    void pointAt(AEffect* effect, CView* view) {
        ASSERT_TRUE(view && view->viewArea);
        const CRect rect = view->viewArea->totalRect();
        pointAt(effect, view, rect.width / 2, rect.height / 2);
    }
    // Checks a window's kind and that it is drawn in a native window of its own.
    void expectWindow(CView* window, WindowKind kind, const std::string& what) {
        ASSERT_NE(window, nullptr) << what;
        EXPECT_TRUE(window->getAttrBool(CString("is-root-view"))) << what;
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findChild(CString("window-renderer")));
        ASSERT_NE(renderer, nullptr) << what;
        const CHeadlessWindowSystem::Frame* frame = system->frame(renderer->nativeWindow());
        ASSERT_NE(frame, nullptr) << what << " "
                                  << (window->viewArea ? window->viewArea->totalRect().width : -1.0) << " x "
                                  << (window->viewArea ? window->viewArea->totalRect().height : -1.0);
        EXPECT_GT(frame->width, 20) << what;
        EXPECT_GT(frame->height, 20) << what;
        EXPECT_EQ(window->getAttrBool(CString("is-popup-window")), kind == WindowKind::Popup) << what;
        EXPECT_EQ(window->getAttrBool(CString("is-window-draggable")), kind != WindowKind::Popup) << what;
        if (kind != WindowKind::Popup) {
            bool dragFrame = dynamic_cast<CWinDrag*>(window) != nullptr;
            for (int i = 0; i < window->childCount() && !dragFrame; ++i)
                dragFrame = dynamic_cast<CWinDrag*>(window->child(i)) != nullptr;
            EXPECT_TRUE(dragFrame) << what;
        }
        EXPECT_EQ(window->getAttrBool(CString("is-no-focus")), kind == WindowKind::Keyboard) << what;
        EXPECT_EQ(window->getAttrBool(CString("is-helper-window")), kind == WindowKind::Keyboard) << what;
        if (kind == WindowKind::Dialog) {
            // The desktop lists a dialog by the title its title line shows.
            CObject* title = window->findChild(CString("title"));
            ASSERT_NE(title, nullptr) << what;
            CHeadlessWindowSystem::WindowInfo info;
            ASSERT_TRUE(system->windowInfo(renderer->nativeWindow(), info)) << what;
            EXPECT_FALSE(info.title.empty()) << what;
            EXPECT_EQ(info.title, utf8Of(title->getAttrString(CString("title")))) << what;
        }
    }
};

// Each button of the main window opens the window it names (a click opens it, a second click
// closes it): the preset manager, the routing presets, the settings, the key filter's presets, and
// the popup lists of the quick preset selector, the undo history and the oversampling choice.
TEST_F(EditorWindowsTest, TheMainWindowButtonsOpenTheirWindows) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    struct Row {
        const char* opener;
        int32_t x, y;
        WindowKind kind;
        const char* registry; // the preset manager's registry; null for other windows
    };
    for (const Row& row : {Row{"presets", 450, 15, WindowKind::Dialog, "plugin.param-registry"},
                           Row{"routing", 501, 15, WindowKind::Dialog, "plugin.param-registry-io"},
                           Row{"settings", 549, 15, WindowKind::Dialog, nullptr},
                           Row{"eq-presets", 558, 214, WindowKind::Dialog, "plugin.param-registry-eq"},
                           Row{"quick-preset-selector", 468, 214, WindowKind::Popup, nullptr},
                           Row{"history.button-select", 390, 15, WindowKind::Popup, nullptr},
                           Row{"oversampling.object0.button", 548, 244, WindowKind::Popup, nullptr}}) {
        SCOPED_TRACE(row.opener);
        CObject* opener =
            ui(effect)->findObject(CString(("ui.main-window." + std::string(row.opener)).c_str()));
        ASSERT_NE(opener, nullptr);
        click(effect, row.x, row.y);
        pump(effect);
        CView* window = popupOf(opener);
        expectWindow(window, row.kind, row.opener);
        if (!window) continue;
        auto* manager = dynamic_cast<CPresetManager*>(window);
        EXPECT_EQ(manager != nullptr, row.registry != nullptr);
        if (manager) {
            EXPECT_EQ(utf8Of(window->getAttrString(CString("param-registry"))), row.registry);
            EXPECT_NE(window->findObject(CString(".c.presets.frame.list")), nullptr);
        }
        if (row.kind == WindowKind::Popup) {
            // The list reads its opener's items.
            auto* list = window->findChild(CString("list"));
            ASSERT_NE(list, nullptr);
            EXPECT_FALSE(list->getAttrString(CString("text-source")).isEmpty());
            // A press outside the popup closes it.
            click(effect, 30, 270);
        } else {
            click(effect, row.x, row.y);
        }
        pump(effect);
        EXPECT_EQ(popupOf(opener), nullptr);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The windows that views open by template: the message window, the four keyboards, and the edit
// box a knob's read-out opens over itself on a click.
TEST_F(EditorWindowsTest, TheOtherTemplatesOpenAsTheirKindOfWindow) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* opener = ui(effect)->findObject(CString("ui.main-window.product-name"));
    ASSERT_NE(opener, nullptr);
    struct Row {
        const char* tag;
        WindowKind kind;
    };
    for (const Row& row :
         {Row{"ui:win-message", WindowKind::Dialog}, Row{"ui:virtual-keyboard", WindowKind::Keyboard},
          Row{"ui:virtual-keyboard-digital", WindowKind::Keyboard},
          Row{"ui:virtual-keyboard-ratio", WindowKind::Keyboard},
          Row{"ui:virtual-keyboard-freq", WindowKind::Keyboard}}) {
        SCOPED_TRACE(row.tag);
        CAttrMap arguments;
        arguments.setFromText("popup-tag", CString(row.tag));
        arguments.setFromText("title-message", CString("Disk full"));
        EXPECT_EQ(takeMessage(opener->runEvent(CString("popup-toggle"), arguments)), "");
        pump(effect);
        CView* window = popupOf(opener);
        expectWindow(window, row.kind, row.tag);
        if (!window) continue;
        if (row.kind == WindowKind::Dialog) {
            EXPECT_NE(dynamic_cast<CWinErrorMessage*>(window), nullptr);
            CObject* message = window->findChild(CString("message"));
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(utf8Of(message->getAttrString(CString("title"))), "Disk full");
        }
        EXPECT_EQ(takeMessage(opener->runEvent(CString("popup-toggle"))), "");
        pump(effect);
        EXPECT_EQ(popupOf(opener), nullptr);
    }

    // A click on a knob's read-out opens the edit box over it, its read-out editable, with the
    // keyboard of the read-out's values.
    for (const auto& [knob, keyboard] : {std::pair{"threshold", "ui:virtual-keyboard-digital"},
                                         std::pair{"ratio", "ui:virtual-keyboard-ratio"}}) {
        SCOPED_TRACE(knob);
        auto* readout = dynamic_cast<CView*>(
            ui(effect)->findObject(CString(("ui.main-window." + std::string(knob) + ".readout").c_str())));
        ASSERT_TRUE(readout && readout->viewArea);
        const CRect rect = readout->viewArea->totalRect();
        click(effect, int32_t(rect.x + rect.width / 2), int32_t(rect.y + rect.height / 2));
        pump(effect, 2);
        auto* box = dynamic_cast<CView*>(readout->findChild(CString("temp-editbox")));
        ASSERT_NE(box, nullptr);
        CObject* boxReadout = box->findChild(CString("readout"));
        ASSERT_NE(boxReadout, nullptr);
        EXPECT_FALSE(boxReadout->getAttrBool(CString("is-read-only")));
        EXPECT_EQ(utf8Of(boxReadout->getAttrString(CString("virtual-keyboard-tag"))), keyboard);
        ASSERT_TRUE(box->viewArea);
        EXPECT_GT(box->viewArea->totalRect().width, 0.0);
        EXPECT_LE(box->viewArea->totalRect().width, rect.width + 1.0);
        // A press elsewhere ends the edit.
        click(effect, 30, 270);
        pump(effect, 2);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The settings window's rows are bound to their shared attributes both ways: a click on a button
// stores the value it stands for, and a value stored elsewhere moves the row's active button.
TEST_F(EditorWindowsTest, TheSettingsRowsBindTheirSharedAttributes) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* opener = ui(effect)->findObject(CString("ui.main-window.settings"));
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(takeMessage(opener->runEvent(CString("mouse-release"))), "");
    pump(effect);
    CView* window = popupOf(opener);
    ASSERT_NE(window, nullptr);
    struct Row {
        const char* path;
        const char* shared;
        std::vector<std::string> values; // the value each button stands for
        bool isNumber;                   // values compare as numbers ("1.0" is "1.0000")
    };
    for (const Row& row :
         {Row{"rows.color-scheme.selector-palette",
              "ui.local-data.ui-color-scheme",
              {"Military", "Default", "Red", "Blue", "Green"},
              false},
          Row{"rows.scale.selector-scale", "ui.local-data.ui-scale", {"0.8000", "1.0000", "1.2500"}, true},
          Row{"rows.oversampling-type.selector-shared-attr",
              "ui.local-data.lp-oversampling-enable",
              {"0", "1"},
              true},
          Row{"rows.oversampling-level.selector-oversampling",
              "ui.global-data.oversampling-level",
              {"-1", "0", "1", "2"},
              true},
          Row{"rows.group-layout.selector-group-layout",
              "ui.local-data.ui-min-infrastructure",
              {"0", "1"},
              true}}) {
        SCOPED_TRACE(row.path);
        auto* selector =
            dynamic_cast<CSelector*>(window->findObject(CString(("." + std::string(row.path)).c_str())));
        ASSERT_NE(selector, nullptr);
        auto* shared = dynamic_cast<CSharedAttribute*>(ui(effect)->findObject(CString(row.shared)));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(utf8Of(selector->getAttrString(CString("shared-attribute"))), row.shared);
        ASSERT_EQ(selector->buttons.count(), int(row.values.size()));
        const auto value = [&] { return utf8Of(shared->getAttrString(shared->attributeName())); };
        // A text without a number matches no button.
        const auto number = [](const std::string& text) {
            char* end = nullptr;
            const double parsed = std::strtod(text.c_str(), &end);
            return end != text.c_str() ? parsed : std::nan("");
        };
        const auto expectValue = [&](size_t index) {
            if (row.isNumber)
                EXPECT_NEAR(number(value()), number(row.values[index]), 1e-6);
            else
                EXPECT_EQ(value(), row.values[index]);
        };
        const std::string before = value();
        // A click on a button stores the value it stands for, and the row shows it active.
        for (const int index : {1, 0}) {
            CObject* button = selector->buttons[index];
            EXPECT_EQ(takeMessage(button->runEvent(CString("mouse-press"))), "");
            EXPECT_EQ(takeMessage(button->runEvent(CString("mouse-release"))), "");
            pump(effect, 2);
            EXPECT_EQ(selector->activeButton, index);
            expectValue(size_t(index));
        }
        // A value stored elsewhere (another instance, the audio side) moves the row.
        const size_t last = row.values.size() - 1;
        EXPECT_EQ(takeMessage(shared->storeValue(CString(row.values[last].c_str()))), "");
        pump(effect, 2);
        EXPECT_EQ(selector->activeButton, int(last));
        // The store as it was.
        EXPECT_EQ(takeMessage(shared->storeValue(CString(before.c_str()))), "");
        pump(effect, 2);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The controls below the knobs and the channel-group row: the compact layout swaps the row of group
// buttons for the drop-down; a click on the vintage switch steps its parameter; "Copy to" copies the
// compressor's and the key filter's settings of the current group to the group chosen in its popup;
// "Reset" sets the current group's back to their defaults.
TEST_F(EditorWindowsTest, TheGroupControlsCopyAndResetTheCurrentGroup) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* top = ui(effect);
    auto* shared =
        dynamic_cast<CSharedAttribute*>(top->findObject(CString("ui.local-data.ui-min-infrastructure")));
    CObject* buttons = top->findObject(CString("ui.main-window.groups"));
    CObject* compact = top->findObject(CString("ui.main-window.group-selector-compact"));
    ASSERT_TRUE(shared && buttons && compact);
    for (const char* layout : {"1", "0"}) {
        SCOPED_TRACE(layout);
        EXPECT_EQ(takeMessage(shared->storeValue(CString(layout))), "");
        pump(effect, 2);
        const bool isCompact = layout[0] == '1';
        EXPECT_EQ(buttons->getAttrBool(CString("is-hidden")), isCompact);
        EXPECT_EQ(compact->getAttrBool(CString("is-hidden")), !isCompact);
    }
    // The routing label names the inputs of the current group.
    CObject* label = top->findObject(CString("ui.main-window.group-label"));
    ASSERT_NE(label, nullptr);
    const std::string title = utf8Of(label->getAttrString(CString("title")));
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(title.find("No active channels"), std::string::npos) << title;

    auto* threshold = dynamic_cast<CParamBridge*>(top->findObject(CString("ui.threshold-bridge")));
    auto* bandCount = dynamic_cast<CParamBridge*>(top->findObject(CString("ui.eq-band-count-bridge")));
    auto* vintage = dynamic_cast<CParamBridge*>(top->findObject(CString("ui.vintcomp-bridge")));
    ASSERT_TRUE(threshold && bandCount && vintage);
    const auto valueOf = [](CParamBridge* bridge, int32_t group) {
        CUIParamValue value;
        bridge->getValue(group, 0, value);
        return value[0];
    };
    // The vintage switch: off, on at a click, off at the next, on again for the copy below.
    ASSERT_EQ(valueOf(vintage, 0), 0.0);
    for (const double expected : {1.0, 0.0, 1.0}) {
        click(effect, 258, 260);
        pump(effect, 10); // no double click
        EXPECT_EQ(valueOf(vintage, 0), expected);
    }
    const double thresholdDefault = threshold->getDefaultValue(0, 0);
    const double bandCountDefault = bandCount->getDefaultValue(0, 0);
    CUIParamValue changed;
    changed[0] = thresholdDefault - 12.0;
    threshold->setValue(0, 0, changed);
    changed[0] = bandCountDefault + 2.0;
    bandCount->setValue(0, 0, changed);
    pump(effect, 2);
    ASSERT_EQ(valueOf(threshold, 0), thresholdDefault - 12.0);
    ASSERT_EQ(valueOf(bandCount, 0), bandCountDefault + 2.0);
    ASSERT_EQ(valueOf(threshold, 2), thresholdDefault);

    // The popup's choice of the third group, as its list hands it to the button.
    CObject* copy = top->findObject(CString("ui.main-window.group-copy"));
    ASSERT_NE(copy, nullptr);
    CAttrMap choice;
    choice.setInt("index", 2);
    choice.setString("text", CString("3;3"));
    EXPECT_EQ(takeMessage(copy->runEvent(CString("popup-result"), choice)), "");
    pump(effect, 2);
    EXPECT_EQ(valueOf(threshold, 2), thresholdDefault - 12.0);
    EXPECT_EQ(valueOf(bandCount, 2), bandCountDefault + 2.0);
    EXPECT_EQ(valueOf(vintage, 2), 1.0);
    EXPECT_EQ(valueOf(threshold, 1), thresholdDefault);

    // A click on "Reset" resets the current group only.
    click(effect, 361, 260);
    pump(effect, 2);
    EXPECT_EQ(valueOf(threshold, 0), thresholdDefault);
    EXPECT_EQ(valueOf(bandCount, 0), bandCountDefault);
    EXPECT_EQ(valueOf(vintage, 0), 0.0);
    EXPECT_EQ(valueOf(threshold, 2), thresholdDefault - 12.0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A knob's edit box takes only what its read-out accepts: typed through the window, letters and
// other characters the read-out does not list are dropped and the text stops at its maximum length
// (7); Enter commits the number typed, Escape keeps the value.
TEST_F(EditorWindowsTest, AKnobsEditBoxTakesOnlyTheCharactersAndLengthOfItsReadOut) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    auto* threshold = dynamic_cast<CParamBridge*>(ui(effect)->findObject(CString("ui.threshold-bridge")));
    ASSERT_NE(threshold, nullptr);
    const auto type = [&](const std::u16string& text) {
        for (const char16_t c : text) {
            const uint32_t key = c >= u'a' && c <= u'z'   ? uint32_t(c - u'a' + 'A')
                                 : c >= u'0' && c <= u'9' ? uint32_t(c)
                                                          : 0xBDu;
            system->key(key, std::u16string(1, c), true);
            system->key(key, std::u16string(1, c), false);
        }
        pump(effect, 1);
    };
    struct Row {
        const char* knob;
        std::u16string typed;
        const char* shown;
        bool commit;
    };
    for (const Row& row : {Row{"ratio", u"4x:1yz2345678", "4:12345", false},
                           Row{"threshold", u"-12.5abc6789", "-12.567", true}}) {
        SCOPED_TRACE(row.knob);
        auto* readout = dynamic_cast<CView*>(ui(effect)->findObject(
            CString(("ui.main-window." + std::string(row.knob) + ".readout").c_str())));
        ASSERT_TRUE(readout && readout->viewArea);
        const CRect rect = readout->viewArea->totalRect();
        click(effect, int32_t(rect.x + rect.width / 2), int32_t(rect.y + rect.height / 2));
        pump(effect, 2);
        auto* box = readout->findChild(CString("temp-editbox"));
        ASSERT_NE(box, nullptr);
        auto* boxReadout = dynamic_cast<CTextView*>(box->findChild(CString("readout")));
        ASSERT_TRUE(boxReadout && boxReadout->textWrapper);
        // The whole text is selected: the first character typed replaces it.
        type(row.typed);
        EXPECT_EQ(utf8Of(boxReadout->textWrapper->getParagraph(0)->text), row.shown);
        CUIParamValue before;
        threshold->getValue(0, 0, before);
        const uint32_t end = row.commit ? virtualKey::kReturn : virtualKey::kEscape;
        const std::u16string endText = row.commit ? u"\r" : u"\x1b";
        system->key(end, endText, true);
        system->key(end, endText, false);
        pump(effect, 4);
        EXPECT_EQ(readout->findChild(CString("temp-editbox")), nullptr);
        CUIParamValue after;
        threshold->getValue(0, 0, after);
        if (row.commit)
            EXPECT_NEAR(after[0], -12.567, 0.01);
        else
            EXPECT_EQ(after[0], before[0]);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// "Copy to" lists the groups a copy can go to: the other groups that have channels, never the
// current one; a choice copies the current group's settings there. With every channel in one
// group the list says that there is no other group, and that item cannot be chosen.
TEST_F(EditorWindowsTest, CopyToListsTheOtherGroupsInUse) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* top = ui(effect);
    CObject* copy = top->findObject(CString("ui.main-window.group-copy"));
    auto* grouping = dynamic_cast<CParamBridge*>(top->findObject(CString("ui.grouping-bridge")));
    auto* threshold = dynamic_cast<CParamBridge*>(top->findObject(CString("ui.threshold-bridge")));
    auto* selector = dynamic_cast<CParamGroupSelector*>(top->findObject(CString("ui.groupsel")));
    ASSERT_TRUE(copy && grouping && threshold && selector);
    const auto valueOf = [](CParamBridge* bridge, int32_t group, int32_t element) {
        CUIParamValue value;
        bridge->getValue(group, element, value);
        return value[0];
    };
    // Opens the popup with a click on the button.
    const auto openList = [&]() -> CTextView* {
        click(effect, 310, 260);
        pump(effect);
        CView* window = popupOf(copy);
        return window ? dynamic_cast<CTextView*>(window->findChild(CString("list"))) : nullptr;
    };
    // The list's paragraphs, "(text)" for one that cannot be chosen.
    const auto itemsOf = [](CTextView* list) {
        std::vector<std::string> items;
        for (int32_t i = 0; i < list->textWrapper->paragraphCount(); ++i) {
            const CTextParagraph* paragraph = list->textWrapper->getParagraph(i);
            const std::string text = utf8Of(paragraph->text);
            items.push_back(paragraph->isDisabled ? "(" + text + ")" : text);
        }
        return items;
    };
    const auto clickItem = [&](CTextView* list, int32_t index) {
        const CTextParagraph* paragraph = list->textWrapper->getParagraph(index);
        ASSERT_FALSE(paragraph->lines.isEmpty());
        const CTextLine* line = paragraph->lines[0];
        ASSERT_TRUE(list->viewArea);
        pointAt(effect, list, list->viewArea->totalRect().width / 2, line->y + line->height / 2);
        system->press(MouseButton::Left);
        pump(effect, 1);
        system->release(MouseButton::Left);
        pump(effect, 2);
    };
    const double thresholdDefault = threshold->getDefaultValue(0, 0);
    CUIParamValue changed;
    changed[0] = thresholdDefault - 6.0;
    threshold->setValue(0, 0, changed);
    pump(effect, 2);

    // The shipped routing: eight channels in four groups, the first current.
    CTextView* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(itemsOf(list), (std::vector<std::string>{"2", "3", "4"}));
    clickItem(list, 1);
    pump(effect, 4);
    EXPECT_EQ(popupOf(copy), nullptr);
    EXPECT_EQ(valueOf(threshold, 2, 0), thresholdDefault - 6.0);
    EXPECT_EQ(valueOf(threshold, 1, 0), thresholdDefault);

    // From the second group, chosen with its button in the group row.
    auto* row =
        dynamic_cast<CSelectorGroup*>(top->findObject(CString("ui.main-window.groups.group-selector")));
    ASSERT_TRUE(row && row->buttons.count() > 1);
    auto* second = dynamic_cast<CView*>(row->buttons[1]);
    ASSERT_TRUE(second && second->viewArea);
    pointAt(effect, second, second->viewArea->totalRect().width / 2,
            second->viewArea->totalRect().height / 2);
    system->press(MouseButton::Left);
    pump(effect, 1);
    system->release(MouseButton::Left);
    pump(effect, 4);
    ASSERT_EQ(selector->currentGroup, 1);
    list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(itemsOf(list), (std::vector<std::string>{"1", "3", "4"}));
    click(effect, 30, 270);
    pump(effect);
    ASSERT_EQ(popupOf(copy), nullptr);

    // Every channel in the first group: no group to copy to, and a click on the item chooses
    // nothing.
    ASSERT_EQ(takeMessage(selector->setGroupIndex(0)), "");
    CUIParamValue first;
    first[0] = 0.0;
    for (int32_t channel = 0; channel < 8; ++channel) grouping->setValue(0, channel, first);
    pump(effect, 4);
    list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(itemsOf(list), std::vector<std::string>{"(No other group to copy to)"});
    clickItem(list, 0);
    EXPECT_NE(popupOf(copy), nullptr);
    click(effect, 30, 270);
    pump(effect);
    EXPECT_EQ(popupOf(copy), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A full-scale sine played into the plug-in reads on the key filter's spectrum at the level the
// analyser gives its bin (a sine of amplitude a on a bin centre gives a^2 / 2, -3.01 dB), in the
// column over its frequency: tones whose columns span about one, two and four bins.
TEST_F(EditorWindowsTest, APureToneReadsItsLevelOnTheKeySpectrum) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    const double rate = 48000.0;
    const int32_t block = 512;
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(rate));
    dispatch(effect, effSetBlockSize, 0, block);
    dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
    dispatch(effect, effMainsChanged, 0, 1);
    pump(effect);
    CSpectrum* spectrum = nullptr;
    walk(ui(effect)->findObject(CString("ui.main-window.eq.spectrum")), [&](CObject* o) {
        if (!spectrum) spectrum = dynamic_cast<CSpectrum*>(o);
    });
    ASSERT_NE(spectrum, nullptr);
    const int32_t inputs = effect->numInputs;
    const int32_t outputs = effect->numOutputs;
    ASSERT_GT(inputs, 0);
    std::vector<std::vector<double>> in(static_cast<size_t>(inputs),
                                        std::vector<double>(static_cast<size_t>(block)));
    std::vector<std::vector<double>> out(static_cast<size_t>(outputs),
                                         std::vector<double>(static_cast<size_t>(block)));
    std::vector<double*> inPointers, outPointers;
    for (auto& channel : in) inPointers.push_back(channel.data());
    for (auto& channel : out) outPointers.push_back(channel.data());
    const double pi = 3.14159265358979323846;
    const double expected = 10.0 * std::log10(0.5);
    int64_t sample = 0;
    for (const double bin : {37.0, 50.0, 100.0}) {
        SCOPED_TRACE(bin);
        // Two seconds of the tone: the running average has settled.
        for (int32_t b = 0; b < int32_t(2.0 * rate) / block; ++b) {
            for (auto& channel : in)
                for (int32_t i = 0; i < block; ++i)
                    channel[size_t(i)] = std::sin(2.0 * pi * bin / 2048.0 * double(sample + i));
            sample += block;
            effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(), block);
            loop->advance(10);
            dispatch(effect, effEditIdle);
        }
        pump(effect, 2);
        ASSERT_TRUE(spectrum->isPaintable(0));
        const CSpectrumDisplayData& d = spectrum->displayData;
        ASSERT_GT(d.points.count(), 0);
        ASSERT_EQ(d.binCount, 1025);
        int32_t peak = 0;
        for (int32_t i = 1; i < d.points.count(); ++i)
            if (d.points[i].y < d.points[peak].y) peak = i;
        const double level =
            d.minDb + (d.maxDb - d.minDb) * (1.0 - (d.points[peak].y - d.top) / (d.bottom - d.top));
        EXPECT_NEAR(level, expected, 0.25);
        const double frequency = bin * rate / 2048.0;
        const double column =
            double(d.pointCount - 1) * std::log(frequency / d.minFreq) / std::log(d.maxFreq / d.minFreq);
        EXPECT_LE(std::fabs(peak - column), 1.5);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Every failure the preset managers and the band editor report through their error commands opens a
// message dialog with its title and text; a second failure replaces the first message.
TEST_F(EditorWindowsTest, TheErrorCommandsOpenMessageDialogs) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    struct Error {
        const char* event;
        const char* title;
        const char* message;
    };
    const std::vector<Error> presetErrors = {
        {"error-bank-load", "Bank file load", "Unsupported file or file read error."},
        {"error-bank-save", "Bank file save", "File write error."},
        {"error-preset-load", "Preset file load", "Unsupported file or file read error."},
        {"error-preset-save", "Preset file save", "File write error."},
        {"error-preset-type", "Preset file load", "Unsupported preset type."}};
    const std::vector<Error> csvErrors = {{"error-csv-load", "Loading CSV file", "File open error."},
                                          {"error-csv-save", "Saving CSV file", "File write error."}};
    // Each failing view checks what its commands open.
    const auto expectMessages = [&](CView* view, const std::vector<Error>& errors, const std::string& what) {
        for (const Error& error : errors) {
            SCOPED_TRACE(what + " " + error.event);
            EXPECT_EQ(takeMessage(view->runCommand(CString(error.event), nullptr)), "");
            pump(effect);
            CView* window = popupOf(view);
            expectWindow(window, WindowKind::Dialog, error.event);
            ASSERT_NE(dynamic_cast<CWinErrorMessage*>(window), nullptr);
            EXPECT_EQ(utf8Of(window->getAttrString(CString("title"))), error.title);
            CObject* message = window->findChild(CString("message"));
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(utf8Of(message->getAttrString(CString("title"))), error.message);
        }
        EXPECT_EQ(takeMessage(view->runEvent(CString("popup-toggle"))), "");
        pump(effect);
        EXPECT_EQ(popupOf(view), nullptr) << what;
    };

    // The three preset managers, opened by their buttons.
    for (const auto& [opener, x, y] : {std::tuple{"presets", 450, 15}, std::tuple{"routing", 501, 15},
                                       std::tuple{"eq-presets", 558, 214}}) {
        CObject* button = ui(effect)->findObject(CString(("ui.main-window." + std::string(opener)).c_str()));
        ASSERT_NE(button, nullptr);
        click(effect, x, y);
        pump(effect);
        auto* manager = dynamic_cast<CPresetManager*>(popupOf(button));
        ASSERT_NE(manager, nullptr) << opener;
        expectMessages(manager, presetErrors, opener);
        click(effect, x, y);
        pump(effect);
    }
    auto* bands = dynamic_cast<CView*>(ui(effect)->findObject(CString("ui.main-window.eq.bands")));
    ASSERT_NE(bands, nullptr);
    expectMessages(bands, csvErrors, "bands");
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Deleting a bank asks first: the confirmation dialog's cancel keeps the bank, its confirm deletes
// it, and both close the dialog.
TEST_F(EditorWindowsTest, DeletingABankAsksForConfirmation) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* button = ui(effect)->findObject(CString("ui.main-window.presets"));
    ASSERT_NE(button, nullptr);
    click(effect, 450, 15);
    pump(effect);
    auto* manager = dynamic_cast<CPresetManager*>(popupOf(button));
    ASSERT_NE(manager, nullptr);
    auto* add = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add")));
    auto* remove = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.delete")));
    ASSERT_TRUE(add && remove);
    const int banks = manager->userBanks.count();
    EXPECT_EQ(takeMessage(add->runEvent(CString("mouse-release"))), "");
    pump(effect);
    ASSERT_EQ(manager->userBanks.count(), banks + 1);

    for (const char* answer : {"cancel", "confirm"}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(takeMessage(remove->runEvent(CString("mouse-release"))), "");
        pump(effect);
        CView* question = popupOf(remove);
        expectWindow(question, WindowKind::Dialog, answer);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(utf8Of(question->getAttrString(CString("title"))), "Delete bank?");
        EXPECT_EQ(manager->userBanks.count(), banks + 1) << "nothing is deleted before the answer";
        auto* choice =
            dynamic_cast<CView*>(question->findObject(CString((".buttons." + std::string(answer)).c_str())));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(takeMessage(choice->runEvent(CString("mouse-release"))), "");
        pump(effect);
        EXPECT_EQ(popupOf(remove), nullptr);
    }
    EXPECT_EQ(manager->userBanks.count(), banks);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// With the host's window in the screen's bottom right corner, the preset manager cannot open under
// its button and goes above the host's framed window; its confirmation, which would open under the
// manager's delete button over the host's title bar and the editor's buttons, keeps clear of the
// framed window as well.
TEST_F(EditorWindowsTest, AConfirmationOfADialogBesideTheHostsWindowKeepsClearOfItToo) {
    logtest::LogRecorder log;
    const WindowRect screen{0, 0, 1600, 1000};
    system->setScreenRect(screen);
    system->setWorkArea(screen);
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    constexpr int32_t kTitle = 20, kBorder = 1;
    system->setHostFrameExtents(hostWindow, kBorder, kTitle, kBorder, kBorder);
    WindowRect editor;
    auto* mainRenderer =
        dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_TRUE(mainRenderer && system->getWindowRect(mainRenderer->nativeWindow(), editor));
    const int32_t hostX = screen.width - editor.width - kBorder;
    const int32_t hostY = screen.height - editor.height - kBorder;
    system->moveHostWindow(hostWindow, hostX, hostY);
    pump(effect);
    const WindowRect frame{hostX - kBorder, hostY - kTitle, editor.width + 2 * kBorder,
                           editor.height + kTitle + kBorder};
    const auto apart = [](const WindowRect& a, const WindowRect& b) {
        return a.x >= b.x + b.width || a.x + a.width <= b.x || a.y >= b.y + b.height || a.y + a.height <= b.y;
    };
    const auto rectOf = [&](CView* window) {
        auto* renderer =
            window ? dynamic_cast<CWindowRenderer*>(window->findChild(CString("window-renderer"))) : nullptr;
        WindowRect rect;
        EXPECT_TRUE(renderer && system->getWindowRect(renderer->nativeWindow(), rect));
        return rect;
    };

    CObject* button = ui(effect)->findObject(CString("ui.main-window.presets"));
    ASSERT_NE(button, nullptr);
    system->movePointer(hostX + 450, hostY + 15);
    pump(effect, 1);
    system->press(MouseButton::Left);
    pump(effect, 1);
    system->release(MouseButton::Left);
    pump(effect);
    auto* manager = dynamic_cast<CPresetManager*>(popupOf(button));
    ASSERT_NE(manager, nullptr);
    const WindowRect managerRect = rectOf(manager);
    ASSERT_TRUE(apart(managerRect, frame)) << managerRect.x << ", " << managerRect.y;
    auto* add = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add")));
    auto* remove = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.delete")));
    ASSERT_TRUE(add && remove);
    EXPECT_EQ(takeMessage(add->runEvent(CString("mouse-release"))), "");
    pump(effect);
    EXPECT_EQ(takeMessage(remove->runEvent(CString("mouse-release"))), "");
    pump(effect);
    CView* question = popupOf(remove);
    ASSERT_NE(question, nullptr);
    const WindowRect rect = rectOf(question);
    EXPECT_TRUE(apart(rect, frame)) << rect.x << ", " << rect.y << " " << rect.width << " x " << rect.height
                                    << " over the frame at " << frame.x << ", " << frame.y;
    EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= screen.width &&
                rect.y + rect.height <= screen.height)
        << rect.x << ", " << rect.y;
    close(effect);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The top bar's undo history shows the audio side's history: the group's "Reset" adds a step, the
// history's undo takes it back and its redo does it again.
TEST_F(EditorWindowsTest, TheUndoHistoryFollowsTheAudioSide) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* top = ui(effect);
    auto* history = dynamic_cast<CUndoHistory*>(top->findObject(CString("ui.main-window.history")));
    auto* threshold = dynamic_cast<CParamBridge*>(top->findObject(CString("ui.threshold-bridge")));
    ASSERT_TRUE(history && threshold);
    const auto value = [&] {
        CUIParamValue current;
        threshold->getValue(0, 0, current);
        return current[0];
    };
    const double initial = threshold->getDefaultValue(0, 0);
    CUIParamValue changed;
    changed[0] = initial - 12.0;
    threshold->setValue(0, 0, changed);
    pump(effect, 2);
    const int32_t steps = history->historyList->values.count();
    click(effect, 361, 260); // "Reset"
    pump(effect, 4);
    ASSERT_EQ(value(), initial);
    EXPECT_EQ(history->historyList->values.count(), steps + 1);
    EXPECT_FALSE(history->undoButton->getAttrBool(CString("is-disabled")));
    EXPECT_TRUE(history->redoButton->getAttrBool(CString("is-disabled")));
    click(effect, 370, 15); // undo
    pump(effect, 4);
    EXPECT_EQ(value(), initial - 12.0);
    EXPECT_FALSE(history->redoButton->getAttrBool(CString("is-disabled")));
    click(effect, 410, 15); // redo
    pump(effect, 4);
    EXPECT_EQ(value(), initial);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The settings window's "What's New" opens the version history as a dialog; its read-only text
// lists the shared description's entries, newest first.
TEST_F(EditorWindowsTest, TheSettingsOpenTheVersionHistory) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* settingsButton = ui(effect)->findObject(CString("ui.main-window.settings"));
    ASSERT_NE(settingsButton, nullptr);
    click(effect, 549, 15);
    pump(effect);
    CView* settings = popupOf(settingsButton);
    ASSERT_NE(settings, nullptr);
    auto* open = dynamic_cast<CView*>(settings->findObject(CString(".rows.whats-new.open")));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(takeMessage(open->runEvent(CString("mouse-release"))), "");
    pump(effect);
    CView* window = popupOf(open);
    expectWindow(window, WindowKind::Dialog, "what's new");
    ASSERT_NE(window, nullptr);
    auto* text = dynamic_cast<CTextView*>(window->findObject(CString(".frame.text")));
    ASSERT_TRUE(text && text->textWrapper);
    EXPECT_TRUE(text->textWrapper->isReadOnly());

    const CObject* newest = CObject::sharedRoot()->child(0);
    const std::string header = "Version " + utf8Of(newest->getAttrString(CString("version"))) + ", " +
                               utf8Of(newest->getAttrString(CString("date")));
    ASSERT_GT(text->textWrapper->paragraphCount(), 1);
    EXPECT_NE(utf8Of(text->textWrapper->getParagraph(0)->text).find(header), std::string::npos)
        << utf8Of(text->textWrapper->getParagraph(0)->text);
    EXPECT_NE(utf8Of(text->textWrapper->getParagraph(1)->text)
                  .find(utf8Of(newest->child(0)->child(0)->getAttrString(CString("value")))),
              std::string::npos);

    EXPECT_EQ(takeMessage(open->runEvent(CString("mouse-release"))), "");
    pump(effect);
    EXPECT_EQ(popupOf(open), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The settings' line of the last version check shows the widest date there is whole, inside the
// window, at each interface scale.
TEST_F(EditorWindowsTest, TheSettingsShowTheWidestLastCheckDateWholeAtEachScale) {
    logtest::LogRecorder log;
    ASSERT_TRUE(CLocalData::instance().writeData(CString("last-check-date"), stringItem("May 28, 2026"),
                                                 nullptr, CApplicationData::kTypeString));
    for (const double scaleValue : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scaleValue);
        ScaleScope scale(scaleValue);
        AEffect* effect = openEditor();
        ASSERT_NE(effect, nullptr);
        pump(effect);
        auto* settingsButton =
            dynamic_cast<CView*>(ui(effect)->findObject(CString("ui.main-window.settings")));
        ASSERT_NE(settingsButton, nullptr);
        EXPECT_EQ(takeMessage(settingsButton->runEvent(CString("mouse-release"))), "");
        pump(effect);
        CView* settings = popupOf(settingsButton);
        ASSERT_NE(settings, nullptr);
        auto* rows = dynamic_cast<CView*>(settings->findObject(CString(".rows")));
        auto* line = dynamic_cast<CTextView*>(settings->findObject(CString(".rows.version.last-check-date")));
        ASSERT_TRUE(rows && rows->viewArea && line && line->viewArea && line->textWrapper);
        EXPECT_EQ(utf8Of(line->getAttrString(CString("title"))), "(last checked on May 28, 2026)");
        const CRect inner = rows->viewArea->totalRect();
        const CRect view = line->viewArea->totalRect();
        EXPECT_TRUE(view.x >= inner.x && view.y >= inner.y && view.x + view.width <= inner.x + inner.width &&
                    view.y + view.height <= inner.y + inner.height)
            << view.x << ", " << view.y << " " << view.width << " x " << view.height;
        double width = 0.0, height = 0.0;
        line->textWrapper->getTextSize(width, height);
        EXPECT_LE(width, line->viewArea->clipRect().width) << "the date runs past its view";
        EXPECT_LE(height, line->viewArea->clipRect().height);
        close(effect);
    }
    // No date again, as the other cases expect.
    EXPECT_TRUE(CLocalData::instance().writeData(CString("last-check-date"), stringItem(""), nullptr,
                                                 CApplicationData::kTypeString));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Every scrollable view of the windows reaches its bar where the view looks for it: the vertical one,
// or for the key filter, which scrolls along frequency only, the horizontal one.
TEST_F(EditorWindowsTest, EveryScrollableViewHasItsScrollBar) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    std::vector<std::string> scrollable;
    const auto checkTree = [&](CObject* tree) {
        walk(tree, [&](CObject* object) {
            auto* view = dynamic_cast<CView*>(object);
            if (!view || !view->getAttrBool(CString("is-scrollable"))) return;
            scrollable.push_back(utf8Of(view->fullName()));
            const bool horizontal = scrollable.back() == "ui.main-window.eq";
            auto* bar = dynamic_cast<CScrollerBar*>(
                view->findObject(CString(horizontal ? ".scroller-h.bar" : ".scroller-v.bar")));
            ASSERT_NE(bar, nullptr) << scrollable.back();
            EXPECT_EQ(bar->isVertical, !horizontal) << scrollable.back();
            EXPECT_EQ(bar->parent()->parent(), view) << scrollable.back();
        });
    };
    checkTree(ui(effect)->findObject(CString("ui.main-window")));
    // The windows the main window's views open; a second click closes a dialog, a press outside a
    // popup list.
    struct Opener {
        const char* view;
        int32_t x, y, closeX, closeY;
    };
    for (const Opener& row :
         {Opener{"presets", 450, 15, 450, 15}, Opener{"routing", 501, 15, 501, 15},
          Opener{"eq-presets", 558, 214, 558, 214}, Opener{"quick-preset-selector", 468, 214, 30, 270}}) {
        click(effect, row.x, row.y);
        pump(effect);
        CView* window =
            popupOf(ui(effect)->findObject(CString(("ui.main-window." + std::string(row.view)).c_str())));
        ASSERT_NE(window, nullptr) << row.view;
        checkTree(window);
        click(effect, row.closeX, row.closeY);
        pump(effect);
    }
    CObject* product = ui(effect)->findObject(CString("ui.main-window.product-name"));
    ASSERT_NE(product, nullptr);
    for (const char* tag : {"ui:win-message", "ui:win-whats-new"}) {
        CAttrMap arguments;
        arguments.setFromText("popup-tag", CString(tag));
        EXPECT_EQ(takeMessage(product->runEvent(CString("popup-toggle"), arguments)), "");
        pump(effect);
        ASSERT_NE(popupOf(product), nullptr) << tag;
        checkTree(popupOf(product));
        EXPECT_EQ(takeMessage(product->runEvent(CString("popup-toggle"))), "");
        pump(effect);
    }
    // The key filter, both lists of the preset manager, one of each other preset window, the popup
    // list, the message and the history.
    EXPECT_EQ(scrollable.size(), 8u);
    EXPECT_EQ(scrollable.front(), "ui.main-window.eq");
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A preset list longer than its view shows its bar, which the wheel and the next button move; a
// list that fits hides it.
TEST_F(EditorWindowsTest, ALongPresetListShowsItsScrollBar) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* button = ui(effect)->findObject(CString("ui.main-window.presets"));
    click(effect, 450, 15);
    pump(effect);
    auto* manager = dynamic_cast<CPresetManager*>(popupOf(button));
    ASSERT_NE(manager, nullptr);
    // A new user bank (chosen as it is added) of 40 presets.
    auto* add = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add")));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(takeMessage(add->runEvent(CString("mouse-release"))), "");
    pump(effect);
    const int32_t bank = manager->selectedUserBank();
    ASSERT_TRUE(bank >= 0 && bank < manager->userBanks.count());
    for (int i = 1; i <= 40; ++i)
        manager->userBanks[bank]->addPreset()->name = CString(("Preset " + std::to_string(i)).c_str());
    ASSERT_EQ(takeMessage(manager->storeUserBanks()), "");
    pump(effect);

    auto* presets = dynamic_cast<CView*>(manager->findObject(CString(".c.presets.frame.list")));
    auto* banks = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.frame.list")));
    ASSERT_TRUE(presets && banks);
    auto* bar = dynamic_cast<CScrollerBar*>(presets->findObject(CString(".scroller-v.bar")));
    auto* bankBar = dynamic_cast<CScrollerBar*>(banks->findObject(CString(".scroller-v.bar")));
    ASSERT_TRUE(bar && bankBar);
    const auto shown = [](CScrollerBar* of) {
        auto* container = dynamic_cast<CView*>(of->parent());
        return container->activeStates.find(CString("shown")) != nullptr;
    };
    EXPECT_TRUE(shown(bar));
    EXPECT_LT(bar->ratio, 0.5);
    EXPECT_EQ(bar->offset, 0.0);
    EXPECT_FALSE(shown(bankBar)) << "the banks fit";
    EXPECT_EQ(bankBar->ratio, 1.0);
    auto* container = dynamic_cast<CView*>(bar->parent());
    ASSERT_TRUE(container->viewArea && presets->viewArea);
    EXPECT_EQ(container->viewArea->totalRect().width, 22.0);

    // The wheel over the list, one notch toward the user, scrolls down. (The list's own rectangle
    // is as tall as its text: the frame around it is what shows.)
    auto* frame = dynamic_cast<CView*>(presets->parent());
    ASSERT_TRUE(frame && frame->viewArea);
    const CRect list = frame->viewArea->totalRect();
    ASSERT_NO_FATAL_FAILURE(pointAt(effect, frame, list.width / 3, list.height / 2));
    system->wheel(-1);
    pump(effect, 2);
    const double wheeled = bar->offset;
    EXPECT_GT(wheeled, 0.0);

    // A press on the next button scrolls further, and keeps scrolling until the release.
    auto* next = dynamic_cast<CView*>(container->findChild(CString("button-next")));
    ASSERT_NO_FATAL_FAILURE(pointAt(effect, next));
    system->press(MouseButton::Left);
    pump(effect, 1);
    const double pressed = bar->offset;
    EXPECT_GT(pressed, wheeled);
    pump(effect, 4);
    EXPECT_GT(bar->offset, pressed) << "held";
    system->release(MouseButton::Left);
    pump(effect, 1);
    const double released = bar->offset;
    pump(effect, 4);
    EXPECT_EQ(bar->offset, released);
    EXPECT_LE(bar->offset + bar->ratio, 1.0 + 1e-9);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The key filter's spectrum is drawn over the band editor and hands it the pointer: a click there
// reaches the band editor, not the stack around it.
TEST_F(EditorWindowsTest, TheSpectrumHandsThePointerToTheBandEditor) {
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* top = ui(effect);
    auto* shared = dynamic_cast<CWindowSharedData*>(top->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(shared, nullptr);
    // The band editor lies at 408, 58 (176 x 140).
    for (const auto& [x, y] : {std::pair{412, 62}, std::pair{496, 128}, std::pair{580, 194}})
        EXPECT_EQ(shared->getViewAt(x, y, false), top->findObject(CString("ui.main-window.eq.bands")))
            << x << ", " << y;
}

// The key filter zooms along frequency: an Alt drag over the band editor narrows the stack's
// visible ratio and shows its horizontal scroll bar, above which the spectrum, the curve and the
// bands then end, and whose next button scrolls on; the spectrum and the response graph show the
// same visible frequency range throughout, and an Alt double-click shows the whole range again and
// hides the bar.
TEST_F(EditorWindowsTest, TheKeyFilterZoomsAndScrollsAlongFrequency) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    CObject* top = ui(effect);
    auto* eq = dynamic_cast<CView*>(top->findObject(CString("ui.main-window.eq")));
    auto* container = dynamic_cast<CView*>(top->findObject(CString("ui.main-window.eq.scroller-h")));
    auto* response = dynamic_cast<CFilterResponse*>(top->findObject(CString("ui.eq-response")));
    auto* frequencies = dynamic_cast<CMinMax*>(top->findObject(CString("ui.freq-range")));
    ASSERT_TRUE(eq && eq->viewArea && container && container->viewArea && response && frequencies);
    CSpectrum* spectrum = nullptr;
    walk(top->findObject(CString("ui.main-window.eq.spectrum")), [&](CObject* object) {
        if (!spectrum) spectrum = dynamic_cast<CSpectrum*>(object);
    });
    ASSERT_NE(spectrum, nullptr);
    const auto ratio = [&] { return double(eq->viewArea->value(CViewArea::varRatioX)); };
    const auto offset = [&] { return double(eq->viewArea->value(CViewArea::varOffsetX)); };
    const auto barShown = [&] {
        return container->activeStates.find(CString("shown")) != nullptr &&
               container->viewArea->totalRect().height > 20.0;
    };
    // Both displays draw the frequencies of the visible part of the stack.
    const auto expectVisibleRange = [&](const std::string& when) {
        const double low = frequencies->fromNormalized(offset());
        const double high = frequencies->fromNormalized(offset() + ratio());
        EXPECT_NEAR(spectrum->displayData.minFreq / low, 1.0, 0.02) << when;
        EXPECT_NEAR(spectrum->displayData.maxFreq / high, 1.0, 0.02) << when;
        EXPECT_NEAR(response->lowFrequency / low, 1.0, 0.02) << when;
        EXPECT_NEAR(response->highFrequency / high, 1.0, 0.02) << when;
    };
    const CRect whole = eq->viewArea->clipRect();
    EXPECT_EQ(ratio(), 1.0);
    EXPECT_FALSE(barShown());
    expectVisibleRange("whole range");

    // An Alt drag from a quarter to half of the editor's width (it lies at 408, 58; 176 x 140).
    system->setModifiers(false, false, true);
    system->movePointer(452, 80);
    pump(effect, 1);
    system->press(MouseButton::Left);
    pump(effect, 1);
    for (int32_t x = 462; x <= 496; x += 17) {
        system->movePointer(x, 120);
        pump(effect, 1);
    }
    system->release(MouseButton::Left);
    system->setModifiers(false, false, false);
    pump(effect, 4);
    EXPECT_NEAR(ratio(), 0.25, 0.01);
    EXPECT_NEAR(offset(), 0.25, 0.01);
    EXPECT_TRUE(barShown());
    // The scrolled content ends at the bar's top: the spectrum, the curve and the bands stay above it.
    const CRect bar = container->viewArea->clipRect();
    EXPECT_EQ(eq->viewArea->clipRect().width, whole.width);
    EXPECT_NEAR(eq->viewArea->clipRect().y + eq->viewArea->clipRect().height, bar.y, 0.5);
    EXPECT_NEAR(bar.y + bar.height, whole.y + whole.height, 0.5);
    for (const char* path :
         {"ui.main-window.eq.bands", "ui.main-window.eq.graph", "ui.main-window.eq.spectrum"}) {
        auto* view = dynamic_cast<CView*>(top->findObject(CString(path)));
        ASSERT_TRUE(view && view->viewArea) << path;
        EXPECT_NEAR(view->viewArea->totalRect().height, bar.y - whole.y, 0.5) << path;
    }
    auto* bands = dynamic_cast<CControlSurfaceVisual*>(top->findObject(CString("ui.main-window.eq.bands")));
    ASSERT_NE(bands, nullptr);
    for (const CControlSurfacePointMarker* marker : bands->pointMarkers)
        EXPECT_LE(bands->viewArea->totalRect().y + marker->y, bar.y) << marker->ref.point;
    expectVisibleRange("zoomed in");
    const double zoomedLow = response->lowFrequency;

    // The bar's next button (the bar overlays the stack's foot) scrolls on while pressed.
    system->movePointer(573, 187);
    pump(effect, 1);
    system->press(MouseButton::Left);
    pump(effect, 4);
    system->release(MouseButton::Left);
    pump(effect, 2);
    EXPECT_GT(offset(), 0.26);
    EXPECT_LE(offset(), 0.75 + 1e-6);
    EXPECT_NEAR(ratio(), 0.25, 0.01);
    EXPECT_GT(response->lowFrequency, zoomedLow);
    expectVisibleRange("scrolled");

    // An Alt double-click over the editor shows the whole range; the bar goes.
    system->setModifiers(false, false, true);
    system->movePointer(452, 80);
    for (int i = 0; i < 2; ++i) {
        system->press(MouseButton::Left);
        pump(effect, 1);
        system->release(MouseButton::Left);
        pump(effect, 1);
    }
    system->setModifiers(false, false, false);
    pump(effect, 4);
    EXPECT_EQ(ratio(), 1.0);
    EXPECT_EQ(offset(), 0.0);
    EXPECT_FALSE(barShown());
    expectVisibleRange("reset");
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The preset manager window with a user bank of its own ("Mine", holding "Soft"), removed again
// when the test ends so that the program's store keeps what the other tests expect.
class PresetRenameTest : public EditorWindowsTest {
protected:
    void TearDown() override {
        if (manager && banksBefore >= 0) {
            while (manager->userBanks.count() > banksBefore) manager->userBanks.removeAt(banksBefore);
            EXPECT_EQ(takeMessage(manager->storeUserBanks()), "");
        }
        EditorWindowsTest::TearDown();
    }

    // Opens the plug-in's preset manager and adds the user bank with one preset of the plug-in's
    // state at a threshold of kSoftThreshold.
    void openManager() {
        effect = openEditor();
        ASSERT_NE(effect, nullptr);
        pump(effect);
        CObject* button = ui(effect)->findObject(CString("ui.main-window.presets"));
        threshold = dynamic_cast<CParamBridge*>(ui(effect)->findObject(CString("ui.threshold-bridge")));
        ASSERT_TRUE(button && threshold);
        click(effect, 450, 15);
        pump(effect);
        manager = dynamic_cast<CPresetManager*>(popupOf(button));
        ASSERT_TRUE(manager && manager->bankList && manager->presetList);
        ASSERT_FALSE(manager->registryId.isEmpty());
        banksBefore = manager->userBanks.count();
        manager->userBanks.addNew()->name = CString("Mine");
        ASSERT_EQ(takeMessage(manager->storeUserBanks()), "");
        pump(effect);
        ASSERT_NO_FATAL_FAILURE(clickParagraph(manager->bankList, paragraphOf(manager->bankList, "Mine")));
        pump(effect, 10);
        ASSERT_EQ(manager->selectedUserBank(), banksBefore);
        setThreshold(kSoftThreshold);
        ASSERT_EQ(takeMessage(manager->runEvent(CString("preset-add"))), "");
        pump(effect, 4);
        manager->presetList->closeEditBox();
        ASSERT_EQ(manager->userBanks.count(), banksBefore + 1);
        ASSERT_EQ(manager->userBanks[banksBefore]->count(), 1);
        CString name = manager->registryId;
        name.append(":Soft");
        manager->userBanks[banksBefore]->preset(0)->name = name;
        ASSERT_EQ(takeMessage(manager->storeUserBanks()), "");
        pump(effect, 4);
        ASSERT_EQ(paragraphOf(manager->presetList, "Soft"), 0);
    }

    void setThreshold(double value) {
        CUIParamValue changed;
        changed[0] = value;
        threshold->setValue(0, 0, changed);
        pump(effect, 2);
    }
    double thresholdValue() const {
        CUIParamValue current;
        threshold->getValue(0, 0, current);
        return current[0];
    }

    // A left click at a point (view pixels) of a view in a window of its own.
    void clickIn(CView* view, double x, double y) {
        ASSERT_NO_FATAL_FAILURE(pointAt(effect, view, x, y));
        system->press(MouseButton::Left);
        pump(effect, 1);
        system->release(MouseButton::Left);
        pump(effect, 1);
    }
    // A left click in the middle of a view.
    void clickIn(CView* view) {
        ASSERT_TRUE(view && view->viewArea);
        const CRect rect = view->viewArea->totalRect();
        ASSERT_NO_FATAL_FAILURE(clickIn(view, rect.width / 2, rect.height / 2));
    }
    // A left click on paragraph index of a list.
    void clickParagraph(CTextView* list, int32_t index) {
        const CTextParagraph* paragraph = list->textWrapper->getParagraph(index);
        ASSERT_FALSE(paragraph->lines.isEmpty());
        const CTextLine* line = paragraph->lines[0];
        clickIn(list, 20, line->y + line->height / 2);
    }

    // Selects paragraph index with one click, then clicks it again after the double-click time and
    // waits past the edit box's delay; whether the list then shows its edit box.
    bool secondClickOpensBox(CTextView* list, int32_t index) {
        clickParagraph(list, index);
        pump(effect, 10);
        EXPECT_EQ(list->textWrapper->selectedParagraph(), index);
        clickParagraph(list, index);
        pump(effect, 10);
        return list->findChild(CString("temp-editbox")) != nullptr;
    }

    // Ends an open edit box without a change.
    void closeBox(CTextView* list) {
        list->closeEditBox();
        pump(effect, 2);
    }

    static int32_t paragraphOf(CTextView* list, const char* text) {
        for (int32_t i = 0; i < list->textWrapper->paragraphCount(); ++i)
            if (utf8Of(list->textWrapper->getParagraph(i)->text) == text) return i;
        return -1;
    }

    static constexpr double kSoftThreshold = -31.0;
    AEffect* effect = nullptr;
    CPresetManager* manager = nullptr;
    CParamBridge* threshold = nullptr;
    int banksBefore = -1;
};

// A second, slow click on the selected name of a user bank or preset opens its edit box; the
// session's and the factory's bank names and the factory presets keep their names, and the session
// programs are renamed on the audio side, so they open the box too.
TEST_F(PresetRenameTest, ASecondClickOnTheSelectedNameOpensItsEditBoxWhereRenamingIsAllowed) {
    logtest::LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(openManager());
    CTextView* banks = manager->bankList;
    CTextView* presets = manager->presetList;
    const int32_t mine = paragraphOf(banks, "Mine");
    ASSERT_EQ(mine, CPresetManager::kFirstUserRow + banksBefore);
    struct Row {
        const char* what;
        int32_t bankRow;  // the bank selected first
        bool clickPreset; // then a preset (paragraph 0) of it is clicked twice, else the bank
        bool opens;
    };
    for (const Row& row :
         {Row{"session bank", CPresetManager::kSessionRow, false, false},
          Row{"factory bank", CPresetManager::kFactoryRow, false, false}, Row{"user bank", mine, false, true},
          Row{"factory preset", CPresetManager::kFactoryRow, true, false},
          Row{"session preset", CPresetManager::kSessionRow, true, true},
          Row{"user preset", mine, true, true}}) {
        SCOPED_TRACE(row.what);
        CTextView* list = row.clickPreset ? presets : banks;
        if (row.clickPreset) {
            clickParagraph(banks, row.bankRow);
            pump(effect, 10);
            ASSERT_EQ(manager->selectedBankRow(), row.bankRow);
            ASSERT_GT(presets->textWrapper->paragraphCount(), 0);
        }
        EXPECT_EQ(secondClickOpensBox(list, row.clickPreset ? 0 : row.bankRow), row.opens);
        closeBox(list);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The edit box a second click opened renames the user preset: the new name is stored with the
// registry's prefix kept, and the list shows it.
TEST_F(PresetRenameTest, CommittingTheEditBoxRenamesTheUserPreset) {
    logtest::LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(openManager());
    CTextView* presets = manager->presetList;
    ASSERT_TRUE(secondClickOpensBox(presets, 0));
    system->key(virtualKey::kEnd, u"", true);
    system->key(virtualKey::kEnd, u"", false);
    for (const char16_t c : std::u16string(u"er")) {
        system->key(uint32_t(c - u'a' + 'A'), std::u16string(1, c), true);
        system->key(uint32_t(c - u'a' + 'A'), std::u16string(1, c), false);
    }
    system->key(virtualKey::kReturn, u"\r", true);
    system->key(virtualKey::kReturn, u"\r", false);
    pump(effect, 4);
    EXPECT_EQ(presets->findChild(CString("temp-editbox")), nullptr);
    EXPECT_EQ(paragraphOf(presets, "Softer"), 0);
    // What the store holds, read afresh.
    EXPECT_EQ(takeMessage(manager->loadUserBanks(true)), "");
    ASSERT_EQ(manager->userBanks.count(), banksBefore + 1);
    ASSERT_EQ(manager->userBanks[banksBefore]->count(), 1);
    std::string expected = utf8Of(manager->registryId) + ":Softer";
    EXPECT_EQ(utf8Of(manager->userBanks[banksBefore]->preset(0)->name), expected);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A double click on a user preset activates it (the threshold it holds comes back) and opens no
// edit box, neither at once nor after the slow-click delay.
TEST_F(PresetRenameTest, ADoubleClickActivatesThePresetAndOpensNoEditBox) {
    logtest::LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(openManager());
    CTextView* presets = manager->presetList;
    ASSERT_EQ(presets->textWrapper->selectedParagraph(), 0);
    setThreshold(kSoftThreshold + 10.0);
    ASSERT_EQ(thresholdValue(), kSoftThreshold + 10.0);
    // A second click right after the first is a double click; the first, on the selected preset,
    // arms the edit box's delay, which the double click cancels.
    clickParagraph(presets, 0);
    EXPECT_NE(presets->editBoxTimer, nullptr);
    clickParagraph(presets, 0);
    pump(effect, 10);
    EXPECT_EQ(thresholdValue(), kSoftThreshold);
    EXPECT_EQ(presets->findChild(CString("temp-editbox")), nullptr);
    EXPECT_EQ(presets->editBoxTimer, nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The editor names the audio side's registries by their paths ("plugin.param-registry"): each
// preset manager learns its registry's id from the registry's names, and a key filter preset
// chosen in the quick preset selector's list reaches the audio side.
TEST_F(PresetRenameTest, TheEditorsRegistryListenersReachTheirRegistries) {
    logtest::LogRecorder log;
    effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    for (const auto& [opener, x, y, id] :
         {std::tuple{"presets", 450, 15, "zz99"}, std::tuple{"routing", 501, 15, "QLAP"},
          std::tuple{"eq-presets", 558, 214, "QLBE"}}) {
        SCOPED_TRACE(opener);
        CObject* button = ui(effect)->findObject(CString(("ui.main-window." + std::string(opener)).c_str()));
        ASSERT_NE(button, nullptr);
        click(effect, x, y);
        pump(effect);
        auto* opened = dynamic_cast<CPresetManager*>(popupOf(button));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(utf8Of(opened->registryId), id);
        click(effect, x, y);
        pump(effect);
    }

    CObject* selector = ui(effect)->findObject(CString("ui.main-window.quick-preset-selector"));
    ASSERT_NE(selector, nullptr);
    click(effect, 468, 214);
    pump(effect);
    CView* popup = popupOf(selector);
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->findChild(CString("list")));
    ASSERT_NE(list, nullptr);
    const int32_t chosen = paragraphOf(list, "HF Comp");
    ASSERT_GE(chosen, 0);
    clickParagraph(list, chosen);
    pump(effect, 4);
    EXPECT_EQ(popupOf(selector), nullptr);
    EXPECT_EQ(utf8Of(selector->getAttrString(CString("title"))), "HF Comp");
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A confirmation is modal: while it is open, presses on the preset manager's buttons and on the main
// window do nothing; either answer unblocks them; closing the manager closes its confirmation first.
TEST_F(PresetRenameTest, AConfirmationBlocksTheOtherWindowsUntilItCloses) {
    logtest::LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(openManager());
    auto* add = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add")));
    auto* settings = dynamic_cast<CView*>(ui(effect)->findObject(CString("ui.main-window.settings")));
    auto* mainRenderer =
        dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
    auto* managerRenderer = dynamic_cast<CWindowRenderer*>(manager->findChild(CString("window-renderer")));
    ASSERT_TRUE(add && settings && mainRenderer && managerRenderer);
    const int banks = manager->userBanks.count();

    struct Row {
        const char* opener; // the manager's button that asks
        const char* answer; // the confirmation's button, or "close-manager"
    };
    for (const Row& row :
         {Row{".c.banks.buttons.delete", "cancel"}, Row{".c.presets.buttons.replace", "confirm"},
          Row{".c.banks.buttons.delete", "close-manager"}}) {
        SCOPED_TRACE(std::string(row.opener) + " " + row.answer);
        auto* opener = dynamic_cast<CView*>(manager->findObject(CString(row.opener)));
        ASSERT_NE(opener, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickIn(opener));
        pump(effect);
        CView* question = popupOf(opener);
        ASSERT_NE(question, nullptr);
        auto* questionRenderer =
            dynamic_cast<CWindowRenderer*>(question->findChild(CString("window-renderer")));
        ASSERT_NE(questionRenderer, nullptr);
        EXPECT_TRUE(mainRenderer->isBlocked());
        EXPECT_TRUE(managerRenderer->isBlocked());
        EXPECT_FALSE(questionRenderer->isBlocked());
        // Presses on the blocked windows: the manager's "Add" adds no bank, the main window's
        // "Setup" opens nothing.
        ASSERT_NO_FATAL_FAILURE(clickIn(add));
        click(effect, 549, 15);
        pump(effect);
        EXPECT_EQ(manager->userBanks.count(), banks);
        EXPECT_EQ(popupOf(settings), nullptr);
        EXPECT_EQ(popupOf(opener), question);

        if (std::string(row.answer) == "close-manager") {
            CObject* presets = ui(effect)->findObject(CString("ui.main-window.presets"));
            EXPECT_EQ(takeMessage(manager->runEvent(CString("close-window"))), "");
            manager = nullptr;
            pump(effect);
            EXPECT_EQ(popupOf(presets), nullptr);
            EXPECT_FALSE(mainRenderer->isBlocked());
            // Opened again, so that the test's bank is removed at the end.
            click(effect, 450, 15);
            pump(effect);
            manager = dynamic_cast<CPresetManager*>(popupOf(presets));
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->userBanks.count(), banks);
            break;
        }
        auto* choice = dynamic_cast<CView*>(
            question->findObject(CString((".buttons." + std::string(row.answer)).c_str())));
        ASSERT_NE(choice, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickIn(choice));
        pump(effect);
        EXPECT_EQ(popupOf(opener), nullptr);
        EXPECT_FALSE(mainRenderer->isBlocked());
        EXPECT_FALSE(managerRenderer->isBlocked());
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A message dialog is modal too: the main window and the manager that failed take no press until
// its "OK" closes it.
TEST_F(PresetRenameTest, AMessageDialogBlocksTheOtherWindowsUntilItCloses) {
    logtest::LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(openManager());
    auto* settings = dynamic_cast<CView*>(ui(effect)->findObject(CString("ui.main-window.settings")));
    auto* mainRenderer =
        dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
    auto* managerRenderer = dynamic_cast<CWindowRenderer*>(manager->findChild(CString("window-renderer")));
    ASSERT_TRUE(settings && mainRenderer && managerRenderer);
    EXPECT_EQ(takeMessage(manager->runCommand(CString("error-bank-load"), nullptr)), "");
    pump(effect);
    CView* message = popupOf(manager);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(mainRenderer->isBlocked());
    EXPECT_TRUE(managerRenderer->isBlocked());
    click(effect, 549, 15);
    pump(effect);
    EXPECT_EQ(popupOf(settings), nullptr);
    auto* ok = dynamic_cast<CView*>(message->findObject(CString(".buttons.ok")));
    ASSERT_NE(ok, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickIn(ok));
    pump(effect);
    EXPECT_EQ(popupOf(manager), nullptr);
    EXPECT_FALSE(mainRenderer->isBlocked());
    EXPECT_FALSE(managerRenderer->isBlocked());
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The windows the main window opens belong to the editor: they hide while the host hides its
// window (without closing the editor) and come back with it, Escape closes the one with the focus
// (also after a click in one of its lists), and closing the editor, or the effect with its editor
// open, leaves none of them.
TEST_F(EditorWindowsTest, TheOpenedWindowsFollowTheHostsWindowAndEndWithTheEditor) {
    logtest::LogRecorder log;
    struct Button {
        const char* opener;
        int32_t x, y;
    };
    const Button buttons[] = {{"presets", 450, 15}, {"routing", 501, 15}, {"settings", 549, 15}};
    const auto openAll = [&](AEffect* effect, std::vector<WindowHandle>& windows) {
        for (const Button& button : buttons) {
            SCOPED_TRACE(button.opener);
            click(effect, button.x, button.y);
            pump(effect);
            CView* window = popupOf(
                ui(effect)->findObject(CString(("ui.main-window." + std::string(button.opener)).c_str())));
            ASSERT_NE(window, nullptr);
            auto* renderer = dynamic_cast<CWindowRenderer*>(window->findChild(CString("window-renderer")));
            ASSERT_TRUE(renderer && renderer->nativeWindow());
            windows.push_back(renderer->nativeWindow());
        }
    };
    const auto shownCount = [&](const std::vector<WindowHandle>& windows) {
        int shown = 0;
        for (WindowHandle window : windows) {
            CHeadlessWindowSystem::WindowInfo info;
            shown += system->windowInfo(window, info) && info.shown;
        }
        return shown;
    };
    const auto existing = [&](const std::vector<WindowHandle>& windows) {
        int count = 0;
        for (WindowHandle window : windows) count += CWindowRegistry::isWindow(window);
        return count;
    };

    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    auto* mainRenderer =
        dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_NE(mainRenderer, nullptr);
    std::vector<WindowHandle> windows;
    ASSERT_NO_FATAL_FAILURE(openAll(effect, windows));
    // Each opens beside the others: no button closes another's window.
    EXPECT_EQ(shownCount(windows), 3);

    system->showHostWindow(hostWindow, false);
    pump(effect);
    EXPECT_EQ(shownCount(windows), 0);
    EXPECT_EQ(existing(windows), 3);
    system->showHostWindow(hostWindow, true);
    pump(effect);
    EXPECT_EQ(shownCount(windows), 3);
    // Drawn again: the settings window's frame is not one colour.
    const CHeadlessWindowSystem::Frame* frame = system->frame(windows[2]);
    ASSERT_NE(frame, nullptr);
    bool drawn = false;
    for (int32_t y = 0; y < frame->height && !drawn; y += 3)
        for (int32_t x = 0; x < frame->width && !drawn; x += 3)
            drawn = frame->pixel(x, y) != frame->pixel(0, 0);
    EXPECT_TRUE(drawn);

    // Escape on the window that has the focus closes it, and only it.
    CHeadlessWindowSystem::WindowInfo settings;
    ASSERT_TRUE(system->windowInfo(windows[2], settings));
    system->movePointer(settings.bounds.x + 100, settings.bounds.y + 8);
    pump(effect, 1);
    system->press(MouseButton::Left);
    system->release(MouseButton::Left);
    pump(effect, 1);
    ASSERT_EQ(system->focusWindow(), windows[2]);
    system->key(virtualKey::kEscape, u"\x1b", true);
    system->key(virtualKey::kEscape, u"\x1b", false);
    pump(effect);
    EXPECT_FALSE(CWindowRegistry::isWindow(windows[2]));
    EXPECT_EQ(existing(windows), 2);
    EXPECT_TRUE(CWindowRegistry::isWindow(mainRenderer->nativeWindow()));
    // So it does after a click in a list of the preset manager.
    CView* presets = popupOf(ui(effect)->findObject(CString("ui.main-window.presets")));
    ASSERT_NE(presets, nullptr);
    auto* list = dynamic_cast<CView*>(presets->findObject(CString(".c.banks.frame.list")));
    ASSERT_NE(list, nullptr);
    ASSERT_NO_FATAL_FAILURE(pointAt(effect, list, 12, 10));
    system->press(MouseButton::Left);
    system->release(MouseButton::Left);
    pump(effect, 1);
    ASSERT_EQ(system->focusWindow(), windows[0]);
    system->key(virtualKey::kEscape, u"\x1b", true);
    system->key(virtualKey::kEscape, u"\x1b", false);
    pump(effect);
    EXPECT_FALSE(CWindowRegistry::isWindow(windows[0]));
    EXPECT_EQ(existing(windows), 1);

    // The host closes the editor: every window goes with it.
    windows.push_back(mainRenderer->nativeWindow());
    dispatch(effect, effEditClose);
    EXPECT_EQ(existing(windows), 0);

    // The effect closed with its editor and the windows open.
    windows.clear();
    ASSERT_EQ(dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(hostWindow))), 1);
    pump(effect);
    ASSERT_NO_FATAL_FAILURE(openAll(effect, windows));
    EXPECT_EQ(existing(windows), 3);
    close(effect);
    EXPECT_EQ(existing(windows), 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The windows the main window opens move with the host's window by as much, and stay there: a click
// at their new place reaches them, and drawing them again does not put them back; moved beyond the
// work area and back with it, they come back to their places.
TEST_F(EditorWindowsTest, TheOpenedWindowsMoveWithTheHostsWindow) {
    logtest::LogRecorder log;
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    pump(effect);
    struct Button {
        const char* opener;
        int32_t x, y;
    };
    const Button buttons[] = {{"presets", 450, 15}, {"routing", 501, 15}, {"settings", 549, 15}};
    std::vector<WindowHandle> windows;
    std::vector<WindowRect> before;
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.opener);
        click(effect, button.x, button.y);
        pump(effect);
        CView* window = popupOf(
            ui(effect)->findObject(CString(("ui.main-window." + std::string(button.opener)).c_str())));
        ASSERT_NE(window, nullptr);
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findChild(CString("window-renderer")));
        ASSERT_TRUE(renderer && renderer->nativeWindow());
        windows.push_back(renderer->nativeWindow());
        before.emplace_back();
        ASSERT_TRUE(system->getWindowRect(windows.back(), before.back()));
    }
    const auto expectMoved = [&](int32_t dx, int32_t dy) {
        for (size_t i = 0; i < windows.size(); ++i) {
            SCOPED_TRACE(buttons[i].opener);
            WindowRect rect;
            ASSERT_TRUE(system->getWindowRect(windows[i], rect));
            EXPECT_EQ(rect,
                      (WindowRect{before[i].x + dx, before[i].y + dy, before[i].width, before[i].height}))
                << rect.x << ", " << rect.y << " for " << before[i].x + dx << ", " << before[i].y + dy;
        }
    };

    system->moveHostWindow(hostWindow, 60, 40);
    pump(effect);
    expectMoved(60, 40);
    // Moved far off the work area and back (a window manager's animation of a minimised window
    // does), they stop at its edge and return to their places beside the host's window.
    system->moveHostWindow(hostWindow, 60 + 3000, 40 + 2000);
    pump(effect);
    // Meanwhile the pointer moves over them, and each renderer reads where its window is.
    for (WindowHandle window : windows) {
        WindowRect rect;
        ASSERT_TRUE(system->getWindowRect(window, rect));
        system->movePointer(rect.x + 10, rect.y + 10);
        pump(effect, 1);
    }
    system->moveHostWindow(hostWindow, 60, 40);
    pump(effect);
    expectMoved(60, 40);
    WindowRect settings;
    ASSERT_TRUE(system->getWindowRect(windows[2], settings));
    system->movePointer(settings.x + 100, settings.y + 8);
    pump(effect, 1);
    system->press(MouseButton::Left);
    system->release(MouseButton::Left);
    pump(effect);
    EXPECT_EQ(system->focusWindow(), windows[2]);
    for (WindowHandle window : windows) system->invalidate(window, nullptr);
    pump(effect);
    expectMoved(60, 40);

    close(effect);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// On a 1600 x 1000 screen with the host's window at each edge and corner, the preset manager, the
// routing presets and the settings open from their buttons and stay whole on the screen without
// covering the editor's buttons: with all three open, a click on each button still reaches it and
// closes its window. A window that cannot open under its button keeps clear of the host's whole
// window as the window manager frames it (its title bar with the host's own tools above the
// editor). So it is when the host's window moves to the bottom with the windows open.
TEST_F(EditorWindowsTest, TheOpenedWindowsLeaveTheEditorsButtonsUncoveredAtEachScreenEdge) {
    logtest::LogRecorder log;
    const WindowRect screen{0, 0, 1600, 1000};
    system->setScreenRect(screen);
    system->setWorkArea(screen);
    AEffect* effect = openEditor();
    ASSERT_NE(effect, nullptr);
    // A title bar and a host's tool bar above the editor, thin borders around it.
    constexpr int32_t kLeft = 1, kTop = 50, kRight = 1, kBottom = 5;
    system->setHostFrameExtents(hostWindow, kLeft, kTop, kRight, kBottom);
    pump(effect);
    WindowRect editor;
    auto* mainRenderer =
        dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_TRUE(mainRenderer && system->getWindowRect(mainRenderer->nativeWindow(), editor));
    const int32_t left = kLeft;
    const int32_t top = kTop;
    const int32_t right = screen.width - editor.width - kRight;
    const int32_t bottom = screen.height - editor.height - kBottom;
    struct Button {
        const char* opener;
        int32_t x, y;
    };
    const Button buttons[] = {{"presets", 450, 15}, {"routing", 501, 15}, {"settings", 549, 15}};
    const auto openerOf = [&](const Button& button) {
        return ui(effect)->findObject(CString(("ui.main-window." + std::string(button.opener)).c_str()));
    };
    const auto clickButton = [&](const Button& button, int32_t hostX, int32_t hostY) {
        system->movePointer(hostX + button.x, hostY + button.y);
        pump(effect, 1);
        system->press(MouseButton::Left);
        pump(effect, 1);
        system->release(MouseButton::Left);
        pump(effect);
    };
    // Each window whole on the screen and off the editor's row of buttons (the undo history to the
    // A/B switch); under its button, or else clear of the host's framed window.
    const auto expectPlaced = [&](int32_t hostX, int32_t hostY) {
        const WindowRect row{hostX + 300, hostY, 340, 25};
        const WindowRect frame{hostX - kLeft, hostY - kTop, editor.width + kLeft + kRight,
                               editor.height + kTop + kBottom};
        const auto apart = [](const WindowRect& a, const WindowRect& b) {
            return a.x >= b.x + b.width || a.x + a.width <= b.x || a.y >= b.y + b.height ||
                   a.y + a.height <= b.y;
        };
        for (const Button& button : buttons) {
            SCOPED_TRACE(button.opener);
            CView* window = popupOf(openerOf(button));
            ASSERT_NE(window, nullptr);
            auto* renderer = dynamic_cast<CWindowRenderer*>(window->findChild(CString("window-renderer")));
            WindowRect rect;
            ASSERT_TRUE(renderer && system->getWindowRect(renderer->nativeWindow(), rect));
            EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= screen.width &&
                        rect.y + rect.height <= screen.height)
                << rect.x << ", " << rect.y << " " << rect.width << " x " << rect.height;
            EXPECT_TRUE(apart(rect, row))
                << rect.x << ", " << rect.y << " " << rect.width << " x " << rect.height;
            auto* opener = dynamic_cast<CView*>(openerOf(button));
            ASSERT_TRUE(opener && opener->viewArea);
            const CRect under = opener->viewArea->totalRect();
            const bool underButton =
                rect.x == hostX + int32_t(under.x) && rect.y == hostY + int32_t(under.y + under.height);
            EXPECT_TRUE(underButton || apart(rect, frame))
                << rect.x << ", " << rect.y << " " << rect.width << " x " << rect.height
                << " over the frame at " << frame.x << ", " << frame.y << " " << frame.width << " x "
                << frame.height;
        }
    };
    struct Place {
        const char* what;
        int32_t x, y;
    };
    const Place places[] = {{"top left", left, top},         {"top", 400, top},
                            {"top right", right, top},       {"right", right, 300},
                            {"bottom right", right, bottom}, {"bottom", 400, bottom},
                            {"bottom left", left, bottom},   {"left", left, 300}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        system->moveHostWindow(hostWindow, place.x, place.y);
        pump(effect);
        for (const Button& button : buttons) {
            SCOPED_TRACE(button.opener);
            clickButton(button, place.x, place.y);
            EXPECT_NE(popupOf(openerOf(button)), nullptr) << "opened";
        }
        expectPlaced(place.x, place.y);
        for (const Button& button : buttons) {
            SCOPED_TRACE(button.opener);
            clickButton(button, place.x, place.y);
            EXPECT_EQ(popupOf(openerOf(button)), nullptr) << "the button was reached and closed its window";
        }
    }

    // Opened at the top, the host's window then moves to the bottom.
    system->moveHostWindow(hostWindow, 400, top);
    pump(effect);
    for (const Button& button : buttons) clickButton(button, 400, top);
    system->moveHostWindow(hostWindow, 400, bottom);
    pump(effect);
    expectPlaced(400, bottom);
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.opener);
        clickButton(button, 400, bottom);
        EXPECT_EQ(popupOf(openerOf(button)), nullptr) << "the button was reached and closed its window";
    }
    close(effect);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The ring of scale values a knob shows while the pointer is over it is gone, every pixel of it,
// once the pointer has left the knob for its neighbour and then the editor's window, at each
// interface scale; no label lies over a knob's title or under a neighbouring knob.
TEST_F(EditorWindowsTest, AKnobsScaleLeavesNothingBehindWhenThePointerLeaves) {
    const std::filesystem::path folder =
        std::filesystem::path(TML_TEST_STORES).parent_path().parent_path() / "snapshots";
    std::filesystem::create_directories(folder);
    for (const double scaleValue : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scaleValue);
        ScaleScope scale(scaleValue);
        AEffect* effect = openEditor();
        ASSERT_NE(effect, nullptr);
        pump(effect);
        auto* renderer =
            dynamic_cast<CWindowRenderer*>(ui(effect)->findObject(CString("ui.main-window.window-renderer")));
        ASSERT_NE(renderer, nullptr);
        const CHeadlessWindowSystem::Frame* frame = system->frame(renderer->nativeWindow());
        ASSERT_NE(frame, nullptr);
        const std::vector<uint8_t> before = frame->pixels;
        const int percent = int(std::lround(scaleValue * 100));
        for (const char* knob : {"threshold", "ratio", "knee", "punch"}) {
            SCOPED_TRACE(knob);
            auto* view = dynamic_cast<CView*>(ui(effect)->findObject(
                CString(("ui.main-window." + std::string(knob) + ".knob-base").c_str())));
            ASSERT_NE(view, nullptr);
            ASSERT_NO_FATAL_FAILURE(pointAt(effect, view));
            pump(effect, 10);
            system->capturePng(
                renderer->nativeWindow(),
                (folder / ("hover-" + std::string(knob) + "-" + std::to_string(percent) + ".png")).string());
            EXPECT_NE(frame->pixels, before);
        }
        // Every label lies clear of every knob's title and is drawn above every knob.
        std::vector<CView*> captions, knobs, labels;
        walk(ui(effect)->findObject(CString("ui.main-window")), [&](CObject* object) {
            auto* view = dynamic_cast<CView*>(object);
            if (!view || !view->viewArea) return;
            const std::string name = utf8Of(view->fullName());
            if (endsWith(name, ".caption")) captions.push_back(view);
            if (endsWith(name, ".knob-base")) knobs.push_back(view);
            if (auto* ring = dynamic_cast<CKnobLabels*>(view))
                for (CTextView* label : ring->labels)
                    if (label && label->viewArea) labels.push_back(label);
        });
        ASSERT_EQ(knobs.size(), 8u);
        ASSERT_EQ(captions.size(), 8u);
        ASSERT_EQ(labels.size(), 8u * 7u);
        for (CView* label : labels) {
            const CRect& l = label->viewArea->totalRect();
            for (CView* caption : captions) {
                const CRect& c = caption->viewArea->totalRect();
                EXPECT_FALSE(l.x < c.x + c.width && c.x < l.x + l.width && l.y < c.y + c.height &&
                             c.y < l.y + l.height)
                    << utf8Of(label->fullName()) << " over " << utf8Of(caption->fullName());
            }
            for (CView* knob : knobs) EXPECT_GT(label->zIndex, knob->zIndex) << utf8Of(label->fullName());
        }
        system->movePointer(width + 40, height + 40);
        pump(effect, 10);
        system->capturePng(renderer->nativeWindow(),
                           (folder / ("hover-left-" + std::to_string(percent) + ".png")).string());
        int differing = 0;
        for (size_t i = 0; i < before.size(); i += 4)
            differing += std::memcmp(&before[i], &frame->pixels[i], 3) != 0;
        EXPECT_EQ(differing, 0);
        close(effect);
    }
}

} // namespace editordescriptiontest
