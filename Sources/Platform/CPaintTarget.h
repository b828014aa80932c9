#pragma once
// Where a paint goes: a window of the native window system, the window position that a blit's
// (0, 0) lands on, and the rectangle of the window that may change (everything outside it stays as
// it was). CNativeWindowSystem::beginPaint fills one for the window's update rectangle.
#include "Platform/WindowTypes.h"

namespace tml {

struct CPaintTarget {
    WindowHandle window = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    // In window pixels.
    WindowRect clip;
};

} // namespace tml
