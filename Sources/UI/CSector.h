#pragma once
// One 128 x 128 pixel sector of a window's sector map (CSectorMap): its composed pixels, the
// cached pixels of its static views, the views that overlap it by z-index and what must be redrawn.
// Sector (column, row) covers the window pixels from (column x 128, row x 128). The views are not
// owned.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CPoolAllocator.h"
#include "UI/CIntRect.h"
#include "UI/CLinearBitmap.h"
#include "UI/CLinearBitmapDC.h"
#include "UI/CRect.h"

#include <cstdint>

namespace tml {

class CView;

struct CSector {
    TML_POOL_OBJECT

    CSector() = default;
    CSector(const CSector&) = delete;
    CSector& operator=(const CSector&) = delete;

    // The composed pixels, copied to the window.
    CLinearBitmapDC bitmap;
    // The union of the window areas to redraw while the static cache is valid; empty when nothing
    // is pending.
    CRect dirtyRect;
    // The static cache holds the current pixels of every visible view below the sector's lowest
    // visible dynamic or live view (CSectorMap::isCacheBoundary), which it was made under.
    bool isStaticCacheValid = false;
    CLinearBitmap staticCache;
    // That view when the cache was made; null when the cache holds every view of the sector. Only
    // compared, never followed: a view that leaves the sector as its boundary takes the cache too.
    const CView* cacheBoundary = nullptr;
    // Registered views by z-index, lowest first; at one z-index, oldest first. An entry left empty
    // is kept.
    CMap<int32_t, CArray<CView*>> views;
    // The views the render pass in progress draws; the first cachedViewCount of them lie below
    // the boundary, and the cache holds their pixels.
    CArray<CView*> renderList;
    int32_t cachedViewCount = 0;
    // The part of the sector (sector pixels) drawn since it was last sent to the window.
    CIntRect paintedRect;
};

} // namespace tml
