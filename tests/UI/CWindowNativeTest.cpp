// Native windows of the renderers: the main window inside the host's window or standing alone,
// secondary windows aligned to the view that opened them and kept in the work area, the styles the
// window system records, and openings that fail.
#include "WindowTestSupport.h"

namespace tml::windownativetest {

using namespace windowlayertest;

// A renderer whose screen-origin update can be made to fail.
class TOriginFailingRenderer : public TRecordingRenderer {
    TML_OBJECT_CLASS(TOriginFailingRenderer)

public:
    // Fails while failOrigin is set and otherwise runs the normal update, so one renderer can
    // first spoil an opening and then let it succeed. The error carries fullName() in place of %1,
    // which gives the text the test expects: "Origin of 'ui.window.window-renderer' failed."
    CErrorList* onUpdateWindowOrigin() override {
        if (failOrigin)
            return TML_ERROR(fullName(), "@tmlstr_Test_origin Origin of '%1' failed.", fullName());
        return CWindowRenderer::onUpdateWindowOrigin();
    }
    // Read at each origin update, so a test can switch it between two openings of the same
    // renderer.
    bool failOrigin = false;
};

// Only a pointer to the first row is returned. The table is therefore static, to outlive the call,
// and closes with kEndRow because no length goes with it.
const CClassTagEntry* originRows() {
    static const CClassTagEntry rows[] = {
        classRow<TOriginFailingRenderer>("test:origin-failing-renderer"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class WindowNativeTest : public WindowLayerTest {
protected:
    // The tags of the test classes come from these tables. originRows() has to be among them for
    // addWindow to find "test:origin-failing-renderer".
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows(), originRows()};
    }
    // Puts the host's window id into the root's ParentWindow attribute; 0 makes the next main
    // window stand alone. The tests call it before openWindow, as the parent is needed when the
    // window is made. A failing ASSERT_EQ leaves only this helper, and the calling test runs on.
    void embedIn(NativeParentId host) {
        ASSERT_EQ(
            ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
            nullptr);
    }
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions can't be used in a
    // function that returns a value. After a failed lookup the caller goes on with the result as
    // it was first made.
    CHeadlessWindowSystem::WindowInfo info(CView* root) {
        CHeadlessWindowSystem::WindowInfo result;
        EXPECT_TRUE(system.windowInfo(renderer(root)->nativeWindow(), result));
        return result;
    }
};

TEST_F(WindowNativeTest, TheMainWindowIsAChildOfTheHostsWindowAtItsOriginOrACentredTopLevel) {
    // The host's origin (100, 50) differs from zero so that the embedded window's screen origin
    // can be told from its bounds, which start at (0, 0) inside the host.
    const NativeParentId host = system.createHostWindow(800, 600, 100, 50);
    system.setWorkArea(WindowRect{300, 300, 400, 300}); // would move a top level
    struct Case {
        bool embedded;
        const char* taskbar;
        NativeWindowKind kind;
        WindowRect bounds;
        uint32_t style;
        uint32_t exStyle;
        bool activated;
    };
    // The taskbar flag changes only the extended style of the window standing alone (0x80 against
    // 0); the embedded rows are the same for both values. The centre is (1920 - 300) / 2 = 810 and
    // (1080 - 200) / 2 = 440. The work area ends at 700 and 600, so a 300 x 200 window is pulled
    // back to 700 - 300 = 400 and 600 - 200 = 400.
    const Case cases[] = {
        {true, "false", NativeWindowKind::Child, {0, 0, 300, 200}, 0x44000000, 0x80, false},
        {true, "true", NativeWindowKind::Child, {0, 0, 300, 200}, 0x44000000, 0x80, false},
        // Centred on the screen (1920 x 1080), then moved into the work area.
        {false, "false", NativeWindowKind::Dialog, {400, 400, 300, 200}, 0x84000000, 0x80, true},
        {false, "true", NativeWindowKind::Dialog, {400, 400, 300, 200}, 0x84000000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.embedded ? "embedded" : "alone") + " taskbar " + c.taskbar);
        embedIn(c.embedded ? host : 0);
        CView* main = openWindow(ui, "test-main", "main",
                                 {{"width", "300"},
                                  {"height", "200"},
                                  {"window-x", "40"},
                                  {"window-y", "30"},
                                  {"window-alignment", "center"},
                                  {"is-taskbar", c.taskbar},
                                  {"title", "Orlan \xE9"}});
        ASSERT_NE(main, nullptr);
        TRecordingRenderer* window = renderer(main);
        EXPECT_EQ(window->isEmbedded(), c.embedded);
        // An embedded window reports the host as its owner; a window standing alone reports
        // itself, not 0.
        EXPECT_EQ(window->ownerWindow(), c.embedded ? host : window->nativeWindow());
        const CHeadlessWindowSystem::WindowInfo shown = info(main);
        EXPECT_EQ(shown.kind, c.kind);
        EXPECT_EQ(shown.parent, c.embedded ? host : 0);
        EXPECT_EQ(shown.bounds, c.bounds);
        EXPECT_EQ(shown.style, c.style);
        EXPECT_EQ(shown.exStyle, c.exStyle);
        EXPECT_TRUE(shown.shown);
        EXPECT_EQ(shown.activatedOnShow, c.activated);
        // The attribute was given the single byte E9 and the window system records the two bytes
        // C3 A9: the title reaches it as UTF-8.
        EXPECT_EQ(shown.title, "Orlan \xC3\xA9");
        // The screen origin as read when the window was made: the host's for the embedded window,
        // the centre of the screen for the other.
        EXPECT_EQ(window->actualX(), c.embedded ? 100 : 810);
        EXPECT_EQ(window->actualY(), c.embedded ? 50 : 440);
        EXPECT_TRUE(window->isWindowCreated());
        // Never moved inside the host; a top level is kept in the work area.
        ASSERT_EQ(takeMessage(window->runEvent(CString("constrain-window"))), "");
        // With the full screen as work area, x = 1700 puts the right edge at 2000, beyond 1920, so
        // the top level is moved to 1920 - 300 = 1620. The embedded window stays at 0 although its
        // x attribute was changed as well.
        system.setWorkArea(WindowRect{0, 0, 1920, 1080});
        ASSERT_EQ(takeMessage(window->setAttrReal(CString("x"), 1700, true)), "");
        ASSERT_EQ(takeMessage(window->runEvent(CString("constrain-window"))), "");
        EXPECT_EQ(info(main).bounds.x, c.embedded ? 0 : 1620);
        // The next pass expects the small work area again when its window opens.
        system.setWorkArea(WindowRect{300, 300, 400, 300});
        CObject::destroyTree(main);
    }
}

TEST_F(WindowNativeTest, AWindowOpensOnceItsContentIsAtLeastOnePixelWideAndHigh) {
    CView* main = openWindow(ui, "test-main", "main", {{"width", "0"}, {"height", "200"}});
    ASSERT_NE(main, nullptr);
    TRecordingRenderer* window = renderer(main);
    EXPECT_FALSE(window->isWindowCreated());
    // Counts are compared with an earlier count and not with fixed numbers, since the registry
    // also counts timer windows.
    const int before = CWindowRegistry::windowCount();
    // With a width of 0 the event is not an error: it does nothing, and the window can still be
    // opened by a later one.
    ASSERT_EQ(takeMessage(window->runEvent(CString("content-ready"))), "");
    EXPECT_FALSE(window->isWindowCreated());
    // A height of 1 is the smallest that opens a window. The width of 120 replaces the 0 of the
    // opening, so the check below also shows that the window takes the size the content has now.
    place(main, 0, 0, 120, 1);
    ASSERT_EQ(takeMessage(window->render()), "");
    ASSERT_EQ(takeMessage(window->runEvent(CString("content-ready"))), "");
    ASSERT_TRUE(window->isWindowCreated());
    EXPECT_EQ(windowRect(system, window->nativeWindow()).width, 120);
    EXPECT_EQ(CWindowRegistry::windowCount(), before + 1);
    // A second content-ready only applies the position.
    ASSERT_EQ(takeMessage(window->runEvent(CString("content-ready"))), "");
    EXPECT_EQ(CWindowRegistry::windowCount(), before + 1);
}

TEST_F(WindowNativeTest, AnOpeningThatFailsLeavesNoWindowBehindAndTheNextOneTriesAgain) {
    // The host destroyed its window before the editor's opened.
    const NativeParentId host = system.createHostWindow(800, 600);
    embedIn(host);
    system.destroyHostWindow(host);
    // Taken before the tree is made, so that destroying the tree has to bring the count back to
    // exactly this value.
    const int before = CWindowRegistry::windowCount();
    // The last argument lists the errors openWindow should meet. The view tree is still returned
    // after such a failure, and only its native window is lacking, which is why main can be
    // examined and has to be destroyed by the test.
    CView* main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}},
                             {"Unable to create window (error 3)."});
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(renderer(main)->nativeWindow(), WindowHandle(0));
    EXPECT_FALSE(renderer(main)->isWindowCreated());
    CObject::destroyTree(main);
    EXPECT_EQ(CWindowRegistry::windowCount(), before)
        << "the timers went with the tree, and nothing else was made";

    // A step after the window was made fails: the window goes again, and a later opening makes
    // exactly one.
    embedIn(system.createHostWindow(800, 600));
    // Built by hand instead of through openWindow, because the renderer has to be a
    // TOriginFailingRenderer and its flag has to be set before the first content-ready.
    CView* root = addView(ui, "window", {{"is-root-view", "true"}, {"window-alignment", "bottom"}});
    ASSERT_NE(root, nullptr);
    place(root, 0, 0, 300, 200);
    layOut(root);
    auto* window = addWindow<TOriginFailingRenderer>(root, "test:origin-failing-renderer", "window-renderer",
                                                     {{"is-main-window", "true"}});
    ASSERT_NE(window, nullptr);
    window->failOrigin = true;
    // Read once the renderer exists but before its window does: the value a failed opening must
    // return to, and one less than after a good opening.
    const int timers = CWindowRegistry::windowCount();
    // The native window exists by the time the origin is updated, so this failure tests the
    // undoing: the handle goes back to 0 and the count to its old value, while the error reaches
    // whoever ran the event.
    EXPECT_EQ(takeMessage(window->runEvent(CString("content-ready"))),
              "Origin of 'ui.window.window-renderer' failed.");
    EXPECT_EQ(window->nativeWindow(), WindowHandle(0));
    EXPECT_FALSE(window->isWindowCreated());
    EXPECT_EQ(CWindowRegistry::windowCount(), timers) << "no window outlives the failed opening";
    window->failOrigin = false;
    // The same event on the same renderer opens the window now. A count of exactly timers + 1
    // shows that the first attempt left nothing registered.
    ASSERT_EQ(takeMessage(window->runEvent(CString("content-ready"))), "");
    EXPECT_TRUE(window->isWindowCreated());
    EXPECT_EQ(CWindowRegistry::windowCount(), timers + 1);
    EXPECT_TRUE(system.isNativeWindow(window->nativeWindow()));

    // Secondary windows need the window they were opened from.
    CView* loose = openWindow(ui, "test-dialog", "loose", {{"width", "50"}, {"height", "50"}},
                              {"Unable to locate parent window."});
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(renderer(loose)->isWindowCreated());
}

