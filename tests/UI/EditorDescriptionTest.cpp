// The editor's description "UserInterface.xml" as the plug-in embeds it, opened by the host through
// the effect in a host window of the headless window system, over the product's shared tree: it
// loads without a logged error, its references resolve (bridged parameters, timers, swatches, value
// lists, skin objects and colour names) and its main window fills the editor's rectangle at each
// interface scale.
#include "Audio/VST/VstTestHost.h"
#include "Core/LogTestSupport.h"

#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/Application.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Other/CPalette.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"
#include "UI/CParamBridge.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Resources/CPaletteObject.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace editordescriptiontest {

std::string utf8Of(const CString& value) {
    const CString bytes = value.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

void walk(CObject* object, const std::function<void(CObject*)>& visit) {
    visit(object);
    for (int i = 0; i < object->childCount(); ++i) walk(object->child(i), visit);
}

bool endsWith(const std::string& value, const std::string& suffix) {
    return value.size() >= suffix.size() &&
           value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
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

class EditorDescriptionTest : public VstTest {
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
        const NativeParentId host = system->createHostWindow(width, height);
        return dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(host))) == 1 ? effect
                                                                                                  : nullptr;
    }

    CObject* ui(AEffect* effect) {
        CObject* root = object(effect)->vstEditor()->uiRoot();
        return root ? root->findObject(CString("ui")) : nullptr;
    }

    CHeadlessWindowSystem* system = nullptr;
    CHeadlessMessageLoop* loop = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // The effect the last openEditor made, whether its editor opened or not.
    AEffect* made = nullptr;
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

    int bridges = 0, timers = 0, sharedNames = 0, colours = 0;
    walk(top, [&](CObject* object) {
        const std::string path = utf8Of(object->fullName());
        if (auto* bridge = dynamic_cast<CParamBridge*>(object);
            bridge && !object->getAttrString(CString("param")).isEmpty()) {
            ++bridges;
            EXPECT_TRUE(bridge->isActive()) << path << " " << utf8Of(object->getAttrString(CString("param")));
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

} // namespace editordescriptiontest

namespace editordescriptiontest {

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

} // namespace editordescriptiontest

namespace editordescriptiontest {

// A description that does not load opens nothing: open answers 0, leaves no tree and no pump, and
// the next open with the good description works.
TEST_F(EditorDescriptionTest, ABrokenDescriptionOpensNothing) {
    // A string count far beyond the blob.
    static const uint8_t kBroken[] = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    const CResourceTableEntry table[] = {{kBroken, "UserInterface.xml"}, {nullptr, ""}};
    CResourceMap::fill(table);
    AEffect* effect = openEditor();
    CResourceMap::fillFromLinkedTable();
    EXPECT_EQ(effect, nullptr);
    AEffect* refused = made;
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(object(refused)->vstEditor()->uiRoot(), nullptr);
    EXPECT_FALSE(object(refused)->vstEditor()->isPumping());
    EXPECT_EQ(CEditorPump::attachCount(), 1); // the test's own
    EXPECT_NE(openEditor(), nullptr);
}

} // namespace editordescriptiontest
