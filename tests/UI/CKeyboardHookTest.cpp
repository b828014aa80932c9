// The keyboard hook over the headless window system: keys of its target window, keys without a
// target, removals, a focus change from inside the key's handling, and the focus it takes and
// gives back.
#include "UI/CKeyboardHook.h"

#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CWindowRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tml;

namespace {

// One key message as the window procedure got it. The defaulted comparison covers all four fields,
// so a whole vector can be checked at once for content, order and count.
struct Received {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Received&) const = default;
};

// Global because the window procedure is a plain function without access to the fixture; SetUp
// empties it, since it outlives each test.
std::vector<Received> g_received;
// Runs inside the window procedure, so a test can move or remove the hook while a key is still
// being delivered.
std::function<void(WindowHandle)> g_onKey;

// Messages other than key down and key up are dropped, so the recorded count is a count of keys.
// The record is made before g_onKey runs and survives whatever that callback does to the hook.
intptr_t keyTargetProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != WM_UI_KEYDOWN && message != WM_UI_KEYUP) return 0;
    g_received.push_back(Received{window, message, wParam, lParam});
    if (g_onKey) g_onKey(window);
    return 0;
}

constexpr const char* kHookClass = "Keyboard Hook Test";

class KeyboardHookTest : public ::testing::Test {
protected:
    // The headless system must be installed and the class registered before make() can create
    // windows of that class.
    void SetUp() override {
        previous = CNativeWindowSystem::install(&system);
        ASSERT_EQ(system.registerClass(kHookClass, &keyTargetProc, 0, WindowCursor::Inherit), 0);
        host = system.createHostWindow(400, 300);
        first = make();
        second = make();
        g_received.clear();
        g_onKey = nullptr;
    }
    // The order matters: the hook goes while its target windows still exist, the windows go before
    // their system is replaced, and the class is unregistered last, when no window uses it. The
    // callback is cleared because it may capture the finished test.
    void TearDown() override {
        CKeyboardHook::release();
        g_onKey = nullptr;
        system.destroyWindow(first);
        system.destroyWindow(second);
        CNativeWindowSystem::install(previous);
        EXPECT_EQ(CWindowRegistry::unregisterClass(kHookClass), 0);
    }

    WindowHandle make() {
        NativeWindowParams params;
        params.className = kHookClass;
        params.kind = NativeWindowKind::Child;
        params.parent = host;
        params.bounds = {0, 0, 100, 100};
        WindowHandle window = 0;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(system.createWindow(window, params), 0);
        system.showWindow(window, true, false);
        return window;
    }

    // Declared before the system, so it is constructed first and destroyed after it.
    CHeadlessMessageLoop loop;
    CHeadlessWindowSystem system;
    CNativeWindowSystem* previous = nullptr;
    NativeParentId host = 0;
    WindowHandle first = 0;
    WindowHandle second = 0;
};

// The two values differ only in the last argument, which marks the release of the key.
const intptr_t kDown = keyData::make(30, false, false, false);
const intptr_t kUp = keyData::make(30, false, false, true);

} // namespace

