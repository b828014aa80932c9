// The open editor hands the host's idle calls and wheel to its main window's renderer: an idle call
// renders the window while "builtin-refresh" is on, and a wheel request is taken. The tree is the
// editor's as open leaves it, built here on the headless window system.
#include "VstTestHost.h"

#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CApplication.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CEditorPump.h"
#include "UI/CWindowRenderer.h"

using namespace tml;
using namespace tml::vsttest;

namespace tml {

struct CAudioWrapperVSTEditorTestAccess {
    // The tree becomes the open editor's, attached to the calling thread's pump.
    static void adopt(CAudioWrapperVSTEditor& editor, CObject* root, CObject* renderer) {
        editor.m_uiRoot = root;
        editor.m_windowRenderer = renderer;
        editor.m_attached = true;
    }
};

} // namespace tml

namespace vsteditortest {

// A child object made by tag with its whole life cycle, its attributes given as texts.
CObject* made(CObject* parent, const char* tag, const char* name,
              std::initializer_list<std::pair<const char*, const char*>> attributes) {
    CAttrMap map;
    for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
    CObject* child = nullptr;
    CErrorList* error = parent->createChild(child, CString(tag), CString(name), false, nullptr, &map);
    EXPECT_EQ(error, nullptr);
    CErrorList::logAndDelete(error);
    return child;
}

// An object attached and initialised, its children still to come.
CObject* begun(CObject* parent, const char* tag, const char* name,
               std::initializer_list<std::pair<const char*, const char*>> attributes) {
    CObject* child = nullptr;
    EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), nullptr);
    for (const auto& [key, text] : attributes)
        EXPECT_EQ(child->setAttribute(CString(key), CString(text), false), nullptr);
    EXPECT_EQ(child->init(), nullptr);
    EXPECT_EQ(child->postInit(), nullptr);
    return child;
}

class VstEditorTest : public VstTest {};

TEST_F(VstEditorTest, TheHostsIdleCallsAndWheelReachTheMainWindowsRenderer) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    CAudioWrapperVSTEditor* editor = object(effect)->vstEditor();
    ASSERT_NE(editor, nullptr);
    // Without an open editor the wheel is not taken.
    EXPECT_FALSE(editor->onWheel(-1.0f));

    CEditorPump::attach(
        CEditorPump::Backend{[]() -> CMessageLoop* { return new CHeadlessMessageLoop(1000); },
                             []() -> CNativeWindowSystem* { return new CHeadlessWindowSystem; }});
    auto* system = dynamic_cast<CHeadlessWindowSystem*>(CNativeWindowSystem::installed());
    ASSERT_NE(system, nullptr);
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::instance()->initRootObject(root, CString()), nullptr);
    ASSERT_EQ(root->setAttrPointer(CString("ParentWindow"),
                                   reinterpret_cast<void*>(uintptr_t(system->createHostWindow(690, 282)))),
              nullptr);
    CObject* ui = made(root, "ui:ui-event-bridge", "ui", {});
    made(ui, "ui:window-shared-data", "window-shared-data", {});
    CObject* settings = made(ui, "ui:global-settings", "global-settings", {{"builtin-refresh", "true"}});
    CObject* main = begun(ui, "ui:view", "main-window",
                          {{"is-root-view", "true"},
                           {"palette", "Default"},
                           {"window-alignment", "bottom"},
                           {"width", "690"},
                           {"height", "282"}});
    CObject* object = begun(main, "ui:window-renderer", "window-renderer",
                            {{"is-main-window", "true"}, {"is-plugin-vst", "true"}});
    made(object, "core:timer", "render-timer", {{"fps", "30"}});
    ASSERT_EQ(object->initChilds(), nullptr);
    ASSERT_EQ(main->initChilds(), nullptr);
    auto* renderer = dynamic_cast<CWindowRenderer*>(object);
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->isWindowCreated());
    CAudioWrapperVSTEditorTestAccess::adopt(*editor, root, renderer);
    ASSERT_TRUE(editor->isPumping());

    for (const bool refresh : {true, false}) {
        SCOPED_TRACE(refresh);
        ASSERT_EQ(
            settings->setAttribute(CString("builtin-refresh"), CString(refresh ? "true" : "false"), true),
            nullptr);
        const uint32_t passes = renderer->renderPassCount();
        dispatch(effect, effEditIdle);
        EXPECT_EQ(renderer->renderPassCount() - passes, refresh ? 1u : 0u);
    }
    // The wheel is the renderer's, however far it turned.
    EXPECT_EQ(dispatch(effect, effVendorSpecific, 0x73744341, 0x57686565, nullptr, -0.5f), 1);
    EXPECT_TRUE(editor->onWheel(0.0f));
    EXPECT_TRUE(editor->onWheel(2.0f));

    // Closing destroys the tree, then leaves the pump; the wheel is no longer taken.
    dispatch(effect, effEditClose);
    EXPECT_EQ(editor->uiRoot(), nullptr);
    EXPECT_FALSE(CEditorPump::isAttached());
    EXPECT_FALSE(editor->onWheel(-1.0f));
}

} // namespace vsteditortest
