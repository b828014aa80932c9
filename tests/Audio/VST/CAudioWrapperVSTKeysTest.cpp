// The keys a host offers the editor (effEditKeyDown, effEditKeyUp) reach the keyboard hook as the
// window system's keys, with their text and modifiers, and are taken exactly when the hook takes
// them.
#include "VstTestHost.h"

#include "Audio/VST/VstInterface.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CKeyboardHook.h"

#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

// One key message as the window procedure got it: virtualKey and keyData are its raw wParam and
// lParam, while text and held are asked of the window system during the message.
struct KeySeen {
    uint32_t message;
    uintptr_t virtualKey;
    intptr_t keyData;
    std::u16string text;
    InputState held;
};

// A global because the window procedure is a plain function that gets no pointer to the test.
std::vector<KeySeen> g_keys;

// Its 0 does not mean the key was refused: the test still expects 1 from the dispatch that led
// here.
intptr_t keyWindowProc(WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != WM_UI_KEYDOWN && message != WM_UI_KEYUP) return 0;
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    char16_t units[8];
    const int count = system.translateKey(uint32_t(wParam), lParam, units);
    // A count of zero or less becomes an empty text; cast directly, -1 would turn into an enormous
    // length.
    g_keys.push_back(KeySeen{message, wParam, lParam, std::u16string(units, count > 0 ? size_t(count) : 0),
                             system.queryInputState()});
    return 0;
}

class VstKeysTest : public VstTest {
protected:
    void SetUp() override {
        previous = CNativeWindowSystem::install(&system);
        ASSERT_EQ(system.registerClass("VST Keys Test", &keyWindowProc, 0, WindowCursor::Inherit), 0);
        NativeWindowParams params;
        params.className = "VST Keys Test";
        params.kind = NativeWindowKind::Child;
        params.parent = system.createHostWindow(690, 282);
        params.bounds = {0, 0, 690, 282};
        ASSERT_EQ(system.createWindow(window, params), 0);
        // The list outlives each test, so entries from an earlier one are dropped here.
        g_keys.clear();
    }
    // Undoes SetUp backwards: the hook lets go before its window is destroyed, and the window goes
    // while its system is still installed.
    void TearDown() override {
        CKeyboardHook::release();
        system.destroyWindow(window);
        CNativeWindowSystem::install(previous);
        CWindowRegistry::unregisterClass("VST Keys Test");
        VstTest::TearDown();
    }

    CHeadlessMessageLoop loop;
    CHeadlessWindowSystem system;
    CNativeWindowSystem* previous = nullptr;
    WindowHandle window = 0;
};

} // namespace

// Runs through three states of the hook: not installed, installed on the window, and removed
// again. The same plain 'a' is refused, taken and refused.
TEST_F(VstKeysTest, TheHostsKeysReachTheHookAsTheWindowSystemsKeys) {
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    // No view holds the keyboard focus: the host keeps its keys.
    EXPECT_EQ(dispatch(effect, effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
    EXPECT_TRUE(g_keys.empty());

    CKeyboardHook::install(window);
    struct Case {
        int32_t character;
        int32_t key;
        int32_t modifiers;
        uint32_t virtualKey;
        std::u16string text;
    };
    // The character stays lower case and the modifier shapes the text: 'a' with shift gives "A",
    // with control the character 1. '#' has text but virtual key 0, and numpad 5 is expected as
    // the ordinary digit key.
    const Case cases[] = {
        {'a', 0, 0, virtualKey::kLetterA, u"a"},
        {'a', 0, MODIFIER_SHIFT, virtualKey::kLetterA, u"A"},
        {'a', 0, MODIFIER_CONTROL, virtualKey::kLetterA, u"\x01"},
        {'3', 0, 0, virtualKey::kDigit0 + 3, u"3"},
        {'#', 0, 0, 0, u"#"},
        {0, VKEY_ESCAPE, 0, virtualKey::kEscape, u"\x1b"},
        {0, VKEY_RETURN, 0, virtualKey::kReturn, u"\r"},
        {0, VKEY_BACK, 0, virtualKey::kBack, u"\b"},
        {0, VKEY_DELETE, 0, virtualKey::kDelete, u""},
        {0, VKEY_LEFT, MODIFIER_CONTROL, virtualKey::kLeft, u""},
        {0, VKEY_F5, 0, virtualKey::kF1 + 4, u""},
        {'5', VKEY_NUMPAD5, 0, virtualKey::kDigit0 + 5, u"5"},
        {0, VKEY_ALT, MODIFIER_ALTERNATE, virtualKey::kAlt, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.character) + "/" + std::to_string(c.key));
        g_keys.clear();
        // The character travels as the index, the key as the value and the modifier bits as the
        // float option.
        EXPECT_EQ(dispatch(effect, effEditKeyDown, c.character, c.key, nullptr, float(c.modifiers)), 1);
        EXPECT_EQ(dispatch(effect, effEditKeyUp, c.character, c.key, nullptr, float(c.modifiers)), 1);
        // Stops the test here on a wrong count, since both entries are indexed below.
        ASSERT_EQ(g_keys.size(), 2u);
        const bool alt = (c.modifiers & MODIFIER_ALTERNATE) != 0;
        EXPECT_EQ(g_keys[0].message, WM_UI_KEYDOWN);
        EXPECT_EQ(g_keys[0].virtualKey, c.virtualKey);
        EXPECT_EQ(g_keys[0].keyData, keyData::make(0, alt, false, false));
        EXPECT_EQ(g_keys[0].text, c.text);
        EXPECT_EQ(g_keys[0].held.ctrl, (c.modifiers & MODIFIER_CONTROL) != 0);
        EXPECT_EQ(g_keys[0].held.shift, (c.modifiers & MODIFIER_SHIFT) != 0);
        EXPECT_EQ(g_keys[0].held.alt, alt);
        EXPECT_EQ(g_keys[1].message, WM_UI_KEYUP);
        // Differs from the key-down data only in the last argument, which marks the release.
        EXPECT_EQ(g_keys[1].keyData, keyData::make(0, alt, false, true));
    }
    // A request that names no key is no key.
    g_keys.clear();
    EXPECT_EQ(dispatch(effect, effEditKeyDown, 0, 0, nullptr, 0.0f), 0);
    EXPECT_TRUE(g_keys.empty());
    // Once the focus leaves the editor, the host keeps its keys again.
    CKeyboardHook::remove(window);
    EXPECT_EQ(dispatch(effect, effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
    EXPECT_TRUE(g_keys.empty());
}
