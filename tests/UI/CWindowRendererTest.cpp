// The window renderer's life (refused set-ups, the host's idle and wheel calls) and the window
// shared data's bookkeeping of the open windows: modal blocking, close requests, the main window
// and the open popup.
#include "Platform/ThreadIds.h"

#include "WindowTestSupport.h"

namespace tml::windowrenderertest {

using namespace windowlayertest;

// An event-bridge object whose bridge serves another thread.
class TForeignBridge : public CObject {
    TML_OBJECT_CLASS(TForeignBridge)

public:
    CErrorList* init() override {
        TML_CHECK(CObject::init());
        // One more than the current thread's id is enough to differ from it, so the bridge counts
        // as another thread's without a second thread being started.
        becomeEventBridge(nullptr, currentThreadId() + 1);
        return nullptr;
    }
};

// As a local static the table outlives the call, and its end row has to stay last.
const CClassTagEntry* foreignBridgeRows() {
    static const CClassTagEntry rows[] = {
        classRow<TForeignBridge>("test:foreign-bridge"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// Reaches the shared data's list of window names to put a stale one in.
struct TWindowList : CWindowSharedData {
    // The member pointer is formed through the derived class, which gives access to the member,
    // but its type belongs to the base. It can therefore be applied to a plain
    // `CWindowSharedData`, with no cast and no `TWindowList` object. The reference is to the live
    // list, so a change made through it is seen by the shared data at once.
    static COwnedArray<CString>& of(CWindowSharedData& data) { return data.*(&TWindowList::m_windowNames); }
};

class WindowRendererTest : public WindowLayerTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows(), foreignBridgeRows()};
    }

    // The "is-blocked" of each root view.
    static std::vector<int> blocked(std::initializer_list<CView*> roots) {
        // The values come back in the order of the arguments, so the expected lists below read
        // position by position.
        std::vector<int> values;
        for (CView* root : roots) values.push_back(root->getAttrInt(CString("is-blocked")));
        return values;
    }
    std::vector<std::string> windowNames() const {
        // The names are copied in the order of the shared list, which the tests compare as well as
        // the contents.
        std::vector<std::string> names;
        for (int i = 0; i < shared->windowNames().count(); ++i)
            names.push_back(utf8(*shared->windowNames()[i]));
        return names;
    }
};

TEST_F(WindowRendererTest, ARendererRefusesAParentThatIsNoViewAForeignBridgeAndAPopupWithoutItsTimer) {
    // Not under a view: nothing registered.
    CObject* renderer = nullptr;
    // The parent is the root object of the user interface, which is not a view, so the search for
    // a root view fails before the renderer gets on the list of windows.
    EXPECT_EQ(takeMessage(ui->createChild(renderer, CString("test:renderer"), CString("loose"), false,
                                          nullptr, nullptr)),
              "Unable to find root view.");
    EXPECT_TRUE(windowNames().empty());

    // Under an event bridge of another thread.
    CObject* foreign = add(ui, "test:foreign-bridge", "foreign", {});
    // The view is a proper root view, so the refusal below can only come from the bridge above it,
    // which serves another thread.
    CView* root = addView(foreign, "window", {{"is-root-view", "true"}});
    ASSERT_NE(root, nullptr);
    renderer = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(renderer, CString("test:renderer"), CString("window-renderer"),
                                            false, nullptr, nullptr)),
              "Unable to locate a suitable event bridge.");
    // A failed `createChild` still hands the object back through its first argument, so the test
    // has to destroy it. The list of windows is checked after that.
    CObject::destroyTree(renderer);
    EXPECT_TRUE(windowNames().empty()) << "the refused renderer left the list when it went";

    // A popup finds its deactivation timer when its children exist; a dialog never looks for one.
    CView* popup = addView(ui, "popup", {{"is-root-view", "true"}, {"is-popup-window", "true"}});
    ASSERT_NE(popup, nullptr);
    // The popup's renderer is taken through its set-up step by step, so that a child can be added
    // between `postInit` and `initChilds`. It gets the render timer but no deactivation timer. The
    // first steps succeed and the error comes from `initChilds`, which names the timer it looked
    // for.
    ASSERT_EQ(
        takeMessage(popup->addChild(renderer, CString("test:renderer"), CString("window-renderer"), false)),
        "");
    ASSERT_EQ(takeMessage(renderer->init()), "");
    ASSERT_EQ(takeMessage(renderer->postInit()), "");
    add(renderer, "core:timer", "render-timer", {});
    EXPECT_EQ(takeMessage(renderer->initChilds()),
              "Unable to find object '.deactivate-timer' ('ui.popup.window-renderer.deactivate-timer')");

    CView* dialog = addView(ui, "dialog", {{"is-root-view", "true"}});
    auto* window = addWindow<TRecordingRenderer>(dialog, "test:renderer", "window-renderer");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->constrainY(), 0.0) << "no constrain-y: 0, not -1";
    // The renderer writes its own full name into the root view's "window" attribute, which links
    // the view back to its window.
    EXPECT_EQ(utf8(dialog->getAttrString(CString("window"))), "ui.dialog.window-renderer");
    // The popup's renderer is still listed although its `initChilds` failed: it leaves the list
    // when it is destroyed, not when its set-up stops.
    EXPECT_EQ(windowNames(),
              (std::vector<std::string>{"ui.popup.window-renderer", "ui.dialog.window-renderer"}));
}

