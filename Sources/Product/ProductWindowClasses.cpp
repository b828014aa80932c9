// The window classes that the plug-in's start-up registers (AppInit, Core/Application.h), in their
// order:
//   - the timers' hidden windows ("Timer");
//   - the main user-interface window ("UIWindow"): registered here, before the bridge class, once
//     the windows subsystem provides it;
//   - the UI event bridge's hidden windows ("Bridge");
//   - the file dialog's hidden window ("FileDialog"): registered here, last, once the preset
//     management subsystem provides it.
#include "Core/Application.h"
#include "Core/CTimerClass.h"
#include "UI/CBridgeWindowClass.h"

namespace tml {

const WindowClassRegistration kProductWindowClasses[] = {
    &CTimerClass::init,
    &CBridgeWindowClass::init,
    nullptr,
};

} // namespace tml
