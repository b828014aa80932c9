/*
 * Draws either a plain filled view or a centre with eight border images around it. init creates
 * the cells, an area update only marks their layout as stale, and isPaintable does the layout and
 * the image alignment when next asked. paint then uses the stored cells and positions, so
 * isPaintable has to come between an area update and paint. cellsValid carries the result of the
 * layout from one to the other.
 */
#include "UI/Controls/CFrame.h"

#include "UI/CViewArea.h"

#include <algorithm>

namespace tml {

namespace {

// A frame, a cell or a corner no larger than this (pixels) along an axis is empty.
constexpr double kFrameMinSize = 0.1;
// The image of each border cell, by column and row; -1 for the centre.
constexpr int32_t kFrameCellImages[3][3] = {{6, 1, 4}, {3, -1, 0}, {7, 2, 5}};
// Image 5's first layer gives the frame colour.
constexpr int32_t kFrameColorImage = 5;

} // namespace

CErrorList* CFrame::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    hasBorders = getAttrBool(CString("has-borders"));
    isFixedFrame = getAttrBool(CString("is-fixed-frame"));
    isIgnoreColorOpacity = getAttrBool(CString("is-ignore-color-opacity"));
    // Without borders the array keeps its zeros, which are not cells made for this frame, so
    // hasBorders has to be tested before using it.
    if (hasBorders)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row) borderCells[column][row] = addCell();
    return nullptr;
}

CErrorList* CFrame::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    needsCellLayout = true;
    return nullptr;
}

bool CFrame::isPaintable(int32_t) {
    if (!hasBorders) {
        const CColor* color = nullptr;
        int32_t rampPosition = 0;
        getImageColor(kFrameColorImage, true, color, rampPosition);
        return color != nullptr;
    }
    if (needsCellLayout) {
        // Cleared before the attempt, so a layout that fails is not retried on each pass;
        // cellsValid keeps the answer until the next area update.
        needsCellLayout = false;
        layoutBorderCells();
        alignBorderImages();
    }
    return cellsValid;
}

void CFrame::layoutBorderCells() {
    // Set first, so that each early return below leaves the bordered frame unpaintable.
    cellsValid = false;
    if (!viewArea) return;
    const CRect& total = viewArea->totalRect();
    const CRect& clip = viewArea->clipRect();
    const CRect& frame = isFixedFrame ? clip : total;
    const double width = frame.width;
    const double height = frame.height;
    if (width < kFrameMinSize || height < kFrameMinSize) return;

    // Indexed by image number; only the corner rows 4 to 7 are filled and read.
    double sizes[8][2] = {};
    for (int32_t image : {4, 5, 6, 7}) getImageSize(image, true, sizes[image][0], sizes[image][1]);
    double left = std::max(sizes[4][0], sizes[6][0]);
    double right = std::max(sizes[5][0], sizes[7][0]);
    double top = std::max(sizes[6][1], sizes[7][1]);
    double bottom = std::max(sizes[4][1], sizes[5][1]);
    if (left + right > width) {
        // Each side gives up half of the overlap: corners of 30 and 20 in a width of 40 become 25
        // and 15, which leaves no middle column.
        const double excess = (left + right - width) * 0.5;
        left -= excess;
        right -= excess;
    }
    if (top + bottom > height) {
        const double excess = (top + bottom - height) * 0.5;
        top -= excess;
        bottom -= excess;
    }

    const double columnX[3] = {0.0, left, width - right};
    const double columnWidth[3] = {left, width - left - right, right};
    const double rowY[3] = {0.0, top, height - bottom};
    const double rowHeight[3] = {top, height - top - bottom, bottom};
    // Cells are measured from the total rectangle's origin, so a frame laid on the visible part
    // has to be moved by the distance between the two.
    const double shiftX = isFixedFrame ? clip.x - total.x : 0.0;
    const double shiftY = isFixedFrame ? clip.y - total.y : 0.0;
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            CRect cell;
            if (columnWidth[column] > kFrameMinSize && rowHeight[row] > kFrameMinSize)
                cell = CRect{columnX[column], rowY[row], columnWidth[column], rowHeight[row]};
            // The top-left cell answers for the whole grid, and is tested before the shift.
            if (column == 0 && row == 0) cellsValid = cell.width > 0.0;
            cell.x += shiftX;
            cell.y += shiftY;
            setCellRect(borderCells[column][row], cell);
        }
    }
}

// Needs the rectangles set by layoutBorderCells, so it has to run after it.
void CFrame::alignBorderImages() {
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            const int32_t image = kFrameCellImages[column][row];
            if (image < 0) continue;
            CIntPoint& position = borderImagePos[column][row];
            getAlignedImageCoords(image, true, column == 2 ? 1 : -1, row == 2 ? 1 : -1,
                                  borderCells[column][row], position.x, position.y);
        }
    }
}

void CFrame::paint() {
    const CColor* color = nullptr;
    int32_t rampPosition = 0;
    getImageColor(kFrameColorImage, true, color, rampPosition);
    if (!hasBorders) {
        if (color) fillCell(totalCellIndex, color, rampPosition);
        return;
    }
    if (!cellsValid) return;
    // A missing colour leaves out just the centre; the border images are still drawn.
    if (color) fillCell(borderCells[1][1], color, rampPosition);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            const int32_t image = kFrameCellImages[column][row];
            if (image < 0) continue;
            const CIntPoint& position = borderImagePos[column][row];
            // The middle column repeats its images along x and the middle row along y; corners do
            // neither.
            drawImage(image, true, position.x, position.y, borderCells[column][row], 1.0, column == 1,
                      row == 1, isIgnoreColorOpacity);
        }
    }
}

} // namespace tml
