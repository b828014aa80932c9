// The editor's dialogs moved as a user moves them, through the window opened by the host through the
// effect: a press on a dialog's title or on any place of it that is no control drags it, and the
// dialog ends where the pointer's movement on the screen since the press puts it, for a quick jump
// past the dialog's edge as for small steps; dropped over the editor it stays there, and only the
// work area's edge holds it back.
#include "Audio/VST/EditorControlsTestSupport.h"

#include "Core/FileTestSupport.h"
#include "Core/LogTestSupport.h"
#include "UI/CTextView.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CWinDrag.h"

#include <functional>
#include <set>
#include <typeinfo>

using namespace tml;
using namespace tml::vsttest;

namespace editordialogdragtest {

using editorcontrolstest::EditorControlsTest;
using filetest::takeMessage;

class EditorDialogDragTest : public EditorControlsTest {
protected:
    // The editor opened in a host window at a place of the screen with room around it.
    void openEditorAt(int32_t x, int32_t y) {
        ASSERT_NO_FATAL_FAILURE(openEditor());
        auto* main = find<CView>("ui.main-window");
        CWindowRenderer* renderer = main ? rendererOf(main) : nullptr;
        ASSERT_TRUE(renderer && renderer->nativeWindow());
        host = system->hostOf(renderer->nativeWindow());
        system->moveHostWindow(host, x, y);
        pump(2);
    }
    // The root view of the window a view opened last, or null.
    static CView* popupOf(CObject* opener) {
        auto* view = dynamic_cast<CView*>(opener);
        CObject* window =
            view && !view->popupWindowName.isEmpty() ? view->findObject(view->popupWindowName) : nullptr;
        return window ? dynamic_cast<CView*>(window->parent()) : nullptr;
    }
    // The screen rectangle of the window that shows a view.
    WindowRect rectOf(CView* view) {
        WindowRect rect;
        CWindowRenderer* renderer = rendererOf(view);
        EXPECT_TRUE(renderer && system->getWindowRect(renderer->nativeWindow(), rect));
        return rect;
    }
    // A click on the middle of a view, in whichever window shows it.
    void press(CView* view) {
        ASSERT_TRUE(view && view->viewArea);
        const CRect rect = view->viewArea->totalRect();
        const WindowRect window = rectOf(view);
        system->movePointer(window.x + int32_t(rect.x + rect.width / 2),
                            window.y + int32_t(rect.y + rect.height / 2));
        pump();
        click();
    }
    // Opens the popup of a template from the product's name, as views open their messages and
    // keyboards.
    CView* openFromName(const char* tag) {
        CObject* opener = find<CObject>("ui.main-window.product-name");
        EXPECT_NE(opener, nullptr);
        if (!opener) return nullptr;
        CAttrMap arguments;
        arguments.setFromText("popup-tag", CString(tag));
        arguments.setFromText("title-message", CString("The file could not be written."));
        EXPECT_EQ(takeMessage(opener->runEvent(CString("popup-toggle"), arguments)), "");
        pump(6);
        return popupOf(opener);
    }
    CView* openFromButton(const char* path) {
        auto* button = find<CView>(path);
        EXPECT_NE(button, nullptr) << path;
        if (!button) return nullptr;
        press(button);
        pump(6);
        return popupOf(button);
    }
    CView* openFromDialog(CView* dialog, const char* path) {
        auto* button = dialog ? dynamic_cast<CView*>(dialog->findObject(CString(path))) : nullptr;
        EXPECT_NE(button, nullptr) << path;
        if (!button) return nullptr;
        press(button);
        pump(6);
        return popupOf(button);
    }

    // The view a press at a screen point reaches, as the window renderer routes it.
    CView* pressTargetAt(int32_t x, int32_t y) {
        auto* shared = find<CWindowSharedData>("ui.window-shared-data");
        EXPECT_NE(shared, nullptr);
        CView* view = shared ? shared->getViewAt(x, y, false) : nullptr;
        while (view && view->isClickThrough) view = view->viewParent;
        return view;
    }
    // A view that does nothing with a press: a plain view, frame or picture, or a text that cannot
    // be selected, scrolled or edited.
    static bool isPassive(CView* view) {
        const std::type_info& type = typeid(*view);
        if (type == typeid(CView) || type == typeid(CFrame) || type == typeid(CPicture)) return true;
        return dynamic_cast<CTextView*>(view) && view->getAttrBool(CString("is-read-only")) &&
               !view->getAttrBool(CString("is-paragraph-selectable")) &&
               !view->getAttrBool(CString("is-scrollable")) &&
               !view->getAttrBool(CString("is-editbox-on-click"));
    }

    // A left drag from a screen point: a press, the pointer moved by each step in turn, a release.
    void dragFrom(int32_t x, int32_t y, const std::vector<std::pair<int32_t, int32_t>>& steps) {
        system->movePointer(x, y);
        pump();
        system->press(MouseButton::Left);
        pump();
        for (const auto& [dx, dy] : steps) {
            system->movePointer(system->pointerX() + dx, system->pointerY() + dy);
            pump();
        }
        system->release(MouseButton::Left);
        pump(2);
    }

