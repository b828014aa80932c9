#pragma once
// The window class of the UI event bridge's hidden windows: its name (the start-up's prefix
// followed by "Bridge") and its window procedure. The start-up registers it once, before any
// editor exists; it is unregistered at unload.
#include "Core/CErrorList.h"
#include "Core/CWindowClass.h"
#include "Platform/WindowTypes.h"

#include <cstdint>

namespace tml {

class CBridgeWindowClass : public CWindowClass<CBridgeWindowClass> {
public:
    static constexpr const char* kSuffix = "Bridge";

    // Registers the class named namePrefix + "Bridge" with bridgeWindowProc. Fails with "Unable to
    // register bridge window class '%1' (error %2)." for any reason but an existing class.
    [[nodiscard]] static CErrorList* init(const CString& namePrefix);
};

// The window procedure of the bridge class. Under the floating-point guard: the message
// WM_UI_BRIDGE_EVENT to a window whose user data holds a bridge dispatches the event numbered by
// lParam (an error is logged and freed) and gives 0; every other message, and a window without a
// bridge, gets the default result 0.
intptr_t bridgeWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace tml