TEST_F(KeyboardHookTest, TheTargetGetsEachKeyAsItsMessageWithTheHooksParametersAndKeepsItFromTheHost) {
    // Each arrange starts without a hook and leaves the state to be tested; target is 0 where no
    // window should get the key.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool installed;
        // 1: the first window, 2: the second.
        int target;
    };
    const Case cases[] = {
        {"installed", [&] { CKeyboardHook::install(first); }, true, 1},
        {"installed again for the same window",
         [&] {
             CKeyboardHook::install(first);
             CKeyboardHook::install(first);
         },
         true, 1},
        {"moved to another window",
         [&] {
             CKeyboardHook::install(first);
             CKeyboardHook::install(second);
         },
         true, 2},
        {"removal for another window",
         [&] {
             CKeyboardHook::install(first);
             CKeyboardHook::remove(second);
         },
         true, 1},
        {"removed",
         [&] {
             CKeyboardHook::install(first);
             CKeyboardHook::remove(first);
         },
         false, 0},
        {"refused by the window system",
         [&] {
             // The injected fault makes the installation fail, so the hook must report itself as
             // not installed and leave the keys to the host.
             system.injectFault(CHeadlessWindowSystem::Fault::InstallHook, 1);
             CKeyboardHook::install(first);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left its hook in place, and its messages would be counted
        // here.
        CKeyboardHook::release();
        g_received.clear();
        c.arrange();
        EXPECT_EQ(CKeyboardHook::isInstalled(), c.installed);
        EXPECT_EQ(system.isKeyboardHookInstalled(), c.installed);
        // A key the host offers: taken exactly when the hook sent it to its target.
        const bool down = system.deliverKey(virtualKey::kLetterA, kDown, u"a");
        const bool up = system.deliverKey(virtualKey::kLetterA, kUp, u"a");
        EXPECT_EQ(down, c.installed);
        EXPECT_EQ(up, c.installed);
        if (c.installed) {
            const WindowHandle target = c.target == 1 ? first : second;
            // Comparing the whole list also proves that the other window got nothing and that key
            // code and key data arrive unchanged.
            EXPECT_EQ(g_received, (std::vector<Received>{{target, WM_UI_KEYDOWN, virtualKey::kLetterA, kDown},
                                                         {target, WM_UI_KEYUP, virtualKey::kLetterA, kUp}}));
            EXPECT_EQ(system.focusWindow(), target);
        } else {
            EXPECT_TRUE(g_received.empty());
        }
    }
}

TEST_F(KeyboardHookTest, WithoutATargetTheHookPassesTheKeyOnAndSendsNothing) {
    // SetUp installs no hook, so there is no target yet. A result of 0 passes the key on, while 1,
    // as below, says it was consumed.
    EXPECT_EQ(keyboardHookProc(0, virtualKey::kLetterA, kDown), 0);
    EXPECT_TRUE(g_received.empty());
    CKeyboardHook::install(first);
    EXPECT_EQ(keyboardHookProc(0, virtualKey::kEscape, kUp), 1);
    EXPECT_EQ(g_received, (std::vector<Received>{{first, WM_UI_KEYUP, virtualKey::kEscape, kUp}}));
}

TEST_F(KeyboardHookTest, AFocusChangeWhileTheTargetHandlesAKeyTakesEffectAtOnce) {
    CKeyboardHook::install(first);
    // The target's handling moves the keyboard focus to another window, and the hook with it.
    g_onKey = [&](WindowHandle window) {
        // Only a key at the first window moves the hook; the release that then reaches the second
        // window leaves it there.
        if (window == first) CKeyboardHook::install(second);
    };
    EXPECT_TRUE(system.deliverKey(virtualKey::kTab, kDown, u"\t"));
    EXPECT_EQ(CKeyboardHook::targetWindow(), second);
    EXPECT_TRUE(CKeyboardHook::isInstalled());
    EXPECT_TRUE(system.deliverKey(virtualKey::kTab, kUp, u"\t"));
    // One keystroke is split between two windows: the press was recorded for the first, the
    // release for the second.
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[1].window, second);
    // Removing it from inside leaves no hook, and the focus goes back to the host.
    g_onKey = [&](WindowHandle window) { CKeyboardHook::remove(window); };
    // The press counts as taken although its handler removed the hook, because the target did
    // receive it. The release that follows finds no hook and is left to the host.
    EXPECT_TRUE(system.deliverKey(virtualKey::kTab, kDown, u"\t"));
    EXPECT_FALSE(CKeyboardHook::isInstalled());
    EXPECT_EQ(system.focusWindow(), 0u);
    EXPECT_FALSE(system.deliverKey(virtualKey::kTab, kUp, u"\t"));
}

TEST_F(KeyboardHookTest, KeysOfTheFocusWindowReachTheHookFromTheWindowSystem) {
    CKeyboardHook::install(second);
    system.key(virtualKey::kShift, u"", true);
    system.key(virtualKey::kLetterA, u"A", true);
    system.key(virtualKey::kLetterA, u"A", false);
    // The keys travel the system's own input path here instead of a direct deliverKey call, so the
    // checks have to wait until it has run.
    system.processInput();
    ASSERT_EQ(g_received.size(), 3u);
    EXPECT_EQ(g_received[0].wParam, virtualKey::kShift);
    EXPECT_EQ(g_received[1].message, WM_UI_KEYDOWN);
    EXPECT_EQ(g_received[2].message, WM_UI_KEYUP);
    // The first field is 0, not the 30 of kUp, because key() was given only the virtual key, its
    // text and the direction.
    EXPECT_EQ(g_received[2].lParam, keyData::make(0, false, false, true));
}