TEST_F(WindowNativeTest, ADialogAskingForNoFocusIsMadeAsOne) {
    embedIn(system.createHostWindow(800, 600));
    CView* main = openWindow(ui, "test-main", "main", {{"width", "400"}, {"height", "300"}});
    ASSERT_NE(main, nullptr);
    // Both values are tried, since a dialog made without focus in either case would pass the first
    // check alone. The kind stays Dialog; only the no-focus flag follows the attribute.
    for (const char* noFocus : {"true", "false"}) {
        SCOPED_TRACE(noFocus);
        CView* dialog = openWindow(main, "test-dialog", "keys",
                                   {{"width", "100"}, {"height", "60"}, {"is-no-focus", noFocus}});
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(renderer(dialog)->isWindowCreated());
        const CHeadlessWindowSystem::WindowInfo shown = info(dialog);
        EXPECT_EQ(shown.kind, NativeWindowKind::Dialog);
        EXPECT_EQ(shown.isNoFocus, std::string(noFocus) == "true");
        CObject::destroyTree(dialog);
    }
}

TEST_F(WindowNativeTest, SecondaryWindowsAlignToTheirOpenerAndStayInTheWorkArea) {
    embedIn(system.createHostWindow(800, 600));
    CView* main = openWindow(ui, "test-main", "main", {{"width", "400"}, {"height", "300"}});
    ASSERT_NE(main, nullptr);
    CView* button = addView(main, "button", {});
    place(button, 40, 30, 150, 30);
    layOut(main);
    shared->hidInfo().cursorPos = CPoint{700, 400};
    // Reaches from -100 to 1920 across and from -100 to 1080 down. The negative start keeps the
    // expected x of -3 from being corrected and gives the too wide window a left edge other than
    // 0.
    system.setWorkArea(WindowRect{-100, -100, 2020, 1180});

    // The offset (500, 300) is the screen position of the opener's lower left corner. The main
    // window's own corner is therefore at 500 - 40 = 460 and 300 - (30 + 30) = 240, the point the
    // alignments to the whole window start from.
    struct Case {
        const char* tag;
        const char* alignment;
        const char* width;
        const char* height;
        const char* x; // window offset
        const char* y;
        // With "500" the bottom edge is held at y = 500, so a popup 120 high starts at 380. The
        // rows with "-1" are placed without a constraint.
        const char* constrainY;
        // Against the whole window "bottom-center" gives 460 + (400 - 100) / 2 = 610; against the
        // button "bottom-local-center" gives 500 + (150 - 100) / 2 = 525. "left" ends where the
        // main window starts, 460 - 100 = 360, and "right" starts where it ends, 460 + 400 = 860.
        int32_t expectedX;
        // "center" gives 240 + (300 - 60) / 2 = 360 and "center-overlay" 300 + (30 - 60) / 2 =
        // 285. "cursor" lands 5 to the right of and 3 below the pointer at (700, 400). The row at
        // y = 1200 is moved up to 1080 - 60 = 1020.
        int32_t expectedY;
    };
    // The opener (40, 30; 150 x 30) in a 400 x 300 window; the window 100 x 60 at (500, 300).
    const Case cases[] = {
        {"test-dialog", "bottom", "100", "60", "500", "300", "-1", 500, 300},
        {"test-dialog", "bottom-center", "100", "60", "500", "300", "-1", 610, 300},
        {"test-dialog", "bottom-local-center", "100", "60", "500", "300", "-1", 525, 300},
        {"test-dialog", "center", "100", "60", "500", "300", "-1", 610, 360},
        {"test-dialog", "center-overlay", "100", "60", "500", "300", "-1", 525, 285},
        {"test-dialog", "left", "100", "60", "500", "300", "-1", 360, 240},
        {"test-dialog", "right", "100", "60", "500", "300", "-1", 860, 240},
        {"test-dialog", "cursor", "100", "60", "500", "300", "-1", 705, 403},
        // Halves go away from zero: -2.5 and 2.5.
        {"test-dialog", "center-overlay", "155", "25", "0", "0", "-1", -3, 3},
        // A popup hangs its bottom edge on the constraint: the alignment places it there, and so
        // does applying the position once the window is made, whatever the alignment.
        {"test-popup", "bottom", "100", "120", "500", "300", "500", 500, 380},
        {"test-popup", "bottom-local-center", "100", "120", "500", "300", "500", 525, 380},
        {"test-popup", "center", "100", "120", "500", "300", "500", 610, 380},
        {"test-popup", "cursor", "100", "120", "500", "300", "500", 705, 380},
        // Wider than the work area: at its left edge; below its bottom: moved up.
        {"test-dialog", "bottom", "2100", "60", "100", "1200", "-1", -100, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.alignment + " " + c.width);
        CView* opened = openWindow(button, c.tag, "opened",
                                   {{"width", c.width},
                                    {"height", c.height},
                                    {"window-alignment", c.alignment},
                                    {"window-x", c.x},
                                    {"window-y", c.y},
                                    {"constrain-y", c.constrainY},
                                    {"opener", "ui.main.button"}});
        ASSERT_NE(opened, nullptr);
        const WindowRect bounds = windowRect(system, renderer(opened)->nativeWindow());
        EXPECT_EQ(bounds.x, c.expectedX);
        EXPECT_EQ(bounds.y, c.expectedY);
        // The window was opened from the button, which has no native window of its own here; its
        // owner is the window that holds the button.
        EXPECT_EQ(info(opened).owner, renderer(main)->nativeWindow());
        CObject::destroyTree(opened);
    }

    // Another spelling of an alignment, or none, is refused before any window is made.
    const int before = CWindowRegistry::windowCount();
    // Names are matched with their case: "Bottom" is refused although "bottom" is valid. The view
    // tree still comes back, so it is destroyed in each pass.
    for (const char* alignment : {"Bottom", ""}) {
        CView* refused = openWindow(button, "test-dialog", "refused",
                                    {{"width", "100"}, {"height", "60"}, {"window-alignment", alignment}},
                                    {std::string("Invalid window alignment '") + alignment + "'"});
        ASSERT_NE(refused, nullptr);
        EXPECT_FALSE(renderer(refused)->isWindowCreated());
        CObject::destroyTree(refused);
    }
    EXPECT_EQ(CWindowRegistry::windowCount(), before);
}

