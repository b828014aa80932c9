#pragma once
// The keyboard hook: while a view of an editor window holds the keyboard focus, every key of the
// user-interface thread goes to that window as WM_UI_KEYDOWN or WM_UI_KEYUP, sent at once, and not
// to the host. Keys come from the window system's key events on our windows and from the keys the
// host offers the editor (CNativeWindowSystem::deliverKey).
//
// One hook serves the process. Its lock guards the target and the hook only: the target window
// handles the key after the lock is left, and that handling may move the keyboard focus and so
// install or remove the hook on the same thread. Installing also gives the target window the input
// focus; removing hands it back to the host while one of our windows holds it.
#include "Platform/WindowTypes.h"

#include <cstdint>

namespace tml {

// The private messages of the hook, beside the event bridge's WM_UI_BRIDGE_EVENT (0x1400): wParam
// the virtual key, lParam the keystroke data (keyData).
constexpr uint32_t WM_UI_KEYDOWN = 0x1401;
constexpr uint32_t WM_UI_KEYUP = 0x1402;

class CKeyboardHook {
public:
    CKeyboardHook() = delete;

    // Removes the hook of another target (or of this one), makes the window the target and installs
    // the hook. A hook the window system refuses leaves the target without a hook: keys then reach
    // the host as usual and isInstalled answers false.
    static void install(WindowHandle window);
    // Only for the current target: forgets it and removes the hook.
    static void remove(WindowHandle window);
    static bool isInstalled();
    static WindowHandle targetWindow();
    // At unload: removes a hook still installed.
    static void release();
};

// The hook procedure: with a target, sends it WM_UI_KEYDOWN plus bit 31 of the keystroke data (a
// release gives WM_UI_KEYUP) with the hook's virtual key and data unchanged, and answers 1 (the key
// is taken); without one, passes the key on and answers what the next hook does. The code is not
// examined.
intptr_t keyboardHookProc(int32_t code, uintptr_t wParam, intptr_t lParam);

} // namespace tml
