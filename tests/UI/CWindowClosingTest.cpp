// Popups and closing (deactivation, the close of a popup and its owner's notice, destroying a
// native window, closing the application) and stored window positions (restored texts, stored
// offsets at other scales, the two stores, the failures and windows without a parent window).
#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Platform/CWindowRegistry.h"

#include "WindowInputTestSupport.h"

namespace tml::windowclosingtest {

using namespace windowinputtest;

// Runs window events by hand on an editor's windows and checks which windows, popup records and
// stored texts are left. The first fixture adds an input view as the popup's owner; its tests send
// activation, timer and close events, then read the journal and the shared popup record. The
// second opens a panel at a known place and a settings window from it, so an offset in the local
// or global store can be compared with real window coordinates. Timer events are sent explicitly,
// and pumpEditor() is called where a closed window's tree has to go.
class WindowClosingTest : public WindowInputTest {
protected:
    void SetUp() override {
        WindowInputTest::SetUp();
        combo = addInput(main, "combo", 10, 10, 100, 30);
        ASSERT_NE(combo, nullptr);
        settle(main);
    }
    // The view the popup is opened under and the owner named as opener are separate, so a test can
    // let the owner go while the popup's own tree stays.
    CView* openPopup(CView* under, const char* opener) {
        return openInput(under, "input-popup", "list",
                         {{"width", "100"},
                          {"height", "100"},
                          {"window-x", "600"},
                          {"window-y", "100"},
                          {"opener", opener}});
    }
    // Losing the activation only sets this flag; the close itself waits for "deactivate-timer",
    // which leaves time for another window's activation to clear it.
    static bool deactivated(CWindowRenderer* renderer) {
        return renderer->getAttrBool(CString("popup-deactivated"));
    }
    static std::string run(CObject* object, const char* event) {
        return takeMessage(object->runEvent(CString(event)));
    }