TEST_F(WindowNativeTest, APopupKeepsItsBottomOnTheConstraintUnlessItIsRealignedAtEveryMove) {
    embedIn(system.createHostWindow(800, 600));
    CView* main = openWindow(ui, "test-main", "main", {{"width", "400"}, {"height", "300"}});
    ASSERT_NE(main, nullptr);
    for (const bool autoAlign : {false, true}) {
        SCOPED_TRACE(autoAlign);
        CView* popup = openWindow(main, "test-popup", "popup",
                                  {{"width", "100"},
                                   {"height", "120"},
                                   {"window-alignment", "center"},
                                   {"window-x", "500"},
                                   {"window-y", "300"},
                                   {"constrain-y", "500"},
                                   {"opener", "ui.main"},
                                   {"is-window-alignment-auto", autoAlign ? "true" : "false"}});
        ASSERT_NE(popup, nullptr);
        TRecordingRenderer* window = renderer(popup);
        // Centred on the opener's window: 300 - 300 + (300 - 120) / 2; on the constraint: 500 - 120.
        const int32_t expectedY = autoAlign ? 90 : 380;
        EXPECT_EQ(windowRect(system, window->nativeWindow()).y, expectedY);
        // 500 + (400 - 100) / 2 = 650 in both passes: the constraint acts on the vertical position
        // alone.
        EXPECT_EQ(windowRect(system, window->nativeWindow()).x, 650);
        CAttrMap winsize;
        // The update is run the way a change of the window's size reports it. The position must
        // survive it in both modes, so the constrained popup stays at 380 and the realigned one at
        // 90.
        winsize.setBool("is-winsize", true);
        ASSERT_EQ(takeMessage(window->runEvent(CString("update-window-bounds"), winsize)), "");
        EXPECT_EQ(windowRect(system, window->nativeWindow()).y, expectedY);
        CObject::destroyTree(popup);
    }
}

} // namespace tml::windownativetest
