// The window layer's objects: the interface preferences and their factors, the product's
// preferences fragment, the window shared data with its process-wide list, and the window
// renderer's bindings.
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIWindowClass.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include "Core/CResourceMap.h"

#include "Core/BridgedTreeTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace tml;
using namespace tml::bridgedtest;

namespace {

// A renderer whose "paint" fails and whose "mouse-move" and "mouse-button" count their calls.
class TRenderer : public CWindowRenderer {
    TML_OBJECT_CLASS(TRenderer)

public:
    // Replaces the base painting with a failure whose text carries the full name, so the bindings
    // test can tell this message from the entries that the event's way through the renderer adds
    // to it.
    CErrorList* onPaint(CAttrMap*) override {
        return TML_ERROR(fullName(), "@tmlstr_Test_paint Paint of '%1' failed.", fullName());
    }
    // Keeps the text of "delta", which marks a wheel turn that arrived here as a move. The handler
    // reports success, so a test sees the call through the list alone.
    CErrorList* onMouseMove(CAttrMap* arguments) override {
        moves.push_back(utf8(arguments->getString(CString("delta"))));
        return nullptr;
    }
    CErrorList* onMouseButton(CAttrMap* arguments) override {
        buttons.push_back(utf8(arguments->getString(CString("xbutton"))));
        return nullptr;
    }
    // This and onCloseApp record instead of closing. The window and the tree stay alive, which
    // lets one test send several close requests to the same window.
    CErrorList* onCloseWindow() override {
        closes.push_back("close-window");
        return nullptr;
    }
    CErrorList* onCloseApp() override {
        closes.push_back("close-app");
        return nullptr;
    }
    // Writes the base's two flags directly, so a test can choose the kind of window without
    // opening a main or an embedded one.
    void setKind(bool main, bool embedded) {
        m_isMainWindow = main;
        m_isEmbedded = embedded;
    }
    std::vector<std::string> moves;
    std::vector<std::string> buttons;
    std::vector<std::string> closes;
};

const CClassTagEntry* rendererRows() {
    // Static, because the caller gets a bare pointer that must stay valid after the return. No
    // length goes with it, so the end row has to stay last.
    static const CClassTagEntry rows[] = {
        classRow<TRenderer>("test:renderer"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class WindowObjectsTest : public BridgedTreeTest {
protected:
    // A renderer made by its tag under parent without its life cycle: its bindings only.
    static TRenderer* makeRenderer(CObject* parent) {
        CObject* object = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. If the child isn't made, object stays null unless addChild set it, and
        // the cast passes null on; callers therefore check the result.
        EXPECT_EQ(takeMessage(
                      parent->addChild(object, CString("test:renderer"), CString("window-renderer"), false)),
                  "");
        return dynamic_cast<TRenderer*>(object);
    }

    std::vector<const CClassTagEntry*> testRows() const override { return {followerRows(), rendererRows()}; }
    void SetUp() override {
        // The stores and the resource map are prepared before the base fixture starts, and
        // TearDown clears the map after the base fixture has ended, so both are in place for as
        // long as the base fixture runs.
        filetest::pointStoresAt(filetest::programStoreFolder());
        CResourceMap::fillFromLinkedTable();
        BridgedTreeTest::SetUp();
    }
    void TearDown() override {
        BridgedTreeTest::TearDown();
        CResourceMap::clear();
    }
};

} // namespace

TEST_F(WindowObjectsTest, PreferencesBecomeFactorsThatFallAsTheSettingRises) {
    CObject* ui = makeTree();
    auto* settings = add<CGlobalSettings>(ui, "ui:global-settings", "global-settings", {});
    ASSERT_NE(settings, nullptr);
    // Before any attribute: the two switches that start on, no factors.
    EXPECT_TRUE(settings->showKnobLabels());
    EXPECT_TRUE(settings->showVirtualKeyboard());
    EXPECT_FALSE(settings->tabletMode() || settings->radialKnobMode() || settings->builtinRefresh());
    // Zero here means that no setting has arrived yet. It is not the factor of setting 0, which is
    // 0.05 for the drag.
    EXPECT_EQ(settings->dragPrecision(), 0.0);
    EXPECT_EQ(settings->shiftKeyPrecision(), 0.0);

    struct Case {
        const char* attribute;
        const char* text;
        // A pointer to the getter, so that one loop can check three different factors.
        double (CGlobalSettings::*field)() const;
        double expected;
        // Wide (1e-7) where the expected value is written rounded to seven decimals, and down to
        // the last bits where it is exact or nearly so.
        double tolerance;
    };
    // The expected values follow start x ratio^setting: 0.05 x 0.02^s for the drag, 0.2 x 0.025^s
    // for the wheel, 2/3 x 0.15^s for the shift key. A drag setting of 0.5 gives 0.05 x 0.141421 =
    // 0.0070711. "0,8" counts as 0.8, so a decimal comma is accepted, and "fine" counts as 0. The
    // rows share one object: "fine" comes after "1", so its 0.05 also shows that unreadable text
    // replaces the earlier factor instead of keeping it.
    const Case cases[] = {
        {"drag-precision", "0", &CGlobalSettings::dragPrecision, 0.05, 1e-15},
        {"drag-precision", "0.5", &CGlobalSettings::dragPrecision, 0.0070711, 1e-7},
        {"drag-precision", "0,8", &CGlobalSettings::dragPrecision, 0.0021867, 1e-7},
        {"drag-precision", "1", &CGlobalSettings::dragPrecision, 0.001, 1e-15},
        {"drag-precision", "fine", &CGlobalSettings::dragPrecision, 0.05, 1e-15},
        {"mouse-wheel-precision", "0.5", &CGlobalSettings::mouseWheelPrecision, 0.0316228, 1e-7},
        {"mouse-wheel-precision", "1", &CGlobalSettings::mouseWheelPrecision, 0.005, 1e-15},
        {"shift-key-precision", "1", &CGlobalSettings::shiftKeyPrecision, 0.1, 3e-17},
        {"shift-key-precision", "0", &CGlobalSettings::shiftKeyPrecision, 2.0 / 3.0, 2e-16},
        {"shift-key-precision", "0.8", &CGlobalSettings::shiftKeyPrecision, 0.1461443, 1e-7},
        // Not clamped.
        {"drag-precision", "2", &CGlobalSettings::dragPrecision, 0.05 * 0.02 * 0.02, 1e-16},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows fail on the same lines below.
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.text);
        EXPECT_EQ(takeMessage(settings->setAttribute(CString(c.attribute), CString(c.text), true)), "");
        EXPECT_NEAR((settings->*c.field)(), c.expected, c.tolerance);
    }
    // 0.2 x sqrt(0.025), give or take the last bits (the base sits just under 0.025).
    ASSERT_EQ(settings->setAttribute(CString("mouse-wheel-precision"), CString("0.5"), true), nullptr);
    // Neighbouring doubles near 0.0316 are about 7e-18 apart, so this tolerance lets the result be
    // one step off and no more.
    EXPECT_NEAR(settings->mouseWheelPrecision(), 0.2 * std::sqrt(0.025), 1e-17);

    ASSERT_EQ(settings->setAttribute(CString("oversampling-level"), CString("3"), true), nullptr);
    EXPECT_EQ(settings->oversamplingLevel(), 3);
    // Text that doesn't start with a number gives 0 without an error, and the 3 set before is
    // lost.
    ASSERT_EQ(settings->setAttribute(CString("oversampling-level"), CString("x3"), true), nullptr);
    EXPECT_EQ(settings->oversamplingLevel(), 0);
    ASSERT_EQ(settings->setAttribute(CString("tablet-mode"), CString("true"), true), nullptr);
    EXPECT_TRUE(settings->tabletMode());
    ASSERT_EQ(settings->setAttribute(CString("tablet-mode"), CString(""), true), nullptr);
    EXPECT_FALSE(settings->tabletMode());
    // A word that is no boolean reads as false, so it turns off a switch that had started on.
    ASSERT_EQ(settings->setAttribute(CString("show-knob-labels"), CString("maybe"), true), nullptr);
    EXPECT_FALSE(settings->showKnobLabels());
}

TEST_F(WindowObjectsTest, TheProductsPreferencesGiveTheSettingsTheirDefaults) {
    CObject* root = new CObject();
    root->initAsRoot();
    root->setNotifyServer(new CNotifyServer());
    // Handed to the fixture's list before the first assertion: a failed ASSERT leaves the test at
    // once, and nothing in this test destroys the tree.
    roots.push_back(root);
    const std::vector<std::string> errors =
        takeEntries(root->loadDescription(CString("Test/UI/WindowObjects.xml"), true));
    // The streamed errors[0] is evaluated only when the assertion fails, that is, when the list
    // has an entry.
    ASSERT_TRUE(errors.empty()) << errors[0];
    loop->pump();
    CGlobalSettings* settings = nullptr;
    ASSERT_EQ(takeMessage(root->findObjectChecked(settings, CString("ui.global-settings"))), "");
    // These are factors, not settings. By the formulas of the test above they belong to a drag
    // setting of 0.8, a wheel setting of 0.5 and a shift key setting of 0.5 (2/3 x sqrt(0.15) =
    // 0.2581989).
    EXPECT_NEAR(settings->dragPrecision(), 0.0021867, 1e-7);
    EXPECT_NEAR(settings->mouseWheelPrecision(), 0.0316228, 1e-7);
    EXPECT_NEAR(settings->shiftKeyPrecision(), 0.2581989, 1e-7);
    EXPECT_TRUE(settings->showKnobLabels());
    EXPECT_TRUE(settings->showVirtualKeyboard());
    EXPECT_FALSE(settings->tabletMode());
    EXPECT_FALSE(settings->radialKnobMode());
    EXPECT_FALSE(settings->builtinRefresh());

    CWindowSharedData* shared = nullptr;
    ASSERT_EQ(takeMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    EXPECT_TRUE(shared->isShowHints());
    EXPECT_EQ(shared->capturedButton(), 63);
    EXPECT_EQ(shared->popupCounter(), 0);
    EXPECT_TRUE(CWindowSharedData::isListed(shared));
    // Its closer, and its opener with the product's update rate and wait.
    EXPECT_NE(shared->windowCloser().resolve(), nullptr);
    CWindowOpener* opener = shared->windowOpener().resolve();
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(opener->getAttrInt(CString("update-fps")), 15);
    EXPECT_EQ(opener->getAttrReal(CString("wait-timeout")), 5.0);
    EXPECT_EQ(utf8(opener->getAttrString(CString("timer-tag"))), "core:timer");
}

TEST_F(WindowObjectsTest, SharedDataObjectsJoinTheProcessListWithTheirChildrenAndLeaveAtDeinit) {
    // The list belongs to the whole process and may already hold entries, so this test compares
    // with the count at its start and not with zero.
    const int before = CWindowSharedData::listCount();
    CObject* ui = makeTree();
    auto* first = add<CWindowSharedData>(ui, "ui:window-shared-data", "a", {{"is-show-hints", "off"}});
    auto* second = add<CWindowSharedData>(ui, "ui:window-shared-data", "b", {});
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->isShowHints()); // not a boolean: hints off, and no error
    EXPECT_EQ(CWindowSharedData::listCount(), before + 2);
    // From here on first is the address of a destroyed object: it may be looked up in the list but
    // not dereferenced.
    CObject::destroyTree(first);
    EXPECT_FALSE(CWindowSharedData::isListed(first));
    EXPECT_TRUE(CWindowSharedData::isListed(second));
    EXPECT_EQ(CWindowSharedData::listCount(), before + 1);
    // An object that never joined leaves the list as it is.
    CWindowSharedData loose;
    EXPECT_EQ(loose.deinit(), nullptr);
    EXPECT_EQ(CWindowSharedData::listCount(), before + 1);
}

TEST_F(WindowObjectsTest, TwoEditorThreadsAddAndRemoveTheirSharedDataTogether) {
    const int before = CWindowSharedData::listCount();
    // Both threads count into this, hence the atomic. The threads make no test assertions
    // themselves; the main thread checks the total after joining them.
    std::atomic<int> failures{0};
    auto editor = [&] {
        for (int i = 0; i < 200; ++i) {
            // Each round builds a tree of its own, so the process-wide list is what the two
            // threads contend for, with 2 x 200 additions and as many removals.
            CObject* root = new CObject();
            root->initAsRoot();
            CWindowSharedData* data = nullptr;
            CErrorList* error = root->createChild(data, CString("ui:window-shared-data"), CString("shared"),
                                                  false, nullptr, nullptr);
            // The order matters: a null data stops the condition before the list is asked. The
            // lookup runs while the other thread may be adding or removing its own entry.
            if (error || !data || !CWindowSharedData::isListed(data)) ++failures;
            CErrorList::logAndDelete(error);
            // Takes the shared data down with its root and so off the list. Without it each round
            // would leave an entry behind and the final count would not match.
            CObject::destroyTree(root);
        }
    };
    std::thread a(editor), b(editor);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CWindowSharedData::listCount(), before);
}

TEST_F(WindowObjectsTest, TheRendererBindsItsEventsFailuresNameItsSourceAndUnknownEventsAreRefused) {
    CObject* ui = makeTree();
    auto* renderer = makeRenderer(ui);
    ASSERT_NE(renderer, nullptr);
    const CClassDescription* description = renderer->classDescription();
    // The events with an argument list, the others plain.
    const std::vector<std::pair<const char*, bool>> events = {
        {"activate-window", false},
        {"auto-click-timer", false},
        {"change-key-focus", true},
        {"close-app", false},
        {"close-window", false},
        {"constrain-window", false},
        {"content-ready", false},
        {"deactivate-timer", false},
        {"deactivate-window", false},
        {"focus-lost", false},
        {"key-press", true},
        {"key-release", true},
        {"mouse-button", true},
        {"mouse-button-reset", false},
        {"mouse-exit", false},
        {"mouse-move", true},
        {"mouse-wheel", true},
        {"mouse-xbutton", true},
        {"paint", true},
        {"perform-close-window", false},
        {"popup-changed", true},
        {"popup-close", false},
        {"popup-position-timer", false},
        {"render-timer", false},
        {"reset-auto-click", false},
        {"update-window-bounds", true},
        {"update-window-origin", false},
        {"winpos-store-timer", false},
        {"release-child-bridged", true},
    };
    // The flag tells whether the handler takes the argument map. A handler bound the wrong way
    // would still be found by name, so the flag is compared as well.
    for (const auto& [name, withArguments] : events) {
        const CEventBinding* binding = description->findEvent(CString(name));
        ASSERT_NE(binding, nullptr) << name;
        EXPECT_EQ(binding->flag, withArguments ? 1 : 0) << name;
    }
    // The names above are distinct and all were found, so an equal count proves that nothing else
    // is bound. A newly bound event fails here until it gets its row in the table.
    EXPECT_EQ(description->eventMap().count(), int(events.size()));
    AttrHandler x = nullptr, y = nullptr;
    ASSERT_TRUE(description->findAttrHandler(CString("x"), x));
    ASSERT_TRUE(description->findAttrHandler(CString("y"), y));
    EXPECT_EQ(description->attrMap().count(), 2);

    // The wheel is a move, the extra buttons are buttons; resetting and the popup position timer
    // do nothing.
    CAttrMap wheel;
    // Set as a number and read back as text by the recording handler, hence the "-1" expected
    // below.
    wheel.setInt("delta", -1);
    EXPECT_EQ(renderer->runEvent(CString("mouse-wheel"), wheel), nullptr);
    CAttrMap extra;
    extra.setInt("xbutton", 2);
    EXPECT_EQ(renderer->runEvent(CString("mouse-xbutton"), extra), nullptr);
    EXPECT_EQ(renderer->moves, std::vector<std::string>{"-1"});
    EXPECT_EQ(renderer->buttons, std::vector<std::string>{"2"});
    EXPECT_EQ(renderer->runEvent(CString("mouse-button-reset")), nullptr);
    EXPECT_EQ(renderer->runEvent(CString("popup-position-timer")), nullptr);

    CAttrMap paint;
    const std::vector<std::string> entries = takeEntries(renderer->runEvent(CString("paint"), paint));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Paint of 'ui.window-renderer' failed.");
    // Counts the entries that begin with the renderer's source path; rfind with position 0 tests
    // the beginning only, and the comparison adds 0 or 1. The failing onPaint is in the test's own
    // source, so the one entry expected comes from the base class's binding.
    int fromRenderer = 0;
    for (const std::string& entry : entries)
        fromRenderer += entry.rfind("Sources/UI/CWindowRenderer.cpp( ", 0) == 0;
    EXPECT_EQ(fromRenderer, 1);

    // An event without a binding returns an error instead of being silently ignored.
    EXPECT_EQ(takeMessage(renderer->runEvent(CString("mouse-hover"))), "Unknown event 'mouse-hover'.");
}

TEST_F(WindowObjectsTest, AWindowManagersCloseClosesTheWindowAndOnlyAStandAloneMainWindowTheEditor) {
    CHeadlessWindowSystem system;
    // The earlier system is kept because the headless one lives on this test's stack and must be
    // replaced again before the test returns.
    CNativeWindowSystem* previous = CNativeWindowSystem::install(&system);
    ASSERT_EQ(takeMessage(CUIWindowClass::init(CString(kClassBase))), "");
    CObject* ui = makeTree();
    auto* renderer = makeRenderer(ui);
    ASSERT_NE(renderer, nullptr);
    NativeWindowParams params;
    params.className = CUIWindowClass::registryName();
    // Ties the native window to the renderer; nothing else in this test connects the two, and the
    // close request has to reach this object.
    params.userData = renderer;
    params.bounds = {10, 10, 100, 50};
    WindowHandle window = 0;
    ASSERT_EQ(system.createWindow(window, params), 0);

    struct Case {
        bool main;
        bool embedded;
        const char* expected;
    };
    // Being the main window is not enough to close the editor: an embedded one belongs to a host,
    // so it gets "close-window" like any other window.
    for (const Case& c : {Case{false, false, "close-window"}, Case{true, false, "close-app"},
                          Case{true, true, "close-window"}}) {
        renderer->closes.clear();
        renderer->setKind(c.main, c.embedded);
        system.requestClose(window);
        system.processInput();
        // Comparing the whole list also rules out a second event, such as "close-window" in
        // addition to "close-app".
        EXPECT_EQ(renderer->closes, std::vector<std::string>{c.expected});
    }
    EXPECT_TRUE(system.isNativeWindow(window)); // closing is the renderer's business
    EXPECT_EQ(CWindowRegistry::send(window, windowMessage::kEraseBackground, 0, 0), 0);

    system.destroyWindow(window);
    CNativeWindowSystem::install(previous);
    CUIWindowClass::release();
}

TEST_F(WindowObjectsTest, TheSharedDataKeepsThePointerStateAndScratchBitmapsAndLeavesItsListenersAlone) {
    CObject* ui = makeTree();
    auto* shared = add<CWindowSharedData>(ui, "ui:window-shared-data", "window-shared-data", {});
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->hidInfo().isCursorShown);
    EXPECT_EQ(shared->blendBitmaps()[0].pixels(), nullptr);
    // Gives one bitmap real storage, so that destroying the shared data below also covers a bitmap
    // in use.
    ASSERT_EQ(shared->blendBitmaps()[2].resize(16, 16), nullptr);
    // A drag still registered when the editor goes: only the list goes with it.
    struct TDrag : CHIDInfoUpdateHandler {
        void handleHIDInfoUpdate() override { ++updates; }
        int updates = 0;
    } drag;
    shared->hidInfo().addListener(&drag);
    shared->hidInfo().notifyListeners();
    CObject::destroyTree(shared);
    // One update from the explicit notification and none from the destruction. The drag is a local
    // that outlives the shared data, so a late call would be counted here.
    EXPECT_EQ(drag.updates, 1);
}
