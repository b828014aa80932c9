#include "UI/CBridgeWindowClass.h"

#include "Platform/CFloatingPointGuard.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CUIEventBridge.h"

namespace tml {

namespace {

// Set by init on the loading thread; only read afterwards.
struct State {
    CString name;
    bool registered = false;
};

State& state() {
    static State s;
    return s;
}

} // namespace

CErrorList* CBridgeWindowClass::init(const CString& namePrefix) {
    State& s = state();
    CString name(namePrefix);
    name.makeWide();
    name.append("Bridge");
    s.name = name;
    const int error = CWindowRegistry::registerClass(registryName(), &bridgeWindowProc);
    if (error == windowError::kClassExists) return nullptr;
    if (error)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CWindowClass_init_RegBridgeClassError Unable to register bridge window class "
            "'%1' (error %2).",
            s.name, CString::fromInt(error));
    s.registered = true;
    return nullptr;
}

void CBridgeWindowClass::release() {
    State& s = state();
    if (s.registered) CWindowRegistry::unregisterClass(registryName());
    s.registered = false;
    s.name = CString();
}

const CString& CBridgeWindowClass::className() {
    return state().name;
}

std::string CBridgeWindowClass::registryName() {
    const CString bytes = state().name.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

bool CBridgeWindowClass::isRegisteredHere() {
    return state().registered;
}

intptr_t bridgeWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CFloatingPointGuard guard;
    if (message != WM_UI_BRIDGE_EVENT) return 0;
    auto* bridge = static_cast<CUIEventBridge*>(CWindowRegistry::userData(window));
    if (!bridge) return 0;
    if (CErrorList* error = bridge->dispatchEvent(int32_t(lParam))) CErrorList::logAndDelete(error);
    return 0;
}

} // namespace tml
