#pragma once
// One drawing rectangle of a view, in window pixels, cut by the window's 128 x 128 pixel sectors.
// Cell 0 of a view holds its clip rectangle, the view's total cell its total rectangle; other
// cells are areas its drawing code lays out inside the view, each clipped to cell 0. For every
// sector the cell covers it keeps the covered part in the sector's own pixels, so that drawing
// into a sector needs no further clipping.
//
// update recomputes rect and the sector fields from requestedRect: clipped to the parent cell,
// edges rounded to whole pixels (through a tenth of a pixel, half away from zero: 12.46 becomes
// 12.5, then 13), then one clip per covered sector, row by row. sectorColumns 0 means the cell
// covers no sector; the other sector fields are then stale.
#include "Core/CArray.h"
#include "Core/CPoolAllocator.h"
#include "UI/CIntRect.h"
#include "UI/CRect.h"

#include <cstdint>

namespace tml {

class CViewCell {
public:
    TML_POOL_OBJECT

    // The side of a sector in pixels, and the shift from pixels to sector numbers.
    static constexpr int32_t kSectorSize = 128;
    static constexpr int kSectorShift = 7;

    CViewCell() = default;
    CViewCell(const CViewCell&) = delete;
    CViewCell& operator=(const CViewCell&) = delete;

    void update();

    // The part of the cell in sector (column, row), relative to the sector's top-left corner;
    // null for a sector the cell does not cover.
    const CIntRect* sectorClip(int32_t column, int32_t row) const;

    // The cell this one is clipped against (cell 0 of the same view), null for cell 0.
    CViewCell* parentCell = nullptr;
    // requestedRect clipped to the parent cell.
    CRect rect;
    // The covered sectors; sectorColumns 0 means none.
    int32_t sectorColumns = 0;
    int32_t sectorRows = 0;
    int32_t firstSectorColumn = 0;
    int32_t firstSectorRow = 0;
    // One clip per covered sector: index (row - firstSectorRow) x sectorColumns + (column -
    // firstSectorColumn). A sector touched only by a rounded edge gets a width or height of 0.
    CArray<CIntRect, 2> sectorClips;
    // Set by the view before each update.
    CRect requestedRect;
};

} // namespace tml
