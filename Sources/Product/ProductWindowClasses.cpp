// The window classes that the plug-in's start-up registers (AppInit, Core/Application.h), in their
// order:
//   - the timers' hidden windows ("Timer");
//   - the editor's windows ("UIWindow");
//   - the UI event bridge's hidden windows ("Bridge");
//   - the file dialog's hidden windows ("FileDialog").
#include "Core/Application.h"
#include "Core/CTimerClass.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CFileDialog.h"
#include "UI/CUIWindowClass.h"

namespace tml {

const WindowClassRegistration kProductWindowClasses[] = {
    &CTimerClass::init,        // "Timer"
    &CUIWindowClass::init,     // "UIWindow"
    &CBridgeWindowClass::init, // "Bridge"
    &CFileDialog::init,        // "FileDialog"
    nullptr,
};

} // namespace tml