TEST_F(WindowRendererTest, TheHostsIdleCallsRenderOnlyThePluginsMainWindowAndOnlyWithBuiltinRefresh) {
    const NativeParentId host = system.createHostWindow(800, 600, 100, 50);
    ASSERT_EQ(ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
              nullptr);
    CView* main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}});
    CView* dialog = openWindow(main, "test-dialog", "dialog", {{"width", "100"}, {"height", "80"}});
    CView* plain = addView(ui, "plain", {{"is-root-view", "true"}});
    // This one is marked as a main window but not as the plugin's, and "content-ready" is not run
    // for it. It shows that "is-main-window" alone does not make the idle call render.
    auto* notPlugin = addWindow<TRecordingRenderer>(plain, "test:renderer", "window-renderer",
                                                    {{"is-main-window", "true"}});
    ASSERT_TRUE(main && dialog && notPlugin);
    TRecordingRenderer* windows[] = {renderer(main), renderer(dialog), notPlugin};

    struct Case {
        bool builtinRefresh;
        // Passes of the idle call, and of a render timer tick, for each window.
        uint32_t idle[3];
        uint32_t tick[3];
    };
    // The columns are the plugin's main window, the dialog and the plain window. With the built-in
    // refresh the main window's pass moves from the timer to the host's idle call, so one idle
    // call and one tick together give it one pass in either case (0 + 1 or 1 + 0). The dialog
    // keeps to its timer in both.
    const Case cases[] = {
        {false, {0, 0, 0}, {1, 1, 0}},
        {true, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtinRefresh);
        // The setting is switched while the windows are open, so it has to take effect without
        // their being opened again.
        ASSERT_EQ(takeMessage(settings->setAttribute(CString("builtin-refresh"),
                                                     CString(c.builtinRefresh ? "true" : "false"), true)),
                  "");
        for (int i = 0; i < 3; ++i) {
            const uint32_t before = windows[i]->renderPassCount();
            windows[i]->onHostIdle();
            EXPECT_EQ(windows[i]->renderPassCount() - before, c.idle[i]) << i;
        }
        // The timers of the open windows tick (the plain window has none open).
        uint32_t before[3];
        // One pump lets the timers of all the windows tick, so every count is taken before it.
        // Reading them one by one between pumps would mix the ticks.
        for (int i = 0; i < 3; ++i) before[i] = windows[i]->renderPassCount();
        pumpEditor(20);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(windows[i]->renderPassCount() - before[i], c.tick[i]) << i;
    }
}

