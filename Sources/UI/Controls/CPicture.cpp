/*
 * Draws one image aligned in a picture cell, with the position worked out ahead of painting. init
 * chooses the cell, so it has to run before handleViewAreaUpdate, which computes imagePos for each
 * new view rectangle. paint then only uses the stored cell, position and tiling flags.
 */
#include "UI/Controls/CPicture.h"

#include "Core/Application.h"
#include "UI/CViewArea.h"

namespace tml {

namespace {

// "center" 0, the far side's name 1, anything else -1 (left or top).
int32_t pictureAlignment(const CString& text, const char* farSide) {
    if (text == "center") return 0;
    if (text == farSide) return 1;
    return -1;
}

} // namespace

CErrorList* CPicture::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    alignH = pictureAlignment(getAttrString(CString("pic-alignment-h")), "right");
    alignV = pictureAlignment(getAttrString(CString("pic-alignment-v")), "bottom");
    const CString& crop = getAttrString(CString("crop"));
    isCropped = !(crop == "0");
    isTilingX = getAttrBool(CString("is-tiling-x"));
    isTilingY = getAttrBool(CString("is-tiling-y"));
    if (!isCropped) {
        pictureCell = totalCellIndex;
        return nullptr;
    }
    parseBorder(this, crop, cropLeft, cropTop, cropRight, cropBottom, false, true);
    pictureCell = addCell();
    return nullptr;
}

CErrorList* CPicture::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    // The cell's origin is the inset itself: a total width of 100 with insets 10 left and 5 right
    // gives x 10 and width 85. It must be set before the alignment below measures against it.
    if (isCropped)
        setCellRect(pictureCell, CRect{cropLeft, cropTop, total.width - cropLeft - cropRight,
                                       total.height - cropTop - cropBottom});
    getAlignedImageCoords(0, true, alignH, alignV, pictureCell, imagePos.x, imagePos.y);
    return nullptr;
}

void CPicture::paint() {
    drawImage(0, true, imagePos.x, imagePos.y, pictureCell, 1.0, isTilingX, isTilingY, false);
}

CErrorList* CPicture::measureContent() {
    double width = 0.0;
    double height = 0.0;
    getImageSize(0, true, width, height);
    // Pixels to layout units: 64 pixels at a scale of 2 publish 32.
    TML_CHECK_OWNER(setAttrReal(CString("compact-width"), width / uiScale, true), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("compact-height"), height / uiScale, true), fullName());
    return nullptr;
}

} // namespace tml
