/*
 * Turns a cell's requested rectangle into a clipped rectangle and a table of clips, one per
 * covered sector. update does all the writing and sectorClip only reads, so a changed request
 * takes effect only after update has run. A cell is clipped against its parent's finished rect, so
 * the parent has to be updated first.
 */
#include "UI/CViewCell.h"

#include "Core/CString.h"

#include <algorithm>

namespace tml {

namespace {

// Edges are held within this many pixels of the window's origin, far beyond any window, so that a
// cell that lies far outside covers a bounded number of sectors.
constexpr double kViewCellEdgeLimit = 65536.0;

// v rounded to a tenth, then to a whole pixel, half away from zero each time.
int32_t roundCellEdge(double v) {
    double r = roundHalfAway(roundHalfAway(v * 10.0) * 0.1);
    if (!(r > -kViewCellEdgeLimit)) r = -kViewCellEdgeLimit; // NaN included
    if (r > kViewCellEdgeLimit) r = kViewCellEdgeLimit;
    // The conversion is undefined for NaN and for values outside int32_t, so both limits have to
    // be applied before it.
    return int32_t(r);
}

} // namespace

void CViewCell::update() {
    rect = requestedRect;
    if (parentCell) {
        if (requestedRect.width < CRect::kEmptySize) {
            sectorColumns = 0;
            return;
        }
        if (requestedRect.height >= CRect::kEmptySize) {
            const CRect& p = parentCell->rect;
            if (p.isEmpty()) {
                rect = CRect();
            } else {
                // Every edge is clamped into the parent, so a cell outside it shrinks to size 0 on
                // the border instead of going negative: a parent from 0 to 100 and a cell from 150
                // to 170 give left 100 and right 100.
                const double left = std::min(std::max(p.x, rect.x), p.x + p.width);
                const double top = std::min(std::max(p.y, rect.y), p.y + p.height);
                const double right = std::min(p.x + p.width, std::max(p.x, rect.x + rect.width));
                const double bottom = std::min(p.y + p.height, std::max(p.y, rect.y + rect.height));
                rect = CRect{left, top, right - left, bottom - top};
            }
        }
    }
    if (rect.isEmpty()) {
        sectorColumns = 0;
        return;
    }

    const int32_t x0 = roundCellEdge(rect.x);
    const int32_t y0 = roundCellEdge(rect.y);
    const int32_t x1 = roundCellEdge(rect.x + rect.width);
    const int32_t y1 = roundCellEdge(rect.y + rect.height);
    firstSectorColumn = std::max(x0, 0) >> kSectorShift;
    firstSectorRow = std::max(y0, 0) >> kSectorShift;
    // The last sector counts too: edges 100 and 256 give columns 0 to 2, so 3, the third with a
    // clip of width 0.
    sectorColumns = (std::max(x1, 0) >> kSectorShift) - firstSectorColumn + 1;
    sectorRows = (std::max(y1, 0) >> kSectorShift) - firstSectorRow + 1;
    sectorClips.setCount(sectorColumns * sectorRows);

    CIntRect* clip = sectorClips.data();
    for (int32_t row = firstSectorRow; row < firstSectorRow + sectorRows; ++row) {
        const int32_t top = row * kSectorSize;
        for (int32_t column = firstSectorColumn; column < firstSectorColumn + sectorColumns;
             ++column, ++clip) {
            const int32_t left = column * kSectorSize;
            // A cell without width is not cut to the sector: its clip carries the full height, and
            // y0 20 gives a top of 20 - 128 = -108 in row 1.
            if (x0 == x1) {
                *clip = CIntRect{x0 - left, y0 - top, 0, y1 - y0};
            } else if (y0 == y1) {
                *clip = CIntRect{x0 - left, y0 - top, x1 - x0, 0};
            } else {
                const int32_t l = std::clamp(x0, left, left + kSectorSize);
                const int32_t t = std::clamp(y0, top, top + kSectorSize);
                *clip = CIntRect{l - left, t - top, std::clamp(x1, left, left + kSectorSize) - l,
                                 std::clamp(y1, top, top + kSectorSize) - t};
            }
        }
    }
}

const CIntRect* CViewCell::sectorClip(int32_t column, int32_t row) const {
    if (sectorColumns <= 0) return nullptr;
    if (column < firstSectorColumn || column >= firstSectorColumn + sectorColumns) return nullptr;
    if (row < firstSectorRow || row >= firstSectorRow + sectorRows) return nullptr;
    const int index = (row - firstSectorRow) * sectorColumns + (column - firstSectorColumn);
    if (index < 0 || index >= sectorClips.count()) return nullptr;
    // This points into the table that the next update refills, so it must not be kept across one.
    return &sectorClips[index];
}

} // namespace tml