    TInputView* combo = nullptr;
};

// Plays the same loss of activation twice. When the popup's own sub window becomes active the flag
// is cleared and the tick does nothing; when the main window becomes active the flag stays and the
// tick closes the popup.
TEST_F(WindowClosingTest, APopupClosesOnTheTickAfterItLostTheActivationUnlessAWindowOfItsOwnTookIt) {
    CView* popup = openPopup(combo, "ui.main.combo");
    ASSERT_NE(popup, nullptr);
    CWindowRenderer* popupWindow = window(popup);
    CView* sub = openInput(popup, "input-dialog", "sub", {{"width", "50"}, {"height", "50"}});
    ASSERT_NE(sub, nullptr);

    // Secondary windows never close on deactivation.
    ASSERT_EQ(run(mainWindow, "deactivate-window"), "");
    EXPECT_FALSE(deactivated(mainWindow));
    // Lost to a window opened from the popup: it stays.
    ASSERT_EQ(run(popupWindow, "deactivate-window"), "");
    EXPECT_TRUE(deactivated(popupWindow));
    ASSERT_EQ(run(window(sub), "activate-window"), "");
    EXPECT_FALSE(deactivated(popupWindow));
    ASSERT_EQ(run(popupWindow, "deactivate-timer"), "");
    EXPECT_TRUE(popupWindow->isWindowCreated());
    // Lost to any other window: closed on the next tick, with the owner told.
    ASSERT_EQ(run(popupWindow, "deactivate-window"), "");
    ASSERT_EQ(run(mainWindow, "activate-window"), "");
    EXPECT_TRUE(deactivated(popupWindow));
    // The activation of the main window has not closed anything yet: the owner hears of the close
    // only on the tick below.
    EXPECT_EQ(journalText(), "");
    ASSERT_EQ(run(popupWindow, "deactivate-timer"), "");
    EXPECT_EQ(journalText(), "combo popup-closed");
    EXPECT_FALSE(popupWindow->isWindowCreated());
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    // The native window is already destroyed here, but the view tree is removed only when the
    // pending work is run.
    pumpEditor();
    EXPECT_EQ(find<CView>(combo, "list"), nullptr) << "the popup's tree went, and the window opened from it";
}

// The owner is told before the popup's window is destroyed, so an error from the owner can stop
// the close halfway with nothing lost. A missing owner is no error and does not hold the close up.
TEST_F(WindowClosingTest, ThePopupsOwnerIsToldOfItsCloseAndAFailureThereKeepsThePopup) {
    // The owner has gone: the popup closes silently and both names are cleared.
    TInputView* gone = addInput(main, "gone", 200, 10, 50, 30);
    ASSERT_NE(gone, nullptr);
    // Opened under main rather than under its owner, so that destroying the owner does not take
    // the popup with it.
    CView* orphan = openPopup(main, "ui.main.gone");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(utf8(shared->popupOwnerName()), "ui.main.gone");
    CObject::destroyTree(gone);
    ASSERT_EQ(run(window(orphan), "perform-close-window"), "");
    EXPECT_EQ(journalText(), "");
    EXPECT_EQ(utf8(shared->popupOwnerName()), "");
    EXPECT_EQ(utf8(shared->popupWindowName()), "");
    EXPECT_FALSE(window(orphan)->isWindowCreated());
    pumpEditor();

    // A failing "popup-closed": the window and the record stay.
    ASSERT_EQ(takeMessage(combo->setAttribute(CString("fail-popup-closed"), CString("true"), true)), "");
    CView* popup = openPopup(combo, "ui.main.combo");
    ASSERT_NE(popup, nullptr);
    // The owner's own error text comes back to the caller of the close.
    EXPECT_EQ(run(window(popup), "perform-close-window"), "Popup-closed of 'ui.main.combo' failed.");
    EXPECT_EQ(shared->getPopupWindow(), window(popup));
    EXPECT_TRUE(window(popup)->isWindowCreated());

    // popup-changed: the owner recorded, an empty popup clears the window's name.
    CAttrMap changed;
    // The event carries both names and sets both: first the owner with an empty popup, then the
    // same owner with the popup's full name, which makes the open window the recorded one again.
    changed.setFromText("opener", CString("ui.main.combo"));
    changed.setFromText("popup", CString(""));
    ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("popup-changed"), changed)), "");
    EXPECT_EQ(utf8(shared->popupOwnerName()), "ui.main.combo");
    EXPECT_EQ(utf8(shared->popupWindowName()), "");
    changed.setFromText("popup", popup->fullName());
    ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("popup-changed"), changed)), "");
    EXPECT_EQ(shared->getPopupWindow(), window(popup));
    // popup-close closes the popup that is open, from any window.
    ASSERT_EQ(takeMessage(combo->setAttribute(CString("fail-popup-closed"), CString("false"), true)), "");
    // The event goes to the main window, yet the popup closes: it is found through the shared
    // record that "popup-changed" has just restored.
    ASSERT_EQ(run(mainWindow, "popup-close"), "");
    EXPECT_FALSE(window(popup)->isWindowCreated());
    // The first entry is from the close that failed and the second from this one; the
    // "popup-changed" events told the owner nothing.
    EXPECT_EQ(journalText(), "combo popup-closed | combo popup-closed");
}

