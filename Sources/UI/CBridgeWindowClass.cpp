/*
 * Registers the hidden windows' class and receives their messages. The window's user data leads
 * from the handle to the bridge, whose dispatchEvent does the work, so the procedure keeps no
 * state of its own.
 */
#include "UI/CBridgeWindowClass.h"

#include "Platform/CFloatingPointGuard.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CUIEventBridge.h"

namespace tml {

CErrorList* CBridgeWindowClass::init(const CString& namePrefix) {
    const int error = record().registerClass(namePrefix, kSuffix, &bridgeWindowProc);
    if (error == 0) return nullptr;
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CWindowClass_init_RegBridgeClassError Unable to register bridge window class "
                     "'%1' (error %2).",
                     className(), CString::fromInt(error));
}

intptr_t bridgeWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CFloatingPointGuard guard;
    if (message != WM_UI_BRIDGE_EVENT) return 0;
    auto* bridge = static_cast<CUIEventBridge*>(CWindowRegistry::userData(window));
    if (!bridge) return 0;
    // No error can be returned through a window message, so it ends here in the log.
    if (CErrorList* error = bridge->dispatchEvent(int32_t(lParam))) CErrorList::logAndDelete(error);
    return 0;
}

} // namespace tml
