#include "UI/CKeyboardHook.h"

#include "Platform/CCriticalSection.h"
#include "Platform/CNativeWindowSystem.h"
#include "Platform/CWindowRegistry.h"

namespace tml {

namespace {

struct KeyboardHookState {
    CCriticalSection lock;
    WindowHandle target = 0;
    uintptr_t hook = 0;
};

KeyboardHookState& hookState() {
    static KeyboardHookState state;
    return state;
}

} // namespace

void CKeyboardHook::install(WindowHandle window) {
    KeyboardHookState& state = hookState();
    CCriticalSectionLock guard(state.lock);
    if (state.target) remove(state.target);
    state.target = window;
    state.hook = CNativeWindowSystem::current().installKeyboardHook(&keyboardHookProc, window);
}

void CKeyboardHook::remove(WindowHandle window) {
    KeyboardHookState& state = hookState();
    CCriticalSectionLock guard(state.lock);
    if (window != state.target) return;
    state.target = 0;
    if (state.hook) {
        const uintptr_t hook = state.hook;
        state.hook = 0;
        CNativeWindowSystem::current().removeKeyboardHook(hook, window);
    }
}

bool CKeyboardHook::isInstalled() {
    KeyboardHookState& state = hookState();
    CCriticalSectionLock guard(state.lock);
    return state.hook != 0;
}

WindowHandle CKeyboardHook::targetWindow() {
    KeyboardHookState& state = hookState();
    CCriticalSectionLock guard(state.lock);
    return state.target;
}

void CKeyboardHook::release() {
    KeyboardHookState& state = hookState();
    CCriticalSectionLock guard(state.lock);
    if (state.target) remove(state.target);
}

intptr_t keyboardHookProc(int32_t code, uintptr_t wParam, intptr_t lParam) {
    KeyboardHookState& state = hookState();
    WindowHandle target = 0;
    uintptr_t hook = 0;
    {
        CCriticalSectionLock guard(state.lock);
        target = state.target;
        hook = state.hook;
    }
    // The key is handled without the hook's lock: its handlers take other locks (an event's
    // delivery, which itself may move the focus and so reach the hook), and holding this one
    // across them would order the two both ways.
    if (target) {
        const uint32_t message = WM_UI_KEYDOWN + ((uint32_t(lParam) >> 31) & 1);
        CWindowRegistry::send(target, message, wParam, lParam);
        return 1;
    }
    return CNativeWindowSystem::current().callNextHook(hook, code, wParam, lParam);
}

} // namespace tml