// Runs once for an ordinary dialog and once for a helper window. The ordinary one releases the
// keyboard hook when it is destroyed, while the helper leaves it on the same target.
TEST_F(WindowClosingTest, ANativeWindowIsDestroyedOnceAndAHelpersLeavesTheKeyboardHookAlone) {
    for (const bool helper : {false, true}) {
        SCOPED_TRACE(helper);
        CView* dialog =
            openInput(main, "input-dialog", "dialog",
                      {{"width", "100"}, {"height", "60"}, {"is-helper-window", helper ? "true" : "false"}});
        ASSERT_NE(dialog, nullptr);
        CWindowRenderer* dialogWindow = window(dialog);
        const WindowHandle native = dialogWindow->nativeWindow();
        // The hook is aimed at the window about to go, so afterwards its target tells the two
        // kinds apart: 0 for the ordinary window, the old handle for the helper.
        CKeyboardHook::install(native);
        const int before = CWindowRegistry::windowCount();
        dialogWindow->destroyNativeWindow(true);
        // The second call must find nothing left to do; the window count below may fall by one
        // only.
        dialogWindow->destroyNativeWindow(true);
        EXPECT_EQ(CWindowRegistry::windowCount(), before - 1);
        EXPECT_FALSE(system.isNativeWindow(native));
        EXPECT_EQ(CKeyboardHook::targetWindow(), helper ? native : WindowHandle(0));
        // After the helper's turn the hook still points at a destroyed window, so it is released
        // by hand.
        CKeyboardHook::release();
        CObject::destroyTree(dialog);
    }
    // An editor inside a host's window is closed by the host, not by close-app.
    ASSERT_EQ(run(mainWindow, "close-app"), "");
    EXPECT_TRUE(mainWindow->isWindowCreated());
    // A close that had merely been put off would take effect here, so the view is looked up only
    // afterwards.
    pumpEditor();
    EXPECT_NE(find<CView>(ui, "main"), nullptr);
}

// ---- Stored positions ---------------------------------------------------------------------------

class StoredPositionTest : public WindowInputTest {
protected:
    void SetUp() override {
        WindowInputTest::SetUp();
        // The window the others are opened from, at (300, 200).
        panel = openInput(main, "input-dialog", "panel",
                          {{"width", "300"},
                           {"height", "200"},
                           {"window-x", "300"},
                           {"window-y", "200"},
                           {"window-position-id", "panel"}});
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(window(panel)->actualX(), 300);
        // The stores are shared instances, so a text from an earlier test could move a window
        // here. The keys are built as winpos-parent-own; the odd ones are what would result if one
        // of the ids, or the parent's part, were left out.
        for (const char* key :
             {"winpos-panel-settings", "winpos-panel-", "winpos-settings", "winpos--settings"}) {
            store(CLocalData::instance(), key, "");
            store(CGlobalData::instance(), key, "");
        }
    }
    void TearDown() override {
        // An ASSERT that fails inside a loop leaves the test at once, perhaps with the scale at
        // 1.5 or 2, so it is reset here and not at the end of each test.
        uiScale = 1.0;
        WindowInputTest::TearDown();
    }
    // The text is serialized with writeString and saved with the string type, the form that
    // stored() reads back through getStringValue.
    static void store(CApplicationData& data, const char* key, const std::string& text) {
        CMemoryWriteBuffer buffer;
        ASSERT_EQ(takeMessage(buffer.writeString(CString(text.c_str()))), "");
        CMemoryBlock block;
        buffer.getData(block, true);
        ASSERT_TRUE(data.writeData(CString(key), block, nullptr, CApplicationData::kTypeString));
    }
    static std::string stored(CApplicationData& data, const char* key) {
        CString text;
        CApplicationData::getStringValue(&data, text, CString(key), CString());
        return utf8(text);
    }
    // The settings window opened from the panel at (600, 400) unless a stored position moves it.
    CView* openSettings(std::vector<std::pair<const char*, const char*>> more = {},
                        const std::vector<std::string>& expectedErrors = {}) {
        std::vector<std::pair<const char*, const char*>> attributes = {{"width", "100"},
                                                                       {"height", "60"},
                                                                       {"window-x", "600"},
                                                                       {"window-y", "400"},
                                                                       {"window-position-id", "settings"},
                                                                       {"is-window-position-stored", "true"}};
        // An entry of the same name replaces the default, so no attribute is passed twice; a new
        // name is appended. An empty "window-position-id" thus takes the place of "settings",
        // while "is-window-position-storing-enabled" is added.
        for (const auto& entry : more) {
            bool replaced = false;
            for (auto& existing : attributes)
                if (std::string(existing.first) == entry.first)
                    existing.second = entry.second, replaced = true;
            if (!replaced) attributes.push_back(entry);
        }
        return openInput(panel, "input-dialog", "settings", attributes, expectedErrors);
    }
    // Asks the window system for the rectangle, so the tests check where the window really is and
    // not what the renderer has noted.
    WindowRect placed(CView* root) { return windowRect(system, window(root)->nativeWindow()); }

