#pragma once
// The window class of the UI event bridge's hidden windows: its name (the start-up's prefix
// followed by "Bridge") and its window procedure. The start-up registers it once, before any
// editor exists; the class stays registered while the library is loaded. A class of that name that
// is registered already (another copy of the library in the process) is used as it is and is left
// registered at the end.
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Platform/WindowTypes.h"

#include <cstdint>
#include <string>

namespace tml {

class CBridgeWindowClass {
public:
    CBridgeWindowClass() = delete;

    // Registers the class named namePrefix + "Bridge" (held as 16-bit text) with
    // bridgeWindowProc. Fails with "Unable to register bridge window class '%1' (error %2).".
    static CErrorList* init(const CString& namePrefix);
    // Unregisters the class when init registered it, and forgets the name.
    static void release();

    // The class name; empty before init.
    static const CString& className();
    // The class name as the window registry knows it (UTF-8).
    static std::string registryName();
    // True when init registered the class itself.
    static bool isRegisteredHere();
};

// The window procedure of the bridge class. Under the floating-point guard: the message
// WM_UI_BRIDGE_EVENT to a window whose user data holds a bridge dispatches the event numbered by
// lParam (an error is logged and freed) and gives 0; every other message, and a window without a
// bridge, gets the default result 0.
intptr_t bridgeWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace tml