TEST_F(WindowRendererTest, TheHostsWheelIsOneStepAtThePointerWithTheSystemsModifiers) {
    CView* main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}});
    ASSERT_NE(main, nullptr);
    TRecordingRenderer* window = renderer(main);
    // The fraction shows that the position reaches the event unrounded.
    shared->hidInfo().cursorPos = CPoint{412.5, 77};
    // The arguments are shift, control and alt, in that order. Control is left up so that a mix-up
    // of the modifiers shows in the expectations below.
    system.setModifiers(true, false, true);
    system.processInput();
    // Only the sign of the distance reaches the window: -0.5 and -120 both become a step of -1.
    // Zero is not below zero and so counts as a step of 1.
    const std::pair<float, const char*> cases[] = {{-0.5f, "-1"}, {-120.0f, "-1"}, {0.0f, "1"}, {3.0f, "1"}};
    for (const auto& [distance, delta] : cases) {
        SCOPED_TRACE(distance);
        window->events.clear();
        EXPECT_EQ(window->onHostWheel(distance < 0), 1);
        ASSERT_EQ(window->events.size(), 1u);
        const Event& wheel = window->events[0];
        EXPECT_EQ(wheel.name, "mouse-wheel");
        EXPECT_EQ(wheel.arg("delta"), delta);
        // The arguments arrive as text and are compared as numbers, so the way a coordinate is
        // written out does not matter.
        EXPECT_EQ(std::stod(wheel.arg("x")), 412.5);
        EXPECT_EQ(std::stod(wheel.arg("y")), 77.0);
        EXPECT_EQ(wheel.arg("is-shift"), "1");
        EXPECT_EQ(wheel.arg("is-alt"), "1");
        EXPECT_EQ(wheel.arg("is-ctrl"), "0");
        EXPECT_EQ(wheel.arg("is-button-l"), "0");
    }
    // A failing handler is logged; the wheel is still taken.
    window->failing = "mouse-wheel";
    EXPECT_EQ(window->onHostWheel(true), 1);
    EXPECT_TRUE(log.contains("Event 'mouse-wheel' failed."));
}

