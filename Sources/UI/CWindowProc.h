#pragma once
// The window procedure of the editor windows (the UI window class, CUIWindowClass). A window finds
// its window renderer (CWindowRenderer) in its user data.
#include "Platform/WindowTypes.h"

#include <cstdint>

namespace tml {

// The background is never erased: the renderer paints every pixel. A window manager's close request
// (the close command) of a window whose renderer is not the editor's stand-alone main window runs
// "close-window" on the renderer; the stand-alone main window receives the close message instead,
// which runs "close-app" (errors are logged). Every other message is answered with 0.
intptr_t uiWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace tml
