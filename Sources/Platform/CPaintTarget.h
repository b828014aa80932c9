#pragma once
// Where a paint goes: a window of the native window system, the window position that a blit's
// (0, 0) lands on, and the part of the window that may change (everything outside it stays as it
// was): the clip rectangle and, within it, the damaged rectangles when the update region was made
// of several. CNativeWindowSystem::beginPaint fills one for the window's update region; a blit
// sends only what lies inside the clip and one of the rectangles.
#include "Platform/WindowTypes.h"

namespace tml {

struct CPaintTarget {
    // The most rectangles an update region keeps apart; more are merged.
    static constexpr int kMaxRects = 8;

    WindowHandle window = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    // In window pixels.
    WindowRect clip;
    // The damaged rectangles inside the clip (window pixels); none: the whole clip.
    int32_t rectCount = 0;
    WindowRect rects[kMaxRects];

    // Calls send(part) for each non-empty part of area (window pixels) that may change: area cut
    // to the clip and to each damaged rectangle, which do not overlap.
    template <typename Send> void forEachPart(const WindowRect& area, Send&& send) const {
        const WindowRect inClip = cutRect(area, clip);
        if (inClip.isEmpty()) return;
        if (rectCount <= 0) {
            send(inClip);
            return;
        }
        for (int32_t i = 0; i < rectCount && i < kMaxRects; ++i) {
            const WindowRect part = cutRect(inClip, rects[i]);
            if (!part.isEmpty()) send(part);
        }
    }

    // The part a and b have in common; empty when none.
    static WindowRect cutRect(const WindowRect& a, const WindowRect& b) {
        const int64_t left = a.x > b.x ? a.x : b.x;
        const int64_t top = a.y > b.y ? a.y : b.y;
        const int64_t aRight = int64_t(a.x) + a.width, bRight = int64_t(b.x) + b.width;
        const int64_t aBottom = int64_t(a.y) + a.height, bBottom = int64_t(b.y) + b.height;
        const int64_t right = aRight < bRight ? aRight : bRight;
        const int64_t bottom = aBottom < bBottom ? aBottom : bBottom;
        if (right <= left || bottom <= top) return WindowRect{};
        return WindowRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    }
};

} // namespace tml