    struct Dialog {
        const char* what;
        std::function<CView*()> open;
    };
    NativeParentId host = 0;
    // Every dialog of the editor, opened as a user opens it.
    std::vector<Dialog> dialogs() {
        return {
            {"presets", [this] { return openFromButton("ui.main-window.presets"); }},
            {"routing", [this] { return openFromButton("ui.main-window.routing"); }},
            {"settings", [this] { return openFromButton("ui.main-window.settings"); }},
            {"key filter presets", [this] { return openFromButton("ui.main-window.eq-presets"); }},
            {"what's new",
             [this] {
                 return openFromDialog(openFromButton("ui.main-window.settings"), ".rows.whats-new.open");
             }},
            {"confirmation",
             [this] {
                 // A bank of the user's own, which its delete asks about.
                 CView* presets = openFromButton("ui.main-window.presets");
                 openFromDialog(presets, ".c.banks.buttons.add");
                 return openFromDialog(presets, ".c.banks.buttons.delete");
             }},
            {"message", [this] { return openFromName("ui:win-message"); }},
            {"keyboard", [this] { return openFromName("ui:virtual-keyboard"); }},
            {"digits keyboard", [this] { return openFromName("ui:virtual-keyboard-digital"); }},
        };
    }
};

// Whatever a press lands on in a dialog is either a control or drags the dialog: its title, its
// labels, captions and the gaps between its rows and buttons, all pass the press on to the
// dialog's drag frame.
TEST_F(EditorDialogDragTest, EveryPlaceOfADialogThatIsNoControlStartsADrag) {
    logtest::LogRecorder log;
    for (const Dialog& dialog : dialogs()) {
        SCOPED_TRACE(dialog.what);
        ASSERT_NO_FATAL_FAILURE(openEditorAt(400, 300));
        CView* root = dialog.open();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(dynamic_cast<CWinDrag*>(root), nullptr) << "the dialog is its own drag frame";
        const WindowRect rect = rectOf(root);
        std::set<std::string> swallowing;
        int dragging = 0;
        for (int32_t y = 1; y < rect.height; y += 2) {
            for (int32_t x = 1; x < rect.width; x += 2) {
                // The outermost pixels take no press.
                CView* target = pressTargetAt(rect.x + x, rect.y + y);
                if (!target)
                    continue;
                else if (target == root)
                    ++dragging;
                else if (isPassive(target))
                    swallowing.insert(utf8Of(target->fullName()));
            }
        }
        EXPECT_EQ(swallowing, std::set<std::string>{}) << "views that take a press and do nothing with it";
        EXPECT_GT(dragging, rect.width * 8 / 2) << "at least the title line drags";
        close(effect);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Pressed on its title, each dialog follows the pointer: a quick jump up and sideways past its own
// edge, small steps, a way back down; it ends where the pointer's movement puts it, also over the
// editor, where the user leaves it.
TEST_F(EditorDialogDragTest, ADialogEndsWhereThePointersMovementPutsIt) {
    logtest::LogRecorder log;
    struct Drag {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> steps;
    };
    std::vector<std::pair<int32_t, int32_t>> slowUp(40, {0, -1});
    std::vector<std::pair<int32_t, int32_t>> slowDown(80, {0, 1});
    const std::vector<Drag> drags = {
        {"a quick jump up and to the right", {{60, -60}}},
        {"quick steps up", {{0, -30}, {0, -30}, {0, -30}}},
        {"quick steps left and down", {{-40, 10}, {-40, 10}, {-40, 10}}},
        {"slow steps up", slowUp},
        {"slow steps down", slowDown},
    };
    ASSERT_NO_FATAL_FAILURE(openEditorAt(400, 300));
    for (const char* button : {"presets", "routing", "settings", "eq-presets"}) {
        SCOPED_TRACE(button);
        CView* root = openFromButton(("ui.main-window." + std::string(button)).c_str());
        ASSERT_NE(root, nullptr);
        for (const Drag& drag : drags) {
            SCOPED_TRACE(drag.what);
            const WindowRect before = rectOf(root);
            int32_t dx = 0, dy = 0;
            for (const auto& [x, y] : drag.steps) {
                dx += x;
                dy += y;
            }
            // On the title line, clear of the close button at the right.
            ASSERT_NO_FATAL_FAILURE(dragFrom(before.x + 100, before.y + 10, drag.steps));
            const WindowRect after = rectOf(root);
            EXPECT_EQ(after.x - before.x, dx);
            EXPECT_EQ(after.y - before.y, dy);
        }

        // Dropped over the editor's knobs, it stays there.
        const WindowRect before = rectOf(root);
        auto* threshold = find<CView>("ui.main-window.threshold");
        ASSERT_TRUE(threshold && threshold->viewArea);
        const CRect knob = threshold->viewArea->totalRect();
        const int32_t knobX = 400 + int32_t(knob.x), knobY = 300 + int32_t(knob.y);
        const int32_t dx = knobX - before.x, dy = knobY - before.y;
        ASSERT_NO_FATAL_FAILURE(
            dragFrom(before.x + 100, before.y + 10, {{dx / 2, dy / 2}, {dx - dx / 2, dy - dy / 2}}));
        const WindowRect dropped{knobX, knobY, before.width, before.height};
        EXPECT_EQ(rectOf(root), dropped);
        // Pressed on its title and let go, the window does not move at all.
        ASSERT_NO_FATAL_FAILURE(dragFrom(knobX + 100, knobY + 10, {}));
        EXPECT_EQ(rectOf(root), dropped);

        ASSERT_NO_FATAL_FAILURE(press(find<CView>(("ui.main-window." + std::string(button)).c_str())));
        pump(6);
    }
    close(effect);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Dragged past the work area's bottom edge over the editor, the dialog follows the pointer there
// and comes back inside when the button goes up, by no more than it has to: it stays over the
// editor, where the user put it, and is not placed beside the editor as the editor places its
// windows.
TEST_F(EditorDialogDragTest, TheWorkAreasEdgeHoldsADroppedDialogBackByNoMoreThanItMust) {
    logtest::LogRecorder log;
    system->setScreenRect(WindowRect{0, 0, 1600, 1000});
    system->setWorkArea(WindowRect{0, 24, 1600, 976});
    ASSERT_NO_FATAL_FAILURE(openEditorAt(400, 600));
    CView* root = openFromButton("ui.main-window.settings");
    ASSERT_NE(root, nullptr);
    const WindowRect before = rectOf(root);
    const int32_t dx = 500 - before.x, dy = 850 - before.y;
    system->movePointer(before.x + 100, before.y + 10);
    pump();
    system->press(MouseButton::Left);
    pump();
    system->movePointer(before.x + 100 + dx, before.y + 10 + dy);
    pump();
    EXPECT_EQ(rectOf(root), (WindowRect{500, 850, before.width, before.height}))
        << "it follows the pointer past the edge";
    system->release(MouseButton::Left);
    pump(2);
    EXPECT_EQ(rectOf(root), (WindowRect{500, 1000 - before.height, before.width, before.height}));
    close(effect);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A dialog that followed the host's window stays where it followed it to when it lays itself out
// again (its lists and texts change), and the host's later moves take it on from there.
TEST_F(EditorDialogDragTest, ADialogThatFollowedTheHostsWindowStaysThereWhenItLaysItselfOutAgain) {
    logtest::LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(openEditorAt(400, 300));
    CView* root = openFromButton("ui.main-window.presets");
    ASSERT_NE(root, nullptr);
    CWindowRenderer* renderer = rendererOf(root);
    ASSERT_NE(renderer, nullptr);
    const WindowRect before = rectOf(root);
    system->moveHostWindow(host, 460, 340);
    pump(2);
    const WindowRect followed{before.x + 60, before.y + 40, before.width, before.height};
    EXPECT_EQ(rectOf(root), followed);
    EXPECT_EQ(takeMessage(renderer->runEvent(CString("update-window-bounds"))), "");
    pump(2);
    EXPECT_EQ(rectOf(root), followed) << rectOf(root).x << ", " << rectOf(root).y;
    system->moveHostWindow(host, 400, 300);
    pump(2);
    EXPECT_EQ(rectOf(root), before) << rectOf(root).x << ", " << rectOf(root).y;
    close(effect);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A dialog the user dropped over the editor stays over it when the host's window then takes it a
// little past the work area's edge: it stops at the edge, where a dialog the editor placed would
// go beside the host's window.
TEST_F(EditorDialogDragTest, ADialogTheUserPutOverTheEditorStopsAtTheEdgeWhenTheHostsWindowMoves) {
    logtest::LogRecorder log;
    system->setScreenRect(WindowRect{0, 0, 1600, 1000});
    system->setWorkArea(WindowRect{0, 0, 1600, 1000});
    ASSERT_NO_FATAL_FAILURE(openEditorAt(400, 300));
    CView* root = openFromButton("ui.main-window.presets");
    ASSERT_NE(root, nullptr);
    const WindowRect opened = rectOf(root);
    // Dropped over the editor's knobs, 120 pixels into the host's window.
    ASSERT_NO_FATAL_FAILURE(dragFrom(opened.x + 100, opened.y + 10, {{520 - opened.x, 420 - opened.y}}));
    ASSERT_EQ(rectOf(root), (WindowRect{520, 420, opened.width, opened.height}));
    // The host's window goes down so that the dialog would stick out 20 pixels below the screen.
    const int32_t sticking = 20;
    const int32_t down = 1000 - (420 + opened.height) + sticking;
    system->moveHostWindow(host, 400, 300 + down);
    pump(2);
    EXPECT_EQ(rectOf(root), (WindowRect{520, 1000 - opened.height, opened.width, opened.height}))
        << rectOf(root).x << ", " << rectOf(root).y;
    system->moveHostWindow(host, 400, 300);
    pump(2);
    EXPECT_EQ(rectOf(root), (WindowRect{520, 420, opened.width, opened.height}))
        << rectOf(root).x << ", " << rectOf(root).y;
    close(effect);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

} // namespace editordialogdragtest