TEST_F(WindowRendererTest, AModalWindowBlocksEveryWindowButItselfAndTheWindowsOpenedFromIt) {
    CView* main = openWindow(ui, "test-main", "main", {});
    CView* settingsWindow = openWindow(main, "test-dialog", "settings", {});
    ASSERT_TRUE(main && settingsWindow);
    EXPECT_EQ(blocked({main, settingsWindow}), (std::vector<int>{0, 0}));
    EXPECT_EQ(utf8(renderer(main)->getAttrString(CString("is-blocked"))), "0")
        << "the renderer follows its root";

    // The parent passed to `openWindow` is what makes a window count as opened from another.
    // "error" is opened from "settings", and blocks it as well as the main window above it.
    // "details" is opened from "error" and stays free.
    CView* error = openWindow(settingsWindow, "test-dialog", "error", {{"is-modal-window", "true"}});
    CView* fromError = openWindow(error, "test-dialog", "details", {});
    ASSERT_TRUE(error && fromError);
    EXPECT_EQ(blocked({main, settingsWindow, error, fromError}), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(utf8(renderer(main)->getAttrString(CString("is-blocked"))), "1");

    // A second modal window that is not opened from the first: only the newest is free.
    CView* second = openWindow(main, "test-dialog", "second", {{"is-modal-window", "true"}});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(blocked({main, settingsWindow, error, fromError, second}), (std::vector<int>{1, 1, 1, 1, 0}));
    // With the newer modal window gone, "error" rules again: the state goes back to what it was
    // before, and is not simply cleared.
    CObject::destroyTree(second);
    EXPECT_EQ(blocked({main, settingsWindow, error, fromError}), (std::vector<int>{1, 1, 0, 0}));

    // The last modal window goes: nothing is blocked.
    CObject::destroyTree(error);
    EXPECT_EQ(blocked({main, settingsWindow}), (std::vector<int>{0, 0}));
    EXPECT_EQ(windowNames(),
              (std::vector<std::string>{"ui.main.window-renderer", "ui.main.settings.window-renderer"}));

    // A registered name that no longer names a renderer stops the next update before any change.
    TWindowList::of(*shared).add(new CString("ui.gone.window-renderer"));
    // The update writes 0 or 1, so 7 is a mark it cannot produce. "settings" would have become 1
    // under the new modal window. Finding 7 afterwards proves that the names are resolved before
    // the first value is written.
    ASSERT_EQ(takeMessage(settingsWindow->setAttrInt(CString("is-blocked"), 7, true)), "");
    // The last argument lists the errors expected while opening. The window is still created: the
    // failed update is reported but does not undo the opening.
    CView* late = openWindow(main, "test-dialog", "late", {{"is-modal-window", "true"}},
                             {"Unable to find object 'ui.gone.window-renderer' ('ui.gone.window-renderer')"});
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(settingsWindow->getAttrInt(CString("is-blocked")), 7);
}

TEST_F(WindowRendererTest, ClosingAWindowAsksItsModalWindowsThenTheOthersNewestFirst) {
    // Views that record the question and leave it unanswered, so that the queue shows the order.
    auto window = [&](CObject* parent, const char* name, bool modal) {
        CView* root = addView<TView>(
            parent, name, {{"is-root-view", "true"}, {"is-modal-window", modal ? "true" : "false"}},
            "test:view");
        addWindow<TRecordingRenderer>(root, "test:renderer", "window-renderer");
        return root;
    };
    CView* main = window(ui, "main", false);
    CView* settingsWindow = window(main, "settings", false);
    CView* error = window(settingsWindow, "error", true);
    CView* presets = window(main, "presets", false);
    CView* confirm = window(presets, "confirm", true);
    CView* other = window(ui, "other", false);
    ASSERT_TRUE(main && settingsWindow && error && presets && confirm && other);

    CWindowCloser* closer = shared->windowCloser().resolve();
    ASSERT_NE(closer, nullptr);
    // The id is read before the request, because it is the one that the request's queue will get.
    // Afterwards it would already name the next queue.
    const int32_t id = closer->nextQueueId();
    ASSERT_EQ(takeMessage(shared->requestClose(renderer(main))), "");
    const CWindowCloseQueue* queue = closer->queue(id);
    ASSERT_NE(queue, nullptr);
    std::vector<std::string> asked;
    for (int i = 0; i < queue->windows.count(); ++i) asked.push_back(utf8(*queue->windows[i]));
    // "confirm" and "error" are modal and come first, the newer before the older. The rest follow,
    // again newest first: "presets", "settings" and then "main" itself. "other" is not below
    // "main" and is not asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"ui.main.presets.confirm", "ui.main.settings.error",
                                               "ui.main.presets", "ui.main.settings", "ui.main"}));
    // The queue lists the root views to ask, while its target is the renderer whose closing was
    // requested.
    EXPECT_EQ(utf8(queue->targetName), "ui.main.window-renderer");

    // A window closing alone: only itself.
    const int32_t alone = closer->nextQueueId();
    // The first queue is still waiting for its answers, so this request also shows that a second
    // one can stand beside it under an id of its own.
    ASSERT_EQ(takeMessage(shared->requestClose(renderer(other))), "");
    ASSERT_NE(closer->queue(alone), nullptr);
    EXPECT_EQ(closer->queue(alone)->windows.count(), 1);
}