    CView* panel = nullptr;
};

// The stored text is an offset from the parent window in unscaled units. Each case writes a text,
// opens the settings window and compares its place with the parent's (300, 200) plus the scaled
// offset, or with the (600, 400) it was opened at.
TEST_F(StoredPositionTest, AStoredOffsetOfTwoNumbersPutsTheWindowBackAtItsParentTimesTheScale) {
    struct Case {
        double scale;
        const char* text;
        const char* enabled;
        int32_t x, y;
    };
    // At scale 1.5 "10 20" becomes 15 and 30, giving (315, 230). "0x10" is read as 16, extra
    // spaces are skipped, and "abc" counts as a number of value 0, so x stays at the parent's 300
    // while y still moves by 8.
    const Case cases[] = {
        {1.0, "24 -130", "true", 324, 70},
        {1.5, "10 20", "true", 315, 230},
        {1.0, "0x10 -5", "true", 316, 195},
        {1.0, "  7   8  ", "true", 307, 208},
        {1.0, "abc 8", "true", 300, 208},
        // Not two numbers, or restoring off: the aligned place.
        {1.0, "5", "true", 600, 400},
        {1.0, "1 2 3", "true", 600, 400},
        {1.0, "", "true", 600, 400},
        {1.0, "10 20", "false", 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' at " + std::to_string(c.scale) + " enabled " + c.enabled);
        uiScale = c.scale;
        store(CLocalData::instance(), "winpos-panel-settings", c.text);
        CView* settings = openSettings({{"is-window-position-storing-enabled", c.enabled}});
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(placed(settings).x, c.x);
        EXPECT_EQ(placed(settings).y, c.y);
        // The window goes before the next case, which opens another under the same name with its
        // own text and scale.
        CObject::destroyTree(settings);
    }
}

// A move only marks the position as due for storing; "winpos-store-timer" does the writing. The
// offset is taken from the parent's place and divided by the scale, the reverse of what restoring
// does.
TEST_F(StoredPositionTest, AMovedWindowStoresItsUnscaledOffsetOncePerTickInTheChosenStore) {
    struct Case {
        double scale;
        int32_t dx, dy;
        const char* global;
        const char* enabled;
        const char* expected;
    };
    // Halves round away from zero: at scale 2, 41 gives 20.5 and is stored as 21, and -41 is
    // stored as -21.
    const Case cases[] = {
        {1.0, 24, -130, "false", "true", "24 -130"},
        {2.0, 40, 0, "false", "true", "20 0"},
        {2.0, 41, 6, "false", "true", "21 3"},
        {2.0, -41, -6, "false", "true", "-21 -3"},
        // Storing does not depend on restoring; the maker-level store when asked.
        {1.0, 5, 6, "false", "false", "5 6"},
        {1.0, 5, 6, "true", "true", "5 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.dx) + " global " + c.global);
        uiScale = c.scale;
        // Both stores are emptied, so a text left by the case before can neither move the new
        // window nor pass for a fresh write.
        store(CLocalData::instance(), "winpos-panel-settings", "");
        store(CGlobalData::instance(), "winpos-panel-settings", "");
        CView* settings = openSettings({{"is-window-position-stored-globally", c.global},
                                        {"is-window-position-storing-enabled", c.enabled}});
        ASSERT_NE(settings, nullptr);
        CWindowRenderer* settingsWindow = window(settings);
        // Several moves between two ticks: the last place is written, once.
        for (const int32_t step : {3, 2, 0}) {
            ASSERT_EQ(takeMessage(settingsWindow->setAttrReal(CString("x"), 300 + c.dx + step, false)), "");
            ASSERT_EQ(takeMessage(settingsWindow->setAttrReal(CString("y"), 200 + c.dy + step, true)), "");
        }
        ASSERT_EQ(takeMessage(settingsWindow->runEvent(CString("winpos-store-timer"))), "");
        const bool global = std::string(c.global) == "true";
        // The casts to the common base are needed because the two stores are different classes,
        // and the conditional operator would not find that base by itself.
        CApplicationData& chosen = global ? static_cast<CApplicationData&>(CGlobalData::instance())
                                          : static_cast<CApplicationData&>(CLocalData::instance());
        CApplicationData& other = global ? static_cast<CApplicationData&>(CLocalData::instance())
                                         : static_cast<CApplicationData&>(CGlobalData::instance());
        EXPECT_EQ(stored(chosen, "winpos-panel-settings"), c.expected);
        EXPECT_EQ(stored(other, "winpos-panel-settings"), "");
        // No move since: the next tick writes nothing.
        store(chosen, "winpos-panel-settings", "kept");
        ASSERT_EQ(takeMessage(settingsWindow->runEvent(CString("winpos-store-timer"))), "");
        EXPECT_EQ(stored(chosen, "winpos-panel-settings"), "kept");
        CObject::destroyTree(settings);
    }
}

// A missing id of the window's own is an error that stops the opening, a missing id of the
// parent's is only logged, and a missing parent window is passed over silently.
TEST_F(StoredPositionTest, MissingIdsAndAMissingParentWindowRestoreNothing) {
    // A usable offset waits under the full key, so a wrong restore would show as (310, 220).
    store(CLocalData::instance(), "winpos-panel-settings", "10 20");
    // No id of its own: the opening fails and no window is made.
    CView* unnamed = openSettings({{"window-position-id", ""}}, {"Window position ID is empty."});
    // The view itself is still returned; only its native window is absent.
    ASSERT_NE(unnamed, nullptr);
    EXPECT_FALSE(window(unnamed)->isWindowCreated());
    CObject::destroyTree(unnamed);
    // No id of the parent's: logged, opened where aligned.
    ASSERT_EQ(takeMessage(panel->setAttribute(CString("window-position-id"), CString(""), true)), "");
    // Earlier lines are removed so that the message found below must come from this opening.
    log.lines.clear();
    CView* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(placed(settings).x, 600);
    EXPECT_TRUE(
        log.contains("Parent window position ID is empty. // ui.main.panel.settings.window-renderer"));
    CObject::destroyTree(settings);

    // A window without a parent window neither restores nor stores.
    CView* alone = addView(ui, "alone",
                           {{"is-root-view", "true"},
                            {"window-position-id", "settings"},
                            {"is-window-position-stored", "true"},
                            {"is-window-position-storing-enabled", "true"}});
    ASSERT_NE(alone, nullptr);
    CWindowRenderer* aloneWindow =
        addWindow(alone, "ui:window-renderer", "window-renderer", {}, {"winpos-store-timer"});
    ASSERT_NE(aloneWindow, nullptr);
    // The text is put under the key without a parent's part. Had it been used, x would be 10 and
    // not 0.
    store(CLocalData::instance(), "winpos-settings", "10 20");
    ASSERT_EQ(takeMessage(aloneWindow->restoreWindowPosition()), "");
    EXPECT_EQ(aloneWindow->positionX(), 0);
    ASSERT_EQ(takeMessage(aloneWindow->setAttrReal(CString("x"), 70, true)), "");
    // The move to 70 would be due for storing on this tick, but without a parent window there is
    // no offset to take, so both possible keys keep their texts.
    ASSERT_EQ(takeMessage(aloneWindow->runEvent(CString("winpos-store-timer"))), "");
    EXPECT_EQ(stored(CLocalData::instance(), "winpos-settings"), "10 20");
    EXPECT_EQ(stored(CLocalData::instance(), "winpos--settings"), "");
}

} // namespace tml::windowclosingtest
