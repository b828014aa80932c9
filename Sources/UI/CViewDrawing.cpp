// CView: cells and the drawing operations that paint operations call.
#include "UI/CView.h"

#include "Core/Log.h"
#include "Other/CBrush.h"
#include "Other/CImageSet.h"
#include "UI/CLinearBitmap.h"
#include "UI/CPoint.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tml {

namespace {

// 300 becomes 255 and -5 becomes 0, so a ramp position that comes from data can lie outside the
// ramp without reaching the bitmap that way.
int32_t clampRampPosition(int32_t position) {
    return std::clamp(position, 0, 255);
}

// A window coordinate less a sector origin, held within int32.
int32_t toSectorPixel(int64_t value) {
    // The limits are applied while the value is still 64 bits wide. Casting first would wrap a
    // far-off coordinate round to one that may lie inside the sector.
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The first tile start at or before edge that lies a whole number of pitches from start.
int64_t firstTileStart(int64_t start, int64_t edge, int64_t pitch) {
    // Division truncates towards zero, so when edge lies before start the quotient is one too high
    // unless it divides evenly. With start 10, edge 0 and pitch 4, steps is -2 with a remainder;
    // the decrement makes it -3 and the result is -2, not 2. With start 3 and edge 20 at pitch 8,
    // two steps give 19. The pitch must be positive; drawImage turns back before calling with any
    // other.
    int64_t steps = (edge - start) / pitch;
    if ((edge - start) % pitch != 0 && edge < start) --steps;
    return start + steps * pitch;
}

} // namespace

// ---- Cells -------------------------------------------------------------------------------------

int32_t CView::addCell() {
    CViewCell* cell = cells.addNew();
    // The first cell gets no parent here and becomes the parent of each later one, so the order in
    // which init adds its two cells matters.
    if (cells.count() > 1) cell->parentCell = cells[0];
    return cells.count() - 1;
}

void CView::setCellRect(int32_t index, const CRect& rect) {
    // Cells up to and including totalCellIndex are not open to callers, and an unknown index is
    // ignored.
    if (index <= totalCellIndex || index >= cells.count()) return;
    const CRect origin = viewArea ? viewArea->totalRect() : CRect();
    // The caller counts from the view's corner, the cell stores the sum: with the area at (100,
    // 40), a rect at (5, 5) is stored at (105, 45). The sum is taken at the moment of the call, so
    // a later move of the area does not alter what is stored here.
    cells[index]->requestedRect = CRect{origin.x + rect.x, origin.y + rect.y, rect.width, rect.height};
    cells[index]->update();
}

void CView::clearCellRect(int32_t index) {
    if (index <= totalCellIndex || index >= cells.count()) return;
    // The cell stays in the list with a default rectangle, so the indices handed out by addCell
    // keep their meaning.
    cells[index]->requestedRect = CRect();
    cells[index]->update();
}

// The gate of the drawing operations: each of them returns at once on false, and a true result
// also proves that renderTarget is set, which is why none of them tests it again. The result is in
// the pixels of the current sector.
bool CView::visibleRect(int32_t cellIndex, CIntRect& rect) const {
    if (!renderTarget || renderClip.width <= 0 || renderClip.height <= 0) return false;
    if (cellIndex < 0 || cellIndex >= cells.count()) return false;
    // A cell may have no clip in the sector now being painted; that is the normal way for a cell
    // elsewhere in the window to be skipped.
    const CIntRect* clip = cells[cellIndex]->sectorClip(sectorColumn, sectorRow);
    if (!clip || clip->width <= 0 || clip->height <= 0) return false;
    // The render clip, held inside the bitmap drawn into.
    const int32_t clipLeft = std::clamp(renderClip.x, 0, renderTarget->width());
    const int32_t clipTop = std::clamp(renderClip.y, 0, renderTarget->height());
    // The lower bound is clipLeft rather than 0 because std::clamp needs its bounds in order. A
    // render clip at x -10 with width 50 gives left 0 and right 40.
    const int32_t clipRight = std::clamp(renderClip.x + renderClip.width, clipLeft, renderTarget->width());
    const int32_t clipBottom = std::clamp(renderClip.y + renderClip.height, clipTop, renderTarget->height());
    const int32_t left = std::clamp(clip->x, clipLeft, clipRight);
    const int32_t top = std::clamp(clip->y, clipTop, clipBottom);
    // Both edges are held in the same range, so a cell outside the clip collapses to width 0
    // rather than a negative one. With a clip of 0 to 40, a cell from 30 to 130 keeps 30 to 40,
    // while one starting at 60 gets 40 for both edges and the method returns false.
    const int32_t right = std::clamp(clip->x + clip->width, clipLeft, clipRight);
    const int32_t bottom = std::clamp(clip->y + clip->height, clipTop, clipBottom);
    rect = CIntRect{left, top, right - left, bottom - top};
    return rect.width > 0 && rect.height > 0;
}

void CView::fillCell(int32_t index, const CColor* color, int32_t rampPosition) {
    CIntRect rect;
    if (!visibleRect(index, rect)) return;
    if (disabledInChain && colorSlots) {
        // The slots are resolved before disabledColor is read. The colour passed in is dropped
        // even when it is null, so the null test has to follow this block.
        colorSlots->resolve();
        color = colorSlots->disabledColor;
    }
    if (!color) return;
    renderTarget->fillRect(rect, *color, clampRampPosition(rampPosition), cumulativeDrawOpacity);
}

void CView::xorCell(int32_t index) {
    CIntRect rect;
    if (!visibleRect(index, rect)) return;
    // Neither the colour slots nor the cumulative opacity play a part here, so a disabled or faded
    // view gets the same result.
    renderTarget->xorRect(rect, 255, 255, 255, 64);
}

// ---- Images ------------------------------------------------------------------------------------

const CImage* CView::findDrawImage(int32_t index, bool relative) const {
    if (!imageSet) return nullptr;
    // Held in 64 bits so that adding the start of a range cannot overflow before the bounds are
    // tested.
    int64_t number = index;
    if (relative) {
        // drawImageRange wins over imageSetRange unless it is empty. With a range that starts at
        // 40, a relative index of 3 means image 43. If the name is not found, the index is used as
        // it stands, after a log entry when there is a name to report.
        const CString& name = drawImageRange.isEmpty() ? imageSetRange : drawImageRange;
        if (const CImageSetRange* range = imageSet->findRange(name))
            number += range->first;
        else if (!name.isEmpty())
            logLine("Range not found <%s>", name.narrowed().chars8());
    }
    if (number < 0 || number >= imageSet->images().count()) return nullptr;
    const CImage* image = imageSet->image(int32_t(number));
    // An image without layers counts as no image; callers rely on this when they take layers()[0]
    // without a test.
    return image && !image->layers().isEmpty() ? image : nullptr;
}

const CColor* CView::layerColor(int32_t slot) {
    if (!colorSlots) return nullptr;
    // In a disabled view every layer gets the same colour, whatever its slot. A null result makes
    // drawImage skip that layer.
    if (disabledInChain) {
        colorSlots->resolve();
        return colorSlots->disabledColor;
    }
    return colorSlots->getSlotColor(slot);
}

void CView::drawImage(int32_t index, bool relative, int32_t x, int32_t y, int32_t cellIndex, double opacity,
                      bool tileX, bool tileY, bool forceOpaque) {
    CIntRect clip;
    if (!visibleRect(cellIndex, clip)) return;
    const CImage* image = findDrawImage(index, relative);
    if (!image) return;
    const CImageLayer* first = image->layers()[0];
    const int64_t pitchX = first->fullWidth();
    const int64_t pitchY = first->fullHeight();
    // A pitch of 0 would divide by zero in firstTileStart and keep the tile loops from ending. An
    // axis that is not tiled does not use its pitch, so it is not tested.
    if ((tileX && pitchX <= 0) || (tileY && pitchY <= 0)) return;

    // Tiles cover the sector, repeating both ways from (x, y).
    const int64_t startX = tileX ? firstTileStart(x, sectorOriginX, pitchX) : x;
    const int64_t startY = tileY ? firstTileStart(y, sectorOriginY, pitchY) : y;
    // An axis without tiling ends one past its start and steps by 1, so its loop runs exactly
    // once. For a tiled axis with x 10, pitch 100 and a sector from 256 to 512, the start is 210
    // and tiles fall at 210, 310, 410 and 510, drawn at sector pixels -46, 54, 154 and 254.
    const int64_t endX = tileX ? int64_t(sectorOriginX) + sectorWidth : startX + 1;
    const int64_t endY = tileY ? int64_t(sectorOriginY) + sectorHeight : startY + 1;
    const int64_t stepX = tileX ? pitchX : 1;
    const int64_t stepY = tileY ? pitchY : 1;
    const double layerOpacity = cumulativeDrawOpacity * opacity;
    // Layers form the outer loop: one layer is laid over all tiles before the next, and its colour
    // is looked up once.
    for (const CImageLayer* layer : image->layers()) {
        const CColor* color = layerColor(layer->colorSlot());
        if (!color) continue;
        for (int64_t tileTop = startY; tileTop < endY; tileTop += stepY)
            for (int64_t tileLeft = startX; tileLeft < endX; tileLeft += stepX)
                renderTarget->drawImageLayer(*layer, toSectorPixel(tileLeft - sectorOriginX),
                                             toSectorPixel(tileTop - sectorOriginY), clip, *color,
                                             layerOpacity, forceOpaque);
    }
}

void CView::drawImageLayer(const CImageLayer* layer, int32_t x, int32_t y, int32_t cellIndex,
                           const CColor* color, double opacity, bool isText, bool forceOpaque) {
    if (!layer) return;
    CIntRect clip;
    if (!visibleRect(cellIndex, clip)) return;
    if (disabledInChain && colorSlots) {
        colorSlots->resolve();
        // Only here does a disabled view tell text from other layers. As in fillCell, the
        // replacement comes before the null test.
        color = isText ? colorSlots->disabledTextColor : colorSlots->disabledColor;
    }
    if (!color) return;
    renderTarget->drawImageLayer(*layer, toSectorPixel(int64_t(x) - sectorOriginX),
                                 toSectorPixel(int64_t(y) - sectorOriginY), clip, *color,
                                 cumulativeDrawOpacity * opacity, forceOpaque);
}

void CView::getAlignedImageCoords(int32_t index, bool relative, int32_t alignH, int32_t alignV,
                                  int32_t cellIndex, int32_t& x, int32_t& y) {
    // Aligning in the clip cell misplaces the images of partly hidden views.
    if (cellIndex == 0) {
        if (fullName().isEmpty())
            logLine("getAlignedImageCoords CLIP 0");
        else
            logLine("%s // %s", "getAlignedImageCoords CLIP 0", fullName().narrowed().chars8());
    }
    const CImage* image = findDrawImage(index, relative);
    // On this return x and y keep whatever the caller put in them.
    if (!image || cellIndex < 0 || cellIndex >= cells.count()) return;
    const CImageLayer* layer = image->layers()[0];
    // The requested rectangle is used, not the visible part, so that scrolling a cell half out of
    // sight does not shift its image.
    const CRect& cell = cells[cellIndex]->requestedRect;
    double left = cell.x;
    double top = cell.y;
    // 0 centres and 1 aligns to the far edge; any other value leaves the near edge. In a cell at
    // 100 with width 50, an image 20 wide lands at 115 or 130; one 80 wide is centred at 85 and
    // overhangs both sides.
    if (alignH == 0)
        left += (cell.width - layer->fullWidth()) * 0.5;
    else if (alignH == 1)
        left += cell.width - layer->fullWidth();
    if (alignV == 0)
        top += (cell.height - layer->fullHeight()) * 0.5;
    else if (alignV == 1)
        top += cell.height - layer->fullHeight();
    // The clamp comes before the conversion because a double beyond the integer's range has no
    // defined result. No sector origin is taken off, so the result can be passed to drawImage as
    // window coordinates.
    x = toSectorPixel(int64_t(roundHalfAway(std::clamp(left, -2147483648.0, 2147483647.0))));
    y = toSectorPixel(int64_t(roundHalfAway(std::clamp(top, -2147483648.0, 2147483647.0))));
}

void CView::getImageColor(int32_t index, bool relative, const CColor*& color, int32_t& rampPosition) {
    color = nullptr;
    rampPosition = 0;
    const CImage* image = findDrawImage(index, relative);
    if (!image || !colorSlots) return;
    const CImageLayer* layer = image->layers()[0];
    // The first layer speaks for the whole image. The disabled state is not applied here.
    color = colorSlots->getColor(layer->colorSlot());
    rampPosition = layer->rampPosition();
}

void CView::getImageSize(int32_t index, bool relative, double& width, double& height) {
    width = 0.0;
    height = 0.0;
    const CImage* image = findDrawImage(index, relative);
    if (!image) return;
    // Like the tile pitch in drawImage, the size is that of the first layer alone; without an
    // image both stay 0.
    width = image->layers()[0]->fullWidth();
    height = image->layers()[0]->fullHeight();
}

// ---- Curves ------------------------------------------------------------------------------------

void CView::drawCurve(const CPoint* points, int32_t count, double opacity, const CColor* color,
                      int32_t rampPosition, bool columnPoints, bool fillBelow) {
    if (!points || count <= 0 || !color) return;
    CIntRect clip;
    if (!visibleRect(totalCellIndex, clip)) return;
    int64_t first = 0;
    int64_t end = count;
    // With columnPoints the points are taken to be one pixel column apart, so point i lies in
    // column x0 + i and only the first x is read. The part that touches this sector is then found
    // by subtraction instead of a search.
    if (columnPoints) {
        if (!std::isfinite(points[0].x)) return;
        // Infinite and NaN starts were turned away above; the clamp keeps large finite ones within
        // what int64 can hold.
        const int64_t x0 = int64_t(std::floor(std::clamp(points[0].x, -1e15, 1e15)));
        const int64_t left = int64_t(clip.x) + sectorOriginX;
        const int64_t right = int64_t(clip.x) + clip.width + sectorOriginX;
        if (x0 > right) return;
        first = std::max<int64_t>(0, left - x0);
        // The extra 1 keeps the point on the right edge. With x0 100, 500 points and a clip
        // spanning 256 to 512, first is 156 and end 413, which covers columns 256 to 512.
        end = std::min<int64_t>(count, right - x0 + 1);
        if (first >= end) return;
    }
    const double curveOpacity = opacity * cumulativeDrawOpacity;
    if (fillBelow)
        renderTarget->fillUnderCurve(points + first, int32_t(end - first), -sectorOriginX, -sectorOriginY,
                                     clip, *color, rampPosition, curveOpacity);
    else
        renderTarget->drawPolyline(points + first, int32_t(end - first), -sectorOriginX, -sectorOriginY, clip,
                                   *color, rampPosition, curveOpacity);
}

void CView::drawBrushCurve(const CPoint* points, int32_t count, double opacity, const CColor* color,
                           int32_t rampPosition, bool columnPoints) {
    if (!brush || !points || count <= 0 || !color) return;
    CIntRect clip;
    if (!visibleRect(totalCellIndex, clip)) return;
    int64_t first = 0;
    int64_t end = count;
    if (columnPoints) {
        if (!std::isfinite(points[0].x)) return;
        const int64_t x0 = int64_t(std::floor(std::clamp(points[0].x, -1e15, 1e15)));
        // A brush centred outside the clip can still paint into it, so the range is widened by
        // half its size, rounded up. Size 5 gives 3; for a clip from 0 to 256 the points kept then
        // run from column -4 to 260.
        const int64_t margin = int64_t(std::ceil(std::clamp(brush->size(), 0.0, 1e6) * 0.5));
        const int64_t left = int64_t(clip.x) + sectorOriginX - margin - 1;
        const int64_t right = int64_t(clip.x) + clip.width + sectorOriginX + margin + 2;
        first = std::max<int64_t>(0, left - x0);
        end = std::min<int64_t>(count, right - x0);
        if (first >= end) return;
    }
    renderTarget->drawBrushLine(points + first, int32_t(end - first), -sectorOriginX, -sectorOriginY, *brush,
                                clip, *color, clampRampPosition(rampPosition),
                                opacity * cumulativeDrawOpacity);
}

} // namespace tml