TEST_F(WindowRendererTest, TheMainWindowAndThePopupAreKnownByNameAndAStandAloneMainWindowEndsTheLoop) {
    CView* main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}});
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(shared->getMainWindow(), renderer(main));
    // A popup names the view it was opened from.
    CView* owner = addView(main, "owner", {});
    // The owner's name comes from the "opener" attribute, which the shared data hands back as
    // `popupOwnerName`.
    CView* popup = openWindow(owner, "test-popup", "popup-1",
                              {{"width", "80"}, {"height", "40"}, {"opener", "ui.main.owner"}});
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(shared->getPopupWindow(), renderer(popup));
    EXPECT_EQ(shared->getPopupRootView(), popup);
    EXPECT_EQ(utf8(shared->popupOwnerName()), "ui.main.owner");
    CObject::destroyTree(popup);
    EXPECT_EQ(shared->getPopupWindow(), nullptr) << "a name that no longer resolves is no window";

    // Unregistering the stand-alone main window posts the quit message once.
    const int pending = loop->pendingMessageCount();
    // The renderer itself stays alive and is only taken off the list. The second call finds
    // nothing to remove: it succeeds and posts no further message, so the main window can be
    // unregistered by hand and again later without ending the loop twice.
    ASSERT_EQ(takeMessage(shared->unregisterWindow(renderer(main))), "");
    EXPECT_EQ(loop->pendingMessageCount(), pending + 1);
    ASSERT_EQ(takeMessage(shared->unregisterWindow(renderer(main))), "");
    EXPECT_EQ(shared->getMainWindow(), nullptr);
    EXPECT_EQ(loop->pendingMessageCount(), pending + 1);
    // The quit message takes effect when the loop handles it, so the loop has to be pumped before
    // it reports the quit.
    loop->pump();
    EXPECT_TRUE(loop->quitPosted());
}

TEST_F(WindowRendererTest, AMainWindowInsideTheHostsWindowNeverEndsTheLoop) {
    const NativeParentId host = system.createHostWindow(800, 600);
    // The host's handle has to be set before the main window is opened, as it decides whether the
    // window is embedded. The loop belongs to the host in that case, so no quit message may be
    // posted.
    ASSERT_EQ(ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
              nullptr);
    CView* main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(renderer(main)->isEmbedded());
    // The handle is kept in a local, because the renderer that would give it is gone by the time
    // of the last check.
    const WindowHandle window = renderer(main)->nativeWindow();
    ASSERT_TRUE(CWindowRegistry::isWindow(window));
    // The count is taken right before the window is destroyed, so a message left from its opening
    // is not mistaken for a quit.
    const int pending = loop->pendingMessageCount();
    CObject::destroyTree(main);
    EXPECT_EQ(loop->pendingMessageCount(), pending);
    EXPECT_EQ(shared->windowNames().count(), 0);
    EXPECT_FALSE(CWindowRegistry::isWindow(window)) << "the window goes with its renderer";
}

TEST_F(WindowRendererTest, OfTwoWindowsTheOneBelowInTheStackingOrderIsBelow) {
    CView* main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}});
    CView* a = openWindow(main, "test-dialog", "a", {{"width", "50"}, {"height", "50"}});
    CView* b = openWindow(main, "test-dialog", "b", {{"width", "50"}, {"height", "50"}});
    ASSERT_TRUE(main && a && b);
    // "b" was opened last and lies on top. Both directions are asked, since an `isBelow` that gave
    // the same answer for either order would pass a single check.
    EXPECT_TRUE(renderer(a)->isBelow(renderer(b)));
    EXPECT_FALSE(renderer(b)->isBelow(renderer(a)));
    // Raising "a" reverses both answers, so they follow the current stacking and not the order of
    // opening.
    system.raise(renderer(a)->nativeWindow());
    EXPECT_FALSE(renderer(a)->isBelow(renderer(b)));
    EXPECT_TRUE(renderer(b)->isBelow(renderer(a)));
}

} // namespace tml::windowrenderertest
